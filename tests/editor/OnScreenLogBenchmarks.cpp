// The Logs window's filter pass against a bare std::regex_search loop over the same lines, and
// the profiler window's single-pass tree build against the build of one pass per depth.

#include "ProfilerTreeReference.h"

#include <catch2/catch.hpp>

#include "core/Logging.h"
#include "editor/OnScreenLogSystem.h"
#include "editor/TinyProfilerUI.h"

#include <regex>
#include <string>
#include <vector>

// Each case builds its input once, checks it with REQUIRE, then times two ways of doing the same
// work on it. The log case fills a store, copies its lines into plain strings, and has the window
// and a bare loop search for the same word. The profiler case hands one made-up event list to both
// tree builders. The benchmark bodies return a count, so their work cannot be optimised away.
// Catch2 leaves cases tagged !benchmark out of a default run.
TEST_CASE("Logs window: filtering 100,000 lines with \"error\" against a bare regex_search loop", "[editor][!benchmark]")
{
    constexpr int kLines = 100000;
    OnScreenLogSystem store;
    REQUIRE(store.Init());
    std::vector<std::string> texts;
    texts.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
    {
        // Two lines in ten hold the pattern, in various cases.
        switch (i % 10)
        {
        case 3:
            LOG_ERROR("Error: missing texture %d", i);
            break;
        case 7:
            LOG_WARNING("ERROR %d in shader", i);
            break;
        case 0:
        case 5:
            LOG("Loading asset [%d/100000] levels/arena.asset", i);
            break;
        default:
            LOG_VERBOSE("physics step %d took 0.2 ms", i);
            break;
        }
    }
    std::vector<const OnScreenLogSystem::LogWithLevel*> all;
    store.CollectLogs(0, all, [](const OnScreenLogSystem::LogWithLevel&) { return true; });
    // The lines are read through the pointers in all after this call, so the case relies on Term
    // leaving the collected lines in place.
    store.Term();
    for (const OnScreenLogSystem::LogWithLevel* line : all)
        texts.push_back(line->log);
    REQUIRE(texts.size() == size_t(kLines));

    OnScreenLogWindow window;
    window.logFilter = "error";
    window.UpdateFilteredLogs();
    const size_t passing = window.lastLogsFiltered.size();
    // 100000 / 5 = 20000: "Error" from i % 10 == 3 and "ERROR" from 7 both have to pass, so a
    // filter that minded case would fail here.
    REQUIRE(passing == size_t(kLines / 5));

    BENCHMARK("UpdateFilteredLogs over the whole store")
    {
        // Without the clear and the rewind to 0, a second run would start behind the last line and
        // time an empty pass.
        window.lastLogsFiltered.clear();
        window.nextUnfilteredLog = 0;
        window.UpdateFilteredLogs();
        return window.lastLogsFiltered.size();
    };
    BENCHMARK("std::regex_search over the same strings")
    {
        // Built inside the timed body, so one compilation of the pattern is part of each run.
        const std::regex pattern("error", std::regex_constants::ECMAScript | std::regex_constants::icase);
        size_t found = 0;
        for (const std::string& text : texts)
            found += std::regex_search(text, pattern) ? 1 : 0;
        return found;
    };
}

namespace
{
// A frame of 20,000 events: 40 systems, each with updates nesting five levels deep.
std::vector<TinyProfilerEvent> BigFrame()
{
    // Static because the events keep pointers into this array after the function returns. Six
    // entries cover depths 0 to 5, as nothing is opened below depth 5.
    static const TinyProfilerScopeDescription sites[] = {
        {"a.cpp", "system", nullptr, 1}, {"a.cpp", "update", nullptr, 2}, {"a.cpp", "component", nullptr, 3},
        {"a.cpp", "step", nullptr, 4},   {"a.cpp", "query", nullptr, 5},  {"a.cpp", "leaf", nullptr, 6}};
    std::vector<TinyProfilerEvent> events;
    events.reserve(20000);
    int64_t time = 0;
    // Indices into events of the open ancestors, outermost first, so its size is the depth of the
    // next event.
    std::vector<int64_t> open;
    while (events.size() < 20000)
    {
        // Depth follows a fixed walk: down to five, back up to a varying level.
        const size_t depth = open.size();
        // -1 marks an event without a parent. A parent is pushed before its children, so its index
        // is smaller than theirs.
        const int64_t parent = open.empty() ? -1 : open.back();
        events.push_back({&sites[depth], nullptr, time, time + 10, parent, 0});
        time += 1;
        if (depth < 5)
            open.push_back(int64_t(events.size() - 1));
        else
            open.resize(events.size() % 5);
    }
    return events;
}
} // namespace

TEST_CASE("Profiler tree: 20,000 events in one pass against one pass per depth", "[editor][!benchmark]")
{
    const std::vector<TinyProfilerEvent> events = BigFrame();
    TinyProfilerUI::EventNode single;
    TinyProfilerUI::BuildTree(events, TinyProfilerUI::snapshotDepthLimit, single);
    TinyProfilerUI::EventNode byDepth;
    editor_tests::BuildTreeByDepth(events, TinyProfilerUI::snapshotDepthLimit, byDepth);
    REQUIRE(single.children.size() == byDepth.children.size());

    BENCHMARK("one pass over parent indices")
    {
        TinyProfilerUI::BuildTree(events, TinyProfilerUI::snapshotDepthLimit, single);
        return single.children.size();
    };
    BENCHMARK("one pass per depth")
    {
        editor_tests::BuildTreeByDepth(events, TinyProfilerUI::snapshotDepthLimit, byDepth);
        return byDepth.children.size();
    };
}
