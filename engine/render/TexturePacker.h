#pragma once
// Atlases. TextureRectPacker hands out rectangles of a square of texels: each request is
// rounded up to powers of two and put on the first free cell of its own grid, scanned column
// by column; ids are small integers reused after removal. TexturePacker keeps an atlas
// texture with its own frame buffer and blits each added texture into a rectangle of it.
//
//     TexturePacker atlas(1024, TextureFormat::RGBA8, false);
//     const int id = atlas.AddTexture(albedo, Color::white, {0, 0});   // -1 when it is full
//     const qx::Vector4 uv = atlas.rectPacker.GetRectUVOffsetSize(id);

#include "gfx/gfx.h"
#include "math/Color.h"
#include "math/RectInt.h"
#include "math/Vector2Int.h"
#include "math/Vector4.h"
#include "math/Vector4Int.h"
#include "render/Texture.h"

#include <memory>
#include <vector>

class TextureRectPacker
{
public:
    struct TextureRect
    {
        /// min = texel origin, max = origin + requested size (exclusive).
        RectInt sizeOffset;
        /// The blocked cell: min = origin, max = origin + rounded size - 1 (inclusive).
        RectInt occupiedSizeOffset;
        int index = -1;
    };

    explicit TextureRectPacker(int size = 0) : fullRectSize(size, size) {}

    /// Allocates a rectangle of size texels: its id, or -1 when it does not fit.
    int AddRect(qx::Vector2Int size);
    /// Frees an allocation; the last entry takes its place. An unknown id does nothing.
    void RemoveRect(int rectIndex);
    /// (x, y, width, height) of the requested size; (0, 0, 0, 0) for an unknown id.
    qx::Vector4Int GetRectOffsetSize(int rectIndex) const;
    /// ((x + 0.5) / W, (y + 0.5) / H, width / W, height / H); (0.5 / W, 0.5 / H, 0, 0) for an unknown id.
    qx::Vector4 GetRectUVOffsetSize(int rectIndex) const;

    qx::Vector2Int fullRectSize;
    std::vector<TextureRect> usedRects;

private:
    /// The first column of one rounded size's grid that may still hold a free cell: the
    /// columns left of it were found full. Adding never frees a cell; removing forgets these.
    struct OpenColumn
    {
        int cellWidth;
        int cellHeight;
        int x;
    };

    const TextureRect* Find(int rectIndex) const;
    /// Rebuilds the ids in use and forgets the full columns when usedRects is not the list
    /// they were kept for.
    void SyncTracking();
    /// The smallest id from 0 up that no allocation has.
    int NextFreeId() const;
    OpenColumn& OpenColumnOf(int cellWidth, int cellHeight);

    std::vector<OpenColumn> m_openColumns;
    /// m_idTaken[id]: an allocation has that id.
    std::vector<bool> m_idTaken;
    /// The size of usedRects that the two lists above describe.
    size_t m_trackedCount = 0;
};

class TexturePacker
{
public:
    /// Size 0: the size is the largest power of two the device takes, chosen at first use.
    TexturePacker() = default;
    TexturePacker(int size, TextureFormat format, bool isSrgb);
    /// Shares other's atlas texture; the copy makes its own frame buffer over it at first use.
    TexturePacker(const TexturePacker& other);
    /// Destroys this packer's own frame buffer first, then takes over other's allocations and
    /// shares its texture (a frame buffer over it is made at first use).
    TexturePacker& operator=(const TexturePacker& other);
    ~TexturePacker();

    /// EnsureInited(), then the atlas texture (null when it could not be made).
    std::shared_ptr<Texture> GetTexture();
    /// Packs one texture (finalSize (0, 0): its own size) with a tinted blit; the id, or -1.
    int AddTexture(std::shared_ptr<Texture> texture, Color tint, qx::Vector2Int finalSize);
    void RemoveTexture(int rectIndex) { rectPacker.RemoveRect(rectIndex); }
    /// Creates the atlas (cleared to transparent black) and its frame buffer on first use.
    void EnsureInited();

    TextureRectPacker rectPacker{0};
    std::shared_ptr<Texture> texture;
    TextureFormat textureFormat = TextureFormat::RGBA8;
    bool isSrgb = false;
    gfx::FrameBufferHandle frameBuffer;

private:
    void DestroyFrameBuffer();
};
