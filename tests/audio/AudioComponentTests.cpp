// The source and listener components in a running scene: sounds that follow their object,
// gain and pitch re-applied each tick, finished sounds removed, disabling and destroying, and
// the listener turned with its object.

#include "AudioTestSupport.h"

#include "audio/AudioListenerComponent.h"
#include "audio/AudioSourceComponent.h"
#include "math/Quaternion.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/Transform.h"

#include <chrono>
#include <cmath>

using namespace audio_test;

namespace
{
/// A running scene with one object holding a transform, for the components under test.
struct SceneFixture
{
    // The object stays outside the scene until Add, so a test can set its position first.
    SceneFixture()
    {
        scene = scene_tests::MakeScene();
        object = std::make_shared<GameObject>();
        object->AddComponent<Transform>();
        REQUIRE(object->transform() != nullptr);
    }
    // Term runs before the members are destroyed, so the components shut down while the audio
    // device is still open.
    ~SceneFixture() { scene->Term(); }

    /// Adds a source component set up by the caller, then the object to the scene.
    template <class T>
    std::shared_ptr<T> Add(const std::shared_ptr<T>& component)
    {
        // The component goes on before the object enters the scene, so whatever the caller set,
        // such as clip and looping, is there when it is enabled. A later call just adds another
        // component to the object already in the scene.
        object->AddComponent(component);
        if (!object->GetScene())
            scene->AddGameObject(object);
        return component;
    }

    // The order of these members matters. They are destroyed from the bottom up, so object and
    // scene go before the device, and the device before the registry.
    scene_tests::RegistryScope registry;
    AudioDevice audio;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> object;
};

// Compares element by element with a tolerance, because turning by a rounded pi leaves small
// errors. Lists of different length are never near.
bool Near(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-5f)
            return false;
    return true;
}

std::vector<float> Orientation()
{
    // OpenAL writes six floats, the forward direction and then the up direction. The -99 start
    // value can't pass for a real answer if nothing is written.
    std::vector<float> values(6, -99.0f);
    alGetListenerfv(AL_ORIENTATION, values.data());
    return values;
}
} // namespace

TEST_CASE("A looping clip plays while enabled, follows its object and stops when disabled", "[audio]")
{
    SceneFixture f;
    auto source = std::make_shared<AudioSourceComponent>();
    source->clip = ShortClip();
    source->looping = true;
    f.object->transform()->SetPosition(qx::Vector3(4.0f, 5.0f, 6.0f));
    f.Add(source);
    REQUIRE(source->extraSources.size() == 1);
    const ALuint id = source->extraSources[0].sourceId;
    CHECK(source->extraSources[0].looping);
    // Position and direction are checked before any tick, so starting the sound must already have
    // placed it.
    CHECK(Source3f(id, AL_POSITION) == std::vector<float>{4.0f, 5.0f, 6.0f});
    CHECK(Source3f(id, AL_DIRECTION) == std::vector<float>{0.0f, 0.0f, 1.0f});

    // About 25 ms a loop: the sound goes on for more than ten loops, moving with its object.
    const auto start = std::chrono::steady_clock::now();
    int ticks = 0;
    bool followed = true;
    // Each poll is one tick: tick 3 moves the object to (3, 0, -3) and expects the source there.
    // The poll ends at the first mismatch or after 300 ms, and "followed" tells the two apart. The
    // id stays the same throughout, so a sound that was restarted on a new source would fail. The
    // exact comparison works because small whole numbers are exact in a float.
    const bool ranLong = PollUntil([&] {
        const float x = static_cast<float>(++ticks);
        f.object->transform()->SetPosition(qx::Vector3(x, 0.0f, -x));
        f.scene->Update();
        followed = followed && source->extraSources.size() == 1 && SourceState(id) == AL_PLAYING &&
                   Source3f(id, AL_POSITION) == std::vector<float>{x, 0.0f, -x};
        return !followed || std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300);
    });
    CHECK(ranLong);
    CHECK(followed);

    // A one-shot joins the looping clip in the same list, to show that disabling removes both
    // kinds.
    source->PlayOneShot(LongClip(), 1.0f, 1.0f, false);
    REQUIRE(source->extraSources.size() == 2);
    const ALuint second = source->extraSources[1].sourceId;
    source->SetEnabled(false);
    CHECK(source->extraSources.empty());
    CHECK_FALSE(alIsSource(id));
    CHECK_FALSE(alIsSource(second));

    // Enabling again starts the clip anew.
    source->SetEnabled(true);
    REQUIRE(source->extraSources.size() == 1);
    CHECK(SourceState(source->extraSources[0].sourceId) == AL_PLAYING);
}

TEST_CASE("A component's gain and pitch multiply its sounds' own, re-applied every tick", "[audio]")
{
    SceneFixture f;
    auto source = std::make_shared<AudioSourceComponent>();
    source->gain = 0.8f;
    f.Add(source);
    CHECK(source->extraSources.empty()); // no clip: nothing starts

    source->PlayOneShot(LongClip(), 0.5f, 2.0f, false);
    REQUIRE(source->extraSources.size() == 1);
    const ALuint id = source->extraSources[0].sourceId;
    // The component's gain times the sound's own: 0.8 * 0.5 = 0.4. The pitch of 2.0 comes through
    // unchanged as the component's own was left at its default.
    CHECK(SourceFloat(id, AL_GAIN) == Approx(0.4f));
    CHECK(SourceFloat(id, AL_PITCH) == Approx(2.0f));
    // Starts at -1 so that a query that writes nothing can't be taken for AL_FALSE, which is 0.
    ALint looping = -1;
    alGetSourcei(id, AL_LOOPING, &looping);
    CHECK(looping == AL_FALSE);

    source->gain = 1.0f;
    source->pitch = 0.5f;
    // Setting the fields doesn't touch OpenAL. The old gain holds until the next tick, which then
    // gives 1.0 * 0.5 = 0.5 for gain and 0.5 * 2.0 = 1.0 for pitch.
    CHECK(SourceFloat(id, AL_GAIN) == Approx(0.4f));
    f.scene->Update();
    CHECK(SourceFloat(id, AL_GAIN) == Approx(0.5f));
    CHECK(SourceFloat(id, AL_PITCH) == Approx(1.0f));
}

TEST_CASE("Of three sounds on a component the stopped one goes and the others are refreshed", "[audio]")
{
    SceneFixture f;
    auto source = f.Add(std::make_shared<AudioSourceComponent>());
    const auto clip = LongClip();
    for (int i = 0; i < 3; ++i)
        source->PlayOneShot(clip, 1.0f, 1.0f, false);
    REQUIRE(source->extraSources.size() == 3);
    // A copy, because the tick below changes the component's own list.
    const std::vector<AudioSystemIntermalExtraSourceInfo> before = source->extraSources;
    // Stopping the middle sound by hand stands for one that has played to its end, and has an
    // entry on either side of the one removed.
    alSourceStop(before[1].sourceId);

    f.object->transform()->SetPosition(qx::Vector3(7.0f, 8.0f, 9.0f));
    f.scene->Update();
    REQUIRE(source->extraSources.size() == 2);
    CHECK_FALSE(alIsSource(before[1].sourceId));
    for (const auto& entry : source->extraSources)
    {
        // The order of the remaining entries is left open. The inner parentheses are needed
        // because Catch can't take apart an expression with ||.
        CHECK((entry.sourceId == before[0].sourceId || entry.sourceId == before[2].sourceId));
        CHECK(Source3f(entry.sourceId, AL_POSITION) == std::vector<float>{7.0f, 8.0f, 9.0f});
    }
}

TEST_CASE("A source without a transform logs 'no transform' and still gets gain and pitch", "[audio]")
{
    scene_tests::RegistryScope registry;
    AudioDevice audio;
    assets_test::LogCapture log;
    auto object = std::make_shared<GameObject>();
    auto source = std::make_shared<AudioSourceComponent>();
    source->gain = 0.5f;
    // The object is not put into a scene, so nothing ticks the component and each logged line
    // comes from a call made here.
    object->AddComponent(source);
    source->PlayOneShot(LongClip(), 1.0f, 1.0f, true);
    REQUIRE(source->extraSources.size() == 1);
    const ALuint id = source->extraSources[0].sourceId;
    CHECK(log.CountExact("no transform") == 1);
    CHECK(SourceFloat(id, AL_GAIN) == Approx(0.5f));
    // No position was sent, so the source still has OpenAL's default, the origin.
    CHECK(Source3f(id, AL_POSITION) == std::vector<float>{0.0f, 0.0f, 0.0f});
    source->Update();
    CHECK(log.CountExact("no transform") == 2);
}

TEST_CASE("A component destroyed while disabled deletes the sounds it still holds", "[audio]")
{
    AudioDevice audio;
    ALuint id = 0;
    {
        // Never enabled: its OnDisable never runs.
        AudioSourceComponent source;
        source.PlayOneShot(LongClip(), 1.0f, 1.0f, true);
        REQUIRE(source.extraSources.size() == 1);
        id = source.extraSources[0].sourceId;
        CHECK(SourceState(id) == AL_PLAYING);

        // A copy takes the settings, never the sounds.
        AudioSourceComponent copy(source);
        // If a copy shared the list, both destructors would delete the same OpenAL sources.
        CHECK(copy.extraSources.empty());
        copy = source;
        CHECK(copy.extraSources.empty());
    }
    CHECK_FALSE(alIsSource(id));
}

TEST_CASE("The listener takes its object's position and orientation each tick", "[audio]")
{
    SceneFixture f;
    // Something else than the start values first, so the update is seen.
    const ALfloat elsewhere[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    alListenerfv(AL_ORIENTATION, elsewhere);
    auto listener = std::make_shared<AudioListenerComponent>();
    listener->gain = 0.75f;
    f.Add(listener);

    f.scene->Update();
    // An object that isn't rotated listens along negative z with y up.
    CHECK(Near(Orientation(), {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f}));
    ALfloat gain = 0.0f;
    alGetListenerf(AL_GAIN, &gain);
    CHECK(gain == 0.75f);

    // The angle is in radians. Half a turn about y takes forward from -z to +z and leaves up as it
    // was.
    f.object->transform()->SetRotation(qx::Quaternion::FromAngleAxis(3.14159265f, qx::Vector3(0.0f, 1.0f, 0.0f)));
    f.object->transform()->SetPosition(qx::Vector3(3.0f, -2.0f, 10.0f));
    f.scene->Update();
    CHECK(Near(Orientation(), {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f}));
    std::vector<float> position(3, 0.0f);
    alGetListenerfv(AL_POSITION, position.data());
    CHECK(position == std::vector<float>{3.0f, -2.0f, 10.0f});

    SECTION("without a transform it logs and leaves the listener as it was")
    {
        assets_test::LogCapture log;
        auto bare = std::make_shared<GameObject>();
        auto bareListener = std::make_shared<AudioListenerComponent>();
        bare->AddComponent(bareListener);
        // Called by hand, as this object is in no scene. The listener is one state for the whole
        // context, so the values set through the other object must still be there.
        bareListener->Update();
        CHECK(log.CountExact("no transform") == 1);
        alGetListenerfv(AL_POSITION, position.data());
        CHECK(position == std::vector<float>{3.0f, -2.0f, 10.0f});
        CHECK(Near(Orientation(), {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f}));
    }
}
