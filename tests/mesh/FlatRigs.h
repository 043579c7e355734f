#pragma once
// The skeleton benchmarks' common pieces: a skinned test mesh whose bones form a binary tree, a
// walk clip with one channel per bone, and the plain loop that animates many such skeletons on
// flat arrays (the keyframe search, the blend, the local matrix, the world and final products,
// and the copy of last tick's finals) that the engine's animators are measured against.

#include "MeshTestSupport.h"

#include "math/Mathf.h"
#include "mesh/Animator.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAnimation.h"
#include "mesh/MeshRenderer.h"
#include "scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace mesh_tests
{
/// A grid mesh with bones "bone0" … named, each bone's parent (b - 1) / 2.
inline std::shared_ptr<Mesh> SkeletonMesh(int bones)
{
    auto mesh = std::make_shared<Mesh>(MakeGridMesh("skeleton", 8, 0, 2));
    for (int b = 0; b < bones; ++b)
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

/// A clip "walk" of keys keyframes at 30 per second on each of the bones.
inline std::shared_ptr<MeshAnimation> WalkClip(int bones, int keys)
{
    auto clip = std::make_shared<MeshAnimation>();
    clip->name = "walk";
    for (int b = 0; b < bones; ++b)
    {
        clip->channelNames.push_back("bone" + std::to_string(b));
        std::vector<AnimationKeyframe> frames(static_cast<size_t>(keys));
        for (int k = 0; k < keys; ++k)
        {
            frames[size_t(k)].time = float(k) / 30.0f;
            frames[size_t(k)].transform.position = qx::Vector3(0.0f, 0.1f, 0.01f * float(k));
            frames[size_t(k)].transform.rotation = qx::Quaternion::FromAngleAxis(0.05f * float(k + b), qx::Vector3(0.0f, 0.0f, 1.0f));
        }
        clip->channelKeyframes.push_back(std::move(frames));
    }
    return clip;
}

/// The animators' work for many skeletons of one mesh and one clip, on flat arrays.
struct FlatRigs
{
    /// Takes the clip's keys, the mesh's bones, and each animator's root matrix and clip time.
    FlatRigs(const Mesh& mesh, const MeshAnimation& clip, const std::vector<std::shared_ptr<Animator>>& animators)
        : rigs(int(animators.size()))
        , bones(int(mesh.bones.size()))
        , keyCount(int(clip.channelKeyframes[0].size()))
    {
        for (const AnimationKeyframe& key : clip.channelKeyframes[0])
            keyTimes.push_back(key.time);
        for (const std::vector<AnimationKeyframe>& channel : clip.channelKeyframes)
            for (const AnimationKeyframe& key : channel)
                keys.push_back(key.transform);
        for (const Mesh::BoneInfo& bone : mesh.bones)
        {
            parents.push_back(bone.parentBoneIdx);
            offsets.push_back(bone.offset);
        }
        for (const std::shared_ptr<Animator>& animator : animators)
        {
            roots.push_back(animator->transform->GetMatrix());
            times.push_back(animator->currentTime);
        }
        const size_t matrices = size_t(rigs) * size_t(bones);
        local.resize(matrices);
        world.resize(matrices);
        finals.resize(matrices);
        prev.resize(matrices);
    }

    /// One tick of every skeleton.
    void Tick(float delta)
    {
        const float last = keyTimes.back();
        for (int a = 0; a < rigs; ++a)
        {
            float& t = times[size_t(a)];
            t += delta;
            const float wrapped = t - last * std::trunc(t / last);
            const size_t lower = size_t(std::lower_bound(keyTimes.begin(), keyTimes.end(), wrapped) - keyTimes.begin());
            const size_t before = lower == 0 ? 0 : lower - 1;
            const size_t after = std::min(before + 1, keyTimes.size() - 1);
            const float f = after == before ? 0.0f : Mathf::Clamp01((wrapped - keyTimes[before]) / (keyTimes[after] - keyTimes[before]));
            qx::Matrix4* l = &local[size_t(a) * size_t(bones)];
            qx::Matrix4* w = &world[size_t(a) * size_t(bones)];
            qx::Matrix4* fin = &finals[size_t(a) * size_t(bones)];
            std::copy(fin, fin + bones, &prev[size_t(a) * size_t(bones)]);
            for (int b = 0; b < bones; ++b)
            {
                const AnimationTransform pose =
                    AnimationTransform::Lerp(keys[size_t(b * keyCount) + before], keys[size_t(b * keyCount) + after], f);
                l[b] = qx::Matrix4::Transform(pose.position, pose.rotation.ToMatrix(), pose.scale);
            }
            for (int b = 0; b < bones; ++b)
            {
                w[b] = (parents[size_t(b)] < 0 ? roots[size_t(a)] : w[parents[size_t(b)]]) * l[b];
                fin[b] = w[b] * offsets[size_t(b)];
            }
        }
    }

    /// The final matrix of bone b of skeleton a.
    const qx::Matrix4& Final(int a, int b) const { return finals[size_t(a) * size_t(bones) + size_t(b)]; }

    int rigs = 0, bones = 0, keyCount = 0;
    std::vector<float> keyTimes;                         // keyCount
    std::vector<AnimationTransform> keys;                // bones x keyCount
    std::vector<int> parents;                            // bones
    std::vector<qx::Matrix4> offsets;                    // bones
    std::vector<qx::Matrix4> roots;                      // rigs
    std::vector<float> times;                            // rigs
    std::vector<qx::Matrix4> local, world, finals, prev; // rigs x bones
};
} // namespace mesh_tests
