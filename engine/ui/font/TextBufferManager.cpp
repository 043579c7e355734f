// Text buffers behind handles, their GPU copies and their submission.

#include "ui/font/TextBufferManager.h"

#include "core/Logging.h"
#include "ui/font/FontManager.h"
#include "ui/font/FontShaders.h"

#include <cstring>
#include <string>

namespace
{
// Looks up the embedded shaders "vs_" + name and "fs_" + name and links them, so "font_basic"
// needs both "vs_font_basic" and "fs_font_basic". If either is absent, it logs an error and
// returns a default handle. The constructor does not stop on that, so users of the handle have to
// test it.
gfx::ProgramHandle LoadProgram(const char* name)
{
    const EmbeddedFontShader* vs = findFontShader(std::string("vs_") + name);
    const EmbeddedFontShader* fs = findFontShader(std::string("fs_") + name);
    if (!vs || !fs)
    {
        LOG_ERROR("The font program '%s' is not embedded", name);
        return {};
    }
    const gfx::ShaderHandle vsh = gfx::createShader(gfx::copy(vs->data, vs->size));
    const gfx::ShaderHandle fsh = gfx::createShader(gfx::copy(fs->data, fs->size));
    const gfx::ProgramHandle program = gfx::createProgram(vsh, fsh, true);
    if (gfx::isValid(program))
        gfx::setName(program, name);
    return program;
}

// 0xAABBGGRR (the stored form) back to 0xRRGGBBAA.
uint32_t ToRGBA(uint32_t abgr)
{
    return TextBuffer::toABGR(abgr);
}
} // namespace

// All kMaxTextBuffers slots are made up front, so a handle's idx is a direct index into
// m_textBuffers. The vector is not resized until the destructor clears it, which keeps references
// to its slots good.
TextBufferManager::TextBufferManager(FontManager* fontManager)
    : m_textBuffers(kMaxTextBuffers)
    , m_fontManager(fontManager)
{
    m_basicProgram = LoadProgram("font_basic");
    m_distanceProgram = LoadProgram("font_distance_field");
    m_distanceSubpixelProgram = LoadProgram("font_distance_field_subpixel");
    m_distanceOutlineProgram = LoadProgram("font_distance_field_outline");
    m_distanceOutlineImageProgram = LoadProgram("font_distance_field_outline_image");
    m_distanceDropShadowProgram = LoadProgram("font_distance_field_drop_shadow");
    m_distanceDropShadowImageProgram = LoadProgram("font_distance_field_drop_shadow_image");
    m_distanceOutlineDropShadowImageProgram = LoadProgram("font_distance_field_outline_drop_shadow_image");

    // Must match TextBuffer::TextVertex field for field, because submitTextBuffer copies the
    // vertices as raw bytes: 8 bytes of position, three sets of 8 bytes of int16 coordinates and
    // two colours of 4 bytes make 40. A field added, moved or resized there needs the same change
    // here.
    m_vertexLayout.begin()
        .add(gfx::Attrib::Position, 2, gfx::AttribType::Float)
        .add(gfx::Attrib::TexCoord0, 4, gfx::AttribType::Int16, true)
        .add(gfx::Attrib::TexCoord1, 4, gfx::AttribType::Int16, true)
        .add(gfx::Attrib::TexCoord2, 4, gfx::AttribType::Int16, true)
        .add(gfx::Attrib::Color0, 4, gfx::AttribType::Uint8, true)
        .add(gfx::Attrib::Color1, 4, gfx::AttribType::Uint8, true)
        .end();

    s_texColor = gfx::createUniform("s_texColor", gfx::UniformType::Sampler);
    u_dropShadowColor = gfx::createUniform("u_dropShadowColor", gfx::UniformType::Vec4);
    u_params = gfx::createUniform("u_params", gfx::UniformType::Vec4);
}

TextBufferManager::~TextBufferManager()
{
    // Device objects can only be given back while gfx is running; after its shutdown just the CPU
    // side is released.
    if (gfx::isInitialized())
    {
        // This visits free slots too. They hold kInvalidHandle from their initialisers or from an
        // earlier destroyGpuBuffers, so nothing is destroyed twice.
        for (BufferCache& cache : m_textBuffers)
            destroyGpuBuffers(cache);
        for (gfx::UniformHandle uniform : {s_texColor, u_dropShadowColor, u_params})
            if (gfx::isValid(uniform))
                gfx::destroy(uniform);
        // A program whose shaders were not found has an invalid handle, hence the test for each
        // one.
        for (gfx::ProgramHandle program : {m_basicProgram, m_distanceProgram, m_distanceSubpixelProgram, m_distanceOutlineProgram,
                                           m_distanceOutlineImageProgram, m_distanceDropShadowProgram, m_distanceDropShadowImageProgram,
                                           m_distanceOutlineDropShadowImageProgram})
            if (gfx::isValid(program))
                gfx::destroy(program);
    }
    m_textBuffers.clear();
}

// The one place that maps a font type to its program. A new type needs a case here and, if its
// shader reads uniforms or needs another blend, one in the switch of submitTextBuffer as well.
gfx::ProgramHandle TextBufferManager::getProgram(uint32_t fontType) const
{
    switch (fontType)
    {
    case FONT_TYPE_ALPHA: return m_basicProgram;
    case FONT_TYPE_DISTANCE: return m_distanceProgram;
    case FONT_TYPE_DISTANCE_SUBPIXEL: return m_distanceSubpixelProgram;
    case FONT_TYPE_DISTANCE_OUTLINE: return m_distanceOutlineProgram;
    case FONT_TYPE_DISTANCE_OUTLINE_IMAGE: return m_distanceOutlineImageProgram;
    case FONT_TYPE_DISTANCE_DROP_SHADOW: return m_distanceDropShadowProgram;
    case FONT_TYPE_DISTANCE_DROP_SHADOW_IMAGE: return m_distanceDropShadowImageProgram;
    case FONT_TYPE_DISTANCE_OUTLINE_DROP_SHADOW_IMAGE: return m_distanceOutlineDropShadowImageProgram;
    default: return {};
    }
}

TextBufferHandle TextBufferManager::createTextBuffer(uint32_t fontType, BufferType::Enum bufferType)
{
    const uint16_t idx = m_textBufferHandles.alloc();
    // 0xFFFF is the pool's answer when no slot is free, so it must be caught before it is used as
    // an index.
    if (idx == 0xFFFF)
    {
        LOG_WARNING("Cannot make another text buffer: all %u are in use", unsigned(kMaxTextBuffers));
        return {};
    }
    BufferCache& cache = m_textBuffers[idx];
    // A fresh TextBuffer for each use of a slot means no text, colour or style carries over from
    // the slot's last owner.
    cache.textBuffer = std::make_unique<TextBuffer>(m_fontManager);
    cache.fontType = fontType;
    cache.bufferType = bufferType;
    // The slot may be a reused one, and destroyTextBuffer leaves the old indices in place when gfx
    // is not running. Without this reset, submitTextBuffer would take them for buffers already
    // made.
    cache.indexBufferHandleIdx = gfx::kInvalidHandle;
    cache.vertexBufferHandleIdx = gfx::kInvalidHandle;
    return {idx};
}

// Only a bare index is stored, so bufferType decides which handle type it is turned back into;
// bufferType must therefore not change while a slot holds GPU buffers. Transient slots own none,
// as their memory belongs to the frame. The indices are reset at the end so that a second call
// does nothing.
void TextBufferManager::destroyGpuBuffers(BufferCache& cache)
{
    if (cache.bufferType == BufferType::Static)
    {
        if (cache.indexBufferHandleIdx != gfx::kInvalidHandle)
            gfx::destroy(gfx::IndexBufferHandle{cache.indexBufferHandleIdx});
        if (cache.vertexBufferHandleIdx != gfx::kInvalidHandle)
            gfx::destroy(gfx::VertexBufferHandle{cache.vertexBufferHandleIdx});
    }
    else if (cache.bufferType == BufferType::Dynamic)
    {
        if (cache.indexBufferHandleIdx != gfx::kInvalidHandle)
            gfx::destroy(gfx::DynamicIndexBufferHandle{cache.indexBufferHandleIdx});
        if (cache.vertexBufferHandleIdx != gfx::kInvalidHandle)
            gfx::destroy(gfx::DynamicVertexBufferHandle{cache.vertexBufferHandleIdx});
    }
    cache.indexBufferHandleIdx = gfx::kInvalidHandle;
    cache.vertexBufferHandleIdx = gfx::kInvalidHandle;
}

void TextBufferManager::destroyTextBuffer(TextBufferHandle handle)
{
    if (!m_textBufferHandles.isValid(handle.idx))
        return;
    BufferCache& cache = m_textBuffers[handle.idx];
    if (gfx::isInitialized())
        destroyGpuBuffers(cache);
    cache.textBuffer.reset();
    // Freed last, once the slot is empty, since from here createTextBuffer may hand it out again.
    m_textBufferHandles.free(handle.idx);
}

// Draws in a fixed order: check for text, get frame memory, bind the atlas, set uniforms and
// blending, bind the geometry, submit. Each early return comes before the first gfx state is set,
// so a skipped text cannot affect the next draw.
void TextBufferManager::submitTextBuffer(TextBufferHandle handle, gfx::ViewId viewId, int32_t depth, uint64_t additionalState)
{
    if (!m_textBufferHandles.isValid(handle.idx))
        return;
    BufferCache& cache = m_textBuffers[handle.idx];
    const TextBuffer& text = *cache.textBuffer;
    const uint32_t indexCount = text.getIndexCount();
    const uint32_t vertexCount = text.getVertexCount();
    if (indexCount == 0 || vertexCount == 0)
        return;

    // Frame memory first, so a text that cannot be had leaves no pending state behind.
    gfx::TransientIndexBuffer tib;
    gfx::TransientVertexBuffer tvb;
    if (cache.bufferType == BufferType::Transient)
    {
        // Indices and vertices must both fit, as one is useless without the other. A text of 100
        // quads needs 600 indices and 400 vertices; if either is short, nothing is allocated and
        // the whole text is skipped rather than cut.
        if (gfx::getAvailTransientIndexBuffer(indexCount) < indexCount ||
            gfx::getAvailTransientVertexBuffer(vertexCount, m_vertexLayout) < vertexCount ||
            !gfx::allocTransientBuffers(&tvb, m_vertexLayout, vertexCount, &tib, indexCount))
        {
            const gfx::Stats* stats = gfx::getStats();
            const uint32_t frame = stats ? stats->gpuFrameNum : 0;
            // The frame number is shared by all buffers of this manager, so ten skipped texts in
            // one frame log one line. It starts at UINT32_MAX so that frame 0 can warn too.
            if (frame != m_lastWarnedFrame)
            {
                m_lastWarnedFrame = frame;
                LOG_WARNING("A text of %u glyph quads is not drawn: this frame's transient buffers are used up", vertexCount / 4);
            }
            return;
        }
    }

    const Atlas* atlas = m_fontManager ? m_fontManager->getAtlas() : nullptr;
    if (atlas)
        gfx::setTexture(0, s_texColor, atlas->getTextureHandle());
    // The atlas size relative to 512 texels, passed to the distance-field programs in u_params: a
    // 1024 atlas gives 2.0. With no font manager or atlas it is 1.0 and no texture is bound.
    const float size = atlas ? float(atlas->getTextureSize()) / 512.0f : 1.0f;

    const uint64_t blendAlpha = gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_BLEND_ALPHA;
    // The caller's bits are OR-ed in and can only add to the state. Blend bits in additionalState
    // would mix with those set here, so they should be left out.
    uint64_t state = additionalState | blendAlpha;
    uint32_t blendFactor = 0;
    // The shadow colour goes out from the stored form's top byte down: B, G, R, then alpha.
    const uint32_t stored = text.getDropShadowColor();
    const float shadowColor[4] = {float((stored >> 16) & 0xFF) / 255.0f, float((stored >> 8) & 0xFF) / 255.0f, float(stored & 0xFF) / 255.0f,
                                  float((stored >> 24) & 0xFF) / 255.0f};
    // The distance types other than subpixel share one layout of u_params: x unused at 0, y the
    // atlas scale, z the shadow softness, w the outline width, with 0 where a type lacks the
    // feature. FONT_TYPE_ALPHA falls to the default and sets no uniform.
    switch (cache.fontType)
    {
    case FONT_TYPE_DISTANCE:
    {
        const float params[4] = {0.0f, size, 0.0f, 0.0f};
        gfx::setUniform(u_params, params);
        break;
    }
    case FONT_TYPE_DISTANCE_SUBPIXEL:
        // Built from additionalState again, because the alpha blend already in state must not be
        // combined with this one. The result is source * factor + destination * (1 - source) for
        // each channel, which lets red, green and blue have their own coverage.
        state = additionalState | gfx::GFX_STATE_WRITE_RGB |
                gfx::GFX_STATE_BLEND_FUNC(gfx::GFX_STATE_BLEND_FACTOR, gfx::GFX_STATE_BLEND_INV_SRC_COLOR);
        // There is one blend factor per draw, so it is the text colour current at submit, whatever
        // colours were set while the text was appended.
        blendFactor = ToRGBA(text.getTextColor());
        break;
    case FONT_TYPE_DISTANCE_OUTLINE:
    case FONT_TYPE_DISTANCE_OUTLINE_IMAGE:
    {
        const float params[4] = {0.0f, size, 0.0f, text.getOutlineWidth()};
        gfx::setUniform(u_params, params);
        break;
    }
    case FONT_TYPE_DISTANCE_DROP_SHADOW:
    case FONT_TYPE_DISTANCE_DROP_SHADOW_IMAGE:
    {
        const float params[4] = {0.0f, size, text.getDropShadowSoftener(), 0.0f};
        gfx::setUniform(u_dropShadowColor, shadowColor);
        gfx::setUniform(u_params, params);
        break;
    }
    case FONT_TYPE_DISTANCE_OUTLINE_DROP_SHADOW_IMAGE:
    {
        const float params[4] = {0.0f, size, text.getDropShadowSoftener(), text.getOutlineWidth()};
        gfx::setUniform(u_dropShadowColor, shadowColor);
        gfx::setUniform(u_params, params);
        break;
    }
    default: break;
    }
    gfx::setState(state, blendFactor);

    switch (cache.bufferType)
    {
    case BufferType::Transient:
        // tib and tvb were allocated above for exactly these counts, in the same bufferType case.
        std::memcpy(tib.data, text.getIndexBuffer(), indexCount * sizeof(uint16_t));
        std::memcpy(tvb.data, text.getVertexBuffer(), vertexCount * text.getVertexSize());
        gfx::setIndexBuffer(&tib, 0, indexCount);
        gfx::setVertexBuffer(0, &tvb, 0, vertexCount);
        break;
    case BufferType::Dynamic:
    {
        const gfx::Memory* indices = gfx::copy(text.getIndexBuffer(), indexCount * sizeof(uint16_t));
        const gfx::Memory* vertices = gfx::copy(text.getVertexBuffer(), vertexCount * text.getVertexSize());
        // Testing the index buffer is enough, since both buffers are made together. They are
        // resizable because a later text may be longer than the first.
        if (cache.indexBufferHandleIdx == gfx::kInvalidHandle)
        {
            cache.indexBufferHandleIdx = gfx::createDynamicIndexBuffer(indices, gfx::GFX_BUFFER_ALLOW_RESIZE).idx;
            cache.vertexBufferHandleIdx = gfx::createDynamicVertexBuffer(vertices, m_vertexLayout, gfx::GFX_BUFFER_ALLOW_RESIZE).idx;
        }
        else
        {
            gfx::update(gfx::DynamicIndexBufferHandle{cache.indexBufferHandleIdx}, 0, indices);
            gfx::update(gfx::DynamicVertexBufferHandle{cache.vertexBufferHandleIdx}, 0, vertices);
        }
        // The counts are passed because a text that has shrunk leaves old data behind its end:
        // going from 10 quads to 4 draws 24 indices, not 60.
        gfx::setIndexBuffer(gfx::DynamicIndexBufferHandle{cache.indexBufferHandleIdx}, 0, indexCount);
        gfx::setVertexBuffer(0, gfx::DynamicVertexBufferHandle{cache.vertexBufferHandleIdx}, 0, vertexCount);
        break;
    }
    case BufferType::Static:
        // The first submit with text fixes the contents. Later changes to the CPU text do not
        // reach the GPU, and the whole buffer is drawn without counts. An emptied text still draws
        // nothing, as the check at the top returns first.
        if (cache.indexBufferHandleIdx == gfx::kInvalidHandle)
        {
            cache.indexBufferHandleIdx = gfx::createIndexBuffer(gfx::copy(text.getIndexBuffer(), indexCount * sizeof(uint16_t))).idx;
            cache.vertexBufferHandleIdx =
                gfx::createVertexBuffer(gfx::copy(text.getVertexBuffer(), vertexCount * text.getVertexSize()), m_vertexLayout).idx;
        }
        gfx::setIndexBuffer(gfx::IndexBufferHandle{cache.indexBufferHandleIdx});
        gfx::setVertexBuffer(0, gfx::VertexBufferHandle{cache.vertexBufferHandleIdx});
        break;
    }
    // The cast wraps a negative depth: -1 becomes 4294967295.
    gfx::submit(viewId, getProgram(cache.fontType), uint32_t(depth), gfx::GFX_DISCARD_ALL);
}

// The handle check behind the setters, appends and getters below. It tests only the index, so a
// handle kept after destroyTextBuffer refers to whichever buffer takes the slot next. It is const
// yet yields a mutable buffer, so const and non-const methods can share it.
TextBuffer* TextBufferManager::buffer(TextBufferHandle handle) const
{
    return m_textBufferHandles.isValid(handle.idx) ? m_textBuffers[handle.idx].textBuffer.get() : nullptr;
}

// The pointer is owned by the slot and is good only until destroyTextBuffer or the manager's end.
const TextBuffer* TextBufferManager::getTextBuffer(TextBufferHandle handle) const
{
    return buffer(handle);
}

// Expands to an if without an else, and the semicolon comes from the place of use. An argument
// must not be called "text", as the macro's own variable would hide it. It returns nothing, so
// getRectangle does its own check.
#define QX_FORWARD(call)                                                                                                                   \
    if (TextBuffer* text = buffer(handle))                                                                                                 \
    text->call

void TextBufferManager::setStyle(TextBufferHandle handle, uint32_t flags) { QX_FORWARD(setStyle(flags)); }
void TextBufferManager::setTextColor(TextBufferHandle handle, uint32_t rgba) { QX_FORWARD(setTextColor(rgba)); }
void TextBufferManager::setBackgroundColor(TextBufferHandle handle, uint32_t rgba) { QX_FORWARD(setBackgroundColor(rgba)); }
void TextBufferManager::setOverlineColor(TextBufferHandle handle, uint32_t rgba) { QX_FORWARD(setOverlineColor(rgba)); }
void TextBufferManager::setUnderlineColor(TextBufferHandle handle, uint32_t rgba) { QX_FORWARD(setUnderlineColor(rgba)); }
void TextBufferManager::setStrikeThroughColor(TextBufferHandle handle, uint32_t rgba) { QX_FORWARD(setStrikeThroughColor(rgba)); }
void TextBufferManager::setOutlineColor(TextBufferHandle handle, uint32_t rgba) { QX_FORWARD(setOutlineColor(rgba)); }
// submitTextBuffer reads the width when drawing, so the last value set applies to the whole
// buffer, including text appended earlier. The same goes for the shadow softness.
void TextBufferManager::setOutlineWidth(TextBufferHandle handle, float outlineWidth) { QX_FORWARD(setOutlineWidth(outlineWidth)); }
void TextBufferManager::setDropShadowColor(TextBufferHandle handle, uint32_t rgba) { QX_FORWARD(setDropShadowColor(rgba)); }
void TextBufferManager::setDropShadowOffset(TextBufferHandle handle, float u, float v) { QX_FORWARD(setDropShadowOffset(u, v)); }
void TextBufferManager::setDropShadowSoftener(TextBufferHandle handle, float smoother) { QX_FORWARD(setDropShadowSoftener(smoother)); }
void TextBufferManager::setPenPosition(TextBufferHandle handle, float x, float y) { QX_FORWARD(setPenPosition(x, y)); }
// For a Static buffer, all text has to be appended before the first submit that draws it.
void TextBufferManager::appendText(TextBufferHandle handle, FontHandle font, const char* string, const char* end)
{
    QX_FORWARD(appendText(font, string, end));
}
void TextBufferManager::appendText(TextBufferHandle handle, FontHandle font, const wchar_t* string, const wchar_t* end)
{
    QX_FORWARD(appendText(font, string, end));
}
void TextBufferManager::appendAtlasFace(TextBufferHandle handle, uint16_t faceIndex) { QX_FORWARD(appendAtlasFace(faceIndex)); }
// The GPU buffers are kept: a Dynamic one is refilled at the next submit with text, while a Static
// one goes on showing its first contents once there is text again.
void TextBufferManager::clearTextBuffer(TextBufferHandle handle) { QX_FORWARD(clearTextBuffer()); }

#undef QX_FORWARD

TextRectangle TextBufferManager::getRectangle(TextBufferHandle handle) const
{
    const TextBuffer* text = buffer(handle);
    return text ? text->getRectangle() : TextRectangle{};
}
