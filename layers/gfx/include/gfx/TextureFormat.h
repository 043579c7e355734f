#pragma once
// Texel formats of the render device, shared with the image layer (image::TextureFormat is this
// type): one list of names, numbers and storage facts for the GPU, the CPU codecs and every
// stored file (the converted-texture blob and DDS headers carry these numbers). Without the
// device: the image layer links only the target qx_gfx_textureformat.

#include <cstdint>

namespace gfx
{
struct TextureFormat
{
    /// A fixed 32-bit type: a number read from a file that names no format is still a value
    /// the callers can test (isValid) rather than undefined.
    enum Enum : uint32_t
    {
        BC1, BC2, BC3, BC4, BC5, BC6H, BC7,
        ETC1, ETC2, ETC2A, ETC2A1, EACR11, EACR11S, EACRG11, EACRG11S,
        PTC12, PTC14, PTC12A, PTC14A, PTC22, PTC24,
        ATC, ATCE, ATCI,
        ASTC4x4, ASTC5x4, ASTC5x5, ASTC6x5, ASTC6x6, ASTC8x5, ASTC8x6, ASTC8x8,
        ASTC10x5, ASTC10x6, ASTC10x8, ASTC10x10, ASTC12x10, ASTC12x12,
        Unknown,
        R1, A8, R8, R8I, R8U, R8S, R16, R16I, R16U, R16F, R16S, R32I, R32U, R32F,
        RG8, RG8I, RG8U, RG8S, RG16, RG16I, RG16U, RG16F, RG16S, RG32I, RG32U, RG32F,
        RGB8, RGB8I, RGB8U, RGB8S, RGB9E5F, BGRA8, RGBA8, RGBA8I, RGBA8U, RGBA8S,
        RGBA16, RGBA16I, RGBA16U, RGBA16F, RGBA16S, RGBA32I, RGBA32U, RGBA32F,
        B5G6R5, R5G6B5, BGRA4, RGBA4, BGR5A1, RGB5A1, RGB10A2, RG11B10F,
        UnknownDepth,
        D16, D24, D24S8, D32, D16F, D24F, D32F, D0S8,
        Count
    };
};

// The numbers are part of stored files: they never move.
static_assert(TextureFormat::BC1 == 0 && TextureFormat::ASTC12x12 == 37 && TextureFormat::Unknown == 38);
static_assert(TextureFormat::RGBA8 == 71 && TextureFormat::RGBA32F == 82 && TextureFormat::UnknownDepth == 91);
static_assert(TextureFormat::D0S8 == 99 && TextureFormat::Count == 100);

/// Storage facts of one format. Compressed formats count bits per pixel averaged over a block;
/// uncompressed ones have 1x1 blocks of blockSize bytes.
struct TextureFormatInfo
{
    const char* name;
    uint8_t bitsPerPixel;
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockSize; ///< bytes per block
    uint8_t minBlockX;
    uint8_t minBlockY;
    uint8_t depthBits;
    uint8_t stencilBits;
    uint8_t rBits;
    uint8_t gBits;
    uint8_t bBits;
    uint8_t aBits;
    bool compressed;
};

/// The facts of format; for a value out of range, the entry named "Count" (no storage).
const TextureFormatInfo& getTextureFormatInfo(TextureFormat::Enum format);
} // namespace gfx
