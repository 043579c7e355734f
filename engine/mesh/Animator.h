#pragma once
// Animator: plays a MeshAnimation on the skinned MeshRenderer of its own game object. Every
// fixed tick it advances its clip time by the scene clock times speed, samples the clip for
// each bone of the renderer's mesh by bone name and recomputes the renderer's bone matrices
// (local, world, final = world x inverse bind), keeping the previous tick's final matrices for
// the renderer's interpolation between ticks. An object without a renderer or mesh parks the
// animator (no updates) until it is enabled again.
//
//     animator->SetAnimation(clips.walk); // switches clips without resetting the time
//     animator->ResetTime();              // restarts the current clip

#include "scene/Component.h"

#include <cstdint>
#include <memory>
#include <vector>

class Mesh;
class MeshAnimation;
class MeshRenderer;
class Transform;

class Animator : public Component
{
    REFLECTED_CLASS(Animator, Component)

public:
    void Update() override;
    /// Binds the renderer and transform and restarts the pose from the bind pose; parks the
    /// animator when the object has no renderer with a mesh.
    void OnEnable() override;

    /// Recomputes the world and final bone matrices from the local ones, parents first.
    void UpdateWorldMatrices();
    /// Makes clip current; the clip time is kept.
    void SetAnimation(std::shared_ptr<MeshAnimation> clip);
    /// Restarts the current clip.
    void ResetTime();

    std::shared_ptr<MeshAnimation> currentAnimation;
    std::shared_ptr<MeshAnimation> defaultAnimation;
    /// Seconds of clip time; grows without bound, sampling wraps it.
    float currentTime = 0.0f;
    /// Clip seconds per scene second.
    float speed = 1.0f;
    std::shared_ptr<MeshRenderer> meshRenderer;
    std::shared_ptr<Transform> transform;

private:
    /// Sizes the renderer's four bone arrays to the mesh's bone count.
    void SizeBoneArrays();
    /// Recomputes the parent-first bone order when the mesh changed.
    void RefreshBoneOrder();
    /// Recomputes the bone-to-channel table when the clip or the mesh changed.
    void RefreshBoneChannels();

    /// Positions in the mesh's bones, parents before children; the parent's idx beside each.
    struct OrderedBone
    {
        int32_t position = 0;
        int32_t idx = 0;
        int32_t parentIdx = -1;
    };
    std::vector<OrderedBone> m_boneOrder;
    const Mesh* m_orderMesh = nullptr;
    size_t m_orderBoneCount = 0;

    /// Per position in the mesh's bones, the clip channel that animates it (-1: none).
    std::vector<int32_t> m_boneChannels;
    const MeshAnimation* m_channelsClip = nullptr;
    const Mesh* m_channelsMesh = nullptr;
    size_t m_channelsCount = 0;
};
