// Binary asset loading: ".bin" object files read through the binary serializer, damaged
// files, and binary documents read as a temporary asset (deep copies). The fixtures under
// loading/binary are written byte by byte in the documented form:
//   graph.bin    LqNode 1 "Root" (value 7, peer $2, owns $3), LqNode 2 "Leaf" (value 9, peer
//                mutual/x.asset$1), LqNode 3 "Child" (value 11), LqMaterial 4 "M" (texture
//                textures/c.asset$1); references "$2", "$3", "mutual/x.asset$1", "textures/c.asset$1".
//   unknown.bin  LqTexture 1 "First", a record of type "NoSuchType", LqTexture 3 "Third".
//   empty.bin    no records, no ids, no references.

#include "LoadingTestSupport.h"

#include "core/StringsStorage.h"
#include "serialization/BinarySerializer.h"
#include "serialization/BinarySerializerContext.h"

#include <catch2/catch.hpp>

#include <filesystem>
#include <fstream>

using namespace loading_test;

namespace
{
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
} // namespace

TEST_CASE("A binary asset file loads every object, its tables and its references", "[assets]")
{
    LoadingWorkspace w("bin_graph");
    const auto root = w.database.Load<LqNode>("binary/graph.bin$1");
    REQUIRE(root);
    CHECK(root->name == "Root");
    CHECK(root->value == 7);
    const auto leaf = std::dynamic_pointer_cast<LqNode>(w.database.GetLoaded(AssetPathDescriptor("binary/graph.bin$2"), LqNode::TypeOf()));
    REQUIRE(leaf);
    CHECK(root->peer == leaf);
    REQUIRE(root->owned.size() == 1);
    REQUIRE(root->owned[0]);
    CHECK(root->owned[0]->name == "Child");
    CHECK(root->owned[0]->value == 11);
    CHECK(root->owned[0]->peer == nullptr);
    // A reference to another file queued that file with the same pass.
    REQUIRE(leaf->peer);
    CHECK(leaf->peer->name == "X1");
    CHECK(w.database.GetAssetUID(leaf->peer) == "mutual/x.asset$1");
    const auto material = w.database.Load<LqMaterial>("binary/graph.bin");
    REQUIRE(material);
    CHECK(material->name == "M");
    REQUIRE(material->texture);
    CHECK(material->texture->name == "C");

    const AssetDatabase::Asset* record = w.database.assets.at("binary/graph.bin");
    CHECK(record->isBinary);
    REQUIRE(record->orderedRefs.size() == 4);
    const std::vector<std::string_view> ids = {"1", "2", "3", "4"};
    const std::vector<std::string> types = {"LqNode", "LqNode", "LqNode", "LqMaterial"};
    for (size_t i = 0; i < ids.size(); ++i)
    {
        CHECK(record->orderedRefs[i].localId == ids[i]);
        CHECK(record->orderedRefs[i].ref.GetTypeName() == types[i]);
        CHECK(record->cachedNodes.at(ids[i]).binaryOffset == record->orderedRefs[i].ref.binaryOffset);
        // Interned: the same storage as any other view of the text.
        CHECK(record->orderedRefs[i].localId.data() == StringsStorage::GetView(ids[i]).data());
    }
    CHECK(record->idToDescriptor ==
          std::vector<std::string_view>{"$2", "$3", "mutual/x.asset$1", "textures/c.asset$1"});
    CHECK(w.database.currentlyLoadingBinaryAssetPath.empty());
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("An unknown type stops a binary file at its record, with one line naming the type", "[assets]")
{
    LoadingWorkspace w("bin_unknown");
    const auto first = w.database.Load<LqTexture>("binary/unknown.bin$1");
    REQUIRE(first);
    CHECK(first->name == "First");
    CHECK(w.log.Count(LogLevel::Error, "Unknown type NoSuchType") == 1);
    CHECK(w.database.assets.at("binary/unknown.bin")->objects.size() == 1);
    CHECK(w.database.GetLoaded(AssetPathDescriptor("binary/unknown.bin$3"), nullptr) == nullptr);
    CHECK(w.database.currentlyLoadingBinaryAssetPath.empty());
}

TEST_CASE("A binary file without records gives a record without objects", "[assets]")
{
    LoadingWorkspace w("bin_empty");
    CHECK(w.database.LoadAll("binary/empty.bin").empty());
    const AssetDatabase::Asset* record = w.database.assets.at("binary/empty.bin");
    CHECK(record->objects.empty());
    CHECK(record->GetMain() == nullptr);
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("Damaged binary files are refused with an error and never read past their end", "[assets]")
{
    LoadingWorkspace w("bin_damaged");
    const std::vector<uint8_t> graph = assets_test::ReadFileBytes("game/binary/graph.bin");
    REQUIRE(graph.size() == 252);

    SECTION("every cut of the file")
    {
        // Every cut loses the tables at the end: nothing of the file is loaded.
        for (size_t length = 0; length < graph.size(); length += 7)
        {
            const std::string name = "binary/cut" + std::to_string(length) + ".bin";
            WriteBytes("game/" + name, std::vector<uint8_t>(graph.begin(), graph.begin() + static_cast<std::ptrdiff_t>(length)));
            w.log.Clear();
            CHECK(w.database.LoadAll(name).empty());
            CHECK(w.log.Count(LogLevel::Error, "Failed to load binary asset") == 1);
        }
    }
    SECTION("an id whose offset is not where its record starts")
    {
        // The id table starts at the tables offset (154) with its count; the second entry's
        // offset follows the first entry (u32 offset, u32 length 1, "1").
        std::vector<uint8_t> patched = graph;
        const size_t secondOffset = 154 + 4 + 9;
        patched[secondOffset] = static_cast<uint8_t>(patched[secondOffset] + 1);
        WriteBytes("game/binary/shifted.bin", patched);
        const std::vector<std::shared_ptr<Object>> loaded = w.database.LoadAll("binary/shifted.bin");
        // The record before the damage stays, as after an unknown type.
        REQUIRE(loaded.size() == 1);
        CHECK(std::dynamic_pointer_cast<LqNode>(loaded[0])->name == "Root");
        CHECK(w.log.Count(LogLevel::Error, "damaged object record") == 1);
    }
}

TEST_CASE("Object::Instantiate deep-copies an object of a loaded binary asset", "[assets]")
{
    LoadingWorkspace w("bin_instantiate");
    const auto root = w.database.Load<LqNode>("binary/graph.bin$1");
    REQUIRE(root);
    // The fixture types live in a registry of their own, which the copy's context names.
    BinarySerializerContext context;
    context.database = &w.database;
    context.types = &Types();
    Object::SerializeToContext(root, context);
    const auto copy = std::dynamic_pointer_cast<LqNode>(Object::Instantiate(BinarySerializer(&context)));
    REQUIRE(copy);
    CHECK(copy != root);
    CHECK(copy->name == "Root");
    CHECK(copy->value == 7);
    // Loaded objects stay shared; what the root owns is copied with it.
    CHECK(copy->peer == root->peer);
    REQUIRE(copy->owned.size() == 1);
    REQUIRE(copy->owned[0]);
    CHECK(copy->owned[0] != root->owned[0]);
    CHECK(copy->owned[0]->name == "Child");
    CHECK(w.database.GetAssetUID(copy).empty());
    // The original is untouched by changes to the copy.
    copy->owned[0]->name = "Changed";
    CHECK(root->owned[0]->name == "Child");
}

TEST_CASE("DeserializeFromBinary reads a binary document as a temporary asset", "[assets]")
{
    LoadingWorkspace w("bin_temp");
    const auto texture = w.database.Load<LqTexture>("textures/c.asset$1");
    REQUIRE(texture);
    const auto original = std::make_shared<LqMaterial>();
    original->name = "Copied";
    original->texture = texture;

    BinarySerializerContext context;
    context.database = &w.database;
    Object::SerializeToContext(original, context);
    // The referenced file is gone from the database: reading the copy loads it again.
    w.database.Unload("textures/c.asset");
    const auto first = w.database.DeserializeFromBinary<LqMaterial>(BinarySerializer(&context));
    REQUIRE(first);
    CHECK(first != original);
    CHECK(first->name == "Copied");
    REQUIRE(first->texture);
    CHECK(first->texture->name == "C");
    CHECK(w.database.GetAssetUID(first->texture) == "textures/c.asset$1");
    // The temporary record is gone again, and the copy belongs to no asset.
    CHECK(w.database.assets.count(BinarySerializerContext::temporaryAssetPath) == 0);
    CHECK(w.database.GetAssetUID(first).empty());

    const auto second = w.database.DeserializeFromBinary<LqMaterial>(BinarySerializer(&context));
    REQUIRE(second);
    CHECK(second != first);
    CHECK(second->name == "Copied");
    // Of the wrong type: nothing.
    CHECK(w.database.DeserializeFromBinary<LqTexture>(BinarySerializer(&context)) == nullptr);
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("A repeated record id in a binary file is refused and leaves nothing behind", "[assets]")
{
    LoadingWorkspace w("bin_repeated_id");
    std::vector<uint8_t> patched = assets_test::ReadFileBytes("game/binary/graph.bin");
    REQUIRE(patched.size() == 252);
    // The id table starts at 154 with its count; the second entry's id text ("2") follows the
    // first entry (u32 offset, u32 length 1, "1") and its own offset and length.
    const size_t secondId = 154 + 4 + 9 + 8;
    REQUIRE(patched[secondId] == '2');
    patched[secondId] = '1';
    WriteBytes("game/binary/repeated.bin", patched);

    std::vector<std::weak_ptr<Object>> watched;
    {
        const std::vector<std::shared_ptr<Object>> loaded = w.database.LoadAll("binary/repeated.bin");
        CHECK(loaded.size() == 3);
        for (const auto& object : loaded)
            watched.push_back(object);
        const auto first = std::dynamic_pointer_cast<LqNode>(w.database.Load<LqNode>("binary/repeated.bin$1"));
        REQUIRE(first);
        CHECK(first->name == "Root");
        CHECK(w.log.Count(LogLevel::Error, "repeated id '1'") == 1);
    }
    w.database.Unload("binary/repeated.bin");
    for (const auto& weak : watched)
        CHECK(weak.expired());
}
