#pragma once
// Atlas: the glyph atlas, one cube-map texture (BGRA8) whose six faces are square pages into
// which glyph bitmaps are packed by a skyline packer per face. A quad addresses a region by a
// cube-map direction written as four normalised int16 values (u, v, w, t), t selecting the
// byte of the texel a one-channel bitmap lives in. The atlas keeps a CPU copy of every face,
// so a one-channel bitmap can be merged into four-channel texels and a region re-uploaded
// alone. Regions are only ever added while the atlas lives.

#include "ui/font/RectanglePacker.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <vector>

/// One rectangle of the atlas: its texels within its face and what lives there.
struct AtlasRegion
{
    enum Type : uint32_t
    {
        TYPE_GRAY = 1,  ///< one byte per texel, in one colour component of the face
        TYPE_BGRA8 = 4, ///< four bytes per texel, the whole texel
    };

    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    /// Bits 0-3 the type, 4-7 the face 0-5, 8-11 the component 0-3.
    uint32_t mask = 0;

    /// The region type.
    Type getType() const { return Type(mask & 0x0000000F); }
    /// The face the region lives on.
    uint32_t getFaceIndex() const { return (mask & 0x000000F0) >> 4; }
    /// The texel byte of a one-channel region.
    uint32_t getComponentIndex() const { return (mask & 0x00000F00) >> 8; }
    /// Packs type, face and component into the mask.
    void setMask(Type type, uint32_t faceIndex, uint32_t componentIndex)
    {
        mask = (componentIndex << 8) + (faceIndex << 4) + uint32_t(type);
    }
};
static_assert(sizeof(AtlasRegion) == 12, "saved region tables hold 12 bytes per region");

class Atlas
{
public:
    /// The region id of a failed addRegion.
    static constexpr uint16_t kInvalidRegion = 0xFFFF;

    /// An empty atlas of six textureSize x textureSize faces and room for maxRegionsCount regions.
    Atlas(uint16_t textureSize, uint16_t maxRegionsCount = 4096);
    /// An atlas rebuilt from saved faces (textureSize^2 x 6 x 4 bytes) and regionCount saved
    /// regions of 12 bytes; it takes no new regions.
    Atlas(uint16_t textureSize, const uint8_t* textureBuffer, uint16_t regionCount, const uint8_t* regionBuffer,
          uint16_t maxRegionsCount = 4096);
    /// Destroys the texture.
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    /// Packs a bitmap (width x height texels of the type's size, rows packed) with one texel of
    /// gutter right and below, uploads it and returns the new region id, shrunk by outline on
    /// every side; kInvalidRegion when the table is full, every face is taken or it cannot fit.
    uint16_t addRegion(uint16_t width, uint16_t height, const uint8_t* bitmapBuffer, AtlasRegion::Type type = AtlasRegion::TYPE_BGRA8,
                       uint16_t outline = 0);
    /// Writes a bitmap into the region's texels of the CPU copy and uploads them.
    void updateRegion(const AtlasRegion& region, const uint8_t* bitmapBuffer);

    /// Writes the region's four corner coordinates into four vertices, stride bytes apart from
    /// vertexBuffer + offset; nothing for an unknown region id.
    void packUV(uint16_t regionHandle, uint8_t* vertexBuffer, uint32_t offset, uint32_t stride) const;
    /// The same for a region given by value.
    void packUV(const AtlasRegion& region, uint8_t* vertexBuffer, uint32_t offset, uint32_t stride) const;
    /// The same for the whole face of layer idx; nothing for a layer not taken.
    void packFaceLayerUV(uint32_t idx, uint8_t* vertexBuffer, uint32_t offset, uint32_t stride) const;

    /// The cube texture.
    gfx::TextureHandle getTextureHandle() const { return m_textureHandle; }
    /// The region of an id; the caller keeps the id below getRegionCount.
    const AtlasRegion& getRegion(uint16_t id) const { return m_regions[id]; }
    /// True when id names a region handed out.
    bool isValidRegion(uint16_t id) const { return id < m_regionCount; }
    /// Side of a face in texels.
    uint16_t getTextureSize() const { return m_textureSize; }
    /// Regions handed out so far.
    uint16_t getRegionCount() const { return m_regionCount; }
    /// The capacity of the region table.
    uint16_t getMaxRegionCount() const { return m_maxRegionCount; }
    /// Faces taken so far.
    uint32_t getUsedFaces() const { return m_usedFaces; }
    /// The region table.
    const AtlasRegion* getRegionBuffer() const { return m_regions.data(); }
    /// Bytes of the CPU copy: size^2 x 6 x 4.
    uint32_t getTextureBufferSize() const { return uint32_t(m_textureSize) * m_textureSize * 6 * 4; }
    /// The CPU copy of the six faces, one after another, rows of size x 4 bytes.
    const uint8_t* getTextureBuffer() const { return m_textureBuffer.data(); }
    /// The packer of layer idx (0-5).
    const RectanglePacker& getPacker(uint32_t idx) const { return m_layers[idx].packer; }

private:
    struct PackedLayer
    {
        RectanglePacker packer;
        AtlasRegion faceRegion;
    };

    PackedLayer m_layers[6];
    std::vector<AtlasRegion> m_regions;
    std::vector<uint8_t> m_textureBuffer;
    uint32_t m_usedLayers = 0;
    uint32_t m_usedFaces = 0;
    gfx::TextureHandle m_textureHandle;
    uint16_t m_textureSize = 0;
    float m_texelSize = 0.0f;
    uint16_t m_regionCount = 0;
    uint16_t m_maxRegionCount = 0;
    bool m_acceptsRegions = true;
};
