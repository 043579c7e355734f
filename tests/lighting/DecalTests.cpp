// Decals: use counts in the decal system, the scene's decal list, the system's own lookup, and
// the amount limiter's fading per kind.

#include <catch2/catch.hpp>

#include "scene/SceneTestSupport.h"

#include "lighting/Decal.h"
#include "lighting/DecalSystem.h"
#include "scene/Time.h"

#include <memory>
#include <vector>

using namespace scene_tests;

namespace
{
// With a parent, the object enters the scene by being attached under it; without one it is added
// as a root. Parameters and alpha are set first, because entering the scene registers the decal
// with what it holds then.
std::shared_ptr<Decal> AddDecal(const std::shared_ptr<Scene>& scene, const std::shared_ptr<DecalParameters>& parameters,
                                float alpha = 1.0f, const std::shared_ptr<GameObject>& parent = nullptr)
{
    auto go = std::make_shared<GameObject>();
    auto decal = std::make_shared<Decal>();
    decal->parameters = parameters;
    decal->alpha = alpha;
    go->AddComponent(decal);
    if (parent)
        go->SetParent(parent);
    else
        scene->AddGameObject(go);
    return decal;
}

DecalSystemImpl& DecalsOf(const std::shared_ptr<Scene>& scene)
{
    DecalSystem* system = SceneSystem<DecalSystem>::Get(scene);
    REQUIRE(system);
    return static_cast<DecalSystemImpl&>(*system);
}

// Goes through FindInfo, which adds nothing, so asking for a count can't create the entry being
// asked about.
int UseCount(const DecalSystemImpl& system, const std::shared_ptr<DecalParameters>& parameters)
{
    const DecalSystemImpl::RuntimeDecalInfo* info = system.FindInfo(parameters.get());
    return info ? info->useCount : -1; // -1: no entry
}
} // namespace

TEST_CASE("Decals count their parameters once per enabled decal", "[effects]")
{
    RegistryScope registry;
    const bool editMode = GENERATE(false, true);
    INFO("edit mode " << editMode);
    auto scene = MakeScene(editMode);
    DecalSystemImpl& system = DecalsOf(scene);
    auto look = std::make_shared<DecalParameters>();

    auto a = AddDecal(scene, look);
    auto b = AddDecal(scene, look);
    CHECK(UseCount(system, look) == 2);
    CHECK(system.IsPending(look.get()));
    // The scene's list holds raw pointers in the order of enabling. Disabling takes a decal out
    // and enabling appends it at the end, which is why the order below is b, a after a was
    // switched off and on.
    CHECK(scene->decals == std::vector<Decal*>{a.get(), b.get()});

    a->SetEnabled(false);
    CHECK(UseCount(system, look) == 1);
    CHECK(scene->decals == std::vector<Decal*>{b.get()});
    a->SetEnabled(true);
    CHECK(scene->decals == std::vector<Decal*>{b.get(), a.get()});
    a->SetEnabled(false);
    b->SetEnabled(false);
    CHECK(UseCount(system, look) == -1); // the entry left with its last user
    CHECK(scene->decals.empty());
    scene->Term();
}

TEST_CASE("Decal parameters replaced while enabled keep the counts right", "[effects]")
{
    RegistryScope registry;
    auto scene = MakeScene();
    DecalSystemImpl& system = DecalsOf(scene);
    auto first = std::make_shared<DecalParameters>();
    auto second = std::make_shared<DecalParameters>();

    // The second user keeps the entry for first alive, so the release can be read from the count.
    // It goes from 2 to 1; had the decal released its current parameters instead, first would have
    // stayed at 2.
    auto keeper = AddDecal(scene, first);
    auto decal = AddDecal(scene, first);
    decal->parameters = second; // replaced while enabled
    decal->SetEnabled(false);   // releases what it registered: first
    CHECK(UseCount(system, first) == 1);
    CHECK(UseCount(system, second) == -1);
    // Enabling again registers the parameters held now, so second gets its first count only here
    // and not when it was assigned.
    decal->SetEnabled(true);
    CHECK(UseCount(system, second) == 1);
    decal->SetEnabled(false);
    keeper->SetEnabled(false);
    CHECK(UseCount(system, first) == -1);
    CHECK(UseCount(system, second) == -1);

    // Releasing parameters that were never counted changes nothing.
    system.RemoveUsed(second);
    // A release without a matching use must not leave a negative count behind; the AddUsed that
    // follows has to give 1, not 0.
    CHECK(UseCount(system, second) == -1);
    system.AddUsed(second);
    CHECK(UseCount(system, second) == 1);
    // Null is accepted by both calls, as a decal may be enabled without parameters.
    system.RemoveUsed(nullptr);
    system.AddUsed(nullptr);
    scene->Term();
}

TEST_CASE("Decal system: pending set, changes and empty rectangles", "[effects]")
{
    RegistryScope registry;
    auto scene = MakeScene();
    DecalSystemImpl& system = DecalsOf(scene);
    auto used = std::make_shared<DecalParameters>();
    auto dropped = std::make_shared<DecalParameters>();
    auto unknown = std::make_shared<DecalParameters>();

    AddDecal(scene, used);
    // Both calls happen before OnBeforeRender, so the release has to take the parameters out of
    // the pending set as well as drop the entry. Otherwise the packing would meet a pointer that
    // nobody counts.
    system.AddUsed(dropped);
    system.RemoveUsed(dropped); // added and released before the next packing
    CHECK_FALSE(system.IsPending(dropped.get()));
    system.OnBeforeRender();
    CHECK(UseCount(system, dropped) == -1);

    system.OnChanged(unknown.get());
    CHECK_FALSE(system.IsPending(unknown.get()));
    CHECK(UseCount(system, unknown) == -1);
    // In this setup the OnBeforeRender above leaves used in the queue, and the change of unknown
    // parameters must not disturb it.
    CHECK(system.IsPending(used.get()));

    // Parameters without an entry get the offset of the first texel's centre and a zero size.
    const qx::Vector4 empty = system.GetOffsetAndSize(unknown);
    CHECK(empty.x == 0.5f / 1024.0f);
    CHECK(empty.y == 0.5f / 1024.0f);
    CHECK(empty.z == 0.0f);
    CHECK(empty.w == 0.0f);
    CHECK(UseCount(system, unknown) == -1); // a lookup adds no entry that nobody would free
    scene->Term();
}

TEST_CASE("The decal system has its own type: a scene without one hands back null", "[effects]")
{
    RegistryScope registry;
    auto scene = MakeScene();
    DecalSystem* system = scene->GetSystem<DecalSystem>();
    REQUIRE(system);
    // Systems are stored and looked up by type. If the decal system shared the type of its base, a
    // lookup could hand back some other system as a decal system.
    CHECK(system->GetType() == DecalSystem::TypeOf());
    CHECK(system->GetType() != SystemBase::TypeOf());

    // Take the decal system out: the other systems stay, and none is handed back as one.
    scene->sceneSystems.erase(DecalSystem::TypeOf());
    // Other systems have to remain, or the null result below would prove nothing about mixing up
    // types.
    REQUIRE_FALSE(scene->sceneSystems.empty());
    CHECK(scene->GetSystem<DecalSystem>() == nullptr);
    // A decal still becomes enabled when its scene has no decal system. It records no registered
    // parameters, so disabling it later has nothing to release.
    auto decal = AddDecal(scene, std::make_shared<DecalParameters>());
    CHECK(decal->IsEnabled());
    CHECK(decal->registeredParameters == nullptr);
    decal->SetEnabled(false);
    // The erase removed the map entry, not the system. It is put back so that Term finds the
    // scene's systems complete.
    scene->sceneSystems.emplace(DecalSystem::TypeOf(), system);
    scene->Term();
}

// --- Limiter ---------------------------------------------------------------------------

namespace
{
// The shared pointers keep an object and its components readable after the scene has removed the
// object.
struct Spawned
{
    std::shared_ptr<GameObject> go;
    std::shared_ptr<Decal> decal;
    std::shared_ptr<DecalAmountLimiter> limiter;
};

// The kind is set before the object enters the scene, because the limiter joins the list of its
// kind on being enabled. The decal has no parameters, which the limiter does not need.
Spawned Spawn(const std::shared_ptr<Scene>& scene, const std::string& kind, float alpha = 1.0f)
{
    Spawned s;
    s.go = std::make_shared<GameObject>();
    s.decal = std::make_shared<Decal>();
    s.decal->alpha = alpha;
    s.go->AddComponent(s.decal);
    s.limiter = std::make_shared<DecalAmountLimiter>();
    s.limiter->decalTypeName = kind;
    s.go->AddComponent(s.limiter);
    scene->AddGameObject(s.go);
    return s;
}

int Fading(const std::vector<Spawned>& all)
{
    int n = 0;
    for (const Spawned& s : all)
        n += s.limiter->destructionActivated ? 1 : 0;
    return n;
}
} // namespace

TEST_CASE("Decal limiter fades the oldest beyond fifty of a kind", "[effects]")
{
    RegistryScope registry;
    auto scene = MakeScene();
    std::vector<Spawned> blood, holes;
    for (int i = 0; i < 50; ++i)
        blood.push_back(Spawn(scene, "blood"));
    // Fifty is still allowed; the first fade starts with number 51.
    CHECK(Fading(blood) == 0);
    // A waiting limiter carries IgnoreUpdate, so the scene spends no update on it. Starting the
    // fade has to clear the flag, or the fade would never advance.
    for (const Spawned& s : blood)
        CHECK(s.limiter->HasFlag(Component::Flags::IgnoreUpdate));

    blood.push_back(Spawn(scene, "blood")); // the 51st
    CHECK(Fading(blood) == 1);
    CHECK(blood[0].limiter->destructionActivated);
    CHECK_FALSE(blood[0].limiter->HasFlag(Component::Flags::IgnoreUpdate));
    CHECK(blood[0].limiter->IsEnabled());
    // Still on the list while fading; the re-enable did not append it again.
    DecalAmountLimiterSystem* system = SceneSystem<DecalAmountLimiterSystem>::Get(scene);
    REQUIRE(system);
    CHECK(system->limiters["blood"].size() == 51);
    CHECK(system->limiters["blood"].front() == blood[0].limiter.get());

    // Of 52 decals two are too many. The one already fading still counts as one of them, so
    // exactly one more starts, the next oldest.
    blood.push_back(Spawn(scene, "blood"));
    CHECK(Fading(blood) == 2);
    CHECK(blood[1].limiter->destructionActivated);

    // Another kind counts on its own: 30 + 30 start nothing.
    for (int i = 0; i < 30; ++i)
        holes.push_back(Spawn(scene, "hole"));
    std::vector<Spawned> unnamed;
    for (int i = 0; i < 30; ++i)
        unnamed.push_back(Spawn(scene, ""));
    // A counter shared by the two groups would reach 60 and start fades. The empty name is a kind
    // like the others, with its own list.
    CHECK(Fading(holes) == 0);
    CHECK(Fading(unnamed) == 0);

    // A fading one leaves its list when its object goes.
    scene->RemoveGameObject(blood[0].go);
    // Removing one of the 52 leaves 51, and the second oldest moves to the front.
    CHECK(system->limiters["blood"].size() == 51);
    CHECK(system->limiters["blood"].front() == blood[1].limiter.get());
    scene->Term();
}

TEST_CASE("Decal limiter fades every decal of the object from the lowest alpha and removes it", "[effects]")
{
    RegistryScope registry;
    auto scene = MakeScene();
    auto go = std::make_shared<GameObject>();
    // The two alphas differ so that the test can tell whose value the fade starts from: 0.6 is the
    // lower one, so the child's 0.8 drops onto the same curve instead of fading at its own rate.
    auto own = std::make_shared<Decal>();
    own->alpha = 0.6f;
    go->AddComponent(own);
    auto limiter = std::make_shared<DecalAmountLimiter>();
    go->AddComponent(limiter);
    auto child = std::make_shared<GameObject>();
    auto childDecal = std::make_shared<Decal>();
    childDecal->alpha = 0.8f;
    child->AddComponent(childDecal);
    child->SetParent(go);
    scene->AddGameObject(go);

    SceneTime* clock = SceneSystem<SceneTime>::Get(scene);
    REQUIRE(clock);
    limiter->StartDestruction();
    CHECK(limiter->originalAlpha == 0.6f);
    // The step is set by hand and the limiter updated directly, so no scene update can change the
    // clock between ticks.
    clock->m_deltaTime = 0.02;
    int ticks = 0;
    // 2.5 / 0.02 gives 125 ticks. The small tolerance absorbs the rounding of 125 float additions,
    // which might otherwise cost one tick more.
    while (limiter->timeSpent < 2.5f - 1e-4f)
    {
        limiter->Update();
        ++ticks;
    }
    CHECK(ticks == 125);
    // Half of the five seconds has passed, so both decals stand at half of 0.6, the child
    // included.
    CHECK(own->alpha == Approx(0.3f).margin(1e-4));
    CHECK(childDecal->alpha == Approx(0.3f).margin(1e-4));

    // Removed in the first tick past five seconds, not before.
    while (go->GetScene())
    {
        // The time before the update is kept to pin the moment of removal: at most 5.0 before the
        // tick and above 5.0 after it. Rounding may shift the tick number, so the number itself is
        // not checked.
        const float before = limiter->timeSpent;
        limiter->Update();
        if (go->GetScene())
            CHECK(limiter->timeSpent <= 5.0f);
        else
        {
            CHECK(before <= 5.0f);
            CHECK(limiter->timeSpent > 5.0f);
        }
        // Removal is due after about 250 ticks; the bound ends the loop if it never comes.
        REQUIRE(++ticks < 400);
    }
    CHECK(own->alpha < 0.0f); // set below zero in the last tick: the renderer skips it
    // Empty means that the child's decal left together with its parent.
    CHECK(scene->decals.empty());
    scene->Term();
}

TEST_CASE("Decal limiter: updates only while fading, zero duration, nothing in edit mode", "[effects]")
{
    RegistryScope registry;
    SECTION("The scene ticks only the fading limiter")
    {
        auto scene = MakeScene();
        Spawned idle = Spawn(scene, "a");
        Spawned fading = Spawn(scene, "a");
        // Long enough that the single scene update below can't finish the fade and remove the
        // object.
        fading.limiter->fadeDuration = 1000.0f;
        fading.limiter->StartDestruction();
        SceneTime* clock = SceneSystem<SceneTime>::Get(scene);
        REQUIRE(clock);
        // The update goes through the scene and not straight to the limiter, so here the
        // IgnoreUpdate flag decides who is ticked.
        scene->Update();
        CHECK(fading.limiter->timeSpent > 0.0f);
        // Equal to one delta time, so the limiter was ticked exactly once. The check above
        // excludes a delta of zero, with which this would hold even without a tick.
        CHECK(fading.limiter->timeSpent == Approx(clock->deltaTime()));
        CHECK(idle.limiter->timeSpent == 0.0f);
        scene->Term();
    }
    SECTION("A zero fade duration removes the object at its first update")
    {
        auto scene = MakeScene();
        auto go = std::make_shared<GameObject>();
        // Without a decal there is no lowest alpha to find, and with a zero duration no fraction
        // of the fade to compute. The object still has to go at the first update.
        auto limiter = std::make_shared<DecalAmountLimiter>(); // no decal at all
        limiter->fadeDuration = 0.0f;
        go->AddComponent(limiter);
        scene->AddGameObject(go);
        limiter->StartDestruction();
        limiter->Update();
        CHECK(go->GetScene() == nullptr);
        scene->Term();
    }
    SECTION("In edit mode limiters neither register nor fade")
    {
        auto scene = MakeScene(true);
        std::vector<Spawned> all;
        // Sixty is beyond the limit of fifty, so in play mode the oldest would be fading by now.
        for (int i = 0; i < 60; ++i)
            all.push_back(Spawn(scene, "blood"));
        CHECK(Fading(all) == 0);
        DecalAmountLimiterSystem* system = SceneSystem<DecalAmountLimiterSystem>::Get(scene);
        REQUIRE(system);
        CHECK(system->limiters["blood"].empty());
        CHECK(scene->decals.size() == 60); // the decals themselves do register
        scene->Term();
    }
}

#include "scene/SceneManager.h"

TEST_CASE("Re-read decal parameters are queued again in every running scene that uses them", "[effects]")
{
    RegistryScope registry;
    // Declared before the scenes so that it outlives them.
    SceneManager manager;
    REQUIRE(SceneManager::Get() == &manager);
    auto using_ = MakeScene();
    auto other = MakeScene();
    REQUIRE(manager.GetAllInitedScenes().size() == 2);
    auto look = std::make_shared<DecalParameters>();
    AddDecal(using_, look);
    DecalSystemImpl& a = DecalsOf(using_);
    DecalSystemImpl& b = DecalsOf(other);
    // Adding the decal has already queued the parameters. Without emptying the queue the check
    // below would pass even if the callback did nothing.
    a.issuedNewDecals.clear(); // as after a packing

    look->OnAfterDeserializeCallback();
    CHECK(a.IsPending(look.get()));
    CHECK_FALSE(b.IsPending(look.get())); // unknown there: nothing
    // The callback must not create an entry in a scene where no decal uses the parameters, since
    // nothing there would release it.
    CHECK(UseCount(b, look) == -1);
    using_->Term();
    other->Term();
}
