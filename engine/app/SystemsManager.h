#pragma once
// SystemsManager: turns the system registrations into the running set of global systems of
// one engine run. Init sorts the registrators by update order, creates every system (the
// Engine, made by the entry, is taken as it is), publishes each to Lua under its name and
// initialises them in order; Update and RenderUpdate walk them in that order every fixed and
// render tick; Term terminates and deletes them in reverse.

#include <cstddef>
#include <string_view>
#include <vector>

class SystemBase;
class TinyProfilerSiblingScopes;

class SystemsManager
{
public:
    SystemsManager() = default;
    /// Terminates the systems when Term was not called.
    ~SystemsManager();
    SystemsManager(const SystemsManager&) = delete;
    SystemsManager& operator=(const SystemsManager&) = delete;

    /// Creates, publishes and initialises every registered global system; false when a
    /// system's Init failed (the systems stay created for Term).
    bool Init();
    /// Every system's Update, in update order.
    void Update();
    /// Every system's RenderUpdate, in update order.
    void RenderUpdate();
    /// Terminates and deletes every system but the Engine, from the last to the first.
    void Term();

    /// The running manager, or null.
    static SystemsManager* Get();
    /// The systems in update order.
    const std::vector<SystemBase*>& GetSystems() const { return systems; }
    /// The registration name of a system of the running manager; empty when unknown.
    static std::string_view GetSystemName(const SystemBase* system);

    std::vector<SystemBase*> systems;

private:
    /// What Init learnt of one system: its registration name and which tick slots its class fills.
    struct Slot
    {
        SystemBase* system = nullptr;
        const char* name = nullptr;
        bool hasUpdate = true;
        bool hasRenderUpdate = true;
    };
    /// The slot of systems[index]; null when the list was changed by hand there since Init.
    const Slot* SlotAt(size_t index) const
    {
        return index < m_slots.size() && m_slots[index].system == systems[index] ? &m_slots[index] : nullptr;
    }
    /// Runs every system's Update or RenderUpdate under sibling profiler scopes.
    template <bool isRender>
    void Walk(TinyProfilerSiblingScopes& scopes);

    /// One slot per system, index for index (set by Init).
    std::vector<Slot> m_slots;
};
