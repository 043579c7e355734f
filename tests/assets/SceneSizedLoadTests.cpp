// A scene-sized asset: a generated file of 10,000 game objects with their components and
// references loads whole through Load. (The loading benchmarks, on the engine's own scene
// types, are in tests/scene/SceneLoadBenchmarks.cpp.)

#include "LoadingTestSupport.h"

#include <catch2/catch.hpp>

using namespace loading_test;

namespace
{
constexpr int kRoots = 100;
constexpr int kChildrenPerRoot = 99;

// Writes the generated scene into the mounted assets folder and returns its text.
std::string WriteBigScene()
{
    const std::string text = MakeSceneText(kRoots, kChildrenPerRoot);
    assets_test::WriteFile("game/levels/big.asset", text);
    return text;
}
} // namespace

TEST_CASE("A scene of 10,000 game objects with components and references loads whole", "[assets]")
{
    LoadingWorkspace w("scene_sized");
    WriteBigScene();
    const std::shared_ptr<loading_test::Scene> scene = w.database.Load<loading_test::Scene>("levels/big.asset");
    REQUIRE(scene != nullptr);
    REQUIRE(scene->roots.size() == static_cast<size_t>(kRoots));
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);

    const auto material = w.database.Load<LqMaterial>("materials/b2.asset$1");
    size_t gameObjects = 0;
    size_t renderers = 0;
    bool referencesSet = true;
    std::vector<std::shared_ptr<LqGameObject>> stack;
    for (const auto& root : scene->roots)
        stack.push_back(std::dynamic_pointer_cast<LqGameObject>(root));
    while (!stack.empty())
    {
        const std::shared_ptr<LqGameObject> object = stack.back();
        stack.pop_back();
        REQUIRE(object != nullptr);
        ++gameObjects;
        REQUIRE(!object->components.empty());
        const auto transform = std::dynamic_pointer_cast<LqTransform>(object->components[0]);
        REQUIRE(transform != nullptr);
        const bool lastChild = !transform->lookAt;
        referencesSet = referencesSet && (lastChild || transform->lookAt != object);
        if (object->components.size() == 2)
        {
            const auto renderer = std::dynamic_pointer_cast<LqMeshRenderer>(object->components[1]);
            referencesSet = referencesSet && renderer && renderer->material == material;
            ++renderers;
        }
        for (const auto& child : object->children)
            stack.push_back(child);
    }
    CHECK(gameObjects == static_cast<size_t>(kRoots * (kChildrenPerRoot + 1)));
    CHECK(renderers == gameObjects / 2);
    CHECK(referencesSet);
    // Every object is registered under its address; the scene's callback ran last.
    CHECK(w.database.assets.find("levels/big.asset")->second->objects.size() == gameObjects * 2 + renderers + 1);
    REQUIRE(!Events().empty());
    CHECK(Events().back() == "big sees 0 of 0");
    const auto lookAtTarget = w.database.Load<LqTransform>("levels/big.asset$t2")->lookAt;
    CHECK(lookAtTarget == w.database.Load<LqGameObject>("levels/big.asset$3"));
}
