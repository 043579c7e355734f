// Scene update dispatch: scene systems and component types merged by update order, and the
// re-entrancy rules of components that enable, disable, add and remove while a pass runs.

#include <catch2/catch.hpp>

#include "SceneTestSupport.h"
#include "TestLogCapture.h"

#include "scene/Transform.h"

#include <functional>
#include <string>
#include <vector>

using namespace scene_tests;

namespace
{
/// Listens to the probes and the recording systems for one test.
struct Listening
{
    // The event log and the listening switch outlive a test, so the log is emptied on entry as
    // well as on exit: tests that only clear it at their start may have left entries behind.
    Listening()
    {
        Events().clear();
        SystemsListening() = true;
    }
    // Runs also when a failed REQUIRE throws out of the test, so the systems do not go on
    // recording in later tests that have no Listening.
    ~Listening()
    {
        SystemsListening() = false;
        Events().clear();
    }
};

/// Events other than those of components and systems this test does not look at.
std::vector<std::string> Ticks(const std::string& suffix)
{
    std::vector<std::string> out;
    // The size test must come first: the subtraction is unsigned and would wrap for an event
    // shorter than the suffix. For "Default0.Update" and ".Update" the comparison starts at 15 - 7
    // = 8. Callers pass the leading dot because a bare "Update" would also match the RenderUpdate
    // events.
    for (const std::string& e : Events())
        if (e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(e);
    return out;
}
} // namespace

TEST_CASE("Dispatch merges scene systems and component types by update order, systems first at equal order",
          "[scene]")
{
    RegistryScope registry;
    // Declared before the scene and so destroyed after it: whatever is logged while the scene goes
    // away is cleared too.
    Listening listening;
    auto scene = MakeScene();
    auto go = MakeObject("merged");
    auto transform = go->AddComponent<Transform>();
    AddProbe<ProbeAtMinus99>(go, "Input99");
    AddProbe<Probe>(go, "Default0");
    AddProbe<ProbeAt100>(go, "Body100");
    auto last = std::make_shared<RenderOnlyAt1000>();
    last->name = "Last1000";
    go->AddComponent(last);
    scene->AddGameObject(go);
    // Transform leaves no entry in the event log, so this flag is the trace of its turn: it is set
    // now and has to be gone after the fixed update.
    REQUIRE(transform->HasTeleportedFlag());

    // Drops what adding the object logged, so that the lists below hold one pass each.
    Events().clear();
    scene->Update();
    // Input99 at -99 falls between the systems at -100 and -1, while at 0 and at 100 the system
    // precedes the probe of equal order. Last1000 is absent because its class has no Update.
    CHECK(Ticks(".Update") == std::vector<std::string>{
                                  "TestSystemAtMinus850.Update", "TestSystemAtMinus100.Update", "Input99.Update",
                                  "TestSystemAtMinus1.Update", "TestSystemAt0.Update", "Default0.Update",
                                  "TestSystemAt100.Update", "Body100.Update"});
    CHECK_FALSE(transform->HasTeleportedFlag()); // the Transform type had its turn

    Events().clear();
    scene->RenderUpdate();
    CHECK(Ticks(".RenderUpdate") ==
          std::vector<std::string>{"TestSystemAtMinus850.RenderUpdate", "TestSystemAtMinus100.RenderUpdate",
                                   "Input99.RenderUpdate", "TestSystemAtMinus1.RenderUpdate",
                                   "TestSystemAt0.RenderUpdate", "Default0.RenderUpdate",
                                   "TestSystemAt100.RenderUpdate", "Body100.RenderUpdate", "Last1000.RenderUpdate"});
    // Outside a pass there is no current type and no cursor. A leftover value would make a later
    // removal adjust the cursor of a pass that has ended.
    CHECK(scene->currentUpdateType == nullptr);
    CHECK(scene->currentUpdateIdx == -1);
    scene->Term();
}

TEST_CASE("Dispatch keeps every pass inside its arrays when components change during it", "[scene]")
{
    RegistryScope registry;
    struct Expected
    {
        // updates counts the single fixed tick, but enables and disables count from creation, so a
        // probe that is left alone ends as {1, 1, 0}: its one enable comes from joining the scene.
        int updates, enables, disables;
    };
    struct Case
    {
        const char* name;
        // Arranges the hooks of probes p[0..3]; scene and objects are at hand.
        std::function<void(std::vector<std::shared_ptr<Probe>>&, std::vector<std::shared_ptr<GameObject>>&,
                           const std::shared_ptr<Scene>&)>
            arrange;
        Expected expected[4]; // after one fixed tick
    };
    const Case cases[] = {
        {"a component disabling itself in Update: the member moved into its place still runs",
         [](auto& p, auto&, auto&) { p[0]->onUpdate = [](Probe& self) { self.SetEnabled(false); }; },
         {{1, 1, 1}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}}},
        {"enabling another of the same class during the turn: it runs in the same turn",
         [](auto& p, auto&, auto&) {
             // Disabled before the tick and enabled again by p[0], p[3] reaches two enables and
             // one disable. It rejoins the set behind the cursor's position, so the running turn
             // still gets to it.
             p[3]->SetEnabled(false);
             Probe* other = p[3].get();
             p[0]->onUpdate = [other](Probe&) { other->SetEnabled(true); };
         },
         {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 2, 1}}},
        {"OnEnable disabling the component: it ends disabled, in no set, with one OnDisable",
         [](auto& p, auto&, auto&) {
             // The first disable and the one made inside OnEnable give two in total. The nested
             // call arrives while enabling is still under way, and must not leave the probe in a
             // set afterwards.
             p[1]->SetEnabled(false);
             p[1]->onEnable = [](Probe& self) { self.SetEnabled(false); };
             p[1]->SetEnabled(true);
         },
         {{1, 1, 0}, {0, 2, 2}, {1, 1, 0}, {1, 1, 0}}},
        {"disabling an earlier member: the cursor steps back, the current one runs again",
         [](auto& p, auto&, auto&) {
             // With p[1] running at position 1, removing p[0] moves p[3] into position 0. The
             // cursor steps back to 0 and advances to 1, so p[1] runs twice, p[2] once and p[3]
             // not at all. The second run disables p[0] again, which has no effect.
             Probe* first = p[0].get();
             p[1]->onUpdate = [first](Probe&) { first->SetEnabled(false); };
         },
         {{1, 1, 1}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}}},
        {"disabling a later member: it is not updated this tick",
         [](auto& p, auto&, auto&) {
             Probe* later = p[3].get();
             p[0]->onUpdate = [later](Probe&) { later->SetEnabled(false); };
         },
         {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 1}}},
        {"removing its own game object from Update",
         [](auto& p, auto& objects, auto& scene) {
             // Weak pointers keep the hook from owning the object that holds its own probe, which
             // would be a cycle. The removal takes p[2] out while it is running, and p[3], moved
             // into position 2, must still get its update.
             std::weak_ptr<GameObject> own = objects[2];
             std::weak_ptr<Scene> weakScene = scene;
             p[2]->onUpdate = [own, weakScene](Probe&) { weakScene.lock()->RemoveGameObject(own.lock()); };
         },
         {{1, 1, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 0}}},
        {"a component whose object is deactivated by another during the turn",
         [](auto& p, auto& objects, auto&) {
             // p[3] is the last to run, so p[0] has had its update already. Removing p[0] moves
             // p[3] to position 0 and leaves three members; the cursor goes from 3 to 2 and on to
             // 3, which ends the turn without a second update of p[3].
             std::weak_ptr<GameObject> target = objects[0];
             p[3]->onUpdate = [target](Probe&) { target.lock()->SetActive(false); };
         },
         {{1, 1, 1}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}}},
        {"disabling itself at position 0 of both sets during the render pass",
         [](auto& p, auto&, auto&) { p[0]->onRenderUpdate = [](Probe& self) { self.SetEnabled(false); }; },
         {{0, 1, 1}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}}},
    };
    for (const Case& c : cases)
    {
        INFO(c.name);
        Events().clear();
        auto scene = MakeScene();
        std::vector<std::shared_ptr<GameObject>> objects;
        std::vector<std::shared_ptr<Probe>> probes;
        for (int i = 0; i < 4; ++i)
        {
            // One object per probe, added in index order, so the probes take positions 0 to 3 in
            // the sets; the expected values depend on that order.
            objects.push_back(MakeObject("o" + std::to_string(i)));
            probes.push_back(AddProbe(objects.back(), "p" + std::to_string(i)));
            scene->AddGameObject(objects.back());
        }
        // Runs after the objects have joined the scene, since SetEnabled on a detached probe would
        // not enable it or call OnEnable.
        c.arrange(probes, objects, scene);
        for (auto& p : probes)
            p->updates = 0;
        // The render pass goes first because the last case disables a probe in it and then expects
        // the fixed tick to see three members, each updated once.
        scene->RenderUpdate();
        scene->Update();
        for (int i = 0; i < 4; ++i)
        {
            INFO("probe " << i);
            CHECK(probes[i]->updates == c.expected[i].updates);
            CHECK(probes[i]->enables == c.expected[i].enables);
            CHECK(probes[i]->disables == c.expected[i].disables);
        }
        // The sets hold exactly the enabled probes, and a second tick updates each once.
        SparseComponentsSet& fixed = scene->GetFixedUpdateSet(Probe::TypeOf());
        SparseComponentsSet& render = scene->GetRenderUpdateSet(Probe::TypeOf());
        for (int i = 0; i < 4; ++i)
        {
            // A negative dense index means the probe is not a member, so each comparison checks
            // both directions: no enabled probe is missing and no disabled one is left in.
            CHECK((fixed.DenseIndexOf(probes[i].get()) >= 0) == probes[i]->IsEnabled());
            CHECK((render.DenseIndexOf(probes[i].get()) >= 0) == probes[i]->IsEnabled());
        }
        // Without their hooks the probes change nothing during the second tick, which then shows
        // the bare state of the sets.
        for (auto& p : probes)
        {
            p->updates = 0;
            p->onUpdate = nullptr;
            p->onRenderUpdate = nullptr;
        }
        scene->Update();
        for (int i = 0; i < 4; ++i)
            CHECK(probes[i]->updates == (probes[i]->IsEnabled() ? 1 : 0));
        // Term has to come before the pairing check: a probe that is still enabled has one
        // OnEnable more than OnDisable until the scene lets it go.
        scene->Term();
        // Every OnEnable was paired with an OnDisable.
        for (int i = 0; i < 4; ++i)
            CHECK(probes[i]->enables == probes[i]->disables);
    }
}

TEST_CASE("Dispatch: components enabled or added during a pass join it in order", "[scene]")
{
    RegistryScope registry;
    Events().clear();
    auto scene = MakeScene();
    auto holder = MakeObject("holder");
    auto spawner = AddProbe(holder, "spawner");
    scene->AddGameObject(holder);
    std::shared_ptr<Probe> spawned;
    std::shared_ptr<ProbeAtMinus99> early;
    // The hook captures locals by reference, which holds because the ticks run inside this test.
    // The spawned pointer doubles as a guard: without it each tick would add another object.
    spawner->onUpdate = [&](Probe& self) {
        if (spawned)
            return;
        // Same type during its turn: updated later in this turn. An earlier type: next tick.
        auto go = MakeObject("spawned");
        spawned = AddProbe(go, "spawned");
        early = AddProbe<ProbeAtMinus99>(go, "early");
        self.gameObject()->GetScene()->AddGameObject(go);
    };
    // The type at -99 has had its turn when the spawner runs at 0, so early waits for the next
    // tick, while spawned joins the set being walked. After two ticks they stand at 2 and 1.
    scene->Update();
    REQUIRE(spawned);
    CHECK(spawned->updates == 1);
    CHECK(early->updates == 0);
    scene->Update();
    CHECK(spawned->updates == 2);
    CHECK(early->updates == 1);
    scene->Term();
}

TEST_CASE("Dispatch in edit mode runs only classes marked to execute in edit mode", "[scene]")
{
    RegistryScope registry;
    Listening listening;
    auto scene = MakeScene(true);
    auto go = MakeObject("edited");
    auto plain = AddProbe(go, "plain");
    auto editing = AddProbe<EditModeProbe>(go, "editing");
    scene->AddGameObject(go);
    // In edit mode IsEnabled reports the state alone: plain counts as enabled although its
    // OnEnable was not called, and the same holds for OnDisable further down.
    CHECK(plain->IsEnabled());
    CHECK(plain->enables == 0);
    CHECK(editing->enables == 1);
    scene->Update();
    scene->RenderUpdate();
    CHECK(plain->updates == 0);
    CHECK(plain->renderUpdates == 0);
    CHECK(editing->updates == 1);
    CHECK(editing->renderUpdates == 1);
    CHECK(Ticks("TestSystemAt0.Update").size() == 1); // systems run as usual
    go->SetActive(false);
    CHECK_FALSE(plain->IsEnabled());
    CHECK(plain->disables == 0);
    CHECK(editing->disables == 1);
    scene->Term();
}

// Catch2 runs the body anew for each section, so each starts with a fresh scene and an empty log.
TEST_CASE("Dispatch: work declared by the class and the ignore flags decide set membership", "[scene]")
{
    RegistryScope registry;
    Events().clear();
    auto scene = MakeScene();

    SECTION("a class without update work gets callbacks but joins no set")
    {
        auto go = MakeObject("nowork");
        auto c = std::make_shared<NoWorkProbe>();
        c->name = "nowork";
        go->AddComponent(c);
        scene->AddGameObject(go);
        CHECK(c->IsEnabled());
        CHECK(scene->GetFixedUpdateSet(NoWorkProbe::TypeOf()).dense.empty());
        CHECK(scene->GetRenderUpdateSet(NoWorkProbe::TypeOf()).dense.empty());
        go->SetActive(false);
        CHECK(EventsWith("nowork.") == std::vector<std::string>{"nowork.OnEnable", "nowork.OnDisable"});
    }
    SECTION("IgnoreUpdate set before enabling or from OnEnable keeps Update away")
    {
        auto go = MakeObject("ignoring");
        auto before = std::make_shared<Probe>();
        before->SetFlag(Component::Flags::IgnoreUpdate, true);
        go->AddComponent(before);
        auto fromOnEnable = std::make_shared<Probe>();
        // The flag is set while the probe is being enabled, so it must count even at that point.
        // It holds back only Update: both probes still get their render update.
        fromOnEnable->onEnable = [](Probe& self) { self.SetFlag(Component::Flags::IgnoreUpdate, true); };
        go->AddComponent(fromOnEnable);
        scene->AddGameObject(go);
        scene->Update();
        scene->RenderUpdate();
        CHECK(before->updates == 0);
        CHECK(fromOnEnable->updates == 0);
        CHECK(before->renderUpdates == 1);
        CHECK(fromOnEnable->renderUpdates == 1);
    }
    SECTION("a class without ComponentAttribute is warned about and never updated")
    {
        // The capture must exist before the scene is made. The outer scene's warning came earlier
        // and is not counted, hence a scene of its own here.
        qxtest::LogCapture log;
        auto own = MakeScene(); // warns once, when it sorts the component types
        auto go = MakeObject("undeclared");
        auto c = std::make_shared<UndeclaredComponent>();
        go->AddComponent(c);
        own->AddGameObject(go);
        own->Update();
        CHECK(c->IsEnabled());
        CHECK(c->updates == 0);
        CHECK(log.Count(LogLevel::Warning, "UndeclaredComponent has no ComponentAttribute") == 1);
        go->SetActive(false);
        CHECK_FALSE(c->IsEnabled());
        own->Term();
    }
    SECTION("the class attribute reflects the overrides")
    {
        // The cast is unchecked and relies on FindAttribute returning an object of the type asked
        // for. A null result stays null, which the REQUIRE lines catch before any member is read.
        auto attributeOf = [](const ReflectedTypeBase* type) {
            return static_cast<const ComponentAttribute*>(type->FindAttribute(ComponentAttribute::TypeOf()));
        };
        const ComponentAttribute* transform = attributeOf(Transform::TypeOf());
        REQUIRE(transform);
        CHECK(transform->hasUpdate);
        CHECK_FALSE(transform->hasRenderUpdate);
        CHECK(transform->updateOrder == -200);
        const ComponentAttribute* last = attributeOf(RenderOnlyAt1000::TypeOf());
        REQUIRE(last);
        CHECK_FALSE(last->hasUpdate);
        CHECK(last->hasRenderUpdate);
        CHECK(last->updateOrder == 1000);
        const ComponentAttribute* inherited = attributeOf(ProbeAt100::TypeOf());
        REQUIRE(inherited);
        CHECK(inherited->hasUpdate); // overridden by its base Probe
        CHECK(inherited->updateOrder == 100);
        CHECK(attributeOf(Component::TypeOf()) == nullptr);
        // The attribute is an object like the field attributes: its type's parent is Object,
        // and the attribute and the object are one address.
        CHECK(ComponentAttribute::TypeOf()->GetParentType() == Object::TypeOf());
        // Comparing as void pointers avoids the implicit conversion to the base class, which would
        // hide an offset between the two addresses.
        const Object* asObject = transform;
        CHECK(static_cast<const void*>(asObject) == static_cast<const void*>(transform));
        CHECK(asObject->GetType() == ComponentAttribute::TypeOf());
    }
    scene->Term();
}
