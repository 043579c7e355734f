// The asset preview in a headless editor with the engine's assets: start-up with and without a
// settings scene, the preview object built for every kind of selection, the kept copy of a
// game object, locking and collapsing, placement and framing, the texture image's mip, size
// and flags, and the export's writer.

#include "AssetPreviewTestSupport.h"
#include "EditorViewsTestSupport.h"
#include "TestLogCapture.h"

#include "editor/EditorCameraController.h"
#include "editor/EditorPicking.h"
#include "math/Mathf.h"
#include "mesh/Animator.h"
#include "mesh/FullMeshAsset.h"
#include "render/Camera.h"
#include "render/Shader.h"
#include "scene/SceneEnvironment.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace editor_tests;
namespace fs = std::filesystem;

namespace
{
// Matching goes through IsAssignable on reflected types, not through type equality. A null entry
// in the component list counts as zero, because the && stops before GetType is called on it.
int CountComponents(const std::shared_ptr<GameObject>& go, const ReflectedTypeBase* type)
{
    int count = 0;
    for (const std::shared_ptr<Component>& component : go->GetComponents())
        count += component && ReflectedTypeBase::IsAssignable(type, component->GetType()) ? 1 : 0;
    return count;
}

// Keeps the order of the component list. Null entries and other component types fail the cast and
// are left out. The result is empty for an object without a renderer, so indexing [0] is valid
// only for an object known to have one.
std::vector<std::shared_ptr<MeshRenderer>> RenderersOf(const std::shared_ptr<GameObject>& go)
{
    std::vector<std::shared_ptr<MeshRenderer>> renderers;
    for (const std::shared_ptr<Component>& component : go->GetComponents())
        if (auto renderer = std::dynamic_pointer_cast<MeshRenderer>(component))
            renderers.push_back(renderer);
    return renderers;
}

/// The label of the lock item as the preview draws it with the current font.
std::string LockItem(bool locked)
{
    // Picks the explicit default font if there is one, otherwise the first font of the atlas, and
    // null when the atlas is empty. Null then leads to the plain word labels below.
    ImFont* font = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().FontDefault ? ImGui::GetIO().FontDefault
                                                                                                 : ImGui::GetIO().Fonts->Fonts[0];
    // The lookup without fallback gives null for a character the font lacks, where the ordinary
    // lookup would return the fallback glyph and make each font seem to have the icon.
    const bool glyph = font && font->FindGlyphNoFallback(locked ? 0xF023 : 0xF09C);
    // ImGui hides what follows ## but hashes the whole label into the item's id. The visible part
    // therefore has to match what the preview draws, and the locked and unlocked states are two
    // different items for a click.
    const char* label = locked ? (glyph ? "\xef\x80\xa3##lockbutton" : "lock##lockbutton")
                               : (glyph ? "\xef\x82\x9c##lockbutton" : "unlock##lockbutton");
    return std::string("AssetPreview/##menubar/") + label;
}

// A marker that the tests write into windowRect before a frame, to see whether the frame stored a
// new rectangle. It differs from the value before the first draw, {-1,-1} to {1,1}, and from the
// all-zero rectangle of a collapsed window.
const RectInt kUntouchedRect({-7, -7}, {-7, -7});
} // namespace

TEST_CASE("Asset preview without a settings scene: a camera of its own, the unit cube and the default material", "[editor]")
{
    // Registered before the program's entry, at update order 1, with its settings type.
    const auto& registrators = GameLibraryStaticStorage::Get().systemRegistrators;
    // Compares the characters of the name through string_view, so the match does not depend on
    // which copy of the string the entry points to.
    const auto registrator = std::find_if(registrators.begin(), registrators.end(), [](const SystemRegistratorBase* entry) {
        return std::string_view(entry->systemName) == "AssetPreviewSystem";
    });
    // REQUIRE ends the test here when the entry is missing, whereas CHECK would go on and the next
    // line would dereference end(). The tests below use the two in the same way: REQUIRE guards
    // what later lines dereference, CHECK records a result and continues.
    REQUIRE(registrator != registrators.end());
    CHECK((*registrator)->GetUpdateOrder() == 1);
    CHECK(AssetPreviewSettings::TypeOf()->GetParentType() == EditorSettingsBase::TypeOf());

    PreviewRun r("preview-fallback");
    // Starts the run alone and leaves PlaceWindow for further down, so that the rectangle and
    // hover checks below still see the state before the first draw.
    r.run.Start();
    CHECK(GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetTypeByName("AssetPreviewSettings") ==
          AssetPreviewSettings::TypeOf());
    AssetPreviewSystem& preview = r.preview();
    CHECK(preview.GetName() == std::string("AssetPreview"));
    CHECK(RunningUI().FindWindow("AssetPreview"));
    CHECK(RunningUI().FindWindow("AssetPreview")->window == &preview);
    // Before the window was first drawn.
    CHECK(GetAssetPreviewWindowRect() == RectInt({-1, -1}, {1, 1}));
    CHECK_FALSE(IsRectForPreviewSceneHovered());

    REQUIRE(preview.settings);
    REQUIRE(r.defaults().unitCube);
    REQUIRE(r.defaults().defaultMaterial);
    CHECK(preview.settings->defaultMesh == r.defaults().unitCube);
    CHECK(preview.settings->defaultMaterial == r.defaults().defaultMaterial);
    // The very same material object, not a copy. When a mesh is selected, the preview draws it
    // with a copy of this one.
    CHECK(preview.meshPreviewMaterial == r.defaults().defaultMaterial);

    const std::shared_ptr<Scene> scene = GetAssetPreviewScene();
    REQUIRE(scene);
    CHECK(scene == preview.previewScene);
    CHECK(scene != preview.settings->previewScene);
    CHECK(scene->IsInited());
    CHECK(scene->IsInEditMode());
    // Exactly one object: the built-in scene holds a camera and no floor, unlike the settings
    // scene used in the next test.
    REQUIRE(scene->GetAllGameObjects().size() == 1);
    const std::shared_ptr<GameObject> camera = scene->GetAllGameObjects()[0];
    CHECK(std::string_view(camera->tag) == "Camera");
    REQUIRE(camera->transform());
    CHECK(camera->transform()->GetPosition().x == Approx(-1.0f));
    CHECK(camera->transform()->GetPosition().y == Approx(2.0f));
    CHECK(camera->transform()->GetPosition().z == Approx(4.0f));
    CHECK(camera->GetComponent<Camera>());
    CHECK(camera->GetComponent<EditorCameraController>());
    // The fallback angles are degrees: the camera looks at the origin from above, its right
    // axis level (no rolled horizon).
    const qx::Matrix4& matrix = camera->transform()->GetMatrix();
    // The camera stands at (-1, 2, 4), so the way to the origin is (1, -2, -4). Its length is the
    // root of 1 + 4 + 16 = 21, and dividing by it gives a unit vector.
    const qx::Vector3 toOrigin = qx::Vector3(1.0f, -2.0f, -4.0f) / std::sqrt(21.0f);
    const qx::Vector3 forward = matrix.GetColumn(2).xyz();
    // For two unit vectors the dot product is the cosine of the angle between them, so above 0.99
    // means the view direction is within about 8 degrees of the origin.
    CHECK(forward.x * toOrigin.x + forward.y * toOrigin.y + forward.z * toOrigin.z > 0.99f);
    CHECK(std::abs(matrix.GetColumn(0).y) < 1e-4f);
    // Rules out an upside-down camera, which would still look at the origin with a level right
    // axis and so pass the two checks above.
    CHECK(matrix.GetColumn(1).y > 0.9f);
    CHECK(Camera::GetMain(scene) == camera->GetComponent<Camera>());

    r.PlaceWindow();
    // Drawn: the rectangle is the image's, and the editor answers for the preview scene with it.
    CHECK(GetAssetPreviewWindowRect() == preview.gv.lastRect);
    CHECK(r.run.editor().GetSceneWindowRect(scene) == preview.gv.lastRect);
    CHECK(r.run.editor().GetSceneImguiWindowName(scene) == "AssetPreview");
    {
        // The mouse over the image: the preview scene is hovered, for the editor too.
        CHECK_FALSE(IsRectForPreviewSceneHovered());
        HeadlessImGuiMouse mouse;
        const RectInt rect = preview.gv.lastRect;
        // The centre of the image. The sum is turned into a float before it is halved, so edges at
        // 10 and 111 give 60.5 and not a truncated 60.
        mouse.position = ImVec2(float(rect.min.x + rect.max.x) * 0.5f, float(rect.min.y + rect.max.y) * 0.5f);
        r.run.Frame();
        r.run.Frame();
        CHECK(IsRectForPreviewSceneHovered());
        CHECK(r.run.editor().IsRectForSceneHovered(scene));
    }
    CHECK(preview.gv.lastRect.max.x > preview.gv.lastRect.min.x);
    CHECK(preview.gv.renderData.IsValid());
}

TEST_CASE("Asset preview with a settings scene: the copy is the scene as it is, and previews leave the asset alone", "[editor]")
{
    // The second argument asks for a settings scene. In this run it holds two objects, tagged
    // Camera and Floor.
    PreviewRun r("preview-settings-scene", true);
    r.Start();
    AssetPreviewSystem& preview = r.preview();
    const std::shared_ptr<Scene> asset = preview.settings->previewScene;
    REQUIRE(asset);
    CHECK(r.run.database().GetAssetUID(asset) != "");
    // The asset as text before anything is shown. Comparing it with the text after three
    // selections catches a change in whatever the scene serializes, while the checks that follow
    // it name the values a preview is most likely to touch.
    const std::string before = Object::SerializeToString(asset);
    REQUIRE(asset->GetAllGameObjects().size() == 2);

    const std::shared_ptr<Scene> copy = GetAssetPreviewScene();
    REQUIRE(copy);
    CHECK(copy != asset);
    REQUIRE(copy->GetAllGameObjects().size() == 2);
    const std::shared_ptr<GameObject> camera = copy->FindGameObjectByTag("Camera");
    const std::shared_ptr<GameObject> floor = copy->FindGameObjectByTag("Floor");
    REQUIRE(camera);
    REQUIRE(floor);
    CHECK(camera != asset->FindGameObjectByTag("Camera"));
    // The position -6 and the far plane 40 belong to the asset's camera. Finding them on a
    // different object shows that the copy took the values over without sharing the object.
    CHECK(camera->transform()->GetPosition().z == Approx(-6.0f));
    CHECK(camera->GetComponent<Camera>()->farPlane == 40.0f);
    // No fallback camera was added.
    CHECK_FALSE(camera->GetComponent<EditorCameraController>());

    // These selections make the preview work on its scene: an offset of 3 is far beyond what
    // placement keeps, so the copy is moved to the origin, and framing moves the camera. The
    // material then turns the floor off. All of it has to land on the copied scene.
    r.Show(MakeRenderedObject(r.defaults().unitSphere, r.defaults().defaultMaterial, {3.0f, 0.0f, 0.0f}));
    r.Show(r.defaults().defaultMaterial);
    r.Show(nullptr);
    CHECK(Object::SerializeToString(asset) == before);
    CHECK(asset->GetAllGameObjects().size() == 2);
    CHECK(asset->FindGameObjectByTag("Camera")->transform()->GetPosition().z == Approx(-6.0f));
    CHECK(asset->FindGameObjectByTag("Camera")->GetComponent<Camera>()->farPlane == 40.0f);
}

namespace
{
/// A scene type outside the type registry: its copy cannot be read back (a damaged asset).
class UnlistedScene : public Scene
{
    REFLECTED_CLASS(UnlistedScene, Scene)
};
REFLECT_BEGIN_UNREGISTERED(UnlistedScene)
REFLECT_END()
} // namespace

TEST_CASE("Asset preview: a settings scene whose copy comes out empty gives one error line and the built-in scene", "[editor]")
{
    PreviewRun r("preview-damaged-scene");
    r.Start();
    AssetPreviewSystem& preview = r.preview();
    // Start has already run Init once with intact settings. Term ends that state so that Init can
    // run again, and the settings object stays available in between for the scene to be swapped.
    preview.Term();
    preview.settings->previewScene = std::make_shared<UnlistedScene>();
    // Confirms the premise first: instantiating this scene really gives null. If it gave a scene,
    // the Init below would have no reason to report anything and the test would prove nothing
    // about the error path.
    REQUIRE_FALSE(Object::Instantiate<Scene>(preview.settings->previewScene));

    // The capture begins after the trial copy above, so a line logged by that copy is not counted
    // with those of Init.
    qxtest::LogCapture log;
    REQUIRE(preview.Init());
    CHECK(log.Count(LogLevel::Error, "AssetPreview: the preview scene") == 1);
    REQUIRE(preview.previewScene);
    CHECK(preview.previewScene->IsInited());
    // The same shape as the built-in scene of a run without settings: one object, the camera. Init
    // succeeds in spite of the error line, and the next frame draws.
    REQUIRE(preview.previewScene->GetAllGameObjects().size() == 1);
    CHECK(std::string_view(preview.previewScene->GetAllGameObjects()[0]->tag) == "Camera");
    r.run.Frame();
    CHECK(preview.gv.renderData.IsValid());
}

TEST_CASE("Asset preview: what each kind of selection builds, draws and offers in the menu bar", "[editor]")
{
    PreviewRun r("preview-kinds", true);
    // The cube map object's material is an asset, as the settings' object and its material are.
    r.run.folder.WriteFile("game/previews/sky.asset", "Material:\n"
                                                      "  shader: engine/shaders/sky.asset\n"
                                                      "  params:\n"
                                                      "    vectors:\n"
                                                      "      - name: uparam_skyboxSettings\n"
                                                      "        value: [1, 0, 5, 0]\n");
    r.Start();
    AssetPreviewSystem& preview = r.preview();
    const DefaultRenderAssets& defaults = r.defaults();
    REQUIRE(defaults.simpleBlitMat);
    REQUIRE(defaults.skyboxShader);
    REQUIRE(defaults.unitSphere);
    const std::shared_ptr<Scene> scene = preview.previewScene;
    const std::shared_ptr<MeshRenderer> floor = scene->FindGameObjectByTag("Floor")->GetComponent<MeshRenderer>();
    REQUIRE(floor);
    // Taken before the first selection. Each row expects this count, or one more when it has a
    // preview object, so an object left over from the row before would show up as a wrong count.
    const size_t baseObjects = scene->GetAllGameObjects().size();
    preview.showFloor = true;
    // A level both textures below have: the cube map's last is 3 and the flat one's is 4. It is
    // therefore not lowered, and the same 2 is expected in the sky settings and in the image id.
    preview.textureMipLevel = 2;

    // The cube map object of the settings: a sphere whose material carries the sky settings.
    const std::shared_ptr<Material> skyMaterial = r.run.database().Load<Material>("previews/sky.asset");
    REQUIRE(skyMaterial);
    REQUIRE(skyMaterial->shader == defaults.skyboxShader);
    preview.settings->cubemapPreviewGameObject = MakeRenderedObject(defaults.unitSphere, skyMaterial);

    const std::shared_ptr<Mesh> skinned = MakeBoundsMesh(1.0f, true);
    const std::shared_ptr<Mesh> plain = MakeBoundsMesh(1.0f);
    auto model = std::make_shared<FullMeshAsset>();
    // One mesh with bones and one without, in that order. The model row expects a renderer for
    // each of them but a single animator for the whole object.
    model->meshes = {skinned, plain};
    auto red = std::make_shared<Material>();
    // Shares the default material's shader but is a material of its own, so the checks by pointer
    // can tell a renderer using the selected material from one that fell back to the default.
    red->shader = defaults.defaultMaterial->shader;
    red->SetColor("uparam_albedoTint", Color(1.0f, 0.0f, 0.0f, 1.0f));
    const std::shared_ptr<Texture> cubemap = MakeTexture(16, 16, 4, true);
    const std::shared_ptr<Texture> flat = MakeTexture(16, 8, 5);

    enum class Uses
    {
        Nothing,     // no preview object
        Own,         // the selected object's material (or the material selected)
        Default,     // the settings' default material
        MeshCopy,    // a copy of the mesh-preview material
        ShaderCopy,  // a copy of the default material with the shader selected
        SkyCopy,     // a copy of the cube map object's material, the mip level in the sky settings
    };
    enum class Floor
    {
        On,
        Off,
        // Keeps the state it had before the frame. This is for the 2D texture, where the window
        // shows the texture and not the preview scene.
        Untouched,
    };
    struct Row
    {
        const char* name;
        std::shared_ptr<Object> selected;
        int renderers;
        int animators;
        Uses uses;
        Floor floorAfter;
        bool floorBox, alphaButtons, materialChoice;
        // True where the window shows the selected texture itself, false where it shows the
        // rendered preview scene.
        bool image;
    };
    // Uses a material other than the default one. With the default here, the row could not tell a
    // kept material from a replaced one.
    const std::shared_ptr<GameObject> thing = MakeRenderedObject(defaults.unitCube, defaults.simpleBlitMat);
    // The order matters in one place: the 2D texture comes right after the cube map, so finding no
    // preview object there also proves that the cube map's sphere was taken out of the scene.
    const Row rows[] = {
        {"game object", thing, 1, 0, Uses::Own, Floor::On, true, false, false, false},
        {"model", model, 2, 1, Uses::Default, Floor::On, true, false, false, false},
        {"mesh with bones", skinned, 1, 1, Uses::MeshCopy, Floor::On, true, false, true, false},
        {"mesh without bones", plain, 1, 0, Uses::MeshCopy, Floor::On, true, false, true, false},
        {"material", red, 1, 0, Uses::Own, Floor::Off, false, false, false, false},
        {"shader", defaults.skyboxShader, 1, 0, Uses::ShaderCopy, Floor::Off, false, false, false, false},
        {"cube map", cubemap, 1, 0, Uses::SkyCopy, Floor::Off, false, true, false, false},
        {"2D texture", flat, 0, 0, Uses::Nothing, Floor::Untouched, false, true, false, true},
        {"another object", std::make_shared<SceneEnvironment>(), 0, 0, Uses::Nothing, Floor::On, false, false, false, false},
        {"nothing", nullptr, 0, 0, Uses::Nothing, Floor::On, false, false, false, false},
    };
    for (const Row& row : rows)
    {
        INFO(row.name);
        // Start every row from the opposite floor state and an untouched rectangle.
        floor->SetEnabled(row.floorAfter == Floor::Off);
        const bool floorBefore = floor->IsEnabled();
        preview.windowRect = kUntouchedRect;
        // Held across the draw, so the check below compares the scene's environment with the
        // object it had before this selection.
        const std::shared_ptr<SceneEnvironment> environment = scene->environment;
        r.Show(row.selected);

        const std::shared_ptr<GameObject> shown = preview.previewGameObject;
        if (row.uses == Uses::Nothing)
        {
            CHECK_FALSE(shown);
            CHECK(scene->GetAllGameObjects().size() == baseObjects);
        }
        else
        {
            REQUIRE(shown);
            // The preview shows an object of its own in its own scene, even when a game object is
            // selected. The selected one is never put into that scene.
            CHECK(shown != row.selected);
            CHECK(shown->GetScene() == scene);
            CHECK(scene->GetAllGameObjects().size() == baseObjects + 1);
            const auto renderers = RenderersOf(shown);
            CHECK(int(renderers.size()) == row.renderers);
            CHECK(CountComponents(shown, Animator::TypeOf()) == row.animators);
            for (const std::shared_ptr<MeshRenderer>& renderer : renderers)
            {
                REQUIRE(renderer->material);
                switch (row.uses)
                {
                case Uses::Own:
                    // Two rows share this case: the game object keeps the material it came with,
                    // and the material row uses the selected material itself. In both the pointer
                    // is the same, with no copy made.
                    CHECK(renderer->material == (row.selected == thing ? defaults.simpleBlitMat : red));
                    break;
                case Uses::Default:
                    CHECK(renderer->material == preview.settings->defaultMaterial);
                    break;
                case Uses::MeshCopy:
                    // A different object with the same shader, so whatever is changed on the
                    // material of the previewed mesh does not reach the shared mesh-preview
                    // material.
                    CHECK(renderer->material != preview.meshPreviewMaterial);
                    CHECK(renderer->material->shader == preview.meshPreviewMaterial->shader);
                    CHECK(renderer->mesh == row.selected);
                    break;
                case Uses::ShaderCopy:
                    CHECK(renderer->material != preview.settings->defaultMaterial);
                    CHECK(renderer->material->shader == defaults.skyboxShader);
                    CHECK(renderer->mesh == preview.settings->defaultMesh);
                    // The selected shader has to be set on the copy. Set on the settings' default
                    // material, it would change each later preview that uses that material.
                    CHECK(preview.settings->defaultMaterial->shader != defaults.skyboxShader);
                    break;
                case Uses::SkyCopy:
                {
                    CHECK(renderer->material != skyMaterial);
                    // The asset holds [1, 0, 5, 0] and the mip level is 2, so the copy has to read
                    // [1, 2, 5, ...]: only the second number is replaced. The check after these
                    // confirms that the asset's own value is still 0.
                    const qx::Vector4 sky = renderer->material->params.GetVector4("uparam_skyboxSettings", {});
                    CHECK(sky.x == 1.0f);
                    CHECK(sky.y == 2.0f);
                    CHECK(sky.z == 5.0f);
                    CHECK(skyMaterial->params.GetVector4("uparam_skyboxSettings", {}).y == 0.0f);
                    break;
                }
                default:
                    break;
                }
            }
            // Only for the selected material, which has no mesh of its own and is shown on the
            // default mesh. The game object shares the Own case but brings its mesh along.
            if (row.uses == Uses::Own && row.selected == red)
                CHECK(renderers[0]->mesh == preview.settings->defaultMesh);
        }
        switch (row.floorAfter)
        {
        case Floor::On:
            CHECK(floor->IsEnabled());
            break;
        case Floor::Off:
            CHECK_FALSE(floor->IsEnabled());
            break;
        case Floor::Untouched:
            CHECK(floor->IsEnabled() == floorBefore);
            break;
        }
        CHECK(preview.showShowFloorCheckbox == row.floorBox);
        CHECK(preview.showAlphaCheckbox == row.alphaButtons);
        CHECK(preview.showMaterialSelector == row.materialChoice);
        // The scene's own environment is back after the draw.
        CHECK(scene->environment == environment);
        if (row.image)
        {
            // Showing a texture leaves windowRect alone, so the marker is still there. The id is
            // built with level 2, the level set above, and the scene's output texture is not drawn
            // in that frame.
            CHECK(preview.windowRect == kUntouchedRect);
            CHECK(ImageRectOf(preview.MakeTextureImageId(*flat, 2)));
            CHECK_FALSE(ImageRectOf(ImGuiGlue::MakeTextureId(preview.gv.renderData.outputTexture, false, 0)));
        }
        else
        {
            // Rows that show the scene store the drawn rectangle. This includes the two rows
            // without a preview object, for which the scene is drawn as it stands.
            CHECK(preview.windowRect == preview.gv.lastRect);
            CHECK(preview.windowRect != kUntouchedRect);
            CHECK(ImageRectOf(ImGuiGlue::MakeTextureId(preview.gv.renderData.outputTexture, false, 0)));
        }
    }
}

TEST_CASE("Asset preview selection: one copy per selection, lock and unlock, a collapsed window", "[editor]")
{
    PreviewRun r("preview-selection");
    r.Start();
    AssetPreviewSystem& preview = r.preview();
    const std::shared_ptr<GameObject> first = MakeRenderedObject(r.defaults().unitCube, r.defaults().defaultMaterial);
    // A different mesh from the first object's, so that the mesh on a preview copy tells which of
    // the two it was made from.
    const std::shared_ptr<GameObject> second = MakeRenderedObject(r.defaults().unitSphere, r.defaults().defaultMaterial);

    r.Show(first);
    const std::shared_ptr<GameObject> copy = preview.previewGameObject;
    REQUIRE(copy);
    CHECK(copy != first);
    CHECK(preview.instantiatedAssetGameObject == copy);
    r.run.Frame();
    r.run.Frame();
    // Still the same copy after two more frames: it is made when the selection changes, not once
    // per frame.
    CHECK(preview.previewGameObject == copy);
    r.Show(second);
    CHECK(preview.previewGameObject != copy);
    // The replaced copy has left the scene. It stays alive only through the pointer held here.
    CHECK_FALSE(copy->GetScene());
    r.Show(first);
    REQUIRE(preview.previewGameObject);
    // Going back to the first object makes a new copy. Because the old one is still held, its
    // address cannot be reused, so different pointers really mean different objects.
    CHECK(preview.previewGameObject != copy);
    CHECK(RenderersOf(preview.previewGameObject)[0]->mesh == r.defaults().unitCube);

    // Locked on the first object, the preview keeps it while the selection changes.
    r.run.Frame();
    // The label names the present state, not the action: the item shown while unlocked is the one
    // that locks. After the click it has the other label, which is why unlocking further down asks
    // for LockItem(true).
    CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) { ctx.ItemClick(LockItem(false)); }) == qx::uitest::TestStatus::Success);
    CHECK(preview.isSelectionLocked);
    CHECK(preview.lockedSelectedObject == first);
    const std::shared_ptr<GameObject> lockedCopy = preview.previewGameObject;
    r.Show(second);
    r.run.Frame();
    // The selection is now the second object, yet not even the copy has changed, so the lock also
    // spares a rebuild of the preview.
    CHECK(preview.previewGameObject == lockedCopy);
    CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) { ctx.ItemClick(LockItem(true)); }) == qx::uitest::TestStatus::Success);
    CHECK_FALSE(preview.isSelectionLocked);
    // Unlocking clears the flag but leaves the remembered object in place, so isSelectionLocked
    // alone tells whether the lock is on. The next frame then shows the object that was selected
    // while the lock held.
    CHECK(preview.lockedSelectedObject == first);
    r.run.Frame();
    REQUIRE(preview.previewGameObject);
    CHECK(RenderersOf(preview.previewGameObject)[0]->mesh == r.defaults().unitSphere);

    // A collapsed window: an all-zero rectangle and no kept copy; the next open frame copies anew.
    const std::shared_ptr<GameObject> beforeCollapse = preview.previewGameObject;
    ImGui::SetWindowCollapsed("AssetPreview", true);
    r.run.Frame();
    CHECK(GetAssetPreviewWindowRect() == RectInt({0, 0}, {0, 0}));
    CHECK_FALSE(preview.instantiatedAssetGameObject);
    ImGui::SetWindowCollapsed("AssetPreview", false);
    r.run.Frame();
    CHECK(preview.previewGameObject != beforeCollapse);
    CHECK(GetAssetPreviewWindowRect() == preview.gv.lastRect);
}

TEST_CASE("Asset preview of a camera: one of the edited scene shows that scene through it, a free one is framed", "[editor]")
{
    PreviewRun r("preview-camera");
    r.Start();
    AssetPreviewSystem& preview = r.preview();
    const std::shared_ptr<Scene> current = r.run.CurrentScene();
    REQUIRE(current);
    const std::shared_ptr<GameObject> floor = MakeRenderedObject(r.defaults().unitCube, r.defaults().defaultMaterial);
    // The tag by which the floor switch is to find the object, the same one the settings scene's
    // floor carries.
    floor->tag = "Floor";
    current->AddGameObject(floor);
    const std::shared_ptr<GameObject> shot = MakeCameraObject("shot", qx::Vector3(5.0f, 6.0f, 7.0f));
    current->AddGameObject(shot);
    r.run.Frame();
    const std::shared_ptr<Camera> previewCamera = Camera::GetMain(preview.previewScene);
    REQUIRE(previewCamera);
    // A copy of the position by value, taken before a camera is selected. It serves twice: to show
    // that the first selection moves nothing and that the second one does.
    const qx::Vector3 unframed = previewCamera->gameObject()->transform()->GetPosition();
    preview.showFloor = false;

    r.Show(shot);
    // For a camera of the edited scene the preview draws that scene itself, through the selected
    // camera component. No framing follows, since it would move a camera the user is editing.
    CHECK(preview.gv.scene == current);
    CHECK(preview.gv.drawSceneParams.camera == shot->GetComponent<Camera>().get());
    // Not framed: neither camera moved.
    CHECK(shot->transform()->GetPosition().x == 5.0f);
    CHECK(shot->transform()->GetPosition().z == 7.0f);
    CHECK(previewCamera->gameObject()->transform()->GetPosition().x == unframed.x);
    CHECK(previewCamera->gameObject()->transform()->GetPosition().z == unframed.z);
    // The floor switch acts on the scene shown.
    CHECK_FALSE(floor->GetComponent<MeshRenderer>()->IsEnabled());
    preview.showFloor = true;
    r.run.Frame();
    CHECK(floor->GetComponent<MeshRenderer>()->IsEnabled());

    // The same camera outside the edited scene (a prefab's) shows its copy, framed by the preview's camera.
    const std::shared_ptr<GameObject> prefab = MakeCameraObject("prefab", qx::Vector3(0.0f, 0.0f, 0.0f));
    // Gives the prefab something with bounds. Framing works from a bounding sphere, and the
    // GetSphere below is required to find one.
    prefab->AddComponent<MeshRenderer>()->mesh = r.defaults().unitCube;
    r.Show(prefab);
    CHECK(preview.gv.scene == preview.previewScene);
    CHECK(preview.gv.drawSceneParams.camera == previewCamera.get());
    REQUIRE(preview.previewGameObject);
    CHECK(preview.previewGameObject->GetComponent<Camera>());
    Sphere sphere;
    REQUIRE(GetSphere(sphere, preview.previewGameObject));
    const std::shared_ptr<Transform> transform = previewCamera->gameObject()->transform();
    // The centre less twice the radius along the view direction. With the centre at the origin,
    // radius 1 and a view along +z, the camera would stand at (0, 0, -2).
    const qx::Vector3 framed = sphere.pos - transform->GetMatrix().GetColumn(2).xyz() * (2.0f * sphere.radius);
    // The margin is an absolute tolerance. Approx alone scales with the expected value, which
    // leaves next to nothing when a coordinate is close to zero.
    CHECK(transform->GetPosition().x == Approx(framed.x).margin(1e-3));
    CHECK(transform->GetPosition().z == Approx(framed.z).margin(1e-3));
    // The camera has left its starting place, so the match above is a result of framing and did
    // not hold beforehand.
    CHECK(transform->GetPosition().x != Approx(unframed.x));
}

TEST_CASE("Asset preview placement: small offsets and turns are kept, larger ones undone; the scale stays", "[editor]")
{
    PreviewRun r("preview-placement");
    r.Start();
    AssetPreviewSystem& preview = r.preview();
    struct Row
    {
        qx::Vector3 position;
        float angle;
        bool keepsPosition;
        bool keepsRotation;
    };
    // Squared distances 0.005 and 0.02 from the origin; turns of 0.005 and 0.02 rad.
    const float near = std::sqrt(0.0025f), far = std::sqrt(0.01f);
    // The four rows cover each pairing of a small or large offset with a small or large turn,
    // which shows that position and rotation are judged separately.
    for (const Row& row : {Row{{near, near, 0.0f}, 0.005f, true, true}, Row{{far, 0.0f, far}, 0.02f, false, false},
                           Row{{near, 0.0f, near}, 0.02f, true, false}, Row{{0.0f, far, far}, 0.005f, false, true}})
    {
        INFO("position " << row.position.x << "," << row.position.y << "," << row.position.z << " angle " << row.angle);
        const std::shared_ptr<GameObject> go = MakeRenderedObject(r.defaults().unitCube, r.defaults().defaultMaterial, row.position);
        const qx::Quaternion turn = qx::Quaternion::FromAngleAxis(row.angle, qx::Vector3(0.3f, 1.0f, 0.2f));
        go->transform()->SetRotation(turn);
        go->transform()->SetScale(qx::Vector3(2.0f, 3.0f, 4.0f));
        r.Show(go);
        REQUIRE(preview.previewGameObject);
        const std::shared_ptr<Transform> shown = preview.previewGameObject->transform();
        const qx::Vector3 position = shown->GetPosition();
        const qx::Vector3 expected = row.keepsPosition ? row.position : qx::Vector3(0.0f, 0.0f, 0.0f);
        CHECK(position.x == Approx(expected.x).margin(1e-5));
        CHECK(position.y == Approx(expected.y).margin(1e-5));
        CHECK(position.z == Approx(expected.z).margin(1e-5));
        const qx::Quaternion rotation = shown->GetRotation();
        const qx::Quaternion expectedRotation = row.keepsRotation ? turn : qx::Quaternion();
        // The absolute value of the dot product is 1 for equal rotations, also when the signs
        // differ, since q and -q turn the same way. A turn of 0.02 left in place would give about
        // cos(0.01) = 0.99995, which is outside the margin.
        CHECK(std::abs(rotation.x * expectedRotation.x + rotation.y * expectedRotation.y + rotation.z * expectedRotation.z +
                       rotation.w * expectedRotation.w) == Approx(1.0f).margin(1e-5));
        CHECK(shown->GetScale().x == Approx(2.0f));
        CHECK(shown->GetScale().y == Approx(3.0f));
        CHECK(shown->GetScale().z == Approx(4.0f));
        // The selected object itself is left as it was.
        CHECK(go->transform()->GetPosition().x == row.position.x);
    }
}

TEST_CASE("Asset preview framing: the camera backs off twice the radius; the far plane grows and comes back", "[editor]")
{
    PreviewRun r("preview-framing");
    r.Start();
    AssetPreviewSystem& preview = r.preview();
    const std::shared_ptr<Camera> camera = Camera::GetMain(preview.previewScene);
    REQUIRE(camera);
    // The far plane before a mesh is framed, against which growth and return are measured.
    const float firstFarPlane = camera->GetFarPlane();
    // Here -1 stands for no far plane remembered yet. The first framing stores the camera's own
    // value.
    CHECK(preview.originalCameraFarPlane == -1.0f);

    struct Row
    {
        float radius;
        qx::Vector3 position;
        float farPlane;
    };
    // The order is the test: a small mesh, then a large one that needs 3 * 60 = 180, then a small
    // one again. The last row passes only if the far plane returns to its first value instead of
    // staying at 180.
    for (const Row& row : {Row{0.5f, {0.0f, 0.0f, 0.0f}, firstFarPlane}, Row{60.0f, {0.05f, 0.0f, 0.0f}, 180.0f},
                           Row{2.0f, {0.0f, 0.0f, 0.0f}, firstFarPlane}})
    {
        INFO("radius " << row.radius);
        const std::shared_ptr<Mesh> mesh = MakeBoundsMesh(row.radius);
        r.Show(mesh);
        REQUIRE(preview.previewGameObject);
        Sphere sphere;
        REQUIRE(GetSphere(sphere, preview.previewGameObject));
        CHECK(sphere.radius == Approx(row.radius));
        const std::shared_ptr<Transform> transform = camera->gameObject()->transform();
        const qx::Vector3 expected = sphere.pos - transform->GetMatrix().GetColumn(2).xyz() * (2.0f * sphere.radius);
        CHECK(transform->GetPosition().x == Approx(expected.x).margin(1e-3));
        CHECK(transform->GetPosition().y == Approx(expected.y).margin(1e-3));
        CHECK(transform->GetPosition().z == Approx(expected.z).margin(1e-3));
        // The remembered value stays the first one even while the camera uses 180. Storing the
        // grown value would make the return in the last row impossible.
        CHECK(preview.originalCameraFarPlane == firstFarPlane);
        // The far plane is the larger of the original and three radii. The camera stands two radii
        // from the centre, so three radii reach just to the far side of the sphere.
        CHECK(camera->farPlane == Approx(std::max(firstFarPlane, 3.0f * row.radius)));
        CHECK(camera->farPlane == Approx(row.farPlane));
        CHECK(transform->HasTeleportedFlag());
    }
}

TEST_CASE("Asset preview textures: the mip level follows the texture, the image's size, the channel flags", "[editor]")
{
    PreviewRun r("preview-textures");
    r.Start();
    AssetPreviewSystem& preview = r.preview();

    SECTION("a level beyond the next texture's last is brought down to it")
    {
        // Nine levels take 256 down to 1, so the last is level 8. The 8 by 8 texture has four and
        // ends at level 3.
        const std::shared_ptr<Texture> nine = MakeTexture(256, 256, 9);
        const std::shared_ptr<Texture> four = MakeTexture(8, 8, 4);
        preview.textureMipLevel = 8;
        r.Show(nine);
        CHECK(preview.textureMipLevel == 8);
        CHECK(ImageRectOf(preview.MakeTextureImageId(*nine, 8)));
        r.Show(four);
        // The 8 chosen for the first texture is lowered to 3 and stored back in the field, so the
        // id built below uses the lowered level.
        CHECK(preview.textureMipLevel == 3);
        CHECK(ImageRectOf(preview.MakeTextureImageId(*four, 3)));
        // Below the range: -1 is the lowest value and means that the image is fitted to the
        // window, so -5 is raised to it.
        preview.textureMipLevel = -5;
        r.run.Frame();
        CHECK(preview.textureMipLevel == -1);
    }

    SECTION("at a level the image has that level's size; at -1 it fits a tall and a wide region")
    {
        const std::shared_ptr<Texture> texture = MakeTexture(256, 128, 9);
        preview.textureMipLevel = 2;
        r.Show(texture);
        std::optional<ImRect> rect = ImageRectOf(preview.MakeTextureImageId(*texture, 2));
        REQUIRE(rect);
        // Each level halves the size: at level 2, 256 / 4 = 64 and 128 / 4 = 32.
        CHECK(rect->GetWidth() == 64.0f);
        CHECK(rect->GetHeight() == 32.0f);
        // The black underlay lies exactly under it.
        const std::optional<ImRect> underlay = ImageRectOf(ImGuiGlue::MakeTextureId(r.defaults().blackTexture->handle, false, 0));
        REQUIRE(underlay);
        CHECK(underlay->Min.x == rect->Min.x);
        CHECK(underlay->Min.y == rect->Min.y);
        CHECK(underlay->GetWidth() == 64.0f);

        preview.textureMipLevel = -1;
        struct Region
        {
            const char* name;
            ImVec2 windowSize;
            // Which side stops the 2:1 image from growing: the width in the 200 by 500 window, the
            // height in the 600 by 200 one.
            bool widthLimited;
        };
        for (const Region& region : {Region{"tall", ImVec2(200.0f, 500.0f), true}, Region{"wide", ImVec2(600.0f, 200.0f), false}})
        {
            INFO(region.name);
            ImGui::SetWindowSize("AssetPreview", region.windowSize);
            r.run.Frame();
            r.run.Frame();
            // A fitted image is drawn from level 0, so the id carries 0 although textureMipLevel
            // is -1.
            rect = ImageRectOf(preview.MakeTextureImageId(*texture, 0));
            REQUIRE(rect);
            const ImGuiWindow* window = PreviewWindow();
            REQUIRE(window);
            const ImRect work = window->WorkRect;
            INFO("image " << rect->Min.x << "," << rect->Min.y << " to " << rect->Max.x << "," << rect->Max.y << "; work "
                          << work.Min.x << "," << work.Min.y << " to " << work.Max.x << "," << work.Max.y);
            // The proportions of the 256 by 128 texture are kept, within half a pixel.
            CHECK(rect->GetWidth() == Approx(2.0f * rect->GetHeight()).margin(0.5));
            CHECK(rect->Max.x <= work.Max.x + 0.5f);
            CHECK(rect->Max.y <= window->InnerRect.Max.y - window->WindowPadding.y + 0.5f);
            // Staying inside the region is not enough, since a tiny image would do that too. The
            // image also has to reach the edge that limits it.
            if (region.widthLimited)
                CHECK(rect->Max.x == Approx(work.Max.x).margin(0.5));
            else
                CHECK(rect->Max.y == Approx(window->InnerRect.Max.y - window->WindowPadding.y).margin(0.5));
        }
    }

    SECTION("the flags byte and the id's bits")
    {
        const std::shared_ptr<Texture> texture = MakeTexture(4, 4, 1);
        struct Row
        {
            bool red, green, blue, alpha;
            uint8_t flags;
        };
        // 0x20 is set even with all channels off. Red adds 0x02, green 0x04, blue 0x08 and alpha
        // 0x11, which is two bits. All together give 0x20 + 0x0E + 0x11 = 0x3F.
        for (const Row& row : {Row{true, true, true, true, 0x3F}, Row{false, false, false, false, 0x20},
                               Row{true, false, false, false, 0x22}, Row{false, true, false, false, 0x24},
                               Row{false, false, true, false, 0x28}, Row{false, false, false, true, 0x31}})
        {
            INFO("flags " << int(row.flags));
            preview.showWithRed = row.red;
            preview.showWithGreen = row.green;
            preview.showWithBlue = row.blue;
            preview.showWithAlpha = row.alpha;
            CHECK(preview.GetTextureImageFlags() == row.flags);
            const uint32_t id = preview.MakeTextureImageId(*texture, 5);
            // The id packs three values: the texture handle in the low 16 bits, the flags with
            // 0x40 added in the next 8, and the mip level in the top 8. Handle 3 with all channels
            // at level 5 would be 0x057F0003.
            CHECK((id & 0xFFFFu) == texture->handle.idx);
            CHECK(((id >> 16) & 0xFFu) == (0x40u | row.flags));
            CHECK((id >> 24) == 5u);
        }
    }
}

TEST_CASE("Asset preview export: the picture is written whole or not at all, with one error line naming the file", "[editor]")
{
    PreviewRun r("preview-export");
    r.Start();
    AssetPreviewSystem& preview = r.preview();
    // WritePng takes no path, so the place and name of the picture are fixed: export.png in the
    // run's folder.
    const fs::path file = r.run.folder.Path() / "export.png";
    qxtest::LogCapture log;

    SECTION("a refused read-back writes nothing")
    {
        // UINT32_MAX as the ready frame stands for a read-back that was refused. The buffer has 4
        // * 4 * 4 = 64 bytes and passes to the preview with the call, since the test keeps no
        // pointer to release it by.
        preview.SchedulePngWrite(UINT32_MAX, 4, 4, static_cast<uint8_t*>(std::calloc(64, 1)));
        for (int i = 0; i < 4; ++i)
            r.run.Frame();
        // One line over four frames: the failed request is dropped and not reported again on each
        // frame.
        CHECK(log.Count(LogLevel::Error, "could not be read back, 'export.png'") == 1);
        CHECK_FALSE(fs::exists(file));
        // UINT32_MAX is also the value when nothing is waiting, so this says that no request is
        // left over.
        CHECK(preview.requestedTexturePngReadyFrame == UINT32_MAX);
    }

    SECTION("a folder named export.png is left as it was")
    {
        // A folder cannot be replaced by a file of the same name, so this makes the write fail
        // whatever rights the test runs with. The file inside shows whether its content was
        // disturbed.
        fs::create_directories(file);
        r.run.folder.WriteFile("export.png/keep.txt", "kept");
        const uint8_t pixels[4 * 4 * 4] = {};
        CHECK_FALSE(AssetPreviewSystem::WritePng(4, 4, pixels));
        CHECK(log.Count(LogLevel::Error, "cannot write 'export.png'") == 1);
        CHECK(fs::is_directory(file));
        CHECK(r.run.folder.ReadFile("export.png/keep.txt") == "kept");
        // No file such as export.png.something may stay behind after the failed write. The folder
        // itself does not match, because its name ends without the second dot.
        for (const auto& entry : fs::directory_iterator(r.run.folder.Path()))
            CHECK(entry.path().filename().string().find("export.png.") == std::string::npos);
    }

    SECTION("the picture replaces an older file, rows as the device gives them")
    {
        r.run.folder.WriteFile("export.png", "old");
        uint8_t pixels[3 * 2 * 4];
        // 3 * 2 * 4 = 24 bytes with the values 0 to 230. They all fit in a byte and all differ, so
        // swapped rows, pixels or channels would be noticed.
        for (size_t i = 0; i < sizeof(pixels); ++i)
            pixels[i] = uint8_t(i * 10);
        REQUIRE(AssetPreviewSystem::WritePng(3, 2, pixels));
        int width = 0, height = 0, channels = 0;
        // Asks for four channels whatever the file holds, so a row read back is 3 * 4 = 12 bytes,
        // the same as in the source.
        stbi_uc* read = stbi_load(file.string().c_str(), &width, &height, &channels, 4);
        REQUIRE(read);
        CHECK(width == 3);
        CHECK(height == 2);
        // Where the device's origin is at the bottom left, its first row is the bottom of the
        // picture. Row 0 of the file is then compared with row 1 of the pixels, and otherwise with
        // row 0.
        const bool flipped = gfx::getCaps()->originBottomLeft;
        for (int y = 0; y < 2; ++y)
            CHECK(std::memcmp(read + y * 12, pixels + (flipped ? 1 - y : y) * 12, 12) == 0);
        stbi_image_free(read);
        CHECK(log.CountAtLeast(LogLevel::Error) == 0);
    }

    SECTION("the menu's entry writes a picture of the render size a few frames later")
    {
        r.Show(r.defaults().unitCube);
        const RectInt rect = preview.gv.lastRect;
        REQUIRE(rect.max.x - rect.min.x > 8);
        // Right-click the picture (down for one frame, then up), then choose the entry of the
        // popup that opens.
        struct RightClick
        {
            ImVec2 at;
            int frame = 0;
        } click{ImVec2(float(rect.min.x + rect.max.x) * 0.5f, float(rect.min.y + rect.max.y) * 0.5f)};
        // The hook gets a pointer to the local click state, so it has to be taken off before that
        // state goes out of scope.
        ImGuiGlue::SetFrameHooks(
            [](void* user) {
                auto& state = *static_cast<RightClick*>(user);
                ImGui::GetIO().MousePos = state.at;
                // The counter is compared before it is raised, so the button is down on the first
                // frame only and up on the next two. The release is what completes the click.
                ImGui::GetIO().MouseDown[1] = state.frame++ == 0;
            },
            nullptr, &click);
        for (int i = 0; i < 3; ++i)
            r.run.Frame();
        ImGuiGlue::SetFrameHooks(nullptr, nullptr, nullptr);
        ImGuiWindow* window = PreviewWindow();
        REQUIRE(window);
        char popup[32];
        // ImGui names a popup's window after its id in this form, and the id comes from the text
        // export in the preview window's id scope. The name needs 8 + 8 characters and the closing
        // zero, well within the buffer.
        std::snprintf(popup, sizeof(popup), "##Popup_%08x", window->GetID("export"));
        REQUIRE(ImGui::FindWindowByName(popup));
        // ImGui keeps windows it has once created, so finding one by name does not show that it is
        // open. Active does.
        REQUIRE(ImGui::FindWindowByName(popup)->Active);
        qx::uitest::TestEngine& engine = RunningTestEngine();
        // The right-click took the place of the test engine's own frame hooks. They have to be
        // back before RunUiTest, which needs the engine to be called around each frame.
        ImGuiGlue::SetFrameHooks([](void* user) { static_cast<qx::uitest::TestEngine*>(user)->PreNewFrame(); },
                                 [](void* user) { static_cast<qx::uitest::TestEngine*>(user)->PostEndFrame(); }, &engine);
        const std::string item = std::string(popup) + "/exportAsPng";
        CHECK(RunUiTest(r.run, [item](qx::uitest::TestContext& ctx) { ctx.ItemClick(item); }) == qx::uitest::TestStatus::Success);
        // The click only schedules the export. The picture is written on a later frame, once the
        // read-back is ready.
        CHECK(preview.requestedTexturePngReadyFrame != UINT32_MAX);
        // Waits for up to six frames and stops as soon as the file is there. If it never appears,
        // the load below fails and the REQUIRE on its result ends the test.
        for (int i = 0; i < 6 && !fs::exists(file); ++i)
            r.run.Frame();
        int width = 0, height = 0, channels = 0;
        stbi_uc* read = stbi_load(file.string().c_str(), &width, &height, &channels, 4);
        REQUIRE(read);
        stbi_image_free(read);
        // The picture has the size the scene was rendered at, which is read from the render data
        // and not from the window.
        CHECK(width == preview.gv.renderData.gBuffer.size.x);
        CHECK(height == preview.gv.renderData.gBuffer.size.y);
        CHECK(log.CountAtLeast(LogLevel::Error) == 0);
    }
}

TEST_CASE("Asset preview: a second engine in the process starts with a clean preview", "[editor]")
{
    // Declared outside the block so that the first scene outlives its engine. The second scene
    // then cannot get the same address, and the comparison below is meaningful.
    std::shared_ptr<Scene> firstScene;
    {
        PreviewRun r("preview-first-engine");
        r.Start();
        AssetPreviewSystem& preview = r.preview();
        // This and the two assignments after it put values into the preview that differ from the
        // starting ones. The second engine has to show -1, false and -1 again.
        preview.textureMipLevel = 4;
        preview.isSelectionLocked = true;
        preview.originalCameraFarPlane = 7.0f;
        r.Show(MakeRenderedObject(r.defaults().unitCube, r.defaults().defaultMaterial));
        firstScene = preview.previewScene;
        // Ends the engine explicitly, so the checks after it can see that the system and its scene
        // are no longer reachable. The preview reference is not used from here on.
        r.run.Terminate();
        CHECK_FALSE(AssetPreviewSystem::Get());
        CHECK_FALSE(GetAssetPreviewScene());
    }
    PreviewRun r("preview-second-engine");
    r.run.Start();
    // Read before the window is placed: the rectangle is also back to its value before the first
    // draw, not the one the first engine drew.
    CHECK(GetAssetPreviewWindowRect() == RectInt({-1, -1}, {1, 1}));
    r.PlaceWindow();
    AssetPreviewSystem& preview = r.preview();
    CHECK(preview.textureMipLevel == -1);
    CHECK_FALSE(preview.isSelectionLocked);
    CHECK(preview.originalCameraFarPlane == -1.0f);
    CHECK_FALSE(preview.previewGameObject);
    REQUIRE(preview.previewScene);
    CHECK(preview.previewScene != firstScene);
    CHECK(preview.previewScene->GetAllGameObjects().size() == 1);
    // Beyond clean starting values, the second engine must also build a preview object and render
    // it, using default assets taken from its own run.
    r.Show(r.defaults().defaultMaterial);
    CHECK(preview.previewGameObject);
    CHECK(preview.gv.renderData.IsValid());
}
