#pragma once
// SceneEnvironmentSystem: creates the scene environment's shader uniforms once ("u_envParams",
// "u_shFallbackC", "u_fogParams" and the probe and reflection samplers) and answers the
// renderer's questions about a scene's environment (sky, clear colour, exposure, view uniforms
// and texture bindings) for as long as it runs.

#include "core/System.h"
#include "render/Render.h"

#include <gfx/gfx.h>

#include <memory>
#include <vector>

class SceneEnvironment;

class SceneEnvironmentSystem : public System<SceneEnvironmentSystem>
{
    REFLECTED_CLASS(SceneEnvironmentSystem, SystemBase)

public:
    ~SceneEnvironmentSystem() override;
    bool Init() override;
    void Term() override;

    /// Appends {11, "s_reflectionProbe"} (the cube map chosen by the last
    /// SceneEnvironment::ApplyViewUniforms, the default cube map without an environment), then
    /// the probe field's stages 4 and 5.
    static void ApplyTextures(std::vector<Render::TextureBindingData>& bindings, const std::shared_ptr<SceneEnvironment>& envOrNull);

    gfx::UniformHandle u_envParams;
    gfx::UniformHandle u_shFallbackC;
    gfx::UniformHandle s_texGIIrradiance;
    gfx::UniformHandle s_texGIVisibility;
    gfx::UniformHandle s_reflectionProbe;
    gfx::UniformHandle u_fogParams;
};

namespace environment_detail
{
/// The environment uniforms: the system's, or the renderer's caches while no system runs.
struct Uniforms
{
    gfx::UniformHandle envParams, shFallbackC, texGIIrradiance, texGIVisibility, reflectionProbe, fogParams;
};
Uniforms GetUniforms();
/// The renderer's black texture and default cube map (invalid without a renderer).
gfx::TextureHandle BlackTexture();
gfx::TextureHandle DefaultCubemap();
} // namespace environment_detail
