// Guns at the 60 Hz fixed step: one table of trigger patterns over ticks (shots, ammunition,
// magazine and timers), reloads on request, ammunition added near the top and to infinite, and
// the spread of the bullets a shot hands to the bullet system.

#include "GameTestSupport.h"

#include "BulletSystem.h"
#include "Gun.h"

#include "math/Mathf.h"
#include "math/Quaternion.h"
#include "math/Random.h"
#include "render/Dbg.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace game_tests;

namespace
{
constexpr int32_t kInfinite = std::numeric_limits<int32_t>::max();

/// A gun read from YAML fields, as a loaded asset (full magazine, starting ammunition).
std::shared_ptr<Gun> MakeGun(std::string_view fields)
{
    std::string text = "Gun$1:\n";
    while (!fields.empty())
    {
        const size_t end = fields.find('\n');
        text += "  " + std::string(fields.substr(0, end)) + "\n";
        fields = end == std::string_view::npos ? std::string_view() : fields.substr(end + 1);
    }
    std::shared_ptr<Gun> gun = std::dynamic_pointer_cast<Gun>(Object::Instantiate(text));
    REQUIRE(gun != nullptr);
    return gun;
}

/// The bullets of the guns' kind in scene.
const std::vector<BulletSystem::Bullet>& GunBullets(const Scene& scene)
{
    const BulletSystem* system = scene.GetSystem<BulletSystem>();
    REQUIRE(system != nullptr);
    REQUIRE(system->bullets.size() == 3);
    return system->bullets[BulletSystem::kBullets].bullets;
}

/// A run whose scenes have the three kinds of projectiles.
struct GunRun
{
    explicit GunRun(const std::string& name)
        : game(name, MountedAssetsConfig(), {}, BulletAssetFiles())
        , scene(game.MakeScene())
    {
        REQUIRE(Time::deltaTime() == Approx(1.0 / 60.0));
        GunBullets(*scene);
    }
    GameRun game;
    std::shared_ptr<Scene> scene;
};
} // namespace

TEST_CASE("Guns fire by their trigger, cool-down, magazine and ammunition, tick by tick", "[game]")
{
    GunRun run("guns-table");
    // The trigger of each tick: 'P' pulled, '.' released. Every gun fires bullets that live 5 s
    // into a scene that is never stepped, so the kind holds every bullet fired.
    struct Case
    {
        const char* what;
        const char* fields;
        std::string trigger;
        int shots;
        int32_t ammo;
        int32_t magazine;
        float bulletTimer;
        float magazineTimer;
        int bulletsPerShot = 1;
    };
    const float dt = 1.0f / 60.0f;
    const std::vector<Case> cases = {
        // A shot every sixth tick (1, 7, ..., 55), although the 0.1 s cool-down kept as a float
        // is 5e-9 s longer than six ticks of 1/60 s; five ticks of cool-down have run since.
        {"10 shots a second over one second", "shotsPerSecond: 10\n", std::string(60, 'P'), 10, kInfinite, 1 - 10, 0.1f - 5 * dt, 0.0f},
        // Ticks 1-3 empty the magazine; the reload started in tick 3 ends in tick 33 (30 ticks).
        {"a magazine of 3 with a 0.5 s reload, just before it ends", "shotsPerSecond: 1000\nshotsInMagazine: 3\nreloadingTime: 0.5\nammo: 4\n",
         std::string(32, 'P'), 3, 1, 0, 0.001f, dt},
        // It refills from what is left (1 round) and that round goes off in the same call,
        // emptying the gun and starting another reload.
        {"a magazine of 3 with a 0.5 s reload, refilled from what is left", "shotsPerSecond: 1000\nshotsInMagazine: 3\nreloadingTime: 0.5\nammo: 4\n",
         std::string(40, 'P'), 4, 0, 0, 0.001f, 0.5f - 7 * dt},
        {"ammo -5 loads infinite", "shotsPerSecond: 1000\nammo: -5\n", std::string(5, 'P'), 5, kInfinite, 1 - 5, 0.001f, 0.0f},
        // Tick 1 fires; the pull of tick 3 falls in the cool-down and is lost; holding on past
        // the cool-down fires nothing; the pull of tick 17 fires.
        {"shootOnlyOnTrigger: once per pull, a pull in the cool-down lost", "shootOnlyOnTrigger: true\nshotsPerSecond: 10\n",
         "P." + std::string(13, 'P') + ".P", 2, kInfinite, 1 - 2, 0.1f, 0.0f},
        // Tick 1 empties the one-round magazine; the pull of tick 3 falls in the reload (which
        // ends in tick 31) and is lost; the pull of tick 37 fires.
        {"shootOnlyOnTrigger: a pull during the reload is lost", "shootOnlyOnTrigger: true\nshotsPerSecond: 1000\nreloadingTime: 0.5\nammo: 10\n",
         "P.P" + std::string(32, 'P') + ".P", 2, 8, 0, 0.001f, 0.5f},
        {"shotsPerSecond 0: 100000 s between shots", "shotsPerSecond: 0\n", std::string(60, 'P'), 1, kInfinite, 0, 100000.0f - 59 * dt, 0.0f},
        {"bulletsInShot 0: shots without bullets or cool-down", "shotsPerSecond: 1\nbulletsInShot: 0\nammo: 5\n", std::string(10, 'P'), 5, 0, 1 - 5,
         0.0f, 0.0f, 0},
        {"bulletsInShot 4: four bullets a shot, one round", "shotsPerSecond: 1000\nbulletsInShot: 4\nammo: 5\n", std::string(3, 'P'), 3, 2, 1 - 3,
         0.001f, 0.0f, 4},
        {"reloadingTime 0: the magazine count runs below zero while ammunition lasts", "shotsPerSecond: 1000\nshotsInMagazine: 3\nammo: 5\n",
         std::string(8, 'P'), 5, 0, 3 - 5, 0.001f - dt, 0.0f},
        // Ten shots, a reload to the 4 left, four shots, a reload to min(0, 10) = 0, silence.
        {"a magazine of 10 with 4 left refills to 0 and stays silent", "shotsPerSecond: 1000\nshotsInMagazine: 10\nreloadingTime: 0.5\nammo: 14\n",
         std::string(100, 'P'), 14, 0, 0, 0.0f, 0.0f},
        {"a released trigger fires nothing", "shotsPerSecond: 1000\n", std::string(10, '.'), 0, kInfinite, 1, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        const std::shared_ptr<Scene> scene = run.game.MakeScene();
        const std::shared_ptr<Gun> gun = MakeGun(c.fields);
        int shots = 0;
        for (char pulled : c.trigger)
        {
            if (pulled == 'P')
                gun->PullTrigger();
            else
                gun->ReleaseTrigger();
            shots += gun->Update(qx::Matrix4::Identity(), scene) ? 1 : 0;
        }
        CHECK(shots == c.shots);
        CHECK(gun->GetCurrentAmmo() == c.ammo);
        CHECK(gun->currentShotsInMagazine == c.magazine);
        CHECK(gun->bulletReloadingTimer == Approx(c.bulletTimer).margin(1e-5));
        CHECK(gun->magazineReloadingTimer == Approx(c.magazineTimer).margin(1e-5));
        CHECK(GunBullets(*scene).size() == size_t(c.shots * c.bulletsPerShot));
        CHECK(gun->HasAmmo() == (c.ammo > 0));
    }
}

TEST_CASE("A gun's magazine display, reloads on request and ammunition added", "[game]")
{
    GunRun run("guns-reload");

    SECTION("a full magazine, and finite ammunition equal to the magazine, do not reload")
    {
        const std::shared_ptr<Gun> full = MakeGun("shotsInMagazine: 3\nreloadingTime: 0.5\nammo: 10\n");
        full->Reload();
        CHECK(full->magazineReloadingTimer == 0.0f);

        const std::shared_ptr<Gun> equal = MakeGun("shotsPerSecond: 1000\nshotsInMagazine: 3\nreloadingTime: 0.5\nammo: 3\n");
        equal->PullTrigger();
        REQUIRE(equal->Update(qx::Matrix4::Identity(), run.scene));
        REQUIRE(equal->GetCurrentAmmo() == 2);
        REQUIRE(equal->currentShotsInMagazine == 2);
        equal->Reload();
        CHECK(equal->magazineReloadingTimer == 0.0f);
        CHECK(equal->GetCurrentAmmoInMagazine() == 2);
        CHECK(equal->GetCurrentAmmoNotInMagazine() == 0);
    }
    SECTION("a part-empty magazine with rounds to load, or infinite ammunition, reloads")
    {
        for (const char* ammo : {"ammo: 10\n", "ammo: -1\n"})
        {
            INFO(ammo);
            const std::shared_ptr<Gun> gun = MakeGun(std::string("shotsPerSecond: 1000\nshotsInMagazine: 3\nreloadingTime: 0.5\n") + ammo);
            gun->PullTrigger();
            REQUIRE(gun->Update(qx::Matrix4::Identity(), run.scene));
            gun->ReleaseTrigger();
            gun->Reload();
            CHECK(gun->magazineReloadingTimer == 0.5f);
            // Released during the reload; the magazine is full again in its last tick. Until
            // then every tick shows the whole seconds left.
            std::vector<std::string>& texts = Dbg::currentInstance->texts;
            texts.clear();
            for (int tick = 0; tick < 30; ++tick)
                CHECK_FALSE(gun->Update(qx::Matrix4::Identity(), run.scene));
            CHECK(texts == std::vector<std::string>(29, "Reloading: 0"));
            CHECK(gun->currentShotsInMagazine == 3);
        }
    }
    SECTION("without a magazine the display counts all ammunition")
    {
        const std::shared_ptr<Gun> gun = MakeGun("ammo: 7\nshotsInMagazine: 3\n");
        CHECK(gun->GetInitialAmmo() == 7);
        CHECK(gun->GetCurrentAmmoInMagazine() == 7);
        CHECK(gun->GetCurrentAmmoNotInMagazine() == 0);
        const std::shared_ptr<Gun> withMagazine = MakeGun("ammo: 7\nshotsInMagazine: 3\nreloadingTime: 1\n");
        CHECK(withMagazine->GetCurrentAmmoInMagazine() == 3);
        CHECK(withMagazine->GetCurrentAmmoNotInMagazine() == 4);
        CHECK(MakeGun("ammo: -5\n")->GetCurrentAmmoNotInMagazine() == kInfinite);
    }
    SECTION("a copy of a used gun starts with a full magazine and its starting ammunition")
    {
        const std::shared_ptr<Gun> used = MakeGun("shotsPerSecond: 1000\nshotsInMagazine: 3\nreloadingTime: 1\nammo: 7\n");
        used->PullTrigger();
        REQUIRE(used->Update(qx::Matrix4::Identity(), run.scene));
        const std::shared_ptr<Gun> copy = Object::Instantiate(used);
        REQUIRE(copy != nullptr);
        CHECK(copy->GetCurrentAmmo() == 7);
        CHECK(copy->currentShotsInMagazine == 3);
        CHECK(copy->shotsPerSecond == 1000.0f);
        CHECK(used->GetCurrentAmmo() == 6);
        CHECK(used->currentShotsInMagazine == 2);
    }
    SECTION("AddAmmo: infinity on either side, and finite sums stop below it")
    {
        struct Case
        {
            int32_t start;
            int32_t added;
            int32_t result;
        };
        for (const Case& c : {Case{5, 3, 8}, Case{5, -3, 2}, Case{kInfinite, 5, kInfinite}, Case{5, kInfinite, kInfinite},
                              Case{2147483640, 6, 2147483646}, Case{2147483640, 7, 2147483646}, Case{2147483640, 1000, 2147483646},
                              Case{2147483646, 2147483646, 2147483646}})
        {
            INFO(c.start << " + " << c.added);
            const std::shared_ptr<Gun> gun = MakeGun("ammo: " + std::to_string(c.start) + "\n");
            REQUIRE(gun->GetCurrentAmmo() == c.start);
            gun->AddAmmo(c.added);
            CHECK(gun->GetCurrentAmmo() == c.result);
        }
    }
}

TEST_CASE("A gun's spread: none along the muzzle, within half the cone, flattened to a fifth, gathered by spreadPow", "[game]")
{
    GunRun run("guns-spread");

    SECTION("spread 0 sends every bullet along the muzzle's forward axis, from its position")
    {
        // A muzzle turned and scaled: the scale must not reach the bullets' speed.
        const qx::Quaternion turn = qx::Quaternion::FromAngleAxis(0.7f, qx::Vector3(0.3f, 1.0f, -0.2f));
        const qx::Matrix4 muzzle = qx::Matrix4::Transform(qx::Vector3(1.0f, 2.0f, 3.0f), turn.ToMatrix(), qx::Vector3(2.0f, 3.0f, 0.5f));
        const qx::Vector3 forward = turn * qx::Vector3(0.0f, 0.0f, 1.0f);
        for (const char* pow : {"spreadPow: 1\n", "spreadPow: 3\n", "spreadPow: 0.2\n"})
        {
            INFO(pow);
            const std::shared_ptr<Scene> scene = run.game.MakeScene();
            const std::shared_ptr<Gun> gun = MakeGun(std::string("bulletsInShot: 20\nbulletSpeed: 30\n") + pow);
            gun->PullTrigger();
            REQUIRE(gun->Update(muzzle, scene));
            const std::vector<BulletSystem::Bullet>& bullets = GunBullets(*scene);
            REQUIRE(bullets.size() == 20);
            for (const BulletSystem::Bullet& bullet : bullets)
            {
                CHECK(bullet.pos.x == Approx(1.0f));
                CHECK(bullet.pos.y == Approx(2.0f));
                CHECK(bullet.pos.z == Approx(3.0f));
                CHECK(bullet.speed == Approx(30.0f));
                CHECK(bullet.dir.x == Approx(forward.x).margin(1e-5));
                CHECK(bullet.dir.y == Approx(forward.y).margin(1e-5));
                CHECK(bullet.dir.z == Approx(forward.z).margin(1e-5));
            }
        }
    }

    SECTION("spread 30 over 10,000 bullets, drawn tilt first and roll second")
    {
        const auto tiltsOf = [&](float spreadPow) {
            const std::shared_ptr<Scene> scene = run.game.MakeScene();
            const std::shared_ptr<Gun> gun = MakeGun("spread: 30\nbulletsInShot: 10000\nspreadPow: " + std::to_string(spreadPow) + "\n");
            Random::SetSeed(1234);
            gun->PullTrigger();
            REQUIRE(gun->Update(qx::Matrix4::Identity(), scene));
            const std::vector<BulletSystem::Bullet>& bullets = GunBullets(*scene);
            REQUIRE(bullets.size() == 10000);
            // The same stream drawn again: per bullet the spread factor, then the roll.
            Random::SetSeed(1234);
            std::vector<float> tilts;
            for (const BulletSystem::Bullet& bullet : bullets)
            {
                const float factor = std::pow(Random::Range(0.0f, 1.0f), spreadPow);
                const float roll = Random::Range(0.0f, 1.0f) * 2.0f * Mathf::pi;
                const float tilt = Mathf::DegToRad(factor * 15.0f);
                // Unflattened, the bullet leaves tilt off the axis, sin(tilt) sideways split
                // by the roll; flattened, its vertical part is a fifth of that.
                const qx::Vector3 d = bullet.dir;
                REQUIRE(d.z > 0.0f);
                CHECK(std::fabs(d.x / d.z) == Approx(std::fabs(std::sin(tilt) * std::sin(roll) / std::cos(tilt))).margin(1e-4));
                CHECK(std::fabs(d.y / d.z) == Approx(std::fabs(std::sin(tilt) * std::cos(roll) / std::cos(tilt)) / 5.0f).margin(1e-4));
                const qx::Vector3 unflattened = qx::Vector3(d.x, d.y * 5.0f, d.z).Normalized();
                const float angle = Mathf::RadToDeg(std::acos(std::min(1.0f, unflattened.z)));
                CHECK(angle <= 15.0f + 1e-3f);
                tilts.push_back(angle);
            }
            std::sort(tilts.begin(), tilts.end());
            return tilts;
        };
        const std::vector<float> even = tiltsOf(1.0f);
        const std::vector<float> gathered = tiltsOf(3.0f);
        // Evenly in angle: the median near 7.5 degrees; gathered by the cube: near 15 / 8.
        CHECK(even[5000] == Approx(7.5f).margin(0.3f));
        CHECK(gathered[5000] == Approx(15.0f / 8.0f).margin(0.2f));
        CHECK(even.back() > 14.9f);
    }
}
