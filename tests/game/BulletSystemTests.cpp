// The bullet system in scenes beside the current one: expiry, drawing up to a hit, damage, push
// and blood on creatures, sparks, holes and the hit sound on hard surfaces, lights that stay
// with their projectiles, shrinking and falling kinds, missing assets, and the spawns, sweeps
// and rotations that would otherwise turn to NaN or collapse.

#include "GameTestSupport.h"
#include "TestLogCapture.h"

#include "../physics/PhysicsTestSupport.h"

#include "BulletDecal.h"
#include "BulletSystem.h"
#include "Health.h"

#include "audio/AudioClip.h"
#include "audio/AudioSystem.h"
#include "lighting/Light.h"
#include "math/Quaternion.h"
#include "math/Random.h"
#include "mesh/InstancedMeshRenderer.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "scene/Transform.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>
#include <deque>
#include <cstdlib>
#include <limits>

using namespace game_tests;
using physics_tests::AddBody;
using physics_tests::AddBox;
using physics_tests::MakePlaced;

namespace
{
using Bullet = BulletSystem::Bullet;

/// A run whose scenes have the three kinds, made from assets.
struct BulletRun
{
    // Opens a first scene at once, so a test with one case can use the run as it is, and a test
    // that loops over cases calls NewScene for fresh, empty kinds.
    explicit BulletRun(const std::string& name, const BulletAssets& assets = {})
        : game(name, MountedAssetsConfig(), {}, BulletAssetFiles(assets))
    {
        // The numbers in the tests rest on this tick: a speed of 60 is one unit a tick, and 60
        // steps make one second.
        REQUIRE(Time::deltaTime() == Approx(1.0 / 60.0));
        NewScene();
    }

    /// A new scene beside the current one; the run's system is its bullet system.
    void NewScene()
    {
        // Replacing the pointer drops the run's hold on the scene before, so system must be
        // fetched again straight after. References taken earlier from Kind or Records belong to
        // the old system and must not be used past this call.
        scene = game.MakeScene();
        system = scene->GetSystem<BulletSystem>();
        REQUIRE(system != nullptr);
        // Kind indexes the array without a check, so the count is required here, before a test
        // reaches for kBullets, kSparks or kBlood.
        REQUIRE(system->bullets.size() == 3);
    }

    // The reference stays good while the array of kinds keeps its size. A reference to one record
    // is weaker: a spawn into that kind can move the records, and a removal can put another one in
    // its place.
    BulletSystem::BulletsVector& Kind(int idx) { return system->bullets[size_t(idx)]; }
    std::vector<Bullet>& Records(int idx) { return Kind(idx).bullets; }

    /// A static box of size at position on "staticGeom".
    std::shared_ptr<GameObject> AddWall(const qx::Vector3& position, const qx::Vector3& size)
    {
        std::shared_ptr<GameObject> go = MakePlaced("wall", position);
        AddBox(go, size);
        AddBody(go, true, "staticGeom");
        scene->AddGameObject(go);
        return go;
    }

    /// A weightless dynamic 1 m box at position on "enemy" with the given health.
    std::shared_ptr<GameObject> AddCreature(const qx::Vector3& position, int amount)
    {
        std::shared_ptr<GameObject> go = MakeObject(PrefabWith("Health", "{amount: " + std::to_string(amount) + "}"));
        go->transform()->SetPosition(position);
        AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
        // The body is dynamic, so an impulse shows up in its velocity. Gravity is switched off
        // because the tests compare that velocity with exact values, and a tick of falling would
        // add to y.
        std::shared_ptr<RigidBody> body = AddBody(go, false, "enemy");
        body->gravityFactor = 0.0f;
        scene->AddGameObject(go);
        return go;
    }

    /// The draw of every kind for one view; the instance counts of the three renderers.
    std::vector<size_t> Draw()
    {
        // The draw fills the renderers afresh: a second draw of one bullet gives 1 again, not 2.
        // The counts therefore describe this call alone, in the order of the kinds, with 0 for a
        // kind that has no renderer.
        ManualCamera camera;
        system->Draw(SystemDrawParams{camera, camera});
        std::vector<size_t> counts;
        for (const BulletSystem::BulletsVector& kind : system->bullets)
            counts.push_back(kind.renderer ? kind.renderer->instances.size() : 0);
        return counts;
    }

    /// The bullet holes of the scene.
    size_t Holes() const { return scene->GetSystem<BulletDecalsSystem>()->decalObjects.size(); }

    GameRun game;
    std::shared_ptr<Scene> scene;
    BulletSystem* system = nullptr;
};

/// The default assets with the bullets' kind given these fields.
BulletAssets WithBullets(const std::string& fields)
{
    BulletAssets assets;
    assets.bullets = fields;
    return assets;
}

bool Finite(const qx::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// The count of 3 to 9 the hit effects draw first from the generator at seed.
int EffectCountAtSeed(uint64_t seed)
{
    // Takes the first number the seed gives, then seeds again, so the effect that runs next draws
    // the same one. The upper bound 10 is exclusive. The result holds as long as nothing else
    // draws from the generator before the effect does.
    Random::SetSeed(seed);
    const int count = Random::Range(3, 10);
    Random::SetSeed(seed);
    return count;
}

/// The length of column col of an instance's transform (its scale along that axis).
float ColumnLength(const InstancedMeshRenderer::InstanceInfo& instance, int col)
{
    // The matrix is stored as rows, so a column is gathered from the same component of the first
    // three rows. For a rotation times a scale the rotation's columns have length 1, which leaves
    // the scale as the length. col must be 0 to 2; 3 would read the translation.
    const qx::Vector4* rows = instance.transform.data_;
    const float x = (&rows[0].x)[col], y = (&rows[1].x)[col], z = (&rows[2].x)[col];
    return std::sqrt(x * x + y * y + z * z);
}

/// An OpenAL device of the null driver, opened before the engine starts (which keeps audio
/// closed when headless) and closed after it ends; one-shot sounds play on it meanwhile.
class ScopedNullAudio
{
public:
    ScopedNullAudio()
    {
        // The last argument 0 keeps a value already set in the environment. The variable has to be
        // in place before the device is opened, since the library picks its driver from it.
        setenv("ALSOFT_DRIVERS", "null", 0);
        m_device = alcOpenDevice(nullptr);
        REQUIRE(m_device != nullptr);
        m_context = alcCreateContext(m_device, nullptr);
        REQUIRE(m_context != nullptr);
        REQUIRE(alcMakeContextCurrent(m_context) == ALC_TRUE);
        // Raised last, once a context is current, because OpenAL calls need one. A failed REQUIRE
        // above leaves the flag as it was.
        audioInited = true;
    }
    ~ScopedNullAudio()
    {
        // The reverse of the constructor: the flag goes down first, then the context stops being
        // current, as it must before it is destroyed, and the device closes last, since it cannot
        // be closed while it still has a context.
        audioInited = false;
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        alcCloseDevice(m_device);
    }
    // A copy would destroy the same context and close the same device a second time.
    ScopedNullAudio(const ScopedNullAudio&) = delete;
    ScopedNullAudio& operator=(const ScopedNullAudio&) = delete;

private:
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
};

/// A clip of a minute, which nothing here waits for.
std::shared_ptr<AudioClip> LongClip()
{
    // Needs a current OpenAL context, so a ScopedNullAudio must be alive. 60,000 mono samples at
    // 1,000 a second last 60 seconds; the size is passed in bytes, two for each 16-bit sample.
    auto clip = std::make_shared<AudioClip>();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    const std::vector<int16_t> samples(60000, 1000);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * 2), 1000);
    REQUIRE(alGetError() == AL_NO_ERROR);
    clip->buffer = buffer;
    return clip;
}
} // namespace

// For each case the bullet must still stand after ticksLived ticks and be gone after one more.
// Checking both sides catches an expiry one tick early as well as one tick late.
TEST_CASE("A projectile whose time left reaches exactly 0 goes in that tick", "[game]")
{
    BulletRun run("bullets-expiry");
    const float dt = float(Time::deltaTime());
    struct Case
    {
        const char* what;
        float timeLeft;
        int ticksLived;
    };
    // The comparison is exact. dt - dt is 0, so the first bullet goes at once; the next float
    // above dt leaves a tiny rest and buys one more tick. 5 seconds are 300 ticks, so that bullet
    // lives through 299 and goes in the 300th.
    for (const Case& c : {Case{"one tick exactly", dt, 0}, Case{"a hair more than a tick", std::nextafter(dt, 1.0f), 1},
                          Case{"two ticks exactly", 2.0f * dt, 1}, Case{"the kind's life time", 5.0f, 299}})
    {
        INFO(c.what);
        run.NewScene();
        // The scene has no walls or creatures, so time alone can end this bullet.
        run.system->CreateBullet(qx::Vector3(0.0f, 100.0f, 0.0f), qx::Vector3(1.0f, 0.0f, 0.0f), Colors::white);
        REQUIRE(run.Records(BulletSystem::kBullets).size() == 1);
        // The spawn sets the kind's life time, which the next line replaces with the case's own
        // value.
        CHECK(run.Records(BulletSystem::kBullets)[0].timeLeft == 5.0f);
        run.Records(BulletSystem::kBullets)[0].timeLeft = c.timeLeft;
        // With ticksLived 0 no tick runs here, and the check below sees the bullet as it was
        // spawned.
        GameRun::Step(*run.scene, c.ticksLived);
        CHECK(run.Records(BulletSystem::kBullets).size() == 1);
        GameRun::Step(*run.scene);
        CHECK(run.Records(BulletSystem::kBullets).empty());
    }
}

TEST_CASE("A bullet that hits half-way through a tick is drawn up to its hit, then hidden, then gone", "[game]")
{
    // Uses the default assets, whose bullet radius is the 0.04 in the sum below.
    BulletRun run("bullets-hit-draw");
    // One unit a tick along +z; the sweep (one radius behind to one past) meets the wall's face
    // half-way along its 1 + 2 × 0.04 units.
    const float face = 0.5f * (1.0f + 2.0f * 0.04f);
    // The box is 1 deep, so a centre at 0.54 + 0.5 puts its near face at 0.54. The swept sphere's
    // centre starts at -0.04 and touches the face at 0.50, after 0.54 of its 1.08 units: half the
    // sweep.
    run.AddWall(qx::Vector3(0.0f, 0.0f, face + 0.5f), qx::Vector3(4.0f, 4.0f, 1.0f));
    run.system->CreateBullet(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 60.0f), Colors::white);
    GameRun::Step(*run.scene);
    // A hit does not remove the record in its own tick. It stays for one more round of drawing,
    // with timeLeft cut down to the part of the tick that passed before the hit.
    REQUIRE(run.Records(BulletSystem::kBullets).size() == 1);
    const Bullet& bullet = run.Records(BulletSystem::kBullets)[0];
    const float fraction = float(bullet.timeLeft / Time::deltaTime());
    CHECK(fraction == Approx(0.5f).margin(0.01f));
    // The position is the end of the full move, beyond the wall's face at 0.54. The moment of the
    // hit is kept in timeLeft alone, so drawing has to go by that and not by pos.
    CHECK(bullet.pos.z == Approx(1.0f));

    {
        // The factor runs from 0 at the start of the tick to 1 at its end. The bullet is drawn
        // while the factor is at or below its fraction of about 0.5, the exact value included, and
        // is hidden 0.01 later.
        ScopedInterpolationFactor factor(0.0f);
        CHECK(run.Draw()[BulletSystem::kBullets] == 1);
        factor.Set(0.25f);
        CHECK(run.Draw()[BulletSystem::kBullets] == 1);
        factor.Set(fraction);
        CHECK(run.Draw()[BulletSystem::kBullets] == 1);
        factor.Set(fraction + 0.01f);
        CHECK(run.Draw()[BulletSystem::kBullets] == 0);
        factor.Set(1.0f);
        CHECK(run.Draw()[BulletSystem::kBullets] == 0);
        // The sparks of the hit are drawn from their spawn on.
        CHECK(run.Draw()[BulletSystem::kSparks] >= 3);
    }
    // Less than a tick was left on the record, so the normal expiry takes it out here.
    GameRun::Step(*run.scene);
    CHECK(run.Records(BulletSystem::kBullets).empty());
    CHECK(run.Draw()[BulletSystem::kBullets] == 0);
}

TEST_CASE("A bullet hitting a creature damages and pushes it and spills blood, a dead one only bleeds", "[game]")
{
    // The impulse is given so that the push has a known size: 2 on a mass of 1 gives a speed of 2.
    BulletRun run("bullets-creature", WithBullets("lifeTime: 5\nimpulse: 2\n"));
    struct Case
    {
        const char* what;
        int health;
        int healthAfter;
        bool pushed;
    };
    // Whether the creature is pushed depends on its health before the hit. With 1 it dies from
    // this bullet and is still pushed; with 0 it was dead already, keeps its velocity and its
    // health stays at 0 instead of going below.
    for (const Case& c : {Case{"health 3", 3, 2, true}, Case{"health 1, killed by this hit", 1, 0, true}, Case{"already at 0", 0, 0, false}})
    {
        INFO(c.what);
        run.NewScene();
        const std::shared_ptr<GameObject> creature = run.AddCreature(qx::Vector3(0.0f, 0.0f, 3.0f), c.health);
        const std::shared_ptr<Health> health = ComponentOf<Health>(creature);
        const std::shared_ptr<RigidBody> body = ComponentOf<RigidBody>(creature);
        // At speed 120 the bullet covers 2 units a tick. The box reaches from z 2.5 to 3.5, so the
        // first tick's sweep, which ends near 2, falls short of it and the second one hits.
        run.system->CreateBullet(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 120.0f), Colors::white);
        GameRun::Step(*run.scene);
        REQUIRE(run.Records(BulletSystem::kBlood).empty());

        // Seeded after the tick without a hit and right before the one with it, so the number of
        // drops is the first thing drawn from the generator.
        const int drops = EffectCountAtSeed(77);
        GameRun::Step(*run.scene); // the bullet moves from z 2 to 4 and meets the box at 2.5
        CHECK(health->GetAmount() == c.healthAfter);
        CHECK(health->GetLastDamageTime() > -1.0f); // DoDamage ran, also on a corpse
        const qx::Vector3 v = body->GetLinearVelocity();
        CHECK(v.z == Approx(c.pushed ? 2.0f : 0.0f).margin(1e-4)); // impulse 2 along +z, mass 1
        CHECK(v.x == Approx(0.0f).margin(1e-4));
        CHECK(v.y == Approx(0.0f).margin(1e-4));
        CHECK(run.Records(BulletSystem::kBlood).size() == size_t(drops));
        CHECK(drops >= 3);
        CHECK(drops <= 9);
        // Blood takes the place of the effects for hard surfaces: a creature gets neither sparks
        // nor a hole.
        CHECK(run.Records(BulletSystem::kSparks).empty());
        CHECK(run.Holes() == 0);
        for (const Bullet& drop : run.Records(BulletSystem::kBlood))
        {
            CHECK(drop.color.r >= 0.4f);
            CHECK(drop.color.r < 0.5f);
            CHECK(drop.color.g < 0.1f);
            CHECK(drop.color.b < 0.1f);
        }
    }
}

TEST_CASE("A bullet hitting a static box gives sparks, one hole along the spark velocity and the hit sound at gain 1", "[game]")
{
    // Must be declared before the run. Locals are destroyed in reverse order, so the engine ends
    // while the device and its context still exist.
    ScopedNullAudio audio;
    BulletRun run("bullets-wall");
    run.system->settings->bulletHitSound = LongClip();
    // A bullet at 0.6, 0, 0.8 (speed 60) meets the wall's face of normal (0, 0, -1).
    run.AddWall(qx::Vector3(0.0f, 0.0f, 3.5f), qx::Vector3(20.0f, 4.0f, 1.0f));
    const qx::Vector3 dir(0.6f, 0.0f, 0.8f);
    // dir has length 1 (0.36 + 0.64), so the speed is 60 and z grows by 0.8 a tick. The face is at
    // 3 and the sphere touches it with its centre at 2.96, after 3.7 ticks, which is why four
    // steps are run below.
    run.system->CreateBullet(qx::Vector3(0.0f, 0.0f, 0.0f), dir * 60.0f, Colors::white);
    const int sparks = EffectCountAtSeed(5);
    GameRun::Step(*run.scene, 4);
    REQUIRE(run.Records(BulletSystem::kSparks).size() == size_t(sparks));
    CHECK(run.Records(BulletSystem::kBlood).empty());

    // The spark base velocity: ((dir - d n - n) / 2 + n) × speed × 0.7 with n = (0, 0, -1).
    const qx::Vector3 n(0.0f, 0.0f, -1.0f);
    // With these numbers d is -0.8. dir - n d is (0.6, 0, 0), taking n off gives (0.6, 0, 1), half
    // of that plus n is (0.3, 0, -0.5), and times 42 the base is (12.6, 0, -21): away from the
    // wall, leaning the way the bullet flew.
    const float d = qx::Vector3::DotProduct(dir, n);
    const qx::Vector3 base = ((dir - n * d - n) * 0.5f + n) * 60.0f * 0.7f;
    REQUIRE(run.Holes() == 1);
    // The list holds weak pointers, so the hole has to be locked, and a null result would mean
    // that it is already gone.
    const std::shared_ptr<GameObject> hole = run.scene->GetSystem<BulletDecalsSystem>()->decalObjects[0].lock();
    REQUIRE(hole != nullptr);
    CHECK(hole->GetScene() == run.scene);
    // The decal looks along its local +z, so turning that axis by the rotation gives the direction
    // to compare.
    const qx::Vector3 forward = hole->transform()->GetRotation() * qx::Vector3(0.0f, 0.0f, 1.0f);
    const qx::Vector3 expected = base.Normalized();
    CHECK(forward.x == Approx(expected.x).margin(1e-4));
    CHECK(forward.y == Approx(expected.y).margin(1e-4));
    CHECK(forward.z == Approx(expected.z).margin(1e-4));
    CHECK(hole->transform()->GetPosition().z == Approx(3.0f - 0.04f).margin(1e-3)); // the sphere's centre at contact

    // The clip lasts a minute and a few ticks have passed, so its source is still in the list.
    // Exactly one entry also shows that one hit plays one sound, however many sparks it makes.
    const std::vector<AudioSystemIntermalExtraSourceInfo>& sources = AudioSystem::Get()->oneShotSources;
    REQUIRE(sources.size() == 1);
    // Both start at -1, outside the ranges checked, so a query that writes nothing fails the test.
    float gain = -1.0f, pitch = -1.0f;
    alGetSourcef(sources[0].sourceId, AL_GAIN, &gain);
    alGetSourcef(sources[0].sourceId, AL_PITCH, &pitch);
    CHECK(gain == 1.0f);
    CHECK(pitch >= 0.8f);
    CHECK(pitch < 1.2f);
    for (const Bullet& spark : run.Records(BulletSystem::kSparks))
    {
        CHECK(spark.color.r >= 0.3f);
        CHECK(spark.color.g < 0.4f);
    }
}

TEST_CASE("Lights follow their projectiles through removals and come back from the pool", "[game]")
{
    // Two prefabs, one with a point light and one with just a transform, cover both ways a kind
    // can be given a light object. Collision is off for both kinds, so their projectiles end by
    // time alone.
    const std::string lightPrefab = "GameObject$1:\n  components: [$2, $3]\nTransform$2: {}\nPointLight$3: {radius: 2}\n";
    const std::string plainPrefab = "GameObject$1:\n  components: [$2]\nTransform$2: {}\n";
    BulletAssets assets;
    assets.bullets = "lifeTime: 5\nhasColision: false\nlight: prefabs/light.asset\n";
    assets.sparks = "lifeTime: 5\nhasColision: false\nlight: prefabs/plain.asset\n";
    FileList files = BulletAssetFiles(assets);
    files.push_back({"assets/prefabs/light.asset", lightPrefab});
    files.push_back({"assets/prefabs/plain.asset", plainPrefab});
    GameRun game("bullets-lights", MountedAssetsConfig(), {}, files);
    const std::shared_ptr<Scene> scene = game.MakeScene();
    BulletSystem& system = *scene->GetSystem<BulletSystem>();
    REQUIRE(system.bullets.size() == 3);
    BulletSystem::BulletsVector& kind = system.bullets[BulletSystem::kBullets];

    // The colours also serve as names: after the removal, a blue of 0.5 shows which record moved
    // into the first place.
    const Color colors[3] = {Color(1.0f, 0.0f, 0.0f, 1.0f), Color(0.0f, 1.0f, 0.0f, 1.0f), Color(0.0f, 0.0f, 0.5f, 1.0f)};
    for (int i = 0; i < 3; ++i)
        system.CreateBullet(qx::Vector3(float(i), 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 6.0f), colors[i]);
    REQUIRE(kind.lights.size() == 3);
    for (int i = 0; i < 3; ++i)
    {
        REQUIRE(kind.lights[size_t(i)] != nullptr);
        CHECK(kind.lights[size_t(i)]->GetScene() == scene);
        // The light takes the projectile's colour at 0.8 of its strength. Alpha is left out of the
        // scaling and stays 1, where a product would give 0.8.
        const Color c = ComponentOf<Light>(kind.lights[size_t(i)])->color;
        CHECK(c.r == Approx(colors[i].r * 0.8f));
        CHECK(c.g == Approx(colors[i].g * 0.8f));
        CHECK(c.b == Approx(colors[i].b * 0.8f));
        CHECK(c.a == Approx(1.0f));
    }

    // The first ends in the next tick: the last takes its place, and its light with it.
    const std::shared_ptr<GameObject> firstLight = kind.lights[0];
    // Copies of the shared pointers keep both objects alive and known, so they can be compared
    // after the arrays have been rearranged.
    const std::shared_ptr<GameObject> lastLight = kind.lights[2];
    // Less than a tick of about 0.0167, so this bullet goes in the first of the three steps and
    // the other two fly through all of them.
    kind.bullets[0].timeLeft = 0.001f;
    GameRun::Step(*scene, 3);
    REQUIRE(kind.bullets.size() == 2);
    REQUIRE(kind.lights.size() == 2);
    // lights runs parallel to bullets by index. A removal that moved the last record into the gap
    // without its light would leave the light following the wrong projectile.
    CHECK(kind.lights[0] == lastLight);
    CHECK(kind.bullets[0].color.b == 0.5f);
    for (size_t i = 0; i < 2; ++i)
    {
        const qx::Vector3 lightPos = kind.lights[i]->transform()->GetPosition();
        CHECK(lightPos.x == Approx(kind.bullets[i].pos.x));
        CHECK(lightPos.z == Approx(kind.bullets[i].pos.z));
        // Speed 6 is 0.1 a tick, so three ticks give 0.3. The record that was moved into the gap
        // must not lose or gain a tick by it.
        CHECK(lightPos.z == Approx(0.3f));
    }
    // A light that is no longer used leaves the scene but is kept in the pool, ready for a later
    // spawn.
    CHECK(firstLight->GetScene() == nullptr);
    REQUIRE(kind.lightsPool.size() == 1);

    // The next spawn takes the parked light, placed at once and coloured anew.
    system.CreateBullet(qx::Vector3(7.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 6.0f), colors[1]);
    CHECK(kind.lightsPool.empty());
    REQUIRE(kind.lights.size() == 3);
    CHECK(kind.lights[2] == firstLight);
    CHECK(firstLight->GetScene() == scene);
    CHECK(firstLight->transform()->GetPosition().x == 7.0f);
    // The light jumps from where it was parked to x 7. The flag marks this as a jump and not as
    // motion between two ticks.
    CHECK(firstLight->transform()->teleportedThisFrame);
    CHECK(ComponentOf<Light>(firstLight)->color.g == Approx(0.8f));

    // A prefab without a light only follows.
    BulletSystem::BulletsVector& sparks = system.bullets[BulletSystem::kSparks];
    // The colour passed here has no light to go to. The spawn must accept that, and the object
    // still follows: speed 6 along x gives 0.1 after one tick.
    system.CreateBullet(BulletSystem::kSparks, qx::Vector3(0.0f, 1.0f, 0.0f), qx::Vector3(6.0f, 0.0f, 0.0f), colors[0]);
    REQUIRE(sparks.lights.size() == 1);
    GameRun::Step(*scene);
    CHECK(sparks.lights[0]->transform()->GetPosition().x == Approx(0.1f));
}

TEST_CASE("A shrinking kind at half its life is drawn at half width and length; a falling kind drops 1 per second", "[game]")
{
    BulletAssets assets;
    assets.sparks = "hasColision: false\nlifeTime: 2\nradius: 0.1\nlifeTimeToScale: true\n";
    assets.blood = "hasColision: false\nlifeTime: 5\napplyGravity: true\n";
    BulletRun run("bullets-scale-gravity", assets);
    // At factor 0 the draw shows the start of the tick, so no part of a tick is taken off the life
    // time when the scale is worked out.
    ScopedInterpolationFactor factor(0.0f);

    // Speed 14: twice as long as wide.
    run.system->CreateBullet(BulletSystem::kSparks, qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 14.0f), Colors::white);
    REQUIRE(run.Draw()[BulletSystem::kSparks] == 1);
    // Copied, because the next draw fills the renderer's array again.
    const InstancedMeshRenderer::InstanceInfo full = run.Kind(BulletSystem::kSparks).renderer->instances[0];
    CHECK(ColumnLength(full, 0) == Approx(0.2f));
    CHECK(ColumnLength(full, 1) == Approx(0.2f));
    CHECK(ColumnLength(full, 2) == Approx(0.4f));
    // 1 of 2 seconds left makes a scale of 0.5: the width 2 × 0.1 shrinks from 0.2 to 0.1 and the
    // length from 0.4 to 0.2.
    run.Records(BulletSystem::kSparks)[0].timeLeft = 1.0f;
    REQUIRE(run.Draw()[BulletSystem::kSparks] == 1);
    const InstancedMeshRenderer::InstanceInfo half = run.Kind(BulletSystem::kSparks).renderer->instances[0];
    CHECK(ColumnLength(half, 0) == Approx(0.1f));
    CHECK(ColumnLength(half, 1) == Approx(0.1f));
    CHECK(ColumnLength(half, 2) == Approx(0.2f));
    // Along +z: the length lies along the world's z.
    CHECK(half.transform.data_[2].z == Approx(0.2f));
    // Half the life shrinks the size and leaves the colour as it was.
    CHECK(half.color.r == 1.0f);

    // Any other direction: the rotation of LookAt along it with up (0, 1, 0), scaled.
    run.Records(BulletSystem::kSparks)[0].dir = qx::Vector3(1.0f, 2.0f, 3.0f).Normalized();
    REQUIRE(run.Draw()[BulletSystem::kSparks] == 1);
    const InstancedMeshRenderer::InstanceInfo turned = run.Kind(BulletSystem::kSparks).renderer->instances[0];
    const qx::Matrix3 lookAt = qx::Quaternion::LookAt(qx::Vector3(1.0f, 2.0f, 3.0f).Normalized(), qx::Vector3(0.0f, 1.0f, 0.0f)).ToMatrix();
    // The sizes at half life from above still hold: no tick has run since, and the length comes
    // from the speed, which is stored apart from dir and did not change with it.
    const float scales[3] = {0.1f, 0.1f, 0.2f};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            CHECK((&turned.transform.data_[row].x)[col] == Approx(lookAt(row, col) * scales[col]).margin(1e-5));

    run.system->CreateBullet(BulletSystem::kBlood, qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(10.0f, 0.0f, 0.0f), Colors::white);
    GameRun::Step(*run.scene, 60);
    // The reference may be kept over the steps because nothing adds to or removes from this kind:
    // it does not collide, and its 5 seconds outlast the 1.5 stepped here.
    const Bullet& drop = run.Records(BulletSystem::kBlood)[0];
    // Gravity is added to dir itself, which is not brought back to length 1: x stays exactly 1
    // while y reaches -1 after 60 ticks and -1.5 after 90. Code that reads dir of a falling kind
    // cannot take it for a unit vector.
    CHECK(drop.dir.y == Approx(-1.0f).margin(1e-4));
    CHECK(drop.dir.x == 1.0f);
    GameRun::Step(*run.scene, 30);
    CHECK(drop.dir.y == Approx(-1.5f).margin(1e-4));
}

TEST_CASE("Without its settings or a required reference the bullet system warns and does nothing", "[game]")
{
    struct Case
    {
        const char* what;
        bool withAssets;
        BulletAssets assets;
    };
    BulletAssets noHole;
    noHole.withoutHole = true;
    for (const Case& c : {Case{"no settings asset", false, {}}, Case{"no bullet hole", true, noHole}})
    {
        INFO(c.what);
        // Without the bullet assets the run still gets physics settings, so the bullet system's
        // own are the ones it lacks.
        GameRun game(std::string("bullets-missing-") + (c.withAssets ? "hole" : "settings"), MountedAssetsConfig(), {},
                     c.withAssets ? BulletAssetFiles(c.assets)
                                     : FileList{{"assets/resources/settings/PhysicsSettings.asset", std::string(kGamePhysicsSettings)}});
        // The warning is written while the scene is made, so the capture has to start before that.
        qxtest::LogCapture log;
        const std::shared_ptr<Scene> scene = game.MakeScene();
        CHECK(log.Find("Failed to find assets required by bulletSystem") >= 0);
        BulletSystem& system = *scene->GetSystem<BulletSystem>();
        CHECK(system.bullets.empty());
        // The array of kinds is empty here, so each of these calls has to stop before it indexes a
        // kind. The tick and the draw below must cope with the same empty array.
        system.CreateBullet(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(1.0f, 0.0f, 0.0f), Colors::white);
        system.CreateBullet(BulletSystem::kSparks, qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(1.0f, 0.0f, 0.0f), Colors::white);
        system.CreateBloodParticle(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(1.0f, 0.0f, 0.0f));
        system.CreateDamageParticle(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(1.0f, 0.0f, 0.0f));
        GameRun::Step(*scene, 3);
        ManualCamera camera;
        system.Draw(SystemDrawParams{camera, camera});
        CHECK(system.bullets.empty());
        CHECK(scene->GetSystem<BulletDecalsSystem>()->decalObjects.empty());
    }
}

TEST_CASE("Spawns without a direction add nothing, and a lit kind keeps its pool", "[game]")
{
    const std::string lightPrefab = "GameObject$1:\n  components: [$2, $3]\nTransform$2: {}\nPointLight$3: {}\n";
    BulletAssets assets;
    assets.bullets = "lifeTime: 5\nlight: prefabs/light.asset\n";
    FileList files = BulletAssetFiles(assets);
    files.push_back({"assets/prefabs/light.asset", lightPrefab});
    GameRun game("bullets-no-direction", MountedAssetsConfig(), {}, files);
    const std::shared_ptr<Scene> scene = game.MakeScene();
    BulletSystem& system = *scene->GetSystem<BulletSystem>();
    REQUIRE(system.bullets.size() == 3);
    // One good bullet is spawned and run out first, so that the pool holds a light. A refused
    // spawn that had already taken that light would then show up in the checks at the end.
    system.CreateBullet(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 1.0f), Colors::white);
    system.bullets[BulletSystem::kBullets].bullets[0].timeLeft = 0.001f;
    GameRun::Step(*scene);
    REQUIRE(system.bullets[BulletSystem::kBullets].lightsPool.size() == 1);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each of these fails to give a direction in its own way: zero has no length, NaN spreads
    // through the sums, infinity divided by itself is NaN, and the square of 1e-30 is too small
    // for a float and becomes 0.
    for (const qx::Vector3& velocity : {qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(nan, 0.0f, 1.0f), qx::Vector3(inf, 0.0f, 0.0f),
                                        qx::Vector3(1e-30f, 0.0f, 0.0f)})
    {
        system.CreateBullet(qx::Vector3(0.0f, 0.0f, 0.0f), velocity, Colors::white);
        for (int idx : {BulletSystem::kSparks, BulletSystem::kBlood})
            system.CreateBullet(idx, qx::Vector3(0.0f, 0.0f, 0.0f), velocity, Colors::white);
    }
    // The direction is good here and the position is not; such a spawn is refused as well.
    system.CreateBullet(qx::Vector3(nan, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 1.0f), Colors::white);
    for (const BulletSystem::BulletsVector& kind : system.bullets)
        CHECK(kind.bullets.empty());
    // No entry may be left in lights without its record, or the two arrays would be out of step
    // for the spawns that follow.
    CHECK(system.bullets[BulletSystem::kBullets].lights.empty());
    CHECK(system.bullets[BulletSystem::kBullets].lightsPool.size() == 1);
}

TEST_CASE("A kind of radius 0 hits what a thin ray hits", "[game]")
{
    BulletRun run("bullets-radius-zero", WithBullets("lifeTime: 5\nradius: 0\n"));
    // A wall whose edge lies at x = 0.5: rays at x 0.49 and 0.51 fall on either side of it.
    run.AddWall(qx::Vector3(0.0f, 0.0f, 3.5f), qx::Vector3(1.0f, 1.0f, 1.0f));
    struct Case
    {
        float x;
        bool hits;
    };
    for (const Case& c : {Case{0.0f, true}, Case{0.49f, true}, Case{0.51f, false}})
    {
        INFO(c.x);
        Physics::RaycastHit ray;
        // The ray sets the standard: it takes the bullet's line and collision mask, so a case that
        // is wrong about the wall's edge fails here and not in the check of the bullet.
        const bool rayHits = run.scene->GetSystem<PhysicsWorld>()->Raycast(ray, Ray(qx::Vector3(c.x, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 1.0f)), 10.0f,
                                                                            Physics::GetLayerCollisionMask("playerBullet"));
        REQUIRE(rayHits == c.hits);
        run.system->CreateBullet(qx::Vector3(c.x, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 60.0f), Colors::white);
        // One unit a tick reaches the face at z 3 at the very end of the third tick, so a fourth
        // is run to settle the hit.
        GameRun::Step(*run.scene, 4);
        CHECK(run.Records(BulletSystem::kSparks).empty() != c.hits);
        // prevPos holds the place where the spark was spawned, which is the point of contact; pos
        // may already have moved on from there.
        if (c.hits)
            CHECK(run.Records(BulletSystem::kSparks)[0].prevPos.z == Approx(ray.point.z).margin(1e-4));
        // All cases share one scene. The bullet that misses has seconds left to fly and would
        // carry over into the next case, as the sparks would.
        run.Records(BulletSystem::kSparks).clear();
        run.Records(BulletSystem::kBullets).clear();
    }
}

TEST_CASE("A colliding particle kind whose hits spawn into itself runs 600 ticks clean", "[game]")
{
    BulletAssets assets;
    assets.sparks = "lifeTime: 0.5\nradius: 0.02\n";
    BulletRun run("bullets-self-spawning", assets);
    // A spark that meets the wall spawns 3 to 9 sparks into its own kind at the point of contact,
    // each of which starts its next sweep touching the wall and meets it again: the kind grows
    // about six-fold a tick. The test keeps a few dozen and hands the array back at its size,
    // so that every pass grows (and moves) the array it iterates.
    run.AddWall(qx::Vector3(0.0f, 0.0f, 3.5f), qx::Vector3(20.0f, 20.0f, 1.0f));
    // The vector itself stays in place while its storage moves, so this reference holds for all
    // 600 ticks. A reference to one spark would not.
    std::vector<Bullet>& sparks = run.Records(BulletSystem::kSparks);
    size_t spawnedInTicks = 0;
    for (int tick = 0; tick < 600; ++tick)
    {
        // Starts the chain, restarts it when it has died out, and every tenth tick adds a spark
        // that comes from free space, at one of seven x positions from 0 to 0.6.
        if (sparks.empty() || tick % 10 == 0)
            run.system->CreateBullet(BulletSystem::kSparks, qx::Vector3(float(tick % 7) * 0.1f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 60.0f),
                                     Colors::white);
        // Without the cut the growth would be out of hand in a few ticks: 40 sparks, then about
        // 240, then about 1,400.
        if (sparks.size() > 40)
            sparks.resize(40);
        sparks.shrink_to_fit();
        const size_t before = sparks.size();
        GameRun::Step(*run.scene);
        // An array larger than before the step can only come from sparks made by hits inside it,
        // as the test's own spawn is counted in before.
        spawnedInTicks += sparks.size() > before ? 1 : 0;
        run.Draw();
        for (const Bullet& spark : sparks)
        {
            // REQUIRE stops at the first bad spark, before its values can spread to the ones it
            // spawns in later ticks.
            REQUIRE(Finite(spark.pos));
            REQUIRE(Finite(spark.dir));
            REQUIRE(spark.timeLeft <= 0.5f);
        }
    }
    CHECK(spawnedInTicks > 500); // the kind did spawn into itself in nearly every tick
}

TEST_CASE("A bullet hole on a floor gets a finite unit rotation facing up", "[game]")
{
    BulletRun run("bullets-floor-hole");
    // The box is 2 high around y -1, so its top is at 0. The bullet starts 1 above it and meets it
    // in the first tick.
    run.AddWall(qx::Vector3(0.0f, -1.0f, 0.0f), qx::Vector3(10.0f, 2.0f, 10.0f));
    // Straight down: the spark velocity points straight up.
    run.system->CreateBullet(qx::Vector3(0.0f, 1.0f, 0.0f), qx::Vector3(0.0f, -60.0f, 0.0f), Colors::white);
    GameRun::Step(*run.scene, 3);
    REQUIRE(run.Holes() == 1);
    const std::shared_ptr<GameObject> hole = run.scene->GetSystem<BulletDecalsSystem>()->decalObjects[0].lock();
    REQUIRE(hole != nullptr);
    // The hole looks straight up, in parallel with the up vector (0, 1, 0) that rotations are
    // otherwise built from. Their cross product is zero and normalizing it would give NaN, so this
    // direction needs a case of its own.
    const qx::Quaternion rotation = hole->transform()->GetRotation();
    CHECK(std::isfinite(rotation.x));
    CHECK(std::isfinite(rotation.y));
    CHECK(std::isfinite(rotation.z));
    CHECK(std::isfinite(rotation.w));
    CHECK(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w == Approx(1.0f));
    const qx::Vector3 forward = rotation * qx::Vector3(0.0f, 0.0f, 1.0f);
    CHECK(forward.y == Approx(1.0f).margin(1e-4));
    CHECK(hole->transform()->GetScale().x == Approx(1.0f));
}

TEST_CASE("Past 200 holes the oldest of the system's holes moves to the new hit, unless the prefab, the hole or its parts say otherwise", "[game]")
{
    BulletRun run("bullets-hole-reuse");
    // The oldest hole is at the front and the newest at the back. The reference reads the live
    // list, so front and back below mean its state at that moment.
    const std::deque<std::weak_ptr<GameObject>>& list = run.scene->GetSystem<BulletDecalsSystem>()->decalObjects;
    // Spark i at (i, 0, 0), its hole looking along velocity.
    const auto spark = [&](int i, const qx::Vector3& velocity = qx::Vector3(0.0f, 0.0f, -1.0f)) {
        run.system->CreateDamageParticle(qx::Vector3(float(i), 0.0f, 0.0f), velocity);
    };
    // Fills the list exactly to its limit, so the next hole has to deal with the oldest. The test
    // body runs again from its start for each section, so the sections do not see each other's
    // changes.
    for (int i = 0; i < 200; ++i)
        spark(i);
    REQUIRE(run.Holes() == 200);
    // These shared pointers keep the two oldest holes alive after the system lets go of them.
    // Their scene can still be asked for, and no new hole can turn up at the same address and pass
    // for the old one.
    const std::shared_ptr<GameObject> first = list.front().lock();
    const std::shared_ptr<GameObject> second = list[1].lock();
    // A move and a copy that pushes the oldest out both leave this count unchanged. It shows that
    // nothing piles up; which of the two happened is told by comparing pointers.
    const size_t objects = run.scene->GetAllGameObjects().size();

    SECTION("an unchanged hole of an unchanged prefab moves, and stands where a new copy would")
    {
        const qx::Vector3 velocity(0.0f, 3.0f, -4.0f);
        spark(200, velocity);
        CHECK(run.Holes() == 200);
        CHECK(run.scene->GetAllGameObjects().size() == objects);
        // The same object went from the front to the back, so it is now the newest and the second
        // is next in line.
        CHECK(list.back().lock() == first);
        CHECK(list.front().lock() == second);
        CHECK(first->GetScene() == run.scene);
        CHECK(first->transform()->HasTeleportedFlag());

        // Built by hand from the same prefab, position and direction as a new hole would be. The
        // matrix and the serialized text are compared exactly, so anything left over from the
        // hole's first place would show.
        std::shared_ptr<GameObject> copy = Object::Instantiate(run.system->settings->bulletHole);
        copy->transform()->SetPosition(qx::Vector3(200.0f, 0.0f, 0.0f));
        copy->transform()->SetRotation(qx::Quaternion::LookAt(velocity.Normalized(), qx::Vector3(0.0f, 1.0f, 0.0f)));
        CHECK(first->transform()->GetMatrix() == copy->transform()->GetMatrix());
        CHECK(Object::SerializeToString(first) == Object::SerializeToString(copy));

        // The next goes too, in order.
        spark(201);
        CHECK(list.back().lock() == second);
        CHECK(run.scene->GetAllGameObjects().size() == objects);
    }

    SECTION("in ticks, the prefab is compared in each tick that makes a hole")
    {
        run.AddWall(qx::Vector3(0.0f, 0.0f, 3.5f), qx::Vector3(20.0f, 4.0f, 1.0f));
        run.system->CreateBullet(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 60.0f), Colors::white);
        GameRun::Step(*run.scene, 4);
        // A hit in a tick reuses the oldest hole just as the direct calls do.
        CHECK(list.back().lock() == first);
        CHECK(first->transform()->GetPosition().z == Approx(3.0f - 0.04f).margin(1e-3));
        // Changed between two hits, so the comparison made for the first one must not be relied on
        // for the second.
        run.system->settings->bulletHole->transform()->SetScale(qx::Vector3(2.0f, 2.0f, 2.0f));
        run.system->CreateBullet(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 60.0f), Colors::white);
        GameRun::Step(*run.scene, 4);
        // The second hole was next in line to move, but it no longer matches the prefab. It leaves
        // the scene and a copy with the new scale takes its place.
        CHECK(list.back().lock() != second);
        CHECK(second->GetScene() == nullptr);
        CHECK(list.back().lock()->transform()->GetScale().x == Approx(2.0f));
    }

    SECTION("a changed prefab makes new copies until 200 of them stand, which then move")
    {
        run.system->settings->bulletHole->transform()->SetScale(qx::Vector3(2.0f, 2.0f, 2.0f));
        spark(200);
        const std::shared_ptr<GameObject> fresh = list.back().lock();
        CHECK(fresh != first);
        CHECK(first->GetScene() == nullptr);
        CHECK(fresh->transform()->GetScale().x == Approx(2.0f));
        // 199 more, which with the one above makes 200 holes of the changed prefab. The last old
        // one is pushed out and fresh has come to the front.
        for (int i = 201; i < 400; ++i)
            spark(i);
        CHECK(second->GetScene() == nullptr); // the holes of the old prefab all went
        CHECK(list.front().lock() == fresh);
        // The 201st since the change: the whole list now matches the prefab, so moving starts
        // again with the oldest of the new holes.
        spark(400);
        CHECK(list.back().lock() == fresh);
    }

    // A hole something changed, and holes of a prefab with a part that may act on being
    // enabled, are not moved: a new copy pushes the oldest out.
    SECTION("a hole given a parent")
    {
        const std::shared_ptr<GameObject> holder = MakePlaced("holder", qx::Vector3(0.0f, 0.0f, 0.0f));
        run.scene->AddGameObject(holder);
        // A hole under a parent is placed relative to it, so moving this one would not give what a
        // new copy gives.
        first->SetParent(holder);
        spark(200);
        CHECK(first->GetScene() == nullptr);
        CHECK(list.back().lock() != first);
    }
    SECTION("a hole given another component")
    {
        // The added component would travel with the hole to its new place, where a fresh copy
        // would not have it.
        first->AddComponent<Health>();
        spark(200);
        CHECK(first->GetScene() == nullptr);
        CHECK(list.back().lock() != first);
    }
    SECTION("a prefab with a part outside the transform, renderers, decals and the marker")
    {
        run.system->settings->bulletHole = MakeObject("GameObject$1:\n"
                                                      "  components: [$2, $3, $4]\n"
                                                      "Transform$2: {}\n"
                                                      "BulletDecal$3: {}\n"
                                                      "Health$4: {}\n");
        // 201 holes, one more than the limit. The first 200 replace the old prefab's holes, and
        // the last one is the first that could have reused a hole of this prefab.
        for (int i = 200; i < 401; ++i)
            spark(i);
        CHECK(run.Holes() == 200);
        CHECK(second->GetScene() == nullptr);
        // Every hole of the new prefab was a new copy: 201 of them made, the first pushed out.
        CHECK(list.front().lock()->GetComponent<Health>() != nullptr);
        CHECK(run.scene->GetAllGameObjects().size() == objects);
    }
    SECTION("a prefab taken out of the settings while holes stand makes no hole")
    {
        // With no prefab there is nothing to copy, and the call must also leave the list alone:
        // the oldest hole is neither moved nor pushed out for a hole that is not made.
        run.system->settings->bulletHole = nullptr;
        spark(200);
        CHECK(run.Holes() == 200);
        CHECK(list.front().lock() == first);
        CHECK(run.scene->GetAllGameObjects().size() == objects);
    }
}
