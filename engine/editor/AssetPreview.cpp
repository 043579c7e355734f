// The asset preview: settings and start-up, the choice and building of the preview object, its
// placement and framing, the draw of the scene or the texture image, and the picture export.

#include "editor/AssetPreview.h"

#include "core/FileUtils.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "editor/Editor.h"
#include "editor/EditorGrid.h"
#include "editor/EditorPicking.h"
#include "math/Mathf.h"
#include "math/Sphere.h"
#include "mesh/Animator.h"
#include "mesh/FullMeshAsset.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "render/Camera.h"
#include "render/DefaultRenderAssets.h"
#include "render/Graphics.h"
#include "render/ImGuiGlue.h"
#include "render/Render.h"
#include "render/RenderInterfaces.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneEnvironment.h"
#include "scene/SceneManager.h"
#include "scene/Transform.h"

#include <gfx/gfx.h>
#include <image/image.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>

// Each frame Draw picks the editor's selection or the locked object, sorts it into a kind, builds
// a preview object for that kind and draws either a small private scene or, for a plain texture, a
// flat image. A game object's copy is kept while the selection stays the same; the other kinds
// build their object anew each frame. The menu bar runs before the build, so it shows the controls
// that the previous frame's build asked for. The picture export crosses frames: the read-back is
// requested at once, and the file is written by a delayed call that owns the pixels.
REFLECT_BEGIN(AssetPreviewSettings)
REFLECT_FIELD(defaultMaterial);
// The body that carries a selected material or shader; Init fills it with the unit cube when it is
// unset.
REFLECT_FIELD(defaultMesh);
// The template for cubemap previews. The chosen mip reaches it only if it has a MeshRenderer with
// a material; otherwise it is shown as it is.
REFLECT_FIELD(cubemapPreviewGameObject);
// Only a template: Init instantiates it, and the preview objects go into that copy.
REFLECT_FIELD(previewScene);
// The entries of the "Material" combo, which is offered for a selected mesh.
REFLECT_FIELD(previewMaterials);
REFLECT_END()

REFLECT_BEGIN(AssetPreviewSystem)
REFLECT_END()

static SystemRegistrator<AssetPreviewSystem, AssetPreviewSystem> assetPreviewSystemRegistrator("AssetPreviewSystem");

namespace
{
/// A new object with one renderer of mesh and material (set on the component directly).
std::shared_ptr<GameObject> MakeRendererObject(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& material)
{
    auto go = std::make_shared<GameObject>();
    const std::shared_ptr<MeshRenderer> renderer = go->AddComponent<MeshRenderer>();
    renderer->mesh = mesh;
    renderer->material = material;
    return go;
}

/// The pending write of one exported picture; owns the pixels the read-back fills.
struct PngWrite
{
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t* pixels = nullptr;

    // Must run exactly once. Copies of this struct share one pointer and there is no destructor,
    // so the call itself releases the pixels, whether or not the write succeeded. They come from
    // calloc, hence free and not delete.
    void operator()() const
    {
        AssetPreviewSystem::WritePng(width, height, pixels);
        std::free(pixels);
    }
};

std::string ExportFileName()
{
    return std::string(AssetPreviewSystem::kExportFileName) + AssetPreviewSystem::kExportFileExtension;
}
} // namespace

// Returns null while the system does not exist, so callers have to check the result.
std::shared_ptr<Scene> GetAssetPreviewScene()
{
    const AssetPreviewSystem* system = AssetPreviewSystem::Get();
    return system ? system->previewScene : nullptr;
}

// Gives an empty rectangle when there is no system, the same value Draw stores while the window is
// hidden or collapsed.
RectInt GetAssetPreviewWindowRect()
{
    const AssetPreviewSystem* system = AssetPreviewSystem::Get();
    return system ? system->windowRect : RectInt({0, 0}, {0, 0});
}

bool IsRectForPreviewSceneHovered()
{
    const AssetPreviewSystem* system = AssetPreviewSystem::Get();
    return system && system->gv.isHovered;
}

// Builds the least a preview needs: a scene with one controllable camera and no floor. Init uses
// it both when the settings name no scene and when their scene cannot be copied.
std::shared_ptr<Scene> AssetPreviewSystem::MakeFallbackScene()
{
    auto scene = std::make_shared<Scene>();
    auto camera = std::make_shared<GameObject>();
    camera->tag = "Camera";
    const std::shared_ptr<Transform> transform = camera->AddComponent<Transform>();
    // This position counts only until an object is framed. DrawPreviewScene then moves the camera
    // along its own view axis, so what lasts from here is the rotation, the angle from which
    // objects are seen.
    transform->SetPosition(qx::Vector3(-1.0f, 2.0f, 4.0f));
    // The angles are degrees: looking at the origin from above, the horizon level.
    transform->SetRotation(qx::Quaternion::FromEulerAngles(Mathf::DegToRad(qx::Vector3(-160.0f, 15.0f, 180.0f))));
    camera->AddComponent<Camera>();
    camera->AddComponent("EditorCameraController");
    scene->AddGameObject(camera);
    return scene;
}

// Fills only the settings that are unset, so configured assets win over the built-in ones. Without
// a renderer the default mesh and material may stay null.
bool AssetPreviewSystem::Init()
{
    // The value -1 means automatic: mip 0 is shown, and a plain texture is fitted to the window
    // instead of being drawn at the size of a chosen level.
    textureMipLevel = -1;
    settings = SettingsManager::Load<AssetPreviewSettings>();
    const Render* render = Render::Get();
    const DefaultRenderAssets* defaults = render ? render->GetDefaultAssets().get() : nullptr;
    if (!settings->defaultMesh && defaults)
        settings->defaultMesh = defaults->unitCube;
    if (!settings->defaultMaterial && defaults)
        settings->defaultMaterial = defaults->defaultMaterial;
    if (!settings->previewScene)
        settings->previewScene = MakeFallbackScene();

    // The scene is copied because previewing changes it: objects come and go, the camera moves and
    // the floor is switched. The scene in the settings must not see this.
    previewScene = Object::Instantiate<Scene>(settings->previewScene);
    if (!previewScene)
    {
        LOG_ERROR("AssetPreview: the preview scene '%s' could not be copied; the built-in scene is used instead",
                  Object::GetDbgName(settings->previewScene).c_str());
        previewScene = MakeFallbackScene();
    }
    previewScene->Init(true);
    meshPreviewMaterial = settings->defaultMaterial;
    EditorWindows::Register(this);
    return true;
}

void AssetPreviewSystem::Term()
{
    // Unregistering comes first, so the window list no longer refers to this system while its
    // scene and render data are taken down.
    EditorWindows::Unregister(this);
    if (previewScene)
        previewScene->Term();
    // The view's target goes while the renderer surely runs.
    gv.scene.reset();
    if (Render* render = Render::Get(); render && gv.renderData.IsValid())
        render->TermRenderData(gv.renderData);
}

// Turns the four channel toggles into image flags. Alpha sets two bits at once, showing the
// channel and blending by it, which lets the black image that DrawTextureImage puts underneath
// come through. With alpha off the blend bit is not set.
uint8_t AssetPreviewSystem::GetTextureImageFlags() const
{
    uint8_t flags = kImageChannelMask;
    if (showWithRed)
        flags |= kImageShowRed;
    if (showWithGreen)
        flags |= kImageShowGreen;
    if (showWithBlue)
        flags |= kImageShowBlue;
    if (showWithAlpha)
        flags |= kImageShowAlpha | kImageAlphaBlend;
    return flags;
}

uint32_t AssetPreviewSystem::MakeTextureImageId(const Texture& texture, uint8_t mip) const
{
    return ImGuiGlue::MakeTextureIdWithFlags(texture.handle, GetTextureImageFlags(), mip);
}

void AssetPreviewSystem::Draw()
{
    QX_PROFILE_FUNCTION();
    ImGui::SetNextWindowSize(ImVec2(100.0f, 100.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(1.0f);
    const bool visible = ImGui::Begin(GetName(), nullptr, ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoScrollbar);
    // The kept copy of a selected game object goes back only when it is still shown.
    std::shared_ptr<GameObject> keptCopy = std::move(instantiatedAssetGameObject);
    if (!visible || ImGui::IsWindowCollapsed())
    {
        // A hidden window must not leave its old rectangle behind for GetAssetPreviewWindowRect.
        windowRect = RectInt({0, 0}, {0, 0});
        // ImGui requires End for every Begin, even when Begin returned false, so this early exit
        // has to call it too.
        ImGui::End();
        return;
    }

    Editor* editor = Editor::Get();
    const std::shared_ptr<Object> editorSelection = editor ? editor->selectedObject : nullptr;
    // Fixed before the menu bar is drawn, so a click on the lock changes the shown object only
    // from the next frame on.
    const std::shared_ptr<Object> selected = isSelectionLocked ? lockedSelectedObject : editorSelection;
    // The previous selection is held weakly, so remembering it does not keep the object alive. A
    // change drops the kept copy, and BuildPreviewObject then instantiates the new selection.
    if (previousSelectedObject.lock() != selected)
    {
        previousSelectedObject = selected;
        keptCopy.reset();
    }
    // Read before the menu bar can toggle it, so this frame is drawn with the old value and a
    // click shows in the next one.
    const bool floorShown = showFloor;
    const Kind kind = KindOf(selected);

    DrawMenuBar(selected, kind, editorSelection);
    int32_t mip = 0;
    const std::shared_ptr<GameObject> previewObject = BuildPreviewObject(kind, selected, std::move(keptCopy), mip);
    if (previewObject && previewScene)
        PlacePreviewObject(previewObject);
    // The cast needs no null check: KindOf returns Texture only for an existing object of that
    // type. The mip comes from BuildPreviewObject, which therefore has to run first.
    if (kind == Kind::Texture)
        DrawTextureImage(static_cast<const Texture&>(*selected), mip);
    else
        DrawPreviewScene(kind, selected, previewObject, floorShown);
    ImGui::End();
}

// The first matching type decides. Null and unsupported types both become Nothing, for which the
// scene is drawn without a preview object. Later code casts statically on the strength of this
// result, so a new kind must be returned only after its type has been tested.
AssetPreviewSystem::Kind AssetPreviewSystem::KindOf(const std::shared_ptr<Object>& object)
{
    if (!object)
        return Kind::Nothing;
    const ReflectedTypeBase* type = object->GetType();
    const auto is = [type](const ReflectedTypeBase* base) { return ReflectedTypeBase::IsAssignable(base, type); };
    if (is(GameObject::TypeOf()))
        return Kind::GameObject;
    if (is(FullMeshAsset::TypeOf()))
        return Kind::Model;
    if (is(Mesh::TypeOf()))
        return Kind::Mesh;
    if (is(Material::TypeOf()))
        return Kind::Material;
    if (is(Shader::TypeOf()))
        return Kind::Shader;
    // A cubemap is previewed as a scene with a skybox, any other texture as a flat image.
    if (is(Texture::TypeOf()))
        return static_cast<const Texture&>(*object).IsCubemap() ? Kind::Cubemap : Kind::Texture;
    return Kind::Nothing;
}

void AssetPreviewSystem::DrawMenuBar(const std::shared_ptr<Object>& selected, Kind kind, const std::shared_ptr<Object>& editorSelection)
{
    if (!ImGui::BeginMenuBar())
        return;
    // U+F023 (closed lock) and U+F09C (open lock) of the editor's icon font, when it is there.
    const ImWchar glyph = isSelectionLocked ? 0xF023 : 0xF09C;
    ImFont* font = ImGui::GetFont();
    // The lookup without fallback returns null when the font lacks the icon. The label then uses
    // plain words instead of a replacement glyph.
    const bool hasGlyph = font && font->FindGlyphNoFallback(glyph);
    const char* lockLabel = isSelectionLocked ? (hasGlyph ? "\xef\x80\xa3##lockbutton" : "lock##lockbutton")
                                              : (hasGlyph ? "\xef\x82\x9c##lockbutton" : "unlock##lockbutton");
    if (ImGui::MenuItem(lockLabel, nullptr, isSelectionLocked))
    {
        isSelectionLocked = !isSelectionLocked;
        // While unlocked, the shown object is the editor's selection, so this locks what is on
        // screen. Unlocking returns to whatever the editor has selected by then.
        if (isSelectionLocked)
            lockedSelectedObject = editorSelection;
    }
    if (showShowFloorCheckbox)
    {
        ImGui::Checkbox("show floor", &showFloor);
        ImGui::Checkbox("show grid", &showGrid);
    }
    if (showAlphaCheckbox)
    {
        struct ChannelButton
        {
            const char* label;
            const char* name;
            bool* shown;
        };
        const ChannelButton buttons[] = {{"R", "Red Channel", &showWithRed},
                                         {"G", "Green Channel", &showWithGreen},
                                         {"B", "Blue Channel", &showWithBlue},
                                         {"A", "Alpha Channel", &showWithAlpha}};
        const float side = ImGui::GetTextLineHeight();
        for (const ChannelButton& button : buttons)
        {
            const bool shown = *button.shown;
            // The push and the pop test the same stored value, so ImGui's colour stack stays
            // balanced whatever the click does to the toggle.
            if (shown)
                ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
            const bool clicked = ImGui::Button(button.label, ImVec2(side, side));
            if (shown)
                ImGui::PopStyleColor();
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                ImGui::SetTooltip("Show %s", button.name);
            if (clicked)
                *button.shown = !*button.shown;
        }
        // The checkbox flag dates from the previous frame, when the selection may have been a
        // texture although it is a mesh now. The kind is this frame's and is what makes the cast
        // valid.
        if (kind == Kind::Texture || kind == Kind::Cubemap)
        {
            const auto& texture = static_cast<const Texture&>(*selected);
            ImGui::SameLine();
            ImGui::Text("%d x %d px hasAlpha: %d", texture.GetWidth(), texture.GetHeight(), texture.hasAlpha ? 1 : 0);
        }
    }
    if (showMaterialSelector)
    {
        ImGui::SetNextItemWidth(100.0f);
        if (ImGui::BeginCombo("Material", Object::GetDbgName(meshPreviewMaterial).c_str()))
        {
            for (size_t i = 0; i < settings->previewMaterials.size(); ++i)
            {
                const std::shared_ptr<Material>& material = settings->previewMaterials[i];
                // Materials may share a debug name; the index keeps their ImGui ids apart.
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Selectable(Object::GetDbgName(material).c_str(), material == meshPreviewMaterial))
                    meshPreviewMaterial = material;
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    ImGui::EndMenuBar();
}

// Returns the object to show, or null for a plain texture, for Nothing and when a copy fails. It
// also removes last frame's object from the scene and sets outMip for textures and cubemaps; for
// the other kinds outMip keeps the caller's value.
std::shared_ptr<GameObject> AssetPreviewSystem::BuildPreviewObject(Kind kind, const std::shared_ptr<Object>& selected,
                                                                   std::shared_ptr<GameObject> keptCopy, int32_t& outMip)
{
    // The kinds below set again what the menu bar shows in the next frame.
    showMaterialSelector = false;
    showAlphaCheckbox = false;
    showShowFloorCheckbox = false;

    std::shared_ptr<GameObject> previewObject;
    if (kind == Kind::GameObject)
    {
        showShowFloorCheckbox = true;
        // The kept copy is reused so that its state carries on from frame to frame. The selected
        // object itself never enters the preview scene, only a copy does.
        previewObject = keptCopy ? std::move(keptCopy) : Object::Instantiate<GameObject>(std::static_pointer_cast<GameObject>(selected));
        instantiatedAssetGameObject = previewObject;
    }
    // A reused copy equals previewGameObject and stays in the scene. For the other kinds
    // previewObject is still null here, so the object of the last frame is taken out before a new
    // one is built.
    if (previewGameObject && previewGameObject != previewObject)
    {
        if (previewScene)
            previewScene->RemoveGameObject(previewGameObject);
        previewGameObject.reset();
    }

    switch (kind)
    {
    case Kind::Model:
        showShowFloorCheckbox = true;
        previewObject = std::make_shared<GameObject>();
        // All meshes of the model go onto one object, one renderer each. A null entry still gets
        // its renderer, but its bones are not looked at.
        for (const std::shared_ptr<Mesh>& mesh : static_cast<const FullMeshAsset&>(*selected).meshes)
        {
            const std::shared_ptr<MeshRenderer> renderer = previewObject->AddComponent<MeshRenderer>();
            renderer->mesh = mesh;
            renderer->material = settings->defaultMaterial;
            if (mesh && !mesh->bones.empty())
                previewObject->AddComponent<Animator>();
        }
        break;
    case Kind::Mesh:
    {
        showShowFloorCheckbox = true;
        showMaterialSelector = true;
        const auto mesh = std::static_pointer_cast<Mesh>(selected);
        // The renderer gets a copy, so the material chosen in the combo is not shared with the
        // preview.
        previewObject = MakeRendererObject(mesh, Object::Instantiate<Material>(meshPreviewMaterial));
        if (!mesh->bones.empty())
            previewObject->AddComponent<Animator>();
        break;
    }
    case Kind::Material:
        // Here the selected material itself is used, not a copy, so the preview shows its current
        // values.
        previewObject = MakeRendererObject(settings->defaultMesh, std::static_pointer_cast<Material>(selected));
        break;
    case Kind::Shader:
    {
        // The default material is copied before its shader is replaced; otherwise everything else
        // that uses the default would change as well.
        const std::shared_ptr<Material> material = Object::Instantiate<Material>(settings->defaultMaterial);
        if (material)
            material->shader = std::static_pointer_cast<Shader>(selected);
        previewObject = MakeRendererObject(settings->defaultMesh, material);
        break;
    }
    case Kind::Cubemap:
    case Kind::Texture:
    {
        showAlphaCheckbox = true;
        const auto& texture = static_cast<const Texture&>(*selected);
        // A texture with 10 mips gives 9 here, and one that reports 0 gives -1, which leaves the
        // automatic setting as the only choice.
        const int32_t top = std::max(texture.GetMipCount() - 1, -1);
        // The level outlives the selection. After level 9 of one texture, selecting another with 5
        // mips brings it down to 4, so the draw is not asked for a level that does not exist.
        textureMipLevel = std::clamp(textureMipLevel, -1, top);
        ImGui::SliderInt("mip", &textureMipLevel, -1, top, "%d");
        outMip = textureMipLevel != -1 ? textureMipLevel : 0;
        if (kind == Kind::Texture)
            break;
        previewObject = Object::Instantiate<GameObject>(settings->cubemapPreviewGameObject);
        const std::shared_ptr<MeshRenderer> renderer = previewObject ? previewObject->GetComponent<MeshRenderer>() : nullptr;
        if (renderer && renderer->material)
        {
            // Copied before the write, so the mip does not end up in the material the renderer
            // came with.
            const std::shared_ptr<Material> material = Object::Instantiate<Material>(renderer->material);
            qx::Vector4 skybox = material->params.GetVector4("uparam_skyboxSettings", qx::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
            // Only y carries the mip; the other three components keep the material's values, or
            // zero when the parameter is not set.
            skybox.y = float(outMip);
            material->SetVector4("uparam_skyboxSettings", skybox);
            renderer->material = material;
        }
        break;
    }
    default:
        break;
    }
    return previewObject;
}

// Puts the object at the origin without rotation but leaves its scale alone, then adds it to the
// scene. A kept copy passes through here every frame, so each step acts only when it is needed.
void AssetPreviewSystem::PlacePreviewObject(const std::shared_ptr<GameObject>& previewObject)
{
    previewGameObject = previewObject;
    std::shared_ptr<Transform> transform = previewObject->transform();
    if (!transform)
        transform = previewObject->AddComponent<Transform>();
    // The length is squared, so the limit of 0.01 means an offset of more than 0.1 units.
    if (transform->GetMatrix().GetColumn(3).xyz().LengthSquared() > 0.01f)
        transform->SetPosition(qx::Vector3(0.0f, 0.0f, 0.0f));
    qx::Matrix3 rotation = qx::Matrix4::ToRotationMatrix(transform->GetMatrix());
    // The axes still contain the scale, which would spoil the quaternion, so each is brought to
    // length one. An axis scaled to zero is left as it is to avoid a division by zero.
    for (qx::Vector3& axis : rotation.data_)
    {
        const float length = axis.Length();
        if (length > 0.0f)
            axis = axis / length;
    }
    qx::Quaternion quaternion = qx::Quaternion::FromMatrix(rotation);
    quaternion.Normalize();
    float angle = 0.0f;
    quaternion.ToAngleAxis(&angle, nullptr);
    if (angle > 0.01f)
        transform->SetRotation(qx::Quaternion());
    // A kept copy is already in the scene and must not be added a second time.
    if (previewObject->GetScene() != previewScene)
        previewScene->AddGameObject(previewObject);
}

void AssetPreviewSystem::DrawPreviewScene(Kind kind, const std::shared_ptr<Object>& selected,
                                          const std::shared_ptr<GameObject>& previewObject, bool floorShown)
{
    const ImVec2 region = ImGui::GetContentRegionAvail();
    // Leaves before any update, so the preview scene does not advance while there is no room to
    // draw it.
    if (!previewScene || region.x <= 0.0f || region.y <= ImGui::GetCursorPosY())
        return;
    std::shared_ptr<Scene> sceneToDraw = previewScene;
    std::shared_ptr<Camera> camera = Camera::GetMain(previewScene);
    // The camera is placed after the update within each pass, so the second pass updates the scene
    // with the camera where the first one put it.
    for (int pass = 0; pass < 2; ++pass)
    {
        previewScene->Update();
        previewScene->RenderUpdate();
        if (!previewObject)
            continue;
        // The camera is taken from the selected object, not from its copy: the copy lives in the
        // preview scene, while the original can belong to the edited scene and see its contents.
        const std::shared_ptr<Camera> ownCamera =
            kind == Kind::GameObject ? static_cast<const GameObject&>(*selected).GetComponent<Camera>() : nullptr;
        const std::shared_ptr<GameObject> ownCameraObject = ownCamera ? ownCamera->gameObject() : nullptr;
        const SceneManager* sceneManager = SceneManager::Get();
        const std::shared_ptr<Scene> current = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
        if (previewObject->GetComponent<Camera>() && ownCameraObject && current && ownCameraObject->GetScene() == current)
        {
            // A camera of the edited scene: that scene, seen through it, unframed.
            sceneToDraw = current;
            camera = ownCamera;
        }
        else if (camera)
        {
            const std::shared_ptr<GameObject> cameraObject = camera->gameObject();
            const std::shared_ptr<Transform> cameraTransform = cameraObject ? cameraObject->transform() : nullptr;
            Sphere sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.0f);
            GetSphere(sphere, previewGameObject);
            // Backs the camera off from the sphere's centre along its own forward axis by twice
            // the radius. With radius 1.5 it stands 3 units away, and its direction does not
            // change.
            if (cameraTransform)
                cameraTransform->SetPosition(sphere.pos - cameraTransform->GetMatrix().GetColumn(2).xyz() * (2.0f * sphere.radius));
            // A negative value means not read yet. The camera's own far plane is stored once,
            // before the line below overwrites it; without this, one large object would raise the
            // limit for all later ones.
            if (originalCameraFarPlane < 0.0f)
                originalCameraFarPlane = camera->GetFarPlane();
            // The far side of the sphere lies at 2r + r = 3r from the camera. Radius 1.5 needs
            // 4.5, and a camera that already sees farther keeps its own distance.
            camera->farPlane = std::max(originalCameraFarPlane, 3.0f * sphere.radius);
        }
    }

    if (const std::shared_ptr<GameObject> floor = sceneToDraw->FindGameObjectByTag("Floor"))
    {
        if (const std::shared_ptr<MeshRenderer> renderer = floor->GetComponent<MeshRenderer>())
        {
            // These kinds show a surface or a sky, so the floor stays off for them even when its
            // checkbox is on.
            const bool neverFloor = kind == Kind::Material || kind == Kind::Shader || kind == Kind::Cubemap;
            renderer->SetEnabled(floorShown && !neverFloor);
        }
    }
    if (previewObject && camera)
    {
        // The framing above may have moved the camera by a large step, so the move is marked as a
        // jump.
        const std::shared_ptr<GameObject> cameraObject = camera->gameObject();
        if (const std::shared_ptr<Transform> cameraTransform = cameraObject ? cameraObject->transform() : nullptr)
            cameraTransform->SetTeleportedFlag();
    }

    QX_PROFILE_SCOPE("redrawing");
    Render::DrawSceneParams params;
    params.scene = sceneToDraw;
    // Without a camera the view uses its stand-in.
    params.camera = camera.get();
    params.drawDynamic = true;
    params.drawStatic = true;
    params.applyPostProcessing = true;
    params.clearGizmos = true;

    // The environment is replaced only for the draw and put back right after it, because the scene
    // is reused in later frames. An exit added between the two places would leave the cubemap
    // behind as the scene's sky.
    std::shared_ptr<SceneEnvironment> ownEnvironment = sceneToDraw->environment;
    if (kind == Kind::Cubemap)
    {
        auto environment = std::make_shared<SceneEnvironment>();
        const auto cubemap = std::static_pointer_cast<Texture>(selected);
        environment->skyboxType = SkyboxType::Cubemap;
        environment->skyboxCubemap = cubemap;
        environment->reflectionProbe = cubemap;
        sceneToDraw->environment = environment;
    }
    gv.drawSceneParams = params;
    gv.scene = sceneToDraw;
    gv.DrawInAvailRegion();
    if (showGrid)
        editor_utils::DrawGrid(sceneToDraw);
    windowRect = gv.lastRect;
    sceneToDraw->environment = std::move(ownEnvironment);

    // The popup belongs to the last ImGui item, here the drawn view, so an item submitted in
    // between would take over the right click.
    if (ImGui::BeginPopupContextItem("export", ImGuiPopupFlags_MouseButtonRight))
    {
        if (ImGui::MenuItem("exportAsPng"))
            ExportAsPng();
        ImGui::EndPopup();
    }
}

// Draws the image at the exact size of a chosen level, or as large as fits when the level is
// automatic. Zero width or height skips the fit and its divisions, leaving the size zero.
void AssetPreviewSystem::DrawTextureImage(const Texture& texture, int32_t mip)
{
    const ImVec2 region = ImGui::GetContentRegionAvail();
    const float width = float(texture.GetWidth());
    const float height = float(texture.GetHeight());
    ImVec2 size(0.0f, 0.0f);
    // Tests the setting and not the mip argument, which is 0 both for automatic and for level 0. A
    // 1024 x 512 texture at level 2 is drawn as 256 x 128.
    if (textureMipLevel != -1)
        size = ImVec2(float(texture.GetWidth() >> mip), float(texture.GetHeight() >> mip));
    else if (width > 0.0f && height > 0.0f)
    {
        // Keeps the proportions. A 512 x 256 texture in a 300 x 300 region gives min(300, 600) =
        // 300 for the width and 150 for the height.
        size.x = std::min(region.x, region.y * width / height);
        size.y = size.x * height / width;
    }
    const ImVec2 cursor = ImGui::GetCursorPos();
    const Render* render = Render::Get();
    const DefaultRenderAssets* defaults = render ? render->GetDefaultAssets().get() : nullptr;
    if (defaults && defaults->blackTexture)
    {
        ImGui::Image(reinterpret_cast<ImTextureID>(uintptr_t(ImGuiGlue::MakeTextureId(defaults->blackTexture->handle, false, 0))), size,
                     ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), ImVec4(1.0f, 1.0f, 1.0f, 1.0f), ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
        // Moves back to the same spot, so the texture covers the black image instead of following
        // below it.
        ImGui::SetCursorPos(cursor);
    }
    ImGui::Image(reinterpret_cast<ImTextureID>(uintptr_t(MakeTextureImageId(texture, uint8_t(mip)))), size, ImVec2(0.0f, 0.0f),
                 ImVec2(1.0f, 1.0f), ImVec4(1.0f, 1.0f, 1.0f, 1.0f), ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
}

// Requests the picture and returns before any file exists. Both temporary textures are released on
// every path that created them, while the pixel buffer is handed on to SchedulePngWrite.
void AssetPreviewSystem::ExportAsPng()
{
    Render* render = Render::Get();
    const std::string fileName = ExportFileName();
    if (!render || !gv.renderData.IsValid())
    {
        LOG_ERROR("AssetPreview: nothing drawn yet, '%s' is not written", fileName.c_str());
        return;
    }
    const qx::Vector2Int size = gv.renderData.gBuffer.size;
    const uint16_t width = uint16_t(size.x), height = uint16_t(size.y);
    // The view's image may be a float format, which the device cannot copy into RGBA8: it is
    // drawn into an RGBA8 target first, and that is copied into the read-back texture.
    const gfx::FrameBufferHandle converted =
        gfx::createFrameBuffer(width, height, gfx::TextureFormat::RGBA8, gfx::GFX_SAMPLER_U_CLAMP | gfx::GFX_SAMPLER_V_CLAMP);
    const gfx::TextureHandle readBack = gfx::createTexture2D(width, height, false, 1, gfx::TextureFormat::RGBA8,
                                                             gfx::GFX_TEXTURE_BLIT_DST | gfx::GFX_TEXTURE_READ_BACK);
    if (!gfx::isValid(converted) || !gfx::isValid(readBack) ||
        !Graphics::Blit(nullptr, gv.renderData.outputTexture, converted, size, nullptr, -1, false))
    {
        LOG_ERROR("AssetPreview: the picture could not be converted, '%s' is not written", fileName.c_str());
        // Either creation may be the one that failed, so each handle is tested before it is
        // destroyed.
        if (gfx::isValid(converted))
            gfx::destroy(converted);
        if (gfx::isValid(readBack))
            gfx::destroy(readBack);
        return;
    }
    const gfx::ViewId copyView = render->GetNextFreeViewId("off-screen to png target");
    gfx::blit(copyView, readBack, 0, 0, gfx::getTexture(converted, 0));

    gfx::TextureInfo info;
    gfx::calcTextureSize(info, width, height, 1, false, false, 1, gfx::TextureFormat::RGBA8);
    // RGBA8 takes four bytes per pixel, so 640 x 360 needs 921600 bytes. The buffer has to live
    // until the read-back has filled it, some frames from now, and so cannot be local to this
    // function.
    auto* pixels = static_cast<uint8_t*>(std::calloc(info.storageSize, 1));
    // UINT32_MAX stands for no read-back, so a failed allocation goes through the same error path
    // as a failed request.
    const uint32_t readyFrame = pixels ? gfx::readTexture(readBack, pixels, 0) : UINT32_MAX;
    gfx::destroy(converted);
    gfx::destroy(readBack);
    SchedulePngWrite(readyFrame, width, height, pixels);
}

// Takes over the pixels in every case: they are freed here on failure, where null is harmless to
// free, and otherwise by PngWrite after the write.
void AssetPreviewSystem::SchedulePngWrite(uint32_t readyFrame, uint16_t width, uint16_t height, uint8_t* pixels)
{
    const std::string fileName = ExportFileName();
    IRenderScheduler* scheduler = RenderInterfaces::GetScheduler();
    const Render* render = Render::Get();
    if (readyFrame == UINT32_MAX || !scheduler || !render)
    {
        LOG_ERROR("AssetPreview: the picture could not be read back, '%s' is not written", fileName.c_str());
        std::free(pixels);
        return;
    }
    requestedTexturePngReadyFrame = readyFrame;
    // The unsigned difference stays right when the frame counter wraps. Ready frame 102 with last
    // rendered frame 100 gives 2, and so does ready frame 1 with last rendered frame UINT32_MAX.
    const int delayFrames = int(readyFrame - render->GetLastRenderedFrameNum());
    scheduler->CallRenderDelayed(delayFrames, PngWrite{width, height, pixels});
}

// Encodes in memory first and touches the file only when that worked, so a failed encoding leaves
// an earlier export in place. The pixels stay the caller's to free.
bool AssetPreviewSystem::WritePng(uint16_t width, uint16_t height, const uint8_t* pixels)
{
    const std::string fileName = ExportFileName();
    std::vector<uint8_t> bytes;
    image::Error error;
    // With a bottom-left origin the read-back rows run from bottom to top, and the encoder is told
    // so. The capabilities are asked only while the device is initialized, as this runs in a
    // delayed call.
    const bool bottomLeft = gfx::isInitialized() && gfx::getCaps()->originBottomLeft;
    // The pitch is given in bytes, four per pixel with no padding between rows.
    if (!pixels || !image::imageWritePng(bytes, width, height, uint32_t(width) * 4, pixels, image::TextureFormat::RGBA8, bottomLeft, &error))
    {
        LOG_ERROR("AssetPreview: cannot encode the picture for '%s'", fileName.c_str());
        return false;
    }
    if (!qx::file_utils::WriteFileReplacing(fileName, std::span<const uint8_t>(bytes)))
    {
        LOG_ERROR("AssetPreview: cannot write '%s'", fileName.c_str());
        return false;
    }
    return true;
}
