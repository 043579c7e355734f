#pragma once
// TinyProfilerSnapshots: named copies of whole profiler frames, taken on request by engine
// code (engine start and termination, scene loads, the lighting bake) and by the profiler
// window, which shows them. A request names the frame it wants by the frame counters of the
// global clock, which the caller passes in; the window's render update fulfils the requests
// whose frame has finished:
//
//     SaveCurrentFrame(name, renderFrames)       the render frame running now
//     SaveFixedFrame(name, updates)              the render frame of the next fixed update
//     SavePrevFrameImmediate(name, ...)          the frame that just finished, at once
//
// A snapshot owns everything it shows: each scope description is copied once per snapshot
// with its texts made permanent, and dynamic names are permanent copies too, so a snapshot
// stays readable after the game library whose code recorded it is unloaded. A frame still
// being recorded when a library goes (engine termination's) is made permanent in place first. Requests,
// snapshots and copies live in process-wide storage and survive engine restarts.

#include "core/TinyProfiler.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class TinyProfilerSnapshots
{
public:
    /// A kept copy of one frame's events; descriptions and dynamic names are permanent copies.
    struct Snapshot
    {
        std::string name;
        std::vector<TinyProfilerEvent> events;
    };

    /// A pending request; a frame number of -1 is not set.
    struct SaveFrameRequest
    {
        std::string name;
        int64_t renderFrameNum = -1;
        int64_t fixedFrameNum = -1;
    };

    /// Asks for the render frame renderFramesCount (the one running now) once it has finished.
    static void SaveCurrentFrame(std::string_view name, uint64_t renderFramesCount);
    /// Asks for the render frame in which the fixed update after updatesCount runs.
    static void SaveFixedFrame(std::string_view name, uint64_t updatesCount);
    /// Saves the frame before renderFramesCount (the calling thread's last frame) now,
    /// fulfilling every other due request on the way.
    static void SavePrevFrameImmediate(std::string_view name, uint64_t renderFramesCount, uint64_t updatesCount);
    /// Saves, from the calling thread's last frame, every request whose frame has finished
    /// at the given counters; snapshots of one pass are kept in the order examined.
    static void ProcessSaveFrameRequests(uint64_t renderFramesCount, uint64_t updatesCount);

    /// Every kept snapshot, oldest first.
    static const std::deque<Snapshot>& GetSnapshots();
    /// The requests still pending.
    static const std::vector<SaveFrameRequest>& GetSaveRequests();
    /// Appends a snapshot of events under name, with permanent copies of what they point to.
    static void AddSnapshot(std::string_view name, const std::vector<TinyProfilerEvent>& events);
    /// Points the calling thread's current and last frame events at permanent copies of their
    /// descriptions and dynamic names; called before code whose scopes they may name (a game
    /// library) is unloaded, so that a later snapshot of those frames copies live texts.
    static void PersistThreadFrames();
};
