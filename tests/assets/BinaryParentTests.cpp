// Binary objects inside a loading pass: YAML instances whose prefab parent is an object of a
// ".bin" file (read alone from the binary record, whether or not the file is loaded yet), and
// temporary binary copies made while a pass runs, whose references into the copy itself must
// be set although the temporary record is gone before the pass sets its references.

#include "LoadingTestSupport.h"

#include "serialization/BinarySerializer.h"
#include "serialization/BinarySerializerContext.h"

#include <catch2/catch.hpp>

#include <filesystem>
#include <fstream>

using namespace loading_test;

namespace
{
std::shared_ptr<LqNode> Loaded(AssetDatabase& database, std::string_view address)
{
    return std::dynamic_pointer_cast<LqNode>(database.GetLoaded(AssetPathDescriptor(address), LqNode::TypeOf()));
}
} // namespace

TEST_CASE("A YAML instance of an object of a binary file is read from the binary record", "[assets]")
{
    LoadingWorkspace w("binparent_instance");
    const bool binaryLoadedFirst = GENERATE(false, true);
    CAPTURE(binaryLoadedFirst);
    if (binaryLoadedFirst)
        REQUIRE(w.database.Load<LqNode>("binary/graph.bin$1"));

    const auto instance = w.database.Load<LqNode>("binparent/instances.asset$5");
    REQUIRE(instance);
    // The binary object's fields, with the instance's override on top.
    CHECK(instance->name == "Root");
    CHECK(instance->value == 50);
    const auto prefab = Loaded(w.database, "binary/graph.bin$1");
    REQUIRE(prefab);
    CHECK(prefab != instance);
    CHECK(prefab->value == 7);

    // A plain reference of the binary object names the binary file's own object.
    const auto leaf = Loaded(w.database, "binary/graph.bin$2");
    REQUIRE(leaf);
    CHECK(instance->peer == leaf);
    // What the binary object owns, the instance owns a copy of, under its own address.
    REQUIRE(instance->owned.size() == 1);
    REQUIRE(instance->owned[0]);
    CHECK(instance->owned[0] != prefab->owned.at(0));
    CHECK(instance->owned[0]->name == "Child");
    CHECK(instance->owned[0]->value == 11);
    CHECK(w.database.GetAssetUID(instance->owned[0]) == "binparent/instances.asset$5/3");
    CHECK(w.database.GetSerializationParent(instance->owned[0]) == prefab->owned.at(0));

    // The instance is reloaded when its binary prefab changes.
    bool dependent = false;
    for (const auto& weak : w.database.dependentObjects["binary/graph.bin$1"])
        dependent = dependent || weak.lock() == instance;
    CHECK(dependent);

    // An instance of an id the binary file does not have fails alone.
    CHECK(Loaded(w.database, "binparent/instances.asset$6") == nullptr);
    CHECK(w.log.Count(LogLevel::Error, "Failed to deserialize 'binary/graph.bin$9': node not found in asset") == 1);
    CHECK(w.log.Count(LogLevel::Error, "Failed to deserialize 'binparent/instances.asset$6': failed to deserialize parent") == 1);
    CHECK(w.log.CountAtLeast(LogLevel::Error) == 2);
}

TEST_CASE("An instance of a binary object is read again, in place, when the binary file changes", "[assets]")
{
    LoadingWorkspace w("binparent_reload");
    const auto instance = w.database.Load<LqNode>("binparent/instances.asset$5");
    REQUIRE(instance);
    REQUIRE(instance->name == "Root");
    w.log.Clear();

    // The root's name "Root" becomes "Roof", of the same length, so every offset stays.
    std::vector<uint8_t> bytes = assets_test::ReadFileBytes("game/binary/graph.bin");
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t at = text.find("Root");
    REQUIRE(at != std::string_view::npos);
    bytes[at + 3] = 'f';
    {
        std::ofstream out("game/binary/graph.bin", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    w.database.ReDeserialize("binary/graph.bin");
    CHECK(Loaded(w.database, "binary/graph.bin$1")->name == "Roof");
    CHECK(Loaded(w.database, "binparent/instances.asset$5") == instance);
    CHECK(instance->name == "Roof");
    CHECK(instance->value == 50);
    REQUIRE(instance->owned.size() == 1);
    CHECK(instance->owned[0] == Loaded(w.database, "binparent/instances.asset$5/3"));
    // The file's other instance fails again, alone.
    CAPTURE(w.log.Texts(LogLevel::Error));
    CHECK(w.log.Count(LogLevel::Error, "'binparent/instances.asset$6': failed to deserialize parent") == 1);
    CHECK(w.log.CountAtLeast(LogLevel::Error) == 2);
}

TEST_CASE("An instance of an object of a damaged binary file fails with one line for the file", "[assets]")
{
    LoadingWorkspace w("binparent_damaged");
    std::vector<uint8_t> graph = assets_test::ReadFileBytes("game/binary/graph.bin");
    REQUIRE(graph.size() > 16);
    struct Case
    {
        const char* what;
        size_t keep;
        bool retypeFirstRecord;
    };
    const Case c = GENERATE(Case{"tables cut off", 200, false}, Case{"only the tables offset", 4, false},
                            Case{"a record of another type than its objects", 0, true});
    CAPTURE(c.what);
    std::vector<uint8_t> bytes = c.keep ? std::vector<uint8_t>(graph.begin(), graph.begin() + static_cast<std::ptrdiff_t>(c.keep)) : graph;
    if (c.retypeFirstRecord)
    {
        // The first record's type name "LqNode" becomes "LqNodf", a name no type has.
        REQUIRE(bytes[8] == 'L');
        bytes[8 + 5] = 'f';
    }
    {
        std::ofstream out("game/binary/graph.bin", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CHECK(w.database.Load<LqNode>("binparent/instances.asset$5") == nullptr);
    CHECK(w.log.Count(LogLevel::Error, "Failed to deserialize 'binparent/instances.asset$5': failed to deserialize parent") == 1);
    if (c.retypeFirstRecord)
        CHECK(w.log.Count(LogLevel::Error, "unknown type 'LqNodf'") == 1);
    else
        CHECK(w.log.Count(LogLevel::Error, "Failed to load binary asset 'binary/graph.bin': damaged tables") == 1);
}

TEST_CASE("A temporary binary copy made while a pass reads its files is set when the pass ends", "[assets]")
{
    LoadingWorkspace w("binparent_copy_in_read");
    assets_test::WriteFile("game/pictures/wall.lqi", "brick");
    const auto external = w.database.Load<LqNode>("mutual/x.asset$1");
    REQUIRE(external);
    const auto original = std::make_shared<LqNode>();
    original->name = "Copied";
    original->peer = external;
    const auto child = std::make_shared<LqNode>();
    child->name = "Inner";
    child->peer = original;
    original->owned.push_back(child);
    BinarySerializerContext context;
    context.database = &w.database;
    Object::SerializeToContext(original, context);
    // The referenced file is loaded again by the pass the copy is made in.
    w.database.Unload("mutual/x.asset");

    std::shared_ptr<LqNode> copy;
    size_t requestsLeftForThePass = 0;
    OnLqImported() = [&] {
        copy = w.database.DeserializeFromBinary<LqNode>(BinarySerializer(&context));
        requestsLeftForThePass = w.database.setPointerRequests.size();
    };
    REQUIRE(w.database.Load<LqTexture>("pictures/wall.lqi"));
    OnLqImported() = nullptr;

    REQUIRE(copy);
    // Inside the copy, set at once; to another file, by the running pass.
    REQUIRE(copy->owned.size() == 1);
    REQUIRE(copy->owned[0]);
    CHECK(copy->owned[0]->peer == copy);
    CHECK(requestsLeftForThePass >= 1);
    const auto reloaded = Loaded(w.database, "mutual/x.asset$1");
    REQUIRE(reloaded);
    CHECK(reloaded != external);
    CHECK(copy->peer == reloaded);
    CHECK(w.database.loadingQueue.empty());
    CHECK(w.log.CountAtLeast(LogLevel::Error) == 0);

    copy->owned.clear();
    original->owned.clear();
    external->peer.reset();
}

TEST_CASE("A temporary binary copy made in an after-deserialize callback keeps its own references", "[assets]")
{
    LoadingWorkspace w("binparent_copy_in_pass");
    const auto external = w.database.Load<LqNode>("mutual/x.asset$1");
    REQUIRE(external);

    // A root owning a child that points back at it, and pointing at an object of another file.
    const auto original = std::make_shared<LqNode>();
    original->name = "Copied";
    original->peer = external;
    const auto child = std::make_shared<LqNode>();
    child->name = "Inner";
    child->peer = original;
    original->owned.push_back(child);
    BinarySerializerContext context;
    context.database = &w.database;
    Object::SerializeToContext(original, context);

    const bool externalUnloaded = GENERATE(false, true);
    CAPTURE(externalUnloaded);
    if (externalUnloaded)
        w.database.Unload("mutual/x.asset");

    std::shared_ptr<LqNode> copy;
    OnTextureLoaded() = [&](LqTexture&) {
        if (!copy)
            copy = w.database.DeserializeFromBinary<LqNode>(BinarySerializer(&context));
    };
    REQUIRE(w.database.Load<LqTexture>("textures/c.asset$1"));
    OnTextureLoaded() = nullptr;

    REQUIRE(copy);
    CHECK(copy != original);
    CHECK(copy->name == "Copied");
    REQUIRE(copy->owned.size() == 1);
    REQUIRE(copy->owned[0]);
    CHECK(copy->owned[0] != child);
    CHECK(copy->owned[0]->name == "Inner");
    // The reference inside the copy is set, to the copy.
    CHECK(copy->owned[0]->peer == copy);
    CHECK(w.database.GetAssetUID(copy).empty());
    CHECK(w.database.assets.count(BinarySerializerContext::temporaryAssetPath) == 0);

    if (!externalUnloaded)
    {
        CHECK(copy->peer == external);
        CHECK(w.database.loadingQueue.empty());
    }
    else
    {
        // A file that is not loaded waits for the next pass, as a Load from a callback does.
        CHECK(copy->peer == nullptr);
        const auto reloaded = w.database.Load<LqNode>("mutual/x.asset$1");
        REQUIRE(reloaded);
        CHECK(copy->peer == reloaded);
    }
    // No request for the temporary file is left to fail in a later pass.
    REQUIRE(w.database.Load<LqNode>("mutual/y.asset$1"));
    CHECK(w.log.CountAtLeast(LogLevel::Error) == 0);
    for (const auto& request : w.database.loadingQueue)
        CHECK(request.assetPath != BinarySerializerContext::temporaryAssetPath);
    // Break the cycles the workspace does not see.
    copy->owned.clear();
    original->owned.clear();
    external->peer.reset();
}
