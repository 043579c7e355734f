// Clips from glTF animations: every node's channels are resampled onto the union of the key
// times of its own translation, rotation and scale channels and the clip's first and last key
// times (so every channel wraps at the clip's end; a clip of many nodes keyed at different
// times stays linear in size), and mirrored in z into engine coordinates. Every accessor is checked against its buffer before a byte of it is read.

#include "mesh/MeshAnimation.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"

#include "mesh/TinyGltf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace
{
/// The floats of an accessor, checked to lie inside its buffer view and buffer.
struct FloatView
{
    const uint8_t* data = nullptr;
    size_t stride = 0;
    size_t count = 0;

    // Does no bounds check: element must be below count, and an empty view has no data at all.
    // With stride 16, component 1 of element 2 starts at byte 2 * 16 + 4 = 36. memcpy copes with
    // unaligned buffer offsets.
    float Get(size_t element, int component) const
    {
        float value;
        std::memcpy(&value, data + element * stride + size_t(component) * sizeof(float), sizeof(float));
        return value;
    }
};

int ComponentsOf(int type)
{
    switch (type)
    {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    // 0 matches none of the component counts requested here (1, 3 or 4), so matrix types are
    // refused.
    default: return 0;
    }
}

/// Views accessor index as float elements of components floats each; false with the reason.
bool ViewAccessor(const tinygltf::Model& model, int index, int components, FloatView& out, const char*& outWhy)
{
    if (index < 0 || size_t(index) >= model.accessors.size())
        return outWhy = "no such accessor", false;
    const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
    // A sparse accessor replaces some elements with values stored elsewhere, which a plain strided
    // read would miss.
    if (accessor.sparse.isSparse)
        return outWhy = "a sparse accessor", false;
    // FloatView::Get copies raw floats, so normalized integer values are refused, not converted.
    if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
        return outWhy = "not float components", false;
    if (ComponentsOf(accessor.type) != components)
        return outWhy = "the wrong element type", false;
    out = FloatView{};
    out.count = accessor.count;
    // An empty accessor is valid but leaves data null. Returning here also keeps count - 1 below
    // from wrapping around.
    if (accessor.count == 0)
        return true;
    if (accessor.bufferView < 0 || size_t(accessor.bufferView) >= model.bufferViews.size())
        return outWhy = "no buffer view", false;
    const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size())
        return outWhy = "no buffer", false;
    const std::vector<unsigned char>& bytes = model.buffers[size_t(view.buffer)].data;
    const size_t elementSize = size_t(components) * sizeof(float);
    // In glTF a missing stride means tightly packed elements, so 12 bytes for a VEC3.
    const size_t stride = view.byteStride == 0 ? elementSize : view.byteStride;
    // Since elementSize is at least 4, this also rules out a zero divisor in the range check
    // below.
    if (stride < elementSize || stride % sizeof(float) != 0)
        return outWhy = "a bad byte stride", false;
    // Compares by subtraction because byteOffset + byteLength could overflow and pass; the first
    // test keeps the subtraction from wrapping.
    if (view.byteOffset > bytes.size() || view.byteLength > bytes.size() - view.byteOffset)
        return outWhy = "a buffer view past its buffer", false;
    if (accessor.byteOffset > view.byteLength)
        return outWhy = "an offset past its buffer view", false;
    // Cannot wrap after the test above. For 3 VEC3 elements with stride 16, a room of 44 gives (44
    // - 12) / 16 = 2, which is enough for count - 1 = 2; a room of 43 gives 1 and is refused.
    const size_t room = view.byteLength - accessor.byteOffset;
    // The last element ends at stride * (count - 1) + elementSize.
    if (room < elementSize || (accessor.count - 1) > (room - elementSize) / stride)
        return outWhy = "elements past its buffer view", false;
    out.data = bytes.data() + view.byteOffset + accessor.byteOffset;
    out.stride = stride;
    return true;
}

// Other stands for each target path PathOf does not recognise, such as glTF's morph target
// weights.
enum class Path
{
    Translation,
    Rotation,
    Scale,
    Other
};

Path PathOf(const std::string& path)
{
    if (path == "translation")
        return Path::Translation;
    if (path == "rotation")
        return Path::Rotation;
    if (path == "scale")
        return Path::Scale;
    return Path::Other;
}

/// A checked translation, rotation or scale channel.
struct KeyedChannel
{
    // Index shared by channelNames, channelKeyframes and the importer's times.
    int engineChannel = 0;
    Path path = Path::Other;
    FloatView input;
    FloatView output;
    bool step = false;
    bool cubic = false;

    /// Output element e, as up to four floats.
    void Value(size_t e, float out[4]) const
    {
        // Key 2 of a cubic channel occupies elements 6 to 8, so its value is element 7. The
        // tangents are not used: Sample blends cubic keys in the same way as linear ones.
        const size_t element = cubic ? e * 3 + 1 : e; // a cubic key is (in-tangent, value, out-tangent)
        // For translation and scale out[3] is left untouched.
        const int n = path == Path::Rotation ? 4 : 3;
        for (int c = 0; c < n; ++c)
            out[c] = output.Get(element, c);
    }

    /// The value at time t: the first key's before it, the last key's at or after the last key,
    /// the lower key's for STEP, else the blend of the two keys around t.
    void Sample(float t, float out[4]) const
    {
        // Needs at least one key, since c - 1 is used as an index; the importer skips empty inputs
        // before calling.
        const size_t c = input.count;
        if (c == 1 || t <= input.Get(0, 0))
            return Value(0, out);
        if (t >= input.Get(c - 1, 0))
            return Value(c - 1, out);
        // The last key at or before t.
        size_t lo = 0, hi = c - 1;
        // Keeps key lo at or before t and key hi after it, which the two early returns establish.
        // With keys at 0, 1, 2, 3 and t = 1.5, mid = 1 raises lo to 1, then mid = 2 lowers hi to
        // 2.
        while (hi - lo > 1)
        {
            const size_t mid = lo + (hi - lo) / 2;
            if (input.Get(mid, 0) <= t)
                lo = mid;
            else
                hi = mid;
        }
        if (step)
            return Value(lo, out);
        const float k0 = input.Get(lo, 0);
        const float k1 = input.Get(hi, 0);
        // The floor of 0.001 avoids dividing by a zero or tiny gap. Keys closer than that blend
        // only part of the way: with a gap of 0.0005, halfway gives f = 0.25.
        float f = (t - k0) / std::max(k1 - k0, 0.001f);
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        float a[4], b[4];
        Value(lo, a);
        Value(hi, b);
        // Slerp follows the arc between the rotations; blending the four components separately
        // would not keep unit length.
        if (path == Path::Rotation)
        {
            const qx::Quaternion q = qx::Quaternion::Slerp(qx::Quaternion(a[0], a[1], a[2], a[3]), qx::Quaternion(b[0], b[1], b[2], b[3]), f);
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
            return;
        }
        for (int i = 0; i < 3; ++i)
            out[i] = a[i] + (b[i] - a[i]) * f;
    }
};

qx::Vector3 GltfConvertVector(const float v[4])
{
    return qx::Vector3(v[0], v[1], -v[2]);
}

// Mirroring in z reverses turns about x and y and keeps those about z: (0.7, 0, 0, 0.7) becomes
// (-0.7, 0, 0, 0.7), while (0, 0, 0.7, 0.7) stays as it is.
qx::Quaternion GltfConvertQuaternion(const float q[4])
{
    return qx::Quaternion(-q[0], -q[1], q[2], q[3]);
}
} // namespace

// Works in passes: check the glTF channels and collect key times per node, build each engine
// channel's sorted times, then sample each checked channel at those times. Sampling has to wait
// because the clip's first and last times are known only after the whole animation has been
// collected.
void MeshAnimation::DeserializeFromGltf(const tinygltf::Animation& anim, const tinygltf::Model& model)
{
    QX_PROFILE_FUNCTION();
    channelNames.clear();
    channelKeyframes.clear();
    // Lets the separate translation, rotation and scale channels of one node share one engine
    // channel.
    std::unordered_map<int, int> channelOfNode;
    std::vector<KeyedChannel> keyed;
    // Holds float times widened to double, so the cast back to float when sampling gives exactly
    // the original key time.
    std::vector<std::vector<double>> times; // per engine channel

    for (size_t c = 0; c < anim.channels.size(); ++c)
    {
        const tinygltf::AnimationChannel& channel = anim.channels[c];
        const int node = channel.target_node;
        if (node < 0 || size_t(node) >= model.nodes.size())
        {
            LOG_WARNING("Animation '%s': channel %zu has no target node; skipped", anim.name.c_str(), c);
            continue;
        }
        const Path path = PathOf(channel.target_path);
        KeyedChannel entry;
        // A channel with another path needs no sampler here, yet its node still gets an engine
        // channel below.
        if (path != Path::Other)
        {
            if (channel.sampler < 0 || size_t(channel.sampler) >= anim.samplers.size())
            {
                LOG_WARNING("Animation '%s': channel %zu names no sampler; skipped", anim.name.c_str(), c);
                continue;
            }
            const tinygltf::AnimationSampler& sampler = anim.samplers[size_t(channel.sampler)];
            entry.path = path;
            entry.step = sampler.interpolation == "STEP";
            entry.cubic = sampler.interpolation == "CUBICSPLINE";
            const char* why = "";
            if (!ViewAccessor(model, sampler.input, 1, entry.input, why))
            {
                LOG_WARNING("Animation '%s': channel %zu key times: %s; skipped", anim.name.c_str(), c, why);
                continue;
            }
            if (!ViewAccessor(model, sampler.output, path == Path::Rotation ? 4 : 3, entry.output, why))
            {
                LOG_WARNING("Animation '%s': channel %zu values: %s; skipped", anim.name.c_str(), c, why);
                continue;
            }
            // A cubic sampler stores three values per key, so 5 key times need 15 output elements.
            const size_t expected = entry.input.count * (entry.cubic ? 3 : 1);
            // An output without elements passes: its key times still count towards the clip, but
            // no values are written from it.
            if (entry.output.count != 0 && entry.output.count != expected)
            {
                LOG_WARNING("Animation '%s': channel %zu has %zu key times and %zu values; skipped", anim.name.c_str(), c,
                            entry.input.count, entry.output.count);
                continue;
            }
        }
        // Looked up only after the checks, so a node whose channels are all refused gets no engine
        // channel.
        auto found = channelOfNode.find(node);
        if (found == channelOfNode.end())
        {
            // The size before push_back is the new channel's index; the three vectors must grow
            // together for it to fit each of them.
            found = channelOfNode.emplace(node, int(channelNames.size())).first;
            channelNames.push_back(model.nodes[size_t(node)].name);
            channelKeyframes.emplace_back();
            times.emplace_back();
        }
        if (path == Path::Other)
            continue;
        entry.engineChannel = found->second;
        for (size_t k = 0; k < entry.input.count; ++k)
        {
            const float t = entry.input.Get(k, 0);
            if (std::isfinite(t)) // NaN has no place in the sorted times
                times[size_t(found->second)].push_back(double(t));
        }
        keyed.push_back(entry);
    }

    // Starting from opposite infinities leaves first > last when no finite key time exists. The
    // test below then adds no end times and the channels stay without keyframes.
    double first = std::numeric_limits<double>::infinity();
    double last = -std::numeric_limits<double>::infinity();
    for (const std::vector<double>& own : times)
        for (double t : own)
        {
            first = std::min(first, t);
            last = std::max(last, t);
        }
    for (size_t channel = 0; channel < times.size(); ++channel)
    {
        std::vector<double>& own = times[channel];
        if (first <= last)
        {
            own.push_back(first);
            own.push_back(last);
        }
        // unique drops only neighbouring equals, so the sort comes first. Own keys 0.5 and 1 in a
        // clip from 0 to 2 become 0, 0.5, 1, 2.
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        std::vector<AnimationKeyframe>& keys = channelKeyframes[channel];
        keys.resize(own.size());
        for (size_t i = 0; i < own.size(); ++i)
            keys[i].time = float(own[i]);
    }
    // Each entry fills only its own part of the transform. Parts that no channel of the node
    // drives keep the AnimationTransform defaults: zero position, identity rotation, scale 1.
    for (const KeyedChannel& entry : keyed)
    {
        if (entry.output.count == 0 || entry.input.count == 0)
            continue; // an empty sampler writes nothing
        std::vector<AnimationKeyframe>& keys = channelKeyframes[size_t(entry.engineChannel)];
        const std::vector<double>& own = times[size_t(entry.engineChannel)];
        for (size_t i = 0; i < own.size(); ++i)
        {
            float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            entry.Sample(float(own[i]), value);
            AnimationTransform& transform = keys[i].transform;
            switch (entry.path)
            {
            case Path::Translation: transform.position = GltfConvertVector(value); break;
            case Path::Rotation: transform.rotation = GltfConvertQuaternion(value); break;
            // Scale is not mirrored: a factor along z is the same in both directions of the axis.
            case Path::Scale: transform.scale = qx::Vector3(value[0], value[1], value[2]); break;
            case Path::Other: break;
            }
        }
    }
}
