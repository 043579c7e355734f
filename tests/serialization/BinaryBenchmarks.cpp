/*
 * Builds one graph of 10,001 linked objects and times writing and reading it in the binary and the
 * YAML form. Before any timing, both sizes are printed and both copies are checked against the
 * graph, so the figures compare forms that carry the same data. The graph, the bytes and the text
 * are made once and shared by the benchmarks, which only read them. Catch2 leaves a case tagged
 * [!benchmark] out of a default run.
 */
#include <catch2/catch.hpp>

#include "serialization/BinaryTestSupport.h"
#include "serialization/Object.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace binary_tests;

namespace
{
/// A root owning count small objects, each linking the one before it.
std::shared_ptr<BnItem> MakeManyItems(int32_t count)
{
    auto root = std::make_shared<BnItem>();
    root->owned.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        auto item = std::make_shared<BnItem>();
        item->value = i;
        item->label = "item";
        // Item 0 gets a null link and item i links item i - 1, so each later item adds a cross
        // reference to an object already in the list.
        item->link = root->owned.empty() ? nullptr : root->owned.back();
        root->owned.push_back(item);
    }
    return root;
}
} // namespace

TEST_CASE("Binary form: writing and reading 10,000 small objects, against the YAML form",
          "[serialization][!benchmark]")
{
    RegisterFixtureTypesGlobally();
    const std::shared_ptr<Object> root = MakeManyItems(10000);

    std::vector<uint8_t> binary;
    {
        BinarySerializerContext context;
        BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &root, context);
        binary = BufferBytes(context);
    }
    const std::string yaml = Object::SerializeToString(root);
    std::printf("binary form: %zu bytes; YAML form: %zu bytes (10,001 objects)\n", binary.size(), yaml.size());
    {
        // Both forms carry the same graph.
        ReadingContext reading(binary);
        auto fromBinary = std::dynamic_pointer_cast<BnItem>(BinarySerializer::ReadMainObject(reading.context));
        auto fromYaml = std::dynamic_pointer_cast<BnItem>(Object::Instantiate(std::string_view(yaml)));
        for (const auto& copy : {fromBinary, fromYaml})
        {
            REQUIRE(copy);
            REQUIRE(copy->owned.size() == 10000);
            CHECK(copy->owned.back()->value == 9999);
            CHECK(copy->owned.back()->link == copy->owned[9998]);
        }
    }

    // Returning a value from the body keeps the optimizer from dropping the work. The context is
    // made inside the body, so its cost is part of the time.
    BENCHMARK("binary write")
    {
        BinarySerializerContext context;
        BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &root, context);
        return context.buffer.TotalSize();
    };
    BENCHMARK("binary read")
    {
        ReadingContext reading(binary);
        return BinarySerializer::ReadMainObject(reading.context);
    };
    BENCHMARK("YAML write")
    {
        return Object::SerializeToString(root).size();
    };
    BENCHMARK("YAML read")
    {
        return Object::Instantiate(std::string_view(yaml));
    };
}
