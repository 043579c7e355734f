// The game's models, made here and committed under assets/models/: the zombie (a blocky
// figure of 33 boxes on a 17-bone skeleton, every box weighted wholly to one bone, with the
// clips "walk", "attack", "roll" and "dead"), the player holding a gun (static, with an empty
// "muzzle" node at the barrel's end) and the two pickup crates. The figures face +z in engine
// space (-z in the file, which the importer mirrors) and stand with their feet at y 0; their
// texture coordinates point into the cells of the figure pictures (GameContent.h). The level's
// model, made from the level's layout table (GameLevelContent.cpp), is written and checked
// with them.

#include "GameContent.h"

#include "../../mesh/ModelImportTestSupport.h"

#include "mesh/MeshAnimation.h"
#include "mesh/MeshRenderer.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

#include <functional>

namespace game_content
{
namespace
{
/// One box of a figure in engine space, drawn with the picture cells of its faces.
struct Block
{
    qx::Vector3 min, max;
    int bone;
    Cell side;
    Cell front = Cell::Count; // the +z face; side when Count
    Cell top = Cell::Count;   // the +y face; side when Count
    Cell back = Cell::Count;  // the -z face; side when Count
};

/// Block mirrored across x = 0 onto bone.
Block Mirrored(Block b, int bone)
{
    const float x0 = -b.max.x, x1 = -b.min.x;
    b.min.x = x0;
    b.max.x = x1;
    b.bone = bone;
    return b;
}

/// The mesh data of a figure in glTF space, ready for a primitive.
struct Geometry
{
    std::vector<float> positions, normals, uvs, weights;
    std::vector<uint8_t> joints;
    std::vector<uint16_t> indices;
};

/// Appends the box as six faces of four corners, counter-clockwise seen from outside in the
/// file's right-handed space (the engine's z negated).
void AddBlock(Geometry& g, const Block& b, int pictureSize)
{
    struct Face
    {
        float n[3], right[3], up[3];
    };
    // Normals in file space: (0, 0, -1) is the engine's +z, the figure's front.
    const Face faces[6] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                           {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    const float centre[3] = {(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, -(b.min.z + b.max.z) * 0.5f};
    const float half[3] = {(b.max.x - b.min.x) * 0.5f, (b.max.y - b.min.y) * 0.5f, (b.max.z - b.min.z) * 0.5f};
    for (int f = 0; f < 6; ++f)
    {
        const Face& face = faces[f];
        Cell cell = b.side;
        if (f == 1 && b.front != Cell::Count)
            cell = b.front;
        else if (f == 0 && b.back != Cell::Count)
            cell = b.back;
        else if (f == 4 && b.top != Cell::Count)
            cell = b.top;
        const std::array<float, 4> uv = CellUv(cell, pictureSize);
        const uint16_t base = uint16_t(g.positions.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            for (int k = 0; k < 3; ++k)
                g.positions.push_back(centre[k] + half[k] * (face.n[k] + c[0] * face.right[k] + c[1] * face.up[k]));
            g.normals.insert(g.normals.end(), {face.n[0], face.n[1], face.n[2]});
            g.uvs.push_back(uv[0] + (uv[2] - uv[0]) * (c[0] + 1.0f) * 0.5f);
            g.uvs.push_back(uv[1] + (uv[3] - uv[1]) * (1.0f - c[1]) * 0.5f);
            g.joints.insert(g.joints.end(), {uint8_t(b.bone), 0, 0, 0});
            g.weights.insert(g.weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
        }
        g.indices.insert(g.indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
    }
}

tinygltf::Primitive Primitive(gltf_tests::ModelBuilder& b, const Geometry& g, bool skinned, int material)
{
    tinygltf::Primitive p = b.Triangles(g.positions, g.indices, g.normals, g.uvs);
    if (skinned)
        b.SkinWeights(p, g.joints, g.weights);
    p.material = material;
    return p;
}

/// A rough, non-metallic material of the given base colour.
int AddMaterial(gltf_tests::ModelBuilder& b, const std::string& name)
{
    tinygltf::Material material;
    material.name = name;
    material.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, 1.0};
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = 1.0;
    b.model.materials.push_back(material);
    return int(b.model.materials.size() - 1);
}

// ---- The zombie's skeleton and clips -------------------------------------------------------

enum Bone
{
    Hips,
    Spine,
    Chest,
    Neck,
    Head,
    UpperArmL,
    ForearmL,
    HandL,
    UpperArmR,
    ForearmR,
    HandR,
    ThighL,
    ShinL,
    FootL,
    ThighR,
    ShinR,
    FootR,
    BoneCount
};

struct BoneDef
{
    const char* name;
    int parent;
    qx::Vector3 joint; // bind-pose joint position, engine space
};

const BoneDef kBones[BoneCount] = {
    {"hips", -1, {0.0f, 0.95f, 0.0f}},         {"spine", Hips, {0.0f, 1.07f, 0.0f}},
    {"chest", Spine, {0.0f, 1.22f, 0.0f}},     {"neck", Chest, {0.0f, 1.47f, 0.0f}},
    {"head", Neck, {0.0f, 1.56f, 0.0f}},       {"upperArm.L", Chest, {-0.24f, 1.44f, 0.0f}},
    {"forearm.L", UpperArmL, {-0.24f, 1.18f, 0.0f}}, {"hand.L", ForearmL, {-0.24f, 0.94f, 0.0f}},
    {"upperArm.R", Chest, {0.24f, 1.44f, 0.0f}}, {"forearm.R", UpperArmR, {0.24f, 1.18f, 0.0f}},
    {"hand.R", ForearmR, {0.24f, 0.94f, 0.0f}}, {"thigh.L", Hips, {-0.10f, 0.90f, 0.0f}},
    {"shin.L", ThighL, {-0.10f, 0.50f, 0.0f}}, {"foot.L", ShinL, {-0.10f, 0.09f, 0.0f}},
    {"thigh.R", Hips, {0.10f, 0.90f, 0.0f}},   {"shin.R", ThighR, {0.10f, 0.50f, 0.0f}},
    {"foot.R", ShinR, {0.10f, 0.09f, 0.0f}},
};

std::vector<Block> ZombieBlocks()
{
    std::vector<Block> blocks = {
        {{-0.17f, 0.84f, -0.12f}, {0.17f, 1.02f, 0.10f}, Hips, Cell::Trousers},
        {{-0.175f, 0.98f, -0.125f}, {0.175f, 1.03f, 0.105f}, Hips, Cell::Shoes},
        {{-0.155f, 1.02f, -0.10f}, {0.155f, 1.20f, 0.10f}, Spine, Cell::Shirt, Cell::Count, Cell::Count, Cell::ShirtBack},
        {{-0.12f, 0.93f, 0.10f}, {0.02f, 1.08f, 0.12f}, Spine, Cell::Shirt},
        {{-0.18f, 1.20f, -0.11f}, {0.18f, 1.47f, 0.11f}, Chest, Cell::Shirt, Cell::Count, Cell::Count, Cell::ShirtBack},
        {{-0.10f, 1.44f, -0.08f}, {0.10f, 1.49f, 0.08f}, Chest, Cell::Wound},
        {{-0.05f, 1.46f, -0.05f}, {0.05f, 1.58f, 0.05f}, Neck, Cell::Skin},
        {{-0.11f, 1.57f, -0.11f}, {0.11f, 1.80f, 0.11f}, Head, Cell::Skin, Cell::Face, Cell::Scalp, Cell::Scalp},
        {{-0.09f, 1.69f, 0.11f}, {0.09f, 1.72f, 0.13f}, Head, Cell::Scalp},
        {{-0.02f, 1.63f, 0.11f}, {0.02f, 1.68f, 0.14f}, Head, Cell::Skin},
        {{-0.08f, 1.52f, -0.03f}, {0.08f, 1.59f, 0.10f}, Head, Cell::Wound},
    };
    const Block ear = {{-0.13f, 1.64f, -0.02f}, {-0.11f, 1.71f, 0.03f}, Head, Cell::Skin};
    blocks.push_back(ear);
    blocks.push_back(Mirrored(ear, Head));
    const Block arm[] = {
        {{-0.30f, 1.36f, -0.07f}, {-0.17f, 1.48f, 0.07f}, UpperArmL, Cell::Shirt},
        {{-0.29f, 1.17f, -0.055f}, {-0.19f, 1.37f, 0.055f}, UpperArmL, Cell::Shirt},
        {{-0.285f, 0.94f, -0.05f}, {-0.195f, 1.18f, 0.05f}, ForearmL, Cell::Skin},
        {{-0.28f, 0.83f, -0.045f}, {-0.20f, 0.95f, 0.05f}, HandL, Cell::Skin},
        {{-0.275f, 0.77f, -0.03f}, {-0.205f, 0.83f, 0.045f}, HandL, Cell::Wound},
    };
    for (const Block& b : arm)
    {
        blocks.push_back(b);
        blocks.push_back(Mirrored(b, b.bone + (UpperArmR - UpperArmL)));
    }
    const Block leg[] = {
        {{-0.175f, 0.50f, -0.08f}, {-0.025f, 0.90f, 0.08f}, ThighL, Cell::Trousers},
        {{-0.165f, 0.46f, 0.06f}, {-0.035f, 0.56f, 0.09f}, ShinL, Cell::Wound},
        {{-0.165f, 0.09f, -0.07f}, {-0.035f, 0.51f, 0.07f}, ShinL, Cell::Trousers},
        {{-0.17f, 0.0f, -0.08f}, {-0.03f, 0.10f, 0.16f}, FootL, Cell::Shoes},
        {{-0.16f, 0.0f, 0.16f}, {-0.04f, 0.07f, 0.28f}, FootL, Cell::Shoes},
    };
    for (const Block& b : leg)
    {
        blocks.push_back(b);
        blocks.push_back(Mirrored(b, b.bone + (ThighR - ThighL)));
    }
    return blocks;
}

/// Turns of one bone in degrees: pitch brings the tip of a hanging limb forward (a torso bone
/// leans forward), roll takes a limb's tip away from the body's middle, yaw turns about up.
struct Angles
{
    float pitch = 0.0f, roll = 0.0f, yaw = 0.0f;
};

/// Every bone's turn and the hips' offset from their bind place.
struct Pose
{
    Angles bones[BoneCount];
    qx::Vector3 hipsOffset;
};

Pose Lerp(const Pose& a, const Pose& b, float f)
{
    Pose out;
    for (int i = 0; i < BoneCount; ++i)
    {
        out.bones[i].pitch = a.bones[i].pitch + (b.bones[i].pitch - a.bones[i].pitch) * f;
        out.bones[i].roll = a.bones[i].roll + (b.bones[i].roll - a.bones[i].roll) * f;
        out.bones[i].yaw = a.bones[i].yaw + (b.bones[i].yaw - a.bones[i].yaw) * f;
    }
    out.hipsOffset = a.hipsOffset + (b.hipsOffset - a.hipsOffset) * f;
    return out;
}

/// The pose of a table of (time, pose) anchors at t, linear in between.
Pose FromAnchors(const std::vector<std::pair<float, Pose>>& anchors, float t)
{
    for (size_t i = 0; i + 1 < anchors.size(); ++i)
        if (t <= anchors[i + 1].first)
            return Lerp(anchors[i].second, anchors[i + 1].second, (t - anchors[i].first) / (anchors[i + 1].first - anchors[i].first));
    return anchors.back().second;
}

constexpr float kTau = 6.2831853f;

void Limbs(Pose& p, int first, const Angles& upper, const Angles& lower, const Angles& end)
{
    p.bones[first] = upper;
    p.bones[first + 1] = lower;
    p.bones[first + 2] = end;
}

/// Walking with both arms reaching ahead; one second, looping.
Pose Walk(float t)
{
    const float s = std::sin(kTau * t), c = std::cos(kTau * t);
    Pose p;
    p.hipsOffset = qx::Vector3(0.0f, 0.015f * std::cos(2.0f * kTau * t) - 0.015f, 0.0f);
    p.bones[Hips] = {0.0f, 3.0f * s, 6.0f * s};
    p.bones[Spine] = {8.0f, 0.0f, 0.0f};
    p.bones[Chest] = {6.0f, 0.0f, -5.0f * s};
    p.bones[Neck] = {-12.0f, 0.0f, 0.0f};
    p.bones[Head] = {4.0f * std::sin(2.0f * kTau * t), 10.0f, 0.0f};
    Limbs(p, UpperArmL, {90.0f + 6.0f * s, 6.0f, 0.0f}, {10.0f + 5.0f * c, 0.0f, 0.0f}, {-20.0f, 0.0f, 0.0f});
    Limbs(p, UpperArmR, {90.0f - 6.0f * s, 6.0f, 0.0f}, {10.0f - 5.0f * c, 0.0f, 0.0f}, {-20.0f, 0.0f, 0.0f});
    Limbs(p, ThighL, {25.0f * s, 0.0f, 0.0f}, {-15.0f - 15.0f * c, 0.0f, 0.0f}, {10.0f * s, 0.0f, 0.0f});
    Limbs(p, ThighR, {-25.0f * s, 0.0f, 0.0f}, {-15.0f + 15.0f * c, 0.0f, 0.0f}, {-10.0f * s, 0.0f, 0.0f});
    return p;
}

/// Arms up, then the strike at 0.4 s, then back to reaching; 0.7 seconds.
Pose Attack(float t)
{
    const Pose reach = Walk(0.0f);
    Pose raised = reach, strike = reach, follow = reach;
    for (int side : {UpperArmL, UpperArmR})
    {
        raised.bones[side] = {160.0f, 10.0f, 0.0f};
        raised.bones[side + 1] = {35.0f, 0.0f, 0.0f};
        strike.bones[side] = {75.0f, 4.0f, 0.0f};
        strike.bones[side + 1] = {0.0f, 0.0f, 0.0f};
        strike.bones[side + 2] = {10.0f, 0.0f, 0.0f};
        follow.bones[side] = {70.0f, 5.0f, 0.0f};
        follow.bones[side + 1] = {5.0f, 0.0f, 0.0f};
    }
    raised.bones[Chest] = {-10.0f, 0.0f, 0.0f};
    raised.bones[Spine] = {-4.0f, 0.0f, 0.0f};
    strike.bones[Chest] = {25.0f, 0.0f, 0.0f};
    strike.bones[Spine] = {12.0f, 0.0f, 0.0f};
    strike.bones[Head] = {12.0f, 0.0f, 0.0f};
    follow.bones[Chest] = {15.0f, 0.0f, 0.0f};
    return FromAnchors({{0.0f, reach}, {0.25f, raised}, {0.4f, strike}, {0.5f, follow}, {0.7f, reach}}, t);
}

/// Flailing while lying on the side; 0.8 seconds, looping.
Pose Roll(float t)
{
    const float a = kTau * t / 0.8f;
    Pose p;
    p.bones[Spine] = {0.0f, 10.0f * std::sin(a), 0.0f};
    p.bones[Neck] = {10.0f * std::sin(2.0f * a), 0.0f, 0.0f};
    p.bones[Head] = {0.0f, 0.0f, 25.0f * std::sin(a)};
    Limbs(p, UpperArmL, {70.0f + 60.0f * std::sin(a), 30.0f + 25.0f * std::sin(2.0f * a + 1.0f), 0.0f},
          {30.0f + 25.0f * std::sin(2.0f * a), 0.0f, 0.0f}, {-20.0f * std::sin(a), 0.0f, 0.0f});
    Limbs(p, UpperArmR, {70.0f - 60.0f * std::sin(a), 30.0f + 25.0f * std::sin(2.0f * a), 0.0f},
          {30.0f - 25.0f * std::sin(2.0f * a), 0.0f, 0.0f}, {20.0f * std::sin(a), 0.0f, 0.0f});
    Limbs(p, ThighL, {20.0f + 30.0f * std::sin(a + 0.5f), 10.0f, 0.0f}, {-30.0f - 25.0f * std::sin(2.0f * a), 0.0f, 0.0f},
          {15.0f * std::sin(a), 0.0f, 0.0f});
    Limbs(p, ThighR, {20.0f - 30.0f * std::sin(a + 0.5f), 10.0f, 0.0f}, {-30.0f + 25.0f * std::sin(2.0f * a), 0.0f, 0.0f},
          {-15.0f * std::sin(a), 0.0f, 0.0f});
    return p;
}

/// Knees giving way and the limbs going slack; one second, the slack pose held from 0.6 s.
Pose Dead(float t)
{
    const Pose start = Walk(0.0f);
    Pose buckle = start, slack;
    for (int side : {UpperArmL, UpperArmR})
    {
        buckle.bones[side] = {40.0f, 8.0f, 0.0f};
        buckle.bones[side + 1] = {15.0f, 0.0f, 0.0f};
        slack.bones[side] = {5.0f, 12.0f, 0.0f};
        slack.bones[side + 1] = {8.0f, 0.0f, 0.0f};
        slack.bones[side + 2] = {-5.0f, 0.0f, 0.0f};
    }
    for (int side : {ThighL, ThighR})
    {
        buckle.bones[side] = {20.0f, 0.0f, 0.0f};
        buckle.bones[side + 1] = {-35.0f, 0.0f, 0.0f};
        slack.bones[side] = {10.0f, 4.0f, 0.0f};
        slack.bones[side + 1] = {-15.0f, 0.0f, 0.0f};
        slack.bones[side + 2] = {5.0f, 0.0f, 0.0f};
    }
    buckle.bones[Head] = {20.0f, 0.0f, 0.0f};
    slack.bones[Head] = {30.0f, 15.0f, 0.0f};
    slack.bones[Neck] = {10.0f, 0.0f, 0.0f};
    slack.bones[Spine] = {15.0f, 0.0f, 0.0f};
    slack.bones[Chest] = {10.0f, 0.0f, 0.0f};
    return FromAnchors({{0.0f, start}, {0.3f, buckle}, {0.6f, slack}, {1.0f, slack}}, t);
}

struct ClipDef
{
    const char* name;
    float duration;
    int keys; // key times spread evenly over the duration, both ends included
    Pose (*pose)(float);
};

const ClipDef kClips[] = {
    {"walk", 1.0f, 17, Walk},
    {"attack", 0.7f, 15, Attack},
    {"roll", 0.8f, 17, Roll},
    {"dead", 1.0f, 11, Dead},
};

/// The bone's local rotation for its angles, in engine space.
qx::Quaternion Rotation(int bone, const Angles& a)
{
    const qx::Vector3 down(0.0f, -1.0f, 0.0f);
    const qx::Vector3 xAxis(1.0f, 0.0f, 0.0f), yAxis(0.0f, 1.0f, 0.0f), zAxis(0.0f, 0.0f, 1.0f);
    // The signs that take a hanging tip forward (+z) and to the right (+x).
    const float forward = (qx::Quaternion::FromAngleAxis(0.5f, xAxis) * down).z > 0.0f ? 1.0f : -1.0f;
    const float right = (qx::Quaternion::FromAngleAxis(0.5f, zAxis) * down).x > 0.0f ? 1.0f : -1.0f;
    const bool torso = bone <= Head;
    const bool left = kBones[bone].joint.x < 0.0f;
    const float degrees = kTau / 360.0f;
    const float pitch = a.pitch * degrees * (torso ? -forward : forward);
    const float roll = a.roll * degrees * (left ? -right : right);
    return qx::Quaternion::FromAngleAxis(a.yaw * degrees, yAxis) * qx::Quaternion::FromAngleAxis(roll, zAxis) *
           qx::Quaternion::FromAngleAxis(pitch, xAxis);
}

/// The bone's bind offset from its parent's joint, engine space.
qx::Vector3 RestOffset(int bone)
{
    const BoneDef& b = kBones[bone];
    return b.parent < 0 ? b.joint : b.joint - kBones[b.parent].joint;
}

void AddClip(gltf_tests::ModelBuilder& builder, const ClipDef& clip, const std::vector<int>& nodes)
{
    const int animation = builder.Animation(clip.name);
    std::vector<float> times;
    for (int k = 0; k < clip.keys; ++k)
        times.push_back(clip.duration * float(k) / float(clip.keys - 1));
    const int input = builder.KeyTimes(times);
    std::vector<Pose> poses;
    for (float t : times)
        poses.push_back(clip.pose(t));
    for (int bone = 0; bone < BoneCount; ++bone)
    {
        std::vector<float> translations, rotations;
        for (const Pose& pose : poses)
        {
            // Into the file's space: z negated, rotations (x, y, z, w) as (-x, -y, z, w).
            const qx::Vector3 t = RestOffset(bone) + (bone == Hips ? pose.hipsOffset : qx::Vector3());
            translations.insert(translations.end(), {t.x, t.y, -t.z});
            qx::Quaternion q = Rotation(bone, pose.bones[bone]);
            q.Normalize();
            rotations.insert(rotations.end(), {-q.x, -q.y, q.z, q.w});
        }
        builder.Channel(animation, nodes[size_t(bone)], "translation", input, translations);
        builder.Channel(animation, nodes[size_t(bone)], "rotation", input, rotations);
    }
}

void BuildZombie(gltf_tests::ModelBuilder& b)
{
    Geometry g;
    for (const Block& block : ZombieBlocks())
        AddBlock(g, block, kFigurePictureSize);
    b.Mesh("zombie", {Primitive(b, g, true, AddMaterial(b, "zombie"))});

    // Joint nodes, children listed after their parents are made.
    std::vector<int> nodes(BoneCount);
    for (int bone = 0; bone < BoneCount; ++bone)
    {
        nodes[size_t(bone)] = b.Node(kBones[bone].name);
        const qx::Vector3 offset = RestOffset(bone);
        b.model.nodes[size_t(nodes[size_t(bone)])].translation = {double(offset.x), double(offset.y), double(-offset.z)};
        if (kBones[bone].parent >= 0)
            b.model.nodes[size_t(nodes[size_t(kBones[bone].parent)])].children.push_back(nodes[size_t(bone)]);
    }
    // The bind pose has no turns: each inverse bind matrix moves the joint to the origin.
    std::vector<float> inverseBind;
    for (const BoneDef& bone : kBones)
        inverseBind.insert(inverseBind.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -bone.joint.x, -bone.joint.y, bone.joint.z, 1});
    const int skin = b.Skin("zombieSkeleton", nodes, inverseBind);
    const int body = b.Node("zombie", 0);
    b.model.nodes[size_t(body)].skin = skin;
    for (const ClipDef& clip : kClips)
        AddClip(b, clip, nodes);
    b.Scene({nodes[Hips], body});
}

// ---- The player and the crates -------------------------------------------------------------

/// The barrel's end, engine space.
const qx::Vector3 kMuzzle(0.0f, 1.005f, 0.60f);

std::vector<Block> PlayerBlocks()
{
    std::vector<Block> blocks = {
        {{-0.16f, 0.86f, -0.10f}, {0.16f, 1.02f, 0.10f}, 0, Cell::Trousers},
        {{-0.165f, 0.97f, -0.105f}, {0.165f, 1.02f, 0.105f}, 0, Cell::Grip},
        {{-0.18f, 1.02f, -0.11f}, {0.18f, 1.47f, 0.12f}, 0, Cell::Shirt, Cell::Count, Cell::Count, Cell::ShirtBack},
        {{-0.05f, 1.46f, -0.05f}, {0.05f, 1.58f, 0.05f}, 0, Cell::Skin},
        {{-0.11f, 1.57f, -0.11f}, {0.11f, 1.79f, 0.11f}, 0, Cell::Skin, Cell::Face, Cell::Scalp, Cell::Scalp},
        {{-0.115f, 1.74f, -0.115f}, {0.115f, 1.81f, 0.10f}, 0, Cell::Scalp},
        {{-0.02f, 1.63f, 0.11f}, {0.02f, 1.68f, 0.135f}, 0, Cell::Skin},
        {{-0.13f, 1.64f, -0.02f}, {-0.11f, 1.70f, 0.03f}, 0, Cell::Skin},
        {{0.11f, 1.64f, -0.02f}, {0.13f, 1.70f, 0.03f}, 0, Cell::Skin},
        // The gun, held level at the hips, pointing ahead.
        {{-0.03f, 0.96f, 0.0f}, {0.03f, 1.06f, 0.42f}, 0, Cell::Metal},
        {{-0.015f, 0.985f, 0.42f}, {0.015f, 1.025f, kMuzzle.z}, 0, Cell::Metal},
        {{-0.025f, 0.94f, -0.14f}, {0.025f, 1.04f, 0.0f}, 0, Cell::Grip},
        {{-0.02f, 0.88f, 0.08f}, {0.02f, 0.96f, 0.13f}, 0, Cell::Grip},
        {{-0.02f, 0.86f, 0.20f}, {0.02f, 0.96f, 0.26f}, 0, Cell::Metal},
        // The right hand on the grip, the left one under the barrel.
        {{0.17f, 1.36f, -0.07f}, {0.29f, 1.48f, 0.07f}, 0, Cell::Shirt},
        {{0.18f, 1.14f, -0.05f}, {0.27f, 1.38f, 0.05f}, 0, Cell::Shirt},
        {{0.16f, 1.06f, -0.02f}, {0.25f, 1.15f, 0.14f}, 0, Cell::Shirt},
        {{0.03f, 0.97f, 0.08f}, {0.16f, 1.07f, 0.15f}, 0, Cell::Skin},
        {{-0.29f, 1.36f, -0.07f}, {-0.17f, 1.48f, 0.07f}, 0, Cell::Shirt},
        {{-0.27f, 1.14f, -0.05f}, {-0.18f, 1.38f, 0.05f}, 0, Cell::Shirt},
        {{-0.25f, 1.06f, 0.02f}, {-0.16f, 1.15f, 0.30f}, 0, Cell::Shirt},
        {{-0.16f, 0.99f, 0.26f}, {-0.03f, 1.08f, 0.34f}, 0, Cell::Skin},
    };
    const Block leg[] = {
        {{-0.17f, 0.50f, -0.08f}, {-0.02f, 0.90f, 0.08f}, 0, Cell::Trousers},
        {{-0.16f, 0.10f, -0.07f}, {-0.03f, 0.51f, 0.07f}, 0, Cell::Trousers},
        {{-0.17f, 0.0f, -0.08f}, {-0.02f, 0.16f, 0.14f}, 0, Cell::Shoes},
        {{-0.16f, 0.0f, 0.14f}, {-0.03f, 0.08f, 0.22f}, 0, Cell::Shoes},
    };
    for (const Block& b : leg)
    {
        blocks.push_back(b);
        blocks.push_back(Mirrored(b, 0));
    }
    return blocks;
}

void BuildPlayer(gltf_tests::ModelBuilder& b)
{
    Geometry g;
    for (const Block& block : PlayerBlocks())
        AddBlock(g, block, kFigurePictureSize);
    b.Mesh("player", {Primitive(b, g, false, AddMaterial(b, "player"))});
    const int muzzle = b.Node("muzzle");
    b.model.nodes[size_t(muzzle)].translation = {double(kMuzzle.x), double(kMuzzle.y), double(-kMuzzle.z)};
    b.Scene({b.Node("player", 0), muzzle});
}

/// A wooden crate with its straps, and on the lid the emblem of what it holds.
void BuildCrate(gltf_tests::ModelBuilder& b, const std::string& name, bool gun)
{
    std::vector<Block> blocks = {
        {{-0.25f, 0.02f, -0.25f}, {0.25f, 0.40f, 0.25f}, 0, Cell::Wood},
        {{-0.26f, 0.0f, -0.26f}, {0.26f, 0.04f, 0.26f}, 0, Cell::Band},
        {{-0.26f, 0.40f, -0.26f}, {0.26f, 0.45f, 0.26f}, 0, Cell::Band},
        {{-0.255f, 0.02f, -0.06f}, {0.255f, 0.40f, 0.06f}, 0, Cell::Band},
        {{-0.06f, 0.02f, -0.255f}, {0.06f, 0.40f, 0.255f}, 0, Cell::Band},
    };
    if (gun)
    {
        blocks.push_back({{-0.16f, 0.45f, -0.03f}, {0.12f, 0.50f, 0.03f}, 0, Cell::Metal});
        blocks.push_back({{0.12f, 0.46f, -0.015f}, {0.22f, 0.49f, 0.015f}, 0, Cell::Metal});
        blocks.push_back({{-0.10f, 0.45f, 0.03f}, {-0.05f, 0.49f, 0.09f}, 0, Cell::Grip});
    }
    else
        for (int k = 0; k < 3; ++k)
        {
            const float x = -0.15f + 0.11f * float(k);
            blocks.push_back({{x, 0.45f, -0.045f}, {x + 0.08f, 0.55f, 0.045f}, 0, Cell::Shirt});
            blocks.push_back({{x + 0.025f, 0.55f, -0.015f}, {x + 0.055f, 0.58f, 0.015f}, 0, Cell::Metal});
        }
    Geometry g;
    for (const Block& block : blocks)
        AddBlock(g, block, kPickupPictureSize);
    b.Mesh(name, {Primitive(b, g, false, AddMaterial(b, "pickup"))});
    b.Scene({b.Node(name, 0)});
}
} // namespace

/// The model files: the figures, the crates and the level's model with its import settings.
Files ModelFiles()
{
    Files files;
    const auto add = [&](const std::string& file, const std::function<void(gltf_tests::ModelBuilder&)>& build) {
        gltf_tests::ModelBuilder b;
        build(b);
        files.emplace_back("models/" + file, b.Bytes(true));
    };
    add("zombie.glb", BuildZombie);
    add("player.glb", BuildPlayer);
    add("pickupGun.glb", [](gltf_tests::ModelBuilder& b) { BuildCrate(b, "pickupGun", true); });
    add("pickupGrenades.glb", [](gltf_tests::ModelBuilder& b) { BuildCrate(b, "pickupGrenades", false); });
    for (auto& file : LevelModelFiles())
        files.push_back(std::move(file));
    return files;
}
} // namespace game_content

namespace
{
using namespace game_content;

/// The bones' world matrices under clip at t (the bind pose without a clip), as an Animator
/// on an object at the origin computes them.
std::vector<qx::Matrix4> BoneWorlds(const Mesh& mesh, const MeshAnimation* clip, float t)
{
    std::vector<qx::Matrix4> worlds(mesh.bones.size());
    for (const Mesh::BoneInfo& bone : mesh.bones)
    {
        qx::Matrix4 local = bone.initialLocal;
        AnimationTransform sampled;
        if (clip && clip->GetTransform(sampled, bone.name, t))
            sampled.ToMatrix(local);
        worlds[size_t(bone.idx)] = bone.parentBoneIdx < 0 ? local : worlds[size_t(bone.parentBoneIdx)] * local;
    }
    return worlds;
}

int BoneIndex(const Mesh& mesh, const std::string& name)
{
    for (const Mesh::BoneInfo& bone : mesh.bones)
        if (bone.name == name)
            return bone.idx;
    FAIL("no bone " << name);
    return -1;
}

qx::Vector3 Position(const qx::Matrix4& m)
{
    const qx::Vector4 c = m.GetColumn(3);
    return {c.x, c.y, c.z};
}

/// The angle in degrees between two rotations.
float AngleBetween(const qx::Quaternion& a, const qx::Quaternion& b)
{
    const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::min(1.0f, dot)) * 57.29578f;
}

bool SameTransform(const AnimationTransform& a, const AnimationTransform& b)
{
    return (a.position - b.position).Length() < 1e-4f && AngleBetween(a.rotation, b.rotation) < 0.05f && (a.scale - b.scale).Length() < 1e-4f;
}

const MeshAnimation* Clip(const FullMeshAsset& asset, const std::string& name)
{
    for (const std::shared_ptr<MeshAnimation>& clip : asset.animations)
        if (clip && clip->name == name)
            return clip.get();
    return nullptr;
}

/// The triangles of the mesh's first level whose winding disagrees with their vertices' normals
/// (e1 x e2 points to a triangle's front after the importer's mirror and index swap).
int InsideOutTriangles(const Mesh& mesh)
{
    const std::vector<RawVertexData> vertices = gltf_tests::Vertices(mesh);
    const std::vector<uint32_t> indices = gltf_tests::Indices(mesh);
    int wrong = 0;
    for (uint32_t t = 0; t + 2 < mesh.indexBufferLodsSize[0]; t += 3)
    {
        const RawVertexData &a = vertices[indices[t]], &b = vertices[indices[t + 1]], &c = vertices[indices[t + 2]];
        const qx::Vector3 e1 = b.pos - a.pos, e2 = c.pos - a.pos;
        const qx::Vector3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        if (n.x * a.normal.x + n.y * a.normal.y + n.z * a.normal.z <= 0.0f)
            ++wrong;
    }
    return wrong;
}

std::shared_ptr<GameObject> Child(const GameObject& parent, const std::string& name)
{
    for (const std::shared_ptr<GameObject>& child : parent.GetDirectChildren())
        if (child->tag == name)
            return child;
    return nullptr;
}
} // namespace

TEST_CASE("The committed game content: models are the generator's and import as built", "[game]")
{
    const fs::path scratch = CheckCommitted("models", ModelFiles());
    model_tests::Project p("game_content_models");
    for (const auto& entry : ModelFiles())
    {
        fs::create_directories(fs::path("game") / "models");
        fs::copy_file(scratch / entry.first, fs::path("game") / entry.first, fs::copy_options::overwrite_existing);
    }

    SECTION("the zombie: one skinned mesh of blocks on 17 bones, its four clips")
    {
        const std::shared_ptr<FullMeshAsset> zombie = p.Load("models/zombie.glb");
        REQUIRE(zombie);
        CHECK(p.log.CountAtLeast(LogLevel::Warning) == 0);
        REQUIRE(zombie->meshes.size() == 1);
        const Mesh& mesh = *zombie->meshes[0];
        CHECK(mesh.name == "zombie");
        REQUIRE(mesh.HasBones());
        REQUIRE(mesh.bones.size() == 17);
        const size_t triangles = mesh.indexBufferLodsSize[0] / 3;
        CHECK(triangles >= 300);
        CHECK(triangles <= 600);

        // About 0.6 wide, 1.8 tall and 0.4 deep, standing on y 0.
        const qx::Vector3 size = mesh.aabb.max - mesh.aabb.min;
        CHECK(size.x == Approx(0.6f).margin(0.03f));
        CHECK(size.y == Approx(1.8f).margin(0.03f));
        CHECK(size.z == Approx(0.4f).margin(0.03f));
        CHECK(mesh.aabb.min.y == Approx(0.0f).margin(1e-4f));
        // The feet's toes point ahead, along the engine's +z.
        CHECK(mesh.aabb.max.z > -mesh.aabb.min.z);

        CHECK(InsideOutTriangles(mesh) == 0);
        // Every vertex follows one bone wholly; its texture coordinates stay on the picture.
        for (const RawVertexData& v : gltf_tests::Vertices(mesh))
        {
            REQUIRE(v.boneWeights[0] == Approx(1.0f));
            REQUIRE(v.boneWeights[1] + v.boneWeights[2] + v.boneWeights[3] == 0.0f);
            REQUIRE(v.boneIndices[0] < 17);
            REQUIRE(v.uv.x >= 0.0f);
            REQUIRE(v.uv.x <= 1.0f);
            REQUIRE(v.uv.y >= 0.0f);
            REQUIRE(v.uv.y <= 1.0f);
        }

        // In the bind pose every bone's world matrix undoes its inverse bind matrix, so the
        // skin rests where the mesh lies.
        const std::vector<qx::Matrix4> bind = BoneWorlds(mesh, nullptr, 0.0f);
        for (const Mesh::BoneInfo& bone : mesh.bones)
        {
            INFO(bone.name);
            const qx::Matrix4 rest = bind[size_t(bone.idx)] * bone.offset;
            for (int i = 0; i < 16; ++i)
                CHECK(rest(i) == Approx(qx::Matrix4::Identity()(i)).margin(1e-5f));
        }
        CHECK(Position(bind[size_t(BoneIndex(mesh, "head"))]).y == Approx(1.56f).margin(1e-4f));
        CHECK(Position(bind[size_t(BoneIndex(mesh, "hand.L"))]).x < 0.0f);

        struct ClipExpectation
        {
            const char* name;
            float duration;
            bool loops;
        };
        const ClipExpectation clips[] = {{"walk", 1.0f, true}, {"attack", 0.7f, false}, {"roll", 0.8f, true}, {"dead", 1.0f, false}};
        REQUIRE(zombie->animations.size() == 4);
        for (const ClipExpectation& e : clips)
        {
            INFO(e.name);
            const MeshAnimation* clip = Clip(*zombie, e.name);
            REQUIRE(clip);
            CHECK(clip->GetDuration() == Approx(e.duration).margin(1e-3f));
            // Every bone has its channel.
            for (const Mesh::BoneInfo& bone : mesh.bones)
                CHECK(clip->GetBoneIdx(bone.name) >= 0);
            if (e.loops)
                for (const std::vector<AnimationKeyframe>& keys : clip->channelKeyframes)
                {
                    REQUIRE(keys.size() > 2);
                    CHECK(SameTransform(keys.front().transform, keys.back().transform));
                }
        }

        // The strike at 0.4 s: both arms swung well away from hanging, the hands ahead of the chest.
        const MeshAnimation& attack = *Clip(*zombie, "attack");
        const std::vector<qx::Matrix4> strike = BoneWorlds(mesh, &attack, 0.4f);
        for (const char* arm : {"upperArm.L", "upperArm.R"})
        {
            INFO(arm);
            AnimationTransform sampled;
            REQUIRE(attack.GetTransform(sampled, std::string(arm), 0.4f));
            CHECK(AngleBetween(sampled.rotation, qx::Quaternion(0.0f, 0.0f, 0.0f, 1.0f)) > 30.0f);
        }
        for (const char* hand : {"hand.L", "hand.R"})
        {
            INFO(hand);
            CHECK(Position(bind[size_t(BoneIndex(mesh, hand))]).z == Approx(0.0f).margin(1e-4f));
            CHECK(Position(strike[size_t(BoneIndex(mesh, hand))]).z > 0.3f);
        }
        // While walking the arms reach ahead too, at shoulder height.
        const std::vector<qx::Matrix4> walking = BoneWorlds(mesh, Clip(*zombie, "walk"), 0.25f);
        CHECK(Position(walking[size_t(BoneIndex(mesh, "hand.R"))]).z > 0.35f);
        CHECK(Position(walking[size_t(BoneIndex(mesh, "hand.R"))]).y > 1.2f);

        // "dead" ends on its last key, the slack pose it holds from 0.6 s, which is not its first.
        const MeshAnimation& dead = *Clip(*zombie, "dead");
        for (size_t c = 0; c < dead.channelKeyframes.size(); ++c)
        {
            INFO(dead.channelNames[c]);
            const std::vector<AnimationKeyframe>& keys = dead.channelKeyframes[c];
            AnimationTransform end, held;
            REQUIRE(dead.GetTransform(end, int(c), dead.GetDuration() - 1e-4f));
            REQUIRE(dead.GetTransform(held, int(c), 0.6f));
            CHECK(SameTransform(end, keys.back().transform));
            CHECK(SameTransform(held, keys.back().transform));
        }
        AnimationTransform first, last;
        REQUIRE(dead.GetTransform(first, std::string("head"), 0.0f));
        REQUIRE(dead.GetTransform(last, std::string("head"), dead.GetDuration() - 1e-4f));
        CHECK(AngleBetween(first.rotation, last.rotation) > 20.0f);
        // The slack arms hang again.
        const std::vector<qx::Matrix4> slack = BoneWorlds(mesh, &dead, dead.GetDuration() - 1e-4f);
        CHECK(Position(slack[size_t(BoneIndex(mesh, "hand.L"))]).y < 1.05f);
    }

    SECTION("the player and the crates: static meshes standing on y 0")
    {
        struct StaticExpectation
        {
            const char* file;
            const char* mesh;
            float height;
        };
        const StaticExpectation expectations[] = {
            {"models/player.glb", "player", 1.81f}, {"models/pickupGun.glb", "pickupGun", 0.50f}, {"models/pickupGrenades.glb", "pickupGrenades", 0.58f}};
        for (const StaticExpectation& e : expectations)
        {
            INFO(e.file);
            const std::shared_ptr<FullMeshAsset> asset = p.Load(e.file);
            REQUIRE(asset);
            REQUIRE(asset->meshes.size() == 1);
            const Mesh& mesh = *asset->meshes[0];
            CHECK(mesh.name == e.mesh);
            CHECK_FALSE(mesh.HasBones());
            CHECK(mesh.bones.empty());
            CHECK(asset->animations.empty());
            CHECK(mesh.aabb.min.y == Approx(0.0f).margin(1e-4f));
            CHECK(mesh.aabb.max.y == Approx(e.height).margin(1e-4f));
            CHECK(InsideOutTriangles(mesh) == 0);
            REQUIRE(asset->rootGameObject);
            const std::shared_ptr<GameObject> node = Child(*asset->rootGameObject, e.mesh);
            REQUIRE(node);
            CHECK(node->GetComponent<MeshRenderer>());
        }
        CHECK(p.log.CountAtLeast(LogLevel::Warning) == 0);

        // The player's gun points ahead; its muzzle, an empty node, is about 1 above the origin.
        const std::shared_ptr<FullMeshAsset> player = p.Load("models/player.glb");
        const std::shared_ptr<GameObject> muzzle = Child(*player->rootGameObject, "muzzle");
        REQUIRE(muzzle);
        const qx::Vector3 at = muzzle->transform()->GetLocalPosition();
        CHECK(at.y == Approx(1.0f).margin(0.05f));
        CHECK(at.z == Approx(player->meshes[0]->aabb.max.z).margin(1e-4f));
        CHECK(std::fabs(at.x) < 1e-4f);
    }
}

TEST_CASE("The committed game content check names a committed file changed by one byte", "[game]")
{
    Files files = {{"models/a.glb", "first"}, {"models/b.glb", "second"}};
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "game-content-compare";
    fs::remove_all(folder);
    for (const auto& [path, bytes] : files)
        WriteFile(folder / path, bytes);
    CHECK(DifferingFiles(folder, files).empty());
    CHECK(StrayFiles(folder, "models", files).empty());

    std::string changed = files[1].second;
    changed[3] = char(changed[3] + 1);
    WriteFile(folder / files[1].first, changed);
    CHECK(DifferingFiles(folder, files) == std::vector<std::string>{"models/b.glb"});
    fs::remove(folder / files[0].first);
    CHECK(DifferingFiles(folder, files) == std::vector<std::string>{"models/a.glb", "models/b.glb"});
    WriteFile(folder / "models/old.glb", "left over");
    CHECK(StrayFiles(folder, "models", files) == std::vector<std::string>{"models/old.glb"});
}

TEST_CASE("The committed game content stays under 1.5 MB", "[game]")
{
    uintmax_t total = 0;
    for (const char* family : {"models", "textures", "sounds"})
    {
        REQUIRE(fs::is_directory(AssetsFolder() / family));
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(AssetsFolder() / family))
            if (entry.is_regular_file())
                total += entry.file_size();
    }
    CHECK(total > 0);
    CHECK(total < 1500u * 1024u);
}
