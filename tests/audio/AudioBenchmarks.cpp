// The cost of keeping component sounds at their objects: one fixed tick of 250 enabled
// source components with one looping sound each, against the same OpenAL calls made in a
// plain loop over 250 sources. Divide by 250 for the cost of one source.

#include "AudioTestSupport.h"

#include "audio/AudioSourceComponent.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/Transform.h"

using namespace audio_test;

TEST_CASE("Audio source components: one fixed tick of 250 looping sounds", "[audio][!benchmark]")
{
    constexpr int kSources = 250;
    scene_tests::RegistryScope registry;
    AudioDevice audio;
    REQUIRE(audioInited);
    const auto clip = LongClip();

    std::shared_ptr<Scene> scene = scene_tests::MakeScene();
    std::vector<std::shared_ptr<AudioSourceComponent>> components;
    for (int i = 0; i < kSources; ++i)
    {
        auto object = std::make_shared<GameObject>();
        object->AddComponent<Transform>();
        object->transform()->SetPosition(qx::Vector3(static_cast<float>(i), 0.0f, 1.0f));
        auto source = std::make_shared<AudioSourceComponent>();
        object->AddComponent(source);
        scene->AddGameObject(object);
        source->PlayOneShot(clip, 1.0f, 1.0f, true);
        REQUIRE(source->extraSources.size() == 1);
        components.push_back(source);
    }

    BENCHMARK("scene fixed tick (250 transforms and 250 source components)")
    {
        scene->Update();
    };
    BENCHMARK("250 AudioSourceComponent::Update calls")
    {
        for (const auto& component : components)
            component->Update();
    };

    // The same calls on sources of their own, positions from a plain array.
    std::vector<ALuint> raw(kSources);
    for (int i = 0; i < kSources; ++i)
        raw[static_cast<size_t>(i)] = components[static_cast<size_t>(i)]->extraSources[0].sourceId;
    std::vector<qx::Vector3> positions(kSources);
    BENCHMARK("plain loop of the same OpenAL calls on 250 sources")
    {
        int playing = 0;
        for (size_t i = 0; i < raw.size(); ++i)
        {
            ALint state = AL_STOPPED;
            alGetSourcei(raw[i], AL_SOURCE_STATE, &state);
            playing += state == AL_PLAYING ? 1 : 0;
            alSourcef(raw[i], AL_PITCH, 1.0f);
            alSourcef(raw[i], AL_GAIN, 1.0f);
            alSource3f(raw[i], AL_POSITION, positions[i].x, positions[i].y, positions[i].z);
            alSource3f(raw[i], AL_DIRECTION, 0.0f, 0.0f, 1.0f);
            alSource3f(raw[i], AL_VELOCITY, 0.0f, 0.0f, 0.0f);
            alSourcei(raw[i], AL_LOOPING, AL_TRUE);
        }
        return playing;
    };
    for (const auto& component : components)
        CHECK(component->extraSources.size() == 1);
    scene->Term();
}
