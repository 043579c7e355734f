#pragma once
// What the reader harnesses share: a one-time set-up of the engine's type registry, a log
// sink that stays silent unless QX_FUZZ_LOG is set in the environment (a run makes millions
// of log lines otherwise), the seed writing every harness offers, a scratch working folder
// with an asset database, and a small mesh the writers make seeds of.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AssetDatabase;
class Mesh;

namespace qx_fuzz
{
/// Fills the executable's registry from the static registrations, once per process.
void InitTypes();
/// One starting input: a file name and its bytes.
struct Seed
{
    std::string name;
    std::vector<uint8_t> bytes;
};
/// With QX_FUZZ_SEEDS=<folder>: writes the seeds make returns into the folder (created when
/// needed) and ends the process; otherwise does nothing.
void WriteSeedsWhenAsked(const std::function<std::vector<Seed>()>& make);
/// A working folder of the process's own under the temporary folder (removed at exit), with
/// "game" mounted and an asset database over it; the process's working folder moves there.
AssetDatabase& Workspace(const char* name);
/// Writes bytes to path (truncating).
void WriteFile(const std::filesystem::path& path, const void* data, size_t size);
/// Reads a whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
/// A cube of 8 float positions and 12 triangles (32-bit indices), named "cube".
std::shared_ptr<Mesh> CubeMesh();
/// Starts the render device with no output (textures and buffers are real handles), once.
void InitNoopDevice();

/// Defines libFuzzer's initialiser of a harness that needs the type registry and its seeds
/// only.
#define QX_FUZZ_INITIALIZE_WITH_SEEDS(makeSeeds)                                                   \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                            \
    {                                                                                            \
        qx_fuzz::InitTypes();                                                                    \
        qx_fuzz::WriteSeedsWhenAsked(makeSeeds);                                                 \
        return 0;                                                                                \
    }

/// The fuzzer's bytes as a text.
inline std::string_view AsText(const uint8_t* data, size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}
} // namespace qx_fuzz
