// Animation clips: tables imported from glTF models built in memory, sampling, duration and
// the binary form.

#include <catch2/catch.hpp>

#include "TestLogCapture.h"

#include "mesh/MeshAnimation.h"
#include "serialization/BinarySerializer.h"
#include "serialization/BinarySerializerContext.h"
#include "scene/SceneTestSupport.h"

#include "mesh/TinyGltf.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
/// A glTF model assembled in memory: one buffer, one view and accessor per float array.
struct GltfBuilder
{
    tinygltf::Model model;
    // Held apart from model.animations: Import passes it next to the model, whose accessors, views
    // and nodes its indices refer to.
    tinygltf::Animation anim;

    // Floats appends to buffers[0], so that buffer has to exist before the first accessor is
    // added.
    GltfBuilder() { model.buffers.emplace_back(); }

    int Node(const std::string& name)
    {
        tinygltf::Node node;
        node.name = name;
        model.nodes.push_back(node);
        return int(model.nodes.size() - 1);
    }

    /// An accessor of count elements of type over values (count may exceed what values hold).
    int Floats(const std::vector<float>& values, int type, size_t count)
    {
        std::vector<unsigned char>& data = model.buffers[0].data;
        tinygltf::BufferView view;
        view.buffer = 0;
        // The offset is the buffer's size before it grows, so this must come ahead of the resize.
        // Each view then starts where the previous one ended.
        view.byteOffset = data.size();
        // The view covers the floats really given, while the accessor below takes count on trust.
        // Four floats as two vec3 elements make a 16-byte view under an accessor that needs 24
        // bytes, which is how the failure cases build overlong accessors.
        view.byteLength = values.size() * sizeof(float);
        data.resize(data.size() + view.byteLength);
        std::memcpy(data.data() + view.byteOffset, values.data(), view.byteLength);
        model.bufferViews.push_back(view);
        tinygltf::Accessor accessor;
        accessor.bufferView = int(model.bufferViews.size() - 1);
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        accessor.type = type;
        accessor.count = count;
        model.accessors.push_back(accessor);
        return int(model.accessors.size() - 1);
    }

    int Times(const std::vector<float>& times) { return Floats(times, TINYGLTF_TYPE_SCALAR, times.size()); }

    /// A channel of node on path with its own sampler over the given accessors.
    void Channel(int node, const std::string& path, int input, int output, const std::string& interpolation = "LINEAR")
    {
        tinygltf::AnimationSampler sampler;
        sampler.input = input;
        sampler.output = output;
        sampler.interpolation = interpolation;
        anim.samplers.push_back(sampler);
        tinygltf::AnimationChannel channel;
        // The sampler was pushed just above, so its index is the last one. Each channel owns its
        // sampler, and a test can break one without touching another.
        channel.sampler = int(anim.samplers.size() - 1);
        channel.target_node = node;
        channel.target_path = path;
        anim.channels.push_back(channel);
    }

    /// A channel keyed at times with one vec3 (or vec4 for rotations) per key.
    void Keys(int node, const std::string& path, const std::vector<float>& times, const std::vector<float>& values,
              const std::string& interpolation = "LINEAR")
    {
        // Every path except "rotation" is written as vec3. Channels of weights need scalars and go
        // through Channel directly.
        const int type = path == "rotation" ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3;
        const size_t perKey = path == "rotation" ? 4 : 3;
        // The count comes from the values, not from the times, so mismatched lists reach the
        // importer as they are: 9 floats for 2 times become 3 values. The two accessors may be
        // created in either order, as C++ leaves argument evaluation order open, so callers should
        // not rely on which index comes first.
        Channel(node, path, Times(times), Floats(values, type, values.size() / perKey), interpolation);
    }

    // Each call fills a new clip from the builder's current state, so everything must be added, or
    // damaged, before it.
    MeshAnimation Import()
    {
        MeshAnimation clip;
        clip.DeserializeFromGltf(anim, model);
        return clip;
    }
};

std::vector<float> TimesOf(const std::vector<AnimationKeyframe>& keys)
{
    std::vector<float> times;
    for (const AnimationKeyframe& key : keys)
        times.push_back(key.time);
    return times;
}

// The margin is absolute because Approx's default tolerance is relative and shrinks to nothing
// when the expected value is 0.
void CheckVector(const qx::Vector3& v, float x, float y, float z)
{
    CHECK(v.x == Approx(x).margin(1e-5));
    CHECK(v.y == Approx(y).margin(1e-5));
    CHECK(v.z == Approx(z).margin(1e-5));
}

// Compares component by component, so the negated quaternion fails although it stands for the same
// rotation. Expected values need the right sign.
void CheckQuaternion(const qx::Quaternion& q, float x, float y, float z, float w)
{
    CHECK(q.x == Approx(x).margin(1e-5));
    CHECK(q.y == Approx(y).margin(1e-5));
    CHECK(q.z == Approx(z).margin(1e-5));
    CHECK(q.w == Approx(w).margin(1e-5));
}

// Only x varies; rotation and scale keep their defaults, so a test can read the blend from a
// single number.
AnimationKeyframe Key(float time, float x)
{
    AnimationKeyframe key;
    key.time = time;
    key.transform.position = qx::Vector3(x, 0.0f, 0.0f);
    return key;
}

/// A quaternion of angle degrees about z.
qx::Quaternion AboutZ(float degrees)
{
    // Quaternions take half the angle, hence 360 and not 180: 90 degrees gives 0.785 radians, and
    // sine and cosine are both 0.7071.
    const float half = degrees * 3.14159265f / 360.0f;
    return qx::Quaternion(0.0f, 0.0f, std::sin(half), std::cos(half));
}
} // namespace

// The sections fix the import rule: a node's translation, rotation and scale keys merge into one
// sorted list of times, to which the clip's first and last key times are added. Each path is then
// sampled at each of those times, and holds its end value outside its own keys.
TEST_CASE("Clips from glTF animations: one channel per node on its own key times and the clip's ends", "[animation]")
{
    SECTION("translation at 0, 1, 2 and rotation at 0, 0.5, 1 of one node; the last keys hold")
    {
        GltfBuilder b;
        const int node = b.Node("hip");
        b.Keys(node, "translation", {0.0f, 1.0f, 2.0f}, {0, 0, 0, 2, 0, 4, 4, 0, 8});
        const qx::Quaternion r0 = AboutZ(0.0f), r1 = AboutZ(30.0f), r2 = AboutZ(60.0f);
        b.Keys(node, "rotation", {0.0f, 0.5f, 1.0f}, {r0.x, r0.y, r0.z, r0.w, r1.x, r1.y, r1.z, r1.w, r2.x, r2.y, r2.z, r2.w});
        const MeshAnimation clip = b.Import();
        REQUIRE(clip.channelNames == std::vector<std::string>{"hip"});
        const std::vector<AnimationKeyframe>& keys = clip.channelKeyframes[0];
        // The union of both paths' times, with 0 and 1 kept once. At 0.5 translation has no key,
        // so it is blended halfway from (0, 0, 0) to (2, 0, 4), which gives (1, 0, 2) and,
        // mirrored, z = -2.
        CHECK(TimesOf(keys) == std::vector<float>{0.0f, 0.5f, 1.0f, 2.0f});
        // Translation: blended between its own keys, mirrored in z; its last key is its last value.
        CheckVector(keys[1].transform.position, 1.0f, 0.0f, -2.0f);
        CheckVector(keys[2].transform.position, 2.0f, 0.0f, -4.0f);
        CheckVector(keys[3].transform.position, 4.0f, 0.0f, -8.0f);
        // Rotation: its last key (1) holds at 2 instead of wrapping to its first (mirrored: -x, -y).
        CheckQuaternion(keys[0].transform.rotation, 0.0f, 0.0f, r0.z, r0.w);
        // Turns about z have x = y = 0, so mirroring leaves them unchanged and the source
        // quaternions can serve as expected values.
        CheckQuaternion(keys[1].transform.rotation, 0.0f, 0.0f, r1.z, r1.w);
        CheckQuaternion(keys[2].transform.rotation, 0.0f, 0.0f, r2.z, r2.w);
        CheckQuaternion(keys[3].transform.rotation, 0.0f, 0.0f, r2.z, r2.w);
        CheckVector(keys[3].transform.scale, 1.0f, 1.0f, 1.0f);
    }
    SECTION("a node animated only in rotation keeps position 0 and scale 1")
    {
        GltfBuilder b;
        const int node = b.Node("arm");
        b.Keys(node, "rotation", {0.0f, 1.0f}, {0, 0, 0, 1, 0, 0, 1, 0});
        const MeshAnimation clip = b.Import();
        REQUIRE(clip.channelKeyframes.size() == 1);
        for (const AnimationKeyframe& key : clip.channelKeyframes[0])
        {
            CheckVector(key.transform.position, 0.0f, 0.0f, 0.0f);
            CheckVector(key.transform.scale, 1.0f, 1.0f, 1.0f);
        }
    }
    // Mirroring negates z of a position and x and y of a rotation, and leaves scale alone. This
    // rotation is not of unit length (its squares sum to 0.95), so the check also shows that
    // import stores it without normalising.
    SECTION("keys are mirrored in z: (1, 2, 3) and (0.1, 0.2, 0.3, 0.9)")
    {
        GltfBuilder b;
        const int node = b.Node("n");
        b.Keys(node, "translation", {0.0f}, {1, 2, 3});
        b.Keys(node, "rotation", {0.0f}, {0.1f, 0.2f, 0.3f, 0.9f});
        b.Keys(node, "scale", {0.0f}, {2, 3, 4});
        const MeshAnimation clip = b.Import();
        REQUIRE(clip.channelKeyframes.size() == 1);
        REQUIRE(clip.channelKeyframes[0].size() == 1);
        const AnimationTransform& t = clip.channelKeyframes[0][0].transform;
        CheckVector(t.position, 1.0f, 2.0f, -3.0f);
        CheckQuaternion(t.rotation, -0.1f, -0.2f, 0.3f, 0.9f);
        CheckVector(t.scale, 2.0f, 3.0f, 4.0f);
    }
    SECTION("keys 0, 0.5, 1 with A, B, C give A, B and C; a shorter channel holds its last value")
    {
        GltfBuilder b;
        const int a = b.Node("a");
        const int shorter = b.Node("short");
        b.Keys(a, "translation", {0.0f, 0.5f, 1.0f}, {1, 0, 0, 2, 0, 0, 3, 0, 0});
        b.Keys(shorter, "scale", {0.0f, 0.5f}, {1, 1, 1, 5, 5, 5});
        const MeshAnimation clip = b.Import();
        REQUIRE(clip.channelNames == std::vector<std::string>{"a", "short"});
        const std::vector<AnimationKeyframe>& keys = clip.channelKeyframes[0];
        // Compared exactly: a time that is one of the path's own keys must return that key's value
        // with no blending error.
        CHECK(keys[0].transform.position.x == 1.0f);
        CHECK(keys[1].transform.position.x == 2.0f);
        CHECK(keys[2].transform.position.x == 3.0f);
        // Index 2 is time 1, added to this node because the clip ends there. Its own last key, at
        // 0.5, has the value 5, which is held.
        CHECK(clip.channelKeyframes[1][2].transform.scale.x == 5.0f);
    }
    SECTION("CUBICSPLINE reads the value of each (in-tangent, value, out-tangent) triple")
    {
        GltfBuilder b;
        const int node = b.Node("c");
        const int other = b.Node("timing");
        // Tangents of 100 would show in any value that read them.
        const std::vector<float> values = {100, 100, 100, 2, 0, 0, 100, 100, 100, 100, 100, 100, 4, 0, 0, 100, 100, 100};
        b.Channel(node, "translation", b.Times({0.0f, 1.0f}), b.Floats(values, TINYGLTF_TYPE_VEC3, 6), "CUBICSPLINE");
        b.Keys(other, "scale", {0.5f}, {1, 1, 1});
        const MeshAnimation clip = b.Import();
        REQUIRE(clip.channelKeyframes.size() == 2);
        const std::vector<AnimationKeyframe>& keys = clip.channelKeyframes[0];
        // The other node's key at 0.5 does not appear here: apart from the clip's ends, key times
        // are not shared between nodes.
        REQUIRE(TimesOf(keys) == std::vector<float>{0.0f, 1.0f});
        CHECK(keys[0].transform.position.x == 2.0f);
        CHECK(keys[1].transform.position.x == 4.0f);
        AnimationTransform half;
        // Once imported, the curve is sampled as a straight blend between the stored values:
        // halfway from 2 to 4 is 3.
        REQUIRE(clip.GetTransform(half, 0, 0.5f));
        CHECK(half.position.x == Approx(3.0f));
        // The other node's one key at 0.5 gets the clip's first and last key times too.
        CHECK(TimesOf(clip.channelKeyframes[1]) == std::vector<float>{0.0f, 0.5f, 1.0f});
    }
    SECTION("STEP holds the lower key until the next one")
    {
        GltfBuilder b;
        const int node = b.Node("s");
        b.Keys(node, "translation", {0.0f, 1.0f}, {2, 0, 0, 4, 0, 0}, "STEP");
        // The scale keys exist to force sample times inside the translation's step. A linear blend
        // would give 2.5 at 0.25 and 3.5 at 0.75, while STEP must give 2 at both.
        b.Keys(node, "scale", {0.25f, 0.75f}, {1, 1, 1, 1, 1, 1});
        const MeshAnimation clip = b.Import();
        REQUIRE(clip.channelKeyframes.size() == 1);
        const std::vector<AnimationKeyframe>& keys = clip.channelKeyframes[0];
        REQUIRE(TimesOf(keys) == std::vector<float>{0.0f, 0.25f, 0.75f, 1.0f});
        CHECK(keys[1].transform.position.x == 2.0f);
        CHECK(keys[2].transform.position.x == 2.0f);
        CHECK(keys[3].transform.position.x == 4.0f);
    }
    SECTION("nodes keyed at different times keep their own keys: the clip grows with the keys, not their product")
    {
        GltfBuilder b;
        const int nodes = 40;
        for (int n = 0; n < nodes; ++n)
        {
            const int node = b.Node("n" + std::to_string(n));
            std::vector<float> times, values;
            for (int k = 0; k < nodes; ++k)
            {
                // Node n is shifted by (n + 1) / 42 of a second, from about 0.024 to 0.952, so no
                // two nodes share a key time. Merging times over all nodes would give each channel
                // 1600 keys, 64000 in total.
                times.push_back(float(k) + float(n + 1) / float(nodes + 2));
                values.insert(values.end(), {float(k), 0.0f, 0.0f});
            }
            b.Keys(node, "translation", times, values);
        }
        const MeshAnimation clip = b.Import();
        REQUIRE(clip.channelKeyframes.size() == size_t(nodes));
        size_t total = 0;
        for (const std::vector<AnimationKeyframe>& keys : clip.channelKeyframes)
            total += keys.size();
        // Each channel may hold its own 40 keys plus the clip's first and last times: 40 * 42 =
        // 1680 at most.
        CHECK(total <= size_t(nodes) * (nodes + 2));
        // Every channel still spans the clip, so all wrap at its end.
        for (const std::vector<AnimationKeyframe>& keys : clip.channelKeyframes)
        {
            // Node 0 has the smallest shift and so the clip's earliest key; node 39 has the
            // largest and so the latest. Comparing with these two channels checks the ends against
            // real keys.
            CHECK(keys.front().time == clip.channelKeyframes[0].front().time);
            CHECK(keys.back().time == clip.channelKeyframes[nodes - 1].back().time);
        }
        AnimationTransform t;
        // Node 3's key number 10 lies at 10 + 4/42 and holds the value 10, so a lookup by that
        // time must land on it.
        REQUIRE(clip.GetTransform(t, 3, 10.0f + 4.0f / 42.0f));
        CHECK(t.position.x == Approx(10.0f));
    }
    SECTION("a channel of weights only makes its node's channel; without other keys it stays empty")
    {
        GltfBuilder b;
        const int node = b.Node("face");
        // Weights have no place in a keyframe's transform, so their times 0 and 1 must add no keys
        // and no duration.
        b.Channel(node, "weights", b.Times({0.0f, 1.0f}), b.Floats({0, 1}, TINYGLTF_TYPE_SCALAR, 2));
        const MeshAnimation clip = b.Import();
        CHECK(clip.channelNames == std::vector<std::string>{"face"});
        REQUIRE(clip.channelKeyframes.size() == 1);
        CHECK(clip.channelKeyframes[0].empty());
        CHECK(clip.GetDuration() == 0.0f);
    }
}

// Each case spoils one channel of the second node. The importer must report it once, give that
// node no channel at all, and still import the first node completely.
TEST_CASE("Clip import skips unreadable channels with a warning and keeps the others", "[animation]")
{
    struct Case
    {
        const char* what;
        // Adds the faulty channel to the builder; bad is the index of the node it should target.
        // Cases about the target node ignore it and pass an index of their own.
        std::function<void(GltfBuilder&, int bad)> add;
        // A part of the expected message, specific enough to show that the channel was refused for
        // the intended reason.
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"an output accessor longer than its buffer view",
         [](GltfBuilder& b, int bad) { b.Channel(bad, "translation", b.Times({0.0f, 1.0f}), b.Floats({1, 2, 3, 4}, TINYGLTF_TYPE_VEC3, 2)); },
         "elements past its buffer view"},
        {"an input accessor longer than its buffer view",
         [](GltfBuilder& b, int bad) {
             // Three times are claimed over a single float, 12 bytes against 4. The output has
             // three full values, so only the input is at fault.
             b.Channel(bad, "scale", b.Floats({0.0f}, TINYGLTF_TYPE_SCALAR, 3), b.Floats({1, 1, 1, 1, 1, 1, 1, 1, 1}, TINYGLTF_TYPE_VEC3, 3));
         },
         "elements past its buffer view"},
        {"a buffer view past its buffer",
         [](GltfBuilder& b, int bad) {
             const int output = b.Floats({1, 2, 3}, TINYGLTF_TYPE_VEC3, 1);
             // The back view belongs to the output because Floats ran just before. Times must be
             // called after this line, or the wrong view would be enlarged.
             b.model.bufferViews.back().byteLength = 4096;
             b.Channel(bad, "translation", b.Times({0.0f}), output);
         },
         "a buffer view past its buffer"},
        {"key times in integers", [](GltfBuilder& b, int bad) {
             const int input = b.Times({0.0f});
             // Times stands in its own statement so that the last accessor is certainly the input;
             // the output is added only afterwards.
             b.model.accessors.back().componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
             b.Channel(bad, "translation", input, b.Floats({1, 2, 3}, TINYGLTF_TYPE_VEC3, 1));
         },
         "not float components"},
        {"rotation values of three floats",
         [](GltfBuilder& b, int bad) { b.Channel(bad, "rotation", b.Times({0.0f}), b.Floats({1, 2, 3}, TINYGLTF_TYPE_VEC3, 1)); },
         "the wrong element type"},
        {"an accessor index past the list", [](GltfBuilder& b, int bad) { b.Channel(bad, "translation", b.Times({0.0f}), 99); }, "no such accessor"},
        {"a missing sampler",
         [](GltfBuilder& b, int bad) {
             b.Channel(bad, "translation", b.Times({0.0f}), b.Floats({1, 2, 3}, TINYGLTF_TYPE_VEC3, 1));
             // The channel is built whole and then pointed at index 7, while the animation has
             // just two samplers, so nothing but the sampler index is wrong.
             b.anim.channels.back().sampler = 7;
         },
         "names no sampler"},
        {"two times and three values",
         [](GltfBuilder& b, int bad) { b.Keys(bad, "translation", {0.0f, 1.0f}, {1, 2, 3, 4, 5, 6, 7, 8, 9}); }, "2 key times and 3 values"},
        {"a cubic spline with one value per key",
         [](GltfBuilder& b, int bad) { b.Keys(bad, "translation", {0.0f, 1.0f}, {1, 2, 3, 4, 5, 6}, "CUBICSPLINE"); }, "2 key times and 2 values"},
        {"no target node",
         [](GltfBuilder& b, int) { b.Keys(-1, "translation", {0.0f, 1.0f}, {1, 2, 3, 4, 5, 6}); }, "has no target node"},
        {"a target node past the list",
         [](GltfBuilder& b, int) { b.Keys(42, "translation", {0.0f, 1.0f}, {1, 2, 3, 4, 5, 6}); }, "has no target node"},
    };
    for (const Case& c : cases)
    {
        // Catch2 runs the test case again for each section, so each case starts with a fresh
        // builder and is reported under its own name.
        SECTION(c.what)
        {
            GltfBuilder b;
            const int good = b.Node("good");
            const int bad = b.Node("bad");
            // Added before the faulty channel, so the back() edits in the cases reach the faulty
            // data and not this channel.
            b.Keys(good, "translation", {0.0f, 2.0f}, {0, 0, 0, 2, 0, 0});
            c.add(b, bad);
            // The capture must exist before Import, which is where the warnings are logged.
            qxtest::LogCapture log;
            const MeshAnimation clip = b.Import();
            CHECK(clip.channelNames == std::vector<std::string>{"good"});
            REQUIRE(clip.channelKeyframes.size() == 1);
            CHECK(TimesOf(clip.channelKeyframes[0]) == std::vector<float>{0.0f, 2.0f});
            CHECK(log.Count(LogLevel::Warning, c.warning) == 1);
        }
    }
}

// Time is taken modulo the channel's last key, and negative times count back from the end. The
// table covers both directions, exact hits on keys and a single-key channel; the checks after it
// cover lookups that must fail.
TEST_CASE("Sampling a clip wraps time by the channel's last key", "[animation]")
{
    MeshAnimation clip;
    clip.channelNames = {"two", "three", "one", "empty"};
    // The segments of "three" rise at different rates, 10 and then 20 per second, so picking the
    // wrong pair of keys shows. At 1.5 the answer is halfway from 10 to 30, which is 20.
    clip.channelKeyframes = {{Key(0.0f, 0.0f), Key(1.0f, 4.0f)}, {Key(0.0f, 0.0f), Key(1.0f, 10.0f), Key(2.0f, 30.0f)}, {Key(0.5f, 7.0f)}, {}};
    struct Row
    {
        const char* bone;
        float t;
        float x;
    };
    const std::vector<Row> rows = {
        {"two", 1.25f, 1.0f},   // wraps to 0.25
        {"two", -0.25f, 3.0f},  // wraps to 0.75
        {"two", 0.5f, 2.0f},    // halfway
        {"two", 1.0f, 0.0f},    // the last time wraps to the first key
        {"three", 1.0f, 10.0f}, // exactly on a key that is not the last
        {"three", 1.5f, 20.0f},
        {"one", 0.0f, 7.0f},    // a single key, whatever the time
        {"one", 123.0f, 7.0f},
        {"one", -3.0f, 7.0f},
    };
    for (const Row& row : rows)
    {
        INFO(row.bone << " at " << row.t);
        AnimationTransform out;
        REQUIRE(clip.GetTransform(out, std::string(row.bone), row.t));
        CHECK(out.position.x == Approx(row.x).margin(1e-5));
    }
    // A failed lookup must return false and leave the output as it was; the 9 is a marker that any
    // write to position.x would replace.
    AnimationTransform untouched;
    untouched.position = qx::Vector3(9.0f, 9.0f, 9.0f);
    CHECK_FALSE(clip.GetTransform(untouched, std::string("empty"), 0.5f));
    CHECK_FALSE(clip.GetTransform(untouched, std::string("missing"), 0.5f));
    // Index 3 is the empty channel, 4 is one past the end, and -1 is what GetBoneIdx returns for
    // an unknown name, so that result can be passed on without a check.
    CHECK_FALSE(clip.GetTransform(untouched, 3, 0.5f));
    CHECK_FALSE(clip.GetTransform(untouched, 4, 0.5f));
    CHECK_FALSE(clip.GetTransform(untouched, -1, 0.5f));
    CHECK(untouched.position.x == 9.0f);
    CHECK(clip.GetBoneIdx("three") == 1);
    CHECK(clip.GetBoneIdx("missing") == -1);

    SECTION("rotations blend by the shorter arc")
    {
        MeshAnimation turn;
        turn.channelNames = {"r"};
        turn.channelKeyframes = {{Key(0.0f, 0.0f), Key(1.0f, 0.0f)}};
        // Key 0 keeps the default rotation, so the blend runs from no turn to 90 degrees. At the
        // midpoint normalised linear and spherical blending agree, so the expected 45 degrees does
        // not depend on which is used.
        turn.channelKeyframes[0][1].transform.rotation = AboutZ(90.0f);
        AnimationTransform out;
        REQUIRE(turn.GetTransform(out, 0, 0.5f));
        const qx::Quaternion expected = AboutZ(45.0f);
        CheckQuaternion(out.rotation, expected.x, expected.y, expected.z, expected.w);
    }
}

TEST_CASE("Clip duration is the latest last key of the non-empty channels", "[animation]")
{
    MeshAnimation clip;
    clip.channelNames = {"a", "b", "c"};
    // The longest channel is the last and an empty one stands between, so neither reading just the
    // first channel nor stopping at an empty one gives 2.
    clip.channelKeyframes = {{Key(0.0f, 0.0f), Key(1.5f, 0.0f)}, {}, {Key(0.5f, 0.0f), Key(2.0f, 0.0f)}};
    CHECK(clip.GetDuration() == 2.0f);
    clip.channelKeyframes = {{}, {}, {}};
    CHECK(clip.GetDuration() == 0.0f);
    // The three names remain while the channel list is gone: duration must depend on the keyframes
    // alone and accept an empty list.
    clip.channelKeyframes.clear();
    CHECK(clip.GetDuration() == 0.0f);
}

namespace
{
// Uses a different value for each rotation and scale component, so swapped fields show up in the
// byte checks, and an empty second channel, so a keyframe count of zero is written and read too.
MeshAnimation SampleClip()
{
    MeshAnimation clip;
    clip.name = "walk";
    clip.channelNames = {"hip", "knee"};
    AnimationKeyframe a = Key(0.0f, 1.0f);
    a.transform.rotation = qx::Quaternion(0.1f, 0.2f, 0.3f, 0.9f);
    a.transform.scale = qx::Vector3(2.0f, 3.0f, 4.0f);
    clip.channelKeyframes = {{a, Key(0.5f, -2.0f)}, {}};
    return clip;
}

// Passes on the result of Deserialize, and takes the clip by reference so that callers can inspect
// what a refused read left in it.
bool ReadClip(const std::vector<uint8_t>& bytes, MeshAnimation& clip)
{
    BinarySerializerContext context;
    context.buffer = RawBinaryBuffer(bytes.data(), bytes.size());
    BinarySerializer serializer(&context);
    return clip.Deserialize(serializer);
}
} // namespace

// Pins the record's layout byte by byte, then reads it back whole, cut short and with damaged
// counts. A change to the layout has to change the sizes and offsets here as well.
TEST_CASE("The binary clip form round-trips and refuses every short record", "[animation]")
{
    const MeshAnimation clip = SampleClip();
    BinarySerializerContext context;
    BinarySerializer writer(&context);
    REQUIRE(clip.Serialize(writer));
    const std::vector<uint8_t> bytes(context.buffer.begin, context.buffer.begin + context.buffer.TotalSize());
    std::vector<uint8_t> direct;
    clip.WriteRecord(direct);
    // Both ways of writing must agree exactly, so Serialize may put no header or padding around
    // the record.
    REQUIRE(bytes == direct);
    // name, two names, two channels with 2 and 0 keyframes of 44 bytes.
    CHECK(bytes.size() == (4 + 4) + 8 + (4 + 3) + (4 + 4) + 8 + 8 + 2 * 44 + 8);
    // The first keyframe's bytes: time, then position, rotation, scale.
    const size_t firstKey = (4 + 4) + 8 + (4 + 3) + (4 + 4) + 8 + 8;
    float floats[11];
    // Copied rather than cast, because the first keyframe starts at byte 47, which is not aligned
    // for a float.
    std::memcpy(floats, bytes.data() + firstKey, sizeof(floats));
    CHECK(std::vector<float>(floats, floats + 11) == std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f, 0.1f, 0.2f, 0.3f, 0.9f, 2.0f, 3.0f, 4.0f});

    MeshAnimation read;
    REQUIRE(ReadClip(bytes, read));
    CHECK(read.name == clip.name);
    CHECK(read.channelNames == clip.channelNames);
    REQUIRE(read.channelKeyframes.size() == 2);
    REQUIRE(read.channelKeyframes[0].size() == 2);
    CHECK(read.channelKeyframes[1].empty());
    for (size_t k = 0; k < 2; ++k)
    {
        const AnimationKeyframe& x = read.channelKeyframes[0][k];
        const AnimationKeyframe& y = clip.channelKeyframes[0][k];
        // A bitwise comparison: the floats must survive unchanged, with no rounding allowed.
        CHECK(std::memcmp(&x, &y, sizeof(AnimationKeyframe)) == 0);
    }

    SECTION("every prefix is refused and leaves the clip without channels")
    {
        qxtest::LogCapture log;
        // Runs over lengths 0 to 142, so the cut falls inside every length, count and keyframe as
        // well as between them. The full record is left out because it is valid.
        for (size_t size = 0; size < bytes.size(); ++size)
        {
            // Starts out filled, so the empty lists checked below prove that a refused read clears
            // old channels and does not merely fail to add new ones.
            MeshAnimation partial = SampleClip();
            const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
            INFO("prefix of " << size << " bytes");
            CHECK_FALSE(ReadClip(prefix, partial));
            CHECK(partial.channelNames.empty());
            CHECK(partial.channelKeyframes.empty());
        }
        // Exactly one error for each refused prefix, 143 in all.
        CHECK(log.Count(LogLevel::Error, "damaged binary form") == int(bytes.size()));
    }
    SECTION("damaged counts are refused")
    {
        // Overwrites value.size() bytes at offset and keeps the record's length, so the count
        // itself has to be rejected.
        struct Damage
        {
            const char* what;
            size_t offset;
            std::vector<uint8_t> value;
        };
        // Counts are stored low byte first: the second row is the largest signed 64-bit number and
        // the last is 2 to the power 56. A reader must compare such counts with the bytes left
        // before it allocates. The third row claims 3 channels for 2 names.
        const std::vector<Damage> damages = {
            {"a negative name length", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
            {"a huge name count", 8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
            {"more channels than names", (4 + 4) + 8 + (4 + 3) + (4 + 4), {3, 0, 0, 0, 0, 0, 0, 0}},
            {"a huge keyframe count", (4 + 4) + 8 + (4 + 3) + (4 + 4) + 8, {0, 0, 0, 0, 0, 0, 0, 1}},
        };
        for (const Damage& d : damages)
        {
            INFO(d.what);
            std::vector<uint8_t> damaged = bytes;
            std::memcpy(damaged.data() + d.offset, d.value.data(), d.value.size());
            MeshAnimation partial;
            CHECK_FALSE(ReadClip(damaged, partial));
            CHECK(partial.channelKeyframes.empty());
        }
    }
}

// The names and their order are compared exactly, so renaming, adding or reordering a reflected
// field fails here.
TEST_CASE("Clip types are reflected under their names and fields", "[animation]")
{
    CHECK(std::string(MeshAnimation::TypeOf()->GetName()) == "MeshAnimation");
    // The clip itself exposes no reflected fields, unlike the transform and keyframe types below.
    CHECK(MeshAnimation::TypeOf()->fields.size() == 0);
    CHECK(MeshAnimation::TypeOf()->GetParentType() == Object::TypeOf());
    std::vector<std::string> fields;
    for (const ReflectedField& field : AnimationTransform::TypeOf()->fields)
        fields.push_back(field.name);
    CHECK(fields == std::vector<std::string>{"position", "rotation", "scale"});
    fields.clear();
    for (const ReflectedField& field : AnimationKeyframe::TypeOf()->fields)
        fields.push_back(field.name);
    CHECK(fields == std::vector<std::string>{"time", "transform"});
    const MeshAnimation clip = SampleClip();
    CHECK(clip.GetName().staticName == "walk");
    CHECK(clip.GetName().id == 0);
    CHECK(clip.GetDbgName() == "walk");
}

// Covers the step the in-memory builder skips: parsing JSON and decoding an embedded buffer into
// the model that the importer reads.
TEST_CASE("A glTF file read by the engine's tinygltf gives its clip", "[animation]")
{
    // Key times 0 and 1, translations (1, 2, 3) and (4, 5, 6), in one embedded buffer.
    const std::string gltf = R"({
  "asset": {"version": "2.0"},
  "nodes": [{"name": "hand"}],
  "buffers": [{"byteLength": 32, "uri": "data:application/octet-stream;base64,AAAAAAAAgD8AAIA/AAAAQAAAQEAAAIBAAACgQAAAwEA="}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 8}, {"buffer": 0, "byteOffset": 8, "byteLength": 24}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [1]},
    {"bufferView": 1, "componentType": 5126, "count": 2, "type": "VEC3"}],
  "animations": [{"name": "wave",
    "samplers": [{"input": 0, "output": 1, "interpolation": "LINEAR"}],
    "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]}]
})";
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    REQUIRE(loader.LoadASCIIFromString(&model, &error, &warning, gltf.data(), unsigned(gltf.size()), ""));
    CHECK(error.empty());
    // Checked with REQUIRE because animations[0] is used right after.
    REQUIRE(model.animations.size() == 1);
    MeshAnimation clip;
    clip.name = model.animations[0].name;
    clip.DeserializeFromGltf(model.animations[0], model);
    CHECK(clip.channelNames == std::vector<std::string>{"hand"});
    REQUIRE(clip.channelKeyframes.size() == 1);
    REQUIRE(TimesOf(clip.channelKeyframes[0]) == std::vector<float>{0.0f, 1.0f});
    // The file's z values 3 and 6 arrive negated, as in the builder tests, so the midpoint below
    // is (2.5, 3.5, -4.5).
    CheckVector(clip.channelKeyframes[0][0].transform.position, 1.0f, 2.0f, -3.0f);
    CheckVector(clip.channelKeyframes[0][1].transform.position, 4.0f, 5.0f, -6.0f);
    AnimationTransform half;
    REQUIRE(clip.GetTransform(half, std::string("hand"), 0.5f));
    CheckVector(half.position, 2.5f, 3.5f, -4.5f);
}

// Goes through the general object serializer instead of calling the clip's own functions, so the
// type must also be found again when reading.
TEST_CASE("A clip read back through the binary object form", "[animation]")
{
    scene_tests::RegistryScope registry;
    // Held as a pointer to the base type: the serializer is given the reflected type of this
    // pointer and its address, and has to discover the concrete class itself.
    std::shared_ptr<Object> root = std::make_shared<MeshAnimation>(SampleClip());
    BinarySerializerContext context;
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &root, context);
    const std::shared_ptr<Object> copy = BinarySerializer::ReadMainObject(context);
    // Succeeds only if the reader created a real MeshAnimation; a plain Object would give null
    // here.
    const auto* clip = dynamic_cast<const MeshAnimation*>(copy.get());
    REQUIRE(clip);
    CHECK(clip->name == "walk");
    CHECK(clip->channelNames == std::vector<std::string>{"hip", "knee"});
    REQUIRE(clip->channelKeyframes.size() == 2);
    REQUIRE(clip->channelKeyframes[0].size() == 2);
    CHECK(clip->channelKeyframes[0][1].transform.position.x == -2.0f);
    CHECK(clip->channelKeyframes[0][0].transform.rotation.w == 0.9f);
}
