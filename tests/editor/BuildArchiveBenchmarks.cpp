// AddToArchive at level 9 of a generated folder of about 2,000 files and 8 MB (half text,
// half incompressible bytes) against Debian's zip 3.0 ("zip -r -9 -D -X") of the same folder.
// Skipped when zip is not installed. The archive sizes are printed beside the times.

#include "TestFiles.h"

#include "core/ExternalProgram.h"
#include "editor/BuildArchive.h"

#include <catch2/catch.hpp>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Writes kFiles files of kFileSize bytes below folder/src: even ones text, odd ones bytes of
// a xorshift generator; returns them as build entries relative to src.
std::vector<editor_utils::build::Asset> GenerateFolder(const fs::path& src)
{
    constexpr int kFiles = 2000;
    constexpr size_t kFileSize = 4096;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    std::vector<editor_utils::build::Asset> assets;
    for (int i = 0; i < kFiles; ++i)
    {
        std::string bytes;
        bytes.reserve(kFileSize);
        if (i % 2 == 0)
        {
            for (int line = 0; bytes.size() < kFileSize; ++line)
                bytes += "zombie " + std::to_string(i) + " walks to waypoint " + std::to_string(line * 7 % 113) + "\n";
        }
        else
        {
            while (bytes.size() < kFileSize)
            {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                bytes.push_back(static_cast<char>(state & 0xFF));
            }
        }
        bytes.resize(kFileSize);
        const std::string relative = "folder" + std::to_string(i % 40) + "/file" + std::to_string(i) + (i % 2 ? ".bin" : ".txt");
        qxtest::WriteText(src / relative, bytes);
        assets.push_back({relative, (src / relative).string(), false});
    }
    return assets;
}
} // namespace

TEST_CASE("AddToArchive at level 9 against zip -r -9 -D -X of a 2,000-file, 8 MB folder", "[editor][!benchmark]")
{
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "editor" / "archive-benchmark";
    fs::remove_all(folder);
    const fs::path src = folder / "src";
    const std::vector<editor_utils::build::Asset> assets = GenerateFolder(src);
    const std::string ours = (folder / "ours.zip").string();
    const std::string theirs = (folder / "theirs.zip").string();

    ExternalProgram::RunOptions inSource;
    inSource.workingDirectory = src.string();
    std::string output;
    const std::vector<std::string> zipArgs = {"-q", "-r", "-9", "-D", "-X", theirs, "."};
    if (!ExternalProgram::Run("zip", zipArgs, output, inSource).Succeeded())
    {
        WARN("zip is not installed: the comparison is skipped");
        return;
    }

    BENCHMARK("AddToArchive level 9")
    {
        fs::remove(ours);
        return editor_utils::AddToArchive(ours, assets, 9, "", {});
    };
    BENCHMARK("zip -r -9 -D -X")
    {
        fs::remove(theirs);
        return ExternalProgram::Run("zip", zipArgs, output, inSource).Succeeded();
    };
    std::cout << "AddToArchive archive: " << fs::file_size(ours) << " bytes; zip archive: " << fs::file_size(theirs)
              << " bytes\n";
}
