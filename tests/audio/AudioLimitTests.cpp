// Sounds past a small source limit. OpenAL Soft reads its configuration once per process, so
// this case is hidden from the other entries and runs in the "audio-limits" CTest entry,
// whose ALSOFT_CONF allows eight sources.

#include "AudioTestSupport.h"

#include <algorithm>
#include <cstdlib>

using namespace audio_test;

TEST_CASE("With eight sources, 20 one-shots in one tick play 8 and refuse 12 with one warning", "[.][audio-limits]")
{
    const char* conf = std::getenv("ALSOFT_CONF");
    REQUIRE(conf != nullptr);
    REQUIRE(std::string(conf).find("sources8.conf") != std::string::npos);

    AudioDevice audio;
    REQUIRE(audioInited);
    const auto clip = ShortClip();
    assets_test::LogCapture log;
    for (int i = 0; i < 20; ++i)
        audio.system->PlayOneShot(clip, qx::Vector3(static_cast<float>(i), 0.0f, 0.0f), 1.0f, 1.0f);
    const std::vector<AudioSystemIntermalExtraSourceInfo> playing = audio.system->oneShotSources;
    CHECK(playing.size() == 8);
    CHECK(std::none_of(playing.begin(), playing.end(), [](const auto& e) { return e.sourceId == 0; }));
    CHECK(log.Count(LogLevel::Warning) == 1);
    CHECK(log.Count(LogLevel::Warning, "OpenAL refused a new source") == 1);

    // Once they have ended their sources are free again.
    for (const auto& entry : playing)
        REQUIRE(WaitStopped(entry.sourceId));
    audio.system->Update();
    CHECK(audio.system->oneShotSources.empty());
    for (int i = 0; i < 8; ++i)
        audio.system->PlayOneShot(clip, qx::Vector3(), 1.0f, 1.0f);
    CHECK(audio.system->oneShotSources.size() == 8);
    CHECK(log.Count(LogLevel::Warning) == 1);
    for (const auto& entry : audio.system->oneShotSources)
        CHECK(SourceState(entry.sourceId) != 0);
}
