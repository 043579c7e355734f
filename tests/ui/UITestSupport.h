#pragma once
// Fixtures of the in-game UI tests: a Recording device, the type registry, a running Input
// fed with SDL mouse events, a scene with its UI system on a 1920 x 1080 game view, and
// render and fixed ticks that run the UI the way the engine does.

#include "../input/InputTestSupport.h"
#include "../scene/SceneTestSupport.h"
#include "FontTestSupport.h"

#include "render/Camera.h"
#include "scene/Transform.h"
#include "ui/UIComponents.h"
#include "ui/UISystem.h"

#include <gfx/ShaderBinary.h>

namespace uitest
{
constexpr int kOverlayView = 3;
constexpr int kGeometryView = 2;

/// A program whose uniform table names the UI renderer's uniforms, so draws record them.
inline gfx::ProgramHandle MakeImguiLikeProgram()
{
    const std::vector<gfx::ShaderUniformDesc> uniforms = {{"s_tex", gfx::UniformType::Sampler, 1},
                                                          {"u_imageLodEnabled", gfx::UniformType::Vec4, 1},
                                                          {"u_imageTint", gfx::UniformType::Vec4, 1}};
    const auto make = [&](gfx::ShaderStage stage) {
        const std::vector<uint8_t> binary = gfx::writeShaderBinary(stage, uniforms, "void main() {}");
        return gfx::createShader(gfx::copy(binary.data(), uint32_t(binary.size())));
    };
    return gfx::createProgram(make(gfx::ShaderStage::Vertex), make(gfx::ShaderStage::Fragment), true);
}

/// A 1 x 1 texture object around a real device texture.
inline std::shared_ptr<Texture> MakeTexture(bool linear)
{
    auto texture = std::make_shared<Texture>();
    const uint32_t white = 0xFFFFFFFFu;
    texture->handle = gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_NONE, gfx::copy(&white, 4));
    texture->size = {1, 1};
    texture->isLinear = linear;
    return texture;
}

inline Sprite SpriteOf(const std::shared_ptr<Texture>& texture)
{
    Sprite sprite;
    sprite.texture = texture;
    return sprite;
}

struct UIFixture
{
    fonttest::RecordingDevice device;
    scene_tests::RegistryScope registry;
    input_tests::InputFixture input;
    input_tests::ScopedRenderQuery renderQuery;
    qxtest::LogCapture log;
    std::shared_ptr<Scene> scene;
    UISystemImpl* ui = nullptr;
    ManualCamera camera;
    std::shared_ptr<Texture> white;
    gfx::ProgramHandle program;

    UIFixture()
    {
        scene = scene_tests::MakeScene();
        ui = static_cast<UISystemImpl*>(scene->GetSystem<UISystem>());
        REQUIRE(ui);
        ui->SetGameView({0.0f, 0.0f}, {1920.0f, 1080.0f});
        REQUIRE(ui->renderer.EnsureCreated(false));
        white = MakeTexture(true);
        program = MakeImguiLikeProgram();
        ui->renderer.SetWhiteTexture(white);
        ui->renderer.SetProgram(program);
        camera.viewMatrix = qx::Matrix4::Identity();
        camera.projectionMatrix = qx::Matrix4::Identity();
    }
    ~UIFixture() { scene->Term(); }

    bool LoadFont()
    {
        const std::vector<uint8_t>& bytes = fonttest::UiFontBytes();
        return ui->renderer.LoadFontFromMemory(bytes.data(), uint32_t(bytes.size()));
    }

    /// A root object with a canvas, added to the scene.
    std::shared_ptr<GameObject> AddCanvas(const std::string& tag, float scale = 1.0f)
    {
        auto go = scene_tests::MakeObject(tag);
        auto canvas = std::make_shared<UICanvas>();
        canvas->scale = scale;
        go->AddComponent(canvas);
        scene->AddGameObject(go);
        return go;
    }

    /// An element below parent with a transform of the given rect relative to the parent's
    /// bottom-left corner (point anchor at (0, 0), layout units).
    static std::shared_ptr<GameObject> AddElement(const std::shared_ptr<GameObject>& parent, const std::string& tag, Rect rect)
    {
        auto go = std::make_shared<GameObject>();
        go->tag = tag;
        auto transform = std::make_shared<UITransform>();
        transform->pivotMin = {0.0f, 0.0f};
        transform->pivotMax = {0.0f, 0.0f};
        transform->offsetMin = rect.min;
        transform->offsetMax = {-rect.max.x, -rect.max.y};
        go->AddComponent(transform);
        go->SetParent(parent);
        return go;
    }

    /// One render tick: the render copy of the input, then the scene's UI drawn.
    void Render(bool drawDebug = false)
    {
        input_tests::ScopedRenderQuery::renderTick = true;
        input.input.RenderUpdate();
        ui->DrawTo(kOverlayView, kGeometryView, drawDebug, camera);
        input_tests::ScopedRenderQuery::renderTick = false;
    }
    /// One fixed tick: the input, then the scene's components.
    void Fixed()
    {
        input.input.Update();
        scene->Update();
    }
    /// Moves the mouse (window pixels).
    static void MoveMouse(int x, int y) { input_tests::InputFixture::Motion(x, y, 0, 0); }
    static void Left(bool down, int x, int y) { input_tests::InputFixture::MouseButton(SDL_BUTTON_LEFT, down, x, y); }
    /// The recorded frame after gfx::frame.
    static const gfx::RecordedFrame& Frame()
    {
        gfx::frame();
        const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
        REQUIRE(frame);
        return *frame;
    }
    static const gfx::RecordedView* View(const gfx::RecordedFrame& frame, int id)
    {
        for (const gfx::RecordedView& view : frame.views)
            if (view.id == id)
                return &view;
        return nullptr;
    }
};
} // namespace uitest
