/*
 * Reserves rectangles in a square atlas and draws textures into them. AddTexture drives the path:
 * EnsureInited makes the texture and its frame buffer, AddRect reserves a cell, GetRectOffsetSize
 * gives its texels and a blit fills them, so the atlas size has to be settled before the first
 * reservation. The list usedRects is the real record of what is taken; the taken ids and open
 * columns are derived from it and rebuilt when its length no longer matches.
 */
#include "render/TexturePacker.h"

#include "core/Logging.h"
#include "render/Graphics.h"
#include "render/Render.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Doubles from 1, so 5 gives 8, 8 stays 8 and 0 gives 1. The bound of 1 << 30 keeps the shift from
// overflowing an int; a larger v gets 1 << 30 back, which is below v.
int RoundUpToPowerOfTwo(int v)
{
    int p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

// The rows [first, last] a cell blocks in the column being scanned.
struct RowSpan
{
    int first;
    int last;
};
thread_local std::vector<RowSpan> t_columnSpans;

int LargestPowerOfTwoNotAbove(uint32_t v)
{
    int p = 1;
    while (uint64_t(p) * 2 <= v && p < (1 << 30))
        p <<= 1;
    return p;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TextureRectPacker

int TextureRectPacker::AddRect(qx::Vector2Int size)
{
    const int w2 = RoundUpToPowerOfTwo(size.x);
    const int h2 = RoundUpToPowerOfTwo(size.y);
    // The part of the atlas that whole cells fill: 1000 texels with 64-wide cells give 1000 - 40 =
    // 960. A cell wider than the atlas leaves the full width as remainder, hence 0 and the -1
    // below.
    const int usableW = fullRectSize.x - (fullRectSize.x % w2);
    const int usableH = fullRectSize.y - (fullRectSize.y % h2);
    if (usableW <= 0 || usableH <= 0)
        return -1;
    // Has to come before OpenColumnOf: it may clear m_openColumns, which would leave the reference
    // taken below dangling.
    SyncTracking();

    // Column by column from the first one not known to be full: the cells blocking the column,
    // by their first row, are walked once from the top; each one the candidate overlaps moves
    // it to the first row below that cell.
    OpenColumn& open = OpenColumnOf(w2, h2);
    std::vector<RowSpan>& spans = t_columnSpans;
    for (int x = open.x; x < usableW; x += w2)
    {
        const int right = x + w2 - 1;
        spans.clear();
        for (const TextureRect& r : usedRects)
        {
            const RectInt& o = r.occupiedSizeOffset;
            if (o.min.x <= right && x <= o.max.x)
                spans.push_back({o.min.y, o.max.y});
        }
        // Sorted by first row, the walk can stop at the first span that starts below the candidate
        // cell, because later spans start no higher.
        std::sort(spans.begin(), spans.end(), [](const RowSpan& a, const RowSpan& b) { return a.first < b.first; });
        int y = 0;
        for (const RowSpan& span : spans)
        {
            if (y >= usableH || span.first > y + h2 - 1)
                break;
            // Spans may overlap, as narrow cells can sit side by side in one wide column, so one
            // that ends above y is passed over. The next row is rounded up to the grid: with h2 =
            // 8, y = 0 and span.last = 9 it is 17 / 8 * 8 = 16.
            if (span.last >= y)
                y = std::max(y + h2, (span.last + 1 + h2 - 1) / h2 * h2);
        }
        if (y >= usableH)
        {
            // Recorded for later requests of this rounded size. After a success open.x is left as
            // it was, since the column may have room further down.
            open.x = x + w2;
            continue;
        }

        const int id = NextFreeId();
        const RectInt cell({x, y}, {right, y + h2 - 1});
        // For a 5 x 3 request at (8, 0) the rectangle ends at (13, 3), exclusive, and the blocked
        // cell at (15, 3), inclusive.
        usedRects.push_back(TextureRect{RectInt({x, y}, {x + size.x, y + size.y}), cell, id});
        if (size_t(id) >= m_idTaken.size())
            m_idTaken.resize(size_t(id) + 1, false);
        m_idTaken[size_t(id)] = true;
        m_trackedCount = usedRects.size();
        return id;
    }
    open.x = usableW;
    return -1;
}

void TextureRectPacker::SyncTracking()
{
    if (m_trackedCount == usedRects.size())
        return;
    m_openColumns.clear();
    m_idTaken.assign(usedRects.size() + 1, false);
    for (const TextureRect& r : usedRects)
    {
        if (r.index < 0)
            continue;
        if (size_t(r.index) >= m_idTaken.size())
            m_idTaken.resize(size_t(r.index) + 1, false);
        m_idTaken[size_t(r.index)] = true;
    }
    m_trackedCount = usedRects.size();
}

int TextureRectPacker::NextFreeId() const
{
    size_t id = 0;
    // Stops at the first gap: with 0, 1 and 3 taken it gives 2. With no gap it gives the list's
    // size, and AddRect then extends the list.
    while (id < m_idTaken.size() && m_idTaken[id])
        ++id;
    return int(id);
}

// The reference holds until m_openColumns next grows or is cleared, so a caller must not keep it
// across another lookup.
TextureRectPacker::OpenColumn& TextureRectPacker::OpenColumnOf(int cellWidth, int cellHeight)
{
    for (OpenColumn& open : m_openColumns)
    {
        if (open.cellWidth == cellWidth && open.cellHeight == cellHeight)
            return open;
    }
    return m_openColumns.emplace_back(OpenColumn{cellWidth, cellHeight, 0});
}

void TextureRectPacker::RemoveRect(int rectIndex)
{
    for (size_t i = 0; i < usedRects.size(); ++i)
    {
        if (usedRects[i].index == rectIndex)
        {
            // Taken before the list shrinks. If 5 entries were tracked and the list had 6, the
            // removal would make the counts agree over stale data; SIZE_MAX forces the rebuild
            // instead.
            const bool tracked = m_trackedCount == usedRects.size();
            usedRects[i] = usedRects.back();
            usedRects.pop_back();
            // The freed cell may open any column again.
            m_openColumns.clear();
            if (size_t(rectIndex) < m_idTaken.size())
                m_idTaken[size_t(rectIndex)] = false;
            m_trackedCount = tracked ? usedRects.size() : SIZE_MAX;
            return;
        }
    }
}

const TextureRectPacker::TextureRect* TextureRectPacker::Find(int rectIndex) const
{
    for (const TextureRect& r : usedRects)
    {
        if (r.index == rectIndex)
            return &r;
    }
    return nullptr;
}

qx::Vector4Int TextureRectPacker::GetRectOffsetSize(int rectIndex) const
{
    const TextureRect* r = Find(rectIndex);
    if (!r)
        return {};
    const RectInt& s = r->sizeOffset;
    return {s.min.x, s.min.y, s.max.x - s.min.x, s.max.y - s.min.y};
}

qx::Vector4 TextureRectPacker::GetRectUVOffsetSize(int rectIndex) const
{
    const qx::Vector4Int r = GetRectOffsetSize(rectIndex);
    const float w = float(fullRectSize.x);
    const float h = float(fullRectSize.y);
    return {(float(r.x) + 0.5f) / w, (float(r.y) + 0.5f) / h, float(r.z) / w, float(r.w) / h};
}

// ---------------------------------------------------------------------------------------------
// TexturePacker

TexturePacker::TexturePacker(int size, TextureFormat format, bool srgb) : rectPacker(size), textureFormat(format), isSrgb(srgb) {}

// frameBuffer is not copied: two packers holding one handle would both destroy it.
TexturePacker::TexturePacker(const TexturePacker& other)
    : rectPacker(other.rectPacker), texture(other.texture), textureFormat(other.textureFormat), isSrgb(other.isSrgb)
{
}

TexturePacker& TexturePacker::operator=(const TexturePacker& other)
{
    if (this == &other)
        return *this;
    // The old frame buffer draws into the old texture; were it kept, EnsureInited would see a
    // valid handle and return, and blits would miss the texture taken over here.
    DestroyFrameBuffer();
    rectPacker = other.rectPacker;
    texture = other.texture;
    textureFormat = other.textureFormat;
    isSrgb = other.isSrgb;
    return *this;
}

TexturePacker::~TexturePacker()
{
    DestroyFrameBuffer();
    texture.reset();
}

void TexturePacker::DestroyFrameBuffer()
{
    if (gfx::isValid(frameBuffer))
        gfx::destroy(frameBuffer);
    frameBuffer = gfx::FrameBufferHandle{};
}

std::shared_ptr<Texture> TexturePacker::GetTexture()
{
    EnsureInited();
    return texture;
}

void TexturePacker::EnsureInited()
{
    if (gfx::isValid(frameBuffer))
        return;

    // A copy shares the atlas of the packer it came from and only needs its own frame buffer;
    // the texels already drawn there stay.
    const bool newAtlas = !texture || !gfx::isValid(texture->handle);
    if (newAtlas)
    {
        if (rectPacker.fullRectSize == qx::Vector2Int(0, 0))
        {
            const gfx::Caps* caps = gfx::getCaps();
            const uint32_t maxSize = caps ? caps->limits.maxTextureSize : 0;
            if (maxSize == 0)
            {
                LOG_ERROR("Texture packer: no render device to size the atlas");
                return;
            }
            // Nothing allocated is lost: a packer of size 0 has no usable cells, so AddRect
            // refuses its requests.
            rectPacker = TextureRectPacker(LargestPowerOfTwoNotAbove(maxSize));
        }
        const int w = rectPacker.fullRectSize.x;
        const int h = rectPacker.fullRectSize.y;
        uint64_t flags = gfx::GFX_TEXTURE_RT | gfx::GFX_SAMPLER_U_CLAMP | gfx::GFX_SAMPLER_V_CLAMP | gfx::GFX_SAMPLER_MIP_POINT;
        if (isSrgb)
            flags |= gfx::GFX_TEXTURE_SRGB;
        const gfx::TextureHandle handle =
            gfx::createTexture2D(uint16_t(w), uint16_t(h), false, 1, gfx::TextureFormat::Enum(uint32_t(textureFormat)), flags);
        if (!gfx::isValid(handle))
        {
            LOG_ERROR("Texture packer: could not create a %d x %d atlas", w, h);
            texture.reset();
            return;
        }
        texture = std::make_shared<Texture>();
        texture->handle = handle;
        texture->size = {w, h};
        if (Render* render = Render::Get())
            render->DbgRegisterTexture(handle, "Texture packer");
        gfx::setName(handle, "texture packer");
    }

    frameBuffer = gfx::createFrameBuffer(1, &texture->handle, false);
    if (!gfx::isValid(frameBuffer))
    {
        LOG_ERROR("Texture packer: could not create the atlas frame buffer");
        return;
    }
    gfx::setName(frameBuffer, "texture packer");

    // A new atlas starts transparent black: one cleared view over its frame buffer.
    Render* render = newAtlas ? Render::Get() : nullptr;
    if (render)
    {
        const gfx::ViewId view = render->GetNextFreeViewId("Texture packer clear");
        gfx::setViewFrameBuffer(view, frameBuffer);
        gfx::setViewRect(view, 0, 0, uint16_t(rectPacker.fullRectSize.x), uint16_t(rectPacker.fullRectSize.y));
        gfx::setViewClear(view, gfx::GFX_CLEAR_COLOR, 0x00000000);
        gfx::touch(view);
    }
}

int TexturePacker::AddTexture(std::shared_ptr<Texture> source, Color tint, qx::Vector2Int finalSize)
{
    if (!source)
        return -1;
    EnsureInited();
    if (!gfx::isValid(frameBuffer))
        return -1;
    // One zero is enough: (64, 0) also takes the source's own size.
    if (finalSize.x == 0 || finalSize.y == 0)
        finalSize = source->size;
    const int id = rectPacker.AddRect(finalSize);
    if (id == -1)
        return -1;
    // The picture covers its rectangle texel for texel. (The UV offset that users sample with
    // points at the centre of the first texel; drawn from there the picture would land half a
    // texel off and blend every texel with its neighbour.)
    const qx::Vector4Int rect = rectPacker.GetRectOffsetSize(id);
    // The blit takes its target as fractions of the atlas: a 128-wide rectangle at x = 256 in 1024
    // texels gets offset 0.25 and width 0.125.
    const qx::Vector2 atlasSize(float(rectPacker.fullRectSize.x), float(rectPacker.fullRectSize.y));
    Graphics::Blit(nullptr, source->handle, frameBuffer, rectPacker.fullRectSize, {0.0f, 0.0f}, {1.0f, 1.0f},
                   {float(rect.x) / atlasSize.x, float(rect.y) / atlasSize.y}, {float(rect.z) / atlasSize.x, float(rect.w) / atlasSize.y},
                   tint, nullptr, -1, true, nullptr);
    return id;
}
