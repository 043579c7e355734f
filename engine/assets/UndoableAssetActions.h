#pragma once
// Undoable edits of the asset database made on behalf of the editor. Every change to a
// reflected object is addressed by a field path (VarInfo: a root object, then field names and
// element indices), written into the in-memory YAML tree the database keeps for the object's
// asset, and recorded as an UndoableInspectorEdit holding the object's entry before and after:
//
//     material->roughness = 0.5f;                                      // the change, in memory
//     editor_utils::undoable_actions::execute::ApplyFieldChange(material, "roughness", nullptr);
//
// Re-serialization keeps the set of fields the entry lists and adds the edited one, so a
// saved file changes only where the user changed it. Objects are added to asset files and
// removed from them, and whole files are copied, as undo steps of the same kind.
//
// The editor reaches these actions through IAssetActionsHost, which it installs while it
// runs. Without a host (a run without the editor, a headless tool) an action is still
// performed on the database and the trees, but nothing records an undo step and nothing
// marks the file for saving, so it is not written to disk.

#include "reflection/ClassAttribute.h"
#include "reflection/Reflection.h"
#include "serialization/AssetPathDescriptor.h"

#include <qx/yaml/Yaml.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class AssetDatabase;
class Object;
class ReflectedTypeBase;
class TextSerializer;
class TextSerializerContext;

/// A class attribute naming a function the editor runs on a new top-level object of the
/// class (and of classes derived from it) right after adding it to an asset without a parent.
class DefaultObjectCreatorAttribute : public ClassAttribute
{
    REFLECTED_CLASS(DefaultObjectCreatorAttribute)

public:
    using Creator = void (*)(const std::shared_ptr<Object>& object);

    explicit DefaultObjectCreatorAttribute(Creator inDefaultCreator = nullptr)
        : ClassAttribute(true)
        , defaultCreator(inDefaultCreator)
    {
    }

    Creator defaultCreator = nullptr;
};

namespace editor_utils
{
/// A field path: a root object, then steps that are field names or element indices. A path
/// stays inside the serialized form of its root: a step after a shared pointer never resolves.
struct VarInfo
{
    /// One step of a path.
    struct FieldName
    {
        /// A name step.
        explicit FieldName(std::string_view inName)
            : isString(true)
            , name(inName)
        {
        }
        /// An index step.
        explicit FieldName(int inIndex)
            : isString(false)
            , index(inIndex)
        {
        }

        bool isString = true;
        std::string name;
        int32_t index = 0;
    };

    /// The empty path: no root, no steps.
    VarInfo() = default;
    /// The root object itself. parentPtr, when set, is the caller's holder of the root's
    /// serialization parent ("__parent"), read by re-serialization instead of the database.
    VarInfo(std::shared_ptr<Object> inRootObject, std::shared_ptr<Object>* inRootObjectParentPtr)
        : rootObject(std::move(inRootObject))
        , rootObjectParentPtr(inRootObjectParentPtr)
    {
    }

    /// A copy with one name step per part of fieldPath split at every "." (empty parts too).
    VarInfo Child(std::string_view fieldPath) const;
    /// A copy with one index step appended.
    VarInfo Child(int index) const;

    std::shared_ptr<Object> rootObject;
    std::shared_ptr<Object>* rootObjectParentPtr = nullptr;
    std::vector<FieldName> path;
};

/// Resolves a path to the address of the value it names and that value's type object (the
/// root's run-time type for no steps); both null when any step fails.
void GetVariableAndType(const VarInfo& varInfo, void*& outVariable, ReflectedTypeBase*& outType);

/// One edit that can be taken back and made again.
class UndoableAction
{
public:
    virtual ~UndoableAction() = default;
    /// Performs (or performs again) the edit.
    virtual void Do() = 0;
    /// Takes the edit back.
    virtual void Undo() = 0;
    /// True when the edit is taken back after every other edit of its undo step.
    virtual bool NeedToDelayOnUndo() const { return false; }
};

/// What the editor gives the asset actions while it runs.
class IAssetActionsHost
{
public:
    virtual ~IAssetActionsHost() = default;
    /// Marks an asset file modified, to be written at the next save.
    virtual void SetDirty(std::string_view assetFilePath) = 0;
    /// Takes a performed action onto the undo list.
    virtual void AddDoneAction(std::unique_ptr<UndoableAction> action) = 0;
    /// Opens an undo step: actions added until the matching EndAtomicAction undo together.
    virtual void BeginAtomicAction() = 0;
    /// Closes the innermost open undo step.
    virtual void EndAtomicAction() = 0;
};

/// Installs the editor's host (null: none). The editor clears it when it stops.
void SetAssetActionsHost(IAssetActionsHost* host);
/// The installed host, or null when no editor runs.
IAssetActionsHost* GetAssetActionsHost();

class UndoableInspectorEdit;

namespace undoable_actions
{
/// An edit in progress: it holds the entry as it was when the edit began.
class UndoableInspectorEditHelper
{
public:
    virtual ~UndoableInspectorEditHelper() = default;
    /// The finished edit: the entry as it was, and as it is now. Neither applied nor recorded.
    virtual std::unique_ptr<UndoableInspectorEdit> EndInspectorEdit() = 0;
};
} // namespace undoable_actions

/// One undoable change of one asset's serialized tree: the snapshots hold the object's entry
/// (a root with at most one keyed child; none when the asset had no entry), or whole trees.
class UndoableInspectorEdit final : public UndoableAction
{
public:
    class UndoableInspectorEditHelper;

    UndoableInspectorEdit(const AssetPathDescriptor& inUid, qx::yaml::Tree inTreeBefore, qx::yaml::Tree inTreeAfter,
                          bool inApplyToFullTree);

    /// Writes treeAfter into the asset's tree and re-reads the object.
    void Do() override { ApplyTree(treeAfter); }
    /// Writes treeBefore into the asset's tree and re-reads the object.
    void Undo() override { ApplyTree(treeBefore); }

    AssetPathDescriptor uid;
    qx::yaml::Tree treeBefore;
    qx::yaml::Tree treeAfter;
    bool applyToFullTree = false;

private:
    /// Puts a snapshot into the asset's tree (loading the asset when it was unloaded), marks
    /// the file modified and re-reads the object (or the whole file) from the tree.
    void ApplyTree(const qx::yaml::Tree& tree);
};

/// The edit in progress that BeginInspectorEdit hands out.
class UndoableInspectorEdit::UndoableInspectorEditHelper final : public undoable_actions::UndoableInspectorEditHelper
{
public:
    explicit UndoableInspectorEditHelper(const AssetPathDescriptor& inUid);
    std::unique_ptr<UndoableInspectorEdit> EndInspectorEdit() override;

    AssetPathDescriptor uid;
    qx::yaml::Tree originalTree;
};

/// Re-reads a whole asset file both ways: the undo step of an edit of an object whose asset
/// has no YAML form (the in-memory change is replaced by the stored values).
class UndoableReserialize final : public UndoableAction
{
public:
    explicit UndoableReserialize(std::string_view inPath)
        : path(inPath)
    {
    }
    void Do() override;
    void Undo() override;
    /// Taken back after the other actions of its step, which may restore what it reads.
    bool NeedToDelayOnUndo() const override { return true; }

    std::string path;
};

/// A step that does nothing either way: the edit of an object outside every asset.
class EmptyUndoable final : public UndoableAction
{
public:
    void Do() override {}
    void Undo() override {}
};

/// Objects not yet in any asset, each with the asset file it is to be created in at its first
/// edit and the real path that file is to get. The map holds the objects alive; the editor
/// empties it when it stops.
extern std::unordered_map<std::shared_ptr<Object>, std::pair<std::string, std::string>> assetCreationPathHints;

/// Sets (or replaces) the creation hint of obj.
void AddAssetCreationPathHint(const std::shared_ptr<Object>& obj, const std::string& objPath, const std::string& objSystemPath);
/// Removes the creation hint of obj when it has one.
void RemoveAssetCreationPathHint(const std::shared_ptr<Object>& obj);

/// Places outSerializer on object's entry in its YAML asset, creating the entry (as an undo
/// step of its own) when the asset holds none, with outContext set up for writing into that
/// asset. An object without an asset is first created at its creation hint. False when the
/// object cannot be written as part of a YAML asset.
bool FindOrTryToCreateContext(const std::shared_ptr<Object>& object, TextSerializerContext& outContext,
                              TextSerializer& outSerializer);

/// Adds an object to an asset file (made in memory when it does not exist yet), as one undo step.
class UndoableAddObjectToAssetDatabase final : public UndoableAction
{
public:
    UndoableAddObjectToAssetDatabase(AssetDatabase* inDatabase, std::string_view inPath, std::shared_ptr<Object> inObject,
                                     std::shared_ptr<Object> inParent, std::string_view inSystemPathHint);

    /// Registers the object under the file (the first time choosing its id and giving it an
    /// entry that names its parent under "__parent"); a redo registers it under the same id
    /// and puts the same entry back.
    void Do() override;
    /// Takes the object and its entry out of the file.
    void Undo() override;

    /// The id the first Do chose; empty before.
    const std::string& GetObjectId() const { return objectId; }

    AssetDatabase* database = nullptr;
    std::shared_ptr<Object> object;
    std::string path;
    std::shared_ptr<Object> parent;
    std::string systemPathHint;
    /// The creation of the object's entry; null until the first Do.
    std::unique_ptr<UndoableAction> assetYamlEdit;

private:
    bool idKnown = false;
    std::string objectId;
};

/// Removes objects from the asset database and their entries from their asset, as one step.
class UndoableRemoveObjectsAssetDatabase final : public UndoableAction
{
public:
    explicit UndoableRemoveObjectsAssetDatabase(std::vector<std::shared_ptr<Object>> inObjects)
        : objects(std::move(inObjects))
    {
    }

    /// Takes every object out of its asset (the first time snapshotting each entry).
    void Do() override;
    /// Registers every object again under its id and puts its entry back.
    void Undo() override;

    /// One entry removal per object that had an address, in the order of objects.
    std::vector<std::unique_ptr<UndoableAction>> assetYamlEdit;
    /// The asset file of the first removed object that had one.
    std::string path;
    /// The object asked for first, then everything it owns, breadth first.
    std::vector<std::shared_ptr<Object>> objects;
    /// The id each object had (empty for an object without an address).
    std::vector<std::string> objectsIds;
};

namespace undoable_actions
{
/// Begins an edit of the object at uid: the helper holds its entry as it stands now.
std::unique_ptr<UndoableInspectorEditHelper> BeginInspectorEdit(const AssetPathDescriptor& uid);
/// Writes the path's root object into its asset's tree (the fields its entry lists, plus the
/// one the path names; without it for a reset; with exactly the sub-fields copyFieldsHint
/// lists when given) and returns the action describing the change, already in the tree.
std::unique_ptr<UndoableAction> ReserializeAfterEdit(VarInfo varInfo, bool isReset, const TextSerializer* copyFieldsHint);
/// A new action that does nothing.
std::unique_ptr<UndoableAction> Empty();
/// A new, not yet performed addition of newObject to filePath in the process-wide database.
std::unique_ptr<UndoableAddObjectToAssetDatabase> AddObjectToAsset(std::string_view filePath, std::shared_ptr<Object> newObject,
                                                                   std::shared_ptr<Object> parent, std::string_view systemPathHint);
/// A new, not yet performed removal of objectToRemove and everything it owns.
std::unique_ptr<UndoableRemoveObjectsAssetDatabase> RemoveObjectFromDatabase(std::shared_ptr<Object> objectToRemove);

namespace execute
{
/// Records a field change already made in memory: re-serializes, performs and records it.
/// Nothing for a path without a root (a copy, whose owner reports on the real path).
void ApplyFieldChange(const VarInfo& varInfo, const TextSerializer* copyFieldsHint);
/// ApplyFieldChange for the dotted path fieldPath from object.
void ApplyFieldChange(const std::shared_ptr<Object>& object, std::string_view fieldPath, const TextSerializer* copyFieldsHint);
/// Removes the field the path names from its root's entry and re-reads the asset, as one step.
void ResetField(const VarInfo& varInfo);
/// Performs the addition of newObject to filePath in the process-wide database, with parent
/// (when set) as its serialization parent and systemPathHint as the real path of a file that
/// does not exist yet, and records it; without a parent, the class's default-object creator
/// then runs on the object.
void AddObjectToAsset(std::string_view filePath, std::shared_ptr<Object> newObject, std::shared_ptr<Object> parent,
                      std::string_view systemPathHint);
/// The same in the given database.
void AddObjectToAsset(AssetDatabase* database, std::string_view filePath, std::shared_ptr<Object> newObject,
                      std::shared_ptr<Object> parent, std::string_view systemPathHint);
/// Performs and records the removal of objectToRemove and everything it owns.
void RemoveObjectFromDatabase(std::shared_ptr<Object> objectToRemove);
/// Replaces the serialized tree of the asset assetFilePathTo by a copy of assetFilePathFrom's,
/// as one step; both must be loaded YAML assets (an error line and nothing done otherwise).
void CopyFileContents(std::string_view assetFilePathFrom, std::string_view assetFilePathTo);
} // namespace execute
} // namespace undoable_actions
} // namespace editor_utils
