// The profiler's snapshot requests on given frame counters, and the permanent copies a
// snapshot keeps of its descriptions and dynamic names.

#include <catch2/catch.hpp>

#include "core/TinyProfilerSnapshots.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const TinyProfilerScopeDescription kFrameA{"SnapshotTests.cpp", "frameA", "frame A", 1};
const TinyProfilerScopeDescription kFrameB{"SnapshotTests.cpp", "frameB", "frame B", 2};

// Far from the counters of any engine run, so requests other tests left behind are due.
constexpr uint64_t kBase = uint64_t(1) << 40;

/// A recording thread with no pending requests; each case leaves none behind either.
struct SnapshotFixture
{
    SnapshotFixture()
    {
        TinyProfilerResetThread();
        TinyProfilerFrame();
        TinyProfilerSnapshots::ProcessSaveFrameRequests(kBase, kBase);
        TinyProfilerSnapshots::ProcessSaveFrameRequests(kBase + 1, kBase + 1);
        REQUIRE(TinyProfilerSnapshots::GetSaveRequests().empty());
        first = TinyProfilerSnapshots::GetSnapshots().size();
    }
    ~SnapshotFixture()
    {
        CHECK(TinyProfilerSnapshots::GetSaveRequests().empty());
        TinyProfilerResetThread();
    }

    /// Ends the current frame after recording one scope of description in it.
    static void RecordFrame(const TinyProfilerScopeDescription& description)
    {
        TinyProfilerBegin(description);
        TinyProfilerEnd();
        TinyProfilerFrame();
    }

    /// The names of the snapshots taken since the fixture started.
    std::vector<std::string> NewNames() const
    {
        std::vector<std::string> names;
        const auto& snapshots = TinyProfilerSnapshots::GetSnapshots();
        for (size_t i = first; i < snapshots.size(); ++i)
            names.push_back(snapshots[i].name);
        return names;
    }
    /// The one event of the snapshot taken index-th since the fixture started.
    const TinyProfilerEvent& OnlyEvent(size_t index) const
    {
        const auto& snapshot = TinyProfilerSnapshots::GetSnapshots().at(first + index);
        REQUIRE(snapshot.events.size() == 1);
        return snapshot.events[0];
    }

    size_t first = 0;
};

const char* ScopeName(const TinyProfilerEvent& event)
{
    return event.description ? event.description->scopeName : nullptr;
}
} // namespace

TEST_CASE_METHOD(SnapshotFixture, "Snapshot requests are saved once their frame has finished", "[core]")
{
    const uint64_t render = kBase + 10;
    const uint64_t fixed = kBase + 100;

    SECTION("a render-frame request during a fixed update: saved in the next frame's render update")
    {
        // Render frame 10 runs its fixed update 100, during which the request is made.
        TinyProfilerBegin(kFrameA);
        TinyProfilerSnapshots::SaveCurrentFrame("A", render);
        TinyProfilerEnd();
        TinyProfilerSnapshots::ProcessSaveFrameRequests(render, fixed + 1);
        CHECK(NewNames().empty());
        // Frame 11 (recording its own scope): the profiler's last frame is frame 10.
        TinyProfilerFrame();
        TinyProfilerBegin(kFrameB);
        TinyProfilerEnd();
        TinyProfilerSnapshots::ProcessSaveFrameRequests(render + 1, fixed + 1);
        REQUIRE(NewNames() == std::vector<std::string>{"A"});
        CHECK(std::strcmp(ScopeName(OnlyEvent(0)), "frame A") == 0);
    }
    SECTION("a fixed-frame request waits while paused, then takes the frame of the next fixed update")
    {
        TinyProfilerSnapshots::SaveFixedFrame("snapshot_0", fixed);
        for (uint64_t frame = render; frame < render + 3; ++frame)
        {
            // Paused: render frames without a fixed update.
            RecordFrame(kFrameA);
            TinyProfilerSnapshots::ProcessSaveFrameRequests(frame, fixed);
        }
        CHECK(NewNames().empty());
        REQUIRE(TinyProfilerSnapshots::GetSaveRequests().size() == 1);
        // Frame 13 runs a fixed update: the request turns into one for frame 13.
        TinyProfilerBegin(kFrameB);
        TinyProfilerEnd();
        TinyProfilerSnapshots::ProcessSaveFrameRequests(render + 3, fixed + 1);
        CHECK(NewNames().empty());
        CHECK(TinyProfilerSnapshots::GetSaveRequests().at(0).renderFrameNum == int64_t(render + 3));
        TinyProfilerFrame();
        TinyProfilerSnapshots::ProcessSaveFrameRequests(render + 4, fixed + 1);
        REQUIRE(NewNames() == std::vector<std::string>{"snapshot_0"});
        CHECK(std::strcmp(ScopeName(OnlyEvent(0)), "frame B") == 0);
    }
    SECTION("two due requests, one name: two snapshots in the order examined")
    {
        TinyProfilerSnapshots::SaveCurrentFrame("same", render);
        TinyProfilerSnapshots::SaveCurrentFrame("other", render);
        TinyProfilerSnapshots::SaveCurrentFrame("same", render);
        RecordFrame(kFrameA);
        TinyProfilerSnapshots::ProcessSaveFrameRequests(render + 1, fixed);
        // The last request moves into each saved one's slot and is examined there next.
        CHECK(NewNames() == std::vector<std::string>{"same", "same", "other"});
    }
    SECTION("an immediate request saves the frame that just ended, with every other due request")
    {
        TinyProfilerSnapshots::SaveCurrentFrame("loading", render - 1);
        TinyProfilerSnapshots::SaveCurrentFrame("running", render);
        RecordFrame(kFrameA);
        TinyProfilerSnapshots::SavePrevFrameImmediate("Term", render, fixed);
        CHECK(NewNames() == std::vector<std::string>{"loading", "Term"});
        REQUIRE(TinyProfilerSnapshots::GetSaveRequests().size() == 1);
        TinyProfilerSnapshots::ProcessSaveFrameRequests(render + 1, fixed);
        CHECK(NewNames() == std::vector<std::string>{"loading", "Term", "running"});
    }
    SECTION("an immediate request before the first render frame is saved at once too")
    {
        RecordFrame(kFrameA);
        TinyProfilerSnapshots::SavePrevFrameImmediate("Term", 0, 0);
        CHECK(NewNames() == std::vector<std::string>{"Term"});
        CHECK(std::strcmp(ScopeName(OnlyEvent(0)), "frame A") == 0);
    }
}

TEST_CASE_METHOD(SnapshotFixture, "A snapshot keeps its texts after the originals are gone", "[core]")
{
    // Descriptions and names in memory that is overwritten after the snapshot, as a game
    // library's image is when the library is unloaded.
    auto texts = std::make_unique<std::string[]>(4);
    texts[0] = "LibrarySource.cpp";
    texts[1] = "void Game::Update()";
    texts[2] = "spawn wave";
    texts[3] = "zombie 17";
    auto descriptions = std::make_unique<TinyProfilerScopeDescription[]>(2);
    descriptions[0] = {texts[0].c_str(), texts[1].c_str(), nullptr, 10};
    descriptions[1] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), 20};
    const std::vector<TinyProfilerEvent> events = {
        {&descriptions[0], nullptr, 0, 50, -1, 0},
        {&descriptions[1], texts[3].c_str(), 5, 10, 0, 0},
        {&descriptions[1], nullptr, 10, 20, 0, 0},
        {&descriptions[0], nullptr, 60, 70, -1, 0},
    };
    TinyProfilerSnapshots::AddSnapshot("library frame", events);
    for (int i = 0; i < 4; ++i)
        texts[i].assign(texts[i].size(), 'x');
    descriptions[0] = {"other.cpp", "other", "other", 1};
    descriptions[1] = descriptions[0];

    const TinyProfilerSnapshots::Snapshot& snapshot = TinyProfilerSnapshots::GetSnapshots().at(first);
    REQUIRE(snapshot.events.size() == 4);
    const TinyProfilerScopeDescription* function = snapshot.events[0].description;
    const TinyProfilerScopeDescription* scope = snapshot.events[1].description;
    REQUIRE(function);
    REQUIRE(scope);
    CHECK(std::string(function->fileName) == "LibrarySource.cpp");
    CHECK(std::string(function->functionName) == "void Game::Update()");
    CHECK(function->scopeName == nullptr);
    CHECK(function->line == 10);
    CHECK(std::string(scope->scopeName) == "spawn wave");
    CHECK(scope->line == 20);
    CHECK(std::string(snapshot.events[1].dynamicName) == "zombie 17");
    CHECK(snapshot.events[2].dynamicName == nullptr);
    // One copy per description: events of one site still compare equal by pointer.
    CHECK(snapshot.events[3].description == function);
    CHECK(snapshot.events[2].description == scope);
    CHECK(snapshot.events[1].parentIndex == 0);
    CHECK(snapshot.events[1].endTime == 10);
}

TEST_CASE_METHOD(SnapshotFixture, "Frames made permanent before their code goes are saved with live texts", "[core]")
{
    auto scope = std::make_unique<std::string>("library scope");
    auto site = std::make_unique<TinyProfilerScopeDescription>(TinyProfilerScopeDescription{"lib.cpp", "void Lib()", nullptr, 3});
    site->scopeName = scope->c_str();
    // One finished frame and one in progress (its outer scope still open, as "Term" is when
    // the libraries are unloaded) both name the library's scope.
    RecordFrame(*site);
    TinyProfilerBegin(kFrameA);
    TinyProfilerBegin(*site);
    TinyProfilerEnd();
    TinyProfilerSnapshots::PersistThreadFrames();
    scope->assign(scope->size(), 'x');
    *site = {"gone.cpp", "gone", "gone", 0};

    CHECK(std::string(ScopeName(TinyProfilerGetLastFrameEvents().at(0))) == "library scope");
    TinyProfilerEnd();
    TinyProfilerFrame();
    TinyProfilerSnapshots::SavePrevFrameImmediate("Term", kBase + 5, kBase);
    const auto& snapshot = TinyProfilerSnapshots::GetSnapshots().at(first);
    REQUIRE(snapshot.events.size() == 2);
    CHECK(std::string(ScopeName(snapshot.events[0])) == "frame A");
    CHECK(std::string(ScopeName(snapshot.events[1])) == "library scope");
    CHECK(snapshot.events[0].endTime != 0);
}
