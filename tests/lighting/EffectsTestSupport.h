#pragma once
// Fixtures of the decal and particle drawing tests: a device (the Recording one unless said), a
// scratch asset workspace that compiles the engine's shaders for it, a running renderer with
// its solid textures and a blit material, the material access installed, and helpers placing
// decals and emitters in a scene seen by a camera at the origin looking along +z.

#include "render/ShaderAssetTestSupport.h"
#include "scene/SceneTestSupport.h"

#include "lighting/Decal.h"
#include "lighting/DecalSystem.h"
#include "lighting/ParticleEmitter.h"
#include "lighting/ParticleSystem.h"
#include "mesh/Material.h"
#include "render/Camera.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "render/RenderInterfaces.h"
#include "scene/Transform.h"

#include <memory>
#include <string>
#include <vector>

namespace effects_tests
{
using scene_tests::RegistryScope;

/// A source picture of w x h texels (contents undefined on the Recording device).
inline std::shared_ptr<Texture> MakePicture(int w, int h, const std::vector<uint8_t>* rgba = nullptr)
{
    auto texture = std::make_shared<Texture>();
    const gfx::Memory* memory = rgba ? gfx::copy(rgba->data(), uint32_t(rgba->size())) : nullptr;
    texture->handle = gfx::createTexture2D(uint16_t(w), uint16_t(h), false, 1, gfx::TextureFormat::RGBA8, 0, memory);
    texture->size = {w, h};
    return texture;
}

/// Device, shader workspace, renderer and material access for one test.
class EffectsRun
{
public:
    explicit EffectsRun(const std::string& name, gfx::RendererType::Enum type = gfx::RendererType::Noop)
        : device(type)
    {
        if (!device.ok)
            return;
        shader_asset_test::WorkspaceOptions options;
        options.targets = {type};
        workspace = std::make_unique<shader_asset_test::ShaderWorkspace>("effects-" + name, options);
        RenderInterfaces::SetMaterials(&material_render::Access());
        render = std::make_unique<Render>();
        ok = render->Init() && render->GetDefaultAssets() != nullptr;
        if (!ok)
            return;
        particleShader = workspace->Load("engine/shaders/particle.asset");
        blitShader = workspace->Load("engine/shaders/blit.asset");
        auto blit = std::make_shared<Material>();
        blit->shader = blitShader;
        render->defaultAssets->simpleBlitMat = blit;
        ok = particleShader && blitShader && gfx::isValid(particleShader->GetProgram(0));
        // The scene is drawn into the main render data's geometry view.
        render->m_renderData.geometryViewId = kGeometryView;
        render->m_currentlyRenderingRenderData = &render->m_renderData;
    }
    ~EffectsRun()
    {
        particleShader.reset();
        blitShader.reset();
        if (render)
        {
            render->m_currentlyRenderingRenderData = nullptr;
            render->Term();
            render.reset();
        }
        RenderInterfaces::SetMaterials(nullptr);
        workspace.reset();
    }
    EffectsRun(const EffectsRun&) = delete;
    EffectsRun& operator=(const EffectsRun&) = delete;

    /// The draws recorded into the geometry view by the last frame, in submission order.
    static std::vector<gfx::RecordedDraw> GeometryDraws()
    {
        std::vector<gfx::RecordedDraw> draws;
        if (const gfx::RecordedFrame* frame = gfx::getRecordedFrame())
            for (const gfx::RecordedView& view : frame->views)
                if (view.id == kGeometryView)
                    draws.insert(draws.end(), view.draws.begin(), view.draws.end());
        std::sort(draws.begin(), draws.end(), [](const gfx::RecordedDraw& a, const gfx::RecordedDraw& b) { return a.submitIndex < b.submitIndex; });
        return draws;
    }

    static constexpr gfx::ViewId kGeometryView = 40;

    RegistryScope registry;
    shader_asset_test::Device device;
    std::unique_ptr<shader_asset_test::ShaderWorkspace> workspace;
    std::unique_ptr<Render> render;
    std::shared_ptr<Shader> particleShader;
    std::shared_ptr<Shader> blitShader;
    bool ok = false;
};

/// A camera at the origin looking along +z (right +x, up +y), 90° vertical field of view.
inline ManualCamera ForwardCamera(float aspect = 1.0f)
{
    ManualCamera camera;
    camera.viewMatrix = qx::Matrix4::Identity();
    float projection[16];
    gfx::mtxProj(projection, 90.0f, aspect, 0.1f, 100.0f, gfx::getCaps()->homogeneousDepth, gfx::Handedness::Left);
    camera.projectionMatrix = qx::Matrix4(projection);
    camera.OnBeforeRender({64, 64});
    return camera;
}

/// A material drawn with shader whose albedo is picture (none when null).
inline std::shared_ptr<Material> ParticleMaterial(const std::shared_ptr<Shader>& shader, const std::shared_ptr<Texture>& picture)
{
    auto material = std::make_shared<Material>();
    material->shader = shader;
    if (picture)
        material->SetTexture("sparam_albedoTexture", picture);
    return material;
}

/// An enabled emitter at position that emits nothing on its own (particles are set by the test).
inline std::shared_ptr<ParticleEmitter> AddEmitter(const std::shared_ptr<Scene>& scene, const std::shared_ptr<Material>& material,
                                                   const qx::Vector3& position = {0.0f, 0.0f, 5.0f})
{
    auto go = std::make_shared<GameObject>();
    auto transform = std::make_shared<Transform>();
    go->AddComponent(transform);
    transform->SetPosition(position);
    auto emitter = std::make_shared<ParticleEmitter>();
    emitter->material = material;
    emitter->emissionPerSecond = 0.0f;
    emitter->initialBurst = 0.0f;
    go->AddComponent(emitter);
    scene->AddGameObject(go);
    return emitter;
}

/// A particle of size at position with colour, index and rotation 0.
inline ParticleEmitter::Particle MakeParticle(const qx::Vector3& position, float size, int32_t index = 0,
                                              const Color& color = Color(1.0f, 1.0f, 1.0f, 1.0f))
{
    ParticleEmitter::Particle p;
    p.position = position;
    p.size = size;
    p.color = color;
    p.particleIndex = index;
    return p;
}

/// The vertices the system wrote in its last Draw.
inline const ParticleVertex* WrittenVertices(const ParticleSystem& system)
{
    return reinterpret_cast<const ParticleVertex*>(system.tempVerticesBuffer.data());
}
} // namespace effects_tests
