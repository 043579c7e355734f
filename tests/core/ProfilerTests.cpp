/*
 * Drives the profiler through scopes, explicit begin and end calls, sibling loops and pauses, then
 * checks the events that come out. Recording needs a started frame, and
 * TinyProfilerGetLastFrameEvents gives the frame that the latest TinyProfilerFrame ended, not the
 * one being recorded, so the cases record, end the frame and then read. Events lie in the order
 * their scopes opened, and each names its parent by position in the same vector, with -1 for top
 * level. The recording state belongs to the calling thread and would leak from case to case, so
 * most cases reset it through the fixture and two do so by hand.
 */
#include <catch2/catch.hpp>

#include "core/TinyProfiler.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Starts every case with a fresh frame and leaves the thread not recording, as found.
struct ProfilerFixture
{
    ProfilerFixture()
    {
        TinyProfilerResetThread();
        // A reset thread drops scopes until a frame starts, so without this call the first scopes
        // of a case would be lost.
        TinyProfilerFrame();
    }
    // Also runs when a failed REQUIRE unwinds the case, so a failure does not leave the thread
    // recording for the next one.
    ~ProfilerFixture() { TinyProfilerResetThread(); }
};

// Events refer to a description by address and the checks compare those addresses, so these
// objects must outlive the reading of the events.
const TinyProfilerScopeDescription kOuter{"ProfilerTests.cpp", "outer", "outer", 1};
const TinyProfilerScopeDescription kMiddle{"ProfilerTests.cpp", "middle", "middle", 2};
const TinyProfilerScopeDescription kInner{"ProfilerTests.cpp", "inner", "inner", 3};

// Set by ProfiledFunction at each call, so it can be compared with the recorded line only after a
// call.
size_t ProfiledFunctionLine = 0;
void ProfiledFunction()
{
    // The + 1 names the macro's line, so the macro must stay directly below; even a comment put
    // between the two makes the line check fail.
    ProfiledFunctionLine = __LINE__ + 1;
    QX_PROFILE_FUNCTION();
    {
        // Closes with its block, which makes "second block" a sibling under the function's event
        // and not a child of this one.
        QX_PROFILE_SCOPE("first block");
    }
    QX_PROFILE_SCOPE("second block");
}

void ProfiledDynamic(const char* name)
{
    // The name is known only at run time, so it travels in the event's dynamicName while the
    // site's description keeps a null scopeName.
    QX_PROFILE_FUNCTION_DYNAMIC(name);
}

// One scope that opens and closes at once.
void RecordOne()
{
    TinyProfilerScope scope(kOuter);
}
} // namespace

TEST_CASE_METHOD(ProfilerFixture, "Profiler scopes nest through parent indices", "[core]")
{
    SECTION("three nested scopes")
    {
        {
            // Locals are destroyed in reverse order: inner closes first and outer last, which is
            // why each end time below lies within that of its parent.
            TinyProfilerScope outer(kOuter);
            TinyProfilerScope middle(kMiddle, "dynamic");
            TinyProfilerScope inner(kInner);
        }
        TinyProfilerFrame();
        const std::vector<TinyProfilerEvent>& events = TinyProfilerGetLastFrameEvents();
        // REQUIRE and not CHECK, since the indexing below would run past the end of a shorter
        // vector.
        REQUIRE(events.size() == 3);
        const TinyProfilerScopeDescription* descriptions[] = {&kOuter, &kMiddle, &kInner};
        for (size_t i = 0; i < 3; ++i)
        {
            CHECK(events[i].description == descriptions[i]);
            // In a straight chain the parent is the event just before: 0 gives -1, 1 gives 0, 2
            // gives 1. The cast comes before the subtraction because 0 - 1 in size_t would wrap to
            // a huge value.
            CHECK(events[i].parentIndex == static_cast<int64_t>(i) - 1);
            CHECK(events[i].endTime >= events[i].startTime);
            CHECK(events[i].startTime > 0);
            CHECK(events[i].index == 0);
        }
        CHECK(events[0].dynamicName == nullptr);
        CHECK(std::strcmp(events[1].dynamicName, "dynamic") == 0);
        // Neighbouring scopes may get the same clock reading, so equal times are accepted here and
        // below.
        CHECK(events[1].startTime >= events[0].startTime);
        CHECK(events[2].startTime >= events[1].startTime);
        CHECK(events[2].endTime <= events[1].endTime);
        CHECK(events[1].endTime <= events[0].endTime);
    }
    SECTION("siblings share their parent; a later top-level scope has none")
    {
        {
            TinyProfilerScope outer(kOuter);
            {
                TinyProfilerScope first(kMiddle);
                TinyProfilerScope grandChild(kInner);
            }
            TinyProfilerScope second(kMiddle);
        }
        RecordOne();
        TinyProfilerFrame();
        const std::vector<TinyProfilerEvent>& events = TinyProfilerGetLastFrameEvents();
        REQUIRE(events.size() == 5);
        // In opening order: outer, first, grandChild, second, and the scope of RecordOne. The
        // third points at 1 (first); the fourth is back at 0 because first and grandChild closed
        // with their block.
        const int64_t parents[] = {-1, 0, 1, 0, -1};
        for (size_t i = 0; i < 5; ++i)
            CHECK(events[i].parentIndex == parents[i]);
    }
    SECTION("the site macros describe their site")
    {
        ProfiledFunction();
        ProfiledFunction();
        ProfiledDynamic("SystemName");
        TinyProfilerFrame();
        const std::vector<TinyProfilerEvent>& events = TinyProfilerGetLastFrameEvents();
        // Each call of ProfiledFunction gives three events, at 0 to 2 and 3 to 5, and
        // ProfiledDynamic gives the one at 6.
        REQUIRE(events.size() == 7);
        const TinyProfilerScopeDescription& function = *events[0].description;
        CHECK(function.scopeName == nullptr);
        // A search and not an equality, so a directory before the file name, or a signature around
        // the function name, is accepted.
        CHECK(std::string(function.fileName).find("ProfilerTests.cpp") != std::string::npos);
        CHECK(std::string(function.functionName).find("ProfiledFunction") != std::string::npos);
        CHECK(function.line == ProfiledFunctionLine);
        CHECK(std::strcmp(events[1].description->scopeName, "first block") == 0);
        CHECK(std::strcmp(events[2].description->scopeName, "second block") == 0);
        CHECK(events[1].parentIndex == 0);
        CHECK(events[2].parentIndex == 0);
        // The same site shares one description.
        CHECK(events[3].description == events[0].description);
        CHECK(events[6].description->scopeName == nullptr);
        CHECK(std::strcmp(events[6].dynamicName, "SystemName") == 0);
        CHECK(events[6].parentIndex == -1);
    }
    CHECK(TinyProfilerGetTimeFrequency() > 0);
}

TEST_CASE_METHOD(ProfilerFixture, "A profiler event's length over the time frequency is the time the scope was open", "[core]")
{
    // The scope's edges lie between the clock readings around it and inside it; the scope
    // stays open for 3 ms of the steady clock (a bounded poll).
    using Clock = std::chrono::steady_clock;
    const Clock::time_point before = Clock::now();
    // Declared outside the block because both readings are needed after the scope has closed.
    Clock::time_point opened, closing;
    {
        TinyProfilerScope scope(kOuter);
        opened = Clock::now();
        // The loop body runs before the test, so closing is set at least once. Its last value is
        // still read inside the scope, which makes closing - opened a span of at least 3 ms that
        // the event must cover.
        do
            closing = Clock::now();
        while (closing - opened < std::chrono::milliseconds(3));
    }
    const Clock::time_point after = Clock::now();
    TinyProfilerFrame();
    const std::vector<TinyProfilerEvent>& events = TinyProfilerGetLastFrameEvents();
    REQUIRE(events.size() == 1);
    // The difference is taken in ticks and only then turned into double; dividing as integers
    // would make 0 of a few milliseconds.
    const double seconds = double(events[0].endTime - events[0].startTime) / double(TinyProfilerGetTimeFrequency());
    // With 3 ms inside the scope the event must show at least 2.97 ms. A thread held up between
    // two readings widens the outer span too, so a busy machine does not break the upper bound.
    const double inner = std::chrono::duration<double>(closing - opened).count();
    const double outer = std::chrono::duration<double>(after - before).count();
    // The frequency is measured, good to a part in ten thousand; 1 % leaves room for the clocks.
    CHECK(seconds >= inner * 0.99);
    CHECK(seconds <= outer * 1.01);
}

TEST_CASE_METHOD(ProfilerFixture, "Profiler frames alternate between two buffers", "[core]")
{
    RecordOne();
    TinyProfilerFrame();
    // Keeps the vector's address and not its contents: the same vector is filled again two frames
    // later, so its size has to be checked now.
    const std::vector<TinyProfilerEvent>* firstBuffer = &TinyProfilerGetLastFrameEvents();
    CHECK(firstBuffer->size() == 1);

    RecordOne();
    RecordOne();
    // The finished frame stays readable while the next one records.
    CHECK(TinyProfilerGetLastFrameEvents().size() == 1);
    TinyProfilerFrame();
    const std::vector<TinyProfilerEvent>* secondBuffer = &TinyProfilerGetLastFrameEvents();
    CHECK(secondBuffer != firstBuffer);
    CHECK(secondBuffer->size() == 2);

    // A frame without scopes. The first buffer's turn comes again, and it must be empty, not still
    // hold the single event of the first frame.
    TinyProfilerFrame();
    CHECK(&TinyProfilerGetLastFrameEvents() == firstBuffer);
    CHECK(TinyProfilerGetLastFrameEvents().empty());
}

TEST_CASE_METHOD(ProfilerFixture, "Profiler keeps every event of a frame beyond 10000", "[core]")
{
    // Two events per round make 24000, well past the count in the case's name.
    constexpr size_t kOuterScopes = 12000;
    for (size_t i = 0; i < kOuterScopes; ++i)
    {
        TinyProfilerScope outer(kOuter);
        TinyProfilerScope inner(kInner);
    }
    TinyProfilerFrame();
    const std::vector<TinyProfilerEvent>& events = TinyProfilerGetLastFrameEvents();
    REQUIRE(events.size() == 2 * kOuterScopes);
    // Steps by pairs: the outer scope sits at the even position i and its inner one at i + 1 with
    // parent i, so positions 2 and 3 have parents -1 and 2. REQUIRE stops at the first bad pair
    // and spares thousands of reports.
    for (size_t i = 0; i < events.size(); i += 2)
    {
        REQUIRE(events[i].parentIndex == -1);
        REQUIRE(events[i + 1].parentIndex == static_cast<int64_t>(i));
        REQUIRE(events[i + 1].endTime >= events[i + 1].startTime);
    }
}

TEST_CASE("Profiler records nothing on a thread that never started a frame", "[core]")
{
    // 99 is a count the worker cannot produce, so a value that was never written fails the checks.
    size_t beforeFrame = 99;
    size_t afterFrame = 99;
    // The worker only stores its counts and the checks run after the join, because Catch2's
    // assertions are not made for use from several threads.
    std::thread worker([&]() {
        RecordOne();
        RecordOne();
        // Ends a frame that never recorded and starts the first real one: the two scopes above are
        // lost, the one below is kept.
        TinyProfilerFrame();
        beforeFrame = TinyProfilerGetLastFrameEvents().size();
        RecordOne();
        TinyProfilerFrame();
        afterFrame = TinyProfilerGetLastFrameEvents().size();
    });
    worker.join();
    CHECK(beforeFrame == 0);
    CHECK(afterFrame == 1);

    // A fresh thread does not see what another thread recorded.
    TinyProfilerResetThread();
    RecordOne();
    TinyProfilerFrame();
    CHECK(TinyProfilerGetLastFrameEvents().empty());
    // The frame started above left this thread recording, and there is no fixture here to undo it.
    TinyProfilerResetThread();
}

TEST_CASE("Profiler pauses nest and resume only what was recording", "[core]")
{
    // F: frame, P: pause, C: continue, S: one scope. After the script a final frame ends the
    // recording and the events of that frame are counted.
    struct Row
    {
        const char* script;
        size_t recorded;
    };
    // "FPPCSCS" step by step: the frame starts recording, two pauses stop it, the first C leaves
    // one pause standing so the first S is lost, the second C resumes and the second S counts,
    // which gives 1. In "PFCS" the pause found nothing recording, so C has nothing to resume and S
    // is lost.
    const Row rows[] = {
        {"FS", 1},
        {"S", 0},           // no frame started yet
        {"FPSCS", 1},       // nothing between pause and continuation
        {"FPPCSCS", 1},     // two pauses need two continuations
        {"PCS", 0},         // a continuation without prior recording leaves it off
        {"FPFSCS", 1},      // a frame while paused does not switch recording on
        {"PFCS", 0},        // paused before the first frame: stays off until the next frame
        {"CFS", 1},         // an unmatched continuation is ignored
        {"FCPSCS", 1},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.script);
        // The closing frame of the row before leaves recording on; without the reset the row "S"
        // would count 1 instead of 0.
        TinyProfilerResetThread();
        for (const char* op = row.script; *op; ++op)
        {
            switch (*op)
            {
            case 'F': TinyProfilerFrame(); break;
            case 'P': TinyProfilerPause(); break;
            case 'C': TinyProfilerContinue(); break;
            case 'S': RecordOne(); break;
            // Makes a mistyped letter in a script fail instead of being skipped.
            default: FAIL("bad script");
            }
        }
        TinyProfilerFrame();
        CHECK(TinyProfilerGetLastFrameEvents().size() == row.recorded);
    }
    TinyProfilerResetThread();
}

TEST_CASE_METHOD(ProfilerFixture, "Profiler ignores an end without an open event", "[core]")
{
    TinyProfilerPause();
    // Falls into the pause and leaves no event, so after the continuation both ends find nothing
    // open. They must not disturb the nesting either: the scope recorded next still has to be top
    // level.
    TinyProfilerBegin(kOuter);
    TinyProfilerContinue();
    TinyProfilerEnd();
    TinyProfilerEnd();
    RecordOne();
    TinyProfilerFrame();
    const std::vector<TinyProfilerEvent>& events = TinyProfilerGetLastFrameEvents();
    REQUIRE(events.size() == 1);
    CHECK(events[0].parentIndex == -1);
    CHECK(events[0].endTime >= events[0].startTime);
}

TEST_CASE_METHOD(ProfilerFixture, "Sibling scopes of a loop: one event per item, each starting where the last ended",
                 "[core]")
{
    const char* const names[] = {"Input", "Render", "Editor"};
    SECTION("inside a parent, with a nested scope in one item")
    {
        {
            TinyProfilerScope outer(kOuter);
            // Declared after outer and so destroyed before it; that destruction ends the last
            // item, which has no following Next to close it.
            QX_PROFILE_SIBLINGS(items);
            for (const char* name : names)
            {
                // Ends the item before and opens this one at a single clock reading, hence the
                // exact equality of neighbouring edges below.
                items.Next(name);
                // The scope is the whole body of the if, so it opens and closes within "Render".
                // It lands at position 3 with parent 2, and its end must leave the item itself
                // open.
                if (std::strcmp(name, "Render") == 0)
                    TinyProfilerScope inner(kInner);
            }
        }
        // Comes out with parent -1 only if the walk and outer left nothing open.
        RecordOne();
        TinyProfilerFrame();
        const std::vector<TinyProfilerEvent>& events = TinyProfilerGetLastFrameEvents();
        // outer, Input, Render, inner, Editor, the later top-level one.
        REQUIRE(events.size() == 6);
        const int64_t parents[] = {-1, 0, 0, 2, 0, -1};
        for (size_t i = 0; i < events.size(); ++i)
        {
            CAPTURE(i);
            CHECK(events[i].parentIndex == parents[i]);
            CHECK(events[i].endTime >= events[i].startTime);
        }
        CHECK(std::strcmp(events[1].dynamicName, "Input") == 0);
        CHECK(std::strcmp(events[2].dynamicName, "Render") == 0);
        CHECK(std::strcmp(events[4].dynamicName, "Editor") == 0);
        // All items of a walk share the description of the macro's site and differ only in
        // dynamicName.
        CHECK(events[1].description == events[2].description);
        CHECK(events[1].description->scopeName == nullptr);
        // The edges between items are one reading.
        CHECK(events[2].startTime == events[1].endTime);
        CHECK(events[4].startTime == events[2].endTime);
        CHECK(events[3].startTime >= events[2].startTime);
        CHECK(events[3].endTime <= events[4].startTime);
        CHECK(events[4].endTime <= events[0].endTime);
    }
    SECTION("items known to do nothing get events of no duration at the edge where the last item ended")
    {
        {
            TinyProfilerScope outer(kOuter);
            QX_PROFILE_SIBLINGS(items);
            // No item has ended yet, so there is no earlier edge to take; the checks ask only that
            // its time is not before outer's start.
            items.NextInstant("first, idle");
            items.Next("Input");
            items.NextInstant("idle A");
            items.NextInstant("idle B");
            items.Next("Render");
            {
                TinyProfilerScope inner(kInner);
            }
            items.NextInstant("idle C");
        }
        RecordOne();
        TinyProfilerFrame();
        const std::vector<TinyProfilerEvent>& events = TinyProfilerGetLastFrameEvents();
        // outer, first, Input, A, B, Render, inner, C, the later top-level one.
        REQUIRE(events.size() == 9);
        // Null marks the two plain scopes, which carry no dynamic name. The last event has no
        // entry, so the loop tests i < 8 before it reads the array.
        const char* const expectedNames[] = {nullptr, "first, idle", "Input", "idle A", "idle B", "Render", nullptr, "idle C"};
        // The 5 is the inner scope under "Render"; an idle item never becomes a parent, even when
        // another item follows it.
        const int64_t parents[] = {-1, 0, 0, 0, 0, 0, 5, 0, -1};
        for (size_t i = 0; i < events.size(); ++i)
        {
            CAPTURE(i);
            CHECK(events[i].parentIndex == parents[i]);
            CHECK(events[i].endTime >= events[i].startTime);
            if (i < 8 && expectedNames[i])
                CHECK(std::strcmp(events[i].dynamicName, expectedNames[i]) == 0);
        }
        for (const size_t idle : {1, 3, 4, 7})
        {
            CAPTURE(idle);
            CHECK(events[idle].startTime == events[idle].endTime);
            CHECK(events[idle].startTime >= events[0].startTime);
        }
        // An idle item takes the edge that closed the item before it; a run of them shares it.
        CHECK(events[3].startTime == events[2].endTime);
        CHECK(events[4].startTime == events[3].startTime);
        CHECK(events[5].startTime >= events[4].endTime);
        CHECK(events[7].startTime == events[5].endTime);
        CHECK(events[6].endTime <= events[5].endTime);
        // Nothing is left open: the walk's scope closes after its last item.
        CHECK(events[7].endTime <= events[0].endTime);
        CHECK(events[0].endTime > 0);
    }
    SECTION("no items record nothing; a paused loop records nothing")
    {
        {
            QX_PROFILE_SIBLINGS(none);
        }
        TinyProfilerPause();
        {
            QX_PROFILE_SIBLINGS(paused);
            for (const char* name : names)
                paused.Next(name);
        }
        // Comes after the walk's block, so the end of the paused walk also falls within the pause.
        TinyProfilerContinue();
        RecordOne();
        TinyProfilerFrame();
        const std::vector<TinyProfilerEvent>& events = TinyProfilerGetLastFrameEvents();
        REQUIRE(events.size() == 1);
        CHECK(events[0].description == &kOuter);
    }
}
