#pragma once
// The texture converter: turns the bytes of one source image into a GPU-ready image in
// memory. It decodes the source, fits it to a size limit, handles sRGB and linear colour,
// builds cube maps from panoramas and strips, prefilters radiance cube maps, treats normal
// maps, premultiplies alpha, makes the mip chain and encodes every level. It reads and writes
// no files; the texture importer and the "convert_texture" command build its Options from a
// TextureMeta (TextureConvertOptions, Texture.h).

#include <image/image.h>

#include <cstdint>

namespace texturec
{
/// What one conversion does.
struct Options
{
    /// Largest output width, height or depth; UINT32_MAX means no limit.
    uint32_t maxSize = UINT32_MAX;
    /// Top mip levels dropped from the output size when mips is set.
    uint32_t mipSkip = 0;
    /// Edge width for the alpha-test coverage and the distance field.
    float edge = 0.0f;
    /// Output format; Count keeps the source's.
    image::TextureFormat::Enum format = image::TextureFormat::Count;
    image::Quality::Enum quality = image::Quality::Default;
    /// Radiance prefilter of cube maps; Count: none.
    image::LightingModel::Enum radiance = image::LightingModel::Count;
    bool mips = false;
    bool normalMap = false;
    /// With normalMap: invert green.
    bool flipY = false;
    /// The source is a 2:1 equirectangular panorama of a cube map.
    bool equirect = false;
    /// The source is a 6:1 or 1:6 strip of cube faces.
    bool strip = false;
    /// Measure and print the quality of the result.
    bool iqa = false;
    /// Premultiply colour by alpha.
    bool pma = false;
    /// Produce a signed distance field in R8.
    bool sdf = false;
    /// Keep the alpha-test coverage of the first level in every level.
    bool alphaTest = false;
    /// The source colours are linear.
    bool linearIn = false;
    /// The output colours are to be linear.
    bool linearOut = false;
};

/// Multiplies red, green and blue of every texel by its alpha; with srgb the colour is decoded
/// from sRGB first and encoded again after. Rows are width texels apart, every slice once.
void imagePremultiplyAlpha(void* data, uint32_t width, uint32_t height, uint32_t depth, image::TextureFormat::Enum format, bool srgb);
/// Normalises (red, green, blue) of each RGBA32F texel (srcPitch bytes a source row) into dense
/// rows of dst; vectors too short to normalise become zero, the fourth value is kept.
void imageRgba32fNormalize(void* dst, uint32_t width, uint32_t height, uint32_t srcPitch, const void* src);
/// How many conversions textureCConvert has started in this process (only ever grows; the
/// importer's tests compare it before and after a load).
uint64_t GetConversionCount();
} // namespace texturec

/// Converts inputSize bytes of an image file; the result belongs to the caller (image::imageFree).
/// Null on failure with the reason in err (a null err uses one of its own).
image::ImageContainer* textureCConvert(image::Allocator* allocator, const void* inputData, uint32_t inputSize,
                                       const texturec::Options& options, image::Error* err);
