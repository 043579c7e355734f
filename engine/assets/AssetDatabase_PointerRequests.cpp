// The addresses of registered objects and the pointer requests that readers queue with the asset database
// through the importer handle.

#include "assets/AssetDatabase.h"

#include "core/Logging.h"
#include "core/StringsStorage.h"
#include "serialization/Object.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <xxhash.h>

std::string_view AssetDatabase::GetAssetUID(const std::shared_ptr<Object>& object) const
{
    if (!object)
        return {};
    const auto it = objectPaths.find(object);
    return it != objectPaths.end() ? it->second : std::string_view();
}

std::string_view AssetDatabase::GetAssetFilePath(const std::shared_ptr<Object>& object) const
{
    const std::string_view uid = GetAssetUID(object);
    if (uid.empty())
        return {};
    return AssetPathDescriptor(uid).GetAssetPath();
}

AssetDatabase_BinaryImporterHandle::AssetDatabase_BinaryImporterHandle(AssetDatabase* inDatabase,
                                                                       std::string_view inAssetFilePath)
    : database(inDatabase)
    , assetFilePath(inAssetFilePath)
{
}

void AssetDatabase_BinaryImporterHandle::RequestObjectPtr(std::shared_ptr<Object>* dest, ReflectedTypeBase* destType,
                                                          std::string_view uid)
{
    if (!database)
        return;
    AssetDatabase::SetPointerRequest request;
    request.target = dest;
    request.targetType = destType;
    request.requester = database->currentlyDeserializedObject;
    if (uid == "$")
        LOG_WARNING("Reference '$' names no object: read as null");
    if (uid.empty() || uid == "$")
    {
        database->setPointerRequests.push_back(std::move(request));
        return;
    }
    // "$" + id with no other "$" names an object of the file being read.
    if (uid.rfind('$') == 0)
        request.descriptor = AssetPathDescriptor(alternativeEmptyPath, uid.substr(1));
    else
        request.descriptor = AssetPathDescriptor(uid);
    const std::string_view fileToLoad = request.descriptor.GetAssetPath();
    database->setPointerRequests.push_back(std::move(request));
    database->loadingQueue.push_back({fileToLoad});
}

void AssetDatabase_BinaryImporterHandle::MarkObjectAsOwned(std::string_view uid)
{
    if (!database || emptyPathLIDPrefix.empty())
        return;
    AssetPathDescriptor descriptor(uid);
    if (descriptor.GetAssetPath().empty() || descriptor.GetAssetPath() == alternativeEmptyPath)
        descriptor = AssetPathDescriptor(alternativeEmptyPath, descriptor.GetAssetId());

    auto& redirections = database->objectPointerRedirections[database->currentlyDeserializedObject.get()];
    if (redirections.find(descriptor.GetFullPath()) != redirections.end())
        return;
    if (database->OwnsCopyOfItself(descriptor.GetFullPath()))
    {
        // A copy of an object inside itself would hold a copy of that copy, and so on: the
        // reference stays empty instead.
        LOG_ERROR("Failed to deserialize '%.*s': its parent chain loops back through the object it owns, '%.*s'",
                  QX_VIEW_ARG(database->currentlyDeserializedObjectUID.GetFullPath()),
                  QX_VIEW_ARG(descriptor.GetFullPath()));
        redirections[descriptor.GetFullPath()] = std::string_view();
        return;
    }
    const AssetPathDescriptor copy(emptyPathAssetFilePathReplacement,
                                   std::string(emptyPathLIDPrefix) + std::string(descriptor.GetAssetId()));
    database->loadingQueueOwned.push_back(copy);
    redirections[descriptor.GetFullPath()] = copy.GetFullPath();
    database->objectOwners[copy.GetFullPath()] = database->currentlyDeserializedObjectUID.GetFullPath();
    database->ownedCopySources[copy.GetFullPath()] = descriptor.GetFullPath();
}

void AssetDatabase_BinaryImporterHandle::MoveRequestedPointers(void* from, size_t size, void* to)
{
    if (!database || !from || !to)
        return;
    const auto begin = reinterpret_cast<uintptr_t>(from);
    const auto end = begin + size;
    for (AssetDatabase::SetPointerRequest& request : database->setPointerRequests)
    {
        const auto target = reinterpret_cast<uintptr_t>(request.target);
        if (request.target && target >= begin && target < end)
            request.target = reinterpret_cast<std::shared_ptr<Object>*>(reinterpret_cast<uintptr_t>(to) + (target - begin));
    }
}

void AssetDatabase_BinaryImporterHandle::IgnoreRequestedPointers(void* from, size_t size)
{
    if (!database || !from)
        return;
    const auto begin = reinterpret_cast<uintptr_t>(from);
    const auto end = begin + size;
    for (AssetDatabase::SetPointerRequest& request : database->setPointerRequests)
    {
        const auto target = reinterpret_cast<uintptr_t>(request.target);
        if (request.target && target >= begin && target < end)
            request.target = nullptr;
    }
}
