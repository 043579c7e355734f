#pragma once
// GlobalScheduler: runs a callable a given number of fixed ticks or render frames later,
// counted with the global clock's counters. It is the engine's one-shot timer for deferred
// work that belongs to no scene (the "quit" command with a frame count, screenshots, ...).
// Due calls sit at the back of each list, so a pass that finds nothing due costs one test.

#include "core/System.h"
#include "render/RenderInterfaces.h"

#include <cstdint>
#include <functional>
#include <vector>

class GlobalScheduler : public System<GlobalScheduler>
{
    REFLECTED_CLASS(GlobalScheduler)

public:
    using CallHandle = int32_t;

    /// A scheduled call.
    struct CallStored
    {
        CallHandle handle = 0;
        std::function<void()> f;
        uint64_t frameToCall = 0;
    };

    /// Runs f in the fixed tick at which Time::updatesCount() reaches its current value + frames.
    CallHandle CallDelayed(int frames, std::function<void()> f);
    /// Runs f in the render tick at which Time::renderFramesCount() reaches its current value + frames.
    CallHandle CallRenderDelayed(int frames, std::function<void()> f);
    /// Inserts f into list for the absolute target frameToCall, keeping the list ordered.
    CallHandle CallDelayedInternal(uint64_t frameToCall, std::function<void()> f, std::vector<CallStored>& list);

    /// Offers the delayed render calls to the renderer.
    bool Init() override;
    /// Runs the due fixed-tick calls.
    void Update() override;
    /// Runs the due render calls.
    void RenderUpdate() override;
    void Term() override;

    /// The waiting fixed-tick calls, largest target first.
    std::vector<CallStored> calls;
    /// The waiting render calls, largest target first.
    std::vector<CallStored> callsRender;
    CallHandle nextCallHandle = 1;

private:
    /// The renderer's view of the delayed render calls.
    struct RenderScheduler final : IRenderScheduler
    {
        GlobalScheduler* owner = nullptr;
        void CallRenderDelayed(int frames, std::function<void()> f) override { owner->CallRenderDelayed(frames, std::move(f)); }
    };
    RenderScheduler renderScheduler;

    void RunDue(std::vector<CallStored>& list, uint64_t now);
};
