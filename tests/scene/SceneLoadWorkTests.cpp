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
