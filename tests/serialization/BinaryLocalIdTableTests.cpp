// The id table of the binary object form, read the same way by documents and binary assets:
// each record offset must lie inside the records, and any damage is one "Corrupt" line.
#include <catch2/catch.hpp>

#include "core/BinaryReader.h"
#include "core/StringsStorage.h"
#include "serialization/BinarySerializer.h"
#include "serialization/BinaryTestSupport.h"
#include "TestLogCapture.h"

#include <string>
#include <vector>

using namespace binary_tests;

TEST_CASE("Binary form: the id table keeps record offsets inside the records", "[serialization]")
{
    // u32 tablesOffset, 12 bytes standing for the records, then the id table at 16.
    constexpr uint32_t kTablesOffset = 16;
    struct Case
    {
        const char* what;
        uint32_t count;
        uint32_t lastOffset;
        bool cutLastId;
        const char* failure; // null when the table reads
    };
    const Case cases[] = {
        {"offsets from the first record byte to the last", 3, kTablesOffset - 1, false, nullptr},
        {"an offset inside the leading tables offset", 3, 3, false, "record offset outside the records"},
        {"an offset at the tables", 3, kTablesOffset, false, "record offset outside the records"},
        {"an offset past the data", 3, 0xFFFFFFFFu, false, "record offset outside the records"},
        {"more ids than the data holds", 1000, 4, false, "element count larger than the data left"},
        {"an id cut short", 3, 4, true, "Corrupt binary data"},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.what);
        Bytes bytes;
        bytes.U32(kTablesOffset).U32(0).U32(0).U32(0);
        bytes.U32(c.count).U32(4).Str("root").U32(9).Str("child").U32(c.lastOffset).Str("leaf");
        if (c.cutLastId)
            bytes.data.resize(bytes.data.size() - 1);

        qxtest::LogCapture log;
        qx::BinaryReader reader(bytes.data.data(), bytes.data.size());
        std::vector<BinaryLocalId> ids;
        const bool read = BinarySerializer::ReadLocalIdTable(reader, kTablesOffset, ids);
        if (!c.failure)
        {
            REQUIRE(read);
            CHECK(log.Empty());
            REQUIRE(ids.size() == 3);
            CHECK(ids[0].offset == 4);
            CHECK(ids[1].offset == 9);
            CHECK(ids[2].offset == kTablesOffset - 1);
            CHECK(ids[1].id == "child");
            // The ids are interned, not views into the bytes.
            CHECK(ids[1].id.data() == StringsStorage::GetView("child").data());
            CHECK(reader.Position() == bytes.Size());
            continue;
        }
        CHECK_FALSE(read);
        CHECK(reader.Failed());
        REQUIRE(log.Size() == 1);
        CHECK(log.Lines()[0].level == LogLevel::Error);
        CHECK_THAT(log.Lines()[0].text, Catch::StartsWith("Corrupt binary data: ") && Catch::Contains(c.failure));
    }

    SECTION("a table that starts past the data fails with one line")
    {
        Bytes bytes;
        bytes.U32(64).U32(0);
        qxtest::LogCapture log;
        qx::BinaryReader reader(bytes.data.data(), bytes.data.size());
        std::vector<BinaryLocalId> ids;
        CHECK_FALSE(BinarySerializer::ReadLocalIdTable(reader, 64, ids));
        CHECK(ids.empty());
        CHECK(log.Count(LogLevel::Error, "Corrupt binary data") == 1);
    }
}
