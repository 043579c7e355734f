// The embedded-data generator: the golden source for known inputs (the 86-character header,
// lowercase hexadecimal bytes each followed by a comma, empty arrays, "}}" without a line
// feed), missing inputs and an unwritable output reported, and the same file on a rerun. The
// CTest entry "editor-embedded-data-compiles" compiles and links the golden file against
// core/EmbeddedData.h.

#include <catch2/catch.hpp>

#include "app/EngineTestSupport.h"
#include "editor/EmbeddedDataGenerator.h"
#include "TestLogCapture.h"

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

std::string ReadGolden()
{
    std::ifstream in(fs::path(QX_TEST_DATA_DIR).parent_path() / "editor/data/embededData.golden.h", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST_CASE("The embedded-data source matches the golden file byte for byte", "[editor]")
{
    const std::string golden = ReadGolden();
    REQUIRE_FALSE(golden.empty());
    CHECK(golden.substr(0, 86) ==
          "#include \"EmbeddedData.h\"\n#include <stdint.h>\nnamespace qx {namespace embedded_data {\n");
    CHECK(golden.substr(golden.size() - 3) == "\n}}");

    engine_tests::ScratchWorkingFolder folder("editor", fs::path(QX_TEST_DATA_DIR) / "engine", "embedded-data");
    folder.WriteFile("GameBuild/config.yaml", "A\n");
    folder.WriteFile("GameBuild/settings.yaml", "");
    folder.WriteFile("GameBuild/assets.zip", std::string("\x0f\xa0\x00\xff", 4));
    qxtest::LogCapture log;

    // The library archive is missing: reported, embedded empty, and the answer is false.
    CHECK_FALSE(EmbeddedDataGenerator::Generate());
    CHECK(log.Count(LogLevel::Error, "Failed to read 'GameBuild/library.zip' for the embedded data") == 1);
    CHECK(log.CountAtLeast(LogLevel::Error) == 1);
    const std::string written = folder.ReadFile("GameBuild/embededData.h");
    CHECK(written == golden);

    // A rerun without changes writes the same file; with every input present it answers true.
    folder.WriteFile("GameBuild/library.zip", "");
    CHECK(EmbeddedDataGenerator::Generate());
    CHECK(folder.ReadFile("GameBuild/embededData.h") == golden);
    CHECK(log.CountAtLeast(LogLevel::Error) == 1);
    CHECK(fs::directory_iterator(folder.Path() / "GameBuild") != fs::directory_iterator());
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path() / "GameBuild"))
        CHECK(entry.path().filename().string().find("saving") == std::string::npos);
}

TEST_CASE("Every byte value is written as two lowercase hexadecimal digits and a comma", "[editor]")
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string source = EmbeddedDataGenerator::BuildSource(all, "", "", "");
    std::string expected = "const uint8_t config[]={";
    static const char hex[] = "0123456789abcdef";
    for (int b = 0; b < 256; ++b)
        expected += std::string("0x") + hex[b >> 4] + hex[b & 15] + ",";
    expected += "};\nconst size_t configSize = sizeof(config);\n";
    CHECK(source.find(expected) == 86);
    CHECK(source.find("0x0f,") != std::string::npos);
    CHECK(source.find("0xa0,") != std::string::npos);
    CHECK(source.find("0x0F") == std::string::npos);
}

TEST_CASE("An unwritable output is reported and nothing is written", "[editor]")
{
    engine_tests::ScratchWorkingFolder folder("editor", fs::path(QX_TEST_DATA_DIR) / "engine", "embedded-data-no-folder");
    qxtest::LogCapture log;
    CHECK_FALSE(EmbeddedDataGenerator::Generate());
    CHECK(log.Count(LogLevel::Error, "Failed to write 'GameBuild/embededData.h': No such file or directory") == 1);
    CHECK(log.Count(LogLevel::Error, "Failed to read 'GameBuild/") == 4);
    CHECK_FALSE(fs::exists(folder.Path() / "GameBuild"));
}
