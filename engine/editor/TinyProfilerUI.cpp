// The profiler window: snapshot requests, the call tree (build, merge, sort) and its table.

#include "editor/TinyProfilerUI.h"

#include "core/StringUtils.h"
#include "core/TinyProfiler.h"
#include "scene/Time.h"

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <iterator>

// Shows profiler events as a sortable call tree, taken from live frames or from a saved snapshot.
// RenderUpdate handles pending snapshot requests and keeps a copy of a finished frame in
// lastEvents; Draw chooses that copy or a snapshot and has RebuildTree turn the flat event list
// into currentProcessedEvents. The tree is then sorted in place and drawn recursively by
// DrawEvents. The live tree is rebuilt on each draw, while a snapshot's tree is kept until
// something marks it dirty. Building, merging and sorting must run in that order, because merging
// reorders siblings.
REFLECT_BEGIN(TinyProfilerUI)
REFLECT_END()

static SystemRegistrator<TinyProfilerUI> tinyProfilerUIRegistrator("TinyProfilerUI");

namespace
{
int64_t Duration(const TinyProfilerEvent& event)
{
    // In profiler ticks; Draw sets the factor that turns them into milliseconds.
    return event.endTime - event.startTime;
}

void ResetRoot(TinyProfilerUI::EventNode& root)
{
    // Assigning through the base class clears only the event part, so the children and the call
    // count are reset separately.
    static_cast<TinyProfilerEvent&>(root) = TinyProfilerEvent{};
    root.children.clear();
    root.numberOfCalls = 1;
}

TinyProfilerUI::EventNode MakeNode(const TinyProfilerEvent& event)
{
    TinyProfilerUI::EventNode node;
    // Copies the event fields only; the new node starts without children, and BuildTree adds them
    // as it meets them.
    static_cast<TinyProfilerEvent&>(node) = event;
    return node;
}
} // namespace

TinyProfilerUI::TinyProfilerUI()
{
    // Gives the root a defined state before the first draw builds a tree.
    ResetRoot(currentProcessedEvents);
}

// Requests ----------------------------------------------------------------------------------

void TinyProfilerUI::SaveCurrentFrame(std::string_view name)
{
    // Render-frame requests carry the render-frame count, and fixed-frame requests below carry the
    // update count. ProcessSaveFrameRequests passes both counters on, so either kind can be
    // matched.
    TinyProfilerSnapshots::SaveCurrentFrame(name, Time::renderFramesCount());
}

void TinyProfilerUI::SaveFixedFrame(std::string_view name)
{
    TinyProfilerSnapshots::SaveFixedFrame(name, Time::updatesCount());
}

void TinyProfilerUI::SavePrevFrameImmediate(std::string_view name)
{
    TinyProfilerSnapshots::SavePrevFrameImmediate(name, Time::renderFramesCount(), Time::updatesCount());
}

void TinyProfilerUI::ProcessSaveFrameRequests()
{
    TinyProfilerSnapshots::ProcessSaveFrameRequests(Time::renderFramesCount(), Time::updatesCount());
}

// System ------------------------------------------------------------------------------------

bool TinyProfilerUI::Init()
{
    EditorWindows::Register(this);
    SaveCurrentFrame("Init");
    return true;
}

void TinyProfilerUI::Term()
{
    EditorWindows::Unregister(this);
}

void TinyProfilerUI::RenderUpdate()
{
    QX_PROFILE_FUNCTION();
    ProcessSaveFrameRequests();
    // The finished frame holds its fixed updates: only such a frame replaces the live view.
    if (hadFixedUpdatePrevRenderFrame)
        lastEvents = TinyProfilerGetLastFrameEvents();
    // The flag set here is read by the next call, when the frame it describes has finished, so the
    // copy above must come before this update. From a last count of 5, a call at 6 sets the flag;
    // the next call, still at 6, copies the events and clears it; a third at 6 leaves the live
    // view unchanged.
    const int64_t updates = static_cast<int64_t>(Time::updatesCount());
    hadFixedUpdatePrevRenderFrame = lastFixedFrame != updates;
    lastFixedFrame = updates;
}

// The tree ----------------------------------------------------------------------------------

const char* TinyProfilerUI::GetDisplayName(const TinyProfilerEvent& event)
{
    // A name given at run time wins over the static scope name, which wins over the function name.
    // An event with neither a dynamic name nor a description yields an empty text, not null.
    if (event.dynamicName)
        return event.dynamicName;
    if (!event.description)
        return "";
    return event.description->scopeName ? event.description->scopeName : event.description->functionName;
}

bool TinyProfilerUI::IsSameEvent(const TinyProfilerEvent& a, const TinyProfilerEvent& b)
{
    // Names are compared by address, not by content, so equal texts stored in different places
    // count as different events. Merge sorts by the same two pointers and depends on this
    // agreement.
    return a.description == b.description && a.dynamicName == b.dynamicName;
}

void TinyProfilerUI::BuildTree(const std::vector<TinyProfilerEvent>& events, int depthLimit, EventNode& outRoot)
{
    ResetRoot(outRoot);
    // Each event's place among its parent's children, -1 while it is not placed. Events come
    // parents first, so one pass sees every parent before its children; a node is found by
    // walking down from the root along its ancestors' places.
    std::vector<int64_t> positions(events.size(), -1);
    std::vector<int> depths(events.size(), 0);
    std::vector<int64_t> ancestors;
    for (size_t j = 0; j < events.size(); ++j)
    {
        const int64_t parent = events[j].parentIndex;
        int depth = 0;
        if (parent >= 0)
        {
            // A parent that comes later in the list, or was itself left out, has no node to attach
            // to, so the event is skipped. It keeps position -1, which drops its whole subtree in
            // turn.
            if (static_cast<size_t>(parent) >= j || positions[parent] < 0)
                continue;
            depth = depths[parent] + 1;
        }
        // Top-level events have depth 0, so a limit of 1 keeps only those.
        if (depth >= depthLimit)
            continue;
        ancestors.clear();
        // Collects the chain from the parent up to the top, and the walk below follows it
        // backwards. For parents -1, 0, 0, 1 the positions become 0, 0, 1, 0: event 3 collects 1
        // and 0, then goes down through child 0 twice. Positions are stored instead of node
        // pointers because adding a sibling can move the nodes in memory.
        for (int64_t a = parent; a >= 0; a = events[a].parentIndex)
            ancestors.push_back(a);
        EventNode* node = &outRoot;
        for (auto a = ancestors.rbegin(); a != ancestors.rend(); ++a)
            node = &node->children[positions[*a]];
        positions[j] = static_cast<int64_t>(node->children.size());
        depths[j] = depth;
        node->children.push_back(MakeNode(events[j]));
    }
}

void TinyProfilerUI::Merge(EventNode& node)
{
    std::vector<EventNode>& children = node.children;
    // Brings equal events next to each other so that one forward scan can join them. std::less
    // gives a total order even for unrelated pointers, which a plain < does not promise.
    std::sort(children.begin(), children.end(), [](const EventNode& a, const EventNode& b) {
        if (a.description != b.description)
            return std::less<>()(a.description, b.description);
        return std::less<>()(a.dynamicName, b.dynamicName);
    });
    for (size_t i = 0; i < children.size();)
    {
        EventNode& merged = children[i];
        size_t next = i + 1;
        if (merged.numberOfCalls > 0)
        {
            for (; next < children.size() && IsSameEvent(merged, children[next]); ++next)
            {
                EventNode& absorbed = children[next];
                // Stretches the end time so that the duration becomes the sum of the calls: 10 to
                // 14 joined with 20 to 23 ends at 17, a duration of 7. The end time no longer
                // marks a real moment.
                merged.endTime += Duration(absorbed);
                std::move(absorbed.children.begin(), absorbed.children.end(), std::back_inserter(merged.children));
                absorbed.children.clear();
                merged.numberOfCalls += absorbed.numberOfCalls;
                // Zero marks the node as absorbed for the clean-up pass below; removing it here
                // would shift the elements being scanned.
                absorbed.numberOfCalls = 0;
            }
            // Runs after the absorbed children have moved in, so equal grandchildren from
            // different calls are joined as well.
            Merge(merged);
        }
        i = next;
    }
    for (size_t i = 0; i < children.size();)
    {
        if (children[i].numberOfCalls == 0)
        {
            // Fills the gap with the last child, which is cheaper than shifting the rest but loses
            // the order. The index stays put because the child moved in has not been checked yet.
            // The size test avoids moving an element onto itself.
            if (i + 1 != children.size())
                children[i] = std::move(children.back());
            children.pop_back();
        }
        else
        {
            ++i;
        }
    }
}

void TinyProfilerUI::Sort(EventNode& node, EventColumn column, bool ascending)
{
    const auto key = [column](const EventNode& a, const EventNode& b) -> int {
        switch (column)
        {
        case EventColumn::Name:
            return qx::string_utils::Compare(GetDisplayName(a), GetDisplayName(b));
        case EventColumn::TotalDuration:
            return Duration(a) < Duration(b) ? -1 : Duration(a) > Duration(b) ? 1 : 0;
        case EventColumn::NumberOfCalls:
            return a.numberOfCalls < b.numberOfCalls ? -1 : a.numberOfCalls > b.numberOfCalls ? 1 : 0;
        default:
            return 0;
        }
    };
    std::sort(node.children.begin(), node.children.end(), [&](const EventNode& a, const EventNode& b) {
        const int order = key(a, b);
        // Equal keys must give false in both directions, as std::sort requires a strict order;
        // negating the ascending result would break that.
        return ascending ? order < 0 : order > 0;
    });
    for (EventNode& child : node.children)
        Sort(child, column, ascending);
}

// Drawing -----------------------------------------------------------------------------------

void TinyProfilerUI::RebuildTree(int shownSnapshot)
{
    QX_PROFILE_SCOPE("process dirty events");
    const std::deque<Snapshot>& snapshots = GetSnapshots();
    const bool isLive = shownSnapshot < 0;
    // A negative index means the live frame; any other must be below the snapshot count, which
    // Draw ensures. The two sources have separate depth limits, and only snapshots are merged.
    BuildTree(isLive ? lastEvents : snapshots[shownSnapshot].events, isLive ? liveDepthLimit : snapshotDepthLimit,
              currentProcessedEvents);
    if (!isLive && mergeSiblings)
    {
        QX_PROFILE_SCOPE("process dirty events");
        Merge(currentProcessedEvents);
    }
}

void TinyProfilerUI::Draw()
{
    QX_PROFILE_FUNCTION();
    // A frequency of zero is raised to 1 to avoid a division by zero.
    m_msPerTick = 1000.0 / static_cast<double>(std::max<uint64_t>(TinyProfilerGetTimeFrequency(), 1));
    ImGui::SetNextWindowSize(ImVec2(800.0f, 500.0f), ImGuiCond_FirstUseEver);
    // The contents are submitted even while the window is collapsed.
    ImGui::Begin("FrameGraph");

    const std::deque<Snapshot>& snapshots = GetSnapshots();
    const int snapshotCount = static_cast<int>(snapshots.size());
    bool dirty = false;
    if (ImGui::Button("MakeSnapshot"))
    {
        // The index the snapshot will take: the view turns to it once it is saved.
        selectedSnapshotIndex = snapshotCount;
        // With two snapshots present, the new one is named "snapshot_2" and index 2 is selected.
        // Until it exists that index is out of range, so the view shows the live frame.
        SaveFixedFrame(FormatString("snapshot_%zu", snapshots.size()));
    }
    ImGui::SameLine();
    if (ImGui::Checkbox("mergeSiblings", &mergeSiblings))
        dirty = true;

    const bool inRange = selectedSnapshotIndex >= 0 && selectedSnapshotIndex < snapshotCount;
    if (ImGui::BeginCombo("snapshot", inRange ? snapshots[selectedSnapshotIndex].name.c_str() : "Current"))
    {
        for (int i = 0; i < snapshotCount; ++i)
        {
            ImGui::PushID(i);
            if (ImGui::Selectable(snapshots[i].name.c_str(), i == selectedSnapshotIndex))
            {
                selectedSnapshotIndex = i;
                dirty = true;
            }
            ImGui::PopID();
        }
        // One past the last snapshot index, so this entry's id differs from theirs even if a
        // snapshot is also named "Current".
        ImGui::PushID(snapshotCount);
        if (ImGui::Selectable("Current", !inRange))
            selectedSnapshotIndex = -1;
        ImGui::PopID();
        ImGui::EndCombo();
    }

    // Computed again because the combo may have just changed the selection. The index falls back
    // to -1 without altering selectedSnapshotIndex, so a snapshot still to come is picked up once
    // it is saved, and the comparison with the last shown index then forces a rebuild.
    const int shown = selectedSnapshotIndex >= 0 && selectedSnapshotIndex < snapshotCount ? selectedSnapshotIndex : -1;
    dirty = dirty || shown == -1 || shown != lastShownSnapshotIndex;
    lastShownSnapshotIndex = shown;
    if (dirty)
        RebuildTree(shown);

    constexpr ImGuiTableFlags tableFlags = ImGuiTableFlags_Sortable | ImGuiTableFlags_RowBg |
                                           ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersV |
                                           ImGuiTableFlags_NoBordersInBody | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("Frame graph", static_cast<int>(EventColumn::Count), tableFlags, ImVec2(0.0f, 0.0f)))
    {
        const float w = ImGui::CalcTextSize("A").x;
        ImGui::TableSetupScrollFreeze(0, 1);
        // The columns must be set up in the order of EventColumn, because the sort below casts the
        // column index to that type.
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_NoHide | ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Self(ms)", ImGuiTableColumnFlags_NoSort | ImGuiTableColumnFlags_WidthFixed, 8.0f * w);
        ImGui::TableSetupColumn("Total(ms)",
                                ImGuiTableColumnFlags_DefaultSort | ImGuiTableColumnFlags_PreferSortDescending |
                                    ImGuiTableColumnFlags_WidthFixed,
                                10.0f * w);
        ImGui::TableSetupColumn("Count", ImGuiTableColumnFlags_WidthFixed, 8.0f * w);
        ImGui::TableHeadersRow();
        // A rebuilt tree has lost its sorting, so it is sorted again even when the user has not
        // touched the headers. This must precede drawing the rows.
        if (ImGuiTableSortSpecs* sorting = ImGui::TableGetSortSpecs(); sorting && (sorting->SpecsDirty || dirty))
        {
            for (int i = 0; i < sorting->SpecsCount; ++i)
            {
                const ImGuiTableColumnSortSpecs& column = sorting->Specs[i];
                Sort(currentProcessedEvents, static_cast<EventColumn>(column.ColumnIndex),
                     column.SortDirection == ImGuiSortDirection_Ascending);
            }
            sorting->SpecsDirty = false;
        }
        for (EventNode& child : currentProcessedEvents.children)
            DrawEvents(child);
        ImGui::EndTable();
    }
    ImGui::End();
}

void TinyProfilerUI::DrawEvents(EventNode& node)
{
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_SpanFullWidth | ImGuiTreeNodeFlags_NavLeftJumpsBackHere;
    if (node.children.empty())
        flags |= ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_Bullet;
    const char* name = GetDisplayName(node);
    const bool open = ImGui::TreeNodeEx(name, flags, "%s", name);
    // Time spent in the node itself is its total minus its direct children: 10 ticks with children
    // of 3 and 4 leave 3. Grandchildren are already contained in their parents' totals.
    int64_t childrenTicks = 0;
    for (const EventNode& child : node.children)
        childrenTicks += Duration(child);
    ImGui::TableNextColumn();
    ImGui::Text("%.1f", static_cast<double>(Duration(node) - childrenTicks) * m_msPerTick);
    ImGui::TableNextColumn();
    ImGui::Text("%.1f", static_cast<double>(Duration(node)) * m_msPerTick);
    ImGui::TableNextColumn();
    ImGui::Text("%d", node.numberOfCalls);
    // The number columns are filled before this return, so closed nodes still show their figures.
    // Leaves count as open in ImGui, so they go on to the TreePop below.
    if (!open)
        return;
    for (size_t i = 0; i < node.children.size(); ++i)
    {
        // Unmerged repeats of one scope get distinct ids.
        int repeats = 0;
        // Counts the equal siblings before this one. For A, B, A the ids are 0, 0 and 1: the two
        // As differ by number, and B differs from the first A by the name used as its tree id.
        for (size_t k = 0; k < i; ++k)
            repeats += IsSameEvent(node.children[k], node.children[i]) ? 1 : 0;
        ImGui::PushID(repeats);
        DrawEvents(node.children[i]);
        ImGui::PopID();
    }
    ImGui::TreePop();
}
