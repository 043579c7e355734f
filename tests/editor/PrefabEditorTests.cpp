// The prefab editor: a prefab (an asset's game object outside every scene) opens once in a
// scene of its own, a copy of the preview scene with a hidden marker naming the prefab, shown
// in a game view; closing the view lets it open again.

#include "EditorViewsTestSupport.h"

#include "editor/GameView.h"
#include "editor/PrefabEditorComponent.h"

#include <imgui_internal.h>
#include <qx/uitest/UiTest.h>

#include <cstdio>

using namespace editor_tests;

namespace
{
const char* const kCrate = "GameObject$1:\n"
                           "  tag: crate\n"
                           "  components: [$2]\n"
                           "Transform$2: {}\n";

/// A preview scene of one object, kept in the game folder under the engine's address.
const char* const kPreview = "Scene$Scene:\n"
                             "  gameObjects: [$1]\n"
                             "GameObject$1:\n"
                             "  tag: sun\n"
                             "  components: [$2]\n"
                             "Transform$2: {}\n";

/// The ImGui window of view.
ImGuiWindow* WindowOf(const GameView& view)
{
    char title[512];
    std::snprintf(title, sizeof(title), "%s##%p", view.name.c_str(), static_cast<const void*>(&view));
    return ImGui::FindWindowByName(title);
}

/// Closes view's window with a click on its close button.
void CloseView(EditorRun& run, const GameView& view)
{
    HeadlessImGuiMouse mouse;
    run.Frame();
    const ImGuiWindow* window = WindowOf(view);
    REQUIRE(window);
    const qx::uitest::ItemInfo* close = qx::uitest::FindRecordedItem(ImHashStr("#CLOSE", 0, window->ID));
    REQUIRE(close);
    ClickImGuiAt(run, mouse, ImRect(close->min, close->max).GetCenter());
}
} // namespace

TEST_CASE("A prefab opens once in a scene of its own and again after its view is closed", "[editor]")
{
    const bool withPreview = GENERATE(true, false);
    CAPTURE(withPreview);
    EditorRun run(withPreview ? "prefab-editor" : "prefab-editor-bare");
    run.folder.WriteFile("game/props/crate.asset", kCrate);
    if (withPreview)
        run.folder.WriteFile("game/engine/previewScene/previewScene.asset", kPreview);
    run.StartWithScene();
    EditorUIImpl& ui = RunningUI();
    Editor& editor = run.editor();
    const auto crate = run.database().Load<GameObject>("props/crate.asset$1");
    REQUIRE(crate);

    // Objects of a loaded scene and copies outside every asset do not open.
    const std::shared_ptr<Scene> main = run.CurrentScene();
    REQUIRE_FALSE(main->GetAllGameObjects().empty());
    CHECK_FALSE(editor.CanOpenObjectEditor(main->GetAllGameObjects()[0]));
    CHECK_FALSE(editor.TryToOpenObjectEditor(main->GetAllGameObjects()[0]));
    CHECK_FALSE(editor.TryToOpenObjectEditor(Object::Instantiate(crate)));
    CHECK_FALSE(editor.TryToOpenObjectEditor(nullptr));
    CHECK(ui.gameViews.empty());
    CHECK_FALSE(editor.GetEditedObject(main));
    CHECK_FALSE(editor.IsPrefabEditorScene(main));
    CHECK_FALSE(editor.GetEditedObject(nullptr));

    REQUIRE(editor.CanOpenObjectEditor(crate));
    REQUIRE(editor.TryToOpenObjectEditor(crate));
    REQUIRE(ui.gameViews.size() == 1);
    std::shared_ptr<Scene> editing = ui.gameViews[0]->scene;
    REQUIRE(editing);
    CHECK(ui.gameViews[0]->name == "crate");
    CHECK(editing->IsInEditMode());
    CHECK(crate->GetScene() == editing);
    CHECK(editor.GetEditedObject(editing) == crate);
    CHECK(editor.IsPrefabEditorScene(editing));
    CHECK_FALSE(editor.CanOpenObjectEditor(crate));
    CHECK_FALSE(editor.TryToOpenObjectEditor(crate));
    CHECK(ui.gameViews.size() == 1);

    // The preview's objects and the marker are hidden from the inspector, the prefab is not.
    const auto marker = editing->FindGameObjectByTag(PrefabEditorComponent::kMarkerTag);
    REQUIRE(marker);
    CHECK(marker->HasRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector));
    CHECK_FALSE(crate->HasRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector));
    const auto sun = editing->FindGameObjectByTag("sun");
    CHECK(bool(sun) == withPreview);
    if (sun)
        CHECK(sun->HasRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector));
    for (const std::shared_ptr<GameObject>& go : editing->GetAllGameObjects())
        if (go->tag != "crate" && go->tag != "EditorCamera")
            CHECK(go->HasRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector));

    const std::weak_ptr<Scene> editingWeak = editing;
    const GameView& view = *ui.gameViews[0];
    CloseView(run, view);
    REQUIRE(ui.gameViews.empty());
    CHECK_FALSE(editing->IsInited());
    // The view held the scene's last reference: the prefab belongs to no scene again.
    editing.reset();
    CHECK(editingWeak.expired());
    CHECK_FALSE(crate->GetScene());
    CHECK(editor.TryToOpenObjectEditor(crate));
    CHECK(ui.gameViews.size() == 1);
    run.Terminate();
}

TEST_CASE("The shipped preview scene holds a light and a ground box", "[editor]")
{
    EditorRun run("prefab-preview-shipped");
    run.MountEngineAssets();
    run.StartWithScene();
    const auto preview = run.database().Load<Scene>(PrefabEditorComponent::kPreviewScene);
    REQUIRE(preview);
    const auto copy = Object::Instantiate(preview);
    REQUIRE(copy);
    const auto light = copy->FindGameObjectByTag("Light");
    const auto ground = copy->FindGameObjectByTag("Ground");
    REQUIRE(light);
    REQUIRE(ground);
    CHECK(light->GetComponent("DirLight"));
    CHECK(ground->GetComponent("MeshRenderer"));
    run.Terminate();
}
