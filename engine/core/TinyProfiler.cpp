// Frame profiler: the per-thread frame buffers and the recording state.

#include "core/TinyProfiler.h"

#include <SDL2/SDL_timer.h>

#include <memory>
#include <mutex>
#include <string>
#include <tsl/robin_map.h>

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

int64_t ReadCounter()
{
    return static_cast<int64_t>(SDL_GetPerformanceCounter());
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

void TinyProfilerBegin(const TinyProfilerScopeDescription& description, const char* dynamicName)
{
    if (!tinyProfiler_initedForThread)
        return;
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
    event.startTime = ReadCounter();
}

void TinyProfilerEnd()
{
    // An end without an open event (a scope opened while recording was off) is ignored.
    if (!tinyProfiler_initedForThread || tinyProfiler_eventsStack.empty())
        return;
    const int64_t index = tinyProfiler_eventsStack.back();
    tinyProfiler_eventsStack.pop_back();
    (*tinyProfiler_currentFrameEvents)[static_cast<size_t>(index)].endTime = ReadCounter();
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
    return SDL_GetPerformanceFrequency();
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
