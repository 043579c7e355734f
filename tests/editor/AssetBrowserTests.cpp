// The asset browser: its tree of two mounted folders (top-level nodes, lazy listing, order,
// registration, sub-assets, revealing an asset), and its window driven through the UI test
// layer (open states, the folder and asset menus, the creation and deletion dialogs, double
// clicks and drags), with the refusals that keep creations inside the asset folders.

#include "EditorTestSupport.h"
#include "assets/AssetTestSupport.h"

#include "assets/AssetDatabase_VirtualFileSystem.h"
#include "editor/AssetBrowser.h"
#include "editor/DragDropPayload.h"
#include "editor/GameView.h"
#include "scene/GameObject.h"

#include <imgui_internal.h>
#include <physfs.h>
#include <qx/uitest/UiTest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace editor_tests;
using Node = AssetBrowser::FileOrFolder;

/// An object class that cannot be made without arguments: the type object makes no object.
class AbMadeWithArguments : public Object
{
    // The constructor below takes an argument, so there is no default constructor for the type
    // object to call. The test of failed creation relies on this and first checks that MakeShared
    // gives null.
    REFLECTED_CLASS(AbMadeWithArguments, Object)

public:
    explicit AbMadeWithArguments(int inValue)
        : value(inValue)
    {
    }
    int value = 0;
};

// No field is registered between the two macros: the tests need the type object and its name,
// which appears in the expected log line, and they never save an instance.
REFLECT_BEGIN(AbMadeWithArguments)
REFLECT_END()

namespace
{
/// The template new scenes copy, kept in the game folder under the engine's address.
const char* const kTemplate = "Scene$Scene:\n"
                              "  gameObjects: [$2]\n"
                              "GameObject$2:\n"
                              "  tag: fromTemplate\n";

/// A file of two objects, Mat first.
const char* const kTwoObjects = "GameObject$Mat:\n"
                                "  tag: mat\n"
                                "GameObject$Other:\n"
                                "  tag: other\n";

// Looks one level down, compares names exactly, and gives null for a null node. Lookups can
// therefore be chained, as in ChildNamed(ChildNamed(game, "m"), "a.asset"), with one check at the
// end. It lists nothing itself, so a folder that has not been listed yet appears to have no such
// child.
std::shared_ptr<Node> ChildNamed(const std::shared_ptr<Node>& node, std::string_view name)
{
    if (node)
        for (const std::shared_ptr<Node>& child : node->children)
            if (child->displayedName == name)
                return child;
    return nullptr;
}

// Unlike ChildNamed this dereferences node, so check the node first. The names keep the order of
// the children, so comparing with a vector also checks the sorting.
std::vector<std::string> NamesOf(const std::shared_ptr<Node>& node)
{
    std::vector<std::string> names;
    for (const std::shared_ptr<Node>& child : node->children)
        names.push_back(child->displayedName);
    return names;
}

/// True when the window named name drew anything in the dialog's red.
bool DrewRed(const char* name)
{
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    // A window that was not submitted keeps the vertices of the last time it was drawn, so an
    // inactive one is not searched and old red text does not count.
    if (!window || !window->Active)
        return false;
    // Vertices hold packed colours, so the red is packed the same way (1.0 becomes 255, 0.2
    // becomes 51) and compared exactly. Red faded by an alpha below one would not match.
    const ImU32 red = ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f, 0.2f, 0.2f, 1.0f));
    for (const ImDrawVert& vertex : window->DrawList->VtxBuffer)
        if (vertex.col == red)
            return true;
    return false;
}

/// Every path below folder, relative to it.
std::set<std::string> FilesBelow(const fs::path& folder)
{
    // Holds folders as well as files, in sorted order, so two snapshots compare equal whatever
    // order the disk lists them in. Contents are not compared: an overwritten file would go
    // unnoticed here.
    std::set<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        paths.insert(fs::relative(entry.path(), folder).string());
    return paths;
}

/// An editor run with the folders "game" and "second" mounted at the assets root, in that
/// order, and the asset browser's window placed where it has room.
struct BrowserRun
{
    // Prepares the disk and starts nothing: the config and the asset files must be in place before
    // Start, which brings up the editor that mounts and lists them.
    explicit BrowserRun(const std::string& name)
        : run("browser-" + name, {"imguiFastTestEngineSpeed=true"})
    {
        std::ifstream in(run.folder.Path() / "config.yaml");
        // The extra parentheses around the first iterator keep this a variable; without them the
        // line would declare a function.
        std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string mount = "mountAssets: [game]\n";
        const size_t at = config.find(mount);
        // If the support code ever writes the mount line differently, the run stops here instead
        // of going on with a single mount and failing in confusing places.
        REQUIRE(at != std::string::npos);
        config.replace(at, mount.size(), "mountAssets: [game, second]\n");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement.
        std::ofstream(run.folder.Path() / "config.yaml", std::ios::trunc) << config;
        run.folder.WriteFile("game/engine/editor_only/default_empty_scene.asset", kTemplate);
        run.folder.WriteFile("game/m/a.asset", kTwoObjects);
        // Made directly, since writing a file into it would leave it not empty.
        fs::create_directories(run.folder.Path() / "game/empty");
        run.folder.WriteFile("second/only.asset", "GameObject$1:\n  tag: only\n");
        // The same asset path exists in both folders with different tags, which lets the tree test
        // show which mount a shared path belongs to.
        run.folder.WriteFile("second/both.asset", "GameObject$1:\n  tag: second\n");
        run.folder.WriteFile("game/both.asset", "GameObject$1:\n  tag: game\n");
    }

    // Call once, after the constructor and before using browser or Top. Placing a window by name
    // does nothing until ImGui knows the window, hence the frame before; the frame after lays the
    // rows out at the new size, so that clicks find them.
    void Start()
    {
        run.StartWithScene();
        browser = AssetBrowser::Get();
        REQUIRE(browser);
        // The editor lists the window as "Asset Browser", while ImGui and the references in the
        // scripts use "AssetBrowser".
        REQUIRE(RunningUI().FindWindow("Asset Browser"));
        run.Frame();
        ImGui::SetWindowPos("AssetBrowser", ImVec2(10.0f, 30.0f));
        ImGui::SetWindowSize("AssetBrowser", ImVec2(400.0f, 600.0f));
        run.Frame();
    }

    // Searches the current root on each call. After ReloadRoot, ask again instead of keeping a
    // node from before it.
    std::shared_ptr<Node> Top(std::string_view name) const { return ChildNamed(browser->rootFolder, name); }
    // Gives a host path in the run's folder, so relative starts with the mount: "game/m/a.asset",
    // not "m/a.asset".
    fs::path Path(const std::string& relative) const { return run.folder.Path() / relative; }
    /// True when the editor holds edits of the asset file path to save.
    bool IsMarked(std::string_view path) const
    {
        // Edits are recorded in two ways, by file path and by object, and either one makes a later
        // save write the file. Both are searched, the objects through the asset path the database
        // gives them.
        const Editor& editor = run.editor();
        if (editor.dirtyPaths.count(std::string(path)))
            return true;
        for (const std::shared_ptr<Object>& object : editor.dirtyObjs)
            if (run.database().GetAssetFilePath(object) == path)
                return true;
        return false;
    }

    EditorRun run;
    // Null until Start has run.
    AssetBrowser* browser = nullptr;
};
} // namespace

TEST_CASE("The asset tree shows each mount at the assets root, one level at a time", "[editor]")
{
    // Catch runs the test body again for each section, so every section below starts from a new
    // editor and newly written files, and nothing one section deletes or mounts by hand is
    // expected by the next.
    BrowserRun r("tree");
    r.Start();
    const std::shared_ptr<Node> game = r.Top("game");
    const std::shared_ptr<Node> second = r.Top("second");
    REQUIRE(game);
    REQUIRE(second);

    SECTION("two mounts give two top-level nodes named by their entries")
    {
        CHECK(NamesOf(r.browser->rootFolder) == std::vector<std::string>{"game", "second"});
        CHECK(game->mountDir == "game");
        CHECK(second->mountDir == "second");
        // Paths in a mount start at the mount point "assets/", and folders end with a slash. The
        // host path swaps that prefix for the mount's folder: "second" with "assets/" gives
        // "second/".
        CHECK(game->pathInMountDir == "assets/");
        CHECK(game->isFolder);
        CHECK(r.browser->GetSystemFilePath(second) == "second/");
    }
    SECTION("a file of the second mount only is shown under the second node only")
    {
        CHECK(ChildNamed(second, "only.asset"));
        CHECK_FALSE(ChildNamed(game, "only.asset"));
        CHECK_FALSE(ChildNamed(second, "levels"));
        // A path both mounts hold belongs to the one searched first, the later mounted.
        CHECK(ChildNamed(second, "both.asset"));
        // The file does exist in the game folder on disk, but the file system would read the copy
        // in "second", so showing it under "game" would show a file that is not the one loaded.
        CHECK_FALSE(ChildNamed(game, "both.asset"));
    }
    SECTION("an empty folder is listed once, has no children and still opens")
    {
        const std::shared_ptr<Node> empty = ChildNamed(game, "empty");
        REQUIRE(empty);
        CHECK(empty->isFolder);
        CHECK(empty->pathInMountDir == "assets/empty/");
        // The folder was found when its parent was listed, but its own content has not been read
        // yet.
        CHECK_FALSE(empty->loadedOnce);
        // The request is taken up when the row is next drawn: that frame opens the row, lists the
        // folder and clears the request, as the four checks after it show.
        empty->selectRequested = true;
        r.run.Frame();
        CHECK(empty->loadedOnce);
        CHECK(empty->children.empty());
        CHECK(empty->uiTreeNodeIconIsOpened);
        CHECK_FALSE(empty->selectRequested);
        r.browser->AddAllAssetsFromPath(empty);
        CHECK(empty->children.empty());
    }
    SECTION("folders come first, then names ignoring case")
    {
        // Builds nodes that belong to no tree, so the sorting is tested without files on disk.
        auto make = [](const char* name, bool isFolder) {
            auto node = std::make_shared<Node>();
            node->displayedName = name;
            node->isFolder = isFolder;
            return node;
        };
        auto level = std::make_shared<Node>();
        // By byte value "B.asset" would come before "a.asset", so this order tells a comparison
        // that ignores case from a plain one. The folder "c" comes first although its name sorts
        // last.
        level->children = {make("B.asset", false), make("a.asset", false), make("c", true)};
        AssetBrowser::SortLevel(level->children);
        CHECK(NamesOf(level) == std::vector<std::string>{"c", "a.asset", "B.asset"});
        // Equal but for case: the order they had stays.
        level->children = {make("x.asset", false), make("X.asset", false)};
        // The names compare equal here, so the result depends on the sort being stable.
        AssetBrowser::SortLevel(level->children);
        CHECK(NamesOf(level) == std::vector<std::string>{"x.asset", "X.asset"});
    }
    SECTION("registering a path makes its folders and file once")
    {
        // Emptied so that the counts below see just what the registrations add.
        second->children.clear();
        r.browser->RegisterInTree("second", "x/y/z.asset");
        const std::shared_ptr<Node> x = ChildNamed(second, "x");
        const std::shared_ptr<Node> y = ChildNamed(x, "y");
        const std::shared_ptr<Node> z = ChildNamed(y, "z.asset");
        // One check covers all three nodes: had x or y been null, the chained lookup would have
        // given a null z.
        REQUIRE(z);
        CHECK(x->pathInMountDir == "assets/x/");
        CHECK(y->pathInMountDir == "assets/x/y/");
        CHECK(z->pathInMountDir == "assets/x/y/z.asset");
        CHECK((x->isFolder && y->isFolder && !z->isFolder));
        CHECK(z->mountDir == "second");
        r.browser->RegisterInTree("second", "x/y/z.asset");
        // The doubled slash holds an empty path part, which must be skipped and not become a
        // folder with no name.
        r.browser->RegisterInTree("second", "x//y/z.asset");
        CHECK(second->children.size() == 1);
        CHECK(x->children.size() == 1);
        CHECK(y->children.size() == 1);
        // No top-level node of that mount: nothing.
        r.browser->RegisterInTree("nowhere", "q.asset");
        CHECK(NamesOf(r.browser->rootFolder) == std::vector<std::string>{"game", "second"});
    }
    SECTION("a sub-asset's address carries its id, its host path is its file's")
    {
        const std::shared_ptr<Node> m = ChildNamed(game, "m");
        REQUIRE(m);
        // The row of "m" has not been opened, so its listing is asked for by hand.
        r.browser->AddAllAssetsFromPath(m);
        const std::shared_ptr<Node> file = ChildNamed(m, "a.asset");
        REQUIRE(file);
        r.browser->LoadAsset(file);
        // Loading a file gives it one child for each object, in the order of the file: Mat is
        // written first.
        REQUIRE(NamesOf(file) == std::vector<std::string>{"Mat", "Other"});
        const std::shared_ptr<Node> mat = file->children[0];
        CHECK(mat->localId == "Mat");
        // An object row has nothing below it to list, so it counts as loaded from the start.
        CHECK(mat->loadedOnce);
        // The address drops the "assets/" prefix and appends the id after a dollar sign:
        // "assets/m/a.asset" with "Mat" gives "m/a.asset$Mat".
        CHECK(r.browser->GetAssetUID(mat) == "m/a.asset$Mat");
        CHECK(r.browser->GetAssetUID(file) == "m/a.asset");
        CHECK(r.browser->GetAssetUID(m) == "m/");
        CHECK(r.browser->GetSystemFilePath(mat) == "game/m/a.asset");
        // The objects of a file share its host path, which is why deleting an object row deletes
        // the whole file.
        CHECK(r.browser->GetSystemFilePath(mat) == r.browser->GetSystemFilePath(file));
        // Loading again must not add the two object rows a second time.
        r.browser->LoadAsset(file);
        CHECK(file->children.size() == 2);
    }
    SECTION("revealing an asset opens the folders above it and stops at a missing one")
    {
        const std::shared_ptr<Node> levels = ChildNamed(game, "levels");
        REQUIRE(levels);
        // The folder is marked as listed and then listed before "later" exists on disk. Focusing
        // has no cause to list it again, so "later" stays out of the tree and the search ends at
        // "levels".
        levels->loadedOnce = true;
        r.browser->AddAllAssetsFromPath(levels);
        r.run.folder.WriteFile("game/levels/later/x.asset", "GameObject$1:\n  tag: x\n");
        r.browser->FocusAsset(AssetPathDescriptor("levels/later/x.asset$1"));
        // The folders found on the way are still asked to open, although the asset itself has no
        // row. No frame runs in between, so the requests can be read before drawing clears them.
        CHECK(game->selectRequested);
        CHECK(levels->selectRequested);
        CHECK_FALSE(ChildNamed(levels, "later"));
        CHECK_FALSE(ChildNamed(levels, "a.asset")->selectRequested);

        // Nothing has listed "m" or loaded "a.asset" here, so focusing has to do both to reach the
        // object row. Of the two objects, just the one named by the id gets a request.
        r.browser->FocusAsset(AssetPathDescriptor("m/a.asset$Other"));
        const std::shared_ptr<Node> file = ChildNamed(ChildNamed(game, "m"), "a.asset");
        REQUIRE(file);
        CHECK(file->selectRequested);
        CHECK(NamesOf(file) == std::vector<std::string>{"Mat", "Other"});
        CHECK_FALSE(file->children[0]->selectRequested);
        CHECK(file->children[1]->selectRequested);
    }
    SECTION("finding a selected object that is no asset does nothing")
    {
        // The object lives in the scene and was never loaded from a file, so there is no row to
        // look for.
        auto loose = std::make_shared<GameObject>();
        r.run.CurrentScene()->AddGameObject(loose);
        r.run.editor().SetSelectedObject(loose);
        r.browser->FindSelected();
        CHECK_FALSE(game->selectRequested);
        CHECK_FALSE(second->selectRequested);
    }
    SECTION("a mount at the assets root past the end of the list is named by its last path component")
    {
        fs::create_directories(r.Path("extra/dir"));
        r.run.folder.WriteFile("extra/dir/e.asset", "GameObject$1:\n  tag: e\n");
        // The last argument appends the mount to the search path, so it is searched last. The
        // config names two folders and this is a third mount, so its name comes from the path:
        // "extra/dir" gives "dir".
        REQUIRE(PHYSFS_mount("extra/dir", "assets/", 1));
        r.browser->ReloadRoot();
        CHECK(NamesOf(r.browser->rootFolder) == std::vector<std::string>{"second", "game", "dir"});
        CHECK(ChildNamed(r.Top("dir"), "e.asset"));
        // The search path belongs to the whole process, so a mount added by hand is also taken off
        // by hand.
        REQUIRE(PHYSFS_unmount("extra/dir"));
    }
    SECTION("an archive mount is listed through the file system, each entry under the mount that provides it")
    {
        // The third entry has a path that the game folder also provides. With the archive searched
        // last, that entry is hidden, and its folder "levels" must not appear under the archive
        // either.
        assets_test::WriteZip("packed.zip", {{"zipped.asset", "GameObject$1:\n  tag: z\n"},
                                             {"zf/inner.asset", "GameObject$1:\n  tag: i\n"},
                                             {"levels/a.asset", "GameObject$1:\n  tag: shadowed\n"}});
        REQUIRE(PHYSFS_mount("packed.zip", "assets/", 1));
        r.browser->ReloadRoot();
        const std::shared_ptr<Node> packed = r.Top("packed.zip");
        REQUIRE(packed);
        // Sorted here so that the check does not depend on the order in which the archive lists
        // its entries.
        AssetBrowser::SortLevel(packed->children);
        CHECK(NamesOf(packed) == std::vector<std::string>{"zf", "zipped.asset"});
        CHECK(ChildNamed(packed, "zf")->isFolder);
        CHECK(ChildNamed(r.Top("game"), "levels"));
        REQUIRE(PHYSFS_unmount("packed.zip"));
    }
}

TEST_CASE("Asset browser rows open, select, drag and open scenes", "[editor]")
{
    // As in the tree test, each section gets its own editor, so open states and selections do not
    // carry over.
    BrowserRun r("rows");
    r.Start();

    SECTION("a top-level row starts open, every other row closed, and states survive a rebuild")
    {
        CHECK(r.Top("game")->uiTreeNodeIconIsOpened);
        CHECK(r.Top("second")->uiTreeNodeIconIsOpened);
        CHECK_FALSE(ChildNamed(r.Top("game"), "levels")->uiTreeNodeIconIsOpened);
        // RunUiTest plays the lambda as a script while the editor draws frames, and its status
        // tells whether the script got to its end. A click on a folder row toggles it: "second"
        // closes and "levels" opens.
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###second");
            ctx.ItemClick("AssetBrowser/###game/###levels");
        }) == qx::uitest::TestStatus::Success);
        CHECK_FALSE(r.Top("second")->uiTreeNodeIconIsOpened);
        CHECK(ChildNamed(r.Top("game"), "levels")->uiTreeNodeIconIsOpened);
        r.browser->ReloadRoot();
        // The rebuilt rows have to be drawn once before their open flags and the content of the
        // open folders can be read.
        r.run.Frame();
        CHECK_FALSE(r.Top("second")->uiTreeNodeIconIsOpened);
        CHECK(r.Top("game")->uiTreeNodeIconIsOpened);
        CHECK(ChildNamed(r.Top("game"), "levels")->uiTreeNodeIconIsOpened);
        // An open state kept without its content would be of no use: the reopened folder must also
        // have been listed again.
        CHECK(ChildNamed(ChildNamed(r.Top("game"), "levels"), "a.asset"));
    }
    SECTION("the first click on a file selects it and adds its object rows in load order")
    {
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game/###m");
            ctx.ItemClick("AssetBrowser/###game/###m/###a.asset");
        }) == qx::uitest::TestStatus::Success);
        const std::shared_ptr<Node> file = ChildNamed(ChildNamed(r.Top("game"), "m"), "a.asset");
        REQUIRE(file);
        CHECK(NamesOf(file) == std::vector<std::string>{"Mat", "Other"});
        const std::shared_ptr<Object> mat = r.run.database().Load("m/a.asset$Mat", nullptr);
        // A click on a file selects the first object in it, which is Mat. The browser still
        // remembers the row by the file's address, without an id, as the checks below show.
        CHECK(r.run.editor().GetSelectedObject() == mat);
        CHECK(r.run.editor().selectedFile == "m/a.asset");
        CHECK(r.browser->lastSelectedUID == "m/a.asset");
        CHECK(r.browser->selectedAsset == file);

        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game/###m/###a.asset");
            ctx.ItemClick("AssetBrowser/###game/###m/###a.asset/###Other");
        }) == qx::uitest::TestStatus::Success);
        CHECK(r.run.editor().GetSelectedObject() == r.run.database().Load("m/a.asset$Other", nullptr));
        // For an object row the remembered address does carry the id, which tells it from the row
        // of its file.
        CHECK(r.browser->lastSelectedUID == "m/a.asset$Other");
    }
    SECTION("a file row opened without a click lists its objects, so one reference reaches an object row")
    {
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            // No click comes before this one, and "m" is still closed. The reference opens the
            // rows on its way, so the file must list its objects on being opened and not just on
            // being clicked.
            ctx.ItemClick("AssetBrowser/###game/###m/###a.asset/###Other");
        }) == qx::uitest::TestStatus::Success);
        const std::shared_ptr<Node> file = ChildNamed(ChildNamed(r.Top("game"), "m"), "a.asset");
        REQUIRE(file);
        CHECK(NamesOf(file) == std::vector<std::string>{"Mat", "Other"});
        CHECK(r.run.editor().GetSelectedObject() == r.run.database().Load("m/a.asset$Other", nullptr));
        CHECK(r.browser->lastSelectedUID == "m/a.asset$Other");
    }
    SECTION("\"find selected\" opens the closed folders down to the selection's row")
    {
        // The selection is set from code, so the browser has had no click that would have opened
        // the folders.
        r.run.editor().SetSelectedObject(r.run.database().Load("m/a.asset$Other", nullptr));
        const std::shared_ptr<Node> m = ChildNamed(r.Top("game"), "m");
        REQUIRE(m);
        CHECK_FALSE(m->uiTreeNodeIconIsOpened);
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/##menubar/find selected");
        }) == qx::uitest::TestStatus::Success);
        CHECK(m->uiTreeNodeIconIsOpened);
        const std::shared_ptr<Node> file = ChildNamed(m, "a.asset");
        REQUIRE(file);
        CHECK(NamesOf(file) == std::vector<std::string>{"Mat", "Other"});
        // The request was used up when the row was drawn; left set, it would keep asking for the
        // row on later frames.
        CHECK_FALSE(file->children[1]->selectRequested);
        // The sub-asset row is drawn, inside its open file row.
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game/###m/###a.asset/###Other");
        }) == qx::uitest::TestStatus::Success);
    }
    SECTION("a double click on a prefab opens it in the prefab editor")
    {
        // The file's first object is a GameObject and not a Scene, which is why it opens in a view
        // of its own instead of replacing the current scene.
        const std::shared_ptr<GameObject> mat = r.run.database().Load<GameObject>("m/a.asset$Mat");
        REQUIRE(mat);
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game/###m");
            ctx.ItemDoubleClick("AssetBrowser/###game/###m/###a.asset");
        }) == qx::uitest::TestStatus::Success);
        EditorUIImpl& ui = RunningUI();
        REQUIRE(ui.gameViews.size() == 1);
        // The view edits the very object the database holds, not a copy, so edits made there reach
        // the asset.
        CHECK(r.run.editor().GetEditedObject(ui.gameViews[0]->scene) == mat);
        CHECK(r.run.CurrentScene() != ui.gameViews[0]->scene);
    }
    SECTION("dragging a file row carries its object")
    {
        // Declared outside the script because the payload exists just during the drag, while the
        // checks run after it.
        std::shared_ptr<Object> carried;
        CHECK(RunUiTest(r.run, [&](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game/###levels");
            qx::uitest::ItemRef ref;
            qx::uitest::ParseRef("AssetBrowser/###game/###levels/###a.asset", ref);
            const std::vector<ImGuiID> ids = qx::uitest::ResolveRef(ref);
            // ResolveRef gives the ids along the path, and the last one is the row itself. Its
            // recorded rectangle is needed because the drag is driven by raw mouse input, with no
            // item helper.
            const qx::uitest::ItemInfo* row = ids.empty() ? nullptr : qx::uitest::FindRecordedItem(ids.back());
            if (!row)
                ctx.Fail("no row of levels/a.asset");
            const ImVec2 start((row->min.x + row->max.x) * 0.5f, (row->min.y + row->max.y) * 0.5f);
            // Each input change gets a frame of its own: ImGui has to see the pointer over the
            // row, then the press, then the movement. Done in one frame, the press would not start
            // on this row.
            ctx.engine.input.mousePos = start;
            ctx.Yield(1);
            ctx.engine.input.mouseDown[0] = true;
            ctx.Yield(1);
            // Far enough from the press to pass ImGui's drag threshold, below which a held button
            // does not start a drag.
            ctx.engine.input.mousePos = ImVec2(start.x + 40.0f, start.y + 60.0f);
            ctx.Yield(2);
            // Read while the button is still down, since the release ends the drag and its
            // payload.
            if (const DragDropPayload* payload = DragDropPayload::GetFromImgui())
                carried = payload->GetObject();
            ctx.engine.input.mouseDown[0] = false;
            ctx.Yield(2);
        }) == qx::uitest::TestStatus::Success);
        REQUIRE(carried);
        CHECK(carried == r.run.database().Load("levels/a.asset", nullptr));
    }
}

TEST_CASE("The creation dialog makes folders and scenes and refuses bad and taken names", "[editor]")
{
    BrowserRun r("create");
    r.Start();
    const std::shared_ptr<Node> game = r.Top("game");
    REQUIRE(game);

    SECTION("new folder with a name and Enter makes the folder; the same name again is refused")
    {
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            // The second argument is the mouse button: 1 is the right one, which opens the row's
            // menu. That menu then has the focus, so "$FOCUSED" reaches its entries.
            ctx.ItemClick("AssetBrowser/###game", 1);
            ctx.ItemClick("$FOCUSED/new folder");
            // Entering the value ends with Enter, which confirms the dialog, so the script needs
            // no click on "create".
            ctx.ItemInputValue("create asset/file name", "new scenes folder");
        }) == qx::uitest::TestStatus::Success);
        CHECK(fs::is_directory(r.Path("game/new scenes folder")));
        CHECK_FALSE(r.browser->addingAssetToFolder);
        CHECK(ChildNamed(r.Top("game"), "new scenes folder"));

        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game", 1);
            ctx.ItemClick("$FOCUSED/new folder");
            ctx.ItemInputValue("create asset/file name", "new scenes folder");
            // The Enter before this was already refused and left the dialog open; the button has
            // to refuse the same name too.
            ctx.ItemClick("create asset/create");
        }) == qx::uitest::TestStatus::Success);
        // This field is set while the dialog is open, so it being set shows that the refusal did
        // not close it.
        REQUIRE(r.browser->addingAssetToFolder);
        CHECK(r.browser->CheckNewName(r.browser->addingAssetToFolder, "new scenes folder", false) ==
              AssetBrowser::NameCheck::Taken);
        CHECK(DrewRed("create asset"));
        CHECK(std::string(AssetBrowser::NameCheckMessage(AssetBrowser::NameCheck::Taken)) ==
              "file with same name already exists");
        CHECK(std::string(AssetBrowser::NameCheckMessage(AssetBrowser::NameCheck::Empty)) == "file name can't be empty");
        CHECK(std::string(AssetBrowser::NameCheckMessage(AssetBrowser::NameCheck::NotValid)) == "file name is not valid");
        // Null stands for no message, so an accepted name draws no red line.
        CHECK(AssetBrowser::NameCheckMessage(AssetBrowser::NameCheck::Ok) == nullptr);
        // A free name: the line goes.
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            // Uses the dialog the refusal left open, with no new visit to the menu.
            ctx.ItemInputValue("create asset/file name", "other folder");
        }) == qx::uitest::TestStatus::Success);
        CHECK(fs::is_directory(r.Path("game/other folder")));
        CHECK_FALSE(r.browser->addingAssetToFolder);
    }
    SECTION("new Scene named level makes level.asset with game objects, selected and revealed; a double click opens it")
    {
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game", 1);
            ctx.MenuAction(qx::uitest::MenuActions::Click, "$FOCUSED/new/Scene");
            ctx.ItemInputValue("create asset/file name", "level");
        }) == qx::uitest::TestStatus::Success);
        REQUIRE(fs::is_regular_file(r.Path("game/level.asset")));
        const std::shared_ptr<Scene> scene = r.run.database().Load<Scene>("level.asset");
        REQUIRE(scene);
        // The new scene copies kTemplate, which holds one game object, so an empty scene would
        // mean the template was not found or not copied.
        CHECK_FALSE(scene->GetAllGameObjects().empty());
        CHECK(r.run.editor().GetSelectedObject() == scene);
        CHECK(r.run.editor().selectedFile == "level.asset");
        CHECK(r.browser->lastSelectedUID == "level.asset");
        const std::shared_ptr<Node> row = ChildNamed(r.Top("game"), "level.asset");
        REQUIRE(row);
        // Revealed: the row was drawn with its request, which the drawing clears.
        CHECK_FALSE(row->selectRequested);
        CHECK(r.run.database().GetAssetFilePath(r.run.editor().GetSelectedObject()) == r.browser->GetAssetUID(row));
        // Creating selects the scene but does not open it; that takes the double click below.
        CHECK(r.run.CurrentScene() != scene);

        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemDoubleClick("AssetBrowser/###game/###level.asset");
        }) == qx::uitest::TestStatus::Success);
        CHECK(r.run.CurrentScene() == scene);
        CHECK(Editor::IsInEditMode());
    }
    SECTION("a name equal to an asset's without its extension is refused for an asset only")
    {
        const std::shared_ptr<Node> levels = ChildNamed(game, "levels");
        r.browser->AddAllAssetsFromPath(levels);
        // For an asset the extension is added before comparing, so "a" becomes "a.asset", which is
        // in the folder. As a folder name "a" stays as it is and is free.
        CHECK(r.browser->CheckNewName(levels, "a", true) == AssetBrowser::NameCheck::Taken);
        CHECK(r.browser->CheckNewName(levels, "a", false) == AssetBrowser::NameCheck::Ok);
        CHECK(r.browser->CheckNewName(levels, "a.asset", false) == AssetBrowser::NameCheck::Taken);
        CHECK(r.browser->CheckNewName(levels, "new scenes folder", false) == AssetBrowser::NameCheck::Ok);
        // An empty name has a result of its own; a name of blanks is reported as not valid
        // instead, as the refusal test checks.
        CHECK(r.browser->CheckNewName(levels, "", true) == AssetBrowser::NameCheck::Empty);
    }
    SECTION("a reopened dialog shows \"file name\", selected")
    {
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game", 1);
            ctx.ItemClick("$FOCUSED/new folder");
            // This name is refused, so the dialog stays open and the text is still in newFileName
            // after closing. That makes it visible whether reopening resets the text.
            ctx.ItemInputValue("create asset/file name", "a/b");
            ctx.ItemClick("create asset/#CLOSE");
        }) == qx::uitest::TestStatus::Success);
        CHECK_FALSE(r.browser->addingAssetToFolder);
        CHECK(r.browser->newFileName == "a/b");
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game", 1);
            ctx.ItemClick("$FOCUSED/new folder");
        }) == qx::uitest::TestStatus::Success);
        CHECK(r.browser->newFileName == "file name");
        const ImGuiWindow* dialog = ImGui::FindWindowByName("create asset");
        REQUIRE(dialog);
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        // ImGui makes an item's id by hashing its label with the window's id as the seed. Equal
        // ids mean the text field has the keyboard without a click.
        CHECK(g.ActiveId == ImHashStr("file name", 0, dialog->ID));
        CHECK(g.InputTextState.ID == g.ActiveId);
        CHECK(g.InputTextState.HasSelection());
        CHECK(g.InputTextState.GetSelectionStart() == 0);
        // The selection runs from 0 to 9, the length of "file name", so the first key typed
        // replaces the whole text.
        CHECK(g.InputTextState.GetSelectionEnd() == static_cast<int>(std::string("file name").size()));
    }
}

TEST_CASE("The asset browser creates only inside its folders and deletes only what it shows", "[editor]")
{
    BrowserRun r("faults");
    r.Start();
    const std::shared_ptr<Node> game = r.Top("game");
    REQUIRE(game);

    SECTION("names that leave the folder, or are blank, are refused and nothing is created anywhere")
    {
        // Taken of the whole run folder and not just of "game": a creation from "../x" would land
        // beside "game", and it has to show up in the comparison too.
        const std::set<std::string> before = FilesBelow(r.run.folder.Path());
        for (const char* name : {"../x", "a/b", "/x", "..", ".", "a\\b", "   "})
        {
            CAPTURE(name);
            CHECK(r.browser->CheckNewName(game, name, true) == AssetBrowser::NameCheck::NotValid);
            CHECK(r.browser->CheckNewName(game, name, false) == AssetBrowser::NameCheck::NotValid);
        }
        // The length is given because the name has a zero byte inside. Read as a C string it would
        // end after "a" and look like a good name.
        CHECK(r.browser->CheckNewName(game, std::string_view("a\0b", 3), false) == AssetBrowser::NameCheck::NotValid);
        CHECK(r.browser->CheckNewName(game, "new scenes folder", false) == AssetBrowser::NameCheck::Ok);
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game", 1);
            ctx.ItemClick("$FOCUSED/new folder");
            // The loop also shows that the dialog survives each refusal: had one name been
            // accepted, the dialog would have closed and the next input would find no field.
            for (const char* name : {"../x", "a/b", "/x", "..", "   "})
                ctx.ItemInputValue("create asset/file name", name);
            // Checked while the last refused name is still shown, before the dialog is closed.
            if (!DrewRed("create asset"))
                ctx.Fail("no red line for a refused name");
            ctx.ItemClick("create asset/#CLOSE");
            ctx.ItemClick("AssetBrowser/###game", 1);
            // The same names again for an asset, since folders and assets are created in different
            // ways.
            ctx.MenuAction(qx::uitest::MenuActions::Click, "$FOCUSED/new/Scene");
            for (const char* name : {"../x", "a/b", "/x", "..", "   "})
                ctx.ItemInputValue("create asset/file name", name);
            ctx.ItemClick("create asset/#CLOSE");
        }) == qx::uitest::TestStatus::Success);
        CHECK(FilesBelow(r.run.folder.Path()) == before);
        // An absolute path would leave the run folder, where the snapshot cannot see it, so the
        // root is checked apart, with and without the extension.
        CHECK_FALSE(fs::exists("/x"));
        CHECK_FALSE(fs::exists("/x.asset"));
    }
    SECTION("a file made on disk after the listing is refused and keeps its bytes")
    {
        // Written after Start listed the folder, so the tree does not know the file. A check
        // against the rows alone would accept the name and overwrite it.
        r.run.folder.WriteFile("game/late.asset", "# mine\nGameObject$1:\n  tag: late\n");
        const std::string bytes = r.run.folder.ReadFile("game/late.asset");
        CHECK_FALSE(ChildNamed(game, "late.asset"));
        CHECK(r.browser->CheckNewName(game, "late", true) == AssetBrowser::NameCheck::Taken);
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game", 1);
            ctx.MenuAction(qx::uitest::MenuActions::Click, "$FOCUSED/new/Scene");
            ctx.ItemInputValue("create asset/file name", "late");
        }) == qx::uitest::TestStatus::Success);
        CHECK(r.browser->addingAssetToFolder);
        // A refused creation might still have left an object marked for saving. Saving everything
        // now would bring that out in the bytes compared next.
        r.run.editor().SaveAllDirty();
        CHECK(r.run.folder.ReadFile("game/late.asset") == bytes);
        // A folder of that name is refused the same way, and so is a link to nothing.
        fs::create_directories(r.Path("game/lateFolder"));
        CHECK(r.browser->CheckNewName(game, "lateFolder", false) == AssetBrowser::NameCheck::Taken);
        // The target "game/nowhere" does not exist. A test that follows links would call the name
        // free, so the link itself has to be looked at.
        fs::create_symlink(r.Path("game/nowhere"), r.Path("game/dangling"));
        CHECK(r.browser->CheckNewName(game, "dangling", false) == AssetBrowser::NameCheck::Taken);
    }
    SECTION("an asset path another mount provides is refused")
    {
        // The game folder has no "only.asset", but both mounts share one address space, so a
        // second file would have the same address as the one in "second".
        CHECK(r.browser->CheckNewName(game, "only", true) == AssetBrowser::NameCheck::Taken);
        CHECK(r.browser->CheckNewName(r.Top("second"), "only", true) == AssetBrowser::NameCheck::Taken);
        // Folders are held to the same rule: "levels" exists in the game mount, so the other mount
        // may not add one.
        CHECK(r.browser->CheckNewName(r.Top("second"), "levels", false) == AssetBrowser::NameCheck::Taken);
        CHECK(r.browser->CheckNewName(r.Top("second"), "fresh", true) == AssetBrowser::NameCheck::Ok);
    }
    SECTION("delete on a sub-asset row asks with the file's path and deletes the file; its edits are not saved back")
    {
        const std::shared_ptr<Object> mat = r.run.database().Load("m/a.asset$Mat", nullptr);
        REQUIRE(mat);
        // Marks the file in both ways, by object and by path, so that the check after deletion
        // covers the two lists IsMarked reads.
        Editor::SetDirty(mat);
        Editor::SetDirty(std::string_view("m/a.asset"));
        REQUIRE(r.IsMarked("m/a.asset"));
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game/###m");
            ctx.ItemClick("AssetBrowser/###game/###m/###a.asset");
            ctx.ItemClick("AssetBrowser/###game/###m/###a.asset/###Mat", 1);
            ctx.ItemClick("$FOCUSED/delete");
        }) == qx::uitest::TestStatus::Success);
        REQUIRE(r.browser->deletingAsset);
        // The dialog remembers the object row that was clicked, yet the path it works with is the
        // whole file's.
        CHECK(r.browser->deletingAsset->localId == "Mat");
        CHECK(r.browser->deletingAsset->pathInMountDir == "assets/m/a.asset");
        // Capturing starts after the menu steps, so the count covers the deletion alone.
        qxtest::LogCapture log;
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) { ctx.ItemClick("delete asset/Delete"); }) ==
              qx::uitest::TestStatus::Success);
        CHECK(log.CountExact("deleted asset") == 1);
        CHECK_FALSE(r.browser->deletingAsset);
        CHECK_FALSE(fs::exists(r.Path("game/m/a.asset")));
        CHECK_FALSE(r.IsMarked("m/a.asset"));
        // Listing again shows that the row does not come back from disk. The folder "m" stays,
        // although it is now empty.
        r.browser->AddAllAssetsFromPath(ChildNamed(r.Top("game"), "m"));
        CHECK(ChildNamed(r.Top("game"), "m"));
        CHECK_FALSE(ChildNamed(ChildNamed(r.Top("game"), "m"), "a.asset"));
        // An edit still marked would write the deleted file back at this point.
        CHECK(r.run.editor().SaveAllDirty());
        CHECK_FALSE(fs::exists(r.Path("game/m/a.asset")));
        // Looks for the mount path taken as a host path: a save that no longer found the file's
        // mount could have written it there.
        CHECK_FALSE(fs::exists(r.Path("assets/m/a.asset")));
        // A later edit marks the file again, as any edit does.
        Editor::SetDirty(mat);
        // The test still holds the object, and the database still gives its path, so deleting the
        // file does not stop later edits from being recorded.
        CHECK(r.IsMarked("m/a.asset"));
    }
    SECTION("deleting a file that is already gone logs the failure and closes the dialog")
    {
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game/###levels");
            ctx.ItemClick("AssetBrowser/###game/###levels/###a.asset", 1);
            ctx.ItemClick("$FOCUSED/delete");
        }) == qx::uitest::TestStatus::Success);
        REQUIRE(r.browser->deletingAsset);
        // Shows that the file is there with content until the next line, so the failure comes from
        // that removal and not from a wrong path.
        CHECK(r.run.folder.ReadFile("game/levels/a.asset").size() > 0);
        // Removed behind the open dialog, which has already passed all its own steps except the
        // deletion.
        fs::remove(r.Path("game/levels/a.asset"));
        qxtest::LogCapture log;
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) { ctx.ItemClick("delete asset/Delete"); }) ==
              qx::uitest::TestStatus::Success);
        CHECK(log.Count(LogLevel::Error, "failed to delete asset") == 1);
        // Closing on failure matters: otherwise the dialog would stay on a file that can no longer
        // be deleted.
        CHECK_FALSE(r.browser->deletingAsset);
    }
    SECTION("Cancel keeps the file")
    {
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("AssetBrowser/###game/###levels");
            ctx.ItemClick("AssetBrowser/###game/###levels/###a.asset", 1);
            ctx.ItemClick("$FOCUSED/delete");
            ctx.ItemClick("delete asset/Cancel");
        }) == qx::uitest::TestStatus::Success);
        CHECK_FALSE(r.browser->deletingAsset);
        CHECK(fs::exists(r.Path("game/levels/a.asset")));
    }
    SECTION("the empty-space menu creates nothing, and \"other\" shows no abstract class")
    {
        // Both flags start at the opposite of what is expected, so a script that ends before its
        // lookups fails the checks instead of passing them.
        bool sawLight = true;
        bool sawPointLight = false;
        CHECK(RunUiTest(r.run, [&](qx::uitest::TestContext& ctx) {
            const ImGuiWindow* window = ImGui::FindWindowByName("AssetBrowser");
            if (!window)
                ctx.Fail("no AssetBrowser window");
            // A point low in the window, under the last row. With the place and size Start sets,
            // that is x = 10 + 200 = 210 and y = 30 + 600 - 20 = 610.
            ctx.engine.input.mousePos = ImVec2(window->Pos.x + 200.0f, window->Pos.y + window->Size.y - 20.0f);
            ctx.Yield(1);
            // No item lies there to click, so the right button is pressed and released by hand,
            // with a frame in between for ImGui to see the press.
            ctx.engine.input.mouseDown[1] = true;
            ctx.Yield(1);
            ctx.engine.input.mouseDown[1] = false;
            ctx.Yield(2);
            ctx.ItemClick("$FOCUSED/new folder");
            ctx.ItemClick("$FOCUSED/new");
            ctx.Yield(2);
        }) == qx::uitest::TestStatus::Success);
        CHECK_FALSE(r.browser->addingAssetToFolder);

        CHECK(RunUiTest(r.run, [&](qx::uitest::TestContext& ctx) {
            // The clicks above may leave the menu open, and it would catch the next right click.
            // Escape is held for one frame and then let go.
            ctx.engine.input.keysDown = {ImGuiKey_Escape};
            ctx.Yield(1);
            ctx.engine.input.keysDown.clear();
            ctx.Yield(1);
            ctx.ItemClick("AssetBrowser/###game", 1);
            ctx.MenuAction(qx::uitest::MenuActions::Click, "$FOCUSED/new/other");
            const ImGuiContext& g = *ImGui::GetCurrentContext();
            // The popup opened last is at the end of the stack, which here is the submenu "other".
            // Its entries are looked up by their label hashed with that window's id.
            const ImGuiWindow* other = g.OpenPopupStack.Size > 0 ? g.OpenPopupStack.back().Window : nullptr;
            if (!other)
                ctx.Fail("the menu \"other\" did not open");
            sawLight = qx::uitest::FindRecordedItem(ImHashStr("Light", 0, other->ID)) != nullptr;
            sawPointLight = qx::uitest::FindRecordedItem(ImHashStr("PointLight", 0, other->ID)) != nullptr;
        }) == qx::uitest::TestStatus::Success);
        // "Light" is the abstract class and must be left out, while "PointLight" must be there.
        // The second check also shows that the lookup works, so a missing "Light" means something.
        CHECK_FALSE(sawLight);
        CHECK(sawPointLight);
    }
    SECTION("a class that makes no object logs the failure and creates nothing")
    {
        // A precondition: if the class could be made after all, the rest of the section would test
        // nothing.
        REQUIRE_FALSE(AbMadeWithArguments::TypeOf()->MakeShared());
        qxtest::LogCapture log;
        // Opens the dialog by setting its state directly, without the menus. The folder, the type
        // and the choice between asset and folder belong together, so all three are set.
        r.browser->addingAssetToFolder = game;
        r.browser->addingAssetType = AbMadeWithArguments::TypeOf();
        r.browser->addingFolderToFolder = false;
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            // Gives the dialog frames to appear in before the script looks for its field.
            ctx.Yield(2);
            ctx.ItemInputValue("create asset/file name", "nothing");
        }) == qx::uitest::TestStatus::Success);
        CHECK(log.Count(LogLevel::Error, "failed to create object of type 'AbMadeWithArguments'") == 1);
        CHECK_FALSE(r.browser->addingAssetToFolder);
        CHECK(r.run.editor().SaveAllDirty());
        CHECK_FALSE(fs::exists(r.Path("game/nothing.asset")));
        // The database must not know the address either: a tree left there would make the asset
        // seem to exist without a file.
        CHECK(r.run.database().GetOriginalSerializedAssetTree("nothing.asset") == nullptr);
    }
    SECTION("a folder that cannot be made logs the failure and closes the dialog")
    {
        // A plain file where the folder's directory was: no one can create inside it.
        const std::shared_ptr<Node> empty = ChildNamed(game, "empty");
        REQUIRE(empty);
        // Removes the directory, which works because it is empty, so a plain file can take its
        // name. The node in the tree still says it is a folder.
        fs::remove(r.Path("game/empty"));
        r.run.folder.WriteFile("game/empty", "not a folder");
        qxtest::LogCapture log;
        r.browser->addingAssetToFolder = empty;
        r.browser->addingFolderToFolder = true;
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            ctx.Yield(2);
            ctx.ItemInputValue("create asset/file name", "inside");
        }) == qx::uitest::TestStatus::Success);
        // The message holds the host path, the mount's folder followed by the path inside it,
        // which tells this failure from the one in the read-only folder below.
        CHECK(log.Count(LogLevel::Error, "Failed to open/create 'game/empty/inside'") == 1);
        CHECK_FALSE(r.browser->addingAssetToFolder);
        // Root may write regardless of the permission bits, so the creation would succeed there
        // and the check would fail.
        if (geteuid() != 0)
        {
            // A read-only parent, where the permission is honoured.
            fs::create_directories(r.Path("game/ro"));
            // The folder was made after the listing, so the tree has to be rebuilt before a node
            // exists to open the dialog on.
            r.browser->ReloadRoot();
            r.run.Frame();
            REQUIRE(ChildNamed(r.Top("game"), "ro"));
            // Leaves reading and entering allowed and takes away writing, so the folder can be
            // listed but nothing can be made in it.
            REQUIRE(chmod(r.Path("game/ro").c_str(), 0555) == 0);
            r.browser->addingAssetToFolder = ChildNamed(r.Top("game"), "ro");
            r.browser->addingFolderToFolder = true;
            CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
                ctx.ItemInputValue("create asset/file name", "inside");
            }) == qx::uitest::TestStatus::Success);
            // Given back before the checks, so the folder is writable again whatever they find.
            chmod(r.Path("game/ro").c_str(), 0755);
            // The same capture is still running and also holds the first failure; the path in the
            // text keeps the two counts apart.
            CHECK(log.Count(LogLevel::Error, "Failed to open/create 'game/ro/inside'") == 1);
            CHECK_FALSE(r.browser->addingAssetToFolder);
        }
    }
}
