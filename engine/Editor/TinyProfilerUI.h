#pragma once
// TinyProfilerUI: the profiler window. Besides the live view it keeps named snapshots of
// whole profiler frames, taken on request by engine code (engine termination keeps its
// "Term" frame). Snapshots live in process-wide storage, so they survive the window system
// and engine restarts; the window itself comes with the editor.

#include "TinyProfiler.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

class TinyProfilerUI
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
