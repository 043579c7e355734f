// The "Outliner" window and the game-view drop target in a headless engine, driven through
// ImGui's mouse: labels, the filter and hidden objects, selection, drags that re-parent or
// instantiate prefabs (and the drops it refuses), the context menu's "delete", the prefab
// editor's rules, the settings list that creates nothing until clicked, and a prefab dragged
// over the main view: previewed, dropped as one undo step, gone after.

#include "EditorViewsTestSupport.h"

#include "assets/Resources.h"
#include "assets/SettingsManager.h"
#include "core/StringUtils.h"
#include "editor/DragDropPayload.h"
#include "editor/EditorUIUtils.h"
#include "editor/OutlinerWindow.h"
#include "editor/UndoSystem.h"
#include "scene/SceneManager.h"

#include <imgui_internal.h>

#include <algorithm>

using namespace editor_tests;

namespace
{
/// root (with kid), an object without a tag, secret (with secretKid; hidden at start) and other.
const char* kLevel = "Scene$1:\n  gameObjects: [$2, $5, $7, $10]\n"
                     "GameObject$2:\n  tag: root\n  components: [$3]\n  children: [$4]\nTransform$3: {}\n"
                     "GameObject$4:\n  tag: kid\n  components: [$11]\nTransform$11: {}\n"
                     "GameObject$5:\n  components: [$6]\nTransform$6: {}\n"
                     "GameObject$7:\n  tag: secret\n  components: [$8]\n  children: [$9]\nTransform$8: {}\n"
                     "GameObject$9:\n  tag: secretKid\n  components: [$12]\nTransform$12: {}\n"
                     "GameObject$10:\n  tag: other\n  components: [$13]\nTransform$13:\n  pos: [0, 0, 4]\n";
/// A crate with a lid.
const char* kCrate = "GameObject$1:\n  tag: crate\n  components: [$2]\n  children: [$3]\nTransform$2:\n  pos: [0, 0, 0]\n"
                     "GameObject$3:\n  tag: lid\n  components: [$4]\nTransform$4: {}\n";

/// The id of the outliner's tree node of go (each node in the ID scope of its object, inside
/// its open parent's node).
ImGuiID NodeId(const std::shared_ptr<GameObject>& go)
{
    // Collected from go up to its root and then walked backwards, because each ImGui id is seeded
    // with the id of the scope around it.
    std::vector<const GameObject*> chain;
    for (std::shared_ptr<GameObject> at = go; at; at = at->GetParent())
        chain.push_back(at.get());
    ImGuiID seed = ImHashStr("Outliner", 0, 0);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        const void* pointer = *it;
        // Two steps for each object: its address as the pushed id, then the label. ImGui restarts
        // the hash at "###", so the tag in front of it has no effect and a renamed object keeps
        // its id. For kid the chain is Outliner, root's address, ###, kid's address, ###.
        seed = ImHashStr("###", 0, ImHashData(&pointer, sizeof(pointer), seed));
    }
    return seed;
}

/// A window of one button that drags object.
class DragSourceWindow final : public IEditorWindow
{
public:
    void Draw() override
    {
        ImGui::SetNextWindowPos(ImVec2(20.0f, 560.0f));
        ImGui::SetNextWindowSize(ImVec2(160.0f, 100.0f));
        // In front of every other window while it has something to drag.
        if (object)
            ImGui::SetNextWindowFocus();
        ImGui::Begin(GetName(), nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::Button("source", ImVec2(100.0f, 40.0f));
        // True only while the button is held and the mouse has moved far enough for a drag, so the
        // payload is set again in each frame of the drag. EndDragDropSource may be called only
        // when this returned true.
        if (ImGui::BeginDragDropSource())
        {
            DragDropPayload::GetStaticPtr()->SetObject(object);
            DragDropPayload::SetToImgui(DragDropPayload::GetStaticPtr());
            ImGui::EndDragDropSource();
        }
        ImGui::End();
    }
    const char* GetName() const override { return "Drag source"; }

    // While this is null the window no longer raises itself above the others.
    std::shared_ptr<Object> object;
};

/// The running engine with the level, the crate prefab and the outliner placed and opened up.
struct OutlinerRun
{
    OutlinerRun()
        : run("outliner")
    {
        // Both files are written before the start, since the engine reads the level and the prefab
        // from this folder.
        run.folder.WriteFile("game/levels/a.asset", kLevel);
        run.folder.WriteFile("game/prefabs/crate.asset", kCrate);
        run.StartWithScene();
        // After the start, whose UI test engine installs its own frame hooks.
        mouseHook = std::make_unique<HeadlessImGuiMouse>();
        // The tests find tree nodes, buttons and popup entries among the recorded items, so
        // recording has to be on before the frames they look at.
        qx::uitest::SetItemRecording(true);
        scene = run.CurrentScene();
        crate = run.database().Load<GameObject>("prefabs/crate.asset");
        REQUIRE(crate);
        // A runtime flag that the level text does not carry, so it is set on the loaded object.
        // Only the parent gets it; the tests expect secretKid to vanish along with it.
        Find("secret")->SetRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector, true);
        RunningUI().RegisterWindow(&source);
        // ImGui ignores a position or size set by name for a window that does not exist yet, so
        // one frame has to create the outliner first.
        run.Frame();
        // The outliner covers x 800 to 1200 and y 40 to 540, clear of the drag source at x 20 to
        // 180 and y 560 to 660, so neither hides the other's items.
        ImGui::SetWindowPos("Outliner", ImVec2(800.0f, 40.0f));
        ImGui::SetWindowSize("Outliner", ImVec2(400.0f, 500.0f));
        Frames(2);
    }
    // The UI was given the address of a member. The destructor's body runs before any member is
    // destroyed, so the window is taken off the list while it and the engine still exist.
    ~OutlinerRun() { RunningUI().UnregisterWindow(&source); }

    // Gives the first object with exactly this tag, or null. An empty string finds the object that
    // the level leaves without a tag.
    std::shared_ptr<GameObject> Find(const std::string& tag) const
    {
        for (const std::shared_ptr<GameObject>& go : scene->GetAllGameObjects())
            if (go->tag == tag)
                return go;
        return nullptr;
    }
    OutlinerWindow& outliner() const { return RunningUI().outlinerWindow; }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            run.Frame();
    }
    /// Opens go's node (its open state lives in the outliner window's storage).
    void Open(const std::shared_ptr<GameObject>& go)
    {
        ImGuiWindow* window = ImGui::FindWindowByName("Outliner");
        REQUIRE(window);
        // The id contains every parent, so an object moved under another parent has a new id and
        // must be opened again. The node is drawn only if its parents are open too.
        window->StateStorage.SetInt(NodeId(go), 1);
        Frames(2);
    }
    /// A click at a point; the outliner is brought to the front first unless inPopup.
    void Click(ImVec2 at, bool right = false, bool inPopup = false)
    {
        // A menu entry has to be clicked with the popup still in front; focusing the window below
        // it can close the popup.
        if (!inPopup)
            ImGui::SetWindowFocus("Outliner");
        ClickImGuiAt(run, mouse(), at, right ? 1 : 0);
        // One more frame, so that the lists and items read next already show the result of the
        // click.
        run.Frame();
    }
    /// A left-button drag from one point to another, released there.
    void Drag(ImVec2 from, ImVec2 to)
    {
        ImGui::SetWindowFocus("Outliner");
        // A frame with the mouse at rest over the item comes before the press, so ImGui knows what
        // is hovered when the button goes down.
        mouse().position = from;
        run.Frame();
        mouse().leftDown = true;
        run.Frame();
        // The halfway stop moves the mouse with the button held, which starts the drag from the
        // pressed item before the target is reached. A 40 pixel drag is 20 pixels along here,
        // beyond ImGui's default threshold of 6.
        mouse().position = ImVec2((from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f);
        run.Frame();
        mouse().position = to;
        // The target has to see the payload hovering before the release. After the release, the
        // first frame delivers the drop and the second draws its outcome.
        Frames(2);
        mouse().leftDown = false;
        Frames(2);
    }
    /// The items drawn in the newest frame in the open popup; empty without one.
    std::vector<qx::uitest::ItemInfo> PopupItems() const
    {
        std::vector<qx::uitest::ItemInfo> items;
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        // A popup that was opened but not yet drawn is on the stack without a window.
        if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window)
            return items;
        // The record can still hold items of earlier frames, so the frame number is compared as
        // well as the window.
        for (const qx::uitest::ItemInfo& item : qx::uitest::GetRecordedItems())
            if (item.window == g.OpenPopupStack.back().Window && item.frame == ImGui::GetFrameCount())
                items.push_back(item);
        return items;
    }
    std::shared_ptr<Object> Selected() const { return run.editor().GetSelectedObject(); }

    // Declared first and so destroyed last: the mouse hook and the references to the scene and the
    // prefab go while the engine is still there.
    EditorRun run;
    // A pointer because the hook can be installed only after the start; mouse() must not be called
    // before that.
    std::unique_ptr<HeadlessImGuiMouse> mouseHook;
    HeadlessImGuiMouse& mouse() { return *mouseHook; }
    DragSourceWindow source;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> crate;
};
} // namespace

TEST_CASE("Outliner: labels, the filter over a node and its ancestors, hidden objects, click selection", "[editor]")
{
    OutlinerRun o;
    const auto root = o.Find("root");
    const auto kid = o.Find("kid");
    const auto untagged = o.Find("");
    REQUIRE(untagged);
    CHECK(OutlinerWindow::MakeLabel(*untagged) == "-###");
    CHECK(OutlinerWindow::MakeLabel(*root) == "root###");
    o.Open(root);
    // Opened so that secretKid would be drawn if the hidden flag were not respected; under a
    // closed node its absence would prove nothing.
    o.Open(o.Find("secret"));

    struct Case
    {
        const char* filter;
        std::vector<const char*> shown;
        std::vector<const char*> notShown;
    };
    const Case cases[] = {
        {"", {"root", "kid", "", "other"}, {"secret", "secretKid"}},
        {"kid", {}, {"root", "kid", "", "other", "secret", "secretKid"}},
        {"roo", {"root"}, {"kid", "", "other"}},
        {"#", {"root", "kid", "", "other"}, {"secret", "secretKid"}},
        {"-", {""}, {"root", "kid", "other"}},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.filter);
        o.outliner().filter = c.filter;
        o.Frames(2);
        for (const char* tag : c.shown)
        {
            CAPTURE(tag);
            CHECK(DrawnItem(NodeId(o.Find(tag))));
        }
        for (const char* tag : c.notShown)
        {
            CAPTURE(tag);
            CHECK_FALSE(DrawnItem(NodeId(o.Find(tag))));
        }
    }
    // The editor camera is hidden too.
    CHECK_FALSE(DrawnItem(NodeId(o.scene->FindGameObjectByTag("EditorCamera"))));

    o.outliner().filter.clear();
    o.Frames(2);
    o.Click(DrawnItemCentre(NodeId(kid)));
    CHECK(o.Selected() == kid);
    o.Click(DrawnItemCentre(ItemIdOf("Outliner/Scene")));
    CHECK(o.Selected() == o.scene);
}

TEST_CASE("Outliner: drags re-parent, never under the object itself; prefabs land where dropped and are selected", "[editor]")
{
    OutlinerRun o;
    const auto root = o.Find("root");
    const auto kid = o.Find("kid");
    const auto other = o.Find("other");
    o.Open(root);

    SECTION("onto itself or its own child: refused")
    {
        // Compared at the end, so a refused drop must also leave no undo step behind, not just an
        // unchanged tree.
        const int32_t actions = UndoSystem::Get()->lastDoneAction;
        o.Drag(DrawnItemCentre(NodeId(root)), DrawnItemCentre(NodeId(kid)));
        CHECK_FALSE(root->GetParent());
        CHECK(kid->GetParent() == root);
        // Ends on the same row 40 pixels to the right: far enough to count as a drag, yet still
        // over root itself.
        o.Drag(DrawnItemCentre(NodeId(root)), ImVec2(DrawnItemCentre(NodeId(root)).x + 40.0f, DrawnItemCentre(NodeId(root)).y));
        CHECK_FALSE(root->GetParent());
        CHECK(UndoSystem::Get()->lastDoneAction == actions);
    }
    SECTION("onto another node: its child, selected; onto \"new gameObject\": back to the root")
    {
        o.Drag(DrawnItemCentre(NodeId(other)), DrawnItemCentre(NodeId(kid)));
        CHECK(other->GetParent() == kid);
        CHECK(o.Selected() == other);
        // other is now drawn inside kid, so kid has to be open before other can be grabbed again.
        // NodeId then follows the new parent chain.
        o.Open(kid);
        o.Drag(DrawnItemCentre(NodeId(other)), DrawnItemCentre(ItemIdOf("Outliner/new gameObject")));
        CHECK_FALSE(other->GetParent());
    }
    SECTION("a prefab onto a node: an instance under it; onto \"new gameObject\": at the root")
    {
        o.source.object = o.crate;
        o.Frames(1);
        o.Drag(DrawnItemCentre(ItemIdOf("Drag source/source")), DrawnItemCentre(NodeId(kid)));
        const auto instance = std::dynamic_pointer_cast<GameObject>(o.Selected());
        REQUIRE(instance);
        CHECK(instance->tag == "crate");
        CAPTURE(instance->GetParent() ? instance->GetParent()->tag : std::string("none"));
        CHECK(instance->GetParent() == kid);
        // The instance belongs to the scene while the prefab stays outside any scene, so the drop
        // made a copy and did not move the prefab in.
        CHECK(instance->GetScene() == o.scene);
        CHECK_FALSE(o.crate->GetScene());

        o.Drag(DrawnItemCentre(ItemIdOf("Drag source/source")), DrawnItemCentre(ItemIdOf("Outliner/new gameObject")));
        const auto second = std::dynamic_pointer_cast<GameObject>(o.Selected());
        REQUIRE(second);
        // The same prefab dropped twice has to give two objects; a selection left over from the
        // first drop would fail here.
        CHECK(second != instance);
        CHECK(second->tag == "crate");
        CHECK_FALSE(second->GetParent());
        o.source.object = nullptr;

        // The instance's lid came with the prefab: it may not be dragged away, and its menu is empty.
        o.Open(second);
        REQUIRE(second->GetDirectChildren().size() == 1);
        const auto lid = second->GetDirectChildren()[0];
        o.Drag(DrawnItemCentre(NodeId(lid)), DrawnItemCentre(NodeId(root)));
        CHECK(lid->GetParent() == second);
        o.Click(DrawnItemCentre(NodeId(lid)), true);
        // PopupItems is empty both for an empty menu and for no menu at all, so the open popup is
        // checked first.
        CHECK(ImGui::GetCurrentContext()->OpenPopupStack.Size == 1);
        CHECK(o.PopupItems().empty());
    }
}

TEST_CASE("Outliner: \"delete\" from the context menu is one undo step; \"new gameObject\" selects the new object",
          "[editor]")
{
    OutlinerRun o;
    const auto other = o.Find("other");
    o.Click(DrawnItemCentre(NodeId(other)), true);
    const std::vector<qx::uitest::ItemInfo> items = o.PopupItems();
    REQUIRE(items.size() == 1);
    o.Click(ImVec2((items[0].min.x + items[0].max.x) * 0.5f, (items[0].min.y + items[0].max.y) * 0.5f), false, true);
    // The local pointer keeps the deleted object alive, so its missing scene can still be checked.
    CHECK_FALSE(other->GetScene());
    CHECK_FALSE(o.Find("other"));
    // A single undo has to bring the object back, which shows that the deletion was recorded as
    // one step.
    REQUIRE(UndoSystem::Get()->UndoOneAction());
    o.Frames(2);
    // Looked up again by tag, so the test does not assume that undo restores the very object held
    // in other.
    const auto back = o.Find("other");
    REQUIRE(back);
    CHECK(DrawnItem(NodeId(back)));

    const size_t objects = o.scene->GetAllGameObjects().size();
    o.Click(DrawnItemCentre(ItemIdOf("Outliner/new gameObject")));
    CHECK(o.scene->GetAllGameObjects().size() == objects + 1);
    const auto made = std::dynamic_pointer_cast<GameObject>(o.Selected());
    REQUIRE(made);
    CHECK(made->GetScene() == o.scene);
    CHECK_FALSE(made->GetParent());
}

TEST_CASE("Outliner in the prefab editor: no second root, new objects under the root, the root's menu empty", "[editor]")
{
    OutlinerRun o;
    REQUIRE(o.run.editor().TryToOpenObjectEditor(o.crate));
    // Opening the editor puts the prefab itself into a scene, so below o.crate is the edited root
    // and not an instance of it.
    const std::shared_ptr<Scene> editing = o.crate->GetScene();
    REQUIRE(editing);
    o.run.manager().SetFocusedScene(editing);
    o.Open(o.crate);

    // A prefab dropped onto "new gameObject" would be a second root.
    o.source.object = o.run.database().Load<GameObject>("prefabs/crate.asset$3");
    o.Frames(1);
    const size_t objects = editing->GetAllGameObjects().size();
    o.Drag(DrawnItemCentre(ItemIdOf("Drag source/source")), DrawnItemCentre(ItemIdOf("Outliner/new gameObject")));
    // Counts every object of the edited scene, so an instance made at any level would show.
    CHECK(editing->GetAllGameObjects().size() == objects);
    o.source.object = nullptr;

    const size_t children = o.crate->GetDirectChildren().size();
    o.Click(DrawnItemCentre(ItemIdOf("Outliner/new gameObject")));
    CHECK(o.crate->GetDirectChildren().size() == children + 1);
    CHECK(o.Selected() == o.crate->GetDirectChildren().back());

    o.Click(DrawnItemCentre(NodeId(o.crate)), true);
    CHECK(ImGui::GetCurrentContext()->OpenPopupStack.Size == 1);
    CHECK(o.PopupItems().empty());
    // Clears the focus on the editing scene before the run is torn down.
    o.run.manager().SetFocusedScene(nullptr);
}

TEST_CASE("Outliner settings list: every settings class, the filter ignored, nothing made until a row is clicked",
          "[editor]")
{
    OutlinerRun o;
    const std::vector<ReflectedTypeBase*> types = OutlinerWindow::GetSettingsTypes();
    // Keeps the checks below from passing on an empty list, and gives the sort check at least two
    // names to compare.
    REQUIRE(types.size() > 1);
    CHECK(std::find(types.begin(), types.end(), SettingsBase::TypeOf()) == types.end());
    CHECK(std::find(types.begin(), types.end(), EditorSettingsBase::TypeOf()) == types.end());
    CHECK(std::is_sorted(types.begin(), types.end(), [](const ReflectedTypeBase* a, const ReflectedTypeBase* b) {
        return qx::string_utils::CompareI(a->GetName(), b->GetName()) < 0;
    }));

    const auto rowId = [](ReflectedTypeBase* type) {
        const void* pointer = type;
        // The row's id is its type's address followed by the class name. There is no ### here, so
        // the name is part of the hash.
        return ImHashStr(type->GetName(), 0, ImHashData(&pointer, sizeof(pointer), ImHashStr("Outliner", 0, 0)));
    };
    // A class whose object nobody has loaded.
    const auto loaded = [&o](ReflectedTypeBase* type) {
        // This has to be a lookup that loads nothing, or asking would itself create the object
        // whose absence is being tested.
        return o.run.database().GetLoadedAt(Resources::MakePath(SettingsManager::GetSettingsRelativePath(type)), "", type);
    };
    // The running engine has loaded every settings object; one is forgotten again.
    const auto missing = std::find_if(types.begin(), types.end(), [](ReflectedTypeBase* type) {
        return std::string_view(type->GetName()) == "GlobalInputsDebugSettings";
    });
    REQUIRE(missing != types.end());
    o.run.database().Unload(Resources::MakePath(SettingsManager::GetSettingsRelativePath(*missing)));
    REQUIRE_FALSE(loaded(*missing));

    const UndoSystem& undo = *UndoSystem::Get();
    const size_t actions = undo.actions.size();
    o.outliner().isSettings = true;
    // Matches no class name, so the rows found below show that the filter has no effect on this
    // list.
    o.outliner().filter = "no class has this name";
    o.Frames(3);
    for (ReflectedTypeBase* type : types)
    {
        CAPTURE(type->GetName());
        CHECK(DrawnItem(rowId(type)));
    }
    // Three frames of drawing must leave neither an undo step nor a loaded object behind.
    CHECK(undo.actions.size() == actions);
    CHECK_FALSE(loaded(*missing));

    o.Click(DrawnItemCentre(rowId(*missing)));
    REQUIRE(o.Selected());
    CHECK(o.Selected()->GetType() == *missing);
    CHECK(loaded(*missing) == o.Selected());
    // Making the missing object is one undo step. The click on a loaded one further down leaves
    // the count where it is.
    CHECK(undo.actions.size() == actions + 1);
    // A loaded object is selected as it is.
    o.Click(DrawnItemCentre(rowId(types.front())));
    CHECK(o.Selected() == loaded(types.front()));
    CHECK(undo.actions.size() == actions + 1);
    o.outliner().isSettings = false;
}

TEST_CASE("Game view drop target: a dragged prefab is previewed, lands as one undo step, selected, the preview gone",
          "[editor]")
{
    OutlinerRun o;
    MainViewStandIn mainView;
    RunningUI().RegisterWindow(&mainView);
    // The input system's mouse in the middle of the headless main view (the camera's forward ray).
    MouseEvents::Motion(50, 50, 0, 0);
    o.source.object = o.crate;
    o.Frames(2);
    const ImVec2 from = DrawnItemCentre(ItemIdOf("Drag source/source"));
    // Left of the outliner, which starts at x 800, and above the drag source, which starts at y
    // 560, so the drop reaches the main view.
    const ImVec2 over(400.0f, 300.0f);
    // Taken before any drag. The crate and its lid add two, whether as a preview or as an
    // instance.
    const size_t objects = o.scene->GetAllGameObjects().size();

    const auto preview = [&o]() -> std::shared_ptr<GameObject> {
        // The preview and a dropped instance share the tag "crate"; the DontSerialize flag tells
        // them apart.
        for (const std::shared_ptr<GameObject>& go : o.scene->GetAllGameObjects())
            if (go->tag == "crate" && go->HasRuntimeFlag(GameObject::RuntimeFlags::DontSerialize))
                return go;
        return nullptr;
    };

    SECTION("hovered: one preview, hidden from lists and picking, rebuilt each frame; released: one instance")
    {
        o.mouse().position = from;
        o.run.Frame();
        o.mouse().leftDown = true;
        o.run.Frame();
        o.mouse().position = over;
        o.Frames(3);
        const std::shared_ptr<GameObject> shown = preview();
        REQUIRE(shown);
        CHECK(shown->HasRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector));
        CHECK(o.scene->GetAllGameObjects().size() == objects + 2); // the preview and its lid
        CHECK_FALSE(DrawnItem(NodeId(shown)));
        // Kept now because the preview is replaced in the next frame; the dropped instance has to
        // appear at this place.
        const qx::Vector3 place = shown->transform()->GetPosition();
        o.run.Frame();
        // shown still holds the old preview, so its address cannot be reused and different
        // pointers really mean a new object.
        CHECK(preview() != shown);

        const int32_t before = UndoSystem::Get()->lastDoneAction;
        o.mouse().leftDown = false;
        o.run.Frame();
        const auto instance = std::dynamic_pointer_cast<GameObject>(o.Selected());
        REQUIRE(instance);
        CHECK(instance->tag == "crate");
        CHECK_FALSE(instance->HasRuntimeFlag(GameObject::RuntimeFlags::DontSerialize));
        CHECK(qx::Vector3::Distance(instance->transform()->GetPosition(), place) < 1e-4f);
        o.Frames(2);
        CHECK_FALSE(preview());
        // The same total as during the hover, but now it is the instance and its lid, since the
        // preview is gone.
        CHECK(o.scene->GetAllGameObjects().size() == objects + 2);

        // One undo takes the instance and its move back together.
        REQUIRE(UndoSystem::Get()->UndoOneAction());
        CHECK(UndoSystem::Get()->lastDoneAction == before);
    }
    SECTION("another view's overlay running first leaves the main view's preview in place")
    {
        // Drawn after the extra views' overlays and before the main view's, as the main scene is.
        struct Checker final : public IEditorWindow
        {
            // Notes for each frame whether a preview exists at the moment this window is drawn,
            // which a check between frames could not tell.
            void Draw() override { seen.push_back(bool(preview())); }
            const char* GetName() const override { return "Main view checker"; }
            std::function<std::shared_ptr<GameObject>()> preview;
            std::vector<bool> seen;
        } checker;
        checker.preview = preview;
        Pointer pointer;
        const GameView& other = OpenView(o.run, pointer, std::make_shared<Scene>(), "Other");
        RunningUI().RegisterWindow(&checker);
        // The pointer's ImGui mouse drives the frames now; the drag ends where only the main view is.
        const ImVec2 free(1000.0f, 650.0f);
        // Guards the setup: if the other view covered the drop point, the drag would end there and
        // the case would test something else.
        REQUIRE_FALSE(ImRect(ImVec2(float(other.lastRect.min.x), float(other.lastRect.min.y)),
                             ImVec2(float(other.lastRect.max.x), float(other.lastRect.max.y)))
                          .Contains(free));
        pointer.imgui.position = from;
        o.run.Frame();
        pointer.imgui.leftDown = true;
        o.run.Frame();
        pointer.imgui.position = free;
        o.Frames(4);
        const ImGuiWindow* hovered = ImGui::GetCurrentContext()->HoveredWindow;
        REQUIRE(hovered);
        CHECK(std::string(hovered->Name) == "Main view stand-in");
        REQUIRE(checker.seen.size() >= 2);
        CHECK(checker.seen.back());
        // Two frames in a row, because a preview removed and rebuilt in turns could still be
        // present in the last one.
        CHECK(checker.seen[checker.seen.size() - 2]);
        // The drop frame's preview is seen once more, before the main view's next call takes it.
        pointer.imgui.leftDown = false;
        o.Frames(3);
        CHECK(checker.seen.back() == false);
        // The checker is local to this section, so the UI must let go of its address before the
        // section ends.
        RunningUI().UnregisterWindow(&checker);
    }
    SECTION("in play mode nothing is previewed or dropped until paused")
    {
        o.scene->isEditMode = false;
        o.Drag(from, over);
        CHECK_FALSE(o.Find("crate"));
        // The scene is still out of edit mode; pausing alone is what lets the same drag succeed
        // now.
        o.run.editor().SetPaused(true);
        o.Drag(from, over);
        CHECK(o.Find("crate"));
        o.run.editor().SetPaused(false);
        o.scene->isEditMode = true;
    }
    SECTION("an object of the scene is not dropped")
    {
        // A scene object goes through the same payload as a prefab, so the drop target itself has
        // to tell them apart. An accepted drop would raise the object count.
        o.source.object = o.Find("other");
        o.Frames(1);
        o.Drag(from, over);
        CHECK(o.scene->GetAllGameObjects().size() == objects);
    }
    RunningUI().UnregisterWindow(&mainView);
}
