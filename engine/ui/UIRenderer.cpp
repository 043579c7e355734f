// The UI renderer: quad batches and text commands, uploaded and submitted per flush.

#include "ui/UIRenderer.h"

#include "assets/Resources.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "render/Shader.h"
#include "ui/RawByteBuffer.h"
#include "ui/font/FontManager.h"
#include "ui/font/TextBufferManager.h"

#include <algorithm>

namespace
{
// Write RGB, depth test less-or-equal, alpha blending (source alpha, inverse source alpha).
constexpr uint64_t kQuadState = 0x6565027;
// Depth test less-or-equal, added to the text program's own state.
constexpr uint64_t kTextState = 0x20;
} // namespace

UIRenderer::UIRenderer()
{
    // The order and float counts follow Vertex (pos, uv, color), because Flush uploads the
    // vertices as raw bytes; a change to that struct needs the same change here.
    layout.begin()
        .add(gfx::Attrib::Position, 2, gfx::AttribType::Float)
        .add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float)
        .add(gfx::Attrib::Color0, 4, gfx::AttribType::Float)
        .end();
}

// Cheap to call every frame: after the first success it returns at once. Without a device
// m_created stays false, so a later call tries again. The font is loaded only in the call that
// creates the objects; if that load fails, quads still draw and texts are left out until
// LoadFontFromMemory succeeds.
bool UIRenderer::EnsureCreated(bool loadUiFont)
{
    if (m_created)
        return true;
    CreateDeviceObjects();
    if (!m_created)
        return false;
    if (loadUiFont && System<Resources>::GetInternal())
    {
        QX_PROFILE_SCOPE("createFontByPixelSize");
        m_font = loadTtf(m_fontManager, "fonts/visitor1.ttf");
        if (isValid(m_font))
            m_fontSdf = m_fontManager->createFontByPixelSize(m_font, 0, sdfFontSize, FONT_TYPE_ALPHA, 8, 8);
    }
    return true;
}

// Sets m_created last, after both managers exist, so a true flag means that the buffers, uniforms
// and managers have all been set up. The font manager has to come first, since the text buffer
// manager is built on it.
void UIRenderer::CreateDeviceObjects()
{
    // Without a device (headless runs, tests of other subsystems) the renderer only records.
    if (!gfx::isInitialized())
        return;
    {
        QX_PROFILE_SCOPE("create buffers");
        // Both buffers start at size 0 and rely on the resize flag to grow with the uploads in
        // Flush. The 32-bit index flag must match the uint32_t elements of indices.
        indexBuffer = gfx::createDynamicIndexBuffer(0u, gfx::GFX_BUFFER_ALLOW_RESIZE | gfx::GFX_BUFFER_INDEX32);
        vertexBuffer = gfx::createDynamicVertexBuffer(0u, layout, gfx::GFX_BUFFER_ALLOW_RESIZE);
        // The render system's uniform caches when it runs; uniforms of our own otherwise.
        if (Render* render = Render::Get())
        {
            m_samplerUniform = render->GetOrCreateTextureUniform("s_tex", 1, gfx::UniformFreq::Draw);
            m_lodUniform = render->GetOrCreateVectorUniform("u_imageLodEnabled", 1, gfx::UniformFreq::Draw);
            m_tintUniform = render->GetOrCreateVectorUniform("u_imageTint", 1, gfx::UniformFreq::Draw);
            // Uniforms from the render system's caches are shared, so the destructor must leave
            // them alone; this flag tells it which case applies.
            m_ownsUniforms = false;
        }
        else
        {
            m_samplerUniform = gfx::createUniform("s_tex", gfx::UniformFreq::Draw, gfx::UniformType::Sampler);
            m_lodUniform = gfx::createUniform("u_imageLodEnabled", gfx::UniformFreq::Draw, gfx::UniformType::Vec4);
            m_tintUniform = gfx::createUniform("u_imageTint", gfx::UniformFreq::Draw, gfx::UniformType::Vec4);
            m_ownsUniforms = true;
        }
    }
    {
        QX_PROFILE_SCOPE("font manager");
        m_fontManager = new FontManager(512);
    }
    {
        QX_PROFILE_SCOPE("text buffer manager");
        m_textBufferManager = new TextBufferManager(m_fontManager);
    }
    m_created = true;
}

// The sized font goes before the TrueType data it was made from. Resetting both handles makes a
// second call harmless and turns HasFont false until another font is loaded.
void UIRenderer::ReleaseFont()
{
    if (!m_fontManager)
        return;
    if (isValid(m_fontSdf))
        m_fontManager->destroyFont(m_fontSdf);
    if (isValid(m_font))
        m_fontManager->destroyTtf(m_font);
    m_fontSdf = FontHandle{};
    m_font = TrueTypeHandle{};
}

UIRenderer::~UIRenderer()
{
    // Text buffers still recorded (a frame never flushed) go back to their manager.
    if (m_textBufferManager)
        for (const Command& command : commands)
            if (isValid(command.textBufferHandle))
                m_textBufferManager->destroyTextBuffer(command.textBufferHandle);
    // Fonts are released while their manager still exists, and the text buffer manager is deleted
    // before the font manager it was given.
    ReleaseFont();
    delete m_textBufferManager;
    delete m_fontManager;
    // The managers are plain heap objects, but these handles mean something only while the device
    // runs, so they are skipped once it has shut down.
    if (gfx::isInitialized())
    {
        if (gfx::isValid(indexBuffer))
            gfx::destroy(indexBuffer);
        if (gfx::isValid(vertexBuffer))
            gfx::destroy(vertexBuffer);
        if (m_ownsUniforms)
            for (gfx::UniformHandle uniform : {m_samplerUniform, m_lodUniform, m_tintUniform})
                if (gfx::isValid(uniform))
                    gfx::destroy(uniform);
    }
}

TrueTypeHandle UIRenderer::loadTtf(FontManager* fm, const char* filePath)
{
    QX_PROFILE_FUNCTION();
    Resources* resources = System<Resources>::GetInternal();
    if (!fm || !resources)
        return TrueTypeHandle{};
    const std::shared_ptr<RawByteBuffer> buffer = resources->Load<RawByteBuffer>(filePath);
    if (!buffer || buffer->bytes.empty())
        return TrueTypeHandle{};
    return fm->createTtf(buffer->bytes.data(), static_cast<uint32_t>(buffer->bytes.size()));
}

// Needs an earlier successful EnsureCreated, which makes the font manager. Null or empty input
// returns false and keeps the current font; past that check the old font is already gone, so bytes
// that give no font leave the renderer without text.
bool UIRenderer::LoadFontFromMemory(const uint8_t* bytes, uint32_t size)
{
    if (!m_fontManager || !bytes || size == 0)
        return false;
    ReleaseFont();
    m_font = m_fontManager->createTtf(bytes, size);
    if (isValid(m_font))
        m_fontSdf = m_fontManager->createFontByPixelSize(m_font, 0, sdfFontSize, FONT_TYPE_ALPHA, 8, 8);
    return HasFont();
}

// A texture set by SetWhiteTexture wins over the render assets' one. The result is null when
// neither exists, and DrawRect then records an invalid handle, for which Flush binds no texture.
const Texture* UIRenderer::WhiteTexture() const
{
    if (m_whiteTexture)
        return m_whiteTexture.get();
    const Render* render = Render::Get();
    const DefaultRenderAssets* assets = render ? render->GetDefaultAssets().get() : nullptr;
    return assets ? assets->whiteTexture.get() : nullptr;
}

// Looked up for each quad command during Flush rather than when the quad is recorded, so a program
// set in between still applies.
gfx::ProgramHandle UIRenderer::QuadProgram() const
{
    if (gfx::isValid(m_program))
        return m_program;
    const Render* render = Render::Get();
    const DefaultRenderAssets* assets = render ? render->GetDefaultAssets().get() : nullptr;
    return assets && assets->defaultImguiShader ? assets->defaultImguiShader->GetProgram(0) : gfx::ProgramHandle{};
}

bool UIRenderer::HasFont() const { return m_textBufferManager && isValid(m_fontSdf); }

// Leaves commands alone: Flush empties those, and text commands hold buffers that must go back to
// their manager. Vertices and indices, in contrast, keep growing over all flushes of a frame.
// Resetting the flag allows one text buffer warning per frame.
void UIRenderer::BeginFrame()
{
    vertices.clear();
    indices.clear();
    m_warnedTextBuffers = false;
}

void UIRenderer::DrawRect(const Rect& rect, const Sprite& sprite, const Color& color)
{
    const std::shared_ptr<Texture>& spriteTexture = sprite.GetTexture();
    const Texture* texture = spriteTexture ? spriteTexture.get() : WhiteTexture();
    const gfx::TextureHandle handle = texture ? texture->handle : gfx::TextureHandle{};
    // A sprite without texture draws white, which reads the same in either colour space.
    const bool isLinear = spriteTexture ? spriteTexture->isLinear : true;

    const uint32_t base = static_cast<uint32_t>(vertices.size());
    // A quad joins the last command only if that one is a quad batch with the same texture, so the
    // drawing order is kept. Quads with textures A, A, B, A give three commands with firstIndex 0,
    // 12, 18 and 12, 6, 6 indices.
    if (commands.empty() || isValid(commands.back().textBufferHandle) || commands.back().texture.idx != handle.idx)
    {
        Command command;
        command.firstIndex = static_cast<uint32_t>(indices.size());
        command.indicesCount = 6;
        command.texture = handle;
        commands.push_back(command);
    }
    else
        commands.back().indicesCount += 6;
    commands.back().isTextureLinear = isLinear;

    // Indices count from the start of the frame's vertex list, not of the batch: the second quad
    // has base 4 and gets 4, 5, 6, 4, 6, 7. The four vertices below must keep their order around
    // the rectangle, or the two triangles no longer cover it.
    const uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    indices.insert(indices.end(), quad, quad + 6);
    const qx::Vector2 uvMin = sprite.GetUVMin();
    const qx::Vector2 uvMax = sprite.GetUVMax();
    vertices.push_back({{rect.min.x, rect.min.y}, {uvMin.x, uvMin.y}, color});
    vertices.push_back({{rect.min.x, rect.max.y}, {uvMin.x, uvMax.y}, color});
    vertices.push_back({{rect.max.x, rect.max.y}, {uvMax.x, uvMax.y}, color});
    vertices.push_back({{rect.max.x, rect.min.y}, {uvMax.x, uvMin.y}, color});
}

void UIRenderer::DrawText(const char* text, Rect rect, float size, qx::Vector2 align, Color color)
{
    if (!HasFont() || !text)
        return;
    const TextBufferHandle buffer = m_textBufferManager->createTextBuffer(FONT_TYPE_ALPHA, BufferType::Transient);
    if (!isValid(buffer))
    {
        // Every text buffer is taken until the next flush: the text is left out.
        if (!m_warnedTextBuffers)
        {
            m_warnedTextBuffers = true;
            LOG_WARNING("UI: more than %u texts before one flush; the rest of this frame's texts are not drawn",
                        static_cast<unsigned>(TextBufferManager::kMaxTextBuffers));
        }
        return;
    }
    // The valid buffer handle is what marks a command as text; its index range stays 0. The buffer
    // belongs to the command until Flush or the destructor gives it back.
    Command command;
    command.textBufferHandle = buffer;
    m_textBufferManager->setTextColor(buffer, color.ToIntRGBA());
    m_textBufferManager->appendText(buffer, m_fontSdf, text);
    command.textClipRect = rect;
    // Glyphs are laid out at sdfFontSize and scaled when drawn: size 24 gives 24 / 48 = 0.5.
    command.textScale = size / static_cast<float>(sdfFontSize);
    const TextRectangle measured = m_textBufferManager->getRectangle(buffer);
    const float width = rect.max.x - rect.min.x;
    const float height = rect.max.y - rect.min.y;
    // The alignment shares out the free space. In a rect 200 wide, text measured 300 wide at scale
    // 0.5 takes 150, so align 0.5 starts it 25 from the left edge. Text larger than the rect has
    // negative free space; std::max then pins it to the min edge and it runs over the other side.
    command.textPos.x = align.x <= 0.0f ? rect.min.x
                                        : std::max(rect.min.x, rect.min.x + align.x * (width - measured.width * command.textScale));
    command.textPos.y = align.y <= 0.0f ? rect.min.y
                                        : std::max(rect.min.y, rect.min.y + align.y * (height - measured.height * command.textScale));
    commands.push_back(command);
}

void UIRenderer::Flush(gfx::ViewId viewId, const qx::Matrix4& model, const qx::Matrix4& view, const qx::Matrix4& projection,
                       bool isInLinear)
{
    if (indices.empty() && commands.empty())
        return;
    if (!gfx::isInitialized() || !gfx::isValid(indexBuffer))
    {
        commands.clear();
        return;
    }
    gfx::setViewTransform(viewId, &view, &projection);
    if (!indices.empty())
    {
        // The whole lists go up from element 0 at every flush, including quads of earlier flushes,
        // because each firstIndex counts from the frame's first quad. Earlier ranges keep their
        // contents, as the lists only grow within a frame.
        gfx::update(indexBuffer, 0, gfx::copy(indices.data(), static_cast<uint32_t>(indices.size() * sizeof(uint32_t))));
        gfx::update(vertexBuffer, 0, gfx::copy(vertices.data(), static_cast<uint32_t>(vertices.size() * sizeof(Vertex))));
    }
    for (const Command& command : commands)
    {
        // The quad submit below discards the draw state, so state, transform and buffers are set
        // again for each command.
        gfx::setState(kQuadState);
        if (isValid(command.textBufferHandle))
        {
            // Scales first, then moves, then applies the canvas's model matrix. With scale 0.5 and
            // textPos (100, 20), the glyph point (10, 8) lands at (105, 24) in drawing space.
            qx::Matrix4 local;
            local(0, 0) = command.textScale;
            local(1, 1) = command.textScale;
            local(2, 2) = command.textScale;
            local(0, 3) = command.textPos.x;
            local(1, 3) = command.textPos.y;
            const qx::Matrix4 transform = model * local;
            gfx::setTransform(&transform);
            m_textBufferManager->submitTextBuffer(command.textBufferHandle, viewId, 0, kTextState);
            // Given back right after the submit, so that the limited number of text buffers is
            // free again for texts drawn before the next flush.
            m_textBufferManager->destroyTextBuffer(command.textBufferHandle);
            continue;
        }
        const gfx::ProgramHandle program = QuadProgram();
        if (!gfx::isValid(program))
            continue;
        gfx::setTransform(&model);
        if (gfx::isValid(command.texture))
            gfx::setTexture(0, m_samplerUniform, command.texture, gfx::GFX_SAMPLER_INTERNAL_DEFAULT);
        // The last component is 2 only if neither the target nor the texture is linear. DrawTo
        // passes isInLinear as false for the overlay and true for world canvases, which therefore
        // get 0.
        const float lod[4] = {0.0f, 0.0f, 0.0f, (!isInLinear && !command.isTextureLinear) ? 2.0f : 0.0f};
        gfx::setUniform(m_lodUniform, lod);
        // Each quad's colour is already in its vertices, so the tint stays at one.
        const float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        gfx::setUniform(m_tintUniform, tint);
        gfx::setVertexBuffer(0, vertexBuffer);
        // The vertex buffer is bound whole because the indices are absolute; only the index range
        // picks out the batch.
        gfx::setIndexBuffer(indexBuffer, command.firstIndex, command.indicesCount);
        gfx::submit(viewId, program, 0, gfx::GFX_DISCARD_ALL);
    }
    commands.clear();
}
