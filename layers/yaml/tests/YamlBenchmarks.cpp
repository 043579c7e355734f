// Throughput of the YAML layer on a generated ~20 MB asset-like document: parsing into a
// tree, emitting YAML and JSON, against draining libyaml's events alone (the floor of a
// parser built on them). Divide the document size printed by the run by the mean times.
#include <qx/yaml/Yaml.h>

#include <catch2/catch.hpp>
#include <yaml.h>

#include <cstdio>
#include <string>

using namespace qx::yaml;

namespace
{
// Entries shaped like the object-graph form of a scene: nested maps, vectors, references,
// lists of components and the odd quoted or multi-line string.
void AppendEntry(NodeRef root, int i)
{
    char number[64];
    NodeRef entry = root.AppendChild("GameObject$" + std::to_string(i));
    entry.AppendChild("name").SetVal("Enemy " + std::to_string(i), ScalarStyle::Quoted);
    entry.AppendChild("tag").SetVal(i % 3 ? "enemy" : "prop");
    entry.AppendChild("enabled").SetVal(i % 7 ? "true" : "false");
    NodeRef position = entry.AppendChild("position");
    for (double v : {i * 0.25, -3.5 + i, 0.125 * (i % 11)})
    {
        std::snprintf(number, sizeof(number), "%g", v);
        position.AppendChild().SetVal(number);
    }
    position.SetFlow(true);
    NodeRef rotation = entry.AppendChild("rotation");
    rotation.AppendChild("x").SetVal("0");
    rotation.AppendChild("y").SetVal("0.707107");
    rotation.AppendChild("z").SetVal("0");
    rotation.AppendChild("w").SetVal("0.707107");
    NodeRef components = entry.AppendChild("components");
    for (int c = 0; c < 3; ++c)
    {
        NodeRef component = components.AppendChild();
        component.AppendChild("__parent").SetVal(c == 0 ? "prefabs/zombie.asset$" + std::to_string(c) : "");
        component.AppendChild("mesh").SetVal("meshes/zombie.glb$Body" + std::to_string(c));
        component.AppendChild("castShadows").SetVal("true");
        component.AppendChild("speed").SetVal(std::to_string(1.5 + c));
    }
    if (i % 16 == 0)
        entry.AppendChild("description").SetVal("A line\nand another: with \"quotes\"");
}

// The document of at least minBytes: the size of a first batch of entries gives the number
// needed, so the whole tree is emitted only once or twice.
std::string MakeDocument(size_t minBytes)
{
    Tree tree;
    std::string text;
    int count = 0;
    for (; count < 1024; ++count)
        AppendEntry(tree.Root(), count);
    Emit(tree.Root(), text);
    while (text.size() < minBytes)
    {
        const double bytesPerEntry = double(text.size()) / count;
        const int target = int(double(minBytes) / bytesPerEntry * 1.01) + 1;
        for (; count < target; ++count)
            AppendEntry(tree.Root(), count);
        text.clear();
        Emit(tree.Root(), text);
    }
    return text;
}

size_t DrainLibyamlEvents(const std::string& text)
{
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    size_t events = 0;
    for (;;)
    {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event))
            break;
        const bool end = event.type == YAML_STREAM_END_EVENT;
        yaml_event_delete(&event);
        ++events;
        if (end)
            break;
    }
    yaml_parser_delete(&parser);
    return events;
}
} // namespace

TEST_CASE("YAML layer throughput on a 20 MB document", "[!benchmark][yaml]")
{
    const std::string text = MakeDocument(size_t(20) << 20);
    Tree tree;
    REQUIRE(Parse(tree, text));
    std::printf("YAML benchmark document: %zu bytes, %zu nodes\n", text.size(), tree.NodeCount());

    BENCHMARK("libyaml events drained")
    {
        return DrainLibyamlEvents(text);
    };
    BENCHMARK("parse into tree")
    {
        Tree parsed;
        Parse(parsed, text);
        return parsed.NodeCount();
    };
    std::string out;
    out.reserve(text.size() * 2);
    BENCHMARK("emit YAML")
    {
        out.clear();
        Emit(tree.Root(), out);
        return out.size();
    };
    BENCHMARK("emit JSON")
    {
        out.clear();
        Emit(tree.Root(), out, EmitFormat::Json);
        return out.size();
    };
}
