// The glyph atlas: six skyline-packed cube faces, their CPU copy and the uv packing of quads.

#include "ui/font/Atlas.h"

#include "core/Logging.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// 16384 still fits the uint16_t that holds the face size.
constexpr uint16_t kMaxTextureSize = 16384;

// Clamps a face size into 1 to 16384 and logs the change: 0 becomes 1, 20000 becomes 16384. Both
// constructors divide by the result, so it must not be 0.
uint16_t CheckedTextureSize(uint16_t textureSize)
{
    if (textureSize == 0 || textureSize > kMaxTextureSize)
    {
        const uint16_t size = textureSize == 0 ? 1 : kMaxTextureSize;
        LOG_ERROR("Glyph atlas: a face of %u texels is not possible, using %u", unsigned(textureSize), unsigned(size));
        return size;
    }
    return textureSize;
}

// A coordinate in the normalised int16 range, saturated: the far edge of a whole face
// computes 32768, one past the range.
int16_t ToCoord(float value)
{
    // The conversion truncates toward zero; region coordinates stay far inside int32.
    return int16_t(std::clamp(int32_t(value), -32767, 32767));
}

struct UV
{
    int16_t u, v, w, t;
};

// Copies the 8 bytes with memcpy, so the vertex address needs no particular alignment.
void WriteUV(uint8_t* vertex, int16_t u, int16_t v, int16_t w, int16_t t)
{
    const UV uv{u, v, w, t};
    std::memcpy(vertex, &uv, sizeof(uv));
}
} // namespace

Atlas::Atlas(uint16_t textureSize, uint16_t maxRegionsCount)
    : m_textureSize(CheckedTextureSize(textureSize))
    , m_maxRegionCount(maxRegionsCount)
{
    // Coordinate steps per texel: a face spans 65535 steps from edge to edge, so one texel of a
    // 512 face is about 128 steps. packUV multiplies texel positions by this.
    m_texelSize = 65535.0f / float(m_textureSize);
    for (PackedLayer& layer : m_layers)
        layer.packer.init(m_textureSize, m_textureSize);
    // The table gets its full size here and is not resized later, so references from getRegion
    // stay valid while regions are added.
    m_regions.resize(maxRegionsCount);
    m_textureBuffer.assign(size_t(m_textureSize) * m_textureSize * 6 * 4, 0);
    m_textureHandle = gfx::createTextureCube(m_textureSize, false, 1, gfx::TextureFormat::BGRA8, 0, nullptr);
    if (gfx::isValid(m_textureHandle))
        gfx::setName(m_textureHandle, "Glyph atlas");
}

Atlas::Atlas(uint16_t textureSize, const uint8_t* textureBuffer, uint16_t regionCount, const uint8_t* regionBuffer,
             uint16_t maxRegionsCount)
    : m_textureSize(CheckedTextureSize(textureSize))
    , m_acceptsRegions(false)
{
    // The packers are left uninitialised here, since the saved data does not say which space is
    // free; m_acceptsRegions = false makes addRegion refuse before it reaches them.
    m_texelSize = 65535.0f / float(m_textureSize);
    m_usedLayers = 6;
    m_usedFaces = 6;
    // The table is cut to the smaller count: 5000 saved regions with a limit of 4096 keep the
    // first 4096. Without a regionBuffer the count stays 0 and no id is valid.
    m_maxRegionCount = std::min(regionCount, maxRegionsCount);
    m_regionCount = regionBuffer ? m_maxRegionCount : 0;
    m_regions.resize(m_maxRegionCount);
    if (regionBuffer)
        std::memcpy(m_regions.data(), regionBuffer, size_t(m_regionCount) * sizeof(AtlasRegion));
    // Each layer stands for the face of the same index, so packFaceLayerUV works for all six.
    for (uint32_t i = 0; i < 6; ++i)
    {
        m_layers[i].faceRegion = {0, 0, m_textureSize, m_textureSize, 0};
        m_layers[i].faceRegion.setMask(AtlasRegion::TYPE_BGRA8, i, 0);
    }
    m_textureBuffer.assign(size_t(m_textureSize) * m_textureSize * 6 * 4, 0);
    // The saved faces are laid out for the requested size. If CheckedTextureSize changed it, the
    // layouts differ and the faces stay zero.
    if (textureBuffer && textureSize == m_textureSize)
        std::memcpy(m_textureBuffer.data(), textureBuffer, m_textureBuffer.size());
    m_textureHandle = gfx::createTextureCube(m_textureSize, false, 1, gfx::TextureFormat::BGRA8, 0,
                                             gfx::copy(m_textureBuffer.data(), uint32_t(m_textureBuffer.size())));
    if (gfx::isValid(m_textureHandle))
        gfx::setName(m_textureHandle, "Glyph atlas");
}

Atlas::~Atlas()
{
    // The atlas may outlive the graphics library; the handle is then left alone.
    if (gfx::isValid(m_textureHandle) && gfx::isInitialized())
        gfx::destroy(m_textureHandle);
}

// Tries the faces already taken for this type, in order, and takes a new face when none has room.
// Ids are table indices and stay below m_maxRegionCount, at most 65534, so none collides with
// kInvalidRegion.
uint16_t Atlas::addRegion(uint16_t width, uint16_t height, const uint8_t* bitmapBuffer, AtlasRegion::Type type, uint16_t outline)
{
    if (!m_acceptsRegions || m_regionCount >= m_maxRegionCount)
        return kInvalidRegion;
    // The gutter must still fit the packer's 16-bit sizes.
    if (uint32_t(width) + 1 > 0xFFFF || uint32_t(height) + 1 > 0xFFFF)
        return kInvalidRegion;
    // The bitmap sits at the top left of the packed rectangle; the extra column and row keep the
    // next glyph one texel away.
    const uint16_t packedWidth = uint16_t(width + 1);
    const uint16_t packedHeight = uint16_t(height + 1);

    uint16_t x = 0, y = 0;
    int32_t layerIndex = -1;
    for (uint32_t i = 0; i < m_usedLayers; ++i)
    {
        // A face holds one type, because one-channel and four-channel bitmaps use the bytes of a
        // texel differently.
        if (m_layers[i].faceRegion.getType() != type)
            continue;
        if (m_layers[i].packer.addRectangle(packedWidth, packedHeight, x, y))
        {
            layerIndex = int32_t(i);
            break;
        }
    }
    if (layerIndex < 0)
    {
        if (m_usedFaces >= 6)
            return kInvalidRegion;
        PackedLayer& layer = m_layers[m_usedLayers];
        layer.faceRegion = {0, 0, m_textureSize, m_textureSize, 0};
        // Component 0: one-channel regions packed here inherit this mask and go into the first
        // byte of each texel.
        layer.faceRegion.setMask(type, m_usedFaces, 0);
        layerIndex = int32_t(m_usedLayers);
        ++m_usedLayers;
        ++m_usedFaces;
        if (!layer.packer.addRectangle(packedWidth, packedHeight, x, y))
            return kInvalidRegion;
    }

    AtlasRegion& region = m_regions[m_regionCount];
    region.x = x;
    region.y = y;
    region.width = width;
    region.height = height;
    region.mask = m_layers[layerIndex].faceRegion.mask;
    // Must run before the shrink below: updateRegion takes region.width as the row length of the
    // bitmap, which still includes the outline.
    updateRegion(region, bitmapBuffer);

    // Capped at half the size so the subtraction cannot wrap. A 20 x 30 bitmap at (40, 0) with
    // outline 2 becomes 16 x 26 at (42, 2); a width of 5 with outline 3 shrinks by 2 to 1.
    const uint16_t shrinkX = std::min<uint16_t>(outline, uint16_t(width / 2));
    const uint16_t shrinkY = std::min<uint16_t>(outline, uint16_t(height / 2));
    region.x = uint16_t(region.x + shrinkX);
    region.y = uint16_t(region.y + shrinkY);
    region.width = uint16_t(region.width - 2 * shrinkX);
    region.height = uint16_t(region.height - 2 * shrinkY);
    return m_regionCount++;
}

// Merges the bitmap into the CPU copy, then uploads the rectangle from that copy. A null bitmap
// uploads the texels already there. Rows are region.width texels long, so for a region that
// addRegion shrank, the bitmap covers the inner rectangle without its outline.
void Atlas::updateRegion(const AtlasRegion& region, const uint8_t* bitmapBuffer)
{
    const uint32_t width = region.width;
    const uint32_t height = region.height;
    const uint32_t face = region.getFaceIndex();
    // The mask can name faces up to 15 and the caller may pass any region, so this check keeps the
    // writes below inside the buffer.
    if (width * height == 0 || face > 5 || uint32_t(region.x) + width > m_textureSize || uint32_t(region.y) + height > m_textureSize)
        return;

    // Without a texture (the device failed to make it) only the CPU copy is written.
    const gfx::Memory* mem = gfx::isValid(m_textureHandle) ? gfx::alloc(width * height * 4) : nullptr;
    uint8_t* upload = mem ? mem->data : nullptr;
    if (upload)
        std::memset(upload, 0, width * height * 4);
    const size_t pitch = size_t(m_textureSize) * 4;
    // With 512 texel faces, face 2 starts at byte 2 x 512 x 512 x 4 = 2097152, and texel (10, 3)
    // lies (3 x 512 + 10) x 4 = 6184 bytes further.
    uint8_t* faceStart = m_textureBuffer.data() + size_t(face) * m_textureSize * m_textureSize * 4;
    uint8_t* first = faceStart + (size_t(region.y) * m_textureSize + region.x) * 4;

    if (region.getType() == AtlasRegion::TYPE_BGRA8)
    {
        for (uint32_t row = 0; row < height; ++row)
        {
            uint8_t* dst = first + row * pitch;
            if (bitmapBuffer)
                std::memcpy(dst, bitmapBuffer + size_t(row) * width * 4, width * 4);
            if (upload)
                std::memcpy(upload + size_t(row) * width * 4, dst, width * 4);
        }
    }
    else
    {
        // The mask field can hold 0 to 15; & 3 keeps the write within the four bytes of the texel.
        const uint32_t component = region.getComponentIndex() & 3;
        for (uint32_t row = 0; row < height; ++row)
        {
            uint8_t* dst = first + row * pitch;
            if (bitmapBuffer)
                for (uint32_t col = 0; col < width; ++col)
                    dst[col * 4 + component] = bitmapBuffer[size_t(row) * width + col];
            // The upload replaces whole texels, so it takes the merged row from the CPU copy; the
            // other three components keep their values.
            if (upload)
                std::memcpy(upload + size_t(row) * width * 4, dst, width * 4);
        }
    }
    if (mem)
        gfx::updateTextureCube(m_textureHandle, 0, uint8_t(face), 0, region.x, region.y, uint16_t(width), uint16_t(height), mem, UINT16_MAX);
}

void Atlas::packUV(uint16_t regionHandle, uint8_t* vertexBuffer, uint32_t offset, uint32_t stride) const
{
    // The table can be longer than the count, so the id is checked against the regions handed out.
    // For an unknown id the vertices stay unchanged.
    if (regionHandle < m_regionCount)
        packUV(m_regions[regionHandle], vertexBuffer, offset, stride);
}

void Atlas::packFaceLayerUV(uint32_t idx, uint8_t* vertexBuffer, uint32_t offset, uint32_t stride) const
{
    if (idx < m_usedLayers)
        packUV(m_layers[idx].faceRegion, vertexBuffer, offset, stride);
}

// Turns the texel rectangle into cube directions. Vertices go top left, bottom left, bottom right,
// top right, and each receives 8 bytes at its offset.
void Atlas::packUV(const AtlasRegion& region, uint8_t* vertexBuffer, uint32_t offset, uint32_t stride) const
{
    const uint32_t face = region.getFaceIndex();
    if (face > 5 || !vertexBuffer)
        return;
    // On a 512 face, x = 128 gives 16383.75 - 32767, truncated to -16383; x = 0 gives -32767 and x
    // = 512 saturates at 32767.
    const int16_t x0 = ToCoord(float(region.x) * m_texelSize - 32767.0f);
    const int16_t y0 = ToCoord(float(region.y) * m_texelSize - 32767.0f);
    const int16_t x1 = ToCoord(float(region.x + region.width) * m_texelSize - 32767.0f);
    const int16_t y1 = ToCoord(float(region.y + region.height) * m_texelSize - 32767.0f);
    // Spreads components 0 to 3 over the positive range: 0, 8191, 16383, 24575.
    const int16_t ww = int16_t(float(region.getComponentIndex()) * 8191.75f);
    constexpr int16_t kMax = 32767;
    constexpr int16_t kMin = -32768;
    uint8_t* v0 = vertexBuffer + offset;
    uint8_t* v1 = v0 + stride;
    uint8_t* v2 = v1 + stride;
    uint8_t* v3 = v2 + stride;
    // Cannot overflow, since ToCoord stops at -32767 and -32768 is not passed in.
    const auto n = [](int16_t value) { return int16_t(-value); };
    // The face's own axis is held at its extreme, which makes the lookup choose that face; the
    // other two carry x and y with the signs of the cube-map convention. On +X the texel corner
    // (0, 0) has x0 = y0 = -32767 and becomes (32767, 32767, 32767).
    switch (face)
    {
    case 0: // +X
        WriteUV(v0, kMax, n(y0), n(x0), ww);
        WriteUV(v1, kMax, n(y1), n(x0), ww);
        WriteUV(v2, kMax, n(y1), n(x1), ww);
        WriteUV(v3, kMax, n(y0), n(x1), ww);
        break;
    case 1: // -X
        WriteUV(v0, kMin, n(y0), x0, ww);
        WriteUV(v1, kMin, n(y1), x0, ww);
        WriteUV(v2, kMin, n(y1), x1, ww);
        WriteUV(v3, kMin, n(y0), x1, ww);
        break;
    case 2: // +Y
        WriteUV(v0, x0, kMax, y0, ww);
        WriteUV(v1, x0, kMax, y1, ww);
        WriteUV(v2, x1, kMax, y1, ww);
        WriteUV(v3, x1, kMax, y0, ww);
        break;
    case 3: // -Y
        WriteUV(v0, x0, kMin, n(y0), ww);
        WriteUV(v1, x0, kMin, n(y1), ww);
        WriteUV(v2, x1, kMin, n(y1), ww);
        WriteUV(v3, x1, kMin, n(y0), ww);
        break;
    case 4: // +Z
        WriteUV(v0, x0, n(y0), kMax, ww);
        WriteUV(v1, x0, n(y1), kMax, ww);
        WriteUV(v2, x1, n(y1), kMax, ww);
        WriteUV(v3, x1, n(y0), kMax, ww);
        break;
    // Face 5; higher values returned above.
    default: // -Z
        WriteUV(v0, n(x0), n(y0), kMin, ww);
        WriteUV(v1, n(x0), n(y1), kMin, ww);
        WriteUV(v2, n(x1), n(y1), kMin, ww);
        WriteUV(v3, n(x1), n(y0), kMin, ww);
        break;
    }
}
