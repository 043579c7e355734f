#pragma once
// TextBufferManager: the owner of text buffers behind small handles, of their GPU buffers and
// of the font programs. A buffer is submitted to a view with the program its font type picks,
// the atlas bound to "s_texColor" and the program's "u_params" and "u_dropShadowColor":
//
//     TextBufferManager texts(&fonts);
//     TextBufferHandle text = texts.createTextBuffer(FONT_TYPE_ALPHA, BufferType::Transient);
//     texts.setTextColor(text, 0xFFFFFFFF);
//     texts.appendText(text, font, "Hello");
//     texts.submitTextBuffer(text, viewId);
//     texts.destroyTextBuffer(text);
//
// The programs, uniforms and layout are device objects: make the manager after the device has
// started and destroy it before the device shuts down. Invalid handles make every call a no-op.

#include "ui/font/FontHandles.h"
#include "ui/font/FontInfo.h"
#include "ui/font/TextBuffer.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <memory>
#include <vector>

class FontManager;

class TextBufferManager
{
public:
    /// Text buffers a manager holds at most.
    static constexpr uint16_t kMaxTextBuffers = 64;

    /// Makes the eight programs, the vertex layout and the three uniforms.
    explicit TextBufferManager(FontManager* fontManager);
    /// Destroys the uniforms, programs and every buffer still held.
    ~TextBufferManager();
    TextBufferManager(const TextBufferManager&) = delete;
    TextBufferManager& operator=(const TextBufferManager&) = delete;

    /// A new text buffer drawn with the program of fontType; invalid (one warning) when all
    /// slots are taken.
    TextBufferHandle createTextBuffer(uint32_t fontType, BufferType::Enum bufferType);
    /// Releases the handle, the buffer and its GPU buffers.
    void destroyTextBuffer(TextBufferHandle handle);
    /// Draws the buffer into a view; nothing for an empty buffer, or (one warning per frame)
    /// for a transient buffer whose frame memory is used up.
    void submitTextBuffer(TextBufferHandle handle, gfx::ViewId viewId, int32_t depth = 0, uint64_t additionalState = 0);

    void setStyle(TextBufferHandle handle, uint32_t flags);
    void setTextColor(TextBufferHandle handle, uint32_t rgba);
    void setBackgroundColor(TextBufferHandle handle, uint32_t rgba);
    void setOverlineColor(TextBufferHandle handle, uint32_t rgba);
    void setUnderlineColor(TextBufferHandle handle, uint32_t rgba);
    void setStrikeThroughColor(TextBufferHandle handle, uint32_t rgba);
    void setOutlineColor(TextBufferHandle handle, uint32_t rgba);
    void setOutlineWidth(TextBufferHandle handle, float outlineWidth);
    void setDropShadowColor(TextBufferHandle handle, uint32_t rgba);
    void setDropShadowOffset(TextBufferHandle handle, float u, float v);
    void setDropShadowSoftener(TextBufferHandle handle, float smoother);
    void setPenPosition(TextBufferHandle handle, float x, float y);

    /// Lays out UTF-8 text into the buffer.
    void appendText(TextBufferHandle handle, FontHandle font, const char* string, const char* end = nullptr);
    /// Lays out wide text into the buffer.
    void appendText(TextBufferHandle handle, FontHandle font, const wchar_t* string, const wchar_t* end = nullptr);
    /// A quad of a whole atlas face at the pen.
    void appendAtlasFace(TextBufferHandle handle, uint16_t faceIndex);
    /// Forgets the buffer's text.
    void clearTextBuffer(TextBufferHandle handle);
    /// The extent of the buffer's text; 0 x 0 for an invalid handle.
    TextRectangle getRectangle(TextBufferHandle handle) const;
    /// The buffer itself; null for an invalid handle.
    const TextBuffer* getTextBuffer(TextBufferHandle handle) const;
    /// The vertex layout of text vertices.
    const gfx::VertexLayout& getVertexLayout() const { return m_vertexLayout; }
    /// The program of a font type (invalid for a type outside the table).
    gfx::ProgramHandle getProgram(uint32_t fontType) const;

private:
    struct BufferCache
    {
        uint16_t indexBufferHandleIdx = gfx::kInvalidHandle;
        uint16_t vertexBufferHandleIdx = gfx::kInvalidHandle;
        std::unique_ptr<TextBuffer> textBuffer;
        BufferType::Enum bufferType = BufferType::Transient;
        uint32_t fontType = 0;
    };

    TextBuffer* buffer(TextBufferHandle handle) const;
    void destroyGpuBuffers(BufferCache& cache);

    std::vector<BufferCache> m_textBuffers;
    FontHandlePool<kMaxTextBuffers> m_textBufferHandles;
    FontManager* m_fontManager = nullptr;
    gfx::VertexLayout m_vertexLayout;
    gfx::UniformHandle s_texColor;
    gfx::UniformHandle u_dropShadowColor;
    gfx::UniformHandle u_params;
    gfx::ProgramHandle m_basicProgram;
    gfx::ProgramHandle m_distanceProgram;
    gfx::ProgramHandle m_distanceSubpixelProgram;
    gfx::ProgramHandle m_distanceOutlineProgram;
    gfx::ProgramHandle m_distanceOutlineImageProgram;
    gfx::ProgramHandle m_distanceDropShadowProgram;
    gfx::ProgramHandle m_distanceDropShadowImageProgram;
    gfx::ProgramHandle m_distanceOutlineDropShadowImageProgram;
    uint32_t m_lastWarnedFrame = UINT32_MAX;
};
