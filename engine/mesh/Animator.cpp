// The animator: clip time, sampling into the renderer's local bone matrices, and the
// parent-first walk that turns them into world and skinning matrices. Its type is registered
// with the clip types (mesh/MeshAnimation.cpp).

#include "mesh/Animator.h"

#include "core/Logging.h"
#include "core/System.h"
#include "core/TinyProfiler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAnimation.h"
#include "mesh/MeshRenderer.h"
#include "scene/GameObject.h"
#include "scene/Time.h"
#include "scene/Transform.h"

// Poses a skinned mesh by writing matrices into the renderer's bone arrays. Each tick samples the
// clip into the local matrices, saves the last final matrices, then composes world and final ones.
// Two index spaces meet here: a bone's position in the mesh's list, and its idx, which addresses
// the matrix arrays. The parent-first order and the bone-to-channel table are cached and rebuilt
// when their keys change. The arrays are sized before anything indexes them.
void Animator::SizeBoneArrays()
{
    const size_t count = meshRenderer->mesh->bones.size();
    meshRenderer->bonesLocalMatrices.resize(count);
    meshRenderer->bonesWorldMatrices.resize(count);
    meshRenderer->bonesFinalMatrices.resize(count);
    meshRenderer->bonesFinalMatricesPrevFrame.resize(count);
}

void Animator::OnEnable()
{
    const std::shared_ptr<GameObject> owner = gameObject();
    meshRenderer = owner ? owner->GetComponent<MeshRenderer>() : nullptr;
    transform = owner ? owner->transform() : nullptr;
    if (!meshRenderer || !meshRenderer->mesh)
    {
        SetFlag(Flags::IgnoreUpdate, true);
        return;
    }
    // Undoes an earlier parking, so enabling again after a mesh was assigned resumes updates.
    SetFlag(Flags::IgnoreUpdate, false);
    SizeBoneArrays();
    const Mesh& mesh = *meshRenderer->mesh;
    const size_t count = mesh.bones.size();
    for (const Mesh::BoneInfo& bone : mesh.bones)
        if (bone.idx >= 0 && size_t(bone.idx) < count)
            meshRenderer->bonesLocalMatrices[size_t(bone.idx)] = bone.initialLocal;
    // Composes the bind pose now, so the next Update has final matrices to save as the previous
    // frame's.
    UpdateWorldMatrices();
    // A clip chosen through SetAnimation is replaced by the default on every enable, while
    // currentTime carries on.
    currentAnimation = defaultAnimation;
}

void Animator::RefreshBoneOrder()
{
    const Mesh& mesh = *meshRenderer->mesh;
    const size_t count = mesh.bones.size();
    // The cache is keyed by mesh address and bone count, so editing idx or parent links in place
    // keeps the old order. The list may be shorter than count because rejected bones are left out.
    if (m_orderMesh == &mesh && m_orderBoneCount == count && m_boneOrder.size() <= count)
        return;
    m_orderMesh = &mesh;
    m_orderBoneCount = count;
    m_boneOrder.clear();
    m_boneOrder.reserve(count);

    // Position of each idx; bones whose idx lies outside the arrays are left out.
    std::vector<int32_t> positionOfIdx(count, -1);
    for (size_t p = 0; p < count; ++p)
    {
        const int32_t idx = mesh.bones[p].idx;
        // The first bone to claim an idx keeps it: with idx values 0, 1, 1 the bone at position 2
        // is rejected.
        if (idx < 0 || size_t(idx) >= count || positionOfIdx[size_t(idx)] != -1)
        {
            LOG_WARNING("Animator: mesh '%s' bone '%s' has the index %d outside its %zu bones or taken twice; it is not posed",
                        mesh.name.c_str(), mesh.bones[p].name.c_str(), idx, count);
            continue;
        }
        positionOfIdx[size_t(idx)] = int32_t(p);
    }

    // Depth-first: a bone is listed after its parent. 0 unvisited, 1 on the path, 2 listed.
    std::vector<uint8_t> state(count, 0);
    std::vector<int32_t> path;
    for (size_t start = 0; start < count; ++start)
    {
        // Passes over listed bones and those rejected above; a duplicate shows because its idx
        // maps to another position.
        if (state[start] != 0 || mesh.bones[start].idx < 0 || size_t(mesh.bones[start].idx) >= count ||
            positionOfIdx[size_t(mesh.bones[start].idx)] != int32_t(start))
            continue;
        path.clear();
        int32_t p = int32_t(start);
        // Walk up to the first bone that is listed, a root or a cycle.
        while (true)
        {
            state[size_t(p)] = 1;
            path.push_back(p);
            const int32_t parentIdx = mesh.bones[size_t(p)].parentBoneIdx;
            // A parent that is out of range or was rejected counts as none, which makes this bone
            // a root.
            const int32_t parent = parentIdx >= 0 && size_t(parentIdx) < count ? positionOfIdx[size_t(parentIdx)] : -1;
            if (parent < 0 || state[size_t(parent)] == 2)
                break;
            // Earlier paths were fully marked 2, so a 1 can only belong to the current path.
            if (state[size_t(parent)] == 1)
            {
                LOG_WARNING("Animator: mesh '%s' bone '%s' closes a parent cycle; it is posed as a root", mesh.name.c_str(),
                            mesh.bones[size_t(p)].name.c_str());
                break;
            }
            p = parent;
        }
        // The path runs child to ancestor: list it backwards.
        for (size_t i = path.size(); i-- > 0;)
        {
            const int32_t q = path[i];
            const Mesh::BoneInfo& bone = mesh.bones[size_t(q)];
            const int32_t parentIdx = bone.parentBoneIdx;
            const int32_t parent = parentIdx >= 0 && size_t(parentIdx) < count ? positionOfIdx[size_t(parentIdx)] : -1;
            // The bone that closes a cycle (the path's top whose parent is still on it) has no parent.
            const bool cutHere = i == path.size() - 1 && parent >= 0 && state[size_t(parent)] == 1;
            // For A with parent B and B with parent A, starting at A gives the path A, B. B is
            // listed first with parent -1, then A under B.
            m_boneOrder.push_back(OrderedBone{q, bone.idx, parent < 0 || cutHere ? -1 : parentIdx});
            state[size_t(q)] = 2;
        }
    }
}

// Needs a current clip, which Update checks first. Caching spares a name lookup per bone per tick.
void Animator::RefreshBoneChannels()
{
    const Mesh& mesh = *meshRenderer->mesh;
    const MeshAnimation* clip = currentAnimation.get();
    if (m_channelsClip == clip && m_channelsMesh == &mesh && m_channelsCount == clip->channelNames.size() &&
        m_boneChannels.size() == mesh.bones.size())
        return;
    m_channelsClip = clip;
    m_channelsMesh = &mesh;
    m_channelsCount = clip->channelNames.size();
    m_boneChannels.resize(mesh.bones.size());
    for (size_t p = 0; p < mesh.bones.size(); ++p)
        m_boneChannels[p] = clip->GetBoneIdx(mesh.bones[p].name);
}

void Animator::Update()
{
    QX_PROFILE_FUNCTION();
    if (!meshRenderer || !meshRenderer->mesh)
        return;
    SizeBoneArrays();
    const Mesh& mesh = *meshRenderer->mesh;
    if (currentAnimation)
    {
        const SceneTime* clock = SceneSystem<SceneTime>::Get(this);
        const double deltaTime = clock ? clock->deltaTime() : 0.0;
        // Without a clock the time stands still, and a negative speed plays backwards. From 1.0, a
        // 0.02 s tick at speed 2 gives 1.04.
        currentTime = float(deltaTime * double(speed) + double(currentTime));
        RefreshBoneChannels();
        AnimationTransform pose;
        for (size_t p = 0; p < mesh.bones.size(); ++p)
        {
            const int32_t idx = mesh.bones[p].idx;
            if (idx < 0 || size_t(idx) >= mesh.bones.size())
                continue;
            // A channel without keyframes (a node animated by morph weights only) leaves the bone alone.
            if (m_boneChannels[p] >= 0 && currentAnimation->GetTransform(pose, m_boneChannels[p], currentTime))
                pose.ToMatrix(meshRenderer->bonesLocalMatrices[size_t(idx)]);
        }
    }
    // Must precede UpdateWorldMatrices, which overwrites the final matrices.
    meshRenderer->bonesFinalMatricesPrevFrame = meshRenderer->bonesFinalMatrices;
    UpdateWorldMatrices();
}

void Animator::UpdateWorldMatrices()
{
    if (!meshRenderer || !meshRenderer->mesh)
        return;
    SizeBoneArrays();
    RefreshBoneOrder();
    const Mesh& mesh = *meshRenderer->mesh;
    const qx::Matrix4 root = transform ? transform->GetMatrix() : qx::Matrix4::Identity();
    std::vector<qx::Matrix4>& local = meshRenderer->bonesLocalMatrices;
    std::vector<qx::Matrix4>& world = meshRenderer->bonesWorldMatrices;
    std::vector<qx::Matrix4>& final = meshRenderer->bonesFinalMatrices;
    for (const OrderedBone& bone : m_boneOrder)
    {
        const size_t idx = size_t(bone.idx);
        // The parent's world matrix is already this tick's, because parents come earlier in the
        // order.
        const qx::Matrix4& parent = bone.parentIdx < 0 ? root : world[size_t(bone.parentIdx)];
        world[idx] = parent * local[idx];
        final[idx] = world[idx] * mesh.bones[size_t(bone.position)].offset;
    }
    meshRenderer->bonesValid = true;
}

// With a null clip, Update skips sampling and the bones hold their last local pose.
void Animator::SetAnimation(std::shared_ptr<MeshAnimation> clip)
{
    currentAnimation = std::move(clip);
}

// Update advances the time before sampling, so the next sample lies one step past zero.
void Animator::ResetTime()
{
    currentTime = 0.0f;
}
