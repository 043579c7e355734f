// One fixed tick of 300 animators with 40-bone skeletons (a shared mesh and a 40-channel clip of
// 30 keys, each animator at its own clip time) against a plain loop doing the same sampling and
// matrix products on flat arrays; prints the time per animator and the ratio.

#include <catch2/catch.hpp>

#include "MeshTestSupport.h"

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

std::shared_ptr<Mesh> SkeletonMesh()
{
    auto mesh = std::make_shared<Mesh>(mesh_tests::MakeGridMesh("skeleton", 8, 0, 2));
    for (int b = 0; b < kBones; ++b)
    {
        Mesh::BoneInfo bone;
        bone.name = "bone" + std::to_string(b);
        bone.idx = b;
        bone.parentBoneIdx = b == 0 ? -1 : (b - 1) / 2; // a binary tree, parents first
        bone.initialLocal.SetColumn(3, qx::Vector4(0.0f, 0.1f, 0.0f, 1.0f));
        bone.offset.SetColumn(3, qx::Vector4(0.0f, -0.1f * float(b), 0.0f, 1.0f));
        mesh->bones.push_back(bone);
    }
    return mesh;
}

std::shared_ptr<MeshAnimation> WalkClip()
{
    auto clip = std::make_shared<MeshAnimation>();
    clip->name = "walk";
    for (int b = 0; b < kBones; ++b)
    {
        clip->channelNames.push_back("bone" + std::to_string(b));
        std::vector<AnimationKeyframe> keys(kKeys);
        for (int k = 0; k < kKeys; ++k)
        {
            keys[size_t(k)].time = float(k) / 30.0f;
            keys[size_t(k)].transform.position = qx::Vector3(0.0f, 0.1f, 0.01f * float(k));
            keys[size_t(k)].transform.rotation = qx::Quaternion::FromAngleAxis(0.05f * float(k + b), qx::Vector3(0.0f, 0.0f, 1.0f));
        }
        clip->channelKeyframes.push_back(std::move(keys));
    }
    return clip;
}

/// The same work on flat arrays: per animator, per bone, the keyframe search, the blend, the
/// local matrix, the world and the final products, and the copy of last tick's finals.
struct FlatRigs
{
    std::vector<float> keyTimes;                // kKeys
    std::vector<AnimationTransform> keys;       // kBones x kKeys
    std::vector<int> parents;                   // kBones
    std::vector<qx::Matrix4> offsets;           // kBones
    std::vector<qx::Matrix4> roots;             // kAnimators
    std::vector<float> times;                   // kAnimators
    std::vector<qx::Matrix4> local, world, finals, prev; // kAnimators x kBones

    void Tick(float delta)
    {
        const float last = keyTimes.back();
        for (int a = 0; a < kAnimators; ++a)
        {
            float& t = times[size_t(a)];
            t += delta;
            const float wrapped = t - last * std::trunc(t / last);
            const size_t lower = size_t(std::lower_bound(keyTimes.begin(), keyTimes.end(), wrapped) - keyTimes.begin());
            const size_t before = lower == 0 ? 0 : lower - 1;
            const size_t after = std::min(before + 1, keyTimes.size() - 1);
            const float f = after == before ? 0.0f : Mathf::Clamp01((wrapped - keyTimes[before]) / (keyTimes[after] - keyTimes[before]));
            qx::Matrix4* l = &local[size_t(a) * kBones];
            qx::Matrix4* w = &world[size_t(a) * kBones];
            qx::Matrix4* fin = &finals[size_t(a) * kBones];
            std::copy(fin, fin + kBones, &prev[size_t(a) * kBones]);
            for (int b = 0; b < kBones; ++b)
            {
                const AnimationTransform pose = AnimationTransform::Lerp(keys[size_t(b) * kKeys + before], keys[size_t(b) * kKeys + after], f);
                l[b] = qx::Matrix4::Transform(pose.position, pose.rotation.ToMatrix(), pose.scale);
            }
            for (int b = 0; b < kBones; ++b)
            {
                w[b] = (parents[size_t(b)] < 0 ? roots[size_t(a)] : w[parents[size_t(b)]]) * l[b];
                fin[b] = w[b] * offsets[size_t(b)];
            }
        }
    }
};
} // namespace

TEST_CASE("One fixed tick of 300 animators with 40-bone skeletons against a plain loop", "[animation][!benchmark]")
{
    scene_tests::RegistryScope registry;
    const std::shared_ptr<Mesh> mesh = SkeletonMesh();
    const std::shared_ptr<MeshAnimation> clip = WalkClip();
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
        animator->currentTime = 0.013f * float(a);
        animators.push_back(animator);
    }
    SceneTime* clock = SceneSystem<SceneTime>::Get(scene);
    REQUIRE(clock);
    clock->m_deltaTime = 1.0 / 60.0;
    const auto tickAnimators = [&] {
        for (const std::shared_ptr<Animator>& animator : animators)
            animator->Update();
        return animators.back()->currentTime;
    };

    FlatRigs flat;
    for (const AnimationKeyframe& key : clip->channelKeyframes[0])
        flat.keyTimes.push_back(key.time);
    for (const std::vector<AnimationKeyframe>& channel : clip->channelKeyframes)
        for (const AnimationKeyframe& key : channel)
            flat.keys.push_back(key.transform);
    for (const Mesh::BoneInfo& bone : mesh->bones)
    {
        flat.parents.push_back(bone.parentBoneIdx);
        flat.offsets.push_back(bone.offset);
    }
    for (int a = 0; a < kAnimators; ++a)
    {
        flat.roots.push_back(animators[size_t(a)]->transform->GetMatrix());
        flat.times.push_back(animators[size_t(a)]->currentTime);
    }
    flat.local.resize(size_t(kAnimators) * kBones);
    flat.world.resize(size_t(kAnimators) * kBones);
    flat.finals.resize(size_t(kAnimators) * kBones);
    flat.prev.resize(size_t(kAnimators) * kBones);
    const auto tickFlat = [&] {
        flat.Tick(1.0f / 60.0f);
        return flat.times.back();
    };

    // Both give the same skin after one tick from the same times.
    tickAnimators();
    tickFlat();
    const MeshRenderer& last = *animators.back()->meshRenderer;
    for (int b = 0; b < kBones; ++b)
        for (int e = 0; e < 16; ++e)
            REQUIRE(last.bonesFinalMatrices[size_t(b)](e) ==
                    Approx(flat.finals[size_t(kAnimators - 1) * kBones + size_t(b)](e)).margin(1e-4));

    BENCHMARK("300 animators x 40 bones, one tick") { return tickAnimators(); };
    BENCHMARK("plain loop on flat arrays, one tick") { return tickFlat(); };

    const auto timeIt = [](auto&& f) {
        const int runs = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    };
    const double animatorSeconds = timeIt(tickAnimators);
    const double flatSeconds = timeIt(tickFlat);
    std::printf("\nAnimator tick: %.2f us per animator (%.3f ms for %d); plain loop %.2f us per animator; ratio %.2f\n",
                animatorSeconds / kAnimators * 1e6, animatorSeconds * 1e3, kAnimators, flatSeconds / kAnimators * 1e6,
                animatorSeconds / flatSeconds);
    scene->Term();
}
