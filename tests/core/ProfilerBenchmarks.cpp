// What a profiler scope costs while a frame records: 1,000 scopes opened and closed, against
// 1,000 pairs of SDL performance-counter reads (what timing a scope took with SDL's clock).
#include <catch2/catch.hpp>

#include "core/TinyProfiler.h"

#include <SDL2/SDL_timer.h>

#include <cstdint>

namespace
{
const TinyProfilerScopeDescription kSite{"ProfilerBenchmarks.cpp", "scope", "scope", 1};
constexpr int kScopes = 1000;
} // namespace

TEST_CASE("Profiler: 1,000 recorded scopes against 1,000 pairs of SDL counter reads", "[core][!benchmark]")
{
    TinyProfilerResetThread();
    TinyProfilerFrame();
    BENCHMARK("1,000 scopes, recording")
    {
        TinyProfilerFrame();
        for (int i = 0; i < kScopes; ++i)
        {
            TinyProfilerScope scope(kSite, "system");
        }
        return TinyProfilerGetLastFrameEvents().size();
    };
    BENCHMARK("1,000 pairs of SDL_GetPerformanceCounter")
    {
        uint64_t sum = 0;
        for (int i = 0; i < kScopes; ++i)
            sum += SDL_GetPerformanceCounter() - SDL_GetPerformanceCounter();
        return sum;
    };
    TinyProfilerFrame();
    CHECK(TinyProfilerGetLastFrameEvents().size() == size_t(kScopes));
    TinyProfilerResetThread();
}
