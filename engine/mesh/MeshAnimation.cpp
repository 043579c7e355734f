// Animation clips: keyframe transforms, sampling and the clip's binary form. The clip types and
// the Animator are registered here, the Animator first.

#include "mesh/MeshAnimation.h"

#include "core/BinaryReader.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "mesh/Animator.h"
#include "serialization/BinarySerializer.h"
#include "serialization/FieldAttributes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Samples keyframed clips and converts them to and from a flat byte record. WriteRecord and the
// binary Deserialize mirror each other field by field, so a change of order or width in one has to
// be made in the other. Reading builds the clip in locals and moves it into the members only after
// the last keyframe has been read. Sampling by bone name goes through GetBoneIdx to the index
// overload, which wraps the time, finds the keys around it and blends them with
// AnimationTransform::Lerp. It relies on the keys of a channel being in ascending time order.
void AnimationTransform::ToMatrix(qx::Matrix4& outMatrix) const
{
    outMatrix = qx::Matrix4::Transform(position, rotation.ToMatrix(), scale);
}

AnimationTransform AnimationTransform::Lerp(const AnimationTransform& a, const AnimationTransform& b, float t)
{
    const float f = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    AnimationTransform result;
    result.position = qx::Vector3::Lerp(a.position, b.position, f);
    result.scale = qx::Vector3::Lerp(a.scale, b.scale, f);
    result.rotation = qx::Quaternion::Slerp(a.rotation, b.rotation, f);
    return result;
}

bool MeshAnimation::Deserialize(const TextSerializer& /*serializer*/)
{
    // True although nothing is read: having no text form does not count as a failure.
    return true;
}

bool MeshAnimation::Serialize(TextSerializer& /*serializer*/) const
{
    return true;
}

namespace
{
// Copies the value's bytes as they lie in memory, so T must be trivially copyable and of a fixed
// width; callers cast sizes to int32_t or uint64_t first. memcpy is used because the end of out
// need not be aligned for T.
template <class T>
void Append(std::vector<uint8_t>& out, const T& value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

// The length counts bytes and no terminator follows: "ab" takes 4 + 2 = 6 bytes.
void AppendString(std::vector<uint8_t>& out, const std::string& text)
{
    Append(out, int32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

bool ReadString(qx::BinaryReader& reader, std::string& out)
{
    int32_t length = 0;
    if (!reader.Read(length))
        return false;
    // Tested before the cast to uint64_t below, which would turn -1 into a huge count.
    if (length < 0)
    {
        reader.Fail("negative string length");
        return false;
    }
    if (!reader.CheckCount(uint64_t(length), 1))
        return false;
    // Copies straight from the reader's buffer, which does not move the reader; the Skip after it
    // does.
    out.assign(reinterpret_cast<const char*>(reader.Data() + reader.Position()), size_t(length));
    return reader.Skip(size_t(length));
}

bool ReadKeyframe(qx::BinaryReader& reader, AnimationKeyframe& key)
{
    // Same order as the array in WriteRecord: time, position, rotation with w last, scale.
    float f[11];
    if (!reader.Read(f, sizeof(f)))
        return false;
    key.time = f[0];
    key.transform.position = qx::Vector3(f[1], f[2], f[3]);
    key.transform.rotation = qx::Quaternion(f[4], f[5], f[6], f[7]);
    key.transform.scale = qx::Vector3(f[8], f[9], f[10]);
    return true;
}
// Ties the array in ReadKeyframe to the size Deserialize passes to CheckCount: 11 * 4 = 44.
static_assert(sizeof(float) * 11 == MeshAnimation::kKeyframeBytes, "a keyframe is 11 floats");
} // namespace

// channelNames and channelKeyframes must have equal lengths, or Deserialize refuses the record. A
// clip "a" with one channel "b" and one key takes 5 + 8 + 5 + 8 + 8 + 44 = 78 bytes.
void MeshAnimation::WriteRecord(std::vector<uint8_t>& out) const
{
    AppendString(out, name);
    Append(out, uint64_t(channelNames.size()));
    for (const std::string& channel : channelNames)
        AppendString(out, channel);
    Append(out, uint64_t(channelKeyframes.size()));
    for (const std::vector<AnimationKeyframe>& keys : channelKeyframes)
    {
        Append(out, uint64_t(keys.size()));
        for (const AnimationKeyframe& key : keys)
        {
            const AnimationTransform& t = key.transform;
            // Goes through a plain float array so that the memory layout of AnimationKeyframe does
            // not become part of the format.
            const float f[11] = {key.time,     t.position.x, t.position.y, t.position.z, t.rotation.x, t.rotation.y,
                                 t.rotation.z, t.rotation.w, t.scale.x,    t.scale.y,    t.scale.z};
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(f), reinterpret_cast<const uint8_t*>(f) + sizeof(f));
        }
    }
}

bool MeshAnimation::Serialize(BinarySerializer& serializer) const
{
    std::vector<uint8_t> record;
    WriteRecord(record);
    return serializer.Write(record.data(), record.size());
}

bool MeshAnimation::Deserialize(const BinarySerializer& serializer)
{
    QX_PROFILE_FUNCTION();
    // Without a reader the clip keeps its present content and nothing is logged; the fail path
    // below applies only once reading has begun.
    qx::BinaryReader* reader = serializer.GetReader();
    if (!reader)
        return false;
    std::string readName;
    std::vector<std::string> readNames;
    std::vector<std::vector<AnimationKeyframe>> readKeys;
    // Clears the channels but keeps the old name. The logged name is the one read from the record,
    // which may still be empty if the name itself could not be read.
    const auto fail = [&]() {
        LOG_ERROR("Animation clip '%s': damaged binary form, the clip is left empty", readName.c_str());
        channelNames.clear();
        channelKeyframes.clear();
        return false;
    };
    if (!ReadString(*reader, readName))
        return fail();
    uint64_t nameCount = 0;
    // A name takes at least its 4-byte length, hence the element size. The check comes before
    // resize so that a damaged count is refused before memory is allocated for it.
    if (!reader->Read(nameCount) || !reader->CheckCount(nameCount, sizeof(int32_t)))
        return fail();
    readNames.resize(size_t(nameCount));
    for (std::string& channel : readNames)
        if (!ReadString(*reader, channel))
            return fail();
    uint64_t channelCount = 0;
    if (!reader->Read(channelCount) || !reader->CheckCount(channelCount, sizeof(uint64_t)))
        return fail();
    // Names and keyframes are paired by index: GetTransform uses the result of GetBoneIdx to index
    // channelKeyframes.
    if (channelCount != nameCount)
    {
        reader->Fail("channel names and channels differ in number");
        return fail();
    }
    readKeys.resize(size_t(channelCount));
    for (std::vector<AnimationKeyframe>& keys : readKeys)
    {
        uint64_t keyCount = 0;
        if (!reader->Read(keyCount) || !reader->CheckCount(keyCount, kKeyframeBytes))
            return fail();
        keys.resize(size_t(keyCount));
        for (AnimationKeyframe& key : keys)
            if (!ReadKeyframe(*reader, key))
                return fail();
    }
    name = std::move(readName);
    channelNames = std::move(readNames);
    channelKeyframes = std::move(readKeys);
    return true;
}

bool MeshAnimation::GetTransform(AnimationTransform& outTransform, int channelIdx, float t) const
{
    if (channelIdx < 0 || size_t(channelIdx) >= channelKeyframes.size())
        return false;
    const std::vector<AnimationKeyframe>& keys = channelKeyframes[size_t(channelIdx)];
    const size_t n = keys.size();
    if (n == 0)
        return false;
    const float last = keys[n - 1].time;
    // Wraps t into the clip. With last = 2, t = 5 becomes 1 and t = -0.5 becomes 1.5; t = 2 itself
    // becomes 0, the start. A last time of 0 would divide by zero, so t then stays as it is.
    if (last != 0.0f)
    {
        t = t - last * std::trunc(t / last);
        if (t < 0.0f)
            t += last;
    }
    // Finds the first key at or after t; the blend starts one key earlier. With keys at 0, 1 and
    // 2, t = 1.5 gives lower = 2 and before = 1.
    const auto lowerBound =
        std::lower_bound(keys.begin(), keys.end(), t, [](const AnimationKeyframe& key, float time) { return key.time < time; });
    const size_t lower = size_t(lowerBound - keys.begin());
    const size_t before = lower == 0 ? 0 : lower - 1;
    // Past the last key, or with a single key, there is no key at before + 1 to blend with.
    if (lowerBound == keys.end() || before == n - 1)
    {
        outTransform = keys[n - 1].transform;
        return true;
    }
    const AnimationKeyframe& a = keys[before];
    const AnimationKeyframe& b = keys[before + 1];
    const float span = b.time - a.time;
    // Two keys at the same time give a span of 0, and the later one is taken. For t before the
    // first key the factor is negative, and Lerp clamps it to the first key.
    const float f = span > 0.0f ? (t - a.time) / span : 1.0f;
    outTransform = AnimationTransform::Lerp(a.transform, b.transform, f);
    return true;
}

bool MeshAnimation::GetTransform(AnimationTransform& outTransform, const std::string& bone, float t) const
{
    // An unknown bone gives -1, which the index overload turns into false.
    return GetTransform(outTransform, GetBoneIdx(bone), t);
}

int MeshAnimation::GetBoneIdx(const std::string& bone) const
{
    for (size_t i = 0; i < channelNames.size(); ++i)
        if (channelNames[i] == bone)
            return int(i);
    return -1;
}

float MeshAnimation::GetDuration() const
{
    float duration = 0.0f;
    // Lets the first non-empty channel set the duration even if its last time is negative;
    // starting the maximum from 0 would hide it.
    bool any = false;
    for (const std::vector<AnimationKeyframe>& keys : channelKeyframes)
    {
        if (keys.empty())
            continue;
        duration = any ? std::max(duration, keys.back().time) : keys.back().time;
        any = true;
    }
    return any ? duration : 0.0f;
}

REFLECT_BEGIN(Animator)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_FIELD(speed);
REFLECT_FIELD(defaultAnimation);
REFLECT_METHOD(SetAnimation, "animation");
REFLECT_METHOD(ResetTime);
REFLECT_END()

REFLECT_BEGIN(MeshAnimation)
REFLECT_END()

REFLECT_BEGIN(AnimationTransform)
REFLECT_FIELD(position);
REFLECT_FIELD(rotation);
REFLECT_FIELD(scale);
REFLECT_END()

REFLECT_BEGIN(AnimationKeyframe)
REFLECT_FIELD(time);
REFLECT_FIELD(transform);
REFLECT_END()
