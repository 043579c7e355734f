// Systems and the systems manager: creation and initialisation in update order with explicit
// tie order, termination in reverse, the Engine's place, publishing to Lua before any Init,
// each system's profiler scope in the ticks, a failing Init, and the singleton rule.

#include <catch2/catch.hpp>

#include "EngineProbes.h"
#include "EngineTestSupport.h"

#include "app/Cmd.h"
#include "app/GlobalScheduler.h"
#include "app/SystemsManager.h"
#include "core/TinyProfiler.h"
#include "scene/Component.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Time.h"
#include "serialization/StringsStorageSystem.h"

#include <string>
#include <string_view>
#include <vector>

using namespace engine_tests;

namespace
{
// The tests register probe systems, run an engine and compare what the manager did with them in
// the journal, the log, the profiler events and the Lua globals. The list of names taken here from
// the live manager is the yardstick for several of those comparisons, so it has to be read before
// Terminate removes the manager. Registrations have to stand before Initialize, which creates all
// systems first and then initialises them in order. The last cases need no engine and exercise the
// singletons, a registrator and a scene directly.
std::vector<std::string> SystemNames()
{
    std::vector<std::string> names;
    for (const SystemBase* system : SystemsManager::Get()->GetSystems())
        names.emplace_back(SystemsManager::GetSystemName(system));
    return names;
}

// Gives the first position, or -1 for a name that is absent. Callers that use the result as an
// index rely on the name being there.
int IndexOf(const std::vector<std::string>& names, const std::string& name)
{
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// Overrides nothing, so both tick slots stay empty. It takes part in an engine run only where a
// test registers it.
class StandaloneSystem : public System<StandaloneSystem>
{
};

/// A system reached as InterfaceSystem and created as its implementation class.
class InterfaceSystem : public System<InterfaceSystem>
{
public:
    // Differs from the implementation's 42, so the answer tells which class was created.
    virtual int Answer() const { return 0; }
};
class InterfaceSystemImpl final : public InterfaceSystem
{
public:
    // Declared in the implementation only; the registrator has to take the order from the class it
    // creates, not from the interface.
    static constexpr int32_t updateOrder = -7;
    int Answer() const override { return 42; }
};

class SceneProbeA : public SceneSystem<SceneProbeA>
{
public:
    // The higher order belongs to the probe that is registered first, so only a sort by update
    // order puts B in front.
    static constexpr int32_t updateOrder = 40;
};
class SceneProbeB : public SceneSystem<SceneProbeB>
{
public:
    static constexpr int32_t updateOrder = -40;
};
} // namespace

TEST_CASE("Systems initialise in ascending update order, ties by registration order, and terminate in reverse",
          "[engine]")
{
    ScratchWorkingFolder folder("systems-order");
    // Puts the probes into the registration list, so it has to come before Initialize.
    ProbeSystems probes;
    qxtest::LogCapture log;
    EngineRun run;
    REQUIRE(run.Initialize());

    const std::vector<SystemBase*>& systems = SystemsManager::Get()->GetSystems();
    // Compares neighbours from index 1 on. Equal orders are allowed here; the checks of ties
    // follow.
    for (size_t i = 1; i < systems.size(); ++i)
        CHECK(systems[i - 1]->GetUpdateOrder() <= systems[i]->GetUpdateOrder());

    const std::vector<std::string> names = SystemNames();
    // The registration table, not the order of registration, breaks ties: B was added first.
    CHECK(IndexOf(names, "ProbeTieA") + 1 == IndexOf(names, "ProbeTieB"));
    CHECK(IndexOf(names, "ProbeFirst") == 0);
    CHECK(IndexOf(names, "StringsStorageSystem") == 1);
    CHECK(IndexOf(names, "SceneManager") < IndexOf(names, "ProbeTieA"));
    CHECK(names.back() == "ProbeLast");
    // Order 0 follows the table: Cmd, CompressionSystem, Engine, GlobalScheduler, Time.
    const int cmd = IndexOf(names, "Cmd");
    // These checks ask for relative order only, since other systems of order 0 may stand in
    // between.
    CHECK(cmd < IndexOf(names, "CompressionSystem"));
    CHECK(IndexOf(names, "CompressionSystem") < IndexOf(names, "Engine"));
    CHECK(IndexOf(names, "Engine") < IndexOf(names, "GlobalScheduler"));
    CHECK(IndexOf(names, "GlobalScheduler") < IndexOf(names, "Time"));
    // The Engine already exists when the manager creates the systems; it is put in the list as it
    // is and not created a second time.
    CHECK(std::count(names.begin(), names.end(), "Engine") == 1);

    // "Init <name>" is logged for each system in the same order.
    int previous = -1;
    for (const std::string& name : names)
    {
        // Find gives -1 for a missing line. As previous starts at -1 and the comparison is strict,
        // a system whose line is absent fails as surely as one logged too early.
        const int line = log.Find("Init " + name);
        CHECK(line > previous);
        previous = line;
    }
    CHECK(log.Find("All systems inited") > previous);

    // Kept for the comparison after Terminate, which ends the run but does not destroy the Engine
    // object owned by the run.
    Engine* engine = run.engine.get();
    run.Terminate();
    CHECK(Journal().events == std::vector<std::string>{"Init ProbeFirst", "Init ProbeTieA", "Init ProbeTieB",
                                                       "Init ProbeLast", "Term ProbeLast", "Term ProbeTieB",
                                                       "Term ProbeTieA", "Term ProbeFirst"});
    CHECK(log.CountExact("Found engine") == 1);
    // The Engine is left alone: it is still the singleton, and the manager is gone.
    CHECK(Engine::Get() == engine);
    CHECK(SystemsManager::Get() == nullptr);
    CHECK(Time::Get() == nullptr);
    CHECK(Cmd::Get() == nullptr);
}

TEST_CASE("Each tick opens a profiler scope named for every system, in update order", "[engine]")
{
    ScratchWorkingFolder folder("systems-profiler");
    EngineRun run;
    REQUIRE(run.Initialize());
    const std::vector<std::string> names = SystemNames();
    // The forced fixed tick makes sure that both walks happen in this frame, however little time
    // has passed.
    run.Tick(true);
    // Closes the profiler's frame; only then do the tick's events appear as those of the last
    // frame.
    TinyProfilerFrame();
    const std::vector<TinyProfilerEvent>& events = TinyProfilerGetLastFrameEvents();

    // The names carried by the direct children of the manager's walk (the last one of the frame).
    const auto scopesUnder = [&](const char* walk) {
        // Stays -1 if the walk is not found. The loop does not stop at a match, so the last one
        // wins. Events with a dynamic name are passed over because those are the systems' own
        // scopes.
        int64_t parent = -1;
        for (size_t i = 0; i < events.size(); ++i)
            if (std::string_view(events[i].description->functionName).find(walk) != std::string_view::npos &&
                events[i].dynamicName == nullptr)
                parent = int64_t(i);
        std::vector<std::string> children;
        // The test for parent >= 0 keeps events without a parent from counting as children when
        // the walk was not found.
        for (const TinyProfilerEvent& event : events)
            if (event.parentIndex == parent && parent >= 0 && event.dynamicName)
            {
                children.emplace_back(event.dynamicName);
                // Equality is allowed because a skipped system's scope has no duration.
                CHECK(event.endTime >= event.startTime);
            }
        return children;
    };
    // Comparing whole vectors checks names, number and order at once: a missing or doubled scope
    // fails too.
    CHECK(scopesUnder("SystemsManager::Update()") == names);
    CHECK(scopesUnder("SystemsManager::RenderUpdate()") == names);
    run.Terminate();
}

namespace
{
/// A system with a render update of its own and the empty fixed update of the base.
class RenderOnlySystem : public System<RenderOnlySystem>
{
public:
    void RenderUpdate() override { ++renderUpdates; }
    int renderUpdates = 0;
};
/// Derives the render update; keeps the empty fixed update.
class DerivedRenderOnlySystem final : public RenderOnlySystem
{
};
class HiddenUpdateSystem : public System<HiddenUpdateSystem>
{
private:
    // Private, so code outside the class cannot name it, although a call through the base class
    // still reaches it. Treating it as empty would silently skip a real update, which is why the
    // trait has to answer true.
    void Update() override {}
};
} // namespace

TEST_CASE("The walks skip a system whose class keeps an empty tick slot; its scope stays, of no duration",
          "[engine]")
{
    using qx::systems_detail::DeclaresRenderUpdate;
    using qx::systems_detail::DeclaresUpdate;
    STATIC_REQUIRE_FALSE(DeclaresRenderUpdate<StandaloneSystem>::value);
    STATIC_REQUIRE_FALSE(DeclaresUpdate<StandaloneSystem>::value);
    STATIC_REQUIRE(DeclaresRenderUpdate<RenderOnlySystem>::value);
    STATIC_REQUIRE_FALSE(DeclaresUpdate<RenderOnlySystem>::value);
    // An inherited slot counts; one the registrator cannot name is taken as filled.
    STATIC_REQUIRE(DeclaresRenderUpdate<DerivedRenderOnlySystem>::value);
    STATIC_REQUIRE(DeclaresUpdate<HiddenUpdateSystem>::value);

    ScratchWorkingFolder folder("systems-empty-slots");
    // Both registrations are declared before the run, so they outlive it.
    ScopedSystemRegistration<StandaloneSystem> standalone("StandaloneSystem", SystemRegistrationOrder::kUnlisted);
    ScopedSystemRegistration<DerivedRenderOnlySystem> renderOnly("DerivedRenderOnlySystem",
                                                                 SystemRegistrationOrder::kUnlisted);
    EngineRun run;
    REQUIRE(run.Initialize());
    REQUIRE(StandaloneSystem::Get());
    CHECK_FALSE(StandaloneSystem::Get()->m_hasRenderUpdate);
    CHECK_FALSE(StandaloneSystem::Get()->m_hasUpdate);
    // The singleton is typed as RenderOnlySystem, the class given to System<>. The downcast holds
    // because the registered class is the derived one.
    DerivedRenderOnlySystem* derived = static_cast<DerivedRenderOnlySystem*>(DerivedRenderOnlySystem::Get());
    REQUIRE(derived);
    CHECK(derived->m_hasRenderUpdate);
    CHECK_FALSE(derived->m_hasUpdate);

    const int before = derived->renderUpdates;
    run.Tick(true);
    // One render walk per Tick, and the inherited override is called in it.
    CHECK(derived->renderUpdates == before + 1);
    TinyProfilerFrame();
    const std::vector<TinyProfilerEvent>& events = TinyProfilerGetLastFrameEvents();
    // Finds a system's scope by its own name and by the function name of its parent, because the
    // same system has one scope under each walk. Gives null if there is none.
    const auto find = [&](std::string_view walk, std::string_view name) -> const TinyProfilerEvent* {
        for (const TinyProfilerEvent& event : events)
            if (event.dynamicName && name == event.dynamicName && event.parentIndex >= 0 &&
                std::string_view(events[size_t(event.parentIndex)].description->functionName).find(walk) !=
                    std::string_view::npos)
                return &event;
        return nullptr;
    };
    for (const char* walk : {"SystemsManager::Update()", "SystemsManager::RenderUpdate()"})
    {
        CAPTURE(walk);
        const TinyProfilerEvent* idle = find(walk, "StandaloneSystem");
        REQUIRE(idle);
        // Start and end are the same instant because no call lies between them; the next check
        // shows that it is a real time stamp and not a field left at 0.
        CHECK(idle->startTime == idle->endTime);
        CHECK(idle->startTime > 0);
    }
    const TinyProfilerEvent* fixedOnly = find("SystemsManager::Update()", "DerivedRenderOnlySystem");
    REQUIRE(fixedOnly);
    CHECK(fixedOnly->startTime == fixedOnly->endTime);
    // Only its presence is checked, as the duration of a real call is not predictable.
    REQUIRE(find("SystemsManager::RenderUpdate()", "DerivedRenderOnlySystem"));

    // A list changed by hand is walked with calls again where it no longer agrees with Init.
    std::vector<SystemBase*>& systems = SystemsManager::Get()->systems;
    const auto at = std::find(systems.begin(), systems.end(), static_cast<SystemBase*>(derived));
    REQUIRE(at != systems.end());
    // The derived system already is the singleton for this type, so this second instance on the
    // stack does not replace it.
    RenderOnlySystem stranger;
    // With this flag trusted, the walk would skip the stranger. The count of 1 below shows that it
    // is called all the same, because the list entry is not the one known from Init.
    stranger.m_hasRenderUpdate = false;
    *at = &stranger;
    // The original pointer goes back right after this tick, so that Terminate does not find the
    // address of a stack object in the list.
    run.Tick();
    *at = derived;
    CHECK(stranger.renderUpdates == 1);
    run.Terminate();
}

TEST_CASE("A failing system Init stops start-up and every created system is still terminated", "[engine]")
{
    ScratchWorkingFolder folder("systems-failing-init");
    ProbeSystems probes;
    // Has to be set before Initialize. ProbeTieA is the second of the four probes, which leaves
    // one before it and two after it.
    Journal().failInit = "ProbeTieA";
    qxtest::LogCapture log;
    EngineRun run;

    CHECK_FALSE(run.Initialize());
    CHECK(log.Find("Failed to init 'ProbeTieA' system") >= 0);
    CHECK(log.Find("Engine Inited") == -1);
    // Those before it stay initialised, those after it never initialise, all are terminated.
    CHECK(Journal().events == std::vector<std::string>{"Init ProbeFirst", "Init ProbeTieA", "Term ProbeLast",
                                                       "Term ProbeTieB", "Term ProbeTieA", "Term ProbeFirst"});
    // Terminate is not called by this test: the failed Initialize has already shut everything down
    // by itself.
    CHECK(log.Find("Engine Terminated") > log.Find("Failed to init 'ProbeTieA' system"));
    CHECK(SystemsManager::Get() == nullptr);

    // The engine still owns its implementation: destroying it terminates again, harmlessly.
    const size_t linesBefore = log.Size();
    run.engine.reset();
    // The search starts at the count taken before the reset, so a line from the earlier shutdown
    // cannot satisfy it.
    CHECK(log.Find("Engine was not terminated. Terminating on destructor", static_cast<int>(linesBefore)) >= 0);
    CHECK(log.Find("Engine::Term called without init", static_cast<int>(linesBefore)) >= 0);
    // Still the six events from above: the second termination reaches no system.
    CHECK(Journal().events.size() == 6);
}

TEST_CASE("Every system is published to Lua under its name before the first Init", "[engine]")
{
    ScratchWorkingFolder folder("systems-lua");
    ProbeSystems probes;
    // Has to exist before Initialize so that the manager finds it when it publishes the systems.
    LuaSystem lua; // not registered: stands in for the scripting system
    EngineRun run;
    REQUIRE(run.Initialize());

    const std::vector<SystemBase*>& systems = SystemsManager::Get()->GetSystems();
    // Required, not just checked, because the loop below indexes the globals by the number of
    // systems.
    REQUIRE(lua.GetRawGlobalObjects().size() == systems.size());
    for (size_t i = 0; i < systems.size(); ++i)
    {
        const LuaSystem::RawGlobalObject& global = lua.GetRawGlobalObjects()[i];
        CHECK(global.name == SystemsManager::GetSystemName(systems[i]));
        CHECK(global.object == systems[i]);
        CHECK(global.type == systems[i]->GetType());
    }
    // Even the very first system saw every global recorded.
    CHECK(Journal().luaGlobalsAtInit["ProbeFirst"] == systems.size());

    // The loop above has shown that globals and systems share their positions, so an index into
    // the names also fits the globals.
    const LuaSystem::RawGlobalObject& engine =
        lua.GetRawGlobalObjects()[static_cast<size_t>(IndexOf(SystemNames(), "Engine"))];
    // The cast matters: what is published is the address of the SystemBase part, which can differ
    // from that of the whole Engine object.
    CHECK(engine.object == static_cast<SystemBase*>(Engine::Get()));
    CHECK(std::string(engine.type->GetName()) == "Engine");
    // A system without a type of its own is published with SystemBase's.
    const LuaSystem::RawGlobalObject& strings =
        lua.GetRawGlobalObjects()[static_cast<size_t>(IndexOf(SystemNames(), "StringsStorageSystem"))];
    CHECK(strings.type == SystemBase::TypeOf());
    run.Terminate();
}

TEST_CASE("Scene-system registrators are left sorted by update order, stable for equal orders", "[engine]")
{
    ScratchWorkingFolder folder("systems-scene-order");
    auto& list = GameLibraryStaticStorage::Get().sceneSystemRegistrators;
    {
        // A registers first and with the lower registration number, 5 against 6, but has update
        // order 40 against B's -40. Both hints other than the update order would put A in front.
        SceneSystemRegistrator<SceneProbeA> a("SceneProbeA", 5);
        SceneSystemRegistrator<SceneProbeB> b("SceneProbeB", 6);
        EngineRun run;
        REQUIRE(run.Initialize());
        for (size_t i = 1; i < list.size(); ++i)
            CHECK(list[i - 1]->GetUpdateOrder() <= list[i]->GetUpdateOrder());
        // Searches by address, so another registrator with the same name could not be mistaken for
        // the one asked for.
        const auto position = [&](const SceneSystemRegistratorBase* r) {
            return std::find(list.begin(), list.end(), r) - list.begin();
        };
        CHECK(position(&b) < position(&a));

        // A created scene system carries its registrator's order and its scene.
        auto scene = std::make_shared<Scene>();
        std::unique_ptr<SceneSystemBase> system(a.CreateSystem(scene));
        CHECK(system->GetUpdateOrder() == 40);
        CHECK(system->GetScene() == scene);
        scene.reset();
        // The test held the last strong reference, so the scene is gone: a scene system does not
        // keep its scene alive.
        CHECK(system->GetScene() == nullptr);
        // The typed empty pointer selects the overload that takes a scene, which answers null for
        // it.
        CHECK(SceneSystem<SceneTime>::Get(std::shared_ptr<Scene>()) == nullptr);
        run.Terminate();
        // The list holds plain pointers to these two locals, so they are taken out before the
        // block ends and only after the engine has finished with them.
        list.erase(std::remove(list.begin(), list.end(), &a), list.end());
        list.erase(std::remove(list.begin(), list.end(), &b), list.end());
    }
}

TEST_CASE("The first system instance is the singleton until it is destroyed", "[engine]")
{
    // The singleton is static and shared by all tests, so this requires that no earlier instance
    // is still alive.
    REQUIRE(StandaloneSystem::Get() == nullptr);
    auto first = std::make_unique<StandaloneSystem>();
    CHECK(StandaloneSystem::Get() == first.get());
    {
        StandaloneSystem second;
        // A later instance does not take over, and the check after the block shows that its
        // destruction does not clear the pointer either.
        CHECK(StandaloneSystem::Get() == first.get());
    }
    CHECK(StandaloneSystem::Get() == first.get());
    // Created while the first still holds the place, so it is not the singleton and does not move
    // up when the first goes.
    auto third = std::make_unique<StandaloneSystem>();
    first.reset();
    // The pointer becomes null although another instance still lives.
    CHECK(StandaloneSystem::Get() == nullptr);
    third.reset();
    CHECK(StandaloneSystem::GetInternal() == nullptr);
}

TEST_CASE("A registrator creates the implementation class, reached through the interface's singleton", "[engine]")
{
    SystemRegistrator<InterfaceSystem, InterfaceSystemImpl> registrator("InterfaceSystem", 0);
    auto& list = GameLibraryStaticStorage::Get().systemRegistrators;
    // The constructor has put the registrator into the global list. Left there, it would take part
    // in later engine runs and dangle after this test.
    list.erase(std::remove(list.begin(), list.end(), &registrator), list.end()); // not for engine runs
    CHECK(registrator.GetUpdateOrder() == -7);
    REQUIRE(InterfaceSystem::Get() == nullptr);
    std::unique_ptr<SystemBase> system(registrator.CreateSystem());
    REQUIRE(InterfaceSystem::Get() != nullptr);
    // The object is held as SystemBase; the cast leads to its interface part, so both sides are
    // compared as the same type.
    CHECK(InterfaceSystem::Get() == dynamic_cast<InterfaceSystem*>(system.get()));
    CHECK(InterfaceSystem::Get()->Answer() == 42);
    CHECK(system->GetUpdateOrder() == -7);
    // Destroying the object through its base pointer also clears the singleton of the interface.
    system.reset();
    CHECK(InterfaceSystem::Get() == nullptr);
}

TEST_CASE("A component reaches a scene system only through its game object's scene", "[engine]")
{
    auto scene = std::make_shared<Scene>();
    auto gameObject = std::make_shared<GameObject>();
    auto component = std::make_shared<Component>();
    // The cast gives null a type and so selects the component overload.
    CHECK(SceneSystem<SceneTime>::Get(static_cast<const Component*>(nullptr)) == nullptr);
    CHECK(SceneSystem<SceneTime>::Get(component.get()) == nullptr); // no game object

    // Sets the link directly, without going through the game object.
    component->m_gameObject = gameObject;
    CHECK(SceneSystem<SceneTime>::Get(component.get()) == nullptr); // an object in no scene

    scene->AddGameObject(gameObject);
    // The scene's systems can be reached from here on, so the lookup comes after this call.
    scene->Init(false);
    SceneTime* sceneTime = SceneSystem<SceneTime>::Get(scene);
    // Without this, the next check could pass by comparing null with null.
    REQUIRE(sceneTime != nullptr);
    CHECK(SceneSystem<SceneTime>::Get(component.get()) == sceneTime);

    // Once the game object is gone the component reaches nothing.
    scene->Term();
    // Gives up the test's own reference as well. The component itself is still alive, so the
    // lookup has to cope with an owner that no longer exists.
    gameObject.reset();
    CHECK(SceneSystem<SceneTime>::Get(component.get()) == nullptr);
}
