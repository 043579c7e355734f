// The profiler window's snapshot storage.

#include "Editor/TinyProfilerUI.h"

namespace
{
// Process-wide by design: snapshots outlive the window system and engine restarts.
std::deque<TinyProfilerUI::Snapshot>& Snapshots()
{
    static std::deque<TinyProfilerUI::Snapshot> snapshots;
    return snapshots;
}
} // namespace

void TinyProfilerUI::SavePrevFrameImmediate(std::string_view name)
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

const std::deque<TinyProfilerUI::Snapshot>& TinyProfilerUI::GetSnapshots()
{
    return Snapshots();
}
