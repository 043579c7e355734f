/*
 * Sends a RectInt through its reflected type to YAML and back, then reads a map that lacks one of
 * the two keys.
 */
#include <catch2/catch.hpp>

#include "math/RectInt.h"
#include "reflection/GetReflectedType.h"
#include "reflection/ReflectedTypeBase.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

#include <string>

TEST_CASE("RectInt is written field by field and read back", "[serialization]")
{
    ReflectedTypeBase* type = GetReflectedType<RectInt>();
    REQUIRE(type);
    CHECK(std::string(type->GetName()) == "RectInt");

    const RectInt rect({3, -4}, {1920, 1080});
    qx::yaml::Tree tree;
    TextSerializerContext context;
    // The cursor writes into a new child "v", so the emitted text holds just the two fields.
    TextSerializer cursor(&context, tree.Root().AppendChild("v"));
    REQUIRE(type->Serialize(cursor, &rect));
    CHECK(qx::yaml::EmitToString(tree.Root()["v"]) == "min: [3, -4]\nmax: [1920, 1080]\n");

    RectInt back;
    REQUIRE(type->Deserialize(TextSerializer(&context, tree.Root()["v"]), &back));
    CHECK(back == rect);

    // A key that is missing keeps its value.
    qx::yaml::Tree partial;
    REQUIRE(qx::yaml::Parse(partial, "v:\n  max: [7, 8]\n"));
    // Starts default-constructed: the {-1, -1} expected for min comes from there, because the text
    // supplies only max.
    RectInt kept;
    type->Deserialize(TextSerializer(&context, partial.Root()["v"]), &kept);
    CHECK(kept == RectInt({-1, -1}, {7, 8}));
}
