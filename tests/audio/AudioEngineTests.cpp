// Audio across engine lifetimes: each run opens the device, plays clips, one-shots and
// component sounds, and leaves no source or buffer behind when it ends.

#include "AudioTestSupport.h"

#include "assets/AssetDatabase.h"
#include "audio/AudioSourceComponent.h"
#include "app/EngineTestSupport.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Transform.h"

#include <algorithm>

using namespace audio_test;

namespace
{
/// What the audio of one run made, and what the check before the device closes found.
struct AudioJournal
{
    // Plain ids, not pointers, so the journal itself keeps no clip or component alive.
    std::vector<uint32_t> sources;
    std::vector<uint32_t> buffers;
    bool checkedBeforeClose = false;
    // The counts start at -1 so that a check that never ran can't look like zero left alive.
    int sourcesAlive = -1;
    int buffersAlive = -1;
};

// One journal shared by the test and the system below, which the engine creates itself and which
// therefore can't be handed a reference.
AudioJournal& Journal()
{
    static AudioJournal journal;
    return journal;
}

/// Ends right before AudioSystemInternal (same update order, registered after it), when
/// every other system but the device's is gone, and counts what is still alive.
class LastBeforeDeviceCloses : public System<LastBeforeDeviceCloses>
{
public:
    static constexpr int32_t updateOrder = AudioSystemInternal::updateOrder;
    void Term() override
    {
        AudioJournal& journal = Journal();
        // Without a current context alIsSource and alIsBuffer can't confirm anything, and counts
        // of zero would prove nothing. The test therefore requires this flag as well.
        journal.checkedBeforeClose = audioInited && alcGetCurrentContext() != nullptr;
        journal.sourcesAlive = static_cast<int>(
            std::count_if(journal.sources.begin(), journal.sources.end(), [](uint32_t s) { return alIsSource(s); }));
        journal.buffersAlive = static_cast<int>(
            std::count_if(journal.buffers.begin(), journal.buffers.end(), [](uint32_t b) { return alIsBuffer(b); }));
    }
};
} // namespace

TEST_CASE("Two engine lifetimes each open and close the device and leave no source or buffer", "[audio]")
{
    engine_tests::ScratchWorkingFolder folder("audio_lifetimes");
    // Audio on, no window.
    folder.WriteFile("config.yaml", "headless: false\nrenderer: Noop\nonlyLuaConsoleLogs: true\nenableSettingsSave: false\n"
                                    "launchInEditMode: false\nmountAssets: [assets]\nmountLibraries: [library]\n");
    folder.WriteFile("assets/sounds/shot.wav", MonoWav16(8000, 400));
    // Declared outside the loop, so the probe is registered for both lifetimes. Being one place
    // after AudioSystemInternal makes it end just before it.
    engine_tests::ScopedSystemRegistration<LastBeforeDeviceCloses> probe(
        "LastBeforeDeviceCloses", SystemRegistrationOrder::Of("AudioSystemInternal") + 1);

    // The second round shows that the first one closed cleanly enough for the device to be opened
    // again.
    for (int lifetime = 0; lifetime < 2; ++lifetime)
    {
        INFO("lifetime " << lifetime);
        // Ids from the previous lifetime must not be counted, as OpenAL may give out the same
        // numbers again.
        Journal() = AudioJournal();
        {
            engine_tests::EngineRun run;
            REQUIRE(run.Initialize());
            REQUIRE(audioInited);
            REQUIRE(AudioSystemInternal::Get() != nullptr);
            CHECK(AudioSystemInternal::Get()->device != nullptr);
            REQUIRE(AudioSystem::Get() != nullptr);
            CHECK(AudioSystem::Get()->oneShotSources.empty());
            run.Tick(true);
            {
                // This inner block drops the test's own pointers before Terminate. A clip still
                // held here would outlive the engine's shutdown and keep its buffer from being
                // released in time.
                const std::shared_ptr<Scene> scene = SceneManager::Get()->GetCurrentScene();
                REQUIRE(scene != nullptr);
                std::shared_ptr<AudioClip> clip = AssetDatabase::Get()->Load<AudioClip>("sounds/shot.wav");
                REQUIRE(clip != nullptr);
                REQUIRE(alIsBuffer(clip->buffer));
                Journal().buffers.push_back(clip->buffer);

                auto object = std::make_shared<GameObject>();
                object->AddComponent<Transform>();
                auto source = std::make_shared<AudioSourceComponent>();
                source->clip = clip;
                source->looping = true;
                object->AddComponent(source);
                scene->AddGameObject(object);
                REQUIRE(source->extraSources.size() == 1);
                Journal().sources.push_back(source->extraSources[0].sourceId);

                // A reload while the looping sound holds the old buffer.
                AssetDatabase::Get()->ReDeserialize("sounds/shot.wav");
                REQUIRE(AssetDatabase::Get()->Load<AudioClip>("sounds/shot.wav") == clip);
                REQUIRE(alIsBuffer(clip->buffer));
                Journal().buffers.push_back(clip->buffer);

                // The component's sound and this one-shot belong to different owners, and each has
                // to clean up its own source.
                AudioSystem::Get()->PlayOneShot(clip, qx::Vector3(), 1.0f, 1.0f);
                REQUIRE(AudioSystem::Get()->oneShotSources.size() == 1);
                Journal().sources.push_back(AudioSystem::Get()->oneShotSources[0].sourceId);
            }
            run.Tick(true);
            run.Terminate();
            CHECK_FALSE(audioInited);
            CHECK(alcGetCurrentContext() == nullptr);
        }
        const AudioJournal& journal = Journal();
        CHECK(journal.checkedBeforeClose);
        // Two ids of each kind must have been recorded, or the zero counts below could come from
        // empty lists.
        CHECK(journal.sources.size() == 2);
        CHECK(journal.buffers.size() == 2);
        CHECK(journal.sourcesAlive == 0);
        CHECK(journal.buffersAlive == 0);
    }
}
