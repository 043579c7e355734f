#pragma once
// TinyProfilerUI: the profiler window ("Profiler", title "FrameGraph", Ctrl+P, hidden by
// default, drawn also while the editor is hidden). It turns a profiler frame's event list into
// a call tree with self time, total time and call count, sortable by name, total time and
// count. It shows either the live view ("Current": the latest render frame that ran a fixed
// update, two levels deep) or a named snapshot of a whole frame, whose identical sibling
// scopes are merged into one row when "mergeSiblings" is on.
//
// Snapshots are asked for through the static calls below, from the main thread, with or
// without a running window (engine start and termination, scene loads, the lighting bake,
// the window's "MakeSnapshot" button); the system's render update fulfils them. They live in
// process-wide storage (core/TinyProfilerSnapshots.h), so a restarted editor still lists them.

#include "core/EditorWindow.h"
#include "core/System.h"
#include "core/TinyProfilerSnapshots.h"
#include "reflection/Reflection.h"

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

class TinyProfilerUI : public System<TinyProfilerUI>, public IEditorWindow
{
    REFLECTED_CLASS(TinyProfilerUI, SystemBase)

public:
    using Snapshot = TinyProfilerSnapshots::Snapshot;

    /// One row of the tree: the event it was built from (after merging, its duration is the
    /// sum of the merged calls'), its children and how many calls it stands for (0: absorbed).
    struct EventNode : TinyProfilerEvent
    {
        std::vector<EventNode> children;
        int numberOfCalls = 1;
    };

    /// The table's columns, in order.
    enum class EventColumn
    {
        Name = 0,
        SelfDuration = 1,
        TotalDuration = 2,
        NumberOfCalls = 3,
        Count = 4,
    };

    /// Depth limits of the live view and of a snapshot.
    static constexpr int liveDepthLimit = 2;
    static constexpr int snapshotDepthLimit = 1024;

    TinyProfilerUI();

    /// Saves the render frame that runs now, once it has finished.
    static void SaveCurrentFrame(std::string_view name);
    /// Saves the render frame in which the next fixed update runs.
    static void SaveFixedFrame(std::string_view name);
    /// Saves the calling thread's last finished frame before returning (and any other due request).
    static void SavePrevFrameImmediate(std::string_view name);
    /// Fulfils the requests whose frame has finished, at the global clock's frame counters.
    static void ProcessSaveFrameRequests();
    /// Every kept snapshot, oldest first.
    static const std::deque<Snapshot>& GetSnapshots() { return TinyProfilerSnapshots::GetSnapshots(); }

    /// Registers the window and asks for the frame of the engine's start ("Init"); true.
    bool Init() override;
    /// Unregisters the window; the snapshots stay.
    void Term() override;
    /// Fulfils due requests and keeps the last frame that ran a fixed update.
    void RenderUpdate() override;

    void Draw() override;
    const char* GetName() const override { return "Profiler"; }
    bool ShownByDefault() const override { return false; }
    bool AllowedToDrawInFullScreen() const override { return true; }
    Hotkey GetDefaultHotkey() const override { return {SDL_SCANCODE_P, true, false}; }

    /// The row label: the dynamic name, else the scope's name, else its function's.
    static const char* GetDisplayName(const TinyProfilerEvent& event);
    /// True for events of one site with one dynamic name (pointers compared, not texts).
    static bool IsSameEvent(const TinyProfilerEvent& a, const TinyProfilerEvent& b);
    /// Rebuilds outRoot (a zero event) as the tree of events, to depthLimit levels; events
    /// deeper than that, or whose parent is left out, are left out.
    static void BuildTree(const std::vector<TinyProfilerEvent>& events, int depthLimit, EventNode& outRoot);
    /// Merges identical siblings, recursively: one node per site with the summed duration,
    /// the call count and the children of all.
    static void Merge(EventNode& node);
    /// Sorts the whole subtree of node by column (Name byte-wise; no key for self time).
    static void Sort(EventNode& node, EventColumn column, bool ascending);
    /// Draws node's row and, when it is open, its children's.
    void DrawEvents(EventNode& node);

    /// The last render frame that ran a fixed update (the live view's events).
    std::vector<TinyProfilerEvent> lastEvents;
    int64_t lastFixedFrame = -1;
    bool hadFixedUpdatePrevRenderFrame = false;
    bool mergeSiblings = true;
    /// The root of the tree shown (its own event fields are zero).
    EventNode currentProcessedEvents;
    /// Index of the snapshot to show; outside the snapshots means the live view.
    int selectedSnapshotIndex = -1;
    /// The view shown at the previous draw (-1: live).
    int lastShownSnapshotIndex = -1;

private:
    void RebuildTree(int shownSnapshot);
    double m_msPerTick = 0.0;
};
