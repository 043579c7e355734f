// Writers: DDS (DX10 header, every layer, face and mip) and PNG (stb_image_write) into
// memory, and files written through a temporary file renamed when complete.

#include "DdsFormats.h"
#include "ImageInternal.h"

#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace image
{
namespace
{
// Stores the value low byte first whatever the host's byte order: 124 becomes 7C 00 00 00. It
// overwrites and never grows the vector, so out must already hold at + 4 bytes.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(value >> (8 * i));
}

// Output callback for stb_image_write; context is the vector that imageWritePng passes in.
// Appending keeps the result right even if the encoder delivers its output in several pieces.
void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
} // namespace

// Builds the file in a local vector and moves it into outBytes at the end, so a failed call leaves
// the caller's bytes as they were.
bool imageWriteDds(std::vector<uint8_t>& outBytes, const ImageContainer& image, Error* err)
{
    const DxgiFormat* dxgi = FindDxgiByFormat(image.format, image.srgb);
    if (!dxgi)
    {
        QX_IMAGE_ERROR(err, "dds: format %s has no DDS code", getName(image.format));
        return false;
    }
    if (!image.data || image.numMips == 0 || image.numLayers == 0)
    {
        QX_IMAGE_ERROR(err, "dds: empty image");
        return false;
    }
    // 4 bytes of magic, 124 of header and 20 of DX10 header. The zero fill covers each field not
    // set below.
    std::vector<uint8_t> out(148, 0);
    const bool volume = image.depth > 1;
    const ImageBlockInfo& info = getBlockInfo(image.format);
    out[0] = 'D';
    out[1] = 'D';
    out[2] = 'S';
    out[3] = ' ';
    PutU32(out, 4, 124);
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000; // caps, height, width, pixel format
    flags |= image.numMips > 1 ? 0x20000u : 0u;
    flags |= volume ? 0x800000u : 0u;
    flags |= isCompressed(image.format) ? 0x80000u : 0x8u; // linear size or pitch
    PutU32(out, 8, flags);
    PutU32(out, 12, image.height);
    PutU32(out, 16, image.width);
    // Block formats store the byte size of the whole top mip, the others the bytes of one row: 256
    // texels at 32 bits give 1024.
    PutU32(out, 20, isCompressed(image.format) ? mipSize(image.format, image.width, image.height, 1)
                                               : image.width * info.bitsPerPixel / 8);
    PutU32(out, 24, volume ? image.depth : 0);
    PutU32(out, 28, image.numMips);
    PutU32(out, 76, 32);
    PutU32(out, 80, 0x4); // four-character code
    PutU32(out, 84, uint32_t('D') | uint32_t('X') << 8 | uint32_t('1') << 16 | uint32_t('0') << 24);
    uint32_t caps = 0x1000;
    if (image.numMips > 1 || image.cubeMap || volume)
        caps |= 0x8;
    if (image.numMips > 1)
        caps |= 0x400000;
    PutU32(out, 108, caps);
    // A cube map declares all six faces here; a volume sets its own bit.
    PutU32(out, 112, (image.cubeMap ? 0x200u | 0xFC00u : 0u) | (volume ? 0x200000u : 0u));
    PutU32(out, 128, dxgi->code);
    PutU32(out, 132, volume ? 4 : 3);
    PutU32(out, 136, image.cubeMap ? 0x4 : 0);
    // Counts whole cubes, not faces: parseDds multiplies this by six for a cube map.
    PutU32(out, 140, image.numLayers);
    // Alpha mode: 3 marks the picture opaque, 0 leaves the meaning of alpha unknown.
    PutU32(out, 144, supportsAlpha(image.format) ? 0 : 3);
    // The payload is copied as one run, so image.data must already hold its layers, faces and mips
    // in DDS order, and image.size must cover exactly those stored.
    out.insert(out.end(), static_cast<const uint8_t*>(image.data), static_cast<const uint8_t*>(image.data) + image.size);
    outBytes = std::move(out);
    return true;
}

// srcPitch is the distance in bytes between source rows and may exceed the row's own bytes. The
// rows are first packed into a private copy, so the channel swap never touches the caller's
// pixels.
bool imageWritePng(std::vector<uint8_t>& outBytes, uint32_t width, uint32_t height, uint32_t srcPitch, const void* src,
                   TextureFormat::Enum format, bool yflip, Error* err)
{
    if (format != TextureFormat::R8 && format != TextureFormat::RGBA8 && format != TextureFormat::BGRA8)
    {
        QX_IMAGE_ERROR(err, "png: format %s cannot be written", getName(format));
        return false;
    }
    if (!src || width == 0 || height == 0 || width > 65535 || height > 65535)
    {
        QX_IMAGE_ERROR(err, "png: bad image size");
        return false;
    }
    const uint32_t components = format == TextureFormat::R8 ? 1 : 4;
    const size_t rowBytes = size_t(width) * components;
    std::vector<uint8_t> rows(rowBytes * height);
    for (uint32_t y = 0; y < height; ++y)
    {
        // With yflip and a height of 4, output row 0 comes from source row 3 and row 3 from source
        // row 0.
        const uint8_t* in = static_cast<const uint8_t*>(src) + size_t(yflip ? height - 1 - y : y) * srcPitch;
        uint8_t* row = rows.data() + rowBytes * y;
        std::memcpy(row, in, rowBytes);
        if (format == TextureFormat::BGRA8)
            for (uint32_t x = 0; x < width; ++x)
                std::swap(row[x * 4], row[x * 4 + 2]);
    }
    std::vector<uint8_t> out;
    if (!stbi_write_png_to_func(&AppendBytes, &out, int(width), int(height), int(components), rows.data(), int(rowBytes)) || out.empty())
    {
        QX_IMAGE_ERROR(err, "png: encoding failed");
        return false;
    }
    outBytes = std::move(out);
    return true;
}

// Readers of path see either the old file or the complete new one, because the data goes to a
// temporary file that is renamed over it.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, Error* err)
{
    // Being in the same directory keeps the rename within one file system; the process id keeps
    // two processes from sharing a temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
    {
        QX_IMAGE_ERROR(err, "cannot open '%s' for writing: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // An empty buffer may have a null pointer, so fwrite is skipped and an empty file results.
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // Closed even after a failed write. Buffered bytes may reach the disk only here, so a full
    // disk can first show up as a failed close.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        std::remove(temporary.c_str());
        QX_IMAGE_ERROR(err, "cannot write '%s'", path.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        // Saved first because remove may overwrite errno before the message is built.
        const int error = errno;
        std::remove(temporary.c_str());
        QX_IMAGE_ERROR(err, "cannot write '%s': %s", path.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

bool writePngFile(const std::string& path, uint32_t width, uint32_t height, uint32_t srcPitch, const void* src,
                  TextureFormat::Enum format, bool yflip)
{
    const std::string fullPath = path + ".png";
    Error error;
    std::vector<uint8_t> bytes;
    // A failed encoding stops here before any file is touched; error then holds the message of
    // whichever step failed.
    if (!imageWritePng(bytes, width, height, srcPitch, src, format, yflip, &error) ||
        !writeFileAtomically(fullPath, bytes.data(), bytes.size(), &error))
    {
        logLine(LogLevel::Warning, "failed to write screenshot '%s': %s", fullPath.c_str(), error.getMessage().c_str());
        return false;
    }
    return true;
}

} // namespace image
