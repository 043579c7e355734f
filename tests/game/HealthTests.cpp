// Health: damage and healing clamped to 0 and the maximum the component took when enabled, the
// scene-time stamp of the last damage, invulnerability, and what a copy of a creature keeps.

#include "GameTestSupport.h"

#include "Health.h"

#include <string>
#include <vector>

using namespace game_tests;

namespace
{
enum class Op
{
    Damage,       ///< DoDamage(value)
    Heal,         ///< DoHeal(value)
    Invulnerable, ///< SetInvinsible(value != 0)
    Reenable,     ///< the component disabled and enabled again
};

struct Step
{
    Op op;
    int value = 0;
};

/// Its scene's clock.
double SceneTimeOf(const Scene& scene)
{
    const SceneTime* clock = scene.GetSystem<SceneTime>();
    REQUIRE(clock != nullptr);
    return clock->time();
}
} // namespace

TEST_CASE("Health clamps damage and healing to its enabled maximum and stamps the scene time of damage", "[game]")
{
    struct Case
    {
        const char* what;
        const char* stored; ///< the YAML body of the prefab's Health
        bool invulnerable;
        std::vector<Step> steps; ///< one per fixed tick of the scene, after the tick
        int amount;
        int maxAmount;
        int stampedStep; ///< the step whose scene time is the last damage time; -1 for none
    };
    const Case cases[] = {
        {"a new creature", "{}", false, {}, 100, 100, -1},
        {"invulnerable from the start", "{amount: 100}", true, {{Op::Damage, 50}}, 100, 100, -1},
        {"invulnerable after a hit keeps that hit's stamp",
         "{}", false, {{Op::Damage, 10}, {Op::Invulnerable, 1}, {Op::Damage, 50}}, 90, 100, 0},
        {"invulnerable again no more", "{}", false, {{Op::Invulnerable, 1}, {Op::Invulnerable, 0}, {Op::Damage, 50}}, 50, 100, 2},
        {"healing ignores invulnerability", "{}", false, {{Op::Damage, 40}, {Op::Invulnerable, 1}, {Op::Heal, 15}}, 75, 100, 0},
        {"30 of 100 takes 50, then 10 more", "{}", false, {{Op::Damage, 70}, {Op::Damage, 50}, {Op::Damage, 10}}, 0, 100, 2},
        {"98 of 100 takes -5", "{}", false, {{Op::Damage, 2}, {Op::Damage, -5}}, 100, 100, 1},
        {"98 of 100 heals 5", "{}", false, {{Op::Damage, 2}, {Op::Heal, 5}}, 100, 100, 0},
        {"stored 30 never heals above 30", "{amount: 30}", false, {{Op::Heal, 50}}, 30, 30, -1},
        {"stored 0 is dead and cannot be healed", "{amount: 0}", false, {{Op::Heal, 10}, {Op::Damage, -10}}, 0, 0, 1},
        {"re-enabled when hurt, the hurt amount is the maximum",
         "{}", false, {{Op::Damage, 40}, {Op::Reenable}, {Op::Heal, 100}}, 60, 60, 0},
        {"a negative heal stops at 0 without a stamp", "{amount: 20}", false, {{Op::Heal, -500}}, 0, 20, -1},
    };

    GameRun game("health");
    for (const Case& c : cases)
    {
        INFO(c.what);
        const std::shared_ptr<Scene> scene = game.MakeScene();
        const std::shared_ptr<GameObject> creature = MakeObject(PrefabWith("Health", c.stored));
        const std::shared_ptr<Health> health = ComponentOf<Health>(creature);
        health->SetInvinsible(c.invulnerable);
        scene->AddGameObject(creature);
        REQUIRE(health->IsEnabled());

        // Before any damage, at scene time 0, the last damage lies 100 seconds back.
        REQUIRE(SceneTimeOf(*scene) == 0.0);
        CHECK(SceneTimeOf(*scene) - health->GetLastDamageTime() == Approx(100.0));

        std::vector<float> stepTimes;
        for (const Step& step : c.steps)
        {
            GameRun::Step(*scene);
            stepTimes.push_back(static_cast<float>(SceneTimeOf(*scene)));
            switch (step.op)
            {
            case Op::Damage: health->DoDamage(step.value); break;
            case Op::Heal: health->DoHeal(step.value); break;
            case Op::Invulnerable: health->SetInvinsible(step.value != 0); break;
            case Op::Reenable:
                health->SetEnabled(false);
                health->SetEnabled(true);
                break;
            }
        }
        CHECK(health->GetAmount() == c.amount);
        CHECK(health->GetMaxAmount() == c.maxAmount);
        CHECK(health->IsDead() == (c.amount == 0));
        const float stamp = c.stampedStep < 0 ? -100.0f : stepTimes.at(static_cast<size_t>(c.stampedStep));
        CHECK(health->GetLastDamageTime() == stamp);
        // Every step is a tick later than the one before, so each stamp names one step.
        if (stepTimes.size() > 1)
            CHECK(stepTimes[0] < stepTimes[1]);
    }
}

TEST_CASE("A copy of a hurt creature keeps its amount only, which becomes its maximum in a scene", "[game]")
{
    GameRun game("health-copy");
    const std::shared_ptr<Scene> scene = game.MakeScene();
    const std::shared_ptr<GameObject> creature = MakeObject(PrefabWith("Health", "{amount: 80}"));
    scene->AddGameObject(creature);
    GameRun::Step(*scene, 3);
    const std::shared_ptr<Health> health = ComponentOf<Health>(creature);
    health->DoDamage(30);
    health->SetInvinsible(true);
    REQUIRE(health->GetLastDamageTime() > 0.0f);

    const std::shared_ptr<GameObject> copy = Object::Instantiate(creature);
    const std::shared_ptr<Health> copied = ComponentOf<Health>(copy);
    CHECK(copied->GetAmount() == 50);
    CHECK(copied->GetLastDamageTime() == -100.0f);
    // Outside any scene there is no clock: the damage counts, the stamp stays.
    copied->DoDamage(5); // not invulnerable: only "amount" is carried over
    CHECK(copied->GetAmount() == 45);
    CHECK(copied->GetLastDamageTime() == -100.0f);
    scene->AddGameObject(copy);
    CHECK(copied->GetMaxAmount() == 45);
    copied->DoDamage(10);
    CHECK(copied->GetAmount() == 35);
    CHECK(copied->GetLastDamageTime() == health->GetLastDamageTime());
}
