#pragma once
// Undoable edits of the asset database made on behalf of the editor: adding a new object to
// an asset file (a settings object created at start-up, an asset made in the asset browser).
// An action is performed at once and then handed to the editor, which keeps it on its undo
// list and marks the edited file modified, so that the file is written at the next save.
//
// The editor reaches these actions through IAssetActionsHost, which it installs while it
// runs. Without a host (a run without the editor, a headless tool) an action still does its
// database work: the object is registered under its address, with its serialization parent
// and the real path its file is to get, so every later lookup finds it; but nothing records
// an undo step and nothing marks the file for saving, so it is not written to disk.

#include "reflection/ClassAttribute.h"
#include "reflection/Reflection.h"

#include <memory>
#include <string>
#include <string_view>

class AssetDatabase;
class Object;
class ReflectedTypeBase;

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
    /// Replaces the serialized tree of the asset file to by a copy of that of from, as one
    /// undoable inspector edit (both loaded YAML assets); the target is marked modified.
    virtual void CopyFileContents(std::string_view from, std::string_view to) = 0;
};

/// Installs the editor's host (null: none). The editor clears it when it stops.
void SetAssetActionsHost(IAssetActionsHost* host);
/// The installed host, or null when no editor runs.
IAssetActionsHost* GetAssetActionsHost();

/// Adds an object to an asset file (made in memory when it does not exist yet).
class UndoableAddObjectToAssetDatabase final : public UndoableAction
{
public:
    UndoableAddObjectToAssetDatabase(AssetDatabase* inDatabase, std::string_view inPath, std::shared_ptr<Object> inObject,
                                     std::shared_ptr<Object> inParent, std::string_view inSystemPathHint);

    /// Registers the object under the file (the first time choosing its id) and gives it an
    /// entry in the file's tree, naming its parent under "__parent" when it has one.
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

private:
    /// Appends the object's entry to the file's tree.
    void AddEntry();
    /// Removes the object's entry from the file's tree.
    void RemoveEntry();

    bool idKnown = false;
    std::string objectId;
};

namespace undoable_actions
{
/// A new, not yet performed addition of newObject to filePath in the process-wide database.
std::unique_ptr<UndoableAddObjectToAssetDatabase> AddObjectToAsset(std::string_view filePath, std::shared_ptr<Object> newObject,
                                                                   std::shared_ptr<Object> parent, std::string_view systemPathHint);

namespace execute
{
/// Performs the addition of newObject to filePath in the process-wide database, records
/// systemPathHint as the real path of the not yet existing file and parent (when set) as the
/// object's serialization parent, and hands the step to the editor; without a parent, the
/// class's default-object creator then runs on the object.
void AddObjectToAsset(std::string_view filePath, std::shared_ptr<Object> newObject, std::shared_ptr<Object> parent,
                      std::string_view systemPathHint);
/// The same in the given database.
void AddObjectToAsset(AssetDatabase* database, std::string_view filePath, std::shared_ptr<Object> newObject,
                      std::shared_ptr<Object> parent, std::string_view systemPathHint);
/// Replaces the contents of the asset file assetFilePathTo by those of assetFilePathFrom, an
/// undoable edit the editor makes and records; without an editor nothing is copied.
void CopyFileContents(std::string_view assetFilePathFrom, std::string_view assetFilePathTo);
} // namespace execute
} // namespace undoable_actions
} // namespace editor_utils
