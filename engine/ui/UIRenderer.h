#pragma once
// UIRenderer: turns the UI system's rects and texts into device draws. Between BeginFrame and
// each Flush it collects textured quads into one vertex list and one index list (32-bit, so a
// frame may hold any number of quads), batched into commands by texture, and one command per
// text laid out by the font library into a transient text buffer. A flush uploads the lists
// whole and submits the commands in order into one view.
//
// Sprites without a texture draw with the render assets' white texture and quads with variant 0
// of their ImGui shader; SetWhiteTexture / SetProgram replace them (hosts without the render
// system, tests). Without a program quads are recorded but not submitted.

#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/Vector2.h"
#include "render/Texture.h"
#include "ui/UIComponents.h"
#include "ui/font/FontHandles.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <memory>
#include <vector>

class FontManager;
class TextBufferManager;

class UIRenderer
{
public:
    struct Vertex
    {
        qx::Vector2 pos;
        qx::Vector2 uv;
        Color color;
    };

    struct Command
    {
        uint32_t firstIndex = 0;
        uint32_t indicesCount = 0;
        gfx::TextureHandle texture;
        TextBufferHandle textBufferHandle;
        Rect textClipRect;
        qx::Vector2 textPos{0.0f, 0.0f};
        float textScale = 1.0f;
        bool isTextureLinear = false;
        /// Sampler flags of the batch's texture.
        uint32_t samplerFlags = gfx::GFX_SAMPLER_INTERNAL_DEFAULT;
    };

    static constexpr int32_t sdfFontSize = 48;

    /// Only the vertex layout: the device objects wait for the first frame (EnsureCreated).
    UIRenderer();
    /// Creates the buffers, uniforms, font manager and text buffer manager once a device runs
    /// and, with loadUiFont, loads "fonts/visitor1.ttf" from the resources; true once created.
    bool EnsureCreated(bool loadUiFont = true);
    ~UIRenderer();
    UIRenderer(const UIRenderer&) = delete;
    UIRenderer& operator=(const UIRenderer&) = delete;

    /// Empties the vertex and index lists (capacity kept).
    void BeginFrame();
    /// One quad; rect in drawing space.
    void DrawRect(const Rect& rect, const Sprite& sprite, const Color& color);
    /// One text; rect in drawing space, size in pixels, align in [0, 1] per axis.
    void DrawText(const char* text, Rect rect, float size, qx::Vector2 align, Color color);
    /// Submits every command into viewId and empties the command list.
    void Flush(gfx::ViewId viewId, const qx::Matrix4& model, const qx::Matrix4& view, const qx::Matrix4& projection,
               bool isInLinear);

    /// Loads a TrueType file of the resources folder into fm; invalid when it cannot be read.
    static TrueTypeHandle loadTtf(FontManager* fm, const char* filePath);
    /// Replaces the UI font by the TrueType bytes given (tests and tools); false when unusable.
    bool LoadFontFromMemory(const uint8_t* bytes, uint32_t size);
    /// True when text can be drawn.
    bool HasFont() const;

    /// The texture of sprites without one (the render assets' white texture).
    void SetWhiteTexture(const std::shared_ptr<Texture>& texture) { m_whiteTexture = texture; }
    /// The program quads are drawn with (variant 0 of the ImGui shader).
    void SetProgram(gfx::ProgramHandle program) { m_program = program; }

    FontManager* GetFontManager() const { return m_fontManager; }
    FontHandle GetFont() const { return m_fontSdf; }

    gfx::DynamicIndexBufferHandle indexBuffer;
    gfx::DynamicVertexBufferHandle vertexBuffer;
    gfx::VertexLayout layout;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<Command> commands;
    TrueTypeHandle m_font;
    FontHandle m_fontSdf;
    FontManager* m_fontManager = nullptr;
    TextBufferManager* m_textBufferManager = nullptr;

private:
    void CreateDeviceObjects();
    const Texture* WhiteTexture() const;
    gfx::ProgramHandle QuadProgram() const;
    void ReleaseFont();

    std::shared_ptr<Texture> m_whiteTexture;
    gfx::ProgramHandle m_program;
    gfx::UniformHandle m_samplerUniform;
    gfx::UniformHandle m_lodUniform;
    gfx::UniformHandle m_tintUniform;
    bool m_warnedTextBuffers = false;
    bool m_created = false;
    bool m_ownsUniforms = false;
};
