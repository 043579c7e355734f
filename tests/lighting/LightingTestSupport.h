#pragma once
// Fixtures of the lighting tests: a program whose stages declare the uniforms a test wants to
// read back from the Recording device, a caster source that records what the shadow renderer
// asks to draw, and a shadow rig (renderer, render data with a small atlas, a scene with a
// camera) that runs frames.

#include "render/RenderSystemTestSupport.h"

#include "lighting/Light.h"
#include "lighting/ShadowRenderer.h"
#include "lighting/ShadowSettings.h"
#include "lighting/ShadowmapBuffer.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <catch2/catch.hpp>
#include <gfx/gfx.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lighting_tests
{
using render_system_tests::MakeShader;
using render_system_tests::RenderRun;

/// A program whose fragment stage declares uniforms, so a draw records their values.
inline gfx::ProgramHandle UniformProgram(const std::vector<gfx::ShaderUniformDesc>& uniforms)
{
    static const char* const vs = "in vec3 a_position;\nvoid main() { gl_Position = vec4(a_position, 1.0); }\n";
    static const char* const fs = "out vec4 o_color;\nvoid main() { o_color = vec4(1.0); }\n";
    return gfx::createProgram(MakeShader(gfx::ShaderStage::Vertex, vs, {}), MakeShader(gfx::ShaderStage::Fragment, fs, uniforms), true);
}

/// The recorded view of id in the last frame, or null.
inline const gfx::RecordedView* RecordedViewOf(gfx::ViewId id)
{
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    if (frame)
        for (const gfx::RecordedView& view : frame->views)
            if (view.id == id)
                return &view;
    return nullptr;
}

/// The value a uniform had in the first draw of view in the last frame, or null.
inline const gfx::RecordedUniform* RecordedUniformOf(gfx::ViewId id, std::string_view name)
{
    const gfx::RecordedView* view = RecordedViewOf(id);
    if (view && !view->draws.empty())
        for (const gfx::RecordedUniform& u : view->draws[0].uniforms)
            if (u.name == name)
                return &u;
    return nullptr;
}

/// Records the shadow renderer's requests.
class RecordingCasters final : public IShadowCasterSource
{
public:
    struct Call
    {
        gfx::ViewId view;
        bool drawStatic, drawDynamic;
    };
    RecordingCasters() { ShadowCasters::Set(this); }
    ~RecordingCasters() override { ShadowCasters::Set(nullptr); }
    AABB CalcRenderAABB(const std::shared_ptr<Scene>&, bool) override { return box; }
    void DrawCasters(gfx::ViewId view, const ICamera&, const std::shared_ptr<Scene>&, bool drawStatic, bool drawDynamic) override
    {
        calls.push_back({view, drawStatic, drawDynamic});
    }
    AABB box = AABB(qx::Vector3(-20.0f, 0.0f, -20.0f), qx::Vector3(20.0f, 5.0f, 20.0f));
    std::vector<Call> calls;
};

/// A view matrix of a camera at pos looking along +Z rotated by rotation.
inline qx::Matrix4 ViewMatrixAt(const qx::Vector3& pos, const qx::Quaternion& rotation = qx::Quaternion())
{
    return qx::Matrix4::Transform(pos, rotation.ToMatrix(), qx::Vector3(1.0f, 1.0f, 1.0f)).Inverse();
}

/// A renderer over the Recording device, render data with a small atlas, both shadow
/// renderers, a scene and a camera.
struct ShadowRig
{
    explicit ShadowRig(std::string_view name, int atlasSize = 1024, gfx::RendererType::Enum type = gfx::RendererType::Noop,
                       bool recording = true)
        : run(std::string("lighting-") + std::string(name), type, recording)
    {
        if (type == gfx::RendererType::Noop)
            REQUIRE(run.deviceOk);
        if (!run.deviceOk)
            return; // the GL test reports the missing context itself
        run.Start();
        atlas = std::make_shared<ShadowmapBuffer>();
        atlas->Init(atlasSize);
        data.shadowmap = atlas;
        data.gBuffer.size = {128, 64};
        settings = std::make_shared<ShadowSettings>();
        settings->resolutionDynamic = 256;
        settings->resolutionStatic = 256;
        dynamicRenderer.Init(&data);
        staticRenderer.Init(&data);
        dynamicRenderer.settings = settings;
        staticRenderer.settings = settings;
        scene = std::make_shared<Scene>();
        scene->Init(false);
        float proj[16];
        gfx::mtxProj(proj, 60.0f, 2.0f, 0.1f, 100.0f, gfx::getCaps()->homogeneousDepth);
        camera.projectionMatrix = qx::Matrix4(proj);
        MoveCamera({0.0f, 10.0f, -10.0f});
    }
    ~ShadowRig()
    {
        if (!run.deviceOk)
            return;
        staticRenderer.Term(&data);
        dynamicRenderer.Term(&data);
        atlas->Term();
        scene->Term();
    }
    ShadowRig(const ShadowRig&) = delete;
    ShadowRig& operator=(const ShadowRig&) = delete;

    void MoveCamera(const qx::Vector3& pos)
    {
        camera.viewMatrix = ViewMatrixAt(pos, qx::Quaternion::FromEulerAngles({0.6f, 0.0f, 0.0f}));
        camera.OnBeforeRender(data.gBuffer.size);
    }

    /// A directional light on a new object of the scene, turned down and to the side.
    DirLight* AddDirLight(ShadowDrawingMode mode = ShadowDrawingMode::DynamicAndStaticSplit)
    {
        auto go = std::make_shared<GameObject>();
        auto transform = std::make_shared<Transform>();
        go->AddComponent(transform);
        auto light = std::make_shared<DirLight>();
        light->shadowDrawingMode = mode;
        go->AddComponent(light);
        scene->AddGameObject(go);
        transform->SetRotation(qx::Quaternion::FromEulerAngles({0.9f, 0.4f, 0.0f}));
        return light.get();
    }

    /// The splits one pass redrew, in order, with the casters it asked for.
    struct Pass
    {
        std::vector<int> splits;
        bool drawStatic = false, drawDynamic = false;
        gfx::ViewId firstView = 0;
    };
    Pass Draw(ShadowRenderer& renderer, Light* light, bool staticOnly)
    {
        Pass pass;
        pass.firstView = gfx::ViewId(run.render->PeekNextFreeViewId() - 1);
        const size_t before = casters.calls.size();
        renderer.Draw(&data, light, camera, scene, staticOnly);
        for (size_t i = before; i < casters.calls.size(); ++i)
        {
            pass.splits.push_back(int(casters.calls[i].view) - int(pass.firstView) - 1);
            pass.drawStatic = casters.calls[i].drawStatic;
            pass.drawDynamic = casters.calls[i].drawDynamic;
        }
        return pass;
    }

    /// Begins a frame (render frame counter and views), runs body, submits it.
    template <class F>
    void Frame(F&& body)
    {
        Time::BeginRenderFrame(0.1);
        run.render->BeginFrame();
        body();
        run.render->SubmitFrame();
    }

    RenderRun run;
    RecordingCasters casters;
    Render::RenderData data;
    std::shared_ptr<ShadowmapBuffer> atlas;
    std::shared_ptr<ShadowSettings> settings;
    ShadowRenderer dynamicRenderer;
    ShadowRenderer staticRenderer;
    std::shared_ptr<Scene> scene;
    ManualCamera camera;
};
} // namespace lighting_tests
