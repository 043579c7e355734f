// The game's sounds, synthesised here and committed under assets/sounds/ as 16-bit mono PCM
// WAV files at 22,050 Hz (mono, so that OpenAL places them in the world): three shots, three
// footsteps, two zombie steps, three zombie deaths, a bullet hitting a wall, one hitting flesh
// and an explosion. Each is shaped noise and swept tones under an envelope, freed of its DC
// offset and scaled to a peak of -1.4 dBFS.

#include "GameContent.h"

#include "../../audio/AudioTestSupport.h"

#include <functional>

namespace game_content
{
namespace
{
constexpr int kRate = 22050;
constexpr float kTau = 6.2831853f;
/// The peak every sound is scaled to (-1.4 dBFS).
constexpr float kPeak = 0.85f;

/// A one-pole low-pass filter; cutoff in Hz.
class LowPass
{
public:
    explicit LowPass(float cutoff) : a(1.0f - std::exp(-kTau * cutoff / kRate)) {}
    float operator()(float x) { return y += a * (x - y); }
    void SetCutoff(float cutoff) { a = 1.0f - std::exp(-kTau * cutoff / kRate); }

private:
    float a, y = 0.0f;
};

/// A state-variable band-pass filter; centre in Hz, q above 0.5.
class BandPass
{
public:
    BandPass(float centre, float q) : f(2.0f * std::sin(3.14159265f * centre / kRate)), damping(1.0f / q) {}
    float operator()(float x)
    {
        low += f * band;
        const float high = x - low - damping * band;
        band += f * high;
        return band;
    }

private:
    float f, damping, low = 0.0f, band = 0.0f;
};

/// A sound of seconds length made sample by sample: fill(t, noise) gives the value at t seconds.
std::vector<float> Synth(float seconds, ContentRandom& random, const std::function<float(float, float)>& fill)
{
    std::vector<float> samples(size_t(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = fill(float(i) / kRate, float(random.Range(-1.0, 1.0)));
    return samples;
}

/// Short fades at both ends, the mean taken out, the peak scaled to kPeak.
std::vector<int16_t> Finish(std::vector<float> samples)
{
    const size_t fade = std::min<size_t>(64, samples.size() / 4);
    for (size_t i = 0; i < fade; ++i)
    {
        const float f = float(i) / float(fade);
        samples[i] *= f;
        samples[samples.size() - 1 - i] *= f;
    }
    double mean = 0.0;
    for (float s : samples)
        mean += s;
    mean /= double(samples.size());
    float peak = 0.0f;
    for (float& s : samples)
    {
        s -= float(mean);
        peak = std::max(peak, std::fabs(s));
    }
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = int16_t(std::lround(samples[i] / peak * kPeak * 32767.0f));
    return out;
}

/// The bytes of a 16-bit mono PCM WAV file of the samples.
std::string Wav(const std::vector<int16_t>& samples)
{
    std::string out;
    const auto u16 = [&](uint32_t v) {
        out.push_back(char(v & 0xFF));
        out.push_back(char((v >> 8) & 0xFF));
    };
    const auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    out += "RIFF";
    u32(36 + dataSize);
    out += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(dataSize);
    for (int16_t s : samples)
        u16(uint16_t(s));
    return out;
}

/// A gun shot: a crack of bright noise, a darker roar and a falling thump.
std::vector<float> Shot(int variant)
{
    ContentRandom random(300 + uint64_t(variant));
    LowPass roar(2500.0f - 500.0f * float(variant));
    const float decay = 0.05f + 0.015f * float(variant);
    float phase = 0.0f;
    return Synth(0.4f + 0.05f * float(variant), random, [&](float t, float noise) {
        const float crack = t < 0.006f ? noise : 0.0f;
        const float body = roar(noise) * 2.5f * std::exp(-t / decay);
        phase += kTau * (140.0f * std::exp(-t * 12.0f) + 45.0f) / kRate;
        const float thump = std::sin(phase) * std::exp(-t / 0.08f);
        return crack + body + thump * 0.8f;
    });
}

/// A footstep on gravel: a soft thud and a brief crunch.
std::vector<float> Footstep(int variant)
{
    ContentRandom random(310 + uint64_t(variant));
    LowPass thud(300.0f + 60.0f * float(variant));
    BandPass crunch(2200.0f + 400.0f * float(variant), 1.5f);
    float phase = 0.0f;
    return Synth(0.14f + 0.02f * float(variant), random, [&](float t, float noise) {
        phase += kTau * 85.0f / kRate;
        const float low = (thud(noise) * 3.0f + std::sin(phase) * 0.6f) * std::exp(-t / 0.025f);
        const float high = crunch(noise) * std::exp(-std::fabs(t - 0.02f) / 0.012f) * 0.8f;
        return low + high;
    });
}

/// A zombie's dragging step: a scrape swelling and fading, then a heavy thud.
std::vector<float> ZombieStep(int variant)
{
    ContentRandom random(320 + uint64_t(variant));
    BandPass scrape(900.0f + 300.0f * float(variant), 0.9f);
    LowPass thud(220.0f);
    float phase = 0.0f;
    return Synth(0.24f + 0.03f * float(variant), random, [&](float t, float noise) {
        const float swell = std::sin(3.14159265f * std::min(1.0f, t / 0.14f));
        phase += kTau * 65.0f / kRate;
        const float hit = t > 0.12f ? (thud(noise) * 3.0f + std::sin(phase)) * std::exp(-(t - 0.12f) / 0.035f) : 0.0f;
        return scrape(noise) * swell * 0.9f + hit;
    });
}

/// A zombie's dying groan: a buzzing voice falling in pitch through two formants, with a gurgle.
std::vector<float> ZombieDeath(int variant)
{
    ContentRandom random(330 + uint64_t(variant));
    BandPass formantA(600.0f + 80.0f * float(variant), 4.0f), formantB(1200.0f - 100.0f * float(variant), 5.0f);
    LowPass gurgle(400.0f);
    const float length = 0.9f + 0.15f * float(variant);
    const float start = 170.0f + 25.0f * float(variant);
    float phase = 0.0f;
    return Synth(length, random, [&](float t, float noise) {
        const float pitch = start * (1.0f - 0.55f * t / length) * (1.0f + 0.03f * std::sin(kTau * 6.0f * t));
        phase += pitch / kRate;
        phase -= std::floor(phase);
        const float voice = 2.0f * phase - 1.0f; // sawtooth
        const float envelope = std::min(1.0f, t / 0.05f) * std::pow(1.0f - t / length, 0.7f);
        const float wobble = 0.6f + 0.4f * std::sin(kTau * 11.0f * t);
        return (formantA(voice) + 0.7f * formantB(voice) + gurgle(noise) * 1.5f * wobble) * envelope;
    });
}

/// A bullet striking a wall: a click and a falling metallic ping.
std::vector<float> HitWall()
{
    ContentRandom random(340);
    BandPass grit(4000.0f, 1.2f);
    float phase = 0.0f;
    return Synth(0.16f, random, [&](float t, float noise) {
        phase += kTau * (3200.0f - 6000.0f * t) / kRate;
        const float click = t < 0.004f ? noise : 0.0f;
        return click + grit(noise) * 2.0f * std::exp(-t / 0.015f) + std::sin(phase) * 0.4f * std::exp(-t / 0.05f);
    });
}

/// A bullet striking flesh: a wet, dull thud.
std::vector<float> HitFlesh()
{
    ContentRandom random(350);
    LowPass body(500.0f);
    BandPass splash(1400.0f, 2.0f);
    float phase = 0.0f;
    return Synth(0.18f, random, [&](float t, float noise) {
        phase += kTau * (130.0f - 200.0f * t) / kRate;
        return (body(noise) * 3.0f + std::sin(phase) * 0.7f) * std::exp(-t / 0.03f) + splash(noise) * std::exp(-t / 0.06f) * 0.6f;
    });
}

/// A grenade's blast: a roaring boom darkening as it fades, a deep rumble and crackles.
std::vector<float> Explosion()
{
    ContentRandom random(360);
    ContentRandom crackles(361);
    LowPass roar(3000.0f);
    float phase = 0.0f, crackle = 0.0f;
    return Synth(1.4f, random, [&](float t, float noise) {
        roar.SetCutoff(3000.0f * std::exp(-t * 3.0f) + 150.0f);
        phase += kTau * (60.0f * std::exp(-t * 1.5f) + 25.0f) / kRate;
        if (crackles.Unit() < 0.002 * std::exp(-t * 2.0))
            crackle = 1.0f;
        crackle *= 0.97f;
        const float envelope = std::min(1.0f, t / 0.004f) * std::exp(-t / 0.35f);
        return (roar(noise) * 3.0f + std::sin(phase) * 0.9f) * envelope + crackle * noise * 0.5f;
    });
}
} // namespace

/// The sound files.
Files SoundFiles()
{
    Files files;
    const auto add = [&](const std::string& name, const std::vector<float>& samples) { files.emplace_back("sounds/" + name + ".wav", Wav(Finish(samples))); };
    for (int i = 0; i < 3; ++i)
        add("shot" + std::to_string(i + 1), Shot(i));
    for (int i = 0; i < 3; ++i)
        add("footstep" + std::to_string(i + 1), Footstep(i));
    for (int i = 0; i < 2; ++i)
        add("zombieStep" + std::to_string(i + 1), ZombieStep(i));
    for (int i = 0; i < 3; ++i)
        add("zombieDeath" + std::to_string(i + 1), ZombieDeath(i));
    add("bulletHitWall", HitWall());
    add("bulletHitFlesh", HitFlesh());
    add("explosion", Explosion());
    return files;
}
} // namespace game_content

namespace
{
using namespace game_content;

uint32_t U32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}
uint16_t U16(const std::string& bytes, size_t at)
{
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}
} // namespace

TEST_CASE("The committed game content: sounds are the generator's and import as mono 16-bit clips", "[game]")
{
    const Files files = SoundFiles();
    CheckCommitted("sounds", files);
    REQUIRE(files.size() == 14);

    audio_test::AudioDevice audio;
    REQUIRE(audioInited);
    audio_test::ClipWorkspace w("game_content_sounds");
    for (const auto& [path, bytes] : files)
    {
        INFO(path);
        // The file as written: a canonical 44-byte header over 16-bit mono samples at 22,050 Hz.
        REQUIRE(bytes.size() > 44);
        CHECK(bytes.compare(0, 4, "RIFF") == 0);
        CHECK(U16(bytes, 20) == 1);
        CHECK(U16(bytes, 22) == 1);
        CHECK(U32(bytes, 24) == 22050u);
        CHECK(U16(bytes, 34) == 16);
        CHECK(bytes.compare(36, 4, "data") == 0);
        const uint32_t dataSize = U32(bytes, 40);
        REQUIRE(dataSize == bytes.size() - 44);
        const double seconds = double(dataSize / 2) / 22050.0;
        CHECK(seconds >= 0.05);
        CHECK(seconds <= 1.5);

        // Below -1 dBFS, no DC offset above 1 %, and not silent.
        double sum = 0.0, squares = 0.0;
        int peak = 0;
        for (uint32_t i = 0; i < dataSize / 2; ++i)
        {
            const int s = int16_t(U16(bytes, 44 + size_t(i) * 2));
            sum += s;
            squares += double(s) * s;
            peak = std::max(peak, std::abs(s));
        }
        const double count = double(dataSize / 2);
        CHECK(peak <= int(32767 * 0.891));
        CHECK(std::fabs(sum / count) / 32768.0 < 0.01);
        CHECK(std::sqrt(squares / count) / 32768.0 > 0.03);

        // Imported through the asset database into an OpenAL buffer of the same format.
        const std::shared_ptr<AudioClip> clip = w.WriteAndLoad(path, bytes);
        REQUIRE(clip);
        REQUIRE(clip->buffer != AudioSystemInternal::kNoBuffer);
        CHECK(audio_test::BufferInt(clip->buffer, AL_FREQUENCY) == 22050);
        CHECK(audio_test::BufferInt(clip->buffer, AL_BITS) == 16);
        CHECK(audio_test::BufferInt(clip->buffer, AL_CHANNELS) == 1);
        CHECK(audio_test::BufferInt(clip->buffer, AL_SIZE) == ALint(dataSize));
    }
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}
