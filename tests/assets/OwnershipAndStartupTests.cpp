// What the reads of the loading pass and the database start-up left untested: the limit of the
// owner chain that receives a private copy's redirections, an object marked as owned twice,
// and the start-up lines of a library folder that cannot be made and a folder the change
// listener cannot watch.

#include "LoadingTestSupport.h"

#include "assets/AssetDatabase_AssetChangeListenerSystem.h"
#include "core/StringsStorage.h"

#include <catch2/catch.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace loading_test;
using assets_test::WriteFile;

TEST_CASE("A private copy's redirections climb its owner chain for 1026 owners at most", "[assets]")
{
    LoadingWorkspace w("owner_chain_limit");
    // The copy is owned by owner 0, owner k by owner k + 1; the last owner has none.
    constexpr int kOwners = 1030;
    const std::string file = "chain/owners.asset";
    const auto original = std::make_shared<LqNode>();
    const auto copy = std::make_shared<LqNode>();
    w.database.AddObjectToAsset(AssetPathDescriptor(file + "$original"), original);
    w.database.AddObjectToAsset(AssetPathDescriptor(file + "$copy"), copy);
    std::vector<std::shared_ptr<LqNode>> owners;
    std::vector<std::string> ownerAddresses;
    for (int k = 0; k < kOwners; ++k)
    {
        owners.push_back(std::make_shared<LqNode>());
        ownerAddresses.push_back(file + "$o" + std::to_string(k));
        w.database.AddObjectToAsset(AssetPathDescriptor(ownerAddresses.back()), owners.back());
    }
    const std::string_view copyAddress = StringsStorage::GetView(file + "$copy");
    const std::string_view originalAddress = StringsStorage::GetView(file + "$original");
    w.database.objectOwners[copyAddress] = StringsStorage::GetView(ownerAddresses[0]);
    for (int k = 0; k + 1 < kOwners; ++k)
        w.database.objectOwners[StringsStorage::GetView(ownerAddresses[static_cast<size_t>(k)])] =
            StringsStorage::GetView(ownerAddresses[static_cast<size_t>(k) + 1]);
    w.database.objectPointerRedirections[copy.get()][originalAddress] = copyAddress;

    // Each owner asks for the original: those that received the copy's pairs get the copy.
    std::vector<std::shared_ptr<Object>> results(kOwners);
    for (int k = 0; k < kOwners; ++k)
    {
        AssetDatabase::SetPointerRequest request;
        request.descriptor = AssetPathDescriptor(originalAddress);
        request.target = &results[static_cast<size_t>(k)];
        request.targetType = LqNode::TypeOf();
        request.requester = owners[static_cast<size_t>(k)];
        w.database.AddPointerRequest(std::move(request));
    }
    w.database.ProcessLoadingQueue();

    int redirected = 0;
    for (const std::shared_ptr<Object>& result : results)
        redirected += result == copy ? 1 : 0;
    CHECK(redirected == 1026);
    CHECK(results[0] == copy);
    CHECK(results[1025] == copy);
    CHECK(results[1026] == original);
    CHECK(results[kOwners - 1] == original);
    // The limit is no fault: nothing is reported.
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("An object that names the same owned object twice gets one private copy", "[assets]")
{
    LoadingWorkspace w("owned_twice");
    WriteFile("game/twice/prefab.asset", "LqNode$1:\n  name: door\n  peer: $7\n  owned: [$7, $7]\n"
                                         "LqNode$7:\n  name: hinge\n");
    WriteFile("game/twice/level.asset", "LqNode$3:\n  __parent: twice/prefab.asset$1\n  name: front\n");
    const auto front = w.database.Load<LqNode>("twice/level.asset$3");
    REQUIRE(front);
    const auto hinge = w.database.Load<LqNode>("twice/prefab.asset$7");
    const auto copy = w.database.Load<LqNode>("twice/level.asset$3/7");
    REQUIRE(hinge);
    REQUIRE(copy);
    CHECK(copy != hinge);
    CHECK(copy->name == "hinge");
    // Both entries and the plain reference reach the one copy.
    CHECK(front->owned == std::vector<std::shared_ptr<LqNode>>{copy, copy});
    CHECK(front->peer == copy);
    size_t copies = 0;
    for (const auto& [path, asset] : w.database.assets)
        for (const auto& [id, single] : asset->objects)
            copies += single.obj && std::string_view(id).starts_with("3/") ? 1 : 0;
    CHECK(copies == 1);
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("A library folder that cannot be made fails the start-up with its line", "[assets]")
{
    assets_test::ScratchWorkspace workspace("library_mkdir_fails", "mountLibraries: [library]\n");
    // A file where the folder should be.
    WriteFile("library", "not a folder");
    assets_test::LogCapture log;
    {
        AssetDatabase database;
        CHECK_FALSE(database.Init());
        CHECK(log.Count(LogLevel::Error, "Failed to mkdir library folder 'library'") == 1);
        database.Term();
    }
    // The file is left as it was.
    CHECK(std::filesystem::is_regular_file("library"));
}

TEST_CASE("A folder the change listener cannot watch is reported and the others are watched", "[assets]")
{
    assets_test::ScratchWorkspace workspace("listener_bad_folder", "mountAssets: [game]\n");
    std::filesystem::create_directories("game");
    assets_test::LogCapture log;
    AssetDatabase_AssetChangeListenerSystem listener;
    REQUIRE(listener.Init());
    listener.AddWatchDirectory("no_such_folder");
    listener.AddWatchDirectory("game");
    REQUIRE(listener.WaitForWatchedDirectories(std::chrono::seconds(20)));
    CHECK(log.Count(LogLevel::Warning, "Failed to add dir to watch") == 1);
    // The folder that exists is watched: a change in it arrives.
    WriteFile("game/seen.txt", "x");
    CHECK(listener.WaitForChanges(std::chrono::seconds(20)));
    listener.Term();
}
