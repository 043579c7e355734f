#pragma once
// Fixtures of the asset-preview tests: an editor with the engine's own assets (so the default
// mesh and material exist), optionally with a settings asset naming a preview scene that holds
// a camera and a floor, objects of every kind the preview shows, and the preview window's draw
// commands.

#include "EditorTestSupport.h"

#include "editor/AssetPreview.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "render/DefaultRenderAssets.h"
#include "render/ImGuiGlue.h"
#include "render/Render.h"
#include "render/Texture.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <optional>
#include <string>

namespace editor_tests
{
/// The editor-only settings asset of the preview, in the mounted "game" folder.
inline constexpr const char* kPreviewSettingsFile = "game/resources/settings/editor_only/AssetPreviewSettings.asset";
/// A preview scene: a camera tagged "Camera" at (0, 1, -6) looking along +z with a far plane
/// of 40, and a flat box tagged "Floor".
inline constexpr const char* kPreviewSceneText = "Scene$1:\n"
                                                 "  gameObjects: [$2, $5]\n"
                                                 "GameObject$2:\n"
                                                 "  tag: Camera\n"
                                                 "  components: [$3, $4]\n"
                                                 "Transform$3:\n"
                                                 "  pos: [0, 1, -6]\n"
                                                 "Camera$4:\n"
                                                 "  farPlane: 40\n"
                                                 "GameObject$5:\n"
                                                 "  tag: Floor\n"
                                                 "  components: [$6, $7]\n"
                                                 "Transform$6:\n"
                                                 "  pos: [0, -1, 0]\n"
                                                 "  scale: [10, 0.1, 10]\n"
                                                 "MeshRenderer$7:\n"
                                                 "  mesh: engine/meshes/cube.gltf$cube\n";

/// An editor with the engine's assets in the scratch folder editor/<name>; with a preview
/// scene, the settings asset names kPreviewSceneText.
class PreviewRun
{
public:
    explicit PreviewRun(const std::string& name, bool withPreviewScene = false, std::vector<std::string> arguments = {})
        : run(name, std::move(arguments))
    {
        run.MountEngineAssets();
        if (withPreviewScene)
        {
            run.folder.WriteFile("game/previews/scene.asset", kPreviewSceneText);
            run.folder.WriteFile(kPreviewSettingsFile, "AssetPreviewSettings$1:\n  previewScene: previews/scene.asset\n");
        }
    }

    /// Starts the engine, runs frames until the first scene is current and places the preview
    /// window (PlaceWindow).
    void Start()
    {
        run.StartWithScene();
        REQUIRE(AssetPreviewSystem::Get());
        REQUIRE(Render::Get());
        REQUIRE(Render::Get()->GetDefaultAssets());
        PlaceWindow();
    }
    /// Puts the preview window at (900, 300), 300 x 300, in front of the others (a headless
    /// run's layout has no room for it), after one frame that makes it.
    void PlaceWindow()
    {
        run.Frame();
        ImGui::SetWindowPos("AssetPreview", ImVec2(900.0f, 300.0f));
        ImGui::SetWindowSize("AssetPreview", ImVec2(300.0f, 300.0f));
        ImGui::SetWindowFocus("AssetPreview");
        run.Frame();
    }

    AssetPreviewSystem& preview() const { return *AssetPreviewSystem::Get(); }
    const DefaultRenderAssets& defaults() const { return *Render::Get()->GetDefaultAssets(); }

    /// Selects object in the editor and runs one frame.
    void Show(const std::shared_ptr<Object>& object)
    {
        run.editor().SetSelectedObject(object);
        run.Frame();
    }

    EditorRun run;

};

/// The preview window's ImGui window (after a frame); null before the first.
inline ImGuiWindow* PreviewWindow()
{
    return ImGui::FindWindowByName("AssetPreview");
}

/// The screen rectangle of the first draw command of the preview window with texture id;
/// empty when there is none.
inline std::optional<ImRect> ImageRectOf(uint32_t textureId)
{
    const ImGuiWindow* window = PreviewWindow();
    if (!window)
        return std::nullopt;
    const ImDrawList& list = *window->DrawList;
    for (const ImDrawCmd& cmd : list.CmdBuffer)
    {
        if (reinterpret_cast<uintptr_t>(cmd.TextureId) != uintptr_t(textureId) || cmd.ElemCount < 6)
            continue;
        ImRect rect(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
        for (unsigned e = 0; e < cmd.ElemCount; ++e)
        {
            const ImVec2 pos = list.VtxBuffer[int(list.IdxBuffer[int(cmd.IdxOffset + e)] + cmd.VtxOffset)].pos;
            rect.Add(pos);
        }
        return rect;
    }
    return std::nullopt;
}

/// A detached object with a Transform and one renderer of mesh and material.
inline std::shared_ptr<GameObject> MakeRenderedObject(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& material,
                                                      const qx::Vector3& position = {0.0f, 0.0f, 0.0f})
{
    auto go = std::make_shared<GameObject>();
    go->AddComponent<Transform>()->SetPosition(position);
    const auto renderer = go->AddComponent<MeshRenderer>();
    renderer->mesh = mesh;
    renderer->material = material;
    return go;
}

/// A mesh with no vertices whose bounds are a sphere of radius at the origin, with one bone
/// when skinned.
inline std::shared_ptr<Mesh> MakeBoundsMesh(float radius, bool skinned = false)
{
    auto mesh = std::make_shared<Mesh>();
    mesh->boundingSphere = Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), radius);
    mesh->aabb = AABB(qx::Vector3(-radius, -radius, -radius), qx::Vector3(radius, radius, radius));
    if (skinned)
        mesh->bones.resize(1);
    return mesh;
}

/// A texture object of size and mip count over a device texture of its own.
inline std::shared_ptr<Texture> MakeTexture(int width, int height, int mips, bool cubemap = false)
{
    auto texture = std::make_shared<Texture>();
    texture->size = qx::Vector2Int(width, height);
    texture->mipCount = mips;
    texture->isCubemap = cubemap;
    texture->handle = cubemap ? gfx::createTextureCube(uint16_t(width), mips > 1, 1, gfx::TextureFormat::RGBA8)
                              : gfx::createTexture2D(uint16_t(width), uint16_t(height), mips > 1, 1, gfx::TextureFormat::RGBA8);
    return texture;
}
} // namespace editor_tests
