// The undoable asset actions and the editor's host slot. Each action does its database work
// itself; the host, when the editor installed one, keeps the step for undo and marks the
// file for saving.

#include "assets/UndoableAssetActions.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "core/StringsStorage.h"
#include "serialization/Object.h"

#include <qx/yaml/Yaml.h>

#include <utility>

REFLECT_BEGIN(DefaultObjectCreatorAttribute)
REFLECT_END()

namespace editor_utils
{
namespace
{
// Set by the editor between its Init and Term; nothing else writes it.
IAssetActionsHost* s_host = nullptr;
} // namespace

void SetAssetActionsHost(IAssetActionsHost* host)
{
    s_host = host;
}

IAssetActionsHost* GetAssetActionsHost()
{
    return s_host;
}

UndoableAddObjectToAssetDatabase::UndoableAddObjectToAssetDatabase(AssetDatabase* inDatabase, std::string_view inPath,
                                                                   std::shared_ptr<Object> inObject,
                                                                   std::shared_ptr<Object> inParent,
                                                                   std::string_view inSystemPathHint)
    : database(inDatabase)
    , object(std::move(inObject))
    , path(inPath)
    , parent(std::move(inParent))
    , systemPathHint(inSystemPathHint)
{
}

void UndoableAddObjectToAssetDatabase::Do()
{
    if (!database || !object || path.empty())
        return;
    if (!systemPathHint.empty())
        database->SetNonExistingAssetSystemPath(path, systemPathHint);
    if (!idKnown)
    {
        objectId = std::string(database->AddObjectToAsset(std::string_view(path), object));
        idKnown = true;
    }
    else
    {
        database->AddObjectToAsset(AssetPathDescriptor(path, objectId), object);
    }
    AddEntry();
    if (IAssetActionsHost* host = GetAssetActionsHost())
        host->SetDirty(path);
}

void UndoableAddObjectToAssetDatabase::Undo()
{
    if (!database || !object || !idKnown)
        return;
    database->RemoveObjectFromAsset(object);
    RemoveEntry();
    if (IAssetActionsHost* host = GetAssetActionsHost())
        host->SetDirty(path);
}

void UndoableAddObjectToAssetDatabase::AddEntry()
{
    const std::shared_ptr<qx::yaml::Tree> tree = database->GetOriginalSerializedAssetTree(path);
    if (!tree)
        return;
    qx::yaml::NodeRef root = tree->Root();
    if (!root.IsMap())
    {
        if (root.NumChildren() != 0)
            return;
        root.SetType(qx::yaml::NodeType::Map);
    }
    RemoveEntry();
    const std::string key = std::string(object->GetType()->GetName()) + "$" + objectId;
    qx::yaml::NodeRef entry = root.AppendChild(key);
    entry.SetType(qx::yaml::NodeType::Map);
    if (!parent)
        return;
    // The parent as an object reference written from this file: "$" + id inside it.
    const AssetPathDescriptor parentAddress(database->GetAssetUID(parent));
    if (parentAddress.IsEmpty())
    {
        LOG_WARNING("'%s$%s' keeps no serialization parent: the parent object belongs to no asset", path.c_str(),
                    objectId.c_str());
        return;
    }
    std::string reference;
    if (parentAddress.GetAssetPath() == path)
        reference = "$" + std::string(parentAddress.GetAssetId());
    else
        reference = std::string(parentAddress.GetFullPath());
    entry.AppendChild(AssetDatabase::parentNodePath).SetVal(reference);
}

void UndoableAddObjectToAssetDatabase::RemoveEntry()
{
    const std::shared_ptr<qx::yaml::Tree> tree = database->GetOriginalSerializedAssetTree(path);
    if (!tree)
        return;
    const qx::yaml::NodeRef root = tree->Root();
    for (qx::yaml::NodeRef entry = root.FirstChild(); entry.IsValid(); entry = entry.NextSibling())
    {
        if (AssetDatabase::LocalIdFromNode(entry) == objectId)
        {
            entry.Remove();
            return;
        }
    }
}

namespace undoable_actions
{
std::unique_ptr<UndoableAddObjectToAssetDatabase> AddObjectToAsset(std::string_view filePath, std::shared_ptr<Object> newObject,
                                                                   std::shared_ptr<Object> parent, std::string_view systemPathHint)
{
    return std::make_unique<UndoableAddObjectToAssetDatabase>(System<AssetDatabase>::GetInternal(), filePath,
                                                              std::move(newObject), std::move(parent), systemPathHint);
}

namespace execute
{
void AddObjectToAsset(std::string_view filePath, std::shared_ptr<Object> newObject, std::shared_ptr<Object> parent,
                      std::string_view systemPathHint)
{
    AddObjectToAsset(System<AssetDatabase>::GetInternal(), filePath, std::move(newObject), std::move(parent), systemPathHint);
}

void AddObjectToAsset(AssetDatabase* database, std::string_view filePath, std::shared_ptr<Object> newObject,
                      std::shared_ptr<Object> parent, std::string_view systemPathHint)
{
    if (!database || !newObject || filePath.empty())
    {
        LOG_ERROR("Failed to add an object to asset '%.*s': %s", QX_VIEW_ARG(filePath),
                  !database ? "no asset database" : (!newObject ? "no object" : "no file path"));
        return;
    }
    const bool hasParent = parent != nullptr;
    auto action = std::make_unique<UndoableAddObjectToAssetDatabase>(database, filePath, newObject, std::move(parent),
                                                                     systemPathHint);
    action->Do();
    if (IAssetActionsHost* host = GetAssetActionsHost())
        host->AddDoneAction(std::move(action));
    else
        LOG_VERBOSE("Added '%.*s$%s' in memory only: no editor runs to record the step and save the file",
                    QX_VIEW_ARG(filePath), action->GetObjectId().c_str());

    if (hasParent)
        return;
    const auto* creator = static_cast<const DefaultObjectCreatorAttribute*>(
        newObject->GetType()->FindAttribute(DefaultObjectCreatorAttribute::TypeOf()));
    if (creator && creator->defaultCreator)
        creator->defaultCreator(newObject);
}

void CopyFileContents(std::string_view assetFilePathFrom, std::string_view assetFilePathTo)
{
    // The edit is the editor's inspector edit of the target's whole tree.
    if (IAssetActionsHost* host = GetAssetActionsHost())
    {
        host->CopyFileContents(assetFilePathFrom, assetFilePathTo);
        return;
    }
    LOG_VERBOSE("'%.*s' not copied over '%.*s': no editor runs to make the edit", QX_VIEW_ARG(assetFilePathFrom),
                QX_VIEW_ARG(assetFilePathTo));
}
} // namespace execute
} // namespace undoable_actions
} // namespace editor_utils
