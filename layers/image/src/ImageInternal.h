#pragma once
// Shared helpers of the image layer's sources.

#include "image/image.h"

#include <cstdint>
#include <cstring>

namespace image
{
/// IEEE half float conversions (round to nearest even).
uint16_t floatToHalf(float value);
float halfToFloat(uint16_t half);

/// Logs one line through the layer's handler.
void logLine(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Sets err (when given) to the printf-style reason.
#define QX_IMAGE_ERROR(err, ...)                                                                     \
    do                                                                                               \
    {                                                                                                \
        if (err)                                                                                     \
            (err)->setError(__VA_ARGS__);                                                            \
    } while (0)

/// A buffer from an Allocator, freed when the scope ends.
class ScratchBuffer
{
public:
    ScratchBuffer(Allocator* allocator, size_t size)
        : m_allocator(allocator ? allocator : getDefaultAllocator()), m_data(m_allocator->Alloc(size, 16))
    {
    }
    ~ScratchBuffer() { m_allocator->Free(m_data); }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;
    uint8_t* Get() const { return static_cast<uint8_t*>(m_data); }
    explicit operator bool() const { return m_data != nullptr; }

private:
    Allocator* m_allocator;
    void* m_data;
};

/// Size of one mip of width x height x depth texels (blocks rounded up, at least the minimum).
uint32_t mipSize(TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t depth);

/// Readers behind imageParse.
ImageContainer* parseDds(Allocator* allocator, const uint8_t* data, uint32_t size, Error* err);
ImageContainer* parseExr(Allocator* allocator, const uint8_t* data, uint32_t size, Error* err);
ImageContainer* parseStb(Allocator* allocator, const uint8_t* data, uint32_t size, Error* err);

/// Block codecs: whole levels of dense rows of RGBA8 (BC) or RGBA8/RGBA32F (ASTC).
bool encodeBc(const uint8_t* rgba8, uint32_t width, uint32_t height, void* dst, TextureFormat::Enum format, Quality::Enum quality);
bool decodeBc(uint8_t* rgba8, uint32_t width, uint32_t height, const void* src, TextureFormat::Enum format);
bool encodeAstc(const void* src, bool srcIsFloat, uint32_t width, uint32_t height, uint32_t depth, void* dst,
                TextureFormat::Enum format, Quality::Enum quality, bool srgb, Error* err);
bool decodeAstc(uint8_t* rgba8, uint32_t width, uint32_t height, uint32_t depth, const void* src, TextureFormat::Enum format);
} // namespace image
