#pragma once
// TinyProfilerSnapshots: named copies of whole profiler frames, taken on request by engine
// code (a scene load keeps the frame it happened in, engine termination its "Term" frame)
// and shown by the editor's profiler window. Snapshots live in process-wide storage, so they
// survive the window system and engine restarts.

#include "core/TinyProfiler.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

class TinyProfilerSnapshots
{
public:
    /// A kept copy of one frame's events; dynamic names point into the snapshot's own texts.
    struct Snapshot
    {
        std::string name;
        std::vector<TinyProfilerEvent> events;
        std::deque<std::string> dynamicNames;
    };

    /// Keeps a copy of the calling thread's last finished profiler frame under name.
    static void SavePrevFrameImmediate(std::string_view name);
    /// Every kept snapshot, oldest first.
    static const std::deque<Snapshot>& GetSnapshots();
};
