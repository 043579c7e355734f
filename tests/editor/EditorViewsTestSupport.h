#pragma once
// Fixtures of the game-view, editor-camera and picking tests: the system pointer replaced by a
// recorder, mouse events pushed through SDL for the input system, ImGui's mouse set for
// headless frames (which have no platform binding), one pointer driving both, scene objects
// built in code, game views opened under the pointer and a stand-in for the main view.

#include "EditorTestSupport.h"

#include "physics/MeshPhysicsTestSupport.h"

#include "builtin/ImGuiTestSystem.h"
#include "editor/EditorCameraController.h"
#include "editor/GameView.h"
#include "input/InputTestSupport.h"
#include "mesh/Material.h"
#include "mesh/MeshRenderer.h"
#include "render/ImGuiGlue.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

#include <SDL_events.h>
#include <gfx/gfx.h>
#include <stb_image.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qx/uitest/UiTest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace editor_tests
{
/// Records what flying does to the system pointer; installed while it lives.
class FakeFlyMouse final : public IEditorFlyMouse
{
public:
    FakeFlyMouse() { EditorFlyMouse::Set(this); }
    ~FakeFlyMouse() override { EditorFlyMouse::Set(nullptr); }
    FakeFlyMouse(const FakeFlyMouse&) = delete;
    FakeFlyMouse& operator=(const FakeFlyMouse&) = delete;

    void SetRelativeMouseMode(bool enabled) override
    {
        relative = enabled;
        ++modeChanges;
    }
    void GetGlobalMouseState(int& outX, int& outY) override
    {
        outX = x;
        outY = y;
    }
    void WarpMouseGlobal(int inX, int inY) override
    {
        x = inX;
        y = inY;
        warps.push_back({inX, inY});
    }

    bool relative = false;
    int modeChanges = 0;
    int x = 0;
    int y = 0;
    std::vector<std::pair<int, int>> warps;
};

/// Mouse events for the input system: Motion(x, y, dx, dy), MouseButton(button, down, x, y),
/// Wheel(steps).
using MouseEvents = input_tests::InputFixture;

/// ImGui's mouse in headless frames, which otherwise start with the mouse at (0, 0): while it
/// lives, every frame from the next on sees position and the left button as set here. The UI
/// test engine keeps its turn in every frame.
class HeadlessImGuiMouse
{
public:
    HeadlessImGuiMouse() { ImGuiGlue::SetFrameHooks(&Before, &After, this); }
    ~HeadlessImGuiMouse()
    {
        if (qx::uitest::TestEngine* engine = RunningTestEngine())
            ImGuiGlue::SetFrameHooks(&EngineBefore, &EngineAfter, engine);
        else
            ImGuiGlue::SetFrameHooks(nullptr, nullptr, nullptr);
    }
    HeadlessImGuiMouse(const HeadlessImGuiMouse&) = delete;
    HeadlessImGuiMouse& operator=(const HeadlessImGuiMouse&) = delete;

    ImVec2 position{0.0f, 0.0f};
    bool leftDown = false;
    bool rightDown = false;

private:
    static qx::uitest::TestEngine* RunningTestEngine()
    {
        const ImGuiTestSystem* system = ImGuiTestSystem::Get();
        return system ? system->GetImGuiTestEngine() : nullptr;
    }
    static void Before(void* user)
    {
        if (qx::uitest::TestEngine* engine = RunningTestEngine())
            engine->PreNewFrame();
        const auto* self = static_cast<const HeadlessImGuiMouse*>(user);
        ImGui::GetIO().MousePos = self->position;
        ImGui::GetIO().MouseDown[0] = self->leftDown;
        ImGui::GetIO().MouseDown[1] = self->rightDown;
    }
    static void After(void*)
    {
        if (qx::uitest::TestEngine* engine = RunningTestEngine())
            engine->PostEndFrame();
    }
    static void EngineBefore(void* user) { static_cast<qx::uitest::TestEngine*>(user)->PreNewFrame(); }
    static void EngineAfter(void* user) { static_cast<qx::uitest::TestEngine*>(user)->PostEndFrame(); }
};

/// Stands in for the renderer's main view, which the headless device does not draw: a window
/// over the whole display that calls the overlay for the current scene, as the renderer does
/// (also while the editor is hidden, when drawnWhileHidden).
class MainViewStandIn final : public IEditorWindow
{
public:
    explicit MainViewStandIn(bool inDrawnWhileHidden = false)
        : drawnWhileHidden(inDrawnWhileHidden)
    {
    }
    void Draw() override
    {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1280.0f, 720.0f));
        ImGui::Begin("Main view stand-in", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
        const SceneManager* manager = SceneManager::Get();
        RunningUI().DrawGameViewOverlay({0, 0}, {1280, 720}, manager ? manager->GetCurrentScene() : nullptr);
        ImGui::End();
    }
    const char* GetName() const override { return "Main view stand-in"; }
    bool AllowedToDrawInFullScreen() const override { return drawnWhileHidden; }

    bool drawnWhileHidden = false;
};

/// A detached object tagged tag with a Transform at position.
inline std::shared_ptr<GameObject> MakeObject(const std::string& tag, const qx::Vector3& position = {0.0f, 0.0f, 0.0f})
{
    auto go = std::make_shared<GameObject>();
    go->tag = tag;
    go->AddComponent<Transform>()->SetPosition(position);
    return go;
}

/// A detached camera object tagged tag at position, looking along +z.
inline std::shared_ptr<GameObject> MakeCameraObject(const std::string& tag, const qx::Vector3& position)
{
    auto go = MakeObject(tag, position);
    go->AddComponent<Camera>();
    return go;
}

/// The editor camera object of scene.
inline std::shared_ptr<GameObject> EditorCameraObject(const std::shared_ptr<Scene>& scene)
{
    REQUIRE(scene);
    std::shared_ptr<GameObject> go = scene->FindGameObjectByTag("EditorCamera");
    REQUIRE(go);
    return go;
}

/// The window's back buffer as RGBA rows, top row first, from a screenshot taken now.
inline std::vector<uint8_t> Screenshot(EditorRun& run, const std::string& name, int& outWidth, int& outHeight)
{
    const std::string shot = (std::filesystem::path(QX_TEST_SCRATCH_DIR) / "editor" / name).string();
    std::filesystem::remove(shot + ".png");
    gfx::requestScreenShot(gfx::FrameBufferHandle{}, shot.c_str());
    for (int i = 0; i < 8 && !std::filesystem::exists(shot + ".png"); ++i)
        run.Frame();
    int channels = 0;
    stbi_uc* data = stbi_load((shot + ".png").c_str(), &outWidth, &outHeight, &channels, 4);
    if (!data)
        return {};
    std::vector<uint8_t> pixels(data, data + size_t(outWidth) * size_t(outHeight) * 4);
    stbi_image_free(data);
    return pixels;
}
/// A click of ImGui's button (0 left, 1 right) at at over three frames: hover, press, release.
inline void ClickImGuiAt(EditorRun& run, HeadlessImGuiMouse& mouse, ImVec2 at, int button = 0)
{
    bool& down = button == 0 ? mouse.leftDown : mouse.rightDown;
    mouse.position = at;
    run.Frame();
    down = true;
    run.Frame();
    down = false;
    run.Frame();
}

/// The id of the item at ref ("Window/…", as the UI test engine reads it) in the current context.
inline ImGuiID ItemIdOf(std::string_view ref)
{
    qx::uitest::ItemRef parsed;
    REQUIRE(qx::uitest::ParseRef(ref, parsed));
    const std::vector<ImGuiID> ids = qx::uitest::ResolveRef(parsed);
    REQUIRE_FALSE(ids.empty());
    return ids.back();
}

/// The recorded item of id when it was drawn in the newest frame; null otherwise.
inline const qx::uitest::ItemInfo* DrawnItem(ImGuiID id)
{
    const qx::uitest::ItemInfo* item = qx::uitest::FindRecordedItem(id);
    return item && item->frame == ImGui::GetFrameCount() ? item : nullptr;
}

/// The centre of the item of id drawn in the newest frame.
inline ImVec2 DrawnItemCentre(ImGuiID id)
{
    const qx::uitest::ItemInfo* item = DrawnItem(id);
    REQUIRE(item);
    return ImRect(item->min, item->max).GetCenter();
}

/// The one mouse as the input system and ImGui both see it in headless frames.
struct Pointer
{
    /// Puts the mouse at window pixel (x, y) from the next frame on.
    void MoveTo(int x, int y)
    {
        at = qx::Vector2Int(x, y);
        imgui.position = ImVec2(float(x), float(y));
        MouseEvents::Motion(x, y, 0, 0);
    }
    /// One left click of the input system's mouse: down in one frame, up in the next (the
    /// editor reads a frame's edges one frame later).
    void Click(EditorRun& run) const
    {
        MouseEvents::MouseButton(SDL_BUTTON_LEFT, true, at.x, at.y);
        run.Frame();
        MouseEvents::MouseButton(SDL_BUTTON_LEFT, false, at.x, at.y);
        run.Frame();
    }
    /// Clicks ImGui's left button at the centre of rect over three frames (hover, press, release).
    void ImGuiClick(EditorRun& run, const ImRect& rect) { ClickImGuiAt(run, imgui, rect.GetCenter()); }

    HeadlessImGuiMouse imgui;
    qx::Vector2Int at{0, 0};
};

/// The centre of rect.
inline qx::Vector2Int Centre(const RectInt& rect)
{
    return qx::Vector2Int((rect.min.x + rect.max.x) / 2, (rect.min.y + rect.max.y) / 2);
}

/// An object with a cube mesh of edge 1 (and a material when complete) at position.
inline std::shared_ptr<GameObject> MakeCube(const std::string& tag, const qx::Vector3& position, bool complete = true)
{
    auto go = MakeObject(tag, position);
    auto renderer = go->AddComponent<MeshRenderer>();
    renderer->mesh = physics_tests::MakeCubeMesh(tag);
    renderer->mesh->boundingSphere = Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.87f);
    if (complete)
        renderer->material = std::make_shared<Material>();
    return go;
}

/// A view of scene made through the editor UI, with an editor camera at the origin looking
/// along +z, and the mouse over the middle of its image.
inline GameView& OpenView(EditorRun& run, Pointer& pointer, const std::shared_ptr<Scene>& scene, const char* name)
{
    EditorUIImpl& ui = RunningUI();
    ui.CreateGameView(scene, name);
    ui.EnsureEditorCameraInited(scene);
    GameView& view = *ui.gameViews.back();
    // Two frames: the window appears, then its image has a rectangle.
    run.Frame();
    run.Frame();
    const qx::Vector2Int centre = Centre(view.lastRect);
    pointer.MoveTo(centre.x, centre.y);
    run.Frame();
    REQUIRE(view.isHovered);
    return view;
}
} // namespace editor_tests
