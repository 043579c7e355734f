// The editor's structural edits of game objects: each creation, re-parenting and deletion is
// one undo step on the scene or prefab asset, re-parenting keeps the world pose, and objects
// of the edited prefab's root or inherited from a prefab are not deleted.

#include "UndoableEditSupport.h"

#include "editor/EditorUIUtils.h"
#include "editor/PrefabEditorComponent.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace undo_tests;

namespace
{
/// A root moved, turned and scaled with a child, and two roots with equal world poses.
const std::string kLevel = "Scene$1:\n"
                           "  gameObjects: [$2, $6, $8]\n"
                           "GameObject$2:\n"
                           "  tag: root\n"
                           "  components: [$3]\n"
                           "  children: [$4]\n"
                           "Transform$3:\n"
                           "  pos: [1, 2, 3]\n"
                           "  euler: [0.3, 0.5, 0.7]\n"
                           "  scale: [2, 3, 4]\n"
                           "GameObject$4:\n"
                           "  tag: child\n"
                           "  components: [$5]\n"
                           "Transform$5:\n"
                           "  pos: [1, 1, 1]\n"
                           "GameObject$6:\n"
                           "  tag: left\n"
                           "  components: [$7]\n"
                           "  children: [$10]\n"
                           "Transform$7:\n"
                           "  pos: [5, 0, 0]\n"
                           "GameObject$8:\n"
                           "  tag: right\n"
                           "  components: [$9]\n"
                           "Transform$9:\n"
                           "  pos: [5, 0, 0]\n"
                           "GameObject$10:\n"
                           "  tag: passenger\n"
                           "  components: [$11]\n"
                           "Transform$11:\n"
                           "  pos: [0, 1, 0]\n";

/// A prefab: a crate with a transform and a lid child.
const std::string kPrefab = "GameObject$1:\n"
                            "  tag: crate\n"
                            "  components: [$2]\n"
                            "  children: [$3]\n"
                            "Transform$2:\n"
                            "  pos: [0, 0, 0]\n"
                            "GameObject$3:\n"
                            "  tag: lid\n"
                            "  components: [$4]\n"
                            "Transform$4: {}\n";

/// The level and the prefab loaded; the level's scene started in edit mode.
struct Files
{
    // Both files are written before the first Load, and the objects are then fetched by path and
    // id. The tests therefore hold the very instances the scene runs with, which the GetScene
    // check after Init confirms for the child.
    explicit Files(EditWorkspace& inW, bool editMode = true)
        : w(inW)
    {
        EditWorkspace::Write("level.asset", kLevel);
        EditWorkspace::Write("prefab.asset", kPrefab);
        scene = w.database.Load<Scene>("level.asset");
        root = w.database.Load<GameObject>("level.asset$2");
        child = w.database.Load<GameObject>("level.asset$4");
        left = w.database.Load<GameObject>("level.asset$6");
        right = w.database.Load<GameObject>("level.asset$8");
        passenger = w.database.Load<GameObject>("level.asset$10");
        prefab = w.database.Load<GameObject>("prefab.asset$1");
        lid = w.database.Load<GameObject>("prefab.asset$3");
        REQUIRE(scene);
        REQUIRE(root);
        REQUIRE(child);
        REQUIRE(passenger);
        REQUIRE(prefab);
        REQUIRE(lid);
        scene->Init(editMode);
        REQUIRE(child->GetScene() == scene);
    }
    // Catch2's REQUIRE throws when it fails, so ending the scene in the destructor stops it even
    // when a test body breaks off halfway.
    ~Files() { scene->Term(); }
    // A copy would call Term on the same scene a second time.
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // Held by reference, so the workspace has to be declared before the Files object: locals are
    // destroyed in reverse order, and Term must run while the workspace still exists.
    EditWorkspace& w;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> root, child, left, right, passenger, prefab, lid;
};

bool Near(const qx::Vector3& a, const qx::Vector3& b) { return qx::Vector3::Distance(a, b) < 1e-4f; }

/// True when a and b turn the same way (q and -q alike).
bool SameRotation(const qx::Quaternion& a, const qx::Quaternion& b)
{
    // For unit quaternions the dot product is the cosine of half the angle between them. The inner
    // fabs folds -1 onto 1, so the identity against its negation gives 1 - 1 = 0. The tolerance
    // lets through a turn of about 0.028 radians, or 1.6 degrees. Inputs clearly off unit length
    // fail even when equal: length 2 gives a dot product of 4.
    return std::fabs(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) - 1.0f) < 1e-4f;
}
} // namespace

TEST_CASE("Each structural edit is one undo step giving back the asset's tree, and one redo the edited one", "[editor]")
{
    struct Row
    {
        // The row's file is the asset whose entries are compared around the edit, so it has to
        // name the one the edit writes to: level.asset for scene edits, prefab.asset for edits
        // inside the prefab.
        const char* name;
        const char* file;
        std::function<void(Files&)> edit;
    };
    const Row rows[] = {
        {"a new object in the scene, with its Transform", "level.asset",
         [](Files& f) {
             const auto go = EditorUIUtils::AddNewGameObjectToScene(f.scene);
             REQUIRE(go);
             CHECK(go->GetComponent<Transform>());
             CHECK(go->GetScene() == f.scene);
             CHECK(f.w.database.GetAssetFilePath(go) == "level.asset");
         }},
        {"a new object in the prefab, without components", "prefab.asset",
         [](Files& f) {
             // The scene variant above gives its new object a Transform; the prefab variant adds
             // none, so code that goes on to place the object cannot count on one.
             const auto go = EditorUIUtils::AddNewGameObjectToPrefab(f.prefab);
             REQUIRE(go);
             CHECK(go->GetComponents().empty());
             CHECK(go->GetParent() == f.prefab);
             CHECK(f.w.database.GetAssetFilePath(go) == "prefab.asset");
         }},
        {"a prefab instance at the scene's root", "level.asset",
         [](Files& f) {
             const auto go = EditorUIUtils::AddPrefabInstanceToScene(f.scene, f.prefab, nullptr);
             REQUIRE(go);
             CHECK_FALSE(go->GetParent());
             // The link back to the prefab is kept as the serialization parent. It is separate
             // from the scene parent, which is null here because the instance sits at the root.
             CHECK(f.w.database.GetSerializationParent(go) == f.prefab);
         }},
        {"a prefab instance under a parent", "level.asset",
         [](Files& f) {
             const auto go = EditorUIUtils::AddPrefabInstanceToScene(f.scene, f.prefab, f.left);
             REQUIRE(go);
             CHECK(go->GetParent() == f.left);
         }},
        {"a prefab instance inside a prefab", "prefab.asset",
         [](Files& f) {
             // Source and target share one asset here: the crate is instanced under its own lid,
             // so the new entries must land in prefab.asset.
             const auto go = EditorUIUtils::AddPrefabInstanceToPrefab(f.prefab, f.lid);
             REQUIRE(go);
             CHECK(go->GetParent() == f.lid);
             CHECK(f.w.database.GetAssetFilePath(go) == "prefab.asset");
         }},
        {"a child deleted in edit mode", "level.asset",
         [](Files& f) {
             // The shared pointer in Files keeps the object alive after its removal, which is what
             // allows the checks below to look at it. It must have lost its parent, its scene and
             // its place in the database, where an empty UID means it is no longer registered.
             REQUIRE(EditorUIUtils::RemoveGameObjectFromScene(f.child));
             CHECK_FALSE(f.child->GetParent());
             CHECK_FALSE(f.child->GetScene());
             CHECK(f.w.database.GetAssetUID(f.child).empty());
         }},
        {"a child moved to the root", "level.asset", [](Files& f) { EditorUIUtils::SetParent(f.child, nullptr); }},
    };
    for (const Row& row : rows)
    {
        // The section name is built at run time from the row. Catch2 reruns the test case for each
        // such section, so a failing row is reported by name and does not stop the others.
        DYNAMIC_SECTION(row.name)
        {
            // A workspace of its own gives the row an empty undo history. The CanUndoOneAction
            // check below relies on that: if nothing is left after one undo, the edit made exactly
            // one step.
            EditWorkspace w("objutils");
            Files f(w);
            const std::vector<std::string> before = SortedEntries(w.database, row.file);
            row.edit(f);
            // Sorted: an undone removal puts its entries back at the end of the file.
            const std::vector<std::string> after = SortedEntries(w.database, row.file);
            // Guards the comparisons that follow: with an edit that changed nothing, undo and redo
            // would match their snapshots without proving anything.
            CHECK(after != before);
            // An edit may mark either a file path or single objects, so the two counts are added
            // and one mark of either kind is enough.
            CHECK(w.editor.dirtyPaths.count(row.file) + w.editor.dirtyObjs.size() > 0);
            REQUIRE(w.undo.UndoOneAction());
            CHECK(SortedEntries(w.database, row.file) == before);
            CHECK_FALSE(w.undo.CanUndoOneAction());
            REQUIRE(w.undo.RedoOneAction());
            // Redo must give the same entries as the edit itself, so a created object has to come
            // back under its old id and not a newly drawn one.
            CHECK(SortedEntries(w.database, row.file) == after);
            CHECK_FALSE(w.undo.CanRedoOneAction());
        }
    }
}

TEST_CASE("Re-parenting keeps the world pose and records the transform only where it was restored", "[editor]")
{
    EditWorkspace w("reparent");
    Files f(w);
    // Fetched before the moves so that the same transforms can be read before and after them.
    // Catch2 runs the case from the top for each section, so each starts with the level as
    // written.
    const auto childTransform = f.child->GetComponent<Transform>();
    const auto passengerTransform = f.passenger->GetComponent<Transform>();

    SECTION("to the current parent: no undo step, nothing marked")
    {
        // Cleared first, so that the check at the end answers for the two SetParent calls alone
        // and not for marks left by the setup.
        w.editor.dirtyPaths.clear();
        w.editor.dirtyObjs.clear();
        EditorUIUtils::SetParent(f.child, f.root);
        // A null parent stands for the scene's root list. The object tagged left is already there,
        // so this is as much a move to the current place as the call above.
        EditorUIUtils::SetParent(f.left, nullptr);
        CHECK(w.Actions() == 0);
        CHECK_FALSE(w.editor.HasUnsavedFiles());
    }
    SECTION("out of a moved, turned and scaled parent, and back under it")
    {
        // The expected pose is read from the engine before the move instead of being worked out by
        // hand from the root's position, turn and uneven scale (2, 3, 4).
        const qx::Vector3 position = childTransform->GetPosition();
        const qx::Quaternion rotation = childTransform->GetRotation();
        const qx::Vector3 scale = childTransform->GetMatrix().ScaleVector3D();
        EditorUIUtils::SetParent(f.child, nullptr);
        CHECK_FALSE(f.child->GetParent());
        CHECK(Near(childTransform->GetPosition(), position));
        CHECK(SameRotation(childTransform->GetRotation(), rotation));
        CHECK(Near(childTransform->GetMatrix().ScaleVector3D(), scale));
        // In the level text this Transform holds just a pos. With the parent gone, the turn and
        // scale it used to inherit must be in its own fields, so euler and scale have to appear in
        // the entry as well.
        const std::string entry = w.Entry(childTransform);
        CHECK(entry.find("pos:") != std::string::npos);
        CHECK(entry.find("euler:") != std::string::npos);
        CHECK(entry.find("scale:") != std::string::npos);
        // The scene's root list began as $2, $6, $8 and must now name the child too; otherwise the
        // saved file would lose track of it.
        CHECK(w.Entry(f.scene).find("$4") != std::string::npos);

        EditorUIUtils::SetParent(f.child, f.root);
        CHECK(f.child->GetParent() == f.root);
        CHECK(Near(childTransform->GetPosition(), position));
        CHECK(SameRotation(childTransform->GetRotation(), rotation));
        // Going back under the root has to undo the conversion: the world pose is kept again,
        // which brings the local position back to the (1, 1, 1) of the level text, within the
        // tolerance.
        CHECK(Near(childTransform->GetLocalPosition(), qx::Vector3(1.0f, 1.0f, 1.0f)));

        // Two steps, each taken back alone.
        REQUIRE(w.undo.UndoOneAction());
        CHECK_FALSE(f.child->GetParent());
        CHECK(Near(childTransform->GetPosition(), position));
        REQUIRE(w.undo.UndoOneAction());
        CHECK(f.child->GetParent() == f.root);
        // An exact text comparison, stricter than Near: undo has to put the recorded values back.
        // A position recomputed through the parent's matrix could come out as 0.99999 and would
        // fail here.
        CHECK(w.Tree("level.asset") == kLevel);
    }
    SECTION("between parents with equal world poses: the lists only")
    {
        // Both parents stand at (5, 0, 0) without turn or scale, so the passenger's local (0, 1,
        // 0) means the world position (5, 1, 0) under either. Its local values stay right after
        // the move, and its entry must not change by a single character.
        const std::string transformEntry = w.Entry(passengerTransform);
        const qx::Vector3 position = passengerTransform->GetPosition();
        EditorUIUtils::SetParent(f.passenger, f.right);
        CHECK(f.passenger->GetParent() == f.right);
        CHECK(Near(passengerTransform->GetPosition(), position));
        CHECK(w.Entry(passengerTransform) == transformEntry);
        // The id has to leave one children list and enter the other in the same edit; in both
        // lists, the object would have two parents after loading.
        CHECK(w.Entry(f.right).find("$10") != std::string::npos);
        CHECK(w.Entry(f.left).find("$10") == std::string::npos);
    }
}

TEST_CASE("Deletion is refused for the edited prefab's root, inherited children and objects outside scenes", "[editor]")
{
    EditWorkspace w("delete");
    Files f(w);

    SECTION("plain objects and owned children can go; a prefab instance's parts cannot")
    {
        CHECK(EditorUIUtils::CanDeleteGameObject(f.root));
        CHECK(EditorUIUtils::CanDeleteGameObject(f.child));
        CHECK_FALSE(EditorUIUtils::CanDeleteGameObject(nullptr));
        const auto instance = EditorUIUtils::AddPrefabInstanceToScene(f.scene, f.prefab, nullptr);
        REQUIRE(instance);
        // Checked with REQUIRE because the next line indexes the first child. The prefab's crate
        // has one child, the lid, so its instance must have one too.
        REQUIRE(instance->GetDirectChildren().size() == 1);
        const auto inheritedLid = instance->GetDirectChildren()[0];
        CHECK(EditorUIUtils::CanDeleteGameObject(instance));
        // The instance belongs to the level, but its lid comes from the prefab, so removing the
        // lid has to be done in the prefab.
        CHECK_FALSE(EditorUIUtils::CanDeleteGameObject(inheritedLid));
        CHECK(EditorUIUtils::IsPrefabOwned(inheritedLid));
        // Adding the instance above is itself a recorded edit, so the refusal is measured against
        // the count and tree taken here and not against zero.
        const size_t actions = w.Actions();
        const std::string tree = w.Tree("level.asset");
        CHECK_FALSE(EditorUIUtils::RemoveGameObjectFromScene(inheritedLid));
        CHECK(inheritedLid->GetParent() == instance);
        CHECK(w.Actions() == actions);
        CHECK(w.Tree("level.asset") == tree);
    }
    SECTION("objects in no scene are not removed")
    {
        // The lid was loaded from the prefab file, and in this section no scene has taken it in.
        // The call must return false without detaching it from the crate or recording a step.
        CHECK_FALSE(EditorUIUtils::RemoveGameObjectFromScene(f.lid));
        CHECK_FALSE(EditorUIUtils::RemoveGameObjectFromScene(nullptr));
        CHECK(f.lid->GetParent() == f.prefab);
        CHECK(w.Actions() == 0);
    }
    SECTION("in a prefab-editing scene the prefab's root stays, its own child can go")
    {
        // A prefab-editing scene built by hand: a marker object, with the known tag and a
        // component naming the prefab, stands beside the prefab itself. GetEditedObject must find
        // the prefab from these.
        auto editing = std::make_shared<Scene>();
        auto marker = std::make_shared<GameObject>();
        marker->tag = PrefabEditorComponent::kMarkerTag;
        marker->AddComponent<PrefabEditorComponent>()->editedPrefab = f.prefab;
        editing->AddGameObject(marker);
        editing->AddGameObject(f.prefab);
        editing->Init(true);
        CHECK(w.editor.GetEditedObject(editing) == f.prefab);
        CHECK_FALSE(EditorUIUtils::CanDeleteGameObject(f.prefab));
        // This lid is the prefab's own child, not one inherited through an instance, so unlike the
        // inherited lid in the first section it may be deleted.
        CHECK(EditorUIUtils::CanDeleteGameObject(f.lid));
        // Files ends just its own scene, so this one is ended by hand. The checks since Init are
        // CHECKs, which do not throw, so a failed one still reaches this line.
        editing->Term();
    }
}

TEST_CASE("A deletion in play mode leaves the asset database alone", "[editor]")
{
    EditWorkspace w("playdelete");
    EditWorkspace::Write("level.asset", kLevel);
    const auto stored = w.database.Load<Scene>("level.asset");
    REQUIRE(stored);
    // Play runs on a copy. The stored scene is never started, which leaves it as the reference for
    // the checks below.
    const auto running = Object::Instantiate(stored);
    REQUIRE(running);
    running->Init(false);
    // Looked up by tag inside the copy, because loading level.asset$2 would give the stored object
    // instead of the running one.
    const auto root = running->FindGameObjectByTag("root");
    REQUIRE(root);
    REQUIRE(root->GetDirectChildren().size() == 1);
    const auto child = root->GetDirectChildren()[0];
    // The stored counterpart of the deleted child. It must stay registered under its file although
    // its running copy is gone.
    const auto storedChild = w.database.Load<GameObject>("level.asset$4");
    REQUIRE(EditorUIUtils::RemoveGameObjectFromScene(child));
    CHECK_FALSE(child->GetScene());
    CHECK(root->GetDirectChildren().empty());
    CHECK(w.Tree("level.asset") == kLevel);
    CHECK(w.database.GetAssetFilePath(storedChild) == "level.asset");
    CHECK(w.editor.dirtyPaths.empty());
    // Saving with nothing marked must succeed and leave the file on disk as written, which would
    // show a deletion that had leaked into the asset unnoticed.
    CHECK(w.editor.SaveAllDirty());
    CHECK(EditWorkspace::Read("level.asset") == kLevel);
    running->Term();
}
