#pragma once
// Probe systems for the lifecycle tests: global systems registered only while a test's
// ProbeSystems scope lives, each writing what happens to it into one journal.

#include "app/SystemsManager.h"
#include "EngineTestSupport.h"
#include "lua/LuaSystem.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine_tests
{
/// What the probes saw.
struct ProbeJournal
{
    /// "Init <name>" and "Term <name>" in the order they happened.
    std::vector<std::string> events;
    /// Fixed and render ticks per probe name.
    std::map<std::string, int> updates;
    std::map<std::string, int> renderUpdates;
    /// Objects the Lua system had recorded when each probe's Init ran.
    std::map<std::string, size_t> luaGlobalsAtInit;
    /// The probe whose Init fails; empty for none.
    std::string failInit;
    /// Called from every probe's Update and RenderUpdate.
    std::function<void(const std::string& name)> onUpdate;
    std::function<void(const std::string& name)> onRenderUpdate;
};

inline ProbeJournal& Journal()
{
    static ProbeJournal journal;
    return journal;
}

/// A probe of update order Order; Id tells apart probes of equal order.
template <int Order, int Id>
class Probe : public System<Probe<Order, Id>>
{
public:
    static constexpr int32_t updateOrder = Order;

    bool Init() override
    {
        const std::string name = Name();
        Journal().events.push_back("Init " + name);
        if (const LuaSystem* lua = LuaSystem::Get())
            Journal().luaGlobalsAtInit[name] = lua->GetRawGlobalObjects().size();
        return name != Journal().failInit;
    }
    void Term() override { Journal().events.push_back("Term " + Name()); }
    void Update() override
    {
        ++Journal().updates[Name()];
        if (Journal().onUpdate)
            Journal().onUpdate(Name());
    }
    void RenderUpdate() override
    {
        ++Journal().renderUpdates[Name()];
        if (Journal().onRenderUpdate)
            Journal().onRenderUpdate(Name());
    }

private:
    std::string Name() const { return std::string(SystemsManager::GetSystemName(this)); }
};

using ProbeFirst = Probe<-3000, 0>;
using ProbeTieA = Probe<-3, 0>;
using ProbeTieB = Probe<-3, 1>;
using ProbeLast = Probe<5, 0>;

/// The four probes, registered for one scope. The two of order -3 are registered B first,
/// but their explicit registration orders put A before B.
class ProbeSystems
{
public:
    ProbeSystems() { Journal() = ProbeJournal(); }
    ~ProbeSystems() { Journal() = ProbeJournal(); }

    ScopedSystemRegistration<ProbeLast> last{"ProbeLast", 100};
    ScopedSystemRegistration<ProbeTieB> tieB{"ProbeTieB", 2};
    ScopedSystemRegistration<ProbeTieA> tieA{"ProbeTieA", 1};
    ScopedSystemRegistration<ProbeFirst> first{"ProbeFirst", 0};
};
} // namespace engine_tests
