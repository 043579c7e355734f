// The cost of the scene's fixed tick: 10,000 enabled components of four classes run through
// the merged dispatch, against a plain loop of virtual calls over the same components.

#include <catch2/catch.hpp>

#include "SceneTestSupport.h"

#include <memory>
#include <vector>

using namespace scene_tests;

namespace
{
// Measures what the scene's merged dispatch costs per tick compared with calling Update directly.
// Four component classes with the same trivial Update add to one shared counter, so the timings
// differ by the dispatch and not by the work. The counter also proves, before anything is timed,
// that one tick reaches each component exactly once.
int64_t g_benchWork = 0;

// Each use makes a separate reflected class with its own updateOrder, so the scene has four types
// to order and merge.
#define SCENE_BENCH_COMPONENT(ClassName, order)                                                                      \
    class ClassName : public Component                                                                               \
    {                                                                                                                \
        REFLECTED_CLASS(ClassName, Component)                                                                        \
    public:                                                                                                          \
        static constexpr int32_t updateOrder = order;                                                                \
        void Update() override { g_benchWork += value; }                                                             \
        int64_t value = 1;                                                                                           \
    };

SCENE_BENCH_COMPONENT(BenchComponentA, -10)
SCENE_BENCH_COMPONENT(BenchComponentB, 0)
SCENE_BENCH_COMPONENT(BenchComponentC, 10)
SCENE_BENCH_COMPONENT(BenchComponentD, 20)
} // namespace

REFLECT_BEGIN(BenchComponentA)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()
REFLECT_BEGIN(BenchComponentB)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()
REFLECT_BEGIN(BenchComponentC)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()
REFLECT_BEGIN(BenchComponentD)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()

TEST_CASE("Scene fixed tick over 10,000 components of 4 types against a plain virtual loop", "[!benchmark][scene]")
{
    // Declared first, so it is destroyed after the scene and the components.
    RegistryScope registry;
    auto scene = MakeScene();
    // Holds the components in creation order, A B C D for each object, for the plain loop.
    std::vector<std::shared_ptr<Component>> all;
    for (int i = 0; i < 2500; ++i)
    {
        auto go = std::make_shared<GameObject>();
        const std::shared_ptr<Component> components[] = {
            std::make_shared<BenchComponentA>(), std::make_shared<BenchComponentB>(),
            std::make_shared<BenchComponentC>(), std::make_shared<BenchComponentD>()};
        for (const auto& component : components)
        {
            go->AddComponent(component);
            all.push_back(component);
        }
        scene->AddGameObject(go);
    }
    // This untimed tick keeps any first-run work of the scene out of the measurement. 2500 objects
    // with 4 components, each adding 1, give 10000.
    g_benchWork = 0;
    scene->Update();
    REQUIRE(g_benchWork == 10000); // every component ran once

    BENCHMARK("scene fixed tick")
    {
        scene->Update();
        // The counter is never reset between runs; returning it keeps the work from being
        // optimised away.
        return g_benchWork;
    };
    BENCHMARK("plain loop of virtual Update calls")
    {
        for (const std::shared_ptr<Component>& component : all)
            component->Update();
        return g_benchWork;
    };
    // Called after both benchmarks, since the first one still ticks the scene.
    scene->Term();
}
