// Frame profiler: the per-thread frame buffers, the recording state and the counter the
// scopes are timed with.

#include "core/TinyProfiler.h"

#include <SDL2/SDL_timer.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <tsl/robin_map.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define QX_PROFILER_HAS_TSC 1
#endif

namespace
{
constexpr size_t kReservedFrameEvents = 10000;
constexpr size_t kReservedNesting = 20;

thread_local bool tinyProfiler_initedForThread = false;
thread_local bool tinyProfiler_wasInitedBeforePause = false;
thread_local int tinyProfiler_pausedCount = 0;
thread_local std::vector<int64_t> tinyProfiler_eventsStack;
thread_local std::vector<TinyProfilerEvent> tinyProfiler_frameEvents;
thread_local std::vector<TinyProfilerEvent> tinyProfiler_frameEvents2;
// Null until the thread's first use, which points them at the first and the second buffer.
thread_local std::vector<TinyProfilerEvent>* tinyProfiler_currentFrameEvents = nullptr;
thread_local std::vector<TinyProfilerEvent>* tinyProfiler_lastFrameEvents = nullptr;

void EnsureBuffers()
{
    if (tinyProfiler_currentFrameEvents == nullptr)
    {
        tinyProfiler_currentFrameEvents = &tinyProfiler_frameEvents;
        tinyProfiler_lastFrameEvents = &tinyProfiler_frameEvents2;
    }
}

// Every scope reads the counter twice, so its cost is most of a scope's. Where the processor's
// time-stamp counter runs at one rate whatever the core's clock and power state (an invariant
// TSC), it is read directly, a few cycles against the tens of nanoseconds of a clock call;
// its rate is measured against SDL's performance counter. Elsewhere SDL's counter is used.
bool DetectInvariantTsc()
{
#if defined(QX_PROFILER_HAS_TSC)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) == 0 || eax < 0x80000007u)
        return false;
    if (__get_cpuid(0x80000007u, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    return (edx & (1u << 8)) != 0;
#else
    return false;
#endif
}

// Set before main runs; no frame records before then, so no scope mixes the two counters.
const bool g_useTsc = DetectInvariantTsc();

int64_t ReadCounter()
{
#if defined(QX_PROFILER_HAS_TSC)
    if (g_useTsc)
        return static_cast<int64_t>(__rdtsc());
#endif
    return static_cast<int64_t>(SDL_GetPerformanceCounter());
}

// The pair of readings the TSC's rate is measured from: both counters at start-up.
struct CounterPair
{
    uint64_t tsc;
    uint64_t reference;
};

CounterPair ReadPair()
{
    CounterPair pair{};
#if defined(QX_PROFILER_HAS_TSC)
    pair.tsc = __rdtsc();
#endif
    pair.reference = SDL_GetPerformanceCounter();
    return pair;
}

const CounterPair g_calibrationStart = ReadPair();

// The TSC's ticks per second, from the readings since start-up. The longer the span the finer
// the figure: it is measured anew on each call until a second has passed, then kept. Asked
// within the first two milliseconds, it waits for them, so the figure is good to 1e-4.
uint64_t MeasureTscFrequency()
{
    static std::atomic<uint64_t> kept{0};
    if (const uint64_t frequency = kept.load(std::memory_order_relaxed))
        return frequency;
    const uint64_t referenceFrequency = SDL_GetPerformanceFrequency();
    CounterPair now = ReadPair();
    while (now.reference - g_calibrationStart.reference < referenceFrequency / 500)
        now = ReadPair();
    const uint64_t tscSpan = now.tsc - g_calibrationStart.tsc;
    const uint64_t referenceSpan = now.reference - g_calibrationStart.reference;
    const uint64_t frequency =
        static_cast<uint64_t>(static_cast<unsigned __int128>(tscSpan) * referenceFrequency / referenceSpan);
    if (referenceSpan >= referenceFrequency && frequency > 0)
        kept.store(frequency, std::memory_order_relaxed);
    return frequency > 0 ? frequency : 1;
}
} // namespace

void TinyProfilerFrame()
{
    EnsureBuffers();
    std::swap(tinyProfiler_currentFrameEvents, tinyProfiler_lastFrameEvents);
    tinyProfiler_currentFrameEvents->clear();
    tinyProfiler_eventsStack.clear();
    tinyProfiler_currentFrameEvents->reserve(kReservedFrameEvents);
    tinyProfiler_eventsStack.reserve(kReservedNesting);
    if (tinyProfiler_pausedCount == 0)
        tinyProfiler_initedForThread = true;
}

void TinyProfilerBegin(const TinyProfilerScopeDescription& description)
{
    TinyProfilerBegin(description, nullptr);
}

namespace
{
/// Opens an event under the innermost open one; its start is left to the caller.
TinyProfilerEvent& PushEvent(const TinyProfilerScopeDescription& description, const char* dynamicName)
{
    std::vector<TinyProfilerEvent>& events = *tinyProfiler_currentFrameEvents;
    const int64_t parentIndex = tinyProfiler_eventsStack.empty() ? -1 : tinyProfiler_eventsStack.back();
    tinyProfiler_eventsStack.push_back(static_cast<int64_t>(events.size()));
    TinyProfilerEvent& event = events.emplace_back();
    event.description = &description;
    event.dynamicName = dynamicName;
    event.startTime = 0;
    event.endTime = 0;
    event.parentIndex = parentIndex;
    event.index = 0;
    return event;
}

/// Closes the innermost open event, if any, at now.
void CloseInnermost(int64_t now)
{
    if (tinyProfiler_eventsStack.empty())
        return;
    (*tinyProfiler_currentFrameEvents)[static_cast<size_t>(tinyProfiler_eventsStack.back())].endTime = now;
    tinyProfiler_eventsStack.pop_back();
}
} // namespace

void TinyProfilerBegin(const TinyProfilerScopeDescription& description, const char* dynamicName)
{
    if (!tinyProfiler_initedForThread)
        return;
    // Read last, so the event's own bookkeeping stays outside its time.
    PushEvent(description, dynamicName).startTime = ReadCounter();
}

void TinyProfilerEnd()
{
    // An end without an open event (a scope opened while recording was off) is ignored.
    if (!tinyProfiler_initedForThread || tinyProfiler_eventsStack.empty())
        return;
    CloseInnermost(ReadCounter());
}

void TinyProfilerNext(const TinyProfilerScopeDescription& description, const char* dynamicName)
{
    if (!tinyProfiler_initedForThread)
        return;
    const int64_t now = ReadCounter();
    CloseInnermost(now);
    PushEvent(description, dynamicName).startTime = now;
}

int64_t TinyProfilerInstant(const TinyProfilerScopeDescription& description, const char* dynamicName, bool closeOpen,
                            int64_t reading)
{
    if (!tinyProfiler_initedForThread)
        return 0;
    const int64_t now = closeOpen || reading == 0 ? ReadCounter() : reading;
    if (closeOpen)
        CloseInnermost(now);
    TinyProfilerEvent& event = PushEvent(description, dynamicName);
    event.startTime = now;
    event.endTime = now;
    tinyProfiler_eventsStack.pop_back();
    return now;
}

void TinyProfilerPause()
{
    ++tinyProfiler_pausedCount;
    if (tinyProfiler_initedForThread)
    {
        tinyProfiler_wasInitedBeforePause = true;
        tinyProfiler_initedForThread = false;
    }
}

void TinyProfilerContinue()
{
    // A continuation without a pause would leave the count negative and stop every later
    // frame from recording: ignore it.
    if (tinyProfiler_pausedCount == 0)
        return;
    --tinyProfiler_pausedCount;
    if (tinyProfiler_pausedCount == 0 && tinyProfiler_wasInitedBeforePause)
    {
        tinyProfiler_wasInitedBeforePause = false;
        tinyProfiler_initedForThread = true;
    }
}

std::vector<TinyProfilerEvent>& TinyProfilerGetLastFrameEvents()
{
    EnsureBuffers();
    return *tinyProfiler_lastFrameEvents;
}

uint64_t TinyProfilerGetTimeFrequency()
{
    return g_useTsc ? MeasureTscFrequency() : SDL_GetPerformanceFrequency();
}

void TinyProfilerResetThread()
{
    tinyProfiler_initedForThread = false;
    tinyProfiler_wasInitedBeforePause = false;
    tinyProfiler_pausedCount = 0;
    std::vector<int64_t>().swap(tinyProfiler_eventsStack);
    std::vector<TinyProfilerEvent>().swap(tinyProfiler_frameEvents);
    std::vector<TinyProfilerEvent>().swap(tinyProfiler_frameEvents2);
    tinyProfiler_currentFrameEvents = &tinyProfiler_frameEvents;
    tinyProfiler_lastFrameEvents = &tinyProfiler_frameEvents2;
}

const char* TinyProfilerPermanentName(const char* name)
{
    static std::mutex mutex;
    static tsl::robin_map<std::string, std::unique_ptr<std::string>> names;
    const std::lock_guard<std::mutex> lock(mutex);
    const std::string key(name ? name : "");
    auto it = names.find(key);
    if (it == names.end())
        it = names.emplace(key, std::make_unique<std::string>(key)).first;
    return it->second->c_str();
}

std::vector<TinyProfilerEvent>& TinyProfilerGetCurrentFrameEvents()
{
    EnsureBuffers();
    return *tinyProfiler_currentFrameEvents;
}
