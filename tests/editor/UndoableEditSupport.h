#pragma once
// Fixtures of the undoable-edit tests: reflected types with a field of each kind a path can
// meet (inherited, scalar, string, vector, record, shared pointer), component classes that
// require one another, and a headless workspace: a scratch folder with "game" mounted, the
// process-wide asset database, the undo system and an editor (the actions' host) that is
// never started.

#include "assets/AssetDatabase.h"
#include "assets/AssetTestSupport.h"
#include "assets/UndoableAssetActions.h"
#include "editor/Editor.h"
#include "editor/UndoSystem.h"
#include "scene/Component.h"
#include "scene/SceneTestSupport.h"
#include "serialization/Object.h"

#include <qx/yaml/Yaml.h>

#include <catch2/catch.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace undo_tests
{
struct UaInner
{
    REFLECTED_STRUCT(UaInner)

    float a = 1.0f;
    float b = 2.0f;
};

class UaBase : public Object
{
    REFLECTED_CLASS(UaBase, Object)

public:
    float baseValue = 1.0f;
};

class UaThing : public UaBase
{
    REFLECTED_CLASS(UaThing, UaBase)

public:
    float speed = 1.0f;
    int32_t count = 3;
    std::string label = "thing";
    std::vector<float> values{1.0f, 2.0f, 3.0f};
    std::vector<int32_t> none;
    UaInner inner;
    std::shared_ptr<Object> link;
};

/// Another class with a field of the same name.
class UaOther : public Object
{
    REFLECTED_CLASS(UaOther, Object)

public:
    float speed = 1.0f;
};

class UaInnerComp : public Component
{
    REFLECTED_CLASS(UaInnerComp, Component)

public:
    int32_t value = 0;
};

/// Requires UaInnerComp.
class UaMidComp : public Component
{
    REFLECTED_CLASS(UaMidComp, Component)
};

/// Requires UaMidComp (and through it UaInnerComp).
class UaOuterComp : public Component
{
    REFLECTED_CLASS(UaOuterComp, Component)
};

/// Requires UaInnerComp too: a second dependant.
class UaSecondComp : public Component
{
    REFLECTED_CLASS(UaSecondComp, Component)
};

/// Never added by itself.
class UaAbstractComp : public Component
{
    REFLECTED_CLASS(UaAbstractComp, Component)
};

/// The emitted text of a node's subtree, its key first ("<none>" for an invalid node).
inline std::string NodeText(const qx::yaml::ConstNodeRef& node)
{
    if (!node.IsValid())
        return "<none>";
    return std::string(node.Key()) + ":\n" + qx::yaml::EmitToString(node);
}

/// The top-level entries of an asset's tree as texts, sorted.
inline std::vector<std::string> SortedEntries(AssetDatabase& database, std::string_view path)
{
    std::vector<std::string> entries;
    const std::shared_ptr<qx::yaml::Tree> tree = database.GetOriginalSerializedAssetTree(path);
    REQUIRE(tree);
    for (const qx::yaml::ConstNodeRef entry : static_cast<const qx::yaml::Tree&>(*tree).Root())
        entries.push_back(NodeText(entry));
    std::sort(entries.begin(), entries.end());
    return entries;
}

/// A scratch folder with "game" mounted, the database, the undo system and the editor host.
class EditWorkspace
{
public:
    explicit EditWorkspace(const std::string& name, const std::string& extraMounts = "")
        : workspace("undo-" + name, "mountAssets: [" + extraMounts + "game]\n")
    {
        std::filesystem::create_directories("game");
        REQUIRE(database.Init());
        REQUIRE(AssetDatabase::Get() == &database);
        REQUIRE(UndoSystem::Get() == &undo);
        REQUIRE(editor_utils::GetAssetActionsHost() != nullptr);
    }
    ~EditWorkspace()
    {
        editor_utils::assetCreationPathHints.clear();
        database.Term();
    }
    EditWorkspace(const EditWorkspace&) = delete;
    EditWorkspace& operator=(const EditWorkspace&) = delete;

    /// Writes a file under the mounted folder.
    static void Write(const std::string& path, std::string_view text) { assets_test::WriteFile("game/" + path, text); }
    /// The file's bytes under the mounted folder.
    static std::string Read(const std::string& path)
    {
        const std::vector<uint8_t> bytes = assets_test::ReadFileBytes("game/" + path);
        return std::string(bytes.begin(), bytes.end());
    }
    /// The emitted entry of object in its asset's tree.
    std::string Entry(const std::shared_ptr<Object>& object) const { return NodeText(database.GetOriginalSerializedObjectNode(object)); }
    /// The emitted tree of an asset ("<no tree>" without one).
    std::string Tree(std::string_view path) const
    {
        const std::shared_ptr<qx::yaml::Tree> tree = database.GetOriginalSerializedAssetTree(path);
        return tree ? qx::yaml::EmitToString(tree->Root()) : "<no tree>";
    }
    /// The number of recorded actions that are done (not undone).
    size_t Actions() const { return static_cast<size_t>(undo.lastDoneAction + 1); }

    scene_tests::RegistryScope registry;
    assets_test::ScratchWorkspace workspace;
    AssetDatabase database{AssetDatabaseConfig()};
    UndoSystem undo;
    Editor editor;
    qxtest::LogCapture log;
};
} // namespace undo_tests
