// A secondary scene rendered into its own target and shown in an ImGui window.

#include "editor/GameView.h"

#include "core/TinyProfiler.h"
#include "render/Camera.h"
#include "render/ImGuiGlue.h"
#include "render/Texture.h"
#include "scene/Scene.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>

namespace
{
/// The camera of views whose scene has none: identity matrices, as the renderer's own stand-in
/// (zero matrices cannot be inverted). It holds no resources, so one serves every engine run.
ManualCamera& NoCameraStandIn()
{
    static ManualCamera camera = [] {
        ManualCamera made;
        made.viewMatrix = qx::Matrix4::Identity();
        made.projectionMatrix = qx::Matrix4::Identity();
        return made;
    }();
    return camera;
}
} // namespace

GameView::GameView(std::shared_ptr<Scene> inScene, std::string_view inName)
    : scene(std::move(inScene))
    , name(inName)
{
}

GameView::~GameView()
{
    ForgetTargetHandle();
    if (renderData.IsValid())
    {
        // Without a renderer the device and its targets are gone already.
        if (Render* render = Render::Get())
            render->TermRenderData(renderData);
    }
}

Render::DrawSceneParams GameView::DefaultDrawSceneParams()
{
    Render::DrawSceneParams params;
    params.drawDynamic = true;
    params.drawStatic = true;
    params.applyPostProcessing = true;
    params.clearGizmos = true;
    return params;
}

void GameView::ForgetTargetHandle()
{
    if (thisTexture)
        thisTexture->handle = gfx::TextureHandle{};
}

bool GameView::BeginDrawWindow(const char* windowName, bool* open)
{
    isHovered = false;
    isFocused = false;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    // This Dear ImGui docks nothing: a new view opens over the main game view instead of as
    // a tab beside it.
    ImVec2 origin(0.0f, 0.0f);
    if (const ImGuiWindow* main = ImGui::FindWindowByName(Render::c_gameViewImguiWindowName))
        origin = main->Pos;
    ImGui::SetNextWindowPos(ImVec2(origin.x + kFirstUseOffset, origin.y + kFirstUseOffset), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(kFirstUseSize, kFirstUseSize), ImGuiCond_FirstUseEver);
    char title[512];
    std::snprintf(title, sizeof(title), "%s##%p", windowName, static_cast<const void*>(this));
    const bool visible = ImGui::Begin(title, open, ImGuiWindowFlags_NoSavedSettings);
    if (visible)
        DrawInAvailRegion();
    return visible;
}

void GameView::EndDrawWindow()
{
    ImGui::End();
    ImGui::PopStyleVar();
}

void GameView::DrawInAvailRegion()
{
    QX_PROFILE_FUNCTION();
    isHovered = false;
    isFocused = false;
    if (!scene)
    {
        ImGui::TextUnformatted("no scene");
        return;
    }
    const ImVec2 region = ImGui::GetContentRegionAvail();
    Render* render = Render::Get();
    if (!render || region.x <= 0.0f || region.y <= ImGui::GetCursorPosY())
        return;

    const qx::Vector2Int size(static_cast<int>(region.x), static_cast<int>(region.y));
    if (renderData.IsValid() && renderData.gBuffer.size != size)
    {
        ForgetTargetHandle();
        render->TermRenderData(renderData);
    }
    if (!renderData.IsValid())
        render->InitRenderData(renderData, size, size, 0, BackBufferFormat::Count, false);

    const std::shared_ptr<Camera> mainCamera = Camera::GetMain(scene);
    Render::DrawSceneParams params = drawSceneParams;
    if (!params.scene)
        params.scene = scene;
    if (!params.camera)
        params.camera = mainCamera ? static_cast<ICamera*>(mainCamera.get()) : &NoCameraStandIn();
    params.drawGizmos = true;
    render->DrawSceneToTexture(renderData, params);

    if (!thisTexture)
    {
        thisTexture = std::make_shared<Texture>();
        thisTexture->format = TextureFormat::RGBA8;
    }
    thisTexture->handle = renderData.outputTexture;
    thisTexture->size = renderData.gBuffer.size;

    // The flip is in the texture coordinates, not in the render.
    const bool bottomLeft = gfx::getCaps()->originBottomLeft;
    ImGui::Image(reinterpret_cast<ImTextureID>(uintptr_t(ImGuiGlue::MakeTextureId(renderData.outputTexture, false, 0))), region,
                 bottomLeft ? ImVec2(0.0f, 1.0f) : ImVec2(0.0f, 0.0f), bottomLeft ? ImVec2(1.0f, 0.0f) : ImVec2(1.0f, 1.0f));
    isHovered = ImGui::IsItemHovered();
    isFocused = ImGui::IsWindowFocused();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    lastRect = RectInt(qx::Vector2Int(static_cast<int>(min.x), static_cast<int>(min.y)),
                       qx::Vector2Int(static_cast<int>(max.x), static_cast<int>(max.y)));
}
