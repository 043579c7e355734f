#pragma once
// The image layer: decoding, converting, filtering and encoding of texture images on the CPU.
// An ImageContainer holds one image (every layer, cube face and mip, in the order the render
// device reads them: layer, then face, then mip) with its description; imageParse reads PNG,
// TGA, JPG, HDR (stb_image), DDS (our own reader) and EXR (OpenEXR) into one, the encoders
// write BC1-BC5 (libsquish) and ASTC (libastcenc), and the filters resize, downsample, build
// cube maps from panoramas and strips and prefilter radiance. Formats are gfx::TextureFormat
// itself. Nothing here throws; failures are a false or null result with the reason
// in an Error. Writers: DDS into memory, PNG into memory or into a file (screenshots).

#include <gfx/TextureFormat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image
{
// ---------------------------------------------------------------------------------------------
// Enumerations

/// Texel formats: the render device's own list (gfx/TextureFormat.h), so a format passes
/// between the two layers unchanged and stored files carry the same numbers.
using TextureFormat = gfx::TextureFormat;

/// Encoder effort. The normal-map variants weigh errors as directions.
struct Quality
{
    enum Enum : uint32_t
    {
        Default,
        Highest,
        Fastest,
        NormalMapDefault,
        NormalMapHighest,
        NormalMapFastest,
        Count
    };
};

/// Lobe of the radiance prefilter of cube maps.
struct LightingModel
{
    enum Enum : uint32_t
    {
        Phong,
        PhongBrdf,
        Blinn,
        BlinnBrdf,
        Ggx,
        Count
    };
};

/// Orientation of the stored image (kept in the description, not applied).
struct Orientation
{
    enum Enum : uint32_t
    {
        R0,
        R90,
        R180,
        R270,
        HFlip,
        HFlipR90,
        HFlipR270,
        VFlip,
    };
};

// ---------------------------------------------------------------------------------------------
// Allocator, errors, log

/// Where containers and work buffers come from.
class Allocator
{
public:
    virtual ~Allocator() = default;
    /// size bytes aligned to align (a power of two, at least 16 is always honoured); null on failure.
    virtual void* Alloc(size_t size, size_t align) = 0;
    /// Gives back a block from Alloc (null is ignored).
    virtual void Free(void* block) = 0;
};

/// The process-wide allocator over the C heap (stateless).
Allocator* getDefaultAllocator();

/// Why an operation failed: set once by the first failure, read by the caller.
class Error
{
public:
    /// True while nothing failed.
    bool isOk() const { return m_message.empty(); }
    /// The reason of the failure, empty while ok.
    const std::string& getMessage() const { return m_message; }
    /// Records a printf-style reason unless one is recorded already.
    void setError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// Forgets the failure.
    void reset() { m_message.clear(); }

private:
    std::string m_message;
};

enum class LogLevel
{
    Info,
    Warning,
    Error,
};
/// Receives one line of the layer's own log (no line break at the end).
using LogHandlerFn = void (*)(LogLevel level, const char* text, void* userData);
/// Routes the layer's log lines; null restores the default (standard error).
void setLogHandler(LogHandlerFn handler, void* userData = nullptr);

// ---------------------------------------------------------------------------------------------
// Formats

/// Storage facts of one format (name, block and channel bits): the shared table of
/// gfx/TextureFormat.h.
using ImageBlockInfo = gfx::TextureFormatInfo;

/// The block information of format (that of Unknown for values out of range).
const ImageBlockInfo& getBlockInfo(TextureFormat::Enum format);
/// Bits per texel (averaged over a block for compressed formats).
uint8_t getBitsPerPixel(TextureFormat::Enum format);
/// Name of the format ("BC1", "RGBA8"; "Unknown" out of range).
const char* getName(TextureFormat::Enum format);
/// The format with this exact name, or Count.
TextureFormat::Enum getFormat(const char* name);
/// True for block-compressed formats (BC1 .. ASTC12x12).
bool isCompressed(TextureFormat::Enum format);
/// True for depth and stencil formats.
bool isDepth(TextureFormat::Enum format);
/// True for formats with float channels (R16F, RG11B10F, RGBA32F, BC6H ...).
bool isFloat(TextureFormat::Enum format);
/// True for every named format except Unknown, UnknownDepth and Count.
bool isValid(TextureFormat::Enum format);
/// True when the format stores alpha.
bool supportsAlpha(TextureFormat::Enum format);
/// True when imageEncode can write this format.
bool hasEncoder(TextureFormat::Enum format);
/// True when the layer can decode this format to RGBA32F.
bool hasDecoder(TextureFormat::Enum format);

// ---------------------------------------------------------------------------------------------
// Container

/// One image with its description. The description fields are stored in this order (40 bytes
/// with padding, see writeDescription).
struct ImageContainer
{
    Allocator* allocator = nullptr;
    void* data = nullptr;

    TextureFormat::Enum format = TextureFormat::Unknown;
    Orientation::Enum orientation = Orientation::R0;
    uint32_t size = 0;
    uint32_t offset = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint16_t numLayers = 0;
    uint8_t numMips = 0;
    bool hasAlpha = false;
    bool cubeMap = false;
    bool ktx = false;
    bool ktxLE = false;
    bool pvr3 = false;
    bool srgb = false;
};

constexpr uint32_t kDescriptionSize = 40;
/// The 40 description bytes of image, little-endian (KTX and PVR3 flags always 0).
void writeDescription(const ImageContainer& image, uint8_t outBytes[kDescriptionSize]);
/// Fills the description of outImage from 40 bytes; false when they name no valid format or
/// sizes. Leaves allocator and data alone.
bool readDescription(const uint8_t bytes[kDescriptionSize], ImageContainer& outImage);

/// One mip of one side located in a container's data.
struct ImageMip
{
    TextureFormat::Enum format = TextureFormat::Unknown;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t blockSize = 0;
    uint32_t size = 0;
    uint8_t bitsPerPixel = 0;
    bool hasAlpha = false;
    const uint8_t* data = nullptr;
};

/// Mip count of a full chain for the size.
uint8_t imageGetNumMips(TextureFormat::Enum format, uint16_t width, uint16_t height, uint16_t depth = 0);
/// Bytes of one image of this kind; fills outImage's description when given.
uint32_t imageGetSize(ImageContainer* outImage, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap, bool hasMips,
                      uint16_t numLayers, TextureFormat::Enum format);
/// A new container (zero-filled data, or a copy of data when given); null when out of memory
/// or for invalid sizes.
ImageContainer* imageAlloc(Allocator* allocator, TextureFormat::Enum format, uint16_t width, uint16_t height, uint16_t depth,
                           uint16_t numLayers, bool cubeMap, bool hasMips, const void* data = nullptr);
/// Frees a container from imageAlloc, imageParse or any function returning one (null is ignored).
void imageFree(ImageContainer* image);
/// Locates mip lod of side (layer * 6 + face for cube maps, else the layer) in data; false when
/// out of range or when size is too small for it.
bool imageGetRawData(const ImageContainer& image, uint16_t side, uint8_t lod, const void* data, uint32_t size, ImageMip& outMip);

/// Reads PNG, TGA, JPG, HDR, DDS or EXR bytes; converts to dstFormat unless it is Count.
/// Null (with the reason in err) for unknown, truncated or damaged input.
ImageContainer* imageParse(Allocator* allocator, const void* data, uint32_t size, TextureFormat::Enum dstFormat = TextureFormat::Count,
                           Error* err = nullptr);

// ---------------------------------------------------------------------------------------------
// Texel conversion

/// Writes one texel from four floats (red, green, blue, alpha).
using PackFn = void (*)(void* dst, const float* src);
/// Reads one texel into four floats.
using UnpackFn = void (*)(float* dst, const void* src);
/// Pack and unpack of an uncompressed format; null for compressed and unknown formats.
PackFn getPack(TextureFormat::Enum format);
UnpackFn getUnpack(TextureFormat::Enum format);

/// True when imageConvert can turn srcFormat into dstFormat (decode, then pack).
bool imageConvert(TextureFormat::Enum dstFormat, TextureFormat::Enum srcFormat);
/// Converts width x height x depth texels (srcPitch bytes a source row; dense destination).
bool imageConvert(Allocator* allocator, void* dst, TextureFormat::Enum dstFormat, const void* src, TextureFormat::Enum srcFormat,
                  uint32_t width, uint32_t height, uint32_t depth, uint32_t srcPitch);
/// Same with dense source rows.
bool imageConvert(Allocator* allocator, void* dst, TextureFormat::Enum dstFormat, const void* src, TextureFormat::Enum srcFormat,
                  uint32_t width, uint32_t height, uint32_t depth);
/// A new container in dstFormat holding every side (and every mip when convertMips, else only
/// the first); null when the conversion is not possible.
ImageContainer* imageConvert(Allocator* allocator, TextureFormat::Enum dstFormat, const ImageContainer& input, bool convertMips = true);

/// Decoders of one 2D level (depth slices of 3D images are taken as further rows); dstPitch
/// bytes a destination row. False when srcFormat cannot be decoded.
bool imageDecodeToRgba8(Allocator* allocator, void* dst, const void* src, uint32_t width, uint32_t height, uint32_t dstPitch,
                        TextureFormat::Enum srcFormat);
bool imageDecodeToBgra8(Allocator* allocator, void* dst, const void* src, uint32_t width, uint32_t height, uint32_t dstPitch,
                        TextureFormat::Enum srcFormat);
bool imageDecodeToR8(Allocator* allocator, void* dst, const void* src, uint32_t width, uint32_t height, uint32_t dstPitch,
                     TextureFormat::Enum srcFormat);
bool imageDecodeToRgba32f(Allocator* allocator, void* dst, const void* src, uint32_t width, uint32_t height, uint32_t depth,
                          uint32_t dstPitch, TextureFormat::Enum srcFormat);

/// Encodes dense RGBA8 texels into dstFormat (compressed or not). srgb picks the sRGB profile
/// of encoders that have one. False with "no encoder for texture format %s" when none exists.
bool imageEncodeFromRgba8(Allocator* allocator, void* dst, const void* src, uint32_t width, uint32_t height, uint32_t depth,
                          TextureFormat::Enum dstFormat, Quality::Enum quality, Error* err, bool srgb = false);
/// Encodes dense RGBA32F texels into dstFormat.
bool imageEncodeFromRgba32f(Allocator* allocator, void* dst, const void* src, uint32_t width, uint32_t height, uint32_t depth,
                            TextureFormat::Enum dstFormat, Quality::Enum quality, Error* err, bool srgb = false);
/// Encodes dense srcFormat texels into dstFormat (converting first when needed).
bool imageEncode(Allocator* allocator, void* dst, const void* src, TextureFormat::Enum srcFormat, uint32_t width, uint32_t height,
                 uint32_t depth, TextureFormat::Enum dstFormat, Quality::Enum quality, Error* err, bool srgb = false);

// ---------------------------------------------------------------------------------------------
// Colour

/// sRGB decode and encode of one value (the standard piecewise transfer functions).
float toLinear(float value);
float toGamma(float value);
/// Applies toLinear / toGamma to red, green and blue of RGBA32F texels (srcPitch bytes a row,
/// dense destination; dst may equal src when the rows are dense).
void imageRgba32fToLinear(void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t srcPitch, const void* src);
void imageRgba32fToGamma(void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t srcPitch, const void* src);
/// The same over every side and mip of an RGBA32F container.
void imageRgba32fToLinear(ImageContainer* image);
void imageRgba32fToGamma(ImageContainer* image);

// ---------------------------------------------------------------------------------------------
// Filters

/// Linear resize of every side of src (RGBA32F, first mip) into dst (RGBA32F, first mip).
bool imageResizeRgba32fLinear(ImageContainer* dst, const ImageContainer* src);
/// Box 2x2 downsample of RGBA8 (result (width/2) x (height/2), at least 1).
void imageRgba8Downsample2x2(void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t srcPitch, uint32_t dstPitch,
                             const void* src);
/// Box 2x2 downsample of linear RGBA32F into dense rows.
void imageRgba32fLinearDownsample2x2(void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t srcPitch, const void* src);
/// 2x2 downsample of normals in -1..1 (RGBA32F), renormalising each result.
void imageRgba32fDownsample2x2NormalMap(void* dst, uint32_t width, uint32_t height, uint32_t srcPitch, uint32_t dstPitch,
                                        const void* src);
/// Maps every channel of RGBA32F from -1..1 to 0..1 (v * 0.5 + 0.5) into dense rows.
void imageRgba32f11to01(void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t srcPitch, const void* src);

/// A cube map (faces +X, -X, +Y, -Y, +Z, -Z; face size height / 2) from an equirectangular
/// RGBA32F panorama; bilinear or nearest sampling.
ImageContainer* imageCubemapFromLatLongRgba32F(Allocator* allocator, const ImageContainer& input, bool useBilinear, Error* err);
/// A cube map from a horizontal (6:1) or vertical (1:6) RGBA32F strip of faces in cube order.
ImageContainer* imageCubemapFromStripRgba32F(Allocator* allocator, const ImageContainer& input, Error* err);
/// A radiance-prefiltered RGBA32F cube map with a full mip chain: mip 0 is the source, mip n is
/// filtered with roughness n / (mips - 1).
ImageContainer* imageCubemapRadianceFilter(Allocator* allocator, const ImageContainer& input, LightingModel::Enum model, Error* err);

/// Fraction of texels whose alpha (scaled by scale) exceeds alphaRef; format RGBA8 or RGBA32F.
float imageAlphaTestCoverage(TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t srcPitch, const void* src,
                             float alphaRef, float scale = 1.0f);
/// Scales alpha so that the coverage at alphaRef becomes desiredCoverage.
void imageScaleAlphaToCoverage(TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t srcPitch, void* src,
                               float desiredCoverage, float alphaRef);
/// Structural similarity (SSIM, 0..1, 1 = equal) of two RGBA8 images of dense rows.
float imageQualityRgba8(const void* reference, const void* data, uint32_t width, uint32_t height);
/// Signed distance field of an R8 image (edge at 0.5 coverage) into R8: 0.5 on the edge,
/// towards 1 inside, towards 0 outside, reaching the ends at edge texels away.
void imageMakeDist(void* dst, uint32_t width, uint32_t height, uint32_t dstPitch, const void* src, uint32_t srcPitch, float edge);

// ---------------------------------------------------------------------------------------------
// Writers

/// The DDS file of image (every layer, face and mip; DX10 header). False, writing nothing,
/// for a format with no DDS code.
bool imageWriteDds(std::vector<uint8_t>& outBytes, const ImageContainer& image, Error* err);
/// A PNG of R8, RGBA8 or BGRA8 texels (srcPitch bytes a row; yflip writes the rows bottom up).
bool imageWritePng(std::vector<uint8_t>& outBytes, uint32_t width, uint32_t height, uint32_t srcPitch, const void* src,
                   TextureFormat::Enum format, bool yflip, Error* err);
/// Writes path + ".png" through a temporary file renamed when complete: on any failure no
/// file is left and one warning naming the path is logged.
bool writePngFile(const std::string& path, uint32_t width, uint32_t height, uint32_t srcPitch, const void* src,
                  TextureFormat::Enum format, bool yflip);
/// Writes bytes to path through a temporary file beside it, renamed when complete; on failure
/// nothing is left and err says why.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, Error* err);

} // namespace image
