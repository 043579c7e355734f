/*
 * Checks the byte layer below the binary object form: a bounds-checked reader, a growing write
 * buffer that can also be a view, and a vector-based buffer. Expected bytes are put together with
 * the Bytes helper, so the buffers are not compared with their own output. Failures are checked
 * through the captured log as well as the return value. The raw buffers share one process-wide
 * spare block, so the test of its reuse depends on the order in which buffers grow and are
 * destroyed.
 */
#include <catch2/catch.hpp>

#include "core/BinaryBuffer.h"
#include "core/BinaryReader.h"
#include "serialization/BinaryTestSupport.h"
#include "serialization/RawBinaryBuffer.h"
#include "TestLogCapture.h"

#include <cstring>
#include <string>
#include <vector>

using binary_tests::Bytes;

TEST_CASE("Binary reader: every read is checked against the bytes left", "[serialization]")
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool (*read)(qx::BinaryReader&);
        const char* reason;
    };
    // Each case breaks one bound. Two 8-byte elements need 16 bytes where 8 are left. The last
    // count is chosen to wrap: 0x4000000000000001 * 4 is 2^64 + 4, which becomes 4 in 64 bits and
    // would pass a check that multiplies.
    const std::vector<Case> cases = {
        {"u32 from 3 bytes", {1, 2, 3}, [](qx::BinaryReader& r) { uint32_t v = 0; return r.Read(v); }, "read past the end"},
        {"string longer than the rest", Bytes().U32(5).Add('a').data,
         [](qx::BinaryReader& r) { std::string s; return r.ReadString(s); }, "string longer than the data left"},
        {"negative string length", Bytes().I32(-1).data,
         [](qx::BinaryReader& r) { std::string_view s; return r.ReadStringView(s); }, "negative string length"},
        {"skip past the end", {1, 2}, [](qx::BinaryReader& r) { return r.Skip(3); }, "skip past the end"},
        {"seek past the end", {1, 2}, [](qx::BinaryReader& r) { return r.Seek(3); }, "offset past the end"},
        {"count of 8-byte elements", Bytes().U64(0).data, [](qx::BinaryReader& r) { return r.CheckCount(2, 8); },
         "element count larger than the data left"},
        {"count overflowing a multiplication", Bytes().U64(0).data,
         [](qx::BinaryReader& r) { return r.CheckCount(0x4000000000000001ull, 4); },
         "element count larger than the data left"},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        qxtest::LogCapture log;
        qx::BinaryReader reader(c.bytes.data(), c.bytes.size(), "test form");
        CHECK_FALSE(c.read(reader));
        CHECK(reader.Failed());
        // Later reads fail too, without further lines.
        uint8_t byte = 0;
        // The failure has to stick: in the first case three bytes are still there, so a one-byte
        // read would fit if the reader looked only at its position.
        CHECK_FALSE(reader.Read(byte));
        REQUIRE(log.Size() == 1);
        CHECK(log.Lines()[0].text.find(c.reason) != std::string::npos);
        CHECK(log.Lines()[0].text.find("Corrupt test form") != std::string::npos);
    }
}

TEST_CASE("Binary reader: reads at the exact end succeed", "[serialization]")
{
    const std::vector<uint8_t> bytes = Bytes().U32(3).Add('a').Add('b').Add('c').Add(uint8_t(2)).data;
    qx::BinaryReader reader(bytes.data(), bytes.size());
    std::string_view text;
    REQUIRE(reader.ReadStringView(text));
    CHECK(text == "abc");
    // The view points into the source, just after the four-byte length, so it is valid only as
    // long as the bytes are.
    CHECK(text.data() == reinterpret_cast<const char*>(bytes.data() + 4));
    bool flag = false;
    REQUIRE(reader.ReadBool(flag));
    CHECK(flag);
    CHECK(reader.Left() == 0);
    CHECK(reader.CheckCount(0, 8));
    CHECK(reader.Seek(bytes.size()));
    CHECK_FALSE(reader.Failed());
}

TEST_CASE("Raw binary buffer: growth, strings, views and patches", "[serialization]")
{
    RawBinaryBuffer buffer;
    CHECK(buffer.totalCapacity == 1024);
    CHECK(buffer.IsOwned());
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < 1000; ++i)
    {
        buffer.Write(i);
        Bytes b;
        b.U32(i);
        expected.insert(expected.end(), b.data.begin(), b.data.end());
    }
    CHECK(buffer.TotalSize() == 4000);
    // Capacity doubles from 1024 to 2048 to 4096, the first size that holds 4000 bytes, which
    // leaves 96.
    CHECK(buffer.totalCapacity == 4096);
    CHECK(buffer.capacityLeft == 96);
    CHECK(std::vector<uint8_t>(buffer.begin, buffer.begin + buffer.TotalSize()) == expected);

    const uint32_t patched = 77;
    CHECK(buffer.Patch(4, &patched, sizeof(patched)));
    // A patch is bounded by the bytes written, not by the capacity: 3998 + 4 is 4002, past the
    // 4000 written although the block has 4096.
    CHECK_FALSE(buffer.Patch(3998, &patched, sizeof(patched)));
    uint32_t first = 1;
    uint32_t second = 0;
    REQUIRE(buffer.Read(first));
    REQUIRE(buffer.Read(second));
    CHECK(first == 0);
    CHECK(second == 77);
    CHECK(buffer.GetSizeToReadLeft() == 3992);

    RawBinaryBuffer strings;
    strings.Write(std::string("hey"));
    strings.Write(std::string_view());
    CHECK(std::vector<uint8_t>(strings.begin, strings.begin + strings.TotalSize()) == Bytes().Str("hey").U32(0).data);
    // A text that does not fit grows the block first; its length and bytes stay together.
    const std::string longText(1500, 'x');
    // The buffer holds 7 + 4 bytes here. The text adds 4 + 1500, which makes 1515 and needs one
    // doubling.
    REQUIRE(strings.Write(std::string_view(longText)));
    CHECK(strings.totalCapacity == 2048);
    CHECK(std::vector<uint8_t>(strings.begin, strings.begin + strings.TotalSize()) ==
          Bytes().Str("hey").U32(0).Str(longText).data);

    const std::vector<uint8_t> foreign = Bytes().Str("hey").data;
    RawBinaryBuffer view(foreign.data(), foreign.size());
    CHECK_FALSE(view.IsOwned());
    CHECK(view.TotalSize() == foreign.size());
    std::string_view read;
    REQUIRE(view.Read(read));
    CHECK(read == "hey");
    CHECK(read.data() == reinterpret_cast<const char*>(foreign.data()) + 4);
    qxtest::LogCapture log;
    // A view does not own its bytes, so each write must fail with a log line and leave the size as
    // it was.
    CHECK_FALSE(view.Write(uint8_t(1)));
    CHECK_FALSE(view.Write(std::string_view("a")));
    CHECK(log.Count(LogLevel::Error, "cannot write into a view") == 2);
    CHECK(view.TotalSize() == foreign.size());
}

namespace
{
/// Appends count u32 values from first on, and checks every value written so far reads back.
bool AppendAndCheck(RawBinaryBuffer& buffer, uint32_t first, uint32_t count)
{
    for (uint32_t i = first; i < first + count; ++i)
        if (!buffer.Write(i))
            return false;
    if (buffer.TotalSize() != (first + count) * sizeof(uint32_t))
        return false;
    // Value i sits at byte 4 * i, provided the buffer held exactly 0 to first - 1 before the call.
    // Copying from the block itself leaves the buffer's read position alone, and starting at 0
    // shows that older values survived the move to a new block.
    for (uint32_t i = 0; i < first + count; ++i)
    {
        uint32_t value = 0;
        std::memcpy(&value, buffer.begin + i * sizeof(uint32_t), sizeof(value));
        if (value != i)
            return false;
    }
    return true;
}
} // namespace

TEST_CASE("Raw binary buffer: a large block given up is reused by the next buffer that grows large", "[serialization]")
{
    // Starts without a spare block, so that one left by an earlier test cannot change the
    // capacities below.
    RawBinaryBuffer::ReleaseSpareBlock();
    const uint8_t* kept = nullptr;
    {
        RawBinaryBuffer large;
        REQUIRE(AppendAndCheck(large, 0, 50000)); // 200,000 bytes
        CHECK(large.totalCapacity == 262144);
        kept = large.begin;
    }

    RawBinaryBuffer reused;
    // Small buffers grow as before and leave the kept block alone.
    REQUIRE(AppendAndCheck(reused, 0, 4000));
    CHECK(reused.totalCapacity == 16384);
    CHECK(reused.begin != kept);
    // Growing to 64 KiB takes it, with everything written so far.
    REQUIRE(AppendAndCheck(reused, 4000, 20000));
    CHECK(reused.begin == kept);
    CHECK(reused.totalCapacity == 262144);
    CHECK(reused.capacityLeft == 262144 - 96000);

    SECTION("while it is taken, another buffer grows on its own")
    {
        RawBinaryBuffer other;
        REQUIRE(AppendAndCheck(other, 0, 30000));
        CHECK(other.begin != kept);
        CHECK(other.totalCapacity == 131072);
    }
    SECTION("a buffer that needs more than the kept block grows past it")
    {
        // The block at kept still belongs to reused, so the only spare is the 131,072 bytes medium
        // gives up, too few for the 400,000 written to big.
        RawBinaryBuffer::ReleaseSpareBlock();
        {
            RawBinaryBuffer medium;
            REQUIRE(AppendAndCheck(medium, 0, 20000)); // kept when given up: 131,072 bytes
        }
        RawBinaryBuffer big;
        REQUIRE(AppendAndCheck(big, 0, 100000));
        CHECK(big.totalCapacity == 524288);
        CHECK(big.begin != kept);
    }
    SECTION("of two blocks given up the larger one is kept")
    {
        {
            RawBinaryBuffer smaller;
            REQUIRE(AppendAndCheck(smaller, 0, 20000));
        }
        reused = RawBinaryBuffer(); // gives the 262,144-byte block back
        RawBinaryBuffer next;
        // 80,000 bytes would fit in either block given up, so the address and capacity show which
        // of the two was kept.
        REQUIRE(AppendAndCheck(next, 0, 20000));
        CHECK(next.begin == kept);
        CHECK(next.totalCapacity == 262144);
    }
    RawBinaryBuffer::ReleaseSpareBlock();
}

TEST_CASE("Binary buffer: appends, reads through the checked reader, releases", "[serialization]")
{
    BinaryBuffer buffer;
    buffer.Write("abc", 3);
    CHECK(buffer.buffer.capacity() >= 4);
    buffer.WriteString("xy");
    CHECK(buffer.buffer == Bytes().Add('a').Add('b').Add('c').Str("xy").data);

    buffer.currentReadOffset = 3;
    qx::BinaryReader reader = buffer.GetReader();
    std::string text;
    REQUIRE(reader.ReadString(text));
    CHECK(text == "xy");
    // The reader starts at the buffer's read offset but moves on its own: after it has read "xy",
    // the buffer still counts 9 - 3 = 6 bytes to read.
    CHECK(buffer.GetSizeToReadLeft() == 6);

    const std::vector<uint8_t> released = buffer.ReleaseData();
    CHECK(released.size() == 9);
    CHECK(buffer.GetSize() == 0);
    CHECK(buffer.currentReadOffset == 0);
}
