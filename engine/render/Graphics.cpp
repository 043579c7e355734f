// Graphics: blits of a texture into a render target with a material, and the screen and
// game-view size queries.

#include "render/Graphics.h"

#include "core/Logging.h"
#include "reflection/Reflection.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "render/RenderInterfaces.h"

#include <cstdio>
#include <string>

// Screen-space blits run through one path: the shorter overloads and BlitGameView fill in defaults
// and end in the general Blit, which gathers textures, state and quad for one draw, sets up a view
// and submits. The renderer pointer is shared by the blits and the size queries; while it is null,
// blits fail with a log line and the queries answer zero. The quad builder and the projection must
// agree on the same centred square. Once Blit has begun to set draw state, it must either submit
// or discard it, or the leftovers would reach the next draw.
REFLECT_BEGIN(Graphics)
    REFLECT_METHOD(GetScreenWidth);
    REFLECT_METHOD(GetScreenHeight);
    REFLECT_METHOD(GetScreenSize);
    REFLECT_METHOD(GetGameViewSize);
    REFLECT_METHOD(GetGameViewPos);
REFLECT_END()

static SystemRegistrator<Graphics> graphicsRegistrator("Graphics");

namespace
{
// Borrowed, not owned: nothing here deletes it, so whoever sets it must reset it to null before
// the renderer goes away.
Render* s_render = nullptr;
} // namespace

bool Graphics::Init()
{
    InitLayout();
    return true;
}

// The attributes must keep the order and sizes of PosTexCoord0Vertex, because the quad is written
// through that struct: 3 floats and 2 floats, 12 + 8 = 20 bytes.
void Graphics::InitLayout()
{
    PosTexCoord0Vertex::layout.begin()
        .add(gfx::Attrib::Position, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float)
        .end();
}

void Graphics::GetBlitProjection(float* outProjection)
{
    // The quad spans -0.5 to 0.5 on both axes (SetScreenSpaceQuadBuffer), so the projection maps
    // that square onto the whole target. The unit square (0 to 1, y down) would put the quad's
    // centre in a corner and draw a quarter of the target.
    gfx::mtxOrtho(outProjection, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 100.0f, 0.0f, gfx::getCaps()->homogeneousDepth, gfx::Handedness::Left);
}

void Graphics::SetRenderPtr(Render* render)
{
    s_render = render;
}

bool Graphics::SetScreenSpaceQuadBuffer(qx::Vector2 pos, qx::Vector2 size)
{
    // A stride of zero means that the layout has not been built yet.
    if (PosTexCoord0Vertex::layout.getStride() == 0)
        InitLayout();
    if (gfx::getAvailTransientVertexBuffer(4, PosTexCoord0Vertex::layout) < 4 || gfx::getAvailTransientIndexBuffer(6) < 6)
        return false;
    gfx::TransientVertexBuffer vb;
    gfx::TransientIndexBuffer ib;
    if (!gfx::allocTransientBuffers(&vb, PosTexCoord0Vertex::layout, 4, &ib, 6))
        return false;
    // Moves the top-left based 0 to 1 space to the centred square and turns y up. For example, pos
    // (0.5, 0) and size (0.5, 0.5) give x 0 to 0.5 and y 0.5 down to 0, the top right quarter.
    const float x0 = pos.x - 0.5f;
    const float x1 = x0 + size.x;
    float y0 = 0.5f - pos.y;
    float y1 = y0 - size.y;
    if (gfx::getCaps()->originBottomLeft)
    {
        y0 = -y0;
        y1 = -y1;
    }
    PosTexCoord0Vertex* v = reinterpret_cast<PosTexCoord0Vertex*>(vb.data);
    v[0] = {x0, y0, 0.0f, 0.0f, 0.0f};
    v[1] = {x1, y0, 0.0f, 1.0f, 0.0f};
    v[2] = {x1, y1, 0.0f, 1.0f, 1.0f};
    v[3] = {x0, y1, 0.0f, 0.0f, 1.0f};
    uint16_t* indices = reinterpret_cast<uint16_t*>(ib.data);
    // Two triangles sharing the diagonal between corners 1 and 3. Mirroring y reverses their
    // winding, so a pass that culls faces has to allow for both directions.
    const uint16_t order[6] = {1, 3, 2, 1, 0, 3};
    for (int i = 0; i < 6; ++i)
        indices[i] = order[i];
    gfx::setVertexBuffer(0, &vb);
    gfx::setIndexBuffer(&ib);
    return true;
}

bool Graphics::Blit(std::shared_ptr<Material> material, const gfx::TextureHandle& sourceTexture,
                    const gfx::FrameBufferHandle& targetBuffer, qx::Vector2Int targetBufferSize, qx::Vector2 /*sourcePos*/,
                    qx::Vector2 /*sourceSize*/, qx::Vector2 targetPos, qx::Vector2 targetSize, Color tint, int* outBlitViewId,
                    int requestedViewId, bool zwrite, const gfx::TextureHandle* sourceDepthTexture)
{
    Render* render = s_render;
    if (!render)
    {
        LOG_ERROR("Blit: the renderer is not running");
        return false;
    }
    // Without default assets a null material stays null and ends in the error below.
    if (!material && render->defaultAssets)
        material = render->defaultAssets->simpleBlitMat;
    const IRenderMaterials* materials = RenderInterfaces::GetMaterials();
    // A non-null shader also proves that materials and material are non-null, which the GetProgram
    // call at the end relies on.
    const Shader* shader = material && materials ? materials->GetShader(*material) : nullptr;
    if (!shader)
    {
        LOG_ERROR("No material/shader found to use for blitting");
        return false;
    }

    Render::ApplyMaterialProperties(material, false, false);
    gfx::setTexture(0, render->s_texColor, sourceTexture);
    if (sourceDepthTexture && gfx::isValid(*sourceDepthTexture))
        gfx::setTexture(1, render->s_texSceneDepth, *sourceDepthTexture);
    // The depth test always passes, so depth already in the target cannot hide the quad.
    uint64_t state = gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_DEPTH_TEST_ALWAYS;
    if (zwrite)
        state |= gfx::GFX_STATE_WRITE_Z;
    gfx::setState(state);
    if (!SetScreenSpaceQuadBuffer(targetPos, targetSize))
    {
        // Material properties, textures and state are already set for the coming draw; without the
        // discard they would carry over into the next submit.
        gfx::discard(gfx::GFX_DISCARD_ALL);
        LOG_ERROR("Blit: no transient memory left for the quad this frame; the blit is skipped");
        return false;
    }

    // Chosen only after the quad succeeded, so a skipped blit takes no free view. The sentinel is
    // -1 because 0 is a valid view to request.
    gfx::ViewId view = 0;
    if (requestedViewId != -1)
        view = gfx::ViewId(requestedViewId);
    else
    {
        char name[256];
        // Longer names are cut to 255 characters, which leaves 250 for the shader's name after the
        // prefix.
        std::snprintf(name, sizeof(name), "Blit %s", shader->GetDbgName().c_str());
        view = render->GetNextFreeViewId(name);
    }

    float proj[16];
    GetBlitProjection(proj);
    gfx::setViewTransform(view, nullptr, proj);
    gfx::setViewFrameBuffer(view, targetBuffer);
    gfx::setViewRect(view, 0, 0, uint16_t(std::max(targetBufferSize.x, 0)), uint16_t(std::max(targetBufferSize.y, 0)));
    // No clear, so a quad smaller than the target leaves the pixels around it as they were.
    gfx::setViewClear(view, gfx::GFX_CLEAR_NONE, 0, 1.0f, 0);

    const float tintValue[4] = {tint.r, tint.g, tint.b, tint.a};
    gfx::setUniform(render->GetOrCreateVectorUniform("u_tint", 1, gfx::UniformFreq::Draw), tintValue);

    gfx::submit(view, materials->GetProgram(*material), 0, gfx::GFX_DISCARD_ALL);
    if (outBlitViewId)
        *outBlitViewId = int(view);
    return true;
}

bool Graphics::Blit(std::shared_ptr<Material> material, const gfx::TextureHandle& sourceTexture,
                    const gfx::FrameBufferHandle& targetBuffer, qx::Vector2Int targetBufferSize, int* outBlitViewId, int requestedViewId,
                    bool zwrite, const gfx::TextureHandle* sourceDepthTexture)
{
    return Blit(std::move(material), sourceTexture, targetBuffer, targetBufferSize, qx::Vector2{0.0f, 0.0f}, qx::Vector2{1.0f, 1.0f},
                qx::Vector2{0.0f, 0.0f}, qx::Vector2{1.0f, 1.0f}, Color(1.0f, 1.0f, 1.0f, 1.0f), outBlitViewId, requestedViewId, zwrite,
                sourceDepthTexture);
}

bool Graphics::Blit(std::shared_ptr<Material> material, const gfx::TextureHandle& sourceTexture, const gfx::TextureHandle& targetTexture,
                    qx::Vector2Int targetBufferSize, int* outBlitViewId, int requestedViewId, bool zwrite,
                    const gfx::TextureHandle* sourceDepthTexture)
{
    const gfx::FrameBufferHandle buffer = gfx::createFrameBuffer(1, &targetTexture, false);
    const bool ok = Blit(std::move(material), sourceTexture, buffer, targetBufferSize, outBlitViewId, requestedViewId, zwrite,
                         sourceDepthTexture);
    // Reached whether the blit succeeded or not, so a failed blit does not leave the temporary
    // frame buffer behind.
    if (gfx::isValid(buffer))
        gfx::destroy(buffer);
    return ok;
}

// Alternates between the two colour buffers, so a step never reads the image it draws into. If the
// newest image is in buffer, the first step draws into buffer2 and the second back into buffer.
bool Graphics::BlitGameView(std::shared_ptr<Material> material)
{
    Render* render = s_render;
    Render::RenderData* renderData = render ? render->m_currentlyRenderingRenderData : nullptr;
    if (!renderData)
    {
        LOG_ERROR("BlitGameView: no render data is being drawn");
        return false;
    }
    Render::GBuffer& g = renderData->gBuffer;
    const gfx::TextureHandle source = gfx::getTexture(g.lastRenderedBuffer, 0);
    const bool fromFirst = g.lastRenderedBuffer == g.buffer;
    const gfx::FrameBufferHandle target = fromFirst ? g.buffer2 : g.buffer;
    // The depth input switches with the source: depthTexture when reading buffer, otherwise
    // depthTextureCopy.
    const gfx::TextureHandle depth = fromFirst ? g.depthTexture : g.depthTextureCopy;
    const bool ok = Blit(std::move(material), source, target, g.size, nullptr, -1, false, &depth);
    // A failed step keeps the previous image as the newest, so the next step continues from it.
    if (ok)
        g.lastRenderedBuffer = target;
    return ok;
}

int Graphics::GetScreenWidth()
{
    return GetScreenSize().x;
}

int Graphics::GetScreenHeight()
{
    return GetScreenSize().y;
}

qx::Vector2Int Graphics::GetScreenSize()
{
    // Reads the main render data, whereas BlitGameView works on the one being drawn, whose size
    // may differ.
    return s_render ? s_render->m_renderData.gBuffer.size : qx::Vector2Int(0, 0);
}

qx::Vector2Int Graphics::GetGameViewSize()
{
    // Corners (100, 50) and (740, 410) give a size of 640 by 360.
    return s_render ? s_render->gameViewMax - s_render->gameViewMin : qx::Vector2Int(0, 0);
}

qx::Vector2Int Graphics::GetGameViewPos()
{
    return s_render ? s_render->gameViewMin : qx::Vector2Int(0, 0);
}
