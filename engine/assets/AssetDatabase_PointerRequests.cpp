// The addresses of registered objects and the pointer requests that readers queue with the asset database
// through the importer handle.

#include "assets/AssetDatabase.h"

#include "core/Logging.h"
#include "core/Reserve.h"
#include "core/StringsStorage.h"
#include "serialization/Object.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <string>
#include <xxhash.h>

std::string_view AssetDatabase::GetAssetUID(const std::shared_ptr<Object>& object) const
{
    if (!object)
        return {};
    const auto& paths = RegisteredObjectPaths();
    const auto it = paths.find(object);
    return it != paths.end() ? it->second : std::string_view();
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
        database->AddPointerRequest(std::move(request));
        return;
    }
    // "$" + id with no other "$" names an object of the file being read: its address is put
    // together in the requests' own store, and only the file path is interned (once per handle).
    if (uid.rfind('$') == 0)
    {
        if (m_internedEmptyPathSource.data() != alternativeEmptyPath.data() ||
            m_internedEmptyPathSource.size() != alternativeEmptyPath.size() || m_internedEmptyPath.empty())
        {
            m_internedEmptyPath = StringsStorage::GetView(alternativeEmptyPath);
            m_internedEmptyPathSource = alternativeEmptyPath;
        }
        const std::string_view path = m_internedEmptyPath;
        char* const text = database->m_pendingRequestTexts.Allocate(path.size() + uid.size());
        if (!path.empty())
            std::memcpy(text, path.data(), path.size());
        std::memcpy(text + path.size(), uid.data(), uid.size());
        request.descriptor = AssetDatabase::RequestedAddress(std::string_view(text, path.size() + uid.size()), path.size());
        database->AddPointerRequest(std::move(request));
        database->QueueFileOfReference(path);
        return;
    }
    const AssetPathDescriptor descriptor(uid);
    request.descriptor = AssetDatabase::RequestedAddress(descriptor);
    database->AddPointerRequest(std::move(request));
    database->QueueFileOfReference(descriptor.GetAssetPath());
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
    database->MovePointerRequests(from, size, to);
}

void AssetDatabase_BinaryImporterHandle::IgnoreRequestedPointers(void* from, size_t size)
{
    if (!database || !from)
        return;
    database->DropPointerRequests(from, size);
}

// --- The index of pending requests by target ----------------------------------------------

namespace
{
/// Targets are shared-pointer fields: the index probes the range of a move at this step.
constexpr uintptr_t kTargetAlignment = alignof(std::shared_ptr<Object>);

uintptr_t AddressOf(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}
} // namespace

void AssetDatabase::AddPointerRequest(SetPointerRequest request)
{
    // A queue emptied behind the index's back starts a fresh index.
    if (setPointerRequests.empty())
    {
        m_pointerRequestsByTarget.clear();
        m_previousRequestAtTarget.clear();
        m_pointerRequestIndexUsable = true;
    }
    // Indexed only once a list moves: most lists are read where they stay.
    setPointerRequests.push_back(std::move(request));
}

void AssetDatabase::ReservePointerRequests(size_t more)
{
    qx::ReserveMore(setPointerRequests, more);
}

void AssetDatabase::ClearPointerRequests()
{
    setPointerRequests.clear();
    m_pendingRequestTexts.Clear();
    m_pointerRequestsByTarget.clear();
    m_previousRequestAtTarget.clear();
    m_pointerRequestIndexUsable = true;
}

void AssetDatabase::IndexPointerRequest(size_t index)
{
    const uintptr_t target = AddressOf(setPointerRequests[index].target);
    uint32_t previous = kNoPointerRequest;
    if (index >= kNoPointerRequest)
        m_pointerRequestIndexUsable = false;
    else if (target != 0 && target % kTargetAlignment != 0)
        m_pointerRequestIndexUsable = false;
    else if (target != 0)
    {
        const auto [it, inserted] = m_pointerRequestsByTarget.try_emplace(target, static_cast<uint32_t>(index));
        if (!inserted)
        {
            previous = it->second;
            it.value() = static_cast<uint32_t>(index);
        }
    }
    m_previousRequestAtTarget.push_back(previous);
}

void AssetDatabase::CatchUpPointerRequestIndex()
{
    // Requests join the index in order; a queue cut back behind the index's back is indexed anew.
    if (m_previousRequestAtTarget.size() > setPointerRequests.size())
    {
        RebuildPointerRequestIndex();
        return;
    }
    for (size_t i = m_previousRequestAtTarget.size(); i < setPointerRequests.size(); ++i)
        IndexPointerRequest(i);
}

void AssetDatabase::RebuildPointerRequestIndex()
{
    m_pointerRequestsByTarget.clear();
    m_previousRequestAtTarget.clear();
    m_pointerRequestIndexUsable = true;
    m_previousRequestAtTarget.reserve(setPointerRequests.size());
    pointerRequestWork.requestsVisited += setPointerRequests.size();
    for (size_t i = 0; i < setPointerRequests.size(); ++i)
        IndexPointerRequest(i);
}

void AssetDatabase::TakePointerRequestChains(uintptr_t begin, uintptr_t end)
{
    m_takenRequestChains.clear();
    for (uintptr_t address = (begin + kTargetAlignment - 1) / kTargetAlignment * kTargetAlignment; address < end;
         address += kTargetAlignment)
    {
        ++pointerRequestWork.addressesProbed;
        const auto it = m_pointerRequestsByTarget.find(address);
        if (it == m_pointerRequestsByTarget.end())
            continue;
        m_takenRequestChains.emplace_back(address, it->second);
        m_pointerRequestsByTarget.erase(it);
    }
}

void AssetDatabase::MovePointerRequests(const void* from, size_t size, void* to)
{
    ++pointerRequestWork.moves;
    if (!from || !to || size == 0)
        return;
    const uintptr_t begin = AddressOf(from);
    const uintptr_t end = begin + size;
    const uintptr_t destination = AddressOf(to);
    const auto moved = [&](uintptr_t target) {
        return reinterpret_cast<std::shared_ptr<Object>*>(destination + (target - begin));
    };
    CatchUpPointerRequestIndex();

    // A range wider than the queue is long (or an index that cannot probe): every request is
    // looked at, as many as probing would cost at most, and the index is built again.
    if (!m_pointerRequestIndexUsable || size / kTargetAlignment > setPointerRequests.size())
    {
        pointerRequestWork.requestsVisited += setPointerRequests.size();
        for (SetPointerRequest& request : setPointerRequests)
        {
            const uintptr_t target = AddressOf(request.target);
            if (request.target && target >= begin && target < end)
                request.target = moved(target);
        }
        RebuildPointerRequestIndex();
        return;
    }

    // Every chain of the range is taken out before any is put back, so a destination that
    // overlaps the range never sees a request twice.
    TakePointerRequestChains(begin, end);
    for (const auto& [address, latest] : m_takenRequestChains)
    {
        // The requests that still set this address, latest first; others changed elsewhere.
        m_chainScratch.clear();
        for (uint32_t i = latest; i != kNoPointerRequest; i = m_previousRequestAtTarget[i])
        {
            ++pointerRequestWork.requestsVisited;
            if (AddressOf(setPointerRequests[i].target) == address)
                m_chainScratch.push_back(i);
        }
        if (m_chainScratch.empty())
            continue;
        const uintptr_t newAddress = AddressOf(moved(address));
        for (const uint32_t i : m_chainScratch)
            setPointerRequests[i].target = moved(address);
        if (newAddress % kTargetAlignment != 0)
        {
            // Moved off the alignment the index probes at: it cannot find them any more.
            m_pointerRequestIndexUsable = false;
            continue;
        }
        // Joins the chain already at the new address, both kept latest first.
        const auto [it, inserted] = m_pointerRequestsByTarget.try_emplace(newAddress, m_chainScratch.front());
        uint32_t other = inserted ? kNoPointerRequest : it->second;
        uint32_t* link = nullptr;
        size_t next = 0;
        while (next < m_chainScratch.size() || other != kNoPointerRequest)
        {
            uint32_t taken;
            if (other == kNoPointerRequest || (next < m_chainScratch.size() && m_chainScratch[next] > other))
                taken = m_chainScratch[next++];
            else
            {
                taken = other;
                other = m_previousRequestAtTarget[other];
                ++pointerRequestWork.requestsVisited;
            }
            if (link)
                *link = taken;
            else
                it.value() = taken;
            link = &m_previousRequestAtTarget[taken];
        }
        *link = kNoPointerRequest;
    }
}

void AssetDatabase::DropPointerRequests(const void* from, size_t size)
{
    ++pointerRequestWork.moves;
    if (!from || size == 0)
        return;
    const uintptr_t begin = AddressOf(from);
    const uintptr_t end = begin + size;
    CatchUpPointerRequestIndex();
    if (!m_pointerRequestIndexUsable || size / kTargetAlignment > setPointerRequests.size())
    {
        pointerRequestWork.requestsVisited += setPointerRequests.size();
        for (SetPointerRequest& request : setPointerRequests)
        {
            const uintptr_t target = AddressOf(request.target);
            if (request.target && target >= begin && target < end)
                request.target = nullptr;
        }
        RebuildPointerRequestIndex();
        return;
    }
    TakePointerRequestChains(begin, end);
    for (const auto& [address, latest] : m_takenRequestChains)
    {
        for (uint32_t i = latest; i != kNoPointerRequest; i = m_previousRequestAtTarget[i])
        {
            ++pointerRequestWork.requestsVisited;
            if (AddressOf(setPointerRequests[i].target) == address)
                setPointerRequests[i].target = nullptr;
        }
    }
}
