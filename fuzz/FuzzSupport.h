#pragma once
// What the reader harnesses share: a one-time set-up of the engine's type registry, and a log
// sink that stays silent unless QX_FUZZ_LOG is set in the environment (a run makes millions
// of log lines otherwise).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qx_fuzz
{
/// Fills the executable's registry from the static registrations, once per process.
void InitTypes();
/// The fuzzer's bytes as a text.
inline std::string_view AsText(const uint8_t* data, size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}
} // namespace qx_fuzz
