#pragma once
// Graphics: the global system "Graphics" (update order 0) through which the engine draws a
// texture into a render target with a material: post-processing steps, copies between render
// targets, images drawn into an atlas. Each blit is one screen-space quad in a device view of
// its own ("Blit <shader>"), drawn with the material's shader, the source bound at slot 0 as
// s_texColor (an optional depth input at slot 1 as s_texSceneDepth) and the tint as "u_tint".
// It also answers the size of the screen render target and of the game view.
//
//     Graphics::BlitGameView(myEffect); // one post-processing step of the view being drawn
//
// Every blit needs the running Render system, which hands itself over with SetRenderPtr.

#include "core/System.h"
#include "math/Color.h"
#include "math/Vector2.h"
#include "math/Vector2Int.h"

#include <gfx/gfx.h>

#include <memory>

class Material;
class Render;

/// The vertex of the blit quad: position (3 floats) and texture coordinate 0 (2 floats).
struct PosTexCoord0Vertex
{
    float x, y, z;
    float u, v;
    static inline gfx::VertexLayout layout;
};
static_assert(sizeof(PosTexCoord0Vertex) == 20);

class Graphics : public System<Graphics>
{
    REFLECTED_CLASS(Graphics, SystemBase)

public:
    static constexpr int32_t updateOrder = 0;

    /// Builds the quad's vertex layout.
    bool Init() override;

    /// Builds the quad's vertex layout (also done by Init; blits made before the system runs
    /// build it on first use).
    static void InitLayout();

    /// The general blit: positions and sizes in normalised target space (0 to 1); the quad
    /// samples the whole source. A null material is the default blit material. False (one log
    /// line, nothing submitted) without a usable material, shader or quad buffers.
    static bool Blit(std::shared_ptr<Material> material, const gfx::TextureHandle& sourceTexture,
                     const gfx::FrameBufferHandle& targetBuffer, qx::Vector2Int targetBufferSize, qx::Vector2 sourcePos,
                     qx::Vector2 sourceSize, qx::Vector2 targetPos, qx::Vector2 targetSize, Color tint, int* outBlitViewId = nullptr,
                     int requestedViewId = -1, bool zwrite = false, const gfx::TextureHandle* sourceDepthTexture = nullptr);
    /// The general blit over the whole target with a white tint.
    static bool Blit(std::shared_ptr<Material> material, const gfx::TextureHandle& sourceTexture,
                     const gfx::FrameBufferHandle& targetBuffer, qx::Vector2Int targetBufferSize, int* outBlitViewId = nullptr,
                     int requestedViewId = -1, bool zwrite = false, const gfx::TextureHandle* sourceDepthTexture = nullptr);
    /// The whole-target blit into a texture, through a frame buffer made for the call.
    static bool Blit(std::shared_ptr<Material> material, const gfx::TextureHandle& sourceTexture, const gfx::TextureHandle& targetTexture,
                     qx::Vector2Int targetBufferSize, int* outBlitViewId = nullptr, int requestedViewId = -1, bool zwrite = false,
                     const gfx::TextureHandle* sourceDepthTexture = nullptr);
    /// One post-processing step of the render data being drawn: reads the newest image and
    /// draws into the other colour buffer, which becomes the newest on success.
    static bool BlitGameView(std::shared_ptr<Material> material);

    /// Sets the quad's transient buffers for the next submit (y mirrored on a bottom-left
    /// origin device); false, with nothing set, when the frame's transient memory is used up.
    static bool SetScreenSpaceQuadBuffer(qx::Vector2 pos, qx::Vector2 size);

    /// The projection of blit views (16 floats): the quad's square, -0.5 to 0.5, onto the whole
    /// target; full-screen passes that draw the quad use it too.
    static void GetBlitProjection(float* outProjection);

    /// The main render data's G-buffer size.
    static int GetScreenWidth();
    static int GetScreenHeight();
    static qx::Vector2Int GetScreenSize();
    /// The game rectangle's size and corner in window pixels.
    static qx::Vector2Int GetGameViewSize();
    static qx::Vector2Int GetGameViewPos();

    /// The renderer blits go through (set by Render::Init, cleared by Render::Term).
    static void SetRenderPtr(Render* render);
};
