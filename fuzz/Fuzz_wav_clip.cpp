// The WAV clip importer's reading: the chunk walk against the file size, then SDL's decoder
// from memory. Seeds: PCM files of 8 and 16 bits, mono and stereo, with a LIST chunk (the
// engine writes no WAV files; these follow the format its importer reads).

#include "FuzzSupport.h"

#include "audio/AudioClip.h"

#include <SDL.h>

#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Wav(uint16_t channels, uint16_t bits, uint32_t frames, bool list)
{
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto text = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const uint32_t block = channels * bits / 8u;
    text("RIFF");
    u32(0);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(8000);
    u32(8000 * block);
    u16(block);
    u16(bits);
    if (list)
    {
        text("LIST");
        u32(5);
        out.insert(out.end(), {'I', 'N', 'F', 'O', 'x', 0});
    }
    text("data");
    u32(frames * block);
    for (uint32_t i = 0; i < frames * block; ++i)
        out.push_back(uint8_t(i * 7));
    const uint32_t riff = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + size_t(i)] = uint8_t(riff >> (8 * i));
    return out;
}

std::vector<qx_fuzz::Seed> MakeSeeds()
{
    return {{"mono8", Wav(1, 8, 40, false)}, {"mono16", Wav(1, 16, 30, true)}, {"stereo16", Wav(2, 16, 20, false)}};
}
} // namespace

QX_FUZZ_INITIALIZE_WITH_SEEDS(&MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    std::string why;
    if (bytes.empty() || !AudioClipImporter::CheckWavChunks(bytes.data(), bytes.size(), why))
        return 0;
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    SDL_AudioSpec format{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (stream && SDL_LoadWAV_RW(stream, 1, &format, &samples, &length))
        SDL_FreeWAV(samples);
    return 0;
}
