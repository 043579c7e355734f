#pragma once
// TinyProfilerUI: the profiler window. Besides the live view it shows the named snapshots of
// whole profiler frames that engine code keeps (core/TinyProfilerSnapshots.h); the window
// itself comes with the editor.

#include "core/TinyProfilerSnapshots.h"

#include <deque>
#include <string_view>

class TinyProfilerUI
{
public:
    using Snapshot = TinyProfilerSnapshots::Snapshot;

    /// Keeps a copy of the calling thread's last finished profiler frame under name.
    static void SavePrevFrameImmediate(std::string_view name) { TinyProfilerSnapshots::SavePrevFrameImmediate(name); }
    /// Every kept snapshot, oldest first.
    static const std::deque<Snapshot>& GetSnapshots() { return TinyProfilerSnapshots::GetSnapshots(); }
};
