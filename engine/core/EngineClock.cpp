// The system clock (SDL's tick count and performance counter, sched_yield) and the slot
// through which tests replace it.

#include "core/EngineClock.h"

#include <SDL_timer.h>
#include <sched.h>

namespace
{
class SystemClock final : public IEngineClock
{
public:
    uint64_t GetTicks() override { return SDL_GetTicks64(); }
    uint64_t GetPerformanceCounter() override { return SDL_GetPerformanceCounter(); }
    uint64_t GetPerformanceFrequency() override
    {
        const uint64_t frequency = SDL_GetPerformanceFrequency();
        return frequency ? frequency : 1;
    }
    void Yield() override { sched_yield(); }
};

SystemClock g_systemClock;
IEngineClock* g_clock = &g_systemClock;
} // namespace

namespace EngineClock
{
uint64_t GetTicks()
{
    return g_clock->GetTicks();
}

uint64_t GetPerformanceCounter()
{
    return g_clock->GetPerformanceCounter();
}

uint64_t GetPerformanceFrequency()
{
    const uint64_t frequency = g_clock->GetPerformanceFrequency();
    return frequency ? frequency : 1;
}

void Yield()
{
    g_clock->Yield();
}

void SetSource(IEngineClock* clock)
{
    g_clock = clock ? clock : &g_systemClock;
}

IEngineClock& GetSource()
{
    return *g_clock;
}
} // namespace EngineClock
