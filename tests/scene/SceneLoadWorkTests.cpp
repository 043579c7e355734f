// Loading a scene costs the same work per game object whatever the scene's size: the
// pending references that readers move when a components or children list grows are found
// without walking every reference of the pass.

#include <catch2/catch.hpp>

#include "TreeSceneSupport.h"

#include "core/Logging.h"

using namespace scene_tests;

namespace
{
/// What loading a tree scene of objectCount objects cost, per game object of the scene.
struct LoadWork
{
    size_t gameObjects = 0;
    double movesPerObject = 0.0;
    double requestsVisitedPerObject = 0.0;
    double addressesProbedPerObject = 0.0;
};

LoadWork LoadTreeScene(int objectCount, TreeLeaves leaves)
{
    TreeSceneWorkspace w("work-" + std::to_string(objectCount));
    w.WriteScene("levels/tree.asset", objectCount, leaves);
    const AssetDatabase::PointerRequestWork before = w.database.pointerRequestWork;
    const std::shared_ptr<Scene> scene = w.database.Load<Scene>("levels/tree.asset");
    REQUIRE(scene);
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
    LoadWork work;
    work.gameObjects = CountTreeSceneObjects(*scene);
    const double objects = static_cast<double>(2 * objectCount);
    work.movesPerObject = static_cast<double>(w.database.pointerRequestWork.moves - before.moves) / objects;
    work.requestsVisitedPerObject =
        static_cast<double>(w.database.pointerRequestWork.requestsVisited - before.requestsVisited) / objects;
    work.addressesProbedPerObject =
        static_cast<double>(w.database.pointerRequestWork.addressesProbed - before.addressesProbed) / objects;
    return work;
}
} // namespace

TEST_CASE("Loading a scene moves its pending references with work per game object that does not grow with the scene",
          "[scene]")
{
    // Leaves made from a prefab: the components list of each grows past what the prefab gave
    // it, so its storage moves with references pending into it.
    const LoadWork small = LoadTreeScene(200, TreeLeaves::FromPrefab);
    const LoadWork large = LoadTreeScene(4000, TreeLeaves::FromPrefab);
    // Every object and reference arrived where the file put it.
    CHECK(small.gameObjects == 400);
    CHECK(large.gameObjects == 8000);
    // Every leaf's list reports its growth ...
    CHECK(small.movesPerObject >= 0.5);
    CHECK(large.movesPerObject == Approx(small.movesPerObject).epsilon(0.05));
    // ... and handling one costs what the list holds, not what the whole pass has queued.
    INFO("requests visited per game object: " << small.requestsVisitedPerObject << " at 400, "
                                              << large.requestsVisitedPerObject << " at 8000; addresses probed: "
                                              << small.addressesProbedPerObject << " and "
                                              << large.addressesProbedPerObject);
    CHECK(large.requestsVisitedPerObject <= small.requestsVisitedPerObject * 1.1);
    CHECK(large.addressesProbedPerObject <= small.addressesProbedPerObject * 1.1);
    // An object holds a transform, a child or two and on average one more reference: a few
    // requests, each looked at about once for each time its list moves.
    CHECK(large.requestsVisitedPerObject + large.addressesProbedPerObject < 16.0);
}

TEST_CASE("Files loaded one after another add to the registries without rebuilding them", "[scene]")
{
    TreeSceneWorkspace w("work-files");
    const std::string text = w.WriteScene("levels/first.asset", 400);
    const std::shared_ptr<Scene> first = w.database.Load<Scene>("levels/first.asset");
    REQUIRE(first);
    // A slot of the object-to-address map's table: a map rebuilt for a later file (which
    // costs what every earlier file registered) is a new table, where no entry sits in that
    // slot. Entries may trade places within the table as later ones are inserted, but never
    // leave a slot empty while nothing is removed.
    const auto entry = w.database.objectPaths.find(std::static_pointer_cast<Object>(first));
    REQUIRE(entry != w.database.objectPaths.end());
    const std::string_view* slot = &entry->second;
    const size_t buckets = w.database.objectPaths.bucket_count();
    const auto slotInTable = [&] {
        for (auto it = w.database.objectPaths.begin(); it != w.database.objectPaths.end(); ++it)
            if (&it->second == slot)
                return true;
        return false;
    };
    std::vector<std::shared_ptr<Scene>> later;
    for (int i = 0; i < 3; ++i)
    {
        CAPTURE(i);
        const std::string path = "levels/small" + std::to_string(i) + ".asset";
        w.WriteScene(path, 20);
        later.push_back(w.database.Load<Scene>(path));
        REQUIRE(later.back());
        // A rebuilt table is made while the old one still exists, so after the first file it
        // is elsewhere (later rebuilds could bring it back).
        CHECK(slotInTable());
    }
    CHECK(w.database.objectPaths.bucket_count() == buckets);
    const auto again = w.database.objectPaths.find(std::static_pointer_cast<Object>(first));
    REQUIRE(again != w.database.objectPaths.end());
    CHECK(again->second == "levels/first.asset$1");

    // Once the room is used up, the table at least doubles instead of growing by one file.
    const std::string large = "levels/large.asset";
    w.WriteScene(large, 2000);
    REQUIRE(w.database.Load<Scene>(large));
    CHECK(w.database.objectPaths.bucket_count() >= 2 * buckets);
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}
