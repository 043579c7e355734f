// The binary clip record (an animation clip in a model's library copy). Seeds: the record the
// clip writer makes of a small clip.

#include "FuzzSupport.h"

#include "mesh/MeshAnimation.h"
#include "serialization/BinarySerializer.h"

#include <vector>

namespace
{
std::vector<qx_fuzz::Seed> MakeSeeds()
{
    MeshAnimation clip;
    clip.name = "walk";
    clip.channelNames = {"hip", "knee", "foot"};
    clip.channelKeyframes.resize(3);
    // Keys fall at 0, 0.25, 0.5 and 0.75. "hip" gets all four, "foot" the first two, and "knee"
    // stays empty, so the record covers a full, a short and an empty channel.
    for (int k = 0; k < 4; ++k)
    {
        AnimationKeyframe key;
        key.time = 0.25f * float(k);
        key.transform.position = qx::Vector3(float(k), 0.0f, 1.0f);
        clip.channelKeyframes[0].push_back(key);
        if (k < 2)
            clip.channelKeyframes[2].push_back(key);
    }
    std::vector<qx_fuzz::Seed> seeds(1);
    seeds[0].name = "walk";
    clip.WriteRecord(seeds[0].bytes);
    return seeds;
}
} // namespace

QX_FUZZ_INITIALIZE_WITH_SEEDS(&MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    BinarySerializerContext context;
    context.buffer = RawBinaryBuffer(bytes.data(), bytes.size());
    BinarySerializer serializer(&context);
    MeshAnimation clip;
    // Only a clip that was read successfully is sampled. For the seed, 0.3 lies between the second
    // and third key of "hip", past the last key of "foot", and in "knee" there is no key at all.
    if (clip.Deserialize(serializer))
    {
        AnimationTransform transform;
        for (size_t c = 0; c < clip.channelKeyframes.size(); ++c)
            clip.GetTransform(transform, int(c), 0.3f);
        clip.GetDuration();
    }
    return 0;
}
