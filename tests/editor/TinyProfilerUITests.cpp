// The profiler window: the call tree of a frame (built, merged, sorted), the live view and
// snapshots in the "FrameGraph" table, drawn in headless ImGui frames, and the window in a
// running editor.

#include "EditorTestSupport.h"
#include "ProfilerTreeReference.h"

#include "editor/TinyProfilerUI.h"
#include "render/ImGuiGlue.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using EventNode = TinyProfilerUI::EventNode;
using Column = TinyProfilerUI::EventColumn;

// These descriptions live at namespace scope because events keep pointers to them. The third field
// is the name to show; kFrame has none, so its rows show the function, "void Frame()", while the
// others show "update", "physics" and "audio".
const TinyProfilerScopeDescription kFrame{"ProfilerUITests.cpp", "void Frame()", nullptr, 1};
const TinyProfilerScopeDescription kUpdate{"ProfilerUITests.cpp", "void Update()", "update", 2};
const TinyProfilerScopeDescription kPhysics{"ProfilerUITests.cpp", "void Step()", "physics", 3};
const TinyProfilerScopeDescription kAudio{"ProfilerUITests.cpp", "void Mix()", "audio", 4};

// Stores the address of the description, which therefore must outlive the event. The parent is the
// index of another event in the same list, or -1 at the top level. A dynamic name, when given, is
// what the row shows.
TinyProfilerEvent Event(const TinyProfilerScopeDescription& description, int64_t start, int64_t end, int64_t parent,
                        const char* dynamicName = nullptr)
{
    return {&description, dynamicName, start, end, parent, 0};
}

// One frame: three calls of "update" under the frame, each with a physics step, the last
// with an audio mix too, and a second top-level frame scope.
std::vector<TinyProfilerEvent> ThreeUpdates()
{
    // The parent fields refer to the indexes in the trailing comments, so an event inserted in the
    // middle would shift the parents after it. The totals expected below follow from these times:
    // the updates take 100, 200 and 300, the physics steps 40, 40 and 20, and the two frames 1000
    // and 100.
    return {
        Event(kFrame, 0, 1000, -1),   // 0
        Event(kUpdate, 10, 110, 0),   // 1
        Event(kPhysics, 20, 60, 1),   // 2
        Event(kUpdate, 200, 400, 0),  // 3
        Event(kPhysics, 210, 250, 3), // 4
        Event(kUpdate, 500, 800, 0),  // 5
        Event(kPhysics, 510, 530, 5), // 6
        Event(kAudio, 600, 700, 5),   // 7
        Event(kFrame, 1000, 1100, -1), // 8
    };
}

std::vector<std::string> ChildNames(const EventNode& node)
{
    std::vector<std::string> names;
    for (const EventNode& child : node.children)
        names.emplace_back(TinyProfilerUI::GetDisplayName(child));
    return names;
}

// Gives the first child shown under that name and ends the test if there is none. The reference
// points into node.children, so it holds until the tree is rebuilt or sorted.
const EventNode& Child(const EventNode& node, std::string_view name)
{
    const auto it = std::find_if(node.children.begin(), node.children.end(),
                                 [&](const EventNode& child) { return name == TinyProfilerUI::GetDisplayName(child); });
    REQUIRE(it != node.children.end());
    return *it;
}

/// A window of its own in a headless ImGui context.
struct ProfilerWindowFixture
{
    ProfilerWindowFixture()
    {
        if (!ImGuiGlue::IsCreated())
            ImGuiGlue::Create();
        // The test reads the frames it builds.
        ImGuiGlue::SetHeadlessFramesShown(true);
        // Without an ini file, no table layout or sort order saved by an earlier run can change
        // what the tests see.
        ImGui::GetIO().IniFilename = nullptr;
    }
    ~ProfilerWindowFixture() { ImGuiGlue::Destroy(); }

    void Frame()
    {
        ImGuiGlue::BeginFrame(1280, 720, 1.0f / 60.0f);
        window.Draw();
        ImGuiGlue::EndFrame();
    }

    /// The index of a new snapshot of events.
    static int AddSnapshot(const std::vector<TinyProfilerEvent>& events)
    {
        // The snapshot list is shared by the whole program and may already hold entries from other
        // tests, so the index comes from the size after adding.
        TinyProfilerSnapshots::AddSnapshot("window test", events);
        return static_cast<int>(TinyProfilerSnapshots::GetSnapshots().size()) - 1;
    }

    TinyProfilerUI window;
};

bool SameTree(const EventNode& a, const EventNode& b)
{
    // The numbers of children are compared before the loop, which can then use the same index for
    // both sides. Order counts too: equal children in another order make a different tree.
    if (a.description != b.description || a.dynamicName != b.dynamicName || a.startTime != b.startTime ||
        a.endTime != b.endTime || a.numberOfCalls != b.numberOfCalls || a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.children.size(); ++i)
    {
        if (!SameTree(a.children[i], b.children[i]))
            return false;
    }
    return true;
}
} // namespace

TEST_CASE("Profiler tree: built to a depth limit, in frame order, as the level-by-level build", "[editor]")
{
    std::vector<TinyProfilerEvent> deep = ThreeUpdates();
    // Four more levels under the first physics step, and an event whose parent is out of the limit.
    deep.push_back(Event(kAudio, 21, 50, 2));
    // ThreeUpdates gives the indexes 0 to 8, so the first added event is 9 and the next three hang
    // on 9, 10 and 11. The chain runs through frame, update, physics and four audio scopes, seven
    // levels in all, so the small limits cut it and 1024 does not.
    deep.push_back(Event(kAudio, 22, 40, 9));
    deep.push_back(Event(kAudio, 23, 30, 10));
    deep.push_back(Event(kAudio, 24, 25, 11));
    for (int limit : {1, 2, 3, 5, 1024})
    {
        CAPTURE(limit);
        EventNode tree;
        TinyProfilerUI::BuildTree(deep, limit, tree);
        EventNode reference;
        editor_tests::BuildTreeByDepth(deep, limit, reference);
        CHECK(SameTree(tree, reference));
    }
    EventNode live;
    TinyProfilerUI::BuildTree(deep, TinyProfilerUI::liveDepthLimit, live);
    REQUIRE(ChildNames(live) == std::vector<std::string>{"void Frame()", "void Frame()"});
    CHECK(ChildNames(live.children[0]) == std::vector<std::string>{"update", "update", "update"});
    // The live depth keeps the frames and their updates but leaves out the physics steps.
    CHECK(live.children[0].children[0].children.empty());
    EventNode empty;
    TinyProfilerUI::BuildTree({}, TinyProfilerUI::snapshotDepthLimit, empty);
    CHECK(empty.children.empty());
}

TEST_CASE("Profiler tree: merged siblings sum their calls and merge their children", "[editor]")
{
    EventNode tree;
    TinyProfilerUI::BuildTree(ThreeUpdates(), TinyProfilerUI::snapshotDepthLimit, tree);
    TinyProfilerUI::Merge(tree);
    REQUIRE(tree.children.size() == 1);
    const EventNode& frame = tree.children[0];
    CHECK(frame.numberOfCalls == 2);
    CHECK(frame.endTime - frame.startTime == 1100);
    REQUIRE(frame.children.size() == 1);
    const EventNode& update = frame.children[0];
    CHECK(update.numberOfCalls == 3);
    // For a merged node, end minus start is the summed time of its calls, 600 here, and not the
    // span from the first start to the last end, which would be 800 - 10 = 790.
    CHECK(update.endTime - update.startTime == 100 + 200 + 300);
    const EventNode& physics = Child(update, "physics");
    CHECK(physics.numberOfCalls == 3);
    // The three steps lay under three different updates. Merging the updates brings them together
    // under one parent, where they merge in turn: 40 + 40 + 20 = 100.
    CHECK(physics.endTime - physics.startTime == 40 + 40 + 20);
    CHECK(Child(update, "audio").numberOfCalls == 1);
    CHECK(update.children.size() == 2);

    // Same site, other dynamic name: another row.
    std::vector<TinyProfilerEvent> named = {Event(kUpdate, 0, 10, -1, "a"), Event(kUpdate, 10, 20, -1, "b"),
                                            Event(kUpdate, 20, 25, -1, "a")};
    EventNode dynamic;
    TinyProfilerUI::BuildTree(named, TinyProfilerUI::snapshotDepthLimit, dynamic);
    TinyProfilerUI::Merge(dynamic);
    // The first and third events share both site and dynamic name, so they become one row with two
    // calls although "b" stands between them.
    CHECK(dynamic.children.size() == 2);
    CHECK(Child(dynamic, "a").numberOfCalls == 2);
}

TEST_CASE("Profiler tree: sorting by name is byte-wise, by total and count by value", "[editor]")
{
    const TinyProfilerScopeDescription sites[] = {
        {"f.cpp", "beta", nullptr, 1}, {"f.cpp", "Alpha", nullptr, 2}, {"f.cpp", "alpha", nullptr, 3}, {"f.cpp", "Beta", nullptr, 4}};
    // The last two events have parent 1, the top-level "Alpha", and give it the nested rows that
    // show whether sorting reaches below the top level.
    const std::vector<TinyProfilerEvent> events = {Event(sites[0], 0, 40, -1), Event(sites[1], 0, 10, -1),
                                                   Event(sites[2], 0, 30, -1), Event(sites[3], 0, 20, -1),
                                                   Event(sites[1], 0, 5, 1), Event(sites[0], 0, 1, 1)};
    EventNode tree;
    TinyProfilerUI::BuildTree(events, TinyProfilerUI::snapshotDepthLimit, tree);
    TinyProfilerUI::Sort(tree, Column::Name, true);
    // Capitals have lower byte values than small letters, so "Beta" comes before "alpha".
    CHECK(ChildNames(tree) == std::vector<std::string>{"Alpha", "Beta", "alpha", "beta"});
    // The whole subtree is sorted.
    CHECK(ChildNames(tree.children[0]) == std::vector<std::string>{"Alpha", "beta"});
    TinyProfilerUI::Sort(tree, Column::Name, false);
    CHECK(ChildNames(tree) == std::vector<std::string>{"beta", "alpha", "Beta", "Alpha"});
    TinyProfilerUI::Sort(tree, Column::TotalDuration, false);
    CHECK(ChildNames(tree) == std::vector<std::string>{"beta", "alpha", "Beta", "Alpha"});
    TinyProfilerUI::Sort(tree, Column::TotalDuration, true);
    CHECK(ChildNames(tree) == std::vector<std::string>{"Alpha", "Beta", "alpha", "beta"});
    // Under "Alpha" the nested "beta" takes 1 and the nested "Alpha" takes 5, so ascending time
    // reverses their order by name.
    CHECK(ChildNames(tree.children[0]) == std::vector<std::string>{"beta", "Alpha"});
}

TEST_CASE_METHOD(ProfilerWindowFixture, "Profiler window: the live view, snapshots and the table", "[editor]")
{
    // Catch runs the body anew for each section with a new fixture, so each one starts from these
    // events and a fresh window.
    window.lastEvents = ThreeUpdates();

    SECTION("live: two levels, unmerged, sorted by total time, largest first")
    {
        Frame();
        CHECK(window.lastShownSnapshotIndex == -1);
        REQUIRE(ChildNames(window.currentProcessedEvents) == std::vector<std::string>{"void Frame()", "void Frame()"});
        const EventNode& frame = window.currentProcessedEvents.children[0];
        CHECK(frame.endTime - frame.startTime == 1000);
        REQUIRE(frame.children.size() == 3);
        // The updates ran 100, 200 and 300 in frame order and now stand as 300, 200, 100.
        CHECK(frame.children[0].endTime - frame.children[0].startTime == 300);
        CHECK(frame.children[2].endTime - frame.children[2].startTime == 100);
        CHECK(frame.children[0].children.empty());

        // "Self(ms)" offers no sort; "Total(ms)" is the default.
        ImGuiWindow* graph = ImGui::FindWindowByName("FrameGraph");
        REQUIRE(graph);
        const ImGuiTable* table = ImGui::TableFindByID(graph->GetID("Frame graph"));
        REQUIRE(table);
        REQUIRE(table->ColumnsCount == 4);
        CHECK((table->Columns[1].Flags & ImGuiTableColumnFlags_NoSort) != 0);
        CHECK((table->Columns[0].Flags & ImGuiTableColumnFlags_NoSort) == 0);
        CHECK((table->Columns[2].Flags & ImGuiTableColumnFlags_DefaultSort) != 0);
    }
    SECTION("a snapshot is merged; \"Current\" and a stale index show the live view")
    {
        window.selectedSnapshotIndex = AddSnapshot(ThreeUpdates());
        Frame();
        CHECK(window.lastShownSnapshotIndex == window.selectedSnapshotIndex);
        REQUIRE(window.currentProcessedEvents.children.size() == 1);
        const EventNode& update = window.currentProcessedEvents.children[0].children.at(0);
        CHECK(update.numberOfCalls == 3);
        CHECK(update.endTime - update.startTime == 600);
        CHECK(Child(update, "physics").numberOfCalls == 3);

        window.mergeSiblings = false;
        // Set back to -1, the value of the live view, so that the snapshot counts as newly chosen
        // and its tree is built again with the new merge setting.
        window.lastShownSnapshotIndex = -1;
        Frame();
        CHECK(window.currentProcessedEvents.children.size() == 2);

        // An index past the end of the list must fall back to the live view instead of reading a
        // snapshot that does not exist.
        window.selectedSnapshotIndex = static_cast<int>(TinyProfilerUI::GetSnapshots().size()) + 3;
        Frame();
        CHECK(window.lastShownSnapshotIndex == -1);
        // The depth tells the live view apart: here the first update has no children, while in the
        // snapshot the updates have physics steps below them.
        CHECK(window.currentProcessedEvents.children.at(0).children.at(0).children.empty());
        window.selectedSnapshotIndex = -1;
        Frame();
        CHECK(window.currentProcessedEvents.children.size() == 2);
    }
    SECTION("a snapshot whose originals were overwritten shows the names it was taken with")
    {
        // Both originals are overwritten but not freed, so a read through an old pointer would
        // give a wrong name that the checks can see, not undefined behaviour.
        auto site = std::make_unique<TinyProfilerScopeDescription>(TinyProfilerScopeDescription{"lib.cpp", "void Lib()", nullptr, 7});
        auto dynamic = std::make_unique<std::string>("wave 3");
        window.selectedSnapshotIndex = AddSnapshot({Event(*site, 0, 10, -1), Event(*site, 2, 4, 0, dynamic->c_str())});
        *site = {"gone.cpp", "gone", "gone", 0};
        // The new text has six characters, like "wave 3", so the string keeps its buffer and the
        // pointer taken with c_str() now reads "xxxxxx".
        dynamic->assign("xxxxxx");
        Frame();
        REQUIRE(ChildNames(window.currentProcessedEvents) == std::vector<std::string>{"void Lib()"});
        CHECK(ChildNames(window.currentProcessedEvents.children[0]) == std::vector<std::string>{"wave 3"});
    }
    SECTION("an empty frame: an empty table")
    {
        window.lastEvents.clear();
        Frame();
        CHECK(window.currentProcessedEvents.children.empty());
    }
}

TEST_CASE("Profiler window in the editor: \"Profiler\", hidden, Ctrl+P; \"Init\" kept; paused frames wait", "[editor]")
{
    // Snapshots outlive a single test, so the count is compared before and after the run instead
    // of being expected to be one.
    const auto inits = [] {
        const auto& snapshots = TinyProfilerUI::GetSnapshots();
        return std::count_if(snapshots.begin(), snapshots.end(), [](const TinyProfilerUI::Snapshot& s) { return s.name == "Init"; });
    };
    const auto before = inits();
    editor_tests::EditorRun run("profiler");
    run.StartWithScene();
    run.Frame();
    CHECK(inits() == before + 1);
    const EditorUIImpl::EditorWindowInfo* info = editor_tests::RunningUI().FindWindow("Profiler");
    REQUIRE(info);
    CHECK(info->window == TinyProfilerUI::Get());
    CHECK_FALSE(info->isEnabled);
    CHECK(info->hotkey.key == SDL_SCANCODE_P);
    CHECK(info->hotkey.withCtrl);
    CHECK_FALSE(info->hotkey.withShift);

    // Opened, the live view holds the last frame that ran a fixed update.
    REQUIRE(editor_tests::RunningUI().SetWindowEnabled("Profiler", true));
    run.Frame();
    run.Frame();
    CHECK_FALSE(TinyProfilerUI::Get()->lastEvents.empty());
    CHECK_FALSE(TinyProfilerUI::Get()->currentProcessedEvents.children.empty());

    // Paused: frames without a fixed update leave the live view and a "MakeSnapshot" waiting.
    const auto named = [](std::string_view name) {
        const auto& snapshots = TinyProfilerUI::GetSnapshots();
        return std::count_if(snapshots.begin(), snapshots.end(), [&](const TinyProfilerUI::Snapshot& s) { return s.name == name; });
    };
    run.editor().SetPaused(true);
    run.Frame();
    run.Frame();
    // The start time of the first event serves as a mark of the frame: it stays the same while
    // paused and differs once a newer frame is shown.
    const int64_t liveStart = TinyProfilerUI::Get()->lastEvents.at(0).startTime;
    TinyProfilerUI::SaveFixedFrame("paused snapshot");
    // Counted after the request, so the comparison below shows that the paused frames themselves
    // added no snapshot.
    const auto pending = named("paused snapshot");
    for (int i = 0; i < 3; ++i)
        run.Frame();
    CHECK(TinyProfilerUI::Get()->lastEvents.at(0).startTime == liveStart);
    CHECK(named("paused snapshot") == pending);
    run.editor().SetPaused(false);
    for (int i = 0; i < 3; ++i)
        run.Frame();
    // The waiting request is served once: of the three frames after the pause, the later ones add
    // no second snapshot.
    CHECK(named("paused snapshot") == pending + 1);
    CHECK(TinyProfilerUI::Get()->lastEvents.at(0).startTime != liveStart);
}
