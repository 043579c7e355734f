#pragma once
// ShadowmapBuffer: the shadow-map atlas of one render target. Every cascade of every shadowed
// light owns one square region of a single depth texture, handed out by a rectangle packer;
// each region keeps its shadow matrix, parameters and enabled flag. Once a frame
// PrepareUniforms flattens the regions into the uniform arrays that every lit draw reads
// (at most 8 regions reach the shaders), with the atlas bound at stage 8.
//
// ShadowmapBufferSystem creates the atlas uniforms once and installs the maker of the render
// data's shadow objects (atlas and shadow renderers) with the renderer.

#include "core/System.h"
#include "math/Matrix4.h"
#include "math/Vector2Int.h"
#include "math/Vector4.h"
#include "math/Vector4Int.h"
#include "render/Render.h"
#include "render/TexturePacker.h"

#include <gfx/gfx.h>

#include <map>
#include <vector>

class Light;

class ShadowmapBuffer : public IShadowmapBuffer
{
public:
    /// The number of regions the shaders see.
    static constexpr int kMaxRegionsInShaders = 8;

    /// Creates the size × size depth atlas and its frame buffer. Always true.
    bool Init(int size);
    /// Destroys the atlas (and forgets its texture in the texture viewer).
    void Term() override;
    /// A fresh packer over the whole atlas; every region and its records forgotten.
    void ClearRendererData() override;
    /// A region of size texels owned by light: its id, or -1 when the atlas is full.
    int RequestRegion(qx::Vector2Int size, Light* light);
    /// Gives a region back (its parameters and model matrix stay until overwritten).
    void FreeRegion(int id);
    /// The region id is held by light.
    bool IsLightRegistred(int id, const Light* light) const;
    /// Whether shaders may sample the region.
    void SetEnabled(int id, bool enabled);
    /// The region's world → atlas texture matrix and its inverse.
    void SetMatrices(int id, const qx::Matrix4& shadowMatrix, const qx::Matrix4& modelMatrix);
    /// The region's rectangle in texels (x, y, width, height); zero for an unknown id.
    qx::Vector4Int GetOffsetSize(int id) const;
    /// Flattens the regions into the uniform arrays of the frame.
    void PrepareUniforms() override;
    /// Sets the atlas uniform arrays of a view (at most 8 elements each).
    void ApplyViewUniforms(gfx::ViewId view) const;
    /// Appends the atlas binding {8, "s_shadowMap", depth texture}.
    void ApplyTextures(std::vector<Render::TextureBindingData>& out) const override;

    /// The atlas depth texture.
    gfx::TextureHandle GetTexture() const { return texture; }

    gfx::FrameBufferHandle shadowmap;
    TextureRectPacker rectPacker;
    qx::Vector2Int bufferSize = {0, 0};
    std::map<int, qx::Matrix4> shadowMatrices;
    std::map<int, qx::Vector4> params;
    std::map<int, qx::Matrix4> modelMatrices;
    std::map<int, bool> isEnabled;
    std::map<int, Light*> lightsForRegion;

    std::vector<qx::Vector4> _uvOffsetSizes;
    std::vector<qx::Vector4> _params;
    std::vector<qx::Matrix4> _matrices;
    std::vector<qx::Matrix4> _modelMatrices;

private:
    gfx::TextureHandle texture;
};

/// Creates the atlas uniforms and installs the maker of shadow objects for render data.
class ShadowmapBufferSystem : public System<ShadowmapBufferSystem>
{
    REFLECTED_CLASS(ShadowmapBufferSystem, SystemBase)

public:
    ~ShadowmapBufferSystem() override;
    bool Init() override;
    void Term() override;

    gfx::UniformHandle u_shadowmapOffsetSizes;
    gfx::UniformHandle u_shadowmapParams;
    gfx::UniformHandle u_shadowmapMatrices;
    gfx::UniformHandle u_shadowmapModelMatrices;
    gfx::UniformHandle s_shadowMap;
};
