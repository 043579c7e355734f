#pragma once
// DefaultRenderAssets: the asset "defaultRenderAssets.asset" of the resources folder that names
// the renderer's built-in shaders, materials, meshes and textures. Every member may be null
// (a missing asset gives an empty object); the solid textures are not stored but filled in by
// the renderer when it loads the asset.
//
// The members refer to meshes and materials, which are defined after the renderer; this
// header only names them, and the field table is built where they are complete
// (mesh/RenderAssetTypes.cpp). The type is registered with the renderer's types
// (render/RenderSettings.cpp).

#include "serialization/Object.h"

#include <memory>

class Material;
class Mesh;
class RenderPreset;
class Shader;
class Texture;

class DefaultRenderAssets : public Object
{
    REFLECTED_CLASS(DefaultRenderAssets, Object)

public:
    std::shared_ptr<Material> simpleBlitMat;
    std::shared_ptr<Texture> whiteTexture;
    std::shared_ptr<Texture> blackTexture;           ///< Not stored.
    std::shared_ptr<Texture> defaultCubemap;         ///< Not stored.
    std::shared_ptr<Texture> defaultMetalic;         ///< Not stored.
    std::shared_ptr<Texture> blueNoise;
    std::shared_ptr<Texture> defaultNormalTexture;   ///< Not stored.
    std::shared_ptr<Texture> defaultEmissiveTexture; ///< Not stored.
    std::shared_ptr<Shader> defaultPbrShader;
    std::shared_ptr<Shader> depthOnlyShaderDefault;
    std::shared_ptr<Shader> defaultImguiShader;
    std::shared_ptr<Material> ssao;
    std::shared_ptr<Material> ssaoBlurX;
    std::shared_ptr<Material> ssaoBlurY;
    std::shared_ptr<Material> uberPostProcess;
    std::shared_ptr<Material> defaultMaterial;
    std::shared_ptr<Mesh> unitCube;
    std::shared_ptr<Mesh> unitSphere;
    std::shared_ptr<Mesh> unitSplitFlippedSphere;
    std::shared_ptr<RenderPreset> debugPreset;
    std::shared_ptr<Shader> mainShader;
    std::shared_ptr<Shader> mainParticleShader;
    std::shared_ptr<Mesh> skyboxMesh;
    std::shared_ptr<Shader> skyboxShader;
};
