#pragma once
// MeshAnimation: one skeletal animation clip. For every animated bone (a channel, named like
// the bone) it keeps a list of keyframes, each a full local transform. The model importer
// makes one clip per glTF animation (DeserializeFromGltf), resampling every channel onto the
// clip's shared key times, and stores it in its binary form; the Animator samples clips by
// bone name every fixed tick.
//
// The binary form (little-endian, no header, no padding):
//   i32 name length | name bytes
//   | u64 channel-name count | per name: i32 length, bytes
//   | u64 channel count | per channel: u64 keyframe count, then 44 bytes per keyframe:
//     f32 time, f32 position x y z, f32 rotation x y z w, f32 scale x y z
// A clip has no YAML form.

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "reflection/Reflection.h"
#include "serialization/Object.h"

#include <string>
#include <vector>

namespace tinygltf
{
struct Animation;
class Model;
} // namespace tinygltf

/// A bone's local transform: translation, rotation and scale.
struct AnimationTransform
{
    REFLECTED_STRUCT(AnimationTransform)

public:
    /// Translation x rotation x scale.
    void ToMatrix(qx::Matrix4& outMatrix) const;
    /// The blend of a and b at t clamped to [0, 1]: position and scale linearly, rotation by slerp.
    static AnimationTransform Lerp(const AnimationTransform& a, const AnimationTransform& b, float t);

    qx::Vector3 position = qx::Vector3(0.0f, 0.0f, 0.0f);
    qx::Quaternion rotation = qx::Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    qx::Vector3 scale = qx::Vector3(1.0f, 1.0f, 1.0f);
};

/// One key of a channel: a time in seconds and the transform at that time.
struct AnimationKeyframe
{
    REFLECTED_STRUCT(AnimationKeyframe)

public:
    float time = 0.0f;
    AnimationTransform transform;
};

class MeshAnimation : public Object, public ISerializable
{
    REFLECTED_CLASS(MeshAnimation, Object)

public:
    /// The bytes of one keyframe in the binary form.
    static constexpr size_t kKeyframeBytes = 44;

    ObjectId GetName() const override { return ObjectId{name, 0}; }
    std::string GetDbgName() const override { return name; }

    /// A clip has no text form: nothing is read.
    bool Deserialize(const TextSerializer& serializer) override;
    /// A clip has no text form: nothing is written.
    bool Serialize(TextSerializer& serializer) const override;
    /// Reads the binary form. On short or damaged input logs one line, leaves the clip
    /// without channels and returns false.
    bool Deserialize(const BinarySerializer& serializer) override;
    /// Appends the binary form.
    bool Serialize(BinarySerializer& serializer) const override;

    /// Appends the binary form to out.
    void WriteRecord(std::vector<uint8_t>& out) const;

    /// Fills the channels of a new, empty clip from a glTF animation of model (the caller
    /// names the clip). Channels without a target node, with unreadable accessors or with
    /// mismatched counts are skipped with a warning.
    void DeserializeFromGltf(const tinygltf::Animation& anim, const tinygltf::Model& model);

    /// Samples channel channelIdx at time t, wrapped into the clip by the channel's last key
    /// time. False (outTransform unchanged) for a channel that does not exist or has no keyframes.
    bool GetTransform(AnimationTransform& outTransform, int channelIdx, float t) const;
    /// Samples the first channel named bone; false when there is none or it has no keyframes.
    bool GetTransform(AnimationTransform& outTransform, const std::string& bone, float t) const;
    /// Index of the first channel named bone, -1 when none.
    int GetBoneIdx(const std::string& bone) const;
    /// The largest last-keyframe time over the non-empty channels; 0 without keyframes.
    float GetDuration() const;

    std::string name;
    std::vector<std::string> channelNames;
    std::vector<std::vector<AnimationKeyframe>> channelKeyframes;
};
