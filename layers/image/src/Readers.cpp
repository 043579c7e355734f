// Image readers: PNG, TGA, JPG and HDR through stb_image (as RGBA8, or RGBA16 and RGBA32F for
// 16-bit and float data), our own DDS reader (legacy and DX10 headers, cube maps, arrays,
// volumes, mips) and EXR through OpenEXR from memory. Every size is checked against the bytes given before anything is read.

#include "DdsFormats.h"
#include "ImageInternal.h"

#include <stb/stb_image.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace image
{
namespace
{
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kDdpfAlphaPixels = 0x1;
constexpr uint32_t kDdpfAlpha = 0x2;
constexpr uint32_t kDdpfFourCC = 0x4;
constexpr uint32_t kDdpfRgb = 0x40;
constexpr uint32_t kDdpfLuminance = 0x20000;
constexpr uint32_t kDdsdMipMapCount = 0x20000;
constexpr uint32_t kDdsCaps2Cubemap = 0x200;
constexpr uint32_t kDdsCaps2AllFaces = 0xFC00;
constexpr uint32_t kDdsCaps2Volume = 0x200000;
constexpr uint32_t kDx10MiscTextureCube = 0x4;

TextureFormat::Enum LegacyFourCCFormat(uint32_t fourCC)
{
    switch (fourCC)
    {
    case FourCC('D', 'X', 'T', '1'): return TextureFormat::BC1;
    case FourCC('D', 'X', 'T', '2'):
    case FourCC('D', 'X', 'T', '3'): return TextureFormat::BC2;
    case FourCC('D', 'X', 'T', '4'):
    case FourCC('D', 'X', 'T', '5'): return TextureFormat::BC3;
    case FourCC('A', 'T', 'I', '1'):
    case FourCC('B', 'C', '4', 'U'): return TextureFormat::BC4;
    case FourCC('A', 'T', 'I', '2'):
    case FourCC('B', 'C', '5', 'U'): return TextureFormat::BC5;
    case 36: return TextureFormat::RGBA16;
    case 111: return TextureFormat::R16F;
    case 112: return TextureFormat::RG16F;
    case 113: return TextureFormat::RGBA16F;
    case 114: return TextureFormat::R32F;
    case 115: return TextureFormat::RG32F;
    case 116: return TextureFormat::RGBA32F;
    default: return TextureFormat::Unknown;
    }
}

TextureFormat::Enum LegacyMaskFormat(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    if ((flags & kDdpfRgb) && bits == 32)
    {
        if (r == 0xFF && g == 0xFF00 && b == 0xFF0000)
            return TextureFormat::RGBA8;
        if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            return TextureFormat::BGRA8;
        if (r == 0x3FF && g == 0xFFC00 && b == 0x3FF00000)
            return TextureFormat::RGB10A2;
        if (r == 0xFFFF && g == 0xFFFF0000)
            return TextureFormat::RG16;
    }
    if ((flags & kDdpfRgb) && bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F)
        return TextureFormat::R5G6B5;
    if ((flags & (kDdpfLuminance | kDdpfRgb)) && bits == 8 && r == 0xFF)
        return TextureFormat::R8;
    if ((flags & kDdpfLuminance) && bits == 16 && r == 0xFFFF)
        return TextureFormat::R16;
    if ((flags & kDdpfAlpha) && bits == 8 && a == 0xFF)
        return TextureFormat::A8;
    return TextureFormat::Unknown;
}

ImageContainer* Fail(Error* err, const char* message)
{
    QX_IMAGE_ERROR(err, "%s", message);
    return nullptr;
}

/// An OpenEXR input stream over bytes in memory. Reads past the end give zeros and mark the
/// stream as overrun (the caller then rejects the image).
class MemoryStream final : public Imf::IStream
{
public:
    MemoryStream(const uint8_t* data, uint64_t size) : Imf::IStream("memory"), m_data(data), m_size(size) {}

    bool read(char c[], int n) override
    {
        const uint64_t count = n > 0 ? uint64_t(n) : 0;
        const uint64_t available = m_position < m_size ? m_size - m_position : 0;
        const uint64_t copied = std::min(count, available);
        std::memcpy(c, m_data + m_position, copied);
        if (copied < count)
        {
            std::memset(c + copied, 0, count - copied);
            overrun = true;
        }
        m_position += count;
        return m_position < m_size;
    }
    uint64_t tellg() override { return m_position; }
    void seekg(uint64_t position) override { m_position = position; }

    bool overrun = false;

private:
    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_position = 0;
};
} // namespace

ImageContainer* parseDds(Allocator* allocator, const uint8_t* data, uint32_t size, Error* err)
{
    if (size < 128 || ReadU32(data + 4) != 124)
        return Fail(err, "dds: truncated or damaged header");
    const uint32_t flags = ReadU32(data + 8);
    const uint32_t height = ReadU32(data + 12);
    const uint32_t width = ReadU32(data + 16);
    const uint32_t depthField = ReadU32(data + 24);
    const uint32_t mipField = ReadU32(data + 28);
    const uint32_t pfFlags = ReadU32(data + 80);
    const uint32_t fourCC = ReadU32(data + 84);
    const uint32_t caps2 = ReadU32(data + 112);

    uint32_t offset = 128;
    TextureFormat::Enum format = TextureFormat::Unknown;
    bool srgb = false;
    bool cubeMap = (caps2 & kDdsCaps2Cubemap) != 0;
    bool volume = (caps2 & kDdsCaps2Volume) != 0;
    uint32_t layers = 1;
    if ((pfFlags & kDdpfFourCC) && fourCC == FourCC('D', 'X', '1', '0'))
    {
        if (size < 148)
            return Fail(err, "dds: truncated DX10 header");
        const DxgiFormat* dxgi = FindDxgiByCode(ReadU32(data + 128));
        if (!dxgi)
            return Fail(err, "dds: unsupported DXGI format");
        format = dxgi->format;
        srgb = dxgi->srgb;
        const uint32_t dimension = ReadU32(data + 132);
        cubeMap = (ReadU32(data + 136) & kDx10MiscTextureCube) != 0;
        volume = dimension == 4;
        layers = std::max<uint32_t>(1, ReadU32(data + 140));
        offset = 148;
    }
    else if (pfFlags & kDdpfFourCC)
        format = LegacyFourCCFormat(fourCC);
    else
        format = LegacyMaskFormat(pfFlags, ReadU32(data + 88), ReadU32(data + 92), ReadU32(data + 96), ReadU32(data + 100),
                                  ReadU32(data + 104));
    if (format == TextureFormat::Unknown)
        return Fail(err, "dds: unsupported pixel format");
    if (cubeMap && (caps2 & kDdsCaps2AllFaces) != kDdsCaps2AllFaces && offset == 128)
        return Fail(err, "dds: cube maps without all six faces are not supported");

    const uint32_t depth = volume ? std::max<uint32_t>(1, depthField) : 1;
    if (width == 0 || height == 0 || width > 65535 || height > 65535 || depth > 65535 || layers > 2048 || (cubeMap && volume))
        return Fail(err, "dds: bad image size");
    const uint8_t fullChain = imageGetNumMips(format, uint16_t(width), uint16_t(height), uint16_t(depth));
    const uint32_t mips = (flags & kDdsdMipMapCount) && mipField > 0 ? mipField : 1;
    if (mips > fullChain)
        return Fail(err, "dds: more mips than the size allows");

    // The stored layout (a partial chain keeps the stored mips only), measured against the
    // bytes present before anything is allocated.
    ImageContainer layout;
    imageGetSize(&layout, uint16_t(width), uint16_t(height), uint16_t(depth), cubeMap, mips > 1, uint16_t(layers), format);
    layout.numMips = uint8_t(mips);
    const uint32_t sides = layers * (cubeMap ? 6u : 1u);
    ImageMip last;
    if (!imageGetRawData(layout, uint16_t(sides - 1), uint8_t(mips - 1), data + offset, size - offset, last))
        return Fail(err, "dds: truncated image data");
    const uint32_t stored = uint32_t(last.data + last.size - (data + offset));
    ImageContainer* image = imageAlloc(allocator, format, uint16_t(width), uint16_t(height), uint16_t(depth), uint16_t(layers), cubeMap,
                                       mips > 1);
    if (!image)
        return Fail(err, "dds: out of memory");
    image->numMips = uint8_t(mips);
    image->size = stored;
    std::memcpy(image->data, data + offset, image->size);
    image->srgb = srgb;
    image->hasAlpha = supportsAlpha(format) && (offset != 128 || (pfFlags & (kDdpfAlphaPixels | kDdpfAlpha | kDdpfFourCC)));
    return image;
}

ImageContainer* parseExr(Allocator* allocator, const uint8_t* data, uint32_t size, Error* err)
{
    MemoryStream stream(data, size);
    ImageContainer* image = nullptr;
    try
    {
        Imf::InputFile file(stream);
        const Imath::Box2i window = file.header().dataWindow();
        const int64_t width = int64_t(window.max.x) - window.min.x + 1;
        const int64_t height = int64_t(window.max.y) - window.min.y + 1;
        if (stream.overrun || width <= 0 || height <= 0 || width > 65535 || height > 65535 || width * height > (int64_t(1) << 26))
            return Fail(err, "exr: bad image size");
        const Imf::ChannelList& channels = file.header().channels();
        const bool hasAlpha = channels.findChannel("A") != nullptr;
        image = imageAlloc(allocator, TextureFormat::RGBA32F, uint16_t(width), uint16_t(height), 1, 1, false, false);
        if (!image)
            return Fail(err, "exr: out of memory");
        Imf::FrameBuffer frameBuffer;
        char* base = static_cast<char*>(image->data);
        const size_t xStride = 16;
        const size_t yStride = size_t(width) * 16;
        const char* names[4] = {"R", "G", "B", "A"};
        for (int c = 0; c < 4; ++c)
            frameBuffer.insert(names[c], Imf::Slice::Make(Imf::FLOAT, base + c * 4, window, xStride, yStride, 1, 1, c == 3 ? 1.0 : 0.0));
        file.setFrameBuffer(frameBuffer);
        file.readPixels(window.min.y, window.max.y);
        if (stream.overrun)
        {
            imageFree(image);
            return Fail(err, "exr: truncated image data");
        }
        image->hasAlpha = hasAlpha;
        return image;
    }
    catch (const std::exception& e)
    {
        imageFree(image);
        QX_IMAGE_ERROR(err, "exr: %s", e.what());
        return nullptr;
    }
}

namespace
{
uint32_t ReadBE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

/// Walks the scanlines of a Radiance HDR file (after its header and size line) the way the
/// decoder reads them: flat RGBE texels, or run-length coded channels of a known width. stb_image
/// does not stop at the end of the bytes (it reads zeros there) and loops forever on a run of
/// length 0, so a file is only handed to it when every scanline is present and well formed.
bool IsCompleteHdr(const uint8_t* data, uint32_t size, Error* err)
{
    auto fail = [err](const char* why) {
        QX_IMAGE_ERROR(err, "hdr: %s", why);
        return false;
    };
    // Header lines up to an empty line, then "-Y height +X width".
    uint64_t at = 0;
    for (;;)
    {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + at, '\n', size - at));
        if (!end)
            return fail("truncated header");
        const uint64_t length = uint64_t(end - (data + at));
        at += length + 1;
        if (length == 0)
            break;
        if (at >= size)
            return fail("truncated header");
    }
    const uint8_t* lineEnd = static_cast<const uint8_t*>(std::memchr(data + at, '\n', size - at));
    if (!lineEnd)
        return fail("truncated size line");
    const std::string line(reinterpret_cast<const char*>(data + at), size_t(lineEnd - (data + at)));
    at = uint64_t(lineEnd - data) + 1;
    unsigned height = 0;
    unsigned width = 0;
    char tail = 0;
    const int fields = std::sscanf(line.c_str(), "-Y %u +X %u%c", &height, &width, &tail);
    if ((fields != 2 && !(fields == 3 && std::isspace(static_cast<unsigned char>(tail)))) || width == 0 || height == 0 || width > 65535 ||
        height > 65535)
        return fail("unsupported size line");

    const uint64_t texels = uint64_t(width) * height;
    // Flat texels from here on: the decoder then reads the whole image as RGBE, this scanline's
    // first four bytes being its first texel.
    auto flatRest = [&]() { return at + texels * 4 <= size ? true : fail("truncated image data"); };
    for (uint32_t y = 0; y < height; ++y)
    {
        if (at + 4 > size)
            return fail("truncated image data");
        const bool rle = width >= 8 && width < 32768 && data[at] == 2 && data[at + 1] == 2 && (data[at + 2] & 0x80) == 0;
        if (!rle)
        {
            return flatRest();
        }
        if ((uint32_t(data[at + 2]) << 8 | data[at + 3]) != width)
            return fail("bad scanline length");
        at += 4;
        for (int channel = 0; channel < 4; ++channel)
            for (uint32_t x = 0; x < width;)
            {
                if (at >= size)
                    return fail("truncated image data");
                uint32_t count = data[at++];
                const bool run = count > 128;
                if (run)
                    count -= 128;
                if (count == 0 || count > width - x)
                    return fail("bad run-length data");
                const uint64_t bytes = run ? 1 : count;
                if (at + bytes > size)
                    return fail("truncated image data");
                at += bytes;
                x += count;
            }
    }
    return true;
}

/// The pictures handed to stb_image. It decodes more (BMP, GIF, PSD, PIC, PNM), some of them
/// with texels of another depth than it reports; those are refused.
enum class StbKind
{
    Png,
    Jpg,
    Hdr,
    Tga,
    None
};

/// The kind by signature, the way stb_image tells them apart. A JPEG may start with fill
/// bytes before its start marker; a TGA has no signature, only a header of known types (which
/// no other signature matches).
StbKind Identify(const uint8_t* data, uint32_t size)
{
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0)
        return StbKind::Png;
    if (size >= 2 && data[0] == 0xFF)
    {
        uint32_t at = 1;
        while (at < size && data[at] == 0xFF)
            ++at;
        return at < size && data[at] == 0xD8 ? StbKind::Jpg : StbKind::None;
    }
    if ((size >= 11 && std::memcmp(data, "#?RADIANCE\n", 11) == 0) || (size >= 7 && std::memcmp(data, "#?RGBE\n", 7) == 0))
        return StbKind::Hdr;
    const uint8_t tgaType = size >= 3 ? data[2] : 0;
    if (size >= 3 && data[1] <= 1 && (tgaType == 1 || tgaType == 2 || tgaType == 3 || tgaType == 9 || tgaType == 10 || tgaType == 11))
        return StbKind::Tga;
    return StbKind::None;
}

/// Walks a JPEG's segments as the decoder does (junk between segments skipped, fill bytes
/// before a marker, entropy-coded data up to the next marker other than a restart) up to its
/// end marker, and checks every Huffman table the decoder would build: stb_image writes past
/// its code lengths for a table of more than 256 codes.
bool IsCompleteJpg(const uint8_t* data, uint32_t size, Error* err)
{
    auto fail = [err](const char* why) {
        QX_IMAGE_ERROR(err, "jpg: %s", why);
        return false;
    };
    auto byteAt = [data, size](uint64_t at) { return at < size ? data[at] : uint8_t(0); };
    uint64_t at = 0;
    while (data[at] == 0xFF)
        ++at;
    ++at; // the start marker
    for (;;)
    {
        while (at < size && data[at] != 0xFF)
            ++at;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            return fail("truncated file");
        const uint8_t marker = data[at++];
        if (marker == 0xD9)
            return true;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            return fail("unexpected marker");
        if (at + 2 > size)
            return fail("truncated file");
        const uint32_t length = uint32_t(data[at]) << 8 | data[at + 1];
        if (length < 2)
            return fail("damaged segment");
        if (at + length > size)
            return fail("truncated file");
        if (marker == 0xC4)
        {
            // Tables until the segment's length is used up; the decoder reads a table's counts
            // (and builds it) before it compares the table with the length.
            int64_t left = int64_t(length) - 2;
            uint64_t table = at + 2;
            while (left > 0)
            {
                const uint8_t classAndId = byteAt(table);
                if ((classAndId >> 4) > 1 || (classAndId & 15) > 3)
                    return fail("damaged Huffman table");
                uint32_t codes = 0;
                for (uint32_t i = 0; i < 16; ++i)
                    codes += byteAt(table + 1 + i);
                if (codes > 256)
                    return fail("damaged Huffman table");
                left -= 17 + int64_t(codes);
                table += 17 + codes;
            }
            if (left != 0)
                return fail("damaged Huffman table");
        }
        at += length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data: stuffed zeros and restart markers belong to it.
        while (at < size)
        {
            if (data[at] != 0xFF)
            {
                ++at;
                continue;
            }
            uint64_t next = at + 1;
            while (next < size && data[next] == 0xFF)
                ++next;
            if (next < size && (data[next] == 0x00 || (data[next] >= 0xD0 && data[next] <= 0xD7)))
            {
                at = next + 1;
                continue;
            }
            break;
        }
    }
}

/// stb_image decodes some truncated files without complaint: check that the container is
/// complete first (PNG chunks up to IEND, a JPEG's segments up to its end marker, the pixels of
/// an uncompressed TGA, every scanline of an HDR file).
bool IsComplete(StbKind kind, const uint8_t* data, uint32_t size, Error* err)
{
    if (kind == StbKind::Hdr)
        return IsCompleteHdr(data, size, err);
    if (kind == StbKind::Png)
    {
        uint64_t at = 8;
        while (at + 12 <= size)
        {
            const uint64_t length = ReadBE32(data + at);
            if (at + 12 + length > size)
                break;
            if (std::memcmp(data + at + 4, "IEND", 4) == 0)
                return true;
            at += 12 + length;
        }
        QX_IMAGE_ERROR(err, "png: truncated file");
        return false;
    }
    if (kind == StbKind::Jpg)
        return IsCompleteJpg(data, size, err);
    // A TGA with fewer bytes than its 18-byte header would be decoded from zeros.
    if (size < 18)
    {
        QX_IMAGE_ERROR(err, "tga: truncated file");
        return false;
    }
    // TGA: header, id, colour map and every pixel present, raw or in run-length packets.
    const uint8_t tgaType = data[2];
    const uint64_t mapBytes = data[1] ? (uint64_t(data[5]) | uint64_t(data[6]) << 8) * ((uint64_t(data[7]) + 7) / 8) : 0;
    const uint64_t width = uint64_t(data[12]) | uint64_t(data[13]) << 8;
    const uint64_t height = uint64_t(data[14]) | uint64_t(data[15]) << 8;
    const uint64_t pixelBytes = (uint64_t(data[16]) + 7) / 8;
    uint64_t at = 18 + data[0] + mapBytes;
    bool complete = true;
    if (tgaType < 9)
        complete = at + width * height * pixelBytes <= size;
    else
        for (uint64_t pixels = 0; pixels < width * height && complete;)
        {
            if (at >= size)
            {
                complete = false;
                break;
            }
            const uint8_t packet = data[at++];
            const uint64_t count = (packet & 0x7F) + 1u;
            const uint64_t bytes = (packet & 0x80) ? pixelBytes : count * pixelBytes;
            complete = at + bytes <= size;
            at += bytes;
            pixels += count;
        }
    if (!complete)
    {
        QX_IMAGE_ERROR(err, "tga: truncated file");
        return false;
    }
    return true;
}
} // namespace

ImageContainer* parseStb(Allocator* allocator, const uint8_t* data, uint32_t size, Error* err)
{
    if (size > uint32_t(INT_MAX))
        return Fail(err, "image: too large");
    const StbKind kind = Identify(data, size);
    if (kind == StbKind::None)
        return Fail(err, "image: not a PNG, TGA, JPG or HDR picture");
    if (!IsComplete(kind, data, size, err))
        return nullptr;
    int width = 0;
    int height = 0;
    int components = 0;
    if (!stbi_info_from_memory(data, int(size), &width, &height, &components))
        return Fail(err, "image: unrecognised or damaged image data");
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || int64_t(width) * height > (int64_t(1) << 26))
        return Fail(err, "image: bad image size");

    // Only PNG keeps 16 bits a channel: stb_image reads the other kinds as 8 bits.
    const bool hdr = kind == StbKind::Hdr;
    const bool wide = kind == StbKind::Png && stbi_is_16_bit_from_memory(data, int(size)) != 0;
    if (components < 1 || components > 4)
        return Fail(err, "image: unsupported channel count");
    // Every picture is read as four channels: grey (with or without alpha) becomes grey in red,
    // green and blue. Kept as one or two channels it would decode as red, or as red and green
    // with the alpha in green, the way the GPU reads R and RG formats.
    const int wanted = 4;
    void* pixels = nullptr;
    int w = 0;
    int h = 0;
    int c = 0;
    TextureFormat::Enum format;
    if (hdr)
    {
        pixels = stbi_loadf_from_memory(data, int(size), &w, &h, &c, wanted);
        format = TextureFormat::RGBA32F;
    }
    else if (wide)
    {
        pixels = stbi_load_16_from_memory(data, int(size), &w, &h, &c, wanted);
        format = TextureFormat::RGBA16;
    }
    else
    {
        pixels = stbi_load_from_memory(data, int(size), &w, &h, &c, wanted);
        format = TextureFormat::RGBA8;
    }
    if (!pixels || w != width || h != height)
    {
        stbi_image_free(pixels);
        const char* reason = stbi_failure_reason();
        QX_IMAGE_ERROR(err, "image: %s", reason ? reason : "damaged image data");
        return nullptr;
    }
    ImageContainer* image = imageAlloc(allocator, format, uint16_t(w), uint16_t(h), 1, 1, false, false, pixels);
    stbi_image_free(pixels);
    if (!image)
        return Fail(err, "image: out of memory");
    image->hasAlpha = components == 2 || components == 4;
    return image;
}

} // namespace image
