// The process-wide storage of profiler frame snapshots.

#include "core/TinyProfilerSnapshots.h"

namespace
{
// Process-wide by design: snapshots outlive the window system and engine restarts.
std::deque<TinyProfilerSnapshots::Snapshot>& Snapshots()
{
    static std::deque<TinyProfilerSnapshots::Snapshot> snapshots;
    return snapshots;
}
} // namespace

void TinyProfilerSnapshots::SavePrevFrameImmediate(std::string_view name)
{
    Snapshot& snapshot = Snapshots().emplace_back();
    snapshot.name = std::string(name);
    snapshot.events = TinyProfilerGetLastFrameEvents();
    // Dynamic names may be interned texts that a later termination frees: keep copies.
    for (TinyProfilerEvent& event : snapshot.events)
    {
        if (event.dynamicName)
            event.dynamicName = snapshot.dynamicNames.emplace_back(event.dynamicName).c_str();
    }
}

const std::deque<TinyProfilerSnapshots::Snapshot>& TinyProfilerSnapshots::GetSnapshots()
{
    return Snapshots();
}
