// One fixed tick of 300 animators with 40-bone skeletons (a shared mesh and a 40-channel clip of
// 30 keys, each animator at its own clip time) against a plain loop doing the same sampling and
// matrix products on flat arrays; prints the time per animator and the ratio.

#include <catch2/catch.hpp>

#include "FlatRigs.h"

#include "math/Mathf.h"
#include "mesh/Animator.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAnimation.h"
#include "mesh/MeshRenderer.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kAnimators = 300;
constexpr int kBones = 40;
constexpr int kKeys = 30;
} // namespace

TEST_CASE("One fixed tick of 300 animators with 40-bone skeletons against a plain loop", "[animation][!benchmark]")
{
    scene_tests::RegistryScope registry;
    // The mesh and the clip are shared by all the animators, so the per-animator cost is sampling
    // and matrix work, not separate assets.
    const std::shared_ptr<Mesh> mesh = mesh_tests::SkeletonMesh(kBones);
    const std::shared_ptr<MeshAnimation> clip = mesh_tests::WalkClip(kBones, kKeys);
    auto scene = scene_tests::MakeScene();
    std::vector<std::shared_ptr<Animator>> animators;
    for (int a = 0; a < kAnimators; ++a)
    {
        auto go = scene_tests::MakeObject("zombie");
        go->AddComponent<Transform>()->SetPosition(qx::Vector3(float(a), 0.0f, 0.0f));
        go->AddComponent<MeshRenderer>()->mesh = mesh;
        auto animator = go->AddComponent<Animator>();
        animator->defaultAnimation = clip;
        scene->AddGameObject(go);
        // Start times are spread 0.013 s apart, up to about 3.89 s for the last animator, so the
        // animators do not all sample the same pair of keys.
        animator->currentTime = 0.013f * float(a);
        animators.push_back(animator);
    }
    SceneTime* clock = SceneSystem<SceneTime>::Get(scene);
    REQUIRE(clock);
    // The step must equal the one passed to flat.Tick below, otherwise the two sides drift apart
    // and the matrix comparison fails.
    clock->m_deltaTime = 1.0 / 60.0;
    // Returning a value computed by the tick gives the benchmark a result to keep, so the work
    // cannot be optimised away.
    const auto tickAnimators = [&] {
        for (const std::shared_ptr<Animator>& animator : animators)
            animator->Update();
        return animators.back()->currentTime;
    };

    // Built before any tick, while the animators still hold their start times.
    mesh_tests::FlatRigs flat(*mesh, *clip, animators);
    const auto tickFlat = [&] {
        flat.Tick(1.0f / 60.0f);
        return flat.times.back();
    };

    // Both give the same skin after one tick from the same times.
    tickAnimators();
    tickFlat();
    // Only the last animator is compared, over 40 bones of 16 elements each. The absolute margin
    // matters for elements near zero, where a relative tolerance vanishes.
    const MeshRenderer& last = *animators.back()->meshRenderer;
    for (int b = 0; b < kBones; ++b)
        for (int e = 0; e < 16; ++e)
            REQUIRE(last.bonesFinalMatrices[size_t(b)](e) ==
                    Approx(flat.Final(kAnimators - 1, b)(e)).margin(1e-4));

    BENCHMARK("300 animators x 40 bones, one tick") { return tickAnimators(); };
    BENCHMARK("plain loop on flat arrays, one tick") { return tickFlat(); };

    // Returns the mean seconds of one call over 200 runs; one call is a tick of all 300 rigs.
    const auto timeIt = [](auto&& f) {
        const int runs = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    };
    const double animatorSeconds = timeIt(tickAnimators);
    const double flatSeconds = timeIt(tickFlat);
    // A tick of 0.0003 s prints as 1.00 us per animator and 0.300 ms for 300. A ratio above 1
    // means the Animator is slower than the plain loop.
    std::printf("\nAnimator tick: %.2f us per animator (%.3f ms for %d); plain loop %.2f us per animator; ratio %.2f\n",
                animatorSeconds / kAnimators * 1e6, animatorSeconds * 1e3, kAnimators, flatSeconds / kAnimators * 1e6,
                animatorSeconds / flatSeconds);
    scene->Term();
}
