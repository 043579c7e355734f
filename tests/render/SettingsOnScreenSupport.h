#pragma once
// The fixture of the on-screen render setting tests: the renderer over the OpenGL device with
// the engine's own assets (its shaders, materials and default render assets), a render data of
// kSize × kSize with a small shadow atlas and its two shadow renderers, a scene of boxes (unit
// cubes scaled and moved) under a sun, a camera looking at a point, and the picture of one
// frame read back. The fixture knows its boxes, so a test can ask which box a pixel's centre
// sees and with which face normal (a ray cast on the CPU), and where a world point lands.

#include "mesh/SceneDrawSupport.h"

#include "lighting/Light.h"
#include "lighting/ShadowRenderer.h"
#include "lighting/ShadowSettings.h"
#include "lighting/ShadowmapBuffer.h"
#include "mesh/Mesh.h"
#include "render/RenderPreset.h"
#include "render/RenderSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace settings_on_screen_tests
{
constexpr int kSize = 128;

/// A read-back picture, rows top-down.
struct Picture
{
    std::vector<uint8_t> pixels;
    std::array<int, 3> At(int x, int y) const
    {
        const uint8_t* p = &pixels[(size_t(y) * kSize + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
};

inline int Luma(const std::array<int, 3>& c)
{
    return (c[0] * 2126 + c[1] * 7152 + c[2] * 722) / 10000;
}

inline int MaxDifference(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

class SettingsScene
{
public:
    static constexpr int kNothing = -1;
    static constexpr int kGround = 0;
    static constexpr int kCube = 1;

    explicit SettingsScene(const std::string& name, qx::Vector2Int inSize = {kSize, kSize})
        : run(name, gfx::RendererType::OpenGL, false)
        , size(inSize)
    {
        if (!run.deviceOk)
            return;
        run.MountEngineAssets();
        run.Start();
        REQUIRE(vertexLayouts.Init());
        render = run.render.get();
        REQUIRE(render->defaultAssets);
        meshShader = run.database->Load<Shader>("engine/shaders/mesh.asset");
        REQUIRE(meshShader);
        REQUIRE(gfx::isValid(meshShader->GetCompiledVariant(0).program));
        white = Material(Color(1.0f, 1.0f, 1.0f, 1.0f));
        settings().preset.reset();
        scene_draw_tests::PlainFrameSettings(settings());
        scene = scene_tests::MakeScene();
        camera.color = Color(0.0f, 0.0f, 0.0f, 1.0f);
        InitData();
    }
    ~SettingsScene()
    {
        if (!run.deviceOk)
            return;
        TermData();
        scene->Term();
        scene.reset();
        vertexLayouts.Term();
    }
    SettingsScene(const SettingsScene&) = delete;
    SettingsScene& operator=(const SettingsScene&) = delete;

    RenderSettings& settings() { return *render->renderSettings; }

    /// (Re)makes the render data, as a change of MSAA or of the SSAO size asks.
    void InitData()
    {
        render->InitRenderData(data, size, size, 0, BackBufferFormat::Rgba8, false);
        REQUIRE(data.IsValid());
        atlas = std::make_shared<ShadowmapBuffer>();
        atlas->Init(2048);
        data.shadowmap = atlas;
        auto shadowSettings = std::make_shared<ShadowSettings>();
        shadowSettings->resolutionDynamic = shadowSettings->resolutionStatic = 1024;
        staticShadows = std::make_shared<ShadowRenderer>();
        dynamicShadows = std::make_shared<ShadowRenderer>();
        for (const auto& renderer : {staticShadows, dynamicShadows})
        {
            renderer->Init(&data);
            renderer->settings = shadowSettings;
        }
        data.shadowRendererStatic = staticShadows;
        data.shadowRenderer = dynamicShadows;
    }
    void TermData()
    {
        for (const auto& renderer : {staticShadows, dynamicShadows})
            renderer->Term(&data);
        atlas->Term();
        data.shadowmap.reset();
        data.shadowRenderer.reset();
        data.shadowRendererStatic.reset();
        render->TermRenderData(data);
    }

    /// A rough, non-metallic material of the mesh shader in colour.
    std::shared_ptr<::Material> Material(Color color)
    {
        auto material = scene_draw_tests::RoughWhiteMaterial(meshShader, render->defaultAssets->whiteTexture);
        material->SetTexture("sparam_normalTexture", render->defaultAssets->defaultNormalTexture);
        material->SetColor("uparam_albedoTint", color);
        return material;
    }

    /// A box of the default cube's mesh, centre and size given, on a static or a moving object.
    std::shared_ptr<MeshRenderer> AddBox(qx::Vector3 centre, qx::Vector3 size, const std::shared_ptr<::Material>& material, int id,
                                         const std::shared_ptr<Mesh>& mesh = nullptr)
    {
        auto object = scene_tests::MakeObject("box " + std::to_string(boxes.size()));
        auto transform = object->AddComponent<Transform>();
        transform->SetPosition(centre);
        transform->SetScale(size);
        transform->SetTeleportedFlag();
        auto renderer = object->AddComponent<MeshRenderer>();
        scene->AddGameObject(object);
        renderer->SetMesh(mesh ? mesh : render->defaultAssets->unitCube);
        renderer->SetMaterial(material);
        boxes.push_back(Box{centre - size * 0.5f, centre + size * 0.5f, id});
        return renderer;
    }
    /// A 12 × 12 ground whose top is at y = 0.
    void AddGround() { AddBox({0.0f, -0.05f, 0.0f}, {12.0f, 0.1f, 12.0f}, white, kGround); }
    std::shared_ptr<MeshRenderer> AddCube(qx::Vector3 centre, const std::shared_ptr<::Material>& material)
    {
        return AddBox(centre, {1.0f, 1.0f, 1.0f}, material, kCube);
    }

    /// A sun of intensity 3 shining along direction.
    void AddSun(qx::Vector3 direction)
    {
        sunDir = direction.Normalized();
        auto object = scene_tests::MakeObject("sun");
        auto transform = object->AddComponent<Transform>();
        sun = object->AddComponent<DirLight>();
        sun->intensity = 3.0f;
        scene->AddGameObject(object);
        const qx::Vector3 up = std::fabs(sunDir.y) > 0.9f ? qx::Vector3(0.0f, 0.0f, 1.0f) : qx::Vector3(0.0f, 1.0f, 0.0f);
        transform->SetRotation(qx::Quaternion::LookAt(sunDir, up));
        transform->SetTeleportedFlag();
    }

    /// The camera at eye looking at target, fov degrees high, planes 0.1 and far.
    void LookAt(qx::Vector3 inEye, qx::Vector3 target, float fov, float far = 20.0f)
    {
        eye = inEye;
        float projection[16];
        gfx::mtxProj(projection, fov, float(size.x) / float(size.y), 0.1f, far, gfx::getCaps()->homogeneousDepth);
        camera.projectionMatrix = qx::Matrix4(projection);
        const qx::Vector3 forward = (target - eye).Normalized();
        camera.viewMatrix =
            qx::Matrix4::Transform(eye, qx::Quaternion::LookAt(forward, qx::Vector3(0.0f, 1.0f, 0.0f)).ToMatrix(), {1, 1, 1}).Inverse();
    }

    /// Begins a frame and draws the scene into the render data, as the game view would.
    void DrawScene()
    {
        Render::DrawSceneParams params = scene_draw_tests::TestDrawParams(scene, camera);
        params.disableUI = true;
        render->BeginFrame();
        Time::BeginRenderFrame(0.0);
        render->DrawSceneToTexture(data, params);
    }

    /// One frame of the scene (of kSize × kSize), written to <scratch>/settings/<picture>.png for
    /// a look.
    Picture Draw(const std::string& picture)
    {
        DrawScene();
        Picture result;
        result.pixels = render_system_tests::ReadOutput(*render, data, render->defaultAssets->simpleBlitMat, {kSize, kSize});
        REQUIRE(result.pixels.size() == size_t(kSize) * kSize * 4);
        const std::filesystem::path folder = std::filesystem::path(QX_TEST_SCRATCH_DIR) / "settings";
        std::filesystem::create_directories(folder);
        stbi_write_png((folder / (picture + ".png")).string().c_str(), kSize, kSize, 4, result.pixels.data(), kSize * 4);
        return result;
    }

    /// The pixel (column, row from the top) where a world point lands.
    qx::Vector2Int Project(qx::Vector3 point) const
    {
        const qx::Vector4 clip = camera.projectionMatrix * (camera.viewMatrix * qx::Vector4(point, 1.0f));
        const float x = clip.x / clip.w, y = clip.y / clip.w;
        return {int((x * 0.5f + 0.5f) * kSize), int((0.5f - y * 0.5f) * kSize)};
    }

    struct Hit
    {
        int id = kNothing;
        qx::Vector3 normal;
        qx::Vector3 point;
    };
    /// What the centre of pixel (x, y) sees: the nearest box and the normal of its face.
    Hit Trace(float x, float y) const
    {
        const qx::Matrix4 inverse = (camera.projectionMatrix * camera.viewMatrix).Inverse();
        const float ndcX = x / kSize * 2.0f - 1.0f, ndcY = 1.0f - y / kSize * 2.0f;
        const float nearZ = gfx::getCaps()->homogeneousDepth ? -1.0f : 0.0f;
        const qx::Vector4 a = inverse * qx::Vector4(ndcX, ndcY, nearZ, 1.0f);
        const qx::Vector4 b = inverse * qx::Vector4(ndcX, ndcY, 1.0f, 1.0f);
        const qx::Vector3 from = a.xyz() / a.w;
        const qx::Vector3 dir = (b.xyz() / b.w - from).Normalized();
        Hit best;
        float bestT = std::numeric_limits<float>::max();
        for (const Box& box : boxes)
        {
            float t0 = 0.0f, t1 = bestT;
            int axis = -1;
            float sign = 0.0f;
            bool missed = false;
            for (int i = 0; i < 3 && !missed; ++i)
            {
                const float o = (&from.x)[i], d = (&dir.x)[i], lo = (&box.min.x)[i], hi = (&box.max.x)[i];
                if (std::fabs(d) < 1e-8f)
                {
                    missed = o < lo || o > hi;
                    continue;
                }
                float near = (lo - o) / d, far = (hi - o) / d;
                float s = -1.0f;
                if (near > far)
                {
                    std::swap(near, far);
                    s = 1.0f;
                }
                if (near > t0)
                {
                    t0 = near;
                    axis = i;
                    sign = s;
                }
                t1 = std::min(t1, far);
                missed = t0 > t1;
            }
            if (missed || axis < 0 || t0 >= bestT)
                continue;
            bestT = t0;
            best.id = box.id;
            best.normal = qx::Vector3(0.0f, 0.0f, 0.0f);
            (&best.normal.x)[axis] = sign;
            best.point = from + dir * t0;
        }
        return best;
    }
    /// The box the pixel shows, or kNothing; an edge pixel (its neighbours see another box or
    /// face) also counts as kNothing.
    int ObjectAt(int x, int y) const
    {
        const Hit centre = Trace(float(x) + 0.5f, float(y) + 0.5f);
        for (const auto& [dx, dy] : {std::pair{-1.0f, -1.0f}, std::pair{1.5f, -1.0f}, std::pair{-1.0f, 1.5f}, std::pair{1.5f, 1.5f}})
        {
            const Hit corner = Trace(float(x) + 0.5f + dx, float(y) + 0.5f + dy);
            if (corner.id != centre.id || qx::Vector3::DotProduct(corner.normal, centre.normal) < 0.99f)
                return kNothing;
        }
        return centre.id;
    }
    qx::Vector3 NormalAt(int x, int y) const { return Trace(float(x) + 0.5f, float(y) + 0.5f).normal; }

    struct Box
    {
        qx::Vector3 min, max;
        int id;
    };

    render_system_tests::RenderRun run;
    qx::Vector2Int size;
    VertexLayoutSystem vertexLayouts;
    qxtest::LogCapture log;
    Render* render = nullptr;
    std::shared_ptr<Shader> meshShader;
    std::shared_ptr<::Material> white;
    std::shared_ptr<Scene> scene;
    ManualCamera camera;
    qx::Vector3 eye;
    Render::RenderData data;
    std::shared_ptr<ShadowmapBuffer> atlas;
    std::shared_ptr<ShadowRenderer> staticShadows, dynamicShadows;
    std::shared_ptr<DirLight> sun;
    qx::Vector3 sunDir;
    std::vector<Box> boxes;
};
} // namespace settings_on_screen_tests
