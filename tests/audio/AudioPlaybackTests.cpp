// The device and one-shot sounds: the listener's start values, sounds that end and are
// deleted, sources OpenAL refuses, and the end of a run with sounds still playing.

#include "AudioTestSupport.h"

#include "audio/AudioSourceComponent.h"

#include <algorithm>

using namespace audio_test;

namespace
{
// The -99 fill marks floats that OpenAL did not write: a failed query leaves them in place, and no
// expected listener value equals them. OpenAL is not told how long the storage is, so count must
// match the property: 3 for position and velocity, 6 for orientation.
std::vector<float> ListenerVector(ALenum property, int count)
{
    std::vector<float> values(static_cast<size_t>(count), -99.0f);
    alGetListenerfv(property, values.data());
    return values;
}
} // namespace

TEST_CASE("The device opens with the listener at its start values and closes at Term", "[audio]")
{
    {
        // The inner scope makes the device's destructor, and with it both Term calls, run before
        // the last two checks of the test.
        AudioDevice audio;
        REQUIRE(audio.initResult);
        REQUIRE(audioInited);
        CHECK(audio.internal->device != nullptr);
        CHECK(audio.internal->context != nullptr);
        // The context must be current, not merely created, because al* calls such as the listener
        // queries below act on the current context.
        CHECK(alcGetCurrentContext() == reinterpret_cast<ALCcontext*>(audio.internal->context));
        CHECK(ListenerVector(AL_POSITION, 3) == std::vector<float>{0.0f, 0.0f, 1.0f});
        CHECK(ListenerVector(AL_VELOCITY, 3) == std::vector<float>{0.0f, 0.0f, 0.0f});
        // The six floats are two vectors: the first three are the view direction (0, 0, -1), the
        // last three the up direction (0, 1, 0).
        CHECK(ListenerVector(AL_ORIENTATION, 6) == std::vector<float>{0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f});
        // No distance model is set: OpenAL's default holds.
        CHECK(alGetInteger(AL_DISTANCE_MODEL) == AL_INVERSE_DISTANCE_CLAMPED);
    }
    CHECK_FALSE(audioInited);
    CHECK(alcGetCurrentContext() == nullptr);
}

TEST_CASE("A one-shot plays at its point and is deleted in the first update after it ended", "[audio]")
{
    AudioDevice audio;
    const auto clip = ShortClip();
    audio.system->PlayOneShot(clip, qx::Vector3(1.0f, 2.0f, 3.0f), 0.25f, 1.5f);
    REQUIRE(audio.system->oneShotSources.size() == 1);
    // A copy, not a reference: the update further down removes the list's element, and the id is
    // still needed to ask OpenAL whether the source is gone.
    const AudioSystemIntermalExtraSourceInfo entry = audio.system->oneShotSources[0];
    CHECK(entry.sourceId != 0);
    CHECK(entry.gain == 0.25f);
    CHECK(entry.pitch == 1.5f);
    CHECK_FALSE(entry.looping);
    // Gain 0.25 and pitch 1.5 have exact binary forms, so the values read back can be compared
    // without a tolerance.
    CHECK(SourceFloat(entry.sourceId, AL_GAIN) == 0.25f);
    CHECK(SourceFloat(entry.sourceId, AL_PITCH) == 1.5f);
    CHECK(Source3f(entry.sourceId, AL_POSITION) == std::vector<float>{1.0f, 2.0f, 3.0f});
    ALint buffer = 0;
    alGetSourcei(entry.sourceId, AL_BUFFER, &buffer);
    CHECK(static_cast<uint32_t>(buffer) == clip->buffer);

    // Still playing: an update keeps it.
    if (SourceState(entry.sourceId) == AL_PLAYING)
    {
        audio.system->Update();
        CHECK(audio.system->oneShotSources.size() == 1);
    }
    REQUIRE(WaitStopped(entry.sourceId));
    // A source that has stopped still exists in OpenAL. Deleting it is the job of the next update,
    // which also drops its list entry.
    CHECK(alIsSource(entry.sourceId));
    audio.system->Update();
    CHECK(audio.system->oneShotSources.empty());
    CHECK_FALSE(alIsSource(entry.sourceId));

    // A null clip plays nothing.
    audio.system->PlayOneShot(nullptr, qx::Vector3(), 1.0f, 1.0f);
    CHECK(audio.system->oneShotSources.empty());
}

TEST_CASE("Of three one-shots with the first and third stopped only the second stays, untouched", "[audio]")
{
    AudioDevice audio;
    const auto clip = LongClip();
    // Each sound gets its own values, so the survivor can be told from its neighbours: for i = 1
    // the gain is 0.5 + 1 = 1.5, the pitch 1 + 1 = 2 and the position (1, 0, 0).
    for (int i = 0; i < 3; ++i)
        audio.system->PlayOneShot(clip, qx::Vector3(static_cast<float>(i), 0.0f, 0.0f), 0.5f + i, 1.0f + i);
    REQUIRE(audio.system->oneShotSources.size() == 3);
    // The ids are copied before the update because two of these entries will have left the list
    // when they are checked.
    const std::vector<AudioSystemIntermalExtraSourceInfo> before = audio.system->oneShotSources;
    // Stopping both ends of the list makes the middle entry move to the front, so a removal that
    // skips or mixes up entries shows.
    alSourceStop(before[0].sourceId);
    alSourceStop(before[2].sourceId);

    audio.system->Update();
    REQUIRE(audio.system->oneShotSources.size() == 1);
    const AudioSystemIntermalExtraSourceInfo& left = audio.system->oneShotSources[0];
    CHECK(left.sourceId == before[1].sourceId);
    CHECK(left.gain == 1.5f);
    CHECK(left.pitch == 2.0f);
    CHECK(SourceState(left.sourceId) == AL_PLAYING);
    CHECK(SourceFloat(left.sourceId, AL_GAIN) == 1.5f);
    CHECK(Source3f(left.sourceId, AL_POSITION) == std::vector<float>{1.0f, 0.0f, 0.0f});
    CHECK_FALSE(alIsSource(before[0].sourceId));
    CHECK_FALSE(alIsSource(before[2].sourceId));
}

TEST_CASE("Term deletes the sources of sounds still playing", "[audio]")
{
    AudioDevice audio;
    const auto clip = LongClip();
    for (int i = 0; i < 4; ++i)
        audio.system->PlayOneShot(clip, qx::Vector3(), 1.0f, 1.0f);
    const std::vector<AudioSystemIntermalExtraSourceInfo> playing = audio.system->oneShotSources;
    REQUIRE(playing.size() == 4);
    // Term is called by hand while the context is still open, since alIsSource needs a current
    // context to answer. The device's destructor calls it again, so Term has to accept an already
    // empty list.
    audio.system->Term();
    CHECK(audio.system->oneShotSources.empty());
    for (const auto& entry : playing)
        CHECK_FALSE(alIsSource(entry.sourceId));
}

TEST_CASE("Past OpenAL's source limit sounds are refused, unlisted, with one warning per run", "[audio]")
{
    AudioDevice audio;
    const auto clip = LongClip();
    assets_test::LogCapture log;

    // OpenAL Soft gives 256 sources unless configured otherwise.
    for (int i = 0; i < 300; ++i)
        audio.system->PlayOneShot(clip, qx::Vector3(), 1.0f, 1.0f);
    // 300 requests against 256 sources leave 44 refusals, which together log a single warning.
    std::vector<AudioSystemIntermalExtraSourceInfo> listed = audio.system->oneShotSources;
    CHECK(listed.size() == 256);
    // OpenAL does not use 0 as the name of a source, so an entry with id 0 would be a refused
    // sound that was listed anyway.
    CHECK(std::none_of(listed.begin(), listed.end(), [](const auto& e) { return e.sourceId == 0; }));
    CHECK(log.Count(LogLevel::Warning, "OpenAL refused a new source") == 1);

    // A component is refused the same way, in the same run of refusals.
    AudioSourceComponent component;
    component.PlayOneShot(clip, 1.0f, 1.0f, false);
    CHECK(component.extraSources.empty());
    // The count is still 1 after the component's refusal, so the component and the system share
    // the state that decides whether to warn.
    CHECK(log.Count(LogLevel::Warning) == 1);

    // Refused sounds are not waited for: the list stays as long as the playing sounds.
    audio.system->Update();
    CHECK(audio.system->oneShotSources.size() == 256);

    // Once one ends a new sound plays, and the next run of refusals warns again.
    alSourceStop(listed[10].sourceId);
    // Stopping a source does not give it back. The update deletes it, which takes the list from
    // 256 to 255 and makes room for one new sound.
    audio.system->Update();
    CHECK(audio.system->oneShotSources.size() == 255);
    audio.system->PlayOneShot(clip, qx::Vector3(), 1.0f, 1.0f);
    CHECK(audio.system->oneShotSources.size() == 256);
    // The success just before ended the first run of refusals. Of these two refusals the first
    // therefore warns and the second stays silent, for 2 warnings in total.
    audio.system->PlayOneShot(clip, qx::Vector3(), 1.0f, 1.0f);
    audio.system->PlayOneShot(clip, qx::Vector3(), 1.0f, 1.0f);
    CHECK(audio.system->oneShotSources.size() == 256);
    CHECK(log.Count(LogLevel::Warning, "OpenAL refused a new source") == 2);
}

TEST_CASE("A source whose state cannot be read counts as stopped", "[audio]")
{
    AudioDevice audio;
    const auto clip = LongClip();
    audio.system->PlayOneShot(clip, qx::Vector3(), 1.0f, 1.0f);
    audio.system->PlayOneShot(clip, qx::Vector3(), 1.0f, 1.0f);
    AudioSourceComponent component;
    component.PlayOneShot(clip, 1.0f, 1.0f, true);
    REQUIRE(audio.system->oneShotSources.size() == 2);
    REQUIRE(component.extraSources.size() == 1);

    // Deleted behind the lists' backs: the state query fails on them.
    ALuint gone[2] = {audio.system->oneShotSources[0].sourceId, component.extraSources[0].sourceId};
    alDeleteSources(2, gone);
    // Shows that the deletion itself succeeded and leaves no error pending, so errors raised
    // during the updates come from queries on the deleted ids.
    REQUIRE(alGetError() == AL_NO_ERROR);
    audio.system->Update();
    component.Update();
    REQUIRE(audio.system->oneShotSources.size() == 1);
    // The surviving entry has to be the second sound, whose source still exists, and not the one
    // deleted above.
    CHECK(audio.system->oneShotSources[0].sourceId != gone[0]);
    CHECK(component.extraSources.empty());
}
