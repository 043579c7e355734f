#include <catch2/catch.hpp>

#include "core/BinaryBuffer.h"
#include "core/Compression.h"
#include "core/Logging.h"
#include "TestLogCapture.h"

#include <lz4.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using LogLine = qxtest::LogCapture::Line;

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(generator());
    return bytes;
}

// Text-like data: words from a small vocabulary in a pseudo-random order.
std::vector<uint8_t> CompressibleBytes(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"mesh ", "vertex ", "index ", "zombie ", "light ", "shadow ", "scene ",
                                         "asset ", "0.25 ", "1.0 ", "-3 ", "\n"};
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(size + 16);
    while (bytes.size() < size)
    {
        const char* word = kWords[generator() % std::size(kWords)];
        while (*word && bytes.size() < size)
            bytes.push_back(static_cast<uint8_t>(*word++));
    }
    return bytes;
}

BinaryBuffer MakeBuffer(std::vector<uint8_t> bytes, uint64_t readOffset = 0)
{
    BinaryBuffer buffer;
    buffer.buffer = std::move(bytes);
    buffer.currentReadOffset = readOffset;
    return buffer;
}

uint64_t TrailerOf(const std::vector<uint8_t>& bytes)
{
    uint64_t size = 0;
    for (int i = 0; i < 8; ++i)
        size |= static_cast<uint64_t>(bytes[bytes.size() - 8 + i]) << (8 * i);
    return size;
}

void SetTrailer(std::vector<uint8_t>& bytes, uint64_t size)
{
    for (int i = 0; i < 8; ++i)
        bytes[bytes.size() - 8 + i] = static_cast<uint8_t>(size >> (8 * i));
}
} // namespace

TEST_CASE("Compress and Decompress restore every kind of buffer", "[core]")
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x5a}},
        {"random 64 KiB", RandomBytes(64 * 1024, 7)},
        {"8 MiB of zeros", std::vector<uint8_t>(8 * 1024 * 1024, 0)},
        {"8 MiB of text", CompressibleBytes(8 * 1024 * 1024, 11)},
    };

    for (const Case& c : cases)
    {
        CAPTURE(c.name);
        // The read position of the input does not matter: the whole buffer is compressed.
        const BinaryBuffer in = MakeBuffer(c.bytes, c.bytes.size() / 2);
        BinaryBuffer compressed = MakeBuffer({1, 2, 3}, 2);
        REQUIRE(Compression::Compress(in, compressed));
        CHECK(compressed.currentReadOffset == 0);
        CHECK(compressed.buffer.capacity() == compressed.buffer.size());
        REQUIRE(compressed.buffer.size() >= 9);
        CHECK(TrailerOf(compressed.buffer) == c.bytes.size());

        compressed.currentReadOffset = 5;
        BinaryBuffer restored = MakeBuffer({9, 9}, 1);
        REQUIRE(Compression::Decompress(compressed, restored));
        CHECK(restored.currentReadOffset == 0);
        CHECK(restored.buffer == c.bytes);
    }
}

TEST_CASE("A compressed buffer is one raw LZ4 block and the size, little-endian", "[core]")
{
    const std::vector<uint8_t> bytes = CompressibleBytes(1000, 3);
    BinaryBuffer compressed;
    REQUIRE(Compression::Compress(MakeBuffer(bytes), compressed));

    std::vector<uint8_t> block(static_cast<size_t>(LZ4_compressBound(1000)));
    const int blockBytes = LZ4_compress_default(reinterpret_cast<const char*>(bytes.data()),
                                                reinterpret_cast<char*>(block.data()), 1000,
                                                static_cast<int>(block.size()));
    REQUIRE(blockBytes > 0);
    REQUIRE(compressed.buffer.size() == static_cast<size_t>(blockBytes) + 8);
    CHECK(std::equal(block.begin(), block.begin() + blockBytes, compressed.buffer.begin()));
    const std::vector<uint8_t> trailer(compressed.buffer.end() - 8, compressed.buffer.end());
    CHECK(trailer == std::vector<uint8_t>{0xe8, 0x03, 0, 0, 0, 0, 0, 0});
}

TEST_CASE("Damaged compressed buffers are rejected and leave the output as it was", "[core]")
{
    const std::vector<uint8_t> original = CompressibleBytes(1000, 5);
    BinaryBuffer good;
    REQUIRE(Compression::Compress(MakeBuffer(original), good));
    const size_t blockBytes = good.buffer.size() - 8;

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto damaged = [&](const char* name, auto damage) {
        std::vector<uint8_t> bytes = good.buffer;
        damage(bytes);
        cases.push_back({name, std::move(bytes)});
    };
    damaged("block bytes overwritten", [&](auto& b) { std::fill(b.begin(), b.begin() + blockBytes, 0xff); });
    damaged("block cut short", [&](auto& b) { b.erase(b.begin() + blockBytes / 2, b.begin() + blockBytes); });
    damaged("block decodes to fewer bytes than stored", [](auto& b) { SetTrailer(b, 1001); });
    damaged("block decodes to more bytes than stored", [](auto& b) { SetTrailer(b, 999); });
    damaged("stored size above the LZ4 limit", [](auto& b) { SetTrailer(b, uint64_t(LZ4_MAX_INPUT_SIZE) + 1); });
    damaged("stored size no block of this length holds", [](auto& b) { SetTrailer(b, 2000000000); });
    damaged("stored size with the top bit set", [](auto& b) { SetTrailer(b, ~uint64_t(0)); });
    damaged("trailer without block", [](auto& b) { b.assign(8, 0); });
    for (size_t size = 0; size < 8; ++size)
        damaged("shorter than the trailer", [size](auto& b) { b.resize(size); });

    for (const Case& c : cases)
    {
        CAPTURE(c.name, c.bytes.size());
        qxtest::LogCapture capture;
        const BinaryBuffer in = MakeBuffer(c.bytes);
        BinaryBuffer out = MakeBuffer({4, 5, 6}, 2);
        CHECK_FALSE(Compression::Decompress(in, out));
        CHECK(out.buffer == std::vector<uint8_t>{4, 5, 6});
        CHECK(out.currentReadOffset == 2);
        REQUIRE(capture.Size() == 1);
        CHECK(capture.Lines()[0] == LogLine{LogLevel::Error, "Failed to decompress data\n"});

        // The in-place form leaves its buffer untouched as well.
        BinaryBuffer inPlace = MakeBuffer(c.bytes, 3);
        CHECK_FALSE(Compression::Decompress(inPlace));
        CHECK(inPlace.buffer == c.bytes);
        CHECK(inPlace.currentReadOffset == 3);
    }
}

TEST_CASE("DecompressInto restores into the caller's memory of exactly the stored size", "[core]")
{
    const std::vector<uint8_t> original = CompressibleBytes(5000, 11);
    BinaryBuffer good;
    REQUIRE(Compression::Compress(MakeBuffer(original), good));
    size_t size = 0;
    REQUIRE(Compression::GetDecompressedSize(good, size));
    CHECK(size == original.size());
    std::vector<uint8_t> out(size, 0xAB);
    CHECK(Compression::DecompressInto(good, out.data(), out.size()));
    CHECK(out == original);

    qxtest::LogCapture capture;
    // Another size than the stored one, and a block cut short: refused with one line each.
    CHECK_FALSE(Compression::DecompressInto(good, out.data(), out.size() - 1));
    std::vector<uint8_t> cut = good.buffer;
    cut.erase(cut.begin() + 10, cut.begin() + 40);
    CHECK(Compression::GetDecompressedSize(MakeBuffer(cut), size)); // the trailer alone looks sound
    CHECK_FALSE(Compression::DecompressInto(MakeBuffer(cut), out.data(), original.size()));
    CHECK(capture.Count(LogLevel::Error, "Failed to decompress data") == 2);

    // The size query itself refuses what no block could be, and logs nothing.
    size = 7;
    CHECK_FALSE(Compression::GetDecompressedSize(MakeBuffer({1, 2, 3}), size));
    std::vector<uint8_t> huge = good.buffer;
    SetTrailer(huge, 2000000000);
    CHECK_FALSE(Compression::GetDecompressedSize(MakeBuffer(huge), size));
    CHECK(size == 7);
    CHECK(capture.Size() == 2);
}

TEST_CASE("The in-place forms replace the buffer with the result", "[core]")
{
    const std::vector<uint8_t> original = CompressibleBytes(50000, 9);
    BinaryBuffer expected;
    REQUIRE(Compression::Compress(MakeBuffer(original), expected));

    BinaryBuffer buffer = MakeBuffer(original, 17);
    REQUIRE(Compression::Compress(buffer));
    CHECK(buffer.buffer == expected.buffer);
    CHECK(buffer.currentReadOffset == 0);

    buffer.currentReadOffset = 4;
    REQUIRE(Compression::Decompress(buffer));
    CHECK(buffer.buffer == original);
    CHECK(buffer.currentReadOffset == 0);
}

// ---------------------------------------------------------------------------------------------
// The file commands

namespace
{
// A fresh scratch folder whose path contains spaces.
struct CompressionFiles
{
    fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "compression files";

    CompressionFiles()
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~CompressionFiles()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string Path(const char* name) const { return (folder / name).string(); }

    static void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static std::vector<uint8_t> Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Names of everything in the folder, to show that no temporary file stays behind.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};
} // namespace

TEST_CASE_METHOD(CompressionFiles, "The compress and decompress commands round-trip a file", "[core]")
{
    const std::vector<uint8_t> original = CompressibleBytes(300000, 21);
    const std::string input = Path("level data.bin");
    const std::string packed = Path("level data.lz4");
    const std::string unpacked = Path("level data copy.bin");
    Write(input, original);
    Write(packed, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}); // an existing output is replaced

    qxtest::LogCapture capture;
    REQUIRE(Compression::RunFileCommand("compress", {input, packed, "ignored"}));
    REQUIRE(Compression::RunFileCommand("decompress", {packed, unpacked}));

    BinaryBuffer expected;
    REQUIRE(Compression::Compress(MakeBuffer(original), expected));
    CHECK(Read(packed) == expected.buffer);
    CHECK(Read(unpacked) == original);
    const std::vector<LogLine> lines = {{LogLevel::Info, "'compress' success\n"}, {LogLevel::Info, "'decompress' success\n"}};
    CHECK(capture.Lines() == lines);
    CHECK(Entries() == std::vector<std::string>{"level data copy.bin", "level data.bin", "level data.lz4"});
}

TEST_CASE_METHOD(CompressionFiles, "The file commands can write over their own input", "[core]")
{
    const std::vector<uint8_t> original = CompressibleBytes(20000, 2);
    const std::string path = Path("same file.bin");
    Write(path, original);

    REQUIRE(Compression::CompressFile(path, path, false, "compress"));
    CHECK(Read(path).size() < original.size());
    REQUIRE(Compression::CompressFile(path, path, true, "decompress"));
    CHECK(Read(path) == original);
    CHECK(Entries() == std::vector<std::string>{"same file.bin"});
}

TEST_CASE_METHOD(CompressionFiles, "An empty file round-trips through the file commands", "[core]")
{
    const std::string input = Path("empty.bin");
    const std::string packed = Path("empty.lz4");
    const std::string unpacked = Path("empty again.bin");
    Write(input, {});
    REQUIRE(Compression::CompressFile(input, packed, false, "compress"));
    CHECK(Read(packed).size() == 9);
    REQUIRE(Compression::CompressFile(packed, unpacked, true, "decompress"));
    CHECK(fs::exists(unpacked));
    CHECK(fs::file_size(unpacked) == 0);
}

TEST_CASE_METHOD(CompressionFiles, "A failing file command leaves an existing output untouched", "[core]")
{
    const std::vector<uint8_t> keep = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
    const std::string output = Path("output file.bin");
    const std::string notCompressed = Path("plain text.txt");
    const std::string missing = Path("missing input.bin");
    const std::string subfolder = Path("a folder");
    Write(output, keep);
    Write(notCompressed, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    fs::create_directories(subfolder);

    struct Case
    {
        const char* command;
        std::string input;
        std::string output;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"compress", missing, output, {"'compress' command input file '" + missing + "' not found\n"}},
        {"decompress",
         notCompressed,
         output,
         {"Failed to decompress data\n", "'decompress' command failed to decompress buffer\n"}},
        {"compress", subfolder, output, {"'compress' command error while reading input file '" + subfolder + "'\n"}},
        {"compress",
         notCompressed,
         Path("no such folder/out.bin"),
         {"'compress' command failed to open output file '" + Path("no such folder/out.bin") + "'\n"}},
        {"compress", notCompressed, subfolder, {"'compress' command error while writing output file '" + subfolder + "'\n"}},
    };

    for (const Case& c : cases)
    {
        CAPTURE(c.command, c.input, c.output);
        qxtest::LogCapture capture;
        CHECK_FALSE(Compression::RunFileCommand(c.command, {c.input, c.output}));
        std::vector<LogLine> expected;
        for (const std::string& message : c.messages)
            expected.push_back({LogLevel::Error, message});
        CHECK(capture.Lines() == expected);

        CHECK(Read(output) == keep);
        CHECK(fs::is_directory(subfolder));
        CHECK(fs::is_empty(subfolder));
        CHECK(Entries() == std::vector<std::string>{"a folder", "output file.bin", "plain text.txt"});
    }
}

TEST_CASE_METHOD(CompressionFiles, "The file commands need two arguments", "[core]")
{
    struct Case
    {
        const char* command;
        std::vector<std::string_view> args;
        const char* message;
    };
    const std::string input = Path("input.bin");
    Write(input, {1, 2, 3});
    const Case cases[] = {
        {"compress", {}, "'compress' command expected at least 2 arguments (got 0)\n"},
        {"decompress", {input}, "'decompress' command expected at least 2 arguments (got 1)\n"},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.command, c.args.size());
        qxtest::LogCapture capture;
        CHECK_FALSE(Compression::RunFileCommand(c.command, c.args));
        REQUIRE(capture.Size() == 1);
        CHECK(capture.Lines()[0] == LogLine{LogLevel::Error, c.message});
        CHECK(Entries() == std::vector<std::string>{"input.bin"});
    }
}

TEST_CASE("Compression::Compress against raw LZ4 on 4 MiB", "[!benchmark][core]")
{
    const BinaryBuffer in = MakeBuffer(CompressibleBytes(4 * 1024 * 1024, 42));
    const int size = static_cast<int>(in.buffer.size());
    std::vector<char> destination(static_cast<size_t>(LZ4_compressBound(size)));

    BENCHMARK("Compression::Compress")
    {
        BinaryBuffer out;
        Compression::Compress(in, out);
        return out.buffer.size();
    };
    BENCHMARK("LZ4_compress_default")
    {
        return LZ4_compress_default(reinterpret_cast<const char*>(in.buffer.data()), destination.data(), size,
                                    static_cast<int>(destination.size()));
    };
}
