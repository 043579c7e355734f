// The structural edits as undo steps: components added with their requirements and removed
// when nothing requires them, game objects removed with what they own, objects added to
// asset files and redone under the same id, copies between objects, creation hints, edits of
// play-mode copies, new scenes started from the empty-scene template, and the editor's class
// attributes.

#include "UndoableEditSupport.h"

#include "editor/EditorUtils.h"
#include "lighting/Light.h"
#include "scene/AbstractClassAttribute.h"
#include "scene/AssetBrowserCreatableAttribute.h"
#include "scene/CustomInspectorAttribute.h"
#include "scene/GameObject.h"
#include "scene/RequireComponentAttribute.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

#include <algorithm>

using namespace undo_tests;
using editor_utils::VarInfo;
namespace execute = editor_utils::undoable_actions::execute;

namespace
{
/// A scene of one game object with a transform and a child with a transform, a UaInnerComp
/// and a probe, in the emitter's own style.
const std::string kLevel = "Scene$1:\n"
                           "  gameObjects: [$2]\n"
                           "GameObject$2:\n"
                           "  tag: root\n"
                           "  components: [$3]\n"
                           "  children: [$4]\n"
                           "Transform$3: {}\n"
                           "GameObject$4:\n"
                           "  tag: child\n"
                           "  components: [$5, $6, $7]\n"
                           "Transform$5: {}\n"
                           "UaInnerComp$6:\n"
                           "  value: 4\n"
                           "Probe$7: {}\n";

/// The type names of a game object's components, in order.
std::vector<std::string> ComponentTypes(const std::shared_ptr<GameObject>& gameObject)
{
    std::vector<std::string> names;
    // A null entry is named too, so a lost component shows up in a comparison instead of crashing
    // the test.
    for (const std::shared_ptr<Component>& component : gameObject->GetComponents())
        names.emplace_back(component ? component->GetType()->GetName() : "<null>");
    return names;
}

/// The level loaded from its file, with its root and child game objects.
struct Level
{
    explicit Level(EditWorkspace& w)
    {
        // The file has to be on disk before the loads below, which pick the scene by type and the
        // two game objects by the id after the dollar sign.
        EditWorkspace::Write("level.asset", kLevel);
        scene = w.database.Load<Scene>("level.asset");
        root = w.database.Load<GameObject>("level.asset$2");
        child = w.database.Load<GameObject>("level.asset$4");
        REQUIRE(scene);
        REQUIRE(root);
        REQUIRE(child);
        // Tests below take components by position, 1 for the UaInnerComp and 2 for the probe, so
        // the order is settled here first.
        REQUIRE(ComponentTypes(child) == std::vector<std::string>{"Transform", "UaInnerComp", "Probe"});
    }
    // These pointers keep the objects alive after they leave the database, so tests can ask a
    // removed object for its address.
    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> root;
    std::shared_ptr<GameObject> child;
};
} // namespace

TEST_CASE("Components are added with what they require and removed unless required", "[editor]")
{
    EditWorkspace w("components");
    Level level(w);
    // The printed tree matches the file's text exactly, so later checks can compare with kLevel to
    // prove that nothing changed or that an undo was complete.
    REQUIRE(w.Tree("level.asset") == kLevel);

    SECTION("a chain of three requirements adds all three, innermost first; one undo removes them")
    {
        // UaOuterComp needs UaMidComp, which needs UaInnerComp. The root has only a transform, so
        // the whole chain is added, and the call returns the component asked for.
        const auto outer = EditorUtils::AddComponent<UaOuterComp>(level.root);
        REQUIRE(outer);
        CHECK(ComponentTypes(level.root) == std::vector<std::string>{"Transform", "UaInnerComp", "UaMidComp", "UaOuterComp"});
        for (const std::shared_ptr<Component>& component : level.root->GetComponents())
            CHECK(w.Entry(component) != "<none>");
        CHECK(w.editor.dirtyPaths.count("level.asset") == 1);
        REQUIRE(w.undo.UndoOneAction());
        CHECK(ComponentTypes(level.root) == std::vector<std::string>{"Transform"});
        CHECK(w.Tree("level.asset") == kLevel);
        // The test still holds the component, but undo has taken its address away: being alive and
        // being in an asset are separate things.
        CHECK(w.database.GetAssetUID(outer).empty());
        // Nothing is left to undo, which proves that the three additions were a single step.
        CHECK_FALSE(w.undo.UndoOneAction());
        REQUIRE(w.undo.RedoOneAction());
        CHECK(ComponentTypes(level.root) == std::vector<std::string>{"Transform", "UaInnerComp", "UaMidComp", "UaOuterComp"});
        // Redo puts back the very object the first call returned and does not build another, so
        // pointers held from before stay useful.
        CHECK(w.database.GetAssetFilePath(outer) == "level.asset");
    }
    SECTION("a requirement already met adds the one component")
    {
        REQUIRE(EditorUtils::AddComponent<UaMidComp>(level.child));
        // The child already has a UaInnerComp, which is neither added again nor moved; the new
        // component goes to the end, after the probe.
        CHECK(ComponentTypes(level.child) == std::vector<std::string>{"Transform", "UaInnerComp", "Probe", "UaMidComp"});
    }
    SECTION("abstract classes and classes that are no components give null and record nothing")
    {
        // The cast gives the null the same pointer type as its neighbours, which the braced list
        // needs to deduce its element type.
        for (ReflectedTypeBase* type : {UaAbstractComp::TypeOf(), UaThing::TypeOf(), static_cast<ReflectedTypeBase*>(nullptr)})
        {
            CHECK(EditorUtils::AddComponent(level.child, type) == nullptr);
            CHECK(w.Actions() == 0);
            CHECK(ComponentTypes(level.child).size() == 3);
        }
        CHECK(EditorUtils::AddComponent(nullptr, UaMidComp::TypeOf()) == nullptr);
        CHECK(w.Tree("level.asset") == kLevel);
    }
    SECTION("a required component is refused, with one reason line per requirer")
    {
        REQUIRE(EditorUtils::AddComponent<UaMidComp>(level.child));
        REQUIRE(EditorUtils::AddComponent<UaSecondComp>(level.child));
        const std::shared_ptr<Component> inner = level.child->GetComponents()[1];
        // Starting from other text shows that the reasons replace the string's content and are not
        // appended to it.
        std::string reason = "stale";
        CHECK_FALSE(EditorUtils::CanRemoveComponent(level.child, inner, &reason));
        CHECK(reason == "UaMidComp requires UaInnerComp component\nUaSecondComp requires UaInnerComp component");
        // The reason is optional: a caller that only wants the answer may pass null.
        CHECK_FALSE(EditorUtils::CanRemoveComponent(level.child, inner, nullptr));
        const size_t actions = w.Actions();
        // RemoveComponent applies the same rule itself, so a caller that skips CanRemoveComponent
        // still cannot break a requirement, and the refusal leaves no undo step.
        EditorUtils::RemoveComponent(level.child, inner);
        CHECK(w.Actions() == actions);
        CHECK(ComponentTypes(level.child).size() == 5);
        // Nothing requires the probe; a component of another object is no question for this one.
        CHECK(EditorUtils::CanRemoveComponent(level.child, level.child->GetComponents()[2], &reason));
        // When a component of this object may be removed, the reason is emptied, so text from an
        // earlier refusal does not linger.
        CHECK(reason.empty());
        reason = "kept";
        CHECK(EditorUtils::CanRemoveComponent(level.root, inner, &reason));
        // For a component the object does not own the answer is also true, but the string is left
        // alone. An unchanged reason therefore says nothing about a refusal.
        CHECK(reason == "kept");
    }
    SECTION("a removed component, after one undo, is back and updated by its scene")
    {
        // The scene has to be running before the removal; otherwise the probe would be neither
        // enabled nor updated, and its return could not be observed.
        level.scene->Init(false);
        const auto probe = std::static_pointer_cast<scene_tests::Probe>(level.child->GetComponents()[2]);
        REQUIRE(probe->IsEnabled());
        // The id is copied into a string now, because the removal clears the probe's address.
        const std::string probeId(AssetPathDescriptor(w.database.GetAssetUID(probe)).GetAssetId());
        EditorUtils::RemoveComponent(level.child, probe);
        CHECK(ComponentTypes(level.child) == std::vector<std::string>{"Transform", "UaInnerComp"});
        CHECK(w.Entry(probe) == "<none>");
        // The game object writes its lists first, in full.
        CHECK(w.Entry(level.child) == "GameObject$4:\ncomponents:\n  - $5\n  - $6\nchildren:\ntag: child\n");
        const int updates = probe->updates;
        level.scene->Update();
        // The scene must let go of a removed component at once: the test still holds the probe, so
        // it would survive to be updated.
        CHECK(probe->updates == updates);

        REQUIRE(w.undo.UndoOneAction());
        CHECK(ComponentTypes(level.child) == std::vector<std::string>{"Transform", "UaInnerComp", "Probe"});
        // Undo brings back the same object at its old position, not a new one loaded from the
        // entry.
        CHECK(level.child->GetComponents()[2] == probe);
        CHECK(AssetPathDescriptor(w.database.GetAssetUID(probe)).GetAssetId() == probeId);
        CHECK(probe->IsEnabled());
        level.scene->Update();
        // Exactly one more update shows that the probe was registered with the scene again, and
        // only once.
        CHECK(probe->updates == updates + 1);
        // The seven entries are those of kLevel, $1 to $7; a probe restored under a fresh id as
        // well would make eight.
        CHECK(SortedEntries(w.database, "level.asset").size() == 7);
        level.scene->Term();
    }
    SECTION("a play-mode copy gets its component in memory only")
    {
        const auto copy = Object::Instantiate(level.root);
        REQUIRE(copy);
        // An object with no address belongs to no asset, and the edits below must not give it one.
        REQUIRE(w.database.GetAssetUID(copy).empty());
        // Clearing both lists first makes the later check for unsaved files speak only of the edit
        // to the copy.
        w.editor.dirtyPaths.clear();
        w.editor.dirtyObjs.clear();
        const auto mid = EditorUtils::AddComponent<UaMidComp>(copy);
        REQUIRE(mid);
        CHECK(ComponentTypes(copy) == std::vector<std::string>{"Transform", "UaInnerComp", "UaMidComp"});
        CHECK(w.database.GetAssetUID(mid).empty());
        CHECK(w.database.GetAssetUID(copy->GetComponents()[1]).empty());
        CHECK_FALSE(w.editor.HasUnsavedFiles());
        CHECK(w.Tree("level.asset") == kLevel);
        // The copy's address is an empty string, and an edit that used it as a file path would
        // leave a tree under that name.
        CHECK(w.database.GetOriginalSerializedAssetTree("") == nullptr);
        REQUIRE(w.Actions() == 2);
        // The two added components make two actions with the same atomic index, which groups them
        // into one undo step.
        CHECK(w.undo.actionsAtomicIndex[0] == w.undo.actionsAtomicIndex[1]);
        // The actions are empty ones, so undoing this step does not touch any asset.
        for (const auto& action : w.undo.actions)
            CHECK(dynamic_cast<editor_utils::EmptyUndoable*>(action.get()));
    }
}

TEST_CASE("Objects leave and join assets as undo steps that keep their ids", "[editor]")
{
    EditWorkspace w("objects");
    Level level(w);
    const std::vector<std::string> entries = SortedEntries(w.database, "level.asset");

    SECTION("removing a game object removes what it owns; undo restores every entry and id")
    {
        // The list is gathered before the removal and comes to six objects: two game objects, the
        // root's transform and the child's three components.
        std::vector<std::shared_ptr<Object>> owned = {level.root, level.child};
        for (const std::shared_ptr<GameObject>& go : {level.root, level.child})
            for (const std::shared_ptr<Component>& component : go->GetComponents())
                owned.push_back(component);
        // Addresses are stored as strings in the same order as owned, so each object can be
        // matched with its own old address after the undo.
        std::vector<std::string> addresses;
        for (const std::shared_ptr<Object>& object : owned)
            addresses.emplace_back(w.database.GetAssetUID(object));

        execute::RemoveObjectFromDatabase(level.root);
        // The scene is not owned by the root, so its entry stays, and its list still names $2 as
        // before.
        CHECK(SortedEntries(w.database, "level.asset") == std::vector<std::string>{"Scene$1:\ngameObjects: [$2]\n"});
        for (const std::shared_ptr<Object>& object : owned)
            CHECK(w.database.GetAssetUID(object).empty());
        REQUIRE(w.undo.UndoOneAction());
        CHECK(SortedEntries(w.database, "level.asset") == entries);
        for (size_t i = 0; i < owned.size(); ++i)
            CHECK(w.database.GetAssetUID(owned[i]) == addresses[i]);
        REQUIRE(w.undo.RedoOneAction());
        CHECK(w.database.GetAssetUID(level.child).empty());
    }
    SECTION("an owned object without an address leaves memory and never comes back under the file")
    {
        auto loose = std::make_shared<Transform>();
        // Added directly to the game object, the transform never goes through the database and so
        // has no address.
        level.child->AddComponent(loose);
        // The action is built and run by hand, without the undo stack, so its Do and Undo are
        // tested on their own.
        const auto removal = editor_utils::undoable_actions::RemoveObjectFromDatabase(level.child);
        removal->Do();
        removal->Undo();
        CHECK(w.database.GetAssetUID(loose).empty());
        // The file has transforms of its own, so a lookup by type could return the loose one if
        // undo had registered it there.
        CHECK(w.database.GetLoaded(AssetPathDescriptor("level.asset"), Transform::TypeOf()) != loose);
        CHECK(SortedEntries(w.database, "level.asset") == entries);
    }
    SECTION("an added object's entry is an empty map; redo reuses its id")
    {
        auto thing = std::make_shared<UaThing>();
        execute::AddObjectToAsset("made/things.asset", thing, nullptr, "game/made/things.asset");
        const std::string address(w.database.GetAssetUID(thing));
        // The id of the first object in a new asset is its type name.
        CHECK(address == "made/things.asset$UaThing");
        CHECK(w.Entry(thing) == "UaThing$UaThing:\n{}\n");
        REQUIRE(w.undo.UndoOneAction());
        CHECK(w.database.GetAssetUID(thing).empty());
        // Undoing the addition leaves the asset itself in place as an empty map.
        CHECK(w.Tree("made/things.asset") == "{}\n");
        // Another object takes the free id meanwhile only through its own add: redo keeps the old one.
        REQUIRE(w.undo.RedoOneAction());
        CHECK(w.database.GetAssetUID(thing) == address);
        CHECK(w.Entry(thing) == "UaThing$UaThing:\n{}\n");
    }
    SECTION("a hint makes the first edit create the object at the hinted path")
    {
        auto thing = std::make_shared<UaThing>();
        editor_utils::AddAssetCreationPathHint(thing, "made/hinted.asset", "game/made/hinted.asset");
        // The field is set in memory first; ApplyFieldChange then records the value the object
        // already has.
        thing->speed = 4.0f;
        execute::ApplyFieldChange(thing, "speed", nullptr);
        // Up to this edit the object had no address. The hint supplies the path, so one call both
        // adds the object and writes the field.
        CHECK(w.database.GetAssetUID(thing) == "made/hinted.asset$UaThing");
        CHECK(w.Entry(thing) == "UaThing$UaThing:\nspeed: 4\n");
        CHECK(thing->speed == 4.0f);
        REQUIRE(w.editor.SaveAllDirty());
        CHECK(EditWorkspace::Read("made/hinted.asset") == "UaThing$UaThing:\n  speed: 4\n");
        // Hints are kept in editor_utils and not in the workspace, so the section takes its own
        // back to leave none for later tests.
        editor_utils::RemoveAssetCreationPathHint(thing);
        CHECK(editor_utils::assetCreationPathHints.empty());
    }
    SECTION("a copy takes over the source's listed fields; across types nothing happens")
    {
        EditWorkspace::Write("things.asset", "UaThing$1:\n  speed: 5\n  label: source\nUaThing$2:\n  count: 9\nUaOther$3:\n  speed: 7\n");
        const auto source = w.database.Load<UaThing>("things.asset$1");
        const auto target = w.database.Load<UaThing>("things.asset$2");
        const auto other = w.database.Load<UaOther>("things.asset$3");
        // The extra parentheses are needed because Catch2 cannot take apart an expression with &&
        // in it.
        REQUIRE((source && target && other));
        // Both types have a speed field, yet matching names are not enough: the types must agree,
        // and a null source is ignored as well.
        EditorUtils::CopyObject(other, target);
        EditorUtils::CopyObject(nullptr, target);
        CHECK(w.Actions() == 0);
        CHECK(w.Entry(target) == "UaThing$2:\ncount: 9\n");
        EditorUtils::CopyObject(source, target);
        // The entry is replaced and not merged: count: 9 disappears because the source does not
        // list it.
        CHECK(w.Entry(target) == "UaThing$2:\nspeed: 5\nlabel: source\n");
        CHECK(target->speed == 5.0f);
        // With no entry for count in either object, the field reads 3, the value a UaThing has
        // when its file says nothing.
        CHECK(target->count == 3);
        CHECK(target->label == "source");
        REQUIRE(w.undo.UndoOneAction());
        // Undo has to restore a field that the copy dropped from the entry, not just the fields it
        // wrote.
        CHECK(target->count == 9);
    }
}

TEST_CASE("A new scene starts as a copy of the empty-scene template", "[editor]")
{
    SECTION("with the template: two game objects; two undos leave the asset empty")
    {
        // The engine's assets folder is added to the workspace's folders, which is where the
        // template is found.
        EditWorkspace w("template", std::string("\"") + QX_TEST_ENGINE_ROOT + "/assets\", ");
        const auto scene = std::make_shared<Scene>();
        execute::AddObjectToAsset("x/level.asset", scene, nullptr, "game/x/level.asset");
        CHECK(w.database.GetAssetUID(scene) == "x/level.asset$Scene");
        CHECK(w.Tree("x/level.asset") == w.Tree(kDefaultSceneTemplatePath));
        CHECK(scene->GetAllGameObjects().size() == 2);
        // Adding the scene and copying the template are separate actions with separate undo steps,
        // so the first undo leaves a bare scene and the second an empty asset.
        CHECK(w.Actions() == 2);
        REQUIRE(w.undo.UndoOneAction());
        CHECK(w.Tree("x/level.asset") == "Scene$Scene: {}\n");
        REQUIRE(w.undo.UndoOneAction());
        CHECK(w.Tree("x/level.asset") == "{}\n");

        // Saved after a redo, the new file loads with the template's objects.
        REQUIRE(w.undo.RedoOneAction());
        REQUIRE(w.undo.RedoOneAction());
        REQUIRE(w.editor.SaveAllDirty());
        // Without unloading, Load could return the scene still in memory and the saved file would
        // go unread.
        w.database.UnloadAll();
        const auto loaded = w.database.Load<Scene>("x/level.asset");
        REQUIRE(loaded);
        loaded->Init(true);
        CHECK(loaded->GetAllGameObjects().size() == 2);
        loaded->Term();
        CHECK(w.log.CountAtLeast(LogLevel::Error) == 0);
    }
    SECTION("without the template: nothing is copied")
    {
        // This workspace does not include the engine's assets, so the template cannot be found.
        // That is no error: the scene is simply added empty, as one action.
        EditWorkspace w("no-template");
        const auto scene = std::make_shared<Scene>();
        execute::AddObjectToAsset("x/level.asset", scene, nullptr, "game/x/level.asset");
        CHECK(w.Tree("x/level.asset") == "Scene$Scene: {}\n");
        CHECK(w.Actions() == 1);
        CHECK(w.log.CountAtLeast(LogLevel::Error) == 0);
    }
    SECTION("a copy from a missing tree: one error line, nothing recorded")
    {
        EditWorkspace w("copy-missing");
        EditWorkspace::Write("a.asset", "UaThing$1: {}\n");
        REQUIRE(w.database.Load<UaThing>("a.asset"));
        execute::CopyFileContents("missing.asset", "a.asset");
        CHECK(w.log.Count(LogLevel::Error, "Failed to copy 'missing.asset' over 'a.asset'") == 1);
        // The failure is reported in a single line: the count of all errors equals the count of
        // that message.
        CHECK(w.log.CountAtLeast(LogLevel::Error) == 1);
        CHECK(w.Actions() == 0);
        // The target must be left as it was when the source has no tree, not emptied first.
        CHECK(w.Tree("a.asset") == "UaThing$1: {}\n");
    }
}

TEST_CASE("The editor's class attributes are found by their exact type", "[editor]")
{
    CHECK(Light::TypeOf()->FindAttribute(AbstractClassAttribute::TypeOf()) != nullptr);
    // Light is marked abstract, but the lights derived from it can be created, so the mark must
    // not pass down to them.
    CHECK(PointLight::TypeOf()->FindAttribute(AbstractClassAttribute::TypeOf()) == nullptr);
    CHECK(DirLight::TypeOf()->FindAttribute(AbstractClassAttribute::TypeOf()) == nullptr);
    for (ReflectedTypeBase* type : {GameObject::TypeOf(), Scene::TypeOf()})
        CHECK(type->FindAttribute(AssetBrowserCreatableAttribute::TypeOf()) != nullptr);
    CHECK(Transform::TypeOf()->FindAttribute(AssetBrowserCreatableAttribute::TypeOf()) == nullptr);

    const AssetBrowserCreatableAttribute creatable;
    const DefaultObjectCreatorAttribute creator;
    const CustomInspectorAttribute inspector;
    const AbstractClassAttribute abstract;
    const ExecuteInEditModeAttribute editMode;
    const RequireComponentAttribute require;
    // Each instance is paired with the type it should report; the names below follow the same
    // order, since the loop uses one index for both.
    const std::pair<const ClassAttribute*, ReflectedTypeBase*> attributes[] = {
        {&creatable, AssetBrowserCreatableAttribute::TypeOf()}, {&creator, DefaultObjectCreatorAttribute::TypeOf()},
        {&inspector, CustomInspectorAttribute::TypeOf()},       {&abstract, AbstractClassAttribute::TypeOf()},
        {&editMode, ExecuteInEditModeAttribute::TypeOf()},      {&require, RequireComponentAttribute::TypeOf()},
    };
    const char* names[] = {"AssetBrowserCreatableAttribute", "DefaultObjectCreatorAttribute", "CustomInspectorAttribute",
                           "AbstractClassAttribute",         "ExecuteInEditModeAttribute",    "RequireComponentAttribute"};
    for (size_t i = 0; i < std::size(attributes); ++i)
    {
        // INFO adds the attribute's name to a failure message, as the loop runs the same two
        // checks for each of the six.
        INFO(names[i]);
        CHECK(attributes[i].first->GetType() == attributes[i].second);
        CHECK(std::string(attributes[i].second->GetName()) == names[i]);
    }
    CHECK(creatable.inheritedByChildClasses);
    // This flag being off agrees with the derived lights above, which do not have Light's abstract
    // mark.
    CHECK_FALSE(abstract.inheritedByChildClasses);
    // An attribute made without arguments names no required component, so code that reads this
    // field has to expect null.
    CHECK(require.requiredComponentType == nullptr);
}
