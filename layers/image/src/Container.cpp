// Image containers (allocation, layout, description), the default allocator, errors, the
// layer's log, texel conversion and the encode and decode entry points.

#include "ImageInternal.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace image
{
namespace
{
// Owns image memory and routes texels between formats. An ImageContainer and its texels share one
// allocation, laid out side by side (layers times cube faces), each side holding its mips from
// largest to smallest; the size functions and imageGetRawData all derive offsets from that one
// layout. Conversions unpack or decode the source to RGBA32F and then pack it into the target,
// while encoding to a compressed format goes through RGBA8 to the block codecs. Parsing picks a
// reader from the leading bytes and may convert the result. The only mutable state shared between
// calls is the log route.
class HeapAllocator final : public Allocator
{
public:
    void* Alloc(size_t size, size_t align) override
    {
        // std::aligned_alloc expects a size that is a multiple of the alignment, so the size is
        // rounded up: 20 bytes at alignment 16 become 32. A request for 0 bytes is treated as 1
        // and still gets a block of its own.
        align = std::max<size_t>(align, 16);
        const size_t rounded = (std::max<size_t>(size, 1) + align - 1) / align * align;
        return std::aligned_alloc(align, rounded);
    }
    void Free(void* block) override { std::free(block); }
};

// Where logLine sends its text. A null handler means stderr.
struct LogRoute
{
    LogHandlerFn handler = nullptr;
    void* userData = nullptr;
};
// Written by setLogHandler and read by logLine without a lock, so the handler should be installed
// before other threads start to log.
LogRoute g_logRoute;

// The container's size rounded up to a multiple of 16. Texels start right after the header, so
// this keeps them 16-byte aligned when the block itself is; a 50-byte header, for example, would
// take 64.
constexpr size_t kHeaderSize = (sizeof(ImageContainer) + 15) / 16 * 16;

// Faces per layer. The number of sides in an image is this times numLayers.
uint32_t Sides(const ImageContainer& image) { return image.cubeMap ? 6u : 1u; }

/// Bytes of all mips of one side.
uint64_t SideSize(const ImageContainer& image)
{
    // Summed in 64 bits because single mips may already be near the 32-bit limit. Each dimension
    // halves on its own and stops at 1, so an 8x2 image goes 8x2, 4x1, 2x1, 1x1.
    uint64_t total = 0;
    for (uint32_t mip = 0; mip < image.numMips; ++mip)
        total += mipSize(image.format, std::max<uint32_t>(1, image.width >> mip), std::max<uint32_t>(1, image.height >> mip),
                         std::max<uint32_t>(1, image.depth >> mip));
    return total;
}

// Writes the low byte first whatever the host's byte order, so descriptions can be exchanged
// between machines. GetU32 is the inverse.
void PutU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}
uint32_t GetU32(const uint8_t* in) { return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24; }

/// Decodes a compressed 2D slice to dense RGBA8; false when no decoder exists.
bool DecodeCompressedRgba8(uint8_t* rgba8, const void* src, uint32_t width, uint32_t height, TextureFormat::Enum format)
{
    // Expects a compressed format. The comparison relies on the BC formats coming first in the
    // enum; decodeBc itself turns down whatever it has no flag for.
    if (format <= TextureFormat::BC5)
        return decodeBc(rgba8, width, height, src, format);
    if (format >= TextureFormat::ASTC4x4 && format <= TextureFormat::ASTC12x12)
        return decodeAstc(rgba8, width, height, 1, src, format);
    return false;
}

/// Unpacks rows of an uncompressed format to dense RGBA32F.
bool UnpackRows(float* dst, const void* src, TextureFormat::Enum format, uint32_t width, uint32_t rows, uint32_t srcPitch)
{
    const UnpackFn unpack = getUnpack(format);
    if (!unpack)
        return false;
    // Texels are addressed in whole bytes, so this path suits formats whose texel size is a
    // multiple of 8 bits.
    const uint32_t bytes = getBitsPerPixel(format) / 8;
    for (uint32_t y = 0; y < rows; ++y)
    {
        // The source advances by its pitch, while the output stays dense at width * 4 floats a
        // row.
        const uint8_t* row = static_cast<const uint8_t*>(src) + size_t(y) * srcPitch;
        for (uint32_t x = 0; x < width; ++x)
            unpack(dst + (size_t(y) * width + x) * 4, row + size_t(x) * bytes);
    }
    return true;
}

// Mirror of UnpackRows: the float source is dense and the destination advances by its pitch,
// leaving any padding bytes in a row untouched. Returns false, with nothing written, when the
// format has no pack function.
bool PackRows(void* dst, const float* src, TextureFormat::Enum format, uint32_t width, uint32_t rows, uint32_t dstPitch)
{
    const PackFn pack = getPack(format);
    if (!pack)
        return false;
    const uint32_t bytes = getBitsPerPixel(format) / 8;
    for (uint32_t y = 0; y < rows; ++y)
    {
        uint8_t* row = static_cast<uint8_t*>(dst) + size_t(y) * dstPitch;
        for (uint32_t x = 0; x < width; ++x)
            pack(row + size_t(x) * bytes, src + (size_t(y) * width + x) * 4);
    }
    return true;
}

/// Any decodable source (dense when uncompressed, srcPitch a row) to dense RGBA32F.
bool DecodeToFloat(Allocator* allocator, float* dst, const void* src, TextureFormat::Enum srcFormat, uint32_t width,
                   uint32_t height, uint32_t depth, uint32_t srcPitch)
{
    // Slices of an uncompressed volume follow each other directly, so it is read as one image of
    // height * depth rows.
    if (!isCompressed(srcFormat))
        return UnpackRows(dst, src, srcFormat, width, height * depth, srcPitch);
    // Holds a single slice and is reused for every z, which keeps the scratch memory independent
    // of depth.
    ScratchBuffer rgba8(allocator, size_t(width) * height * 4);
    if (!rgba8)
        return false;
    const uint8_t* slice = static_cast<const uint8_t*>(src);
    // Compressed slices are found by their block size; srcPitch is not used on this path.
    const uint32_t sliceSize = mipSize(srcFormat, width, height, 1);
    for (uint32_t z = 0; z < depth; ++z, slice += sliceSize)
    {
        if (!DecodeCompressedRgba8(rgba8.Get(), slice, width, height, srcFormat))
            return false;
        float* out = dst + size_t(z) * width * height * 4;
        // The decoders give 8 bits a channel, so compressed sources land in 0 to 1: byte 128
        // becomes about 0.502.
        for (size_t i = 0; i < size_t(width) * height * 4; ++i)
            out[i] = float(rgba8.Get()[i]) / 255.0f;
    }
    return true;
}

// Always returns false so that encoders can report the format and fail in one return statement.
bool NoEncoder(TextureFormat::Enum format, Error* err)
{
    QX_IMAGE_ERROR(err, "no encoder for texture format %s", getName(format));
    return false;
}
} // namespace

// One shared instance, built on the first call; the language makes that initialisation
// thread-safe. The caller must not delete it.
Allocator* getDefaultAllocator()
{
    static HeapAllocator allocator;
    return &allocator;
}

void Error::setError(const char* format, ...)
{
    // The first message wins. A low-level reader can record the exact cause, and a more general
    // message set later by its caller does not replace it.
    if (!m_message.empty())
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // Text longer than the buffer is cut off at 1023 characters. An empty result is replaced
    // because an empty message is what the test above takes to mean that no error was set.
    m_message = buffer[0] ? buffer : "unknown image error";
}

// Passing a null handler restores output to stderr. userData is handed back on each call and must
// stay valid for as long as the handler needs it.
void setLogHandler(LogHandlerFn handler, void* userData) { g_logRoute = {handler, userData}; }

void logLine(LogLevel level, const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // The handler receives the bare text with the level as a separate argument; the prefix and the
    // newline are added only for stderr. Lines are cut at 2047 characters.
    if (g_logRoute.handler)
        g_logRoute.handler(level, buffer, g_logRoute.userData);
    else
        std::fprintf(stderr, "%s%s\n", level == LogLevel::Warning ? "warning: " : (level == LogLevel::Error ? "error: " : ""), buffer);
}

// Bytes of one mip, counted in whole blocks. A 5x5 BC1 mip needs 2 by 2 blocks of 8 bytes, which
// is 32. The format's minimum block counts apply even to smaller mips, and depth multiplies the
// result because blocks are flat.
uint32_t mipSize(TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t depth)
{
    const ImageBlockInfo& info = getBlockInfo(format);
    const uint64_t blocksX = std::max<uint64_t>(info.minBlockX, (uint64_t(width) + info.blockWidth - 1) / info.blockWidth);
    const uint64_t blocksY = std::max<uint64_t>(info.minBlockY, (uint64_t(height) + info.blockHeight - 1) / info.blockHeight);
    const uint64_t total = blocksX * blocksY * info.blockSize * std::max<uint32_t>(1, depth);
    // Clamped rather than truncated, so that an oversized mip cannot pass for a small one. The
    // clamped value also pushes the total in imageGetSize to the limit that imageAlloc rejects.
    return total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
}

// Serialises the fields at fixed offsets with the low byte first; readDescription must use the
// same offsets. Bytes that no field covers stay zero from the memset.
void writeDescription(const ImageContainer& image, uint8_t out[kDescriptionSize])
{
    std::memset(out, 0, kDescriptionSize);
    PutU32(out + 0, uint32_t(image.format));
    PutU32(out + 4, uint32_t(image.orientation));
    PutU32(out + 8, image.size);
    PutU32(out + 12, image.offset);
    PutU32(out + 16, image.width);
    PutU32(out + 20, image.height);
    PutU32(out + 24, image.depth);
    // Layers take two bytes, low byte first: 300 is stored as 44 and 1.
    out[28] = uint8_t(image.numLayers);
    out[29] = uint8_t(image.numLayers >> 8);
    out[30] = image.numMips;
    out[31] = image.hasAlpha ? 1 : 0;
    out[32] = image.cubeMap ? 1 : 0;
    out[33] = 0; // KTX layout
    out[34] = 0; // KTX little-endian
    out[35] = 0; // PVR3
    out[36] = image.srgb ? 1 : 0;
}

// Rebuilds a container from its serialised fields and accepts it only if they agree with each
// other. The work is done in a local, so out is unchanged when the result is false.
bool readDescription(const uint8_t bytes[kDescriptionSize], ImageContainer& out)
{
    const uint32_t format = GetU32(bytes);
    const uint32_t orientation = GetU32(bytes + 4);
    ImageContainer desc;
    desc.format = TextureFormat::Enum(format);
    desc.orientation = Orientation::Enum(orientation);
    desc.size = GetU32(bytes + 8);
    desc.offset = GetU32(bytes + 12);
    desc.width = GetU32(bytes + 16);
    desc.height = GetU32(bytes + 20);
    desc.depth = GetU32(bytes + 24);
    desc.numLayers = uint16_t(bytes[28] | bytes[29] << 8);
    desc.numMips = bytes[30];
    desc.hasAlpha = bytes[31] != 0;
    desc.cubeMap = bytes[32] != 0;
    desc.ktx = bytes[33] != 0;
    desc.ktxLE = bytes[34] != 0;
    desc.pvr3 = bytes[35] != 0;
    desc.srgb = bytes[36] != 0;
    // The order matters: the size limits are tested before imageGetNumMips, whose arguments are
    // cast to 16 bits and would lose the upper part of a larger value. The mip count may be
    // shorter than a full chain but not longer.
    if (!isValid(desc.format) || orientation > Orientation::VFlip || desc.width == 0 || desc.height == 0 || desc.depth == 0 ||
        desc.width > 65535 || desc.height > 65535 || desc.depth > 65535 || desc.numLayers == 0 || desc.numMips == 0 ||
        desc.numMips > imageGetNumMips(desc.format, uint16_t(desc.width), uint16_t(desc.height), uint16_t(desc.depth)) ||
        (desc.cubeMap && desc.depth != 1))
        return false;
    // The memory fields are not part of the description, so they are carried over from out before
    // it is overwritten.
    desc.allocator = out.allocator;
    desc.data = out.data;
    // The stored size must equal the size worked out from the dimensions, so later offset
    // calculations stay within it. A single 4x4 RGBA8 mip must say 64.
    if (uint64_t(SideSize(desc)) * Sides(desc) * desc.numLayers != desc.size)
        return false;
    out = desc;
    return true;
}

// Halves the largest dimension until it reaches 1: a largest side of 5 goes 5, 2, 1 and gives 3
// mips, and 256 gives 9. The format plays no part, and all-zero sizes give 1.
uint8_t imageGetNumMips(TextureFormat::Enum, uint16_t width, uint16_t height, uint16_t depth)
{
    uint32_t largest = std::max<uint32_t>(std::max<uint32_t>(width, height), depth);
    uint8_t mips = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++mips;
    }
    return mips;
}

// Returns the byte size of all layers, faces and mips, and fills in outImage when one is passed.
// Zero dimensions and layers count as 1, and a cube map always has depth 1.
uint32_t imageGetSize(ImageContainer* outImage, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap, bool hasMips,
                      uint16_t numLayers, TextureFormat::Enum format)
{
    ImageContainer desc;
    desc.format = format;
    desc.width = std::max<uint16_t>(1, width);
    desc.height = std::max<uint16_t>(1, height);
    desc.depth = cubeMap ? 1 : std::max<uint16_t>(1, depth);
    desc.numLayers = std::max<uint16_t>(1, numLayers);
    desc.cubeMap = cubeMap;
    desc.numMips = hasMips ? imageGetNumMips(format, uint16_t(desc.width), uint16_t(desc.height), uint16_t(desc.depth)) : 1;
    desc.hasAlpha = supportsAlpha(format);
    const uint64_t total = SideSize(desc) * Sides(desc) * desc.numLayers;
    // UINT32_MAX stands for a total that does not fit in 32 bits, so callers have to test for it
    // before allocating.
    desc.size = total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
    if (outImage)
    {
        // Only the description is replaced; the allocator and texel pointer that outImage already
        // had are kept.
        desc.allocator = outImage->allocator;
        desc.data = outImage->data;
        *outImage = desc;
    }
    return desc.size;
}

// Creates header and texels in one block, to be released with imageFree. When data is given it
// must hold at least the computed size, in the side and mip order used here; without it the texels
// are zeroed. Returns null on an invalid format, zero width or height, an oversized image or
// failed allocation.
ImageContainer* imageAlloc(Allocator* allocator, TextureFormat::Enum format, uint16_t width, uint16_t height, uint16_t depth,
                           uint16_t numLayers, bool cubeMap, bool hasMips, const void* data)
{
    if (!isValid(format) || width == 0 || height == 0)
        return nullptr;
    allocator = allocator ? allocator : getDefaultAllocator();
    ImageContainer desc;
    const uint32_t size = imageGetSize(&desc, width, height, depth, cubeMap, hasMips, numLayers, format);
    if (size == UINT32_MAX)
        return nullptr;
    void* block = allocator->Alloc(kHeaderSize + size, 16);
    if (!block)
        return nullptr;
    // The description is copied in first, and then the two memory fields are set to match this
    // block.
    ImageContainer* image = new (block) ImageContainer(desc);
    image->allocator = allocator;
    image->data = static_cast<uint8_t*>(block) + kHeaderSize;
    if (data)
        std::memcpy(image->data, data, size);
    else
        std::memset(image->data, 0, size);
    return image;
}

void imageFree(ImageContainer* image)
{
    if (!image)
        return;
    // The allocator pointer lives inside the block being released, so it has to be read before the
    // destructor runs. The texels need no call of their own because they belong to the same block.
    Allocator* allocator = image->allocator ? image->allocator : getDefaultAllocator();
    image->~ImageContainer();
    allocator->Free(image);
}

// Finds one mip of one side inside data, which may be any buffer with the image's layout, not only
// image.data. The result points into that buffer and owns nothing. For cube maps side is layer * 6
// + face, so face 3 of layer 2 is side 15.
bool imageGetRawData(const ImageContainer& image, uint16_t side, uint8_t lod, const void* data, uint32_t size, ImageMip& out)
{
    if (!data || side >= uint32_t(image.numLayers) * Sides(image) || lod >= image.numMips || !isValid(image.format))
        return false;
    // Skips the earlier sides whole; the loop then adds the larger mips of this side until it
    // reaches lod.
    uint64_t offset = SideSize(image) * side;
    for (uint32_t mip = 0; mip <= lod; ++mip)
    {
        const uint32_t w = std::max<uint32_t>(1, image.width >> mip);
        const uint32_t h = std::max<uint32_t>(1, image.height >> mip);
        const uint32_t d = std::max<uint32_t>(1, image.depth >> mip);
        const uint32_t bytes = mipSize(image.format, w, h, d);
        if (mip == lod)
        {
            // The sum is 64-bit, so it cannot wrap past the check. A truncated buffer fails here,
            // before a pointer is handed out.
            if (offset + bytes > size)
                return false;
            const ImageBlockInfo& info = getBlockInfo(image.format);
            out.format = image.format;
            // Compressed mips report their size in whole blocks: a 5-texel mip with 4-texel blocks
            // gives 8. Code that needs the real texel size must derive it from the image, as the
            // container form of imageConvert does.
            out.width = isCompressed(image.format) ? std::max<uint32_t>(info.blockWidth * info.minBlockX,
                                                                        (w + info.blockWidth - 1) / info.blockWidth * info.blockWidth)
                                                   : w;
            out.height = isCompressed(image.format) ? std::max<uint32_t>(info.blockHeight * info.minBlockY,
                                                                         (h + info.blockHeight - 1) / info.blockHeight * info.blockHeight)
                                                    : h;
            out.depth = d;
            out.blockSize = info.blockSize;
            out.size = bytes;
            out.bitsPerPixel = info.bitsPerPixel;
            out.hasAlpha = image.hasAlpha;
            out.data = static_cast<const uint8_t*>(data) + offset;
            return true;
        }
        offset += bytes;
    }
    return false;
}

// The returned image belongs to the caller, who frees it with imageFree. Passing
// TextureFormat::Count as dstFormat keeps whatever format the reader produced.
ImageContainer* imageParse(Allocator* allocator, const void* data, uint32_t size, TextureFormat::Enum dstFormat, Error* err)
{
    // Stands in when the caller passes no error object, so that the code below can use err without
    // testing it.
    Error localError;
    err = err ? err : &localError;
    allocator = allocator ? allocator : getDefaultAllocator();
    if (!data || size == 0)
    {
        err->setError("image: no data");
        return nullptr;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    ImageContainer* image = nullptr;
    // DDS and EXR are recognised by their first four bytes; everything else goes to the stb
    // reader, which has to decide for itself whether it knows the data.
    if (size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0)
        image = parseDds(allocator, bytes, size, err);
    else if (size >= 4 && bytes[0] == 0x76 && bytes[1] == 0x2F && bytes[2] == 0x31 && bytes[3] == 0x01)
        image = parseExr(allocator, bytes, size, err);
    else
        image = parseStb(allocator, bytes, size, err);
    if (!image)
    {
        // Supplies a general message only when the reader failed without leaving one.
        if (err->isOk())
            err->setError("image: unrecognised or damaged image data");
        return nullptr;
    }
    if (dstFormat == TextureFormat::Count || dstFormat == image->format)
        return image;
    ImageContainer* converted = imageConvert(allocator, dstFormat, *image, true);
    // The parsed image is no longer needed whether or not the conversion worked, so it is freed
    // before the result is tested.
    imageFree(image);
    if (!converted)
        err->setError("image: cannot convert to %s", getName(dstFormat));
    return converted;
}

// ---- conversion -----------------------------------------------------------------------------

bool imageConvert(TextureFormat::Enum dstFormat, TextureFormat::Enum srcFormat)
{
    // Tells whether a conversion is possible without touching any texels. Compressed targets are
    // refused because they need an encoder and a quality, which imageEncode handles.
    return !isCompressed(dstFormat) && getPack(dstFormat) && hasDecoder(srcFormat);
}

bool imageConvert(Allocator* allocator, void* dst, TextureFormat::Enum dstFormat, const void* src, TextureFormat::Enum srcFormat,
                  uint32_t width, uint32_t height, uint32_t depth, uint32_t srcPitch)
{
    depth = std::max<uint32_t>(1, depth);
    // Comes before the capability check, so equal formats are copied even if they have no pack
    // function. Rows are copied one by one because the source may have padding, which the dense
    // output drops.
    if (dstFormat == srcFormat && !isCompressed(srcFormat))
    {
        const uint32_t rowBytes = width * getBitsPerPixel(srcFormat) / 8;
        for (uint32_t y = 0; y < height * depth; ++y)
            std::memcpy(static_cast<uint8_t*>(dst) + size_t(y) * rowBytes, static_cast<const uint8_t*>(src) + size_t(y) * srcPitch,
                        rowBytes);
        return true;
    }
    if (!imageConvert(dstFormat, srcFormat))
        return false;
    // Four floats, 16 bytes, for each texel of the whole volume.
    ScratchBuffer texels(allocator, size_t(width) * height * depth * 16);
    if (!texels || !DecodeToFloat(allocator, reinterpret_cast<float*>(texels.Get()), src, srcFormat, width, height, depth, srcPitch))
        return false;
    return PackRows(dst, reinterpret_cast<const float*>(texels.Get()), dstFormat, width, height * depth,
                    width * getBitsPerPixel(dstFormat) / 8);
}

bool imageConvert(Allocator* allocator, void* dst, TextureFormat::Enum dstFormat, const void* src, TextureFormat::Enum srcFormat,
                  uint32_t width, uint32_t height, uint32_t depth)
{
    // Assumes source rows without padding. For compressed sources the computed pitch has no
    // meaning, but DecodeToFloat ignores it there.
    return imageConvert(allocator, dst, dstFormat, src, srcFormat, width, height, depth, width * getBitsPerPixel(srcFormat) / 8);
}

// Converts every side and mip into a new container that the caller owns. It returns null and frees
// the partial output if any mip fails, so there is never a half-converted result. With convertMips
// false only the largest mip of each side is kept.
ImageContainer* imageConvert(Allocator* allocator, TextureFormat::Enum dstFormat, const ImageContainer& input, bool convertMips)
{
    if (!imageConvert(dstFormat, input.format))
        return nullptr;
    const bool mips = convertMips && input.numMips > 1;
    ImageContainer* output = imageAlloc(allocator, dstFormat, uint16_t(input.width), uint16_t(input.height), uint16_t(input.depth),
                                        input.numLayers, input.cubeMap, mips);
    if (!output)
        return nullptr;
    // imageAlloc lays out a full mip chain, while the input may have a shorter one. The count has
    // to be set before the loop, because imageGetRawData uses it to find where each side starts.
    output->numMips = mips ? input.numMips : 1;
    output->size = imageGetSize(nullptr, uint16_t(input.width), uint16_t(input.height), uint16_t(input.depth), input.cubeMap, mips,
                                input.numLayers, dstFormat);
    // imageAlloc derives hasAlpha from the target format, so the input's own flag is copied over
    // it along with the colour space and orientation.
    output->hasAlpha = input.hasAlpha;
    output->srgb = input.srgb;
    output->orientation = input.orientation;
    const uint32_t sides = uint32_t(input.numLayers) * Sides(input);
    for (uint32_t side = 0; side < sides; ++side)
    {
        for (uint8_t lod = 0; lod < output->numMips; ++lod)
        {
            ImageMip srcMip;
            ImageMip dstMip;
            if (!imageGetRawData(input, uint16_t(side), lod, input.data, input.size, srcMip) ||
                !imageGetRawData(*output, uint16_t(side), lod, output->data, output->size, dstMip))
            {
                imageFree(output);
                return nullptr;
            }
            // Real texel sizes, not srcMip.width and height, which are rounded up to whole blocks
            // for compressed input. Using the rounded ones would decode more texels than the
            // output mip has room for.
            const uint32_t w = std::max<uint32_t>(1, input.width >> lod);
            const uint32_t h = std::max<uint32_t>(1, input.height >> lod);
            if (!imageConvert(allocator, const_cast<uint8_t*>(dstMip.data), dstFormat, srcMip.data, input.format, w, h, srcMip.depth,
                              w * srcMip.bitsPerPixel / 8))
            {
                imageFree(output);
                return nullptr;
            }
        }
    }
    return output;
}

// ---- decoding -------------------------------------------------------------------------------

bool imageDecodeToRgba32f(Allocator* allocator, void* dst, const void* src, uint32_t width, uint32_t height, uint32_t depth,
                          uint32_t dstPitch, TextureFormat::Enum srcFormat)
{
    depth = std::max<uint32_t>(1, depth);
    if (!hasDecoder(srcFormat))
        return false;
    // When the output rows have no padding, the texels are decoded straight into dst and the
    // scratch copy is saved. The pitch is in bytes, 16 for each texel.
    if (dstPitch == width * 16)
        return DecodeToFloat(allocator, static_cast<float*>(dst), src, srcFormat, width, height, depth,
                             width * getBitsPerPixel(srcFormat) / 8);
    ScratchBuffer texels(allocator, size_t(width) * height * depth * 16);
    if (!texels || !DecodeToFloat(allocator, reinterpret_cast<float*>(texels.Get()), src, srcFormat, width, height, depth,
                                  width * getBitsPerPixel(srcFormat) / 8))
        return false;
    // Bytes between the end of a row and the next pitch step are left as they were.
    for (uint32_t y = 0; y < height * depth; ++y)
        std::memcpy(static_cast<uint8_t*>(dst) + size_t(y) * dstPitch, texels.Get() + size_t(y) * width * 16, size_t(width) * 16);
    return true;
}

bool imageDecodeToRgba8(Allocator* allocator, void* dst, const void* src, uint32_t width, uint32_t height, uint32_t dstPitch,
                        TextureFormat::Enum srcFormat)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    // Three routes: RGBA8 is copied row by row, compressed formats use the block decoders directly
    // and stay in 8 bits, and the rest go through float. Only a single slice is handled.
    if (srcFormat == TextureFormat::RGBA8)
    {
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(out + size_t(y) * dstPitch, static_cast<const uint8_t*>(src) + size_t(y) * width * 4, size_t(width) * 4);
        return true;
    }
    if (isCompressed(srcFormat))
    {
        // The block decoders write dense rows only, so they fill a scratch buffer that is then
        // copied out at dstPitch.
        ScratchBuffer rgba8(allocator, size_t(width) * height * 4);
        if (!rgba8 || !DecodeCompressedRgba8(rgba8.Get(), src, width, height, srcFormat))
            return false;
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(out + size_t(y) * dstPitch, rgba8.Get() + size_t(y) * width * 4, size_t(width) * 4);
        return true;
    }
    ScratchBuffer texels(allocator, size_t(width) * height * 16);
    if (!texels || !UnpackRows(reinterpret_cast<float*>(texels.Get()), src, srcFormat, width, height, width * getBitsPerPixel(srcFormat) / 8))
        return false;
    return PackRows(dst, reinterpret_cast<const float*>(texels.Get()), TextureFormat::RGBA8, width, height, dstPitch);
}

bool imageDecodeToBgra8(Allocator* allocator, void* dst, const void* src, uint32_t width, uint32_t height, uint32_t dstPitch,
                        TextureFormat::Enum srcFormat)
{
    if (!imageDecodeToRgba8(allocator, dst, src, width, height, dstPitch, srcFormat))
        return false;
    // Swaps red and blue in place after a normal RGBA8 decode, so dst needs the same space as for
    // RGBA8 and no second buffer is used.
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* row = static_cast<uint8_t*>(dst) + size_t(y) * dstPitch;
        for (uint32_t x = 0; x < width; ++x)
            std::swap(row[x * 4], row[x * 4 + 2]);
    }
    return true;
}

bool imageDecodeToR8(Allocator* allocator, void* dst, const void* src, uint32_t width, uint32_t height, uint32_t dstPitch,
                     TextureFormat::Enum srcFormat)
{
    // Decodes the full RGBA8 slice and keeps red, the first of every four bytes. Other channels
    // are dropped, not blended into a grey value.
    ScratchBuffer rgba8(allocator, size_t(width) * height * 4);
    if (!rgba8 || !imageDecodeToRgba8(allocator, rgba8.Get(), src, width, height, width * 4, srcFormat))
        return false;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            static_cast<uint8_t*>(dst)[size_t(y) * dstPitch + x] = rgba8.Get()[(size_t(y) * width + x) * 4];
    return true;
}

// ---- encoding -------------------------------------------------------------------------------

bool imageEncodeFromRgba8(Allocator* allocator, void* dst, const void* src, uint32_t width, uint32_t height, uint32_t depth,
                          TextureFormat::Enum dstFormat, Quality::Enum quality, Error* err, bool srgb)
{
    depth = std::max<uint32_t>(1, depth);
    // BC formats are encoded slice by slice; the source steps by 4 bytes a texel and the output by
    // the block size of one slice. A failure is reported as a missing encoder, the only reason
    // encodeBc returns false.
    if (dstFormat <= TextureFormat::BC5)
    {
        const uint8_t* slice = static_cast<const uint8_t*>(src);
        uint8_t* out = static_cast<uint8_t*>(dst);
        const uint32_t sliceBytes = mipSize(dstFormat, width, height, 1);
        for (uint32_t z = 0; z < depth; ++z, slice += size_t(width) * height * 4, out += sliceBytes)
            if (!encodeBc(slice, width, height, out, dstFormat, quality))
                return NoEncoder(dstFormat, err);
        return true;
    }
    // The ASTC encoder receives the whole volume at once and builds the slice pointers itself.
    if (dstFormat >= TextureFormat::ASTC4x4 && dstFormat <= TextureFormat::ASTC12x12)
        return encodeAstc(src, false, width, height, depth, dst, dstFormat, quality, srgb, err);
    // Any other compressed format has no encoder here. What remains is a plain conversion, for
    // which quality and srgb have no effect.
    if (isCompressed(dstFormat) || !getPack(dstFormat))
        return NoEncoder(dstFormat, err);
    return imageConvert(allocator, dst, dstFormat, src, TextureFormat::RGBA8, width, height, depth);
}

bool imageEncodeFromRgba32f(Allocator* allocator, void* dst, const void* src, uint32_t width, uint32_t height, uint32_t depth,
                            TextureFormat::Enum dstFormat, Quality::Enum quality, Error* err, bool srgb)
{
    depth = std::max<uint32_t>(1, depth);
    // Uncompressed targets are packed straight from the floats, so they keep more than 8 bits
    // where the format allows it. Compressed targets below are reduced to RGBA8 first.
    if (!isCompressed(dstFormat))
    {
        if (!getPack(dstFormat))
            return NoEncoder(dstFormat, err);
        return imageConvert(allocator, dst, dstFormat, src, TextureFormat::RGBA32F, width, height, depth);
    }
    // Tested before allocating and converting, so an unsupported format costs nothing.
    if (!hasEncoder(dstFormat))
        return NoEncoder(dstFormat, err);
    ScratchBuffer rgba8(allocator, size_t(width) * height * depth * 4);
    if (!rgba8 || !imageConvert(allocator, rgba8.Get(), TextureFormat::RGBA8, src, TextureFormat::RGBA32F, width, height, depth))
    {
        QX_IMAGE_ERROR(err, "image: out of memory");
        return false;
    }
    return imageEncodeFromRgba8(allocator, dst, rgba8.Get(), width, height, depth, dstFormat, quality, err, srgb);
}

bool imageEncode(Allocator* allocator, void* dst, const void* src, TextureFormat::Enum srcFormat, uint32_t width, uint32_t height,
                 uint32_t depth, TextureFormat::Enum dstFormat, Quality::Enum quality, Error* err, bool srgb)
{
    depth = std::max<uint32_t>(1, depth);
    // Equal formats are copied as they are, compressed ones included. Nothing is encoded again, so
    // the requested quality is ignored; the source must be dense.
    if (srcFormat == dstFormat)
    {
        std::memcpy(dst, src, mipSize(srcFormat, width, height, depth));
        return true;
    }
    if (!isCompressed(dstFormat))
    {
        // Asked separately from the conversion itself so that an unsupported pair of formats gets
        // a message naming both.
        if (!imageConvert(dstFormat, srcFormat))
        {
            QX_IMAGE_ERROR(err, "image: cannot convert %s to %s", getName(srcFormat), getName(dstFormat));
            return false;
        }
        return imageConvert(allocator, dst, dstFormat, src, srcFormat, width, height, depth);
    }
    if (!hasEncoder(dstFormat))
        return NoEncoder(dstFormat, err);
    // The two formats that already have an encode function skip the intermediate buffer below.
    if (srcFormat == TextureFormat::RGBA8)
        return imageEncodeFromRgba8(allocator, dst, src, width, height, depth, dstFormat, quality, err, srgb);
    if (srcFormat == TextureFormat::RGBA32F)
        return imageEncodeFromRgba32f(allocator, dst, src, width, height, depth, dstFormat, quality, err, srgb);
    // All other sources, including compressed ones, are first turned into RGBA8. Going from BC1 to
    // an ASTC format therefore decodes and encodes again, with the losses of both.
    ScratchBuffer rgba8(allocator, size_t(width) * height * depth * 4);
    if (!rgba8 || !imageConvert(allocator, rgba8.Get(), TextureFormat::RGBA8, src, srcFormat, width, height, depth))
    {
        QX_IMAGE_ERROR(err, "image: cannot decode %s", getName(srcFormat));
        return false;
    }
    return imageEncodeFromRgba8(allocator, dst, rgba8.Get(), width, height, depth, dstFormat, quality, err, srgb);
}

} // namespace image
