// Delayed calls on the fixed-tick and render-frame counters.

#include "app/GlobalScheduler.h"

#include "scene/Time.h"

#include <utility>

static SystemRegistrator<GlobalScheduler> globalSchedulerRegistrator("GlobalScheduler");

REFLECT_BEGIN(GlobalScheduler)
REFLECT_END()

namespace
{
// counter + frames; a negative delay gives a target already reached (never one that wraps
// around to the far future).
uint64_t TargetFrame(uint64_t counter, int frames)
{
    if (frames >= 0)
        return counter + static_cast<uint64_t>(frames);
    const uint64_t back = static_cast<uint64_t>(-static_cast<int64_t>(frames));
    return counter >= back ? counter - back : 0;
}
} // namespace

GlobalScheduler::CallHandle GlobalScheduler::CallDelayed(int frames, std::function<void()> f)
{
    return CallDelayedInternal(TargetFrame(Time::updatesCount(), frames), std::move(f), calls);
}

GlobalScheduler::CallHandle GlobalScheduler::CallRenderDelayed(int frames, std::function<void()> f)
{
    return CallDelayedInternal(TargetFrame(Time::renderFramesCount(), frames), std::move(f), callsRender);
}

GlobalScheduler::CallHandle GlobalScheduler::CallDelayedInternal(uint64_t frameToCall, std::function<void()> f,
                                                                 std::vector<CallStored>& list)
{
    // After the last entry (from the front) whose target is not smaller than the new one.
    size_t position = list.size();
    while (position > 0 && list[position - 1].frameToCall < frameToCall)
        --position;

    const CallHandle handle = nextCallHandle++;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), CallStored{handle, std::move(f), frameToCall});
    return handle;
}

void GlobalScheduler::Update()
{
    RunDue(calls, Time::updatesCount());
}

void GlobalScheduler::RenderUpdate()
{
    RunDue(callsRender, Time::renderFramesCount());
}

void GlobalScheduler::RunDue(std::vector<CallStored>& list, uint64_t now)
{
    size_t firstDue = list.size();
    while (firstDue > 0 && list[firstDue - 1].frameToCall <= now)
        --firstDue;
    if (firstDue == list.size())
        return;

    // The due calls leave the list before any runs, so a call may schedule others on the same
    // list; those run in a later pass.
    std::vector<CallStored> due(std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(firstDue)),
                                std::make_move_iterator(list.end()));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(firstDue), list.end());
    for (size_t i = due.size(); i-- > 0;)
    {
        if (due[i].f)
            due[i].f();
    }
}

bool GlobalScheduler::Init()
{
    renderScheduler.owner = this;
    RenderInterfaces::SetScheduler(&renderScheduler);
    return true;
}

void GlobalScheduler::Term()
{
    if (RenderInterfaces::GetScheduler() == &renderScheduler)
        RenderInterfaces::SetScheduler(nullptr);
}
