// The editor's masked re-write below the top level: the mask follows nested class fields by
// key and array elements by index, a marked node is written in full, and a node taken out
// of the mask resets that field by leaving it out.
#include <catch2/catch.hpp>

#include "math/Vector3.h"
#include "reflection/Reflection.h"
#include "serialization/Object.h"
#include "serialization/SMath.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

#include <string>
#include <vector>

namespace serialization_tests
{
// The initial values matter to the checks: a key left out of the stored form reads back as 100,
// 1.0 or "none".
struct TsMaskStats
{
    REFLECTED_STRUCT(TsMaskStats)

    int32_t health = 100;
    float speed = 1.0f;
    std::string title = "none";
};

REFLECT_BEGIN_UNREGISTERED(TsMaskStats)
REFLECT_FIELD(health);
REFLECT_FIELD(speed);
REFLECT_FIELD(title);
REFLECT_END()

class TsMaskUnit : public Object
{
    REFLECTED_CLASS(TsMaskUnit, Object)

public:
    TsMaskStats stats;
    std::vector<TsMaskStats> squad;
    std::vector<qx::Vector3> path;
    int32_t level = 1;
};

// Fields are written in this order, and the key lists compared below depend on it.
REFLECT_BEGIN_UNREGISTERED(TsMaskUnit)
REFLECT_FIELD(stats);
REFLECT_FIELD(squad);
REFLECT_FIELD(path);
REFLECT_FIELD(level);
REFLECT_END()

namespace
{
// Returns the keys in document order, so comparing the result checks order and completeness
// together.
std::vector<std::string> KeysOf(qx::yaml::ConstNodeRef node)
{
    std::vector<std::string> keys;
    for (qx::yaml::ConstNodeRef child : node)
        keys.emplace_back(child.Key());
    return keys;
}

/// The stored form of one object, a mask copied from it, and a re-write through that mask.
struct MaskedWrite
{
    qx::yaml::Tree stored;
    qx::yaml::Tree mask;
    TextSerializerContext context;

    explicit MaskedWrite(const char* storedText)
    {
        REQUIRE(qx::yaml::Parse(stored, storedText));
        // The copy has to be taken here, while stored still has its content, because Write empties
        // that tree before serializing. The false leaves the key out of the copy.
        YamlUtils::DuplicateSerialized(stored.Root(), mask.Root(), false);
    }

    /// Writes unit over the stored node through the mask, as the editor does after an edit.
    qx::yaml::ConstNodeRef Write(const TsMaskUnit& unit)
    {
        TextSerializer cursor(&context, stored.Root());
        // Empties the node first, so a field the mask leaves out ends up absent instead of keeping
        // its old value.
        cursor.ClearValue();
        // The false means the helper does not start out as defaulted; the mask tree then decides
        // which fields are written.
        cursor.skipSerializationHelper = SkipSerializationHelper(false, mask.Root());
        TsMaskUnit::TypeOf()->Serialize(cursor, &unit);
        // The returned node refers into stored, so it is usable only as long as this MaskedWrite
        // exists.
        return static_cast<const qx::yaml::Tree&>(stored).Root();
    }
};

// The values compared below differ from both the stored ones and the defaults: health is 50 here,
// 3 in the stored text and 100 by default.
TsMaskUnit EditedUnit()
{
    TsMaskUnit unit;
    unit.stats = {50, 2.5f, "captain"};
    unit.squad = {{1, 1.0f, "a"}, {2, 2.0f, "b"}};
    unit.path = {qx::Vector3(1, 2, 3), qx::Vector3(4, 5, 6)};
    unit.level = 9;
    return unit;
}
} // namespace

TEST_CASE("Masked re-write follows nested fields by key and array elements by index", "[serialization]")
{
    // The two squad elements hold different keys, health in the first and title in the second, so
    // a mask applied to the wrong index would show. Catch2 runs the test case anew for each
    // section, which then starts from a fresh mask.
    MaskedWrite write("stats: {health: 3}\n"
                      "squad:\n  - {health: 7}\n  - {title: old}\n"
                      "path: [[0, 0, 0], [0, 0, 0]]\n");

    SECTION("only what the stored form holds is written, with the current values")
    {
        const qx::yaml::ConstNodeRef doc = write.Write(EditedUnit());
        // Level is 9 in the unit but has no key in the stored text, so it stays out.
        CHECK(KeysOf(doc) == std::vector<std::string>{"stats", "squad", "path"});
        CHECK(KeysOf(doc["stats"]) == std::vector<std::string>{"health"});
        CHECK(doc["stats"]["health"].Val() == "50");
        REQUIRE(doc["squad"].NumChildren() == 2);
        CHECK(KeysOf(doc["squad"][0]) == std::vector<std::string>{"health"});
        CHECK(doc["squad"][0]["health"].Val() == "1");
        CHECK(KeysOf(doc["squad"][1]) == std::vector<std::string>{"title"});
        CHECK(doc["squad"][1]["title"].Val() == "b");
        CHECK(qx::yaml::EmitToString(doc["path"]) == "- [1, 2, 3]\n- [4, 5, 6]\n");
    }
    SECTION("a nested field marked in the mask is written in full beside the stored ones")
    {
        // The marker is an ordinary string value in the mask. It selects the field; the text
        // written for it is the unit's own 2.5.
        write.mask.Root()["stats"].AppendChild("speed").SetVal("serializethisvarfullyplease");
        const qx::yaml::ConstNodeRef doc = write.Write(EditedUnit());
        CHECK(KeysOf(doc["stats"]) == std::vector<std::string>{"health", "speed"});
        CHECK(doc["stats"]["speed"].Val() == "2.5");
        CHECK_FALSE(doc.HasChild("level"));
    }
    SECTION("a marked class field is written with every one of its fields")
    {
        // Replaces the map {title: old} in the mask, so the single key no longer limits what is
        // written for this element. Element 0 keeps its own mask.
        write.mask.Root()["squad"][1].SetVal("serializethisvarfullyplease");
        const qx::yaml::ConstNodeRef doc = write.Write(EditedUnit());
        CHECK(KeysOf(doc["squad"][0]) == std::vector<std::string>{"health"});
        CHECK(KeysOf(doc["squad"][1]) == std::vector<std::string>{"health", "speed", "title"});
    }
    SECTION("a field taken out of the mask is left out: it reads back as its default")
    {
        // Only the mask loses the key. The stored tree still has stats at this point and drops it
        // when Write clears the node.
        write.mask.Root().RemoveChild("stats");
        const qx::yaml::ConstNodeRef doc = write.Write(EditedUnit());
        CHECK(KeysOf(doc) == std::vector<std::string>{"squad", "path"});

        TsMaskUnit back;
        TextSerializerContext context;
        TsMaskUnit::TypeOf()->Deserialize(TextSerializer(&context, write.stored.Root()), &back);
        CHECK(back.stats.health == 100);
        CHECK(back.stats.title == "none");
        REQUIRE(back.squad.size() == 2);
        CHECK(back.squad[1].title == "b");
        // The unit had 2 here, but the mask for this element named only title, so health was not
        // written and reads back as its default.
        CHECK(back.squad[1].health == 100);
    }
    SECTION("a new field copied into the mask from another node is written")
    {
        qx::yaml::Tree given;
        REQUIRE(qx::yaml::Parse(given, "level: 0\n"));
        qx::yaml::NodeRef slot = write.mask.Root().AppendChild("level");
        // The copied 0 merely makes the key present in the mask; the value written is the unit's
        // 9. With false the slot keeps the key it was appended with.
        YamlUtils::DuplicateSerialized(given.Root()["level"], slot, false);
        const qx::yaml::ConstNodeRef doc = write.Write(EditedUnit());
        CHECK(KeysOf(doc) == std::vector<std::string>{"stats", "squad", "path", "level"});
        CHECK(doc["level"].Val() == "9");
    }
}
} // namespace serialization_tests
