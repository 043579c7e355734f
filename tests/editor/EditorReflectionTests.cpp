// What the Editor publishes to the inspector and Lua: its six bound methods (two of them
// buttons), the debug-drawing kinds by name, and the asset actions' host recording a new
// asset's addition for undo.

#include "EditorTestSupport.h"

#include "assets/UndoableAssetActions.h"
#include "editor/UndoSystem.h"
#include "reflection/ReflectedMethod.h"
#include "reflection/ReflectedTypeEnum.h"
#include "render/Render.h"
#include "scene/GameObject.h"
#include "serialization/EditorButtonAttribute.h"

using namespace editor_tests;

// The first two cases read the reflection data directly and start no engine. The last two each
// build an EditorRun in a scratch folder of their own and run frames until the first scene is
// current, then question the live singletons. That engine is terminated when the EditorRun leaves
// scope, so the cases share no running editor.
TEST_CASE("The Editor type binds its six methods, two of them as inspector buttons", "[editor]")
{
    const ReflectedTypeBase* type = Editor::TypeOf();
    REQUIRE(std::string_view(type->GetName()) == "Editor");
    struct Expected
    {
        const char* name;
        int arguments;
        bool returns;
        bool button;
    };
    // Matched to the bound methods by index, so the binding order matters as well as the names.
    const Expected expected[] = {{"SetCurrentSceneAsDefault", 0, false, false}, {"Quit", 0, false, false},
                                 {"IsEditorVisible", 0, true, false},           {"SetEditorVisible", 1, false, false},
                                 {"ConvertAllBlendMeshes", 0, false, true},     {"ApplyDefaultLayout", 0, false, true}};
    const std::vector<ReflectedMethod>& methods = type->GetMethods();
    // Stops the case before the loop could index past the end; methods bound after these six would
    // still pass.
    REQUIRE(methods.size() >= std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        CAPTURE(expected[i].name);
        CHECK(std::string_view(methods[i].name) == expected[i].name);
        CHECK(methods[i].argsCount == expected[i].arguments);
        // A null returnType stands for a method that returns nothing.
        CHECK((methods[i].returnType != nullptr) == expected[i].returns);
        // Only a button attribute with an empty name counts, so a button given its own label would
        // give false here.
        const bool button = std::any_of(methods[i].attributes.begin(), methods[i].attributes.end(), [](const FunctionAttribute* a) {
            return dynamic_cast<const EditorButtonAttribute*>(a) && static_cast<const EditorButtonAttribute*>(a)->name.empty();
        });
        CHECK(button == expected[i].button);
    }
    CHECK(std::string_view(methods[3].args[0].name).empty());
}

TEST_CASE("DebugDrawOptions lists its six kinds by name, RigidBodies staying 2", "[editor]")
{
    ReflectedTypeEnumBase* type = static_cast<ReflectedTypeEnumBase*>(GetReflectedType<DebugDrawOptions>());
    std::vector<std::pair<uint64_t, std::string_view>> entries;
    for (const EnumEntry& entry : type->GetEnumEntries())
        entries.emplace_back(entry.value, entry.name);
    // Whole vectors are compared, so order, values and names must all match, and an extra entry
    // such as Count would fail.
    CHECK(entries == std::vector<std::pair<uint64_t, std::string_view>>{
                         {0, "BoundingSpheres"}, {1, "BoundingBoxes"}, {2, "RigidBodies"}, {3, "Grid"}, {4, "GameUI"}, {5, "GameUIBorders"}});
    CHECK(static_cast<int>(DebugDrawOptions::RigidBodies) == 2);
    // One past the last kind, GameUIBorders at 5.
    CHECK(static_cast<int>(DebugDrawOptions::Count) == 6);
}

TEST_CASE("The editor records asset actions for undo and marks their files", "[editor]")
{
    EditorRun e("asset-actions");
    e.StartWithScene();
    UndoSystem* undo = UndoSystem::Get();
    REQUIRE(undo);
    // Only the growth from here is checked, so actions already recorded during start do not
    // matter.
    const size_t before = undo->actions.size();
    auto object = std::make_shared<GameObject>();
    editor_utils::undoable_actions::execute::AddObjectToAsset("made/c.asset", object, nullptr, "game/made/c.asset");
    CHECK(undo->actions.size() == before + 1);
    // The mark is keyed by the asset path, not by the system path with its "game/" prefix.
    CHECK(e.editor().dirtyPaths.count("made/c.asset") == 1);
    CHECK(e.database().GetAssetFilePath(object) == "made/c.asset");

    // Undone, the object leaves the asset, and the file stays marked.
    CHECK(undo->UndoOneAction());
    // An empty path means the database no longer places the object in an asset.
    CHECK(e.database().GetAssetFilePath(object).empty());
    CHECK(e.editor().dirtyPaths.count("made/c.asset") == 1);
}

TEST_CASE("The scene queries tell the current scene's game view from other scenes by identity", "[editor]")
{
    EditorRun e("scene-queries");
    e.StartWithScene();
    const std::shared_ptr<Scene> current = e.CurrentScene();
    // Never handed to the scene manager, so it differs from the current scene by pointer alone.
    const auto other = std::make_shared<Scene>();
    Editor& editor = e.editor();
    CHECK(editor.GetSceneImguiWindowName(current) == "GameView");
    CHECK(editor.GetSceneImguiWindowName(other).empty());
    // An empty pointer is the current scene only while there is none.
    CHECK(editor.GetSceneImguiWindowName(nullptr).empty());

    Render* render = Render::Get();
    REQUIRE(render);
    // Four different numbers, so swapped corners or axes would show. No frame runs between setting
    // and reading them.
    render->gameViewMin = qx::Vector2Int(10, 20);
    render->gameViewMax = qx::Vector2Int(110, 220);
    const RectInt rect = editor.GetSceneWindowRect(current);
    // The extra parentheses are needed because Catch cannot decompose an expression joined by &&.
    CHECK((rect.min == qx::Vector2Int(10, 20) && rect.max == qx::Vector2Int(110, 220)));
    // Without an editor UI other scenes have no view and draw no debug shapes.
    const RectInt none = editor.GetSceneWindowRect(other);
    CHECK((none.min == qx::Vector2Int(0, 0) && none.max == qx::Vector2Int(0, 0)));
    CHECK_FALSE(editor.IsRectForSceneHovered(other));
    CHECK_FALSE(editor.IsDebugDrawEnabled(current, DebugDrawOptions::RigidBodies));
}
