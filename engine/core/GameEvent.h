#pragma once
// Multicast events. A GameEvent<Args...> is an ordered list of handlers taking Args;
// Subscribe adds one and returns the handle that Unsubscribe takes back. Invoke calls the
// handlers in subscription order, InvokeReversedOrder in the opposite order, and both
// tolerate handlers that subscribe or unsubscribe (themselves or others) while being called:
// the invocation goes on with exactly the handlers not called yet. Main thread only.

#include <functional>
#include <utility>
#include <vector>

/// Identifies one subscription of one event.
struct GameEventHandle
{
    int id = -1;
};

template <class... Args>
class GameEvent
{
public:
    using Handler = std::function<void(Args...)>;

    struct HandleWithHandler
    {
        int handleId = 0;
        Handler handler;
    };

    /// Appends a copy of handler; the handle is the only way to remove it again.
    GameEventHandle Subscribe(const Handler& handler)
    {
        const int id = nextHandleIdx++;
        handlers.push_back(HandleWithHandler{id, handler});
        return GameEventHandle{id};
    }

    /// Removes the subscription of handle; an unknown handle changes nothing.
    void Unsubscribe(GameEventHandle handle)
    {
        for (size_t i = 0; i < handlers.size(); ++i)
        {
            if (handlers[i].handleId != handle.id)
                continue;
            // Keep the cursor on the handler that is being called.
            const int index = static_cast<int>(i);
            if (!isInvokingReversedOrder && nextHandleInvokeIdx >= index)
                --nextHandleInvokeIdx;
            else if (isInvokingReversedOrder && index < nextHandleInvokeIdx)
                --nextHandleInvokeIdx;
            handlers.erase(handlers.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }

    /// Calls every handler in subscription order, including those subscribed meanwhile.
    void Invoke(Args... args)
    {
        isInvokingReversedOrder = false;
        nextHandleInvokeIdx = 0;
        while (nextHandleInvokeIdx >= 0 && nextHandleInvokeIdx < static_cast<int>(handlers.size()))
        {
            // A copy, so a handler that removes itself finishes normally.
            Handler handler = handlers[static_cast<size_t>(nextHandleInvokeIdx)].handler;
            if (handler)
                handler(args...);
            ++nextHandleInvokeIdx;
        }
    }

    /// Calls every handler from the last subscribed to the first; handlers subscribed
    /// meanwhile are not called.
    void InvokeReversedOrder(Args... args)
    {
        isInvokingReversedOrder = true;
        nextHandleInvokeIdx = static_cast<int>(handlers.size()) - 1;
        while (nextHandleInvokeIdx >= 0)
        {
            // After UnsubscribeAll (or nested invocations) the cursor may lie past the end.
            if (nextHandleInvokeIdx < static_cast<int>(handlers.size()))
            {
                Handler handler = handlers[static_cast<size_t>(nextHandleInvokeIdx)].handler;
                if (handler)
                    handler(args...);
            }
            --nextHandleInvokeIdx;
        }
    }

    /// Removes every handler; an invocation in progress ends after the current handler.
    void UnsubscribeAll()
    {
        handlers.clear();
        // A forward cursor is now at or past the end. A reversed one would step down into
        // the empty list: put it where its next step ends the invocation.
        if (isInvokingReversedOrder)
            nextHandleInvokeIdx = 0;
    }

private:
    bool isInvokingReversedOrder = false;
    int nextHandleInvokeIdx = 0;
    int nextHandleIdx = 0;
    std::vector<HandleWithHandler> handlers;
};
