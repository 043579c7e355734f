// Hot reload: ReDeserialize of files and single objects in place, fields that the new data
// no longer holds returning to their defaults, dependents reloading after what they depend
// on (each once, so cycles end), and the bookkeeping of saves and in-memory edits.

#include "LoadingTestSupport.h"

#include "core/StringsStorage.h"

#include <catch2/catch.hpp>
#include <qx/yaml/Yaml.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

using namespace loading_test;
using assets_test::WriteFile;

namespace
{
/// The files named by the "Redeserialized" lines, in the order they were reloaded.
std::vector<std::string> ReloadedFiles(const assets_test::LogCapture& log)
{
    std::vector<std::string> files;
    for (const std::string& line : log.Texts(LogLevel::Info))
    {
        if (line.rfind("Redeserialized '", 0) != 0)
            continue;
        const size_t begin = line.find('\'') + 1;
        files.push_back(line.substr(begin, line.find('\'', begin) - begin));
    }
    return files;
}

std::shared_ptr<LqNode> LoadNode(AssetDatabase& database, std::string_view address)
{
    return database.Load<LqNode>(address);
}
} // namespace

TEST_CASE("ReDeserialize reads an asset again in place, removed fields back to their defaults", "[assets]")
{
    LoadingWorkspace w("reload_reset");
    WriteFile("game/reload/node.asset", "LqNode$1:\n  name: Node\n  value: 5\n  peer: $2\nLqNode$2:\n  name: Other\n");
    const auto node = LoadNode(w.database, "reload/node.asset$1");
    REQUIRE(node);
    REQUIRE(node->value == 5);
    REQUIRE(node->peer);

    // The editor changed the tree in memory: "value" and "peer" are gone, "name" changed.
    const qx::yaml::NodeRef entry = w.database.GetOriginalSerializedObjectNode(AssetPathDescriptor("reload/node.asset$1"));
    REQUIRE(entry.IsValid());
    REQUIRE(entry.RemoveChild("value"));
    REQUIRE(entry.RemoveChild("peer"));
    entry["name"].SetVal("Renamed");

    w.database.ReDeserialize("reload/node.asset");
    CHECK(LoadNode(w.database, "reload/node.asset$1") == node);
    CHECK(node->name == "Renamed");
    CHECK(node->value == 0);
    CHECK(node->peer == nullptr);
    CHECK(ReloadedFiles(w.log) == std::vector<std::string>{"reload/node.asset"});
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("ReDeserialize reloads dependents after what they depend on, each file once", "[assets]")
{
    LoadingWorkspace w("reload_dependents");
    WriteFile("game/reload/base.asset", "LqNode$1:\n  name: Base\n  value: 5\n");
    // A prefab instance: its value comes from its parent.
    WriteFile("game/reload/instance.asset", "LqNode$1:\n  __parent: reload/base.asset$1\n  name: Instance\n");
    WriteFile("game/reload/user.asset", "LqNode$1:\n  name: User\n");
    const auto base = LoadNode(w.database, "reload/base.asset$1");
    const auto instance = LoadNode(w.database, "reload/instance.asset$1");
    const auto user = LoadNode(w.database, "reload/user.asset$1");
    REQUIRE(base);
    REQUIRE(instance);
    REQUIRE(user);
    REQUIRE(instance->value == 5);
    // A file-level dependency, as importers record them, and one back: a cycle.
    w.database.AddDependency(user, "reload/instance.asset");
    w.database.AddDependency(base, "reload/user.asset");

    w.database.GetOriginalSerializedObjectNode(AssetPathDescriptor("reload/base.asset$1"))["value"].SetVal("8");
    w.log.Clear();
    w.database.ReDeserialize("reload/base.asset");
    CHECK(ReloadedFiles(w.log) ==
          std::vector<std::string>{"reload/base.asset", "reload/instance.asset", "reload/user.asset"});
    CHECK(base->value == 8);
    CHECK(instance->value == 8);
    CHECK(instance->name == "Instance");
    CHECK(user->name == "User");
    CHECK(LoadNode(w.database, "reload/instance.asset$1") == instance);

    SECTION("a dependent that died is skipped")
    {
        auto extra = std::make_shared<LqNode>();
        w.database.AddObjectToAsset(AssetPathDescriptor("reload/extra.asset$1"), extra);
        w.database.AddDependency(extra, "reload/instance.asset");
        w.database.Unload("reload/extra.asset");
        extra.reset();
        w.log.Clear();
        w.database.ReDeserialize("reload/instance.asset");
        CHECK(ReloadedFiles(w.log) ==
              std::vector<std::string>{"reload/instance.asset", "reload/user.asset", "reload/base.asset"});
    }
}

TEST_CASE("ReDeserialize of one object leaves the other objects of its file alone", "[assets]")
{
    LoadingWorkspace w("reload_one");
    WriteFile("game/reload/two.asset", "LqNode$1:\n  name: One\n  value: 1\nLqNode$2:\n  name: Two\n  value: 2\n");
    WriteFile("game/reload/child.asset", "LqNode$1:\n  __parent: reload/two.asset$1\n");
    const auto one = LoadNode(w.database, "reload/two.asset$1");
    const auto two = LoadNode(w.database, "reload/two.asset$2");
    const auto child = LoadNode(w.database, "reload/child.asset$1");
    REQUIRE(one);
    REQUIRE(two);
    REQUIRE(child);
    one->value = 100;
    two->value = 200;
    child->value = 300;

    w.database.ReDeserialize(AssetPathDescriptor("reload/two.asset$1"));
    CHECK(one->value == 1);
    CHECK(two->value == 200);
    // The object made on top of it follows.
    CHECK(child->value == 1);
    CHECK(ReloadedFiles(w.log) == std::vector<std::string>{"reload/two.asset", "reload/child.asset"});
}

TEST_CASE("ReDeserialize of a binary file reads the file again into the same objects", "[assets]")
{
    LoadingWorkspace w("reload_binary");
    const auto root = LoadNode(w.database, "binary/graph.bin$1");
    REQUIRE(root);
    REQUIRE(root->value == 7);
    // The root's value lies after its record's type name and its own name: 4 + (4 + 6) + (4 + 4).
    std::vector<uint8_t> bytes = assets_test::ReadFileBytes("game/binary/graph.bin");
    REQUIRE(bytes[22] == 7);
    bytes[22] = 8;
    WriteFile("game/binary/graph.bin", std::string(bytes.begin(), bytes.end()));

    w.database.ReDeserialize("binary/graph.bin");
    CHECK(LoadNode(w.database, "binary/graph.bin$1") == root);
    CHECK(root->value == 8);
    CHECK(root->name == "Root");
    REQUIRE(root->peer);
    CHECK(root->peer->name == "Leaf");
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("ReDeserialize of one object of a binary file keeps the file's other objects", "[assets]")
{
    LoadingWorkspace w("reload_binary_one");
    const auto root = LoadNode(w.database, "binary/graph.bin$1");
    const auto leaf = LoadNode(w.database, "binary/graph.bin$2");
    const auto child = LoadNode(w.database, "binary/graph.bin$3");
    REQUIRE(root);
    REQUIRE(leaf);
    REQUIRE(child);
    REQUIRE(root->peer == leaf);
    leaf->value = 200;
    child->value = 300;
    // The root's value byte, as in the whole-file reload above.
    std::vector<uint8_t> bytes = assets_test::ReadFileBytes("game/binary/graph.bin");
    REQUIRE(bytes[22] == 7);
    bytes[22] = 8;
    WriteFile("game/binary/graph.bin", std::string(bytes.begin(), bytes.end()));

    w.database.ReDeserialize(AssetPathDescriptor("binary/graph.bin$1"));
    CHECK(LoadNode(w.database, "binary/graph.bin$1") == root);
    CHECK(root->value == 8);
    CHECK(root->name == "Root");
    // The other records are not read again: their objects stay the same instances, edits kept.
    CHECK(LoadNode(w.database, "binary/graph.bin$2") == leaf);
    CHECK(LoadNode(w.database, "binary/graph.bin$3") == child);
    CHECK(leaf->value == 200);
    CHECK(child->value == 300);
    CHECK(root->peer == leaf);
    REQUIRE(root->owned.size() == 1);
    CHECK(root->owned[0] == child);
    CHECK(ReloadedFiles(w.log) == std::vector<std::string>{"binary/graph.bin"});
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);

    SECTION("a later whole-file reload still reads every record into the same objects")
    {
        w.database.ReDeserialize("binary/graph.bin");
        CHECK(LoadNode(w.database, "binary/graph.bin$2") == leaf);
        CHECK(leaf->value == 9);
        CHECK(child->value == 11);
        CHECK(root->value == 8);
        CHECK(root->peer == leaf);
        CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
    }
}

TEST_CASE("ReDeserialize of one binary object with record offsets out of order fails cleanly", "[assets]")
{
    LoadingWorkspace w("reload_binary_order");
    const auto root = LoadNode(w.database, "binary/graph.bin$1");
    const auto leaf = LoadNode(w.database, "binary/graph.bin$2");
    REQUIRE(root);
    REQUIRE(leaf);
    // The id table: a count at 0x9a, then offset, length and id per entry; the second
    // entry ($2) is made to point back at the first record, which the reload must skip.
    std::vector<uint8_t> bytes = assets_test::ReadFileBytes("game/binary/graph.bin");
    REQUIRE(bytes[0xa6] == '1');
    REQUIRE(bytes[0xa7] == 0x32);
    bytes[0xa7] = 0x04;
    WriteFile("game/binary/graph.bin", std::string(bytes.begin(), bytes.end()));

    w.database.ReDeserialize(AssetPathDescriptor("binary/graph.bin$2"));
    CHECK(w.log.Count(LogLevel::Error, "damaged object record") == 1);
    CHECK(LoadNode(w.database, "binary/graph.bin$1") == root);
    CHECK(root->name == "Root");
    // The leaf is not read from the root's bytes.
    CHECK(leaf->name != "Root");
}

TEST_CASE("A reload of a file without a record only logs", "[assets]")
{
    LoadingWorkspace w("reload_missing");
    w.database.ReDeserializeInternal("nowhere.asset", std::nullopt);
    CHECK(w.log.Count(LogLevel::Error, "Failed to find nowhere.asset in assets for ReDeserializeInternal") == 1);
    // Walking from a file nothing was loaded from reaches its dependents without an error.
    WriteFile("game/reload/user.asset", "LqNode$1:\n  name: User\n");
    const auto user = LoadNode(w.database, "reload/user.asset$1");
    w.database.AddDependency(user, "scripts/source.lua");
    w.log.Clear();
    w.database.ReDeserialize("scripts/source.lua");
    CHECK(ReloadedFiles(w.log) == std::vector<std::string>{"reload/user.asset"});
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("In-memory edits set the modification time; a save reads the file's time again", "[assets]")
{
    LoadingWorkspace w("reload_times");
    WriteFile("game/reload/t.asset", "LqNode$1:\n  name: T\n");
    const uint64_t onDisk = w.database.GetLastModificationTime("reload/t.asset");
    REQUIRE(onDisk != 0);
    const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
    w.database.OnFileEditedInMemory("reload/t.asset");
    const uint64_t edited = w.database.GetLastModificationTime("reload/t.asset");
    CHECK(edited >= before);
    CHECK(edited <= static_cast<uint64_t>(std::time(nullptr)));

    std::filesystem::create_directories("library/reload/t.asset");
    WriteFile("library/reload/t.asset/1", "converted");
    std::filesystem::last_write_time("game/reload/t.asset",
                                     std::filesystem::last_write_time("game/reload/t.asset") + std::chrono::hours(2));
    w.database.OnFileSaved("reload/t.asset");
    CHECK(w.database.GetLastModificationTime("reload/t.asset") == onDisk + 2 * 3600);
    CHECK_FALSE(std::filesystem::exists("library/reload/t.asset"));
    // The save is remembered as the loaded state of the file.
    CHECK(w.database.loadedFileStamps.at("reload/t.asset") == w.database.ReadFileStamp("reload/t.asset"));
}

TEST_CASE("Saving an asset made before its file existed removes only its library folder", "[assets]")
{
    LoadingWorkspace w("reload_save_new");
    // The settings manager and the editor's add-object action record where a new asset's file
    // will be written before it exists.
    w.database.SetNonExistingAssetSystemPath("reload/new.asset", "game/reload/new.asset");
    WriteFile("game/reload/new.asset", "LqNode$1:\n  name: New\n");
    std::filesystem::create_directories("library/reload/new.asset");
    WriteFile("library/reload/new.asset/1", "converted");

    w.database.OnFileSaved("reload/new.asset");
    CHECK(std::filesystem::exists("game/reload/new.asset"));
    CHECK_FALSE(std::filesystem::exists("library/reload/new.asset"));
    CHECK(w.database.DeleteLibraryFolder("reload/new.asset"));
    CHECK(std::filesystem::exists("game/reload/new.asset"));
    // The asset's real path is still the recorded one.
    CHECK(w.database.AssetFilePathToSystemPath("reload/new.asset").ends_with("game/reload/new.asset"));
}
