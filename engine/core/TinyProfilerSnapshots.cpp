// The process-wide storage of profiler frame snapshots and their pending requests.

#include "core/TinyProfilerSnapshots.h"

#include <tsl/robin_map.h>

namespace
{
// Process-wide by design: snapshots outlive the window system and engine restarts.
struct SnapshotStorage
{
    std::vector<TinyProfilerSnapshots::SaveFrameRequest> saveRequests;
    std::deque<TinyProfilerSnapshots::Snapshot> snapshots;
    // Stable addresses: the saved events point here.
    std::deque<TinyProfilerScopeDescription> persistentScopeDescriptions;
};

SnapshotStorage& Storage()
{
    static SnapshotStorage storage;
    return storage;
}

const char* Permanent(const char* text)
{
    return text ? TinyProfilerPermanentName(text) : nullptr;
}

int64_t Signed(uint64_t count)
{
    return static_cast<int64_t>(count);
}

// Points events at permanent copies of their descriptions and dynamic names. One copy per
// description and call: a description's address may be taken by another scope once its
// library is unloaded, so addresses are matched within one frame only.
void MakePermanent(std::vector<TinyProfilerEvent>& events)
{
    SnapshotStorage& storage = Storage();
    tsl::robin_map<const TinyProfilerScopeDescription*, const TinyProfilerScopeDescription*> copies;
    for (TinyProfilerEvent& event : events)
    {
        if (event.description)
        {
            auto [it, inserted] = copies.try_emplace(event.description, nullptr);
            if (inserted)
            {
                const TinyProfilerScopeDescription& original = *event.description;
                it.value() = &storage.persistentScopeDescriptions.emplace_back(
                    TinyProfilerScopeDescription{Permanent(original.fileName), Permanent(original.functionName),
                                                 Permanent(original.scopeName), original.line});
            }
            event.description = it->second;
        }
        event.dynamicName = Permanent(event.dynamicName);
    }
}
} // namespace

void TinyProfilerSnapshots::SaveCurrentFrame(std::string_view name, uint64_t renderFramesCount)
{
    Storage().saveRequests.push_back({std::string(name), Signed(renderFramesCount), -1});
}

void TinyProfilerSnapshots::SaveFixedFrame(std::string_view name, uint64_t updatesCount)
{
    Storage().saveRequests.push_back({std::string(name), -1, Signed(updatesCount)});
}

void TinyProfilerSnapshots::SavePrevFrameImmediate(std::string_view name, uint64_t renderFramesCount,
                                                   uint64_t updatesCount)
{
    if (renderFramesCount == 0)
    {
        // No render frame has begun: frame -1 would read as a fixed-frame request and wait.
        ProcessSaveFrameRequests(renderFramesCount, updatesCount);
        AddSnapshot(name, TinyProfilerGetLastFrameEvents());
        return;
    }
    Storage().saveRequests.push_back({std::string(name), Signed(renderFramesCount) - 1, -1});
    ProcessSaveFrameRequests(renderFramesCount, updatesCount);
}

void TinyProfilerSnapshots::ProcessSaveFrameRequests(uint64_t renderFramesCount, uint64_t updatesCount)
{
    const int64_t renderFrame = Signed(renderFramesCount);
    const int64_t fixedFrame = Signed(updatesCount);
    std::vector<SaveFrameRequest>& requests = Storage().saveRequests;
    for (size_t i = 0; i < requests.size();)
    {
        SaveFrameRequest& request = requests[i];
        // A fixed-frame request waits for its fixed update; once that has run, it asks for
        // the render frame in progress.
        if (request.fixedFrameNum == fixedFrame)
        {
            ++i;
            continue;
        }
        if (request.renderFrameNum == -1)
        {
            request.renderFrameNum = renderFrame;
            ++i;
            continue;
        }
        // The frame is still running.
        if (request.renderFrameNum == renderFrame)
        {
            ++i;
            continue;
        }
        AddSnapshot(request.name, TinyProfilerGetLastFrameEvents());
        // The last request takes the slot, which is examined again.
        if (i + 1 != requests.size())
            request = std::move(requests.back());
        requests.pop_back();
    }
}

void TinyProfilerSnapshots::AddSnapshot(std::string_view name, const std::vector<TinyProfilerEvent>& events)
{
    Snapshot& snapshot = Storage().snapshots.emplace_back();
    snapshot.name = std::string(name);
    snapshot.events = events;
    MakePermanent(snapshot.events);
}

void TinyProfilerSnapshots::PersistThreadFrames()
{
    MakePermanent(TinyProfilerGetCurrentFrameEvents());
    MakePermanent(TinyProfilerGetLastFrameEvents());
}

const std::deque<TinyProfilerSnapshots::Snapshot>& TinyProfilerSnapshots::GetSnapshots()
{
    return Storage().snapshots;
}

const std::vector<TinyProfilerSnapshots::SaveFrameRequest>& TinyProfilerSnapshots::GetSaveRequests()
{
    return Storage().saveRequests;
}
