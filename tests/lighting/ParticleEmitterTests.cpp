// The particle emitter against a clock the test drives: emission counts, burst, pre-warm,
// the per-tick limit, source shapes, velocity, spin, boxes and registration with the scene's
// particle system.

#include <catch2/catch.hpp>

#include "scene/SceneTestSupport.h"

#include "lighting/ParticleEmitter.h"
#include "lighting/ParticleSystem.h"
#include "math/Random.h"
#include "scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <map>

using namespace scene_tests;

namespace
{
// Time and delta are separate fields, so moving now leaves step alone. Tests use this to let a
// long time pass with a short delta, or to let time pass with a delta of zero.
struct TestClock : ParticleEmitterClock
{
    double now = 0.0;
    double step = 0.01;
    double time() const override { return now; }
    double deltaTime() const override { return step; }
};

/// A scene with one object (with a transform) carrying one emitter on the test clock.
struct EmitterFixture
{
    // Pass addNow = false when burst, rate, pre-warm or position must be in place before the
    // emitter is enabled, then call Add() before the first tick. The clock is attached ahead of
    // Add() because entering the scene already reads it: lastEmittedParticleTime equals the start
    // time right afterwards.
    explicit EmitterFixture(double startTime = 10.0, bool addNow = true)
    {
        clock.now = startTime;
        scene = MakeScene();
        go = std::make_shared<GameObject>();
        transform = std::make_shared<Transform>();
        go->AddComponent(transform);
        emitter = std::make_shared<ParticleEmitter>();
        emitter->clock = &clock;
        if (addNow)
            Add();
    }
    // Term() runs in the destructor body, while the clock and the registry are still alive.
    ~EmitterFixture() { scene->Term(); }
    void Add()
    {
        go->AddComponent(emitter);
        scene->AddGameObject(go);
    }
    /// Advances the clock by one step and runs one emitter tick.
    void Tick()
    {
        // The clock moves first so that Update() sees one whole step as elapsed. The other order
        // would emit for the previous tick's time.
        clock.now += clock.step;
        emitter->Update();
    }
    ParticleSystem& System()
    {
        ParticleSystem* s = SceneSystem<ParticleSystem>::Get(scene);
        REQUIRE(s);
        return *s;
    }
    // Counts matches instead of returning a bool, so a double registration shows up as 2.
    size_t Registered()
    {
        const auto& list = System().emitters;
        return static_cast<size_t>(std::count(list.begin(), list.end(), emitter.get()));
    }

    // Declaration order matters. Members are destroyed from the bottom up, so the emitter and the
    // scene go before the clock that the emitter points to by raw pointer, and the registry goes
    // last.
    RegistryScope registry;
    TestClock clock;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> go;
    std::shared_ptr<Transform> transform;
    std::shared_ptr<ParticleEmitter> emitter;
};
} // namespace

TEST_CASE("Particle emitter spawns trunc(rate x elapsed) at its first tick, none moving", "[effects]")
{
    EmitterFixture f(10.0, false);
    f.transform->SetPosition({1.0f, 2.0f, 3.0f});
    f.Add();
    CHECK(f.emitter->lastEmittedParticleTime == 10.0f);
    f.clock.now = 10.257;
    f.emitter->Update();
    const int expected = static_cast<int>(std::trunc(100.0f * (10.257f - 10.0f)));
    REQUIRE(expected == 25);
    CHECK(f.emitter->particles.size() == 25);
    CHECK(f.emitter->GetTotalParticlesSpawnedCount() == 25);
    // The fractional remainder stays in the clock.
    CHECK(f.emitter->lastEmittedParticleTime == Approx(10.25f));
    for (const ParticleEmitter::Particle& p : f.emitter->particles)
    {
        CHECK(p.position.x == Approx(1.0f));
        CHECK(p.position.y == Approx(2.0f));
        CHECK(p.position.z == Approx(3.0f));
        // A particle's lifetime is its age and counts upwards. The emitter's field of the same
        // name is the limit, here 1.
        CHECK(p.lifetime > 0.0f);
        CHECK(p.lifetime <= 1.0f);
    }
    // Particle indices start at 1.
    int lowest = 1 << 30;
    // Searches for the minimum so the check does not depend on the order in which the particles
    // are stored.
    for (const auto& p : f.emitter->particles)
        lowest = std::min(lowest, p.particleIndex);
    CHECK(lowest == 1);
}

TEST_CASE("Particle emitter burst fires on the first enable and after Reset only", "[effects]")
{
    EmitterFixture f(10.0, false);
    // A fractional burst is rounded up: 2.5 gives 3 particles here, and 0.2 gives 1 further down.
    // The rate of 0 keeps ordinary emission out of the counts.
    f.emitter->initialBurst = 2.5f;
    f.emitter->emissionPerSecond = 0.0f;
    f.Add();
    CHECK(f.emitter->particles.size() == 3);
    CHECK(f.Registered() == 1);
    f.emitter->SetEnabled(false);
    CHECK(f.Registered() == 0);
    f.emitter->SetEnabled(true);
    CHECK(f.emitter->particles.size() == 3); // no second burst
    // Reset drops the 3 live particles and fires the burst again, so 3 are alive while the running
    // total goes from 3 to 6.
    f.emitter->Reset();
    CHECK(f.emitter->particles.size() == 3);
    CHECK(f.emitter->GetTotalParticlesSpawnedCount() == 6); // the count carries on
    CHECK(f.Registered() == 1);

    f.emitter->initialBurst = 0.2f;
    f.emitter->Reset();
    CHECK(f.emitter->particles.size() == 1);
}

// Reset on an enabled emitter ends with it registered and its burst fired. On a disabled one it
// must just clear the state, because the system keeps raw pointers and a stray registration would
// outlive the emitter.
TEST_CASE("Particle emitter Reset of a disabled emitter leaves it unregistered", "[effects]")
{
    EmitterFixture f;
    f.Tick();
    REQUIRE_FALSE(f.emitter->particles.empty());
    f.emitter->SetEnabled(false);
    f.emitter->Reset();
    CHECK(f.Registered() == 0);
    CHECK(f.emitter->particles.empty());
    CHECK(f.emitter->lastEmittedParticleTime == 0.0f);
    // Destroying it now leaves nothing dangling in the system.
    f.scene->RemoveComponent(f.go, f.emitter);
    // Gives up the fixture's own reference. From here on Tick() must not be called, as it goes
    // through this pointer.
    f.emitter.reset();
    CHECK(f.System().emitters.empty());

    // Adding twice registers once.
    ParticleEmitter other;
    // This emitter lives on the stack and never enters the scene, so it has to be removed by hand
    // before it goes out of scope. The second Remove shows that removing an absent emitter does
    // nothing.
    f.System().Add(&other);
    f.System().Add(&other);
    CHECK(f.System().emitters.size() == 1);
    f.System().Remove(&other);
    f.System().Remove(&other);
    CHECK(f.System().emitters.empty());
}

TEST_CASE("Particle emitter pre-warm spawns one lifetime of spread ages, unlimited", "[effects]")
{
    EmitterFixture f(10.0, false);
    f.emitter->preWarmUp = true;
    f.emitter->emissionPerSecond = 2000.0f; // 2000 per lifetime: above the per-tick limit
    f.Add();
    // The 0.01 step at 2000 per second corresponds to 20 particles, so about that many of the
    // oldest can age out in this tick. The slack of 25 below covers them plus some rounding.
    f.Tick();
    const int spawned = f.emitter->GetTotalParticlesSpawnedCount();
    CHECK(spawned >= 1995); // one lifetime's worth, up to the float rounding of the clock
    CHECK(spawned <= 2000);
    // The tick's aging then drops those that passed their lifetime.
    CHECK(f.emitter->particles.size() >= static_cast<size_t>(spawned - 25));
    // Both start values lie outside the possible ages, so the first particle replaces them. Ages
    // must reach from nearly 0 to nearly 1; a pre-warm that spawned everything at one age would
    // fail one of the two bounds.
    float youngest = 10.0f, oldest = 0.0f;
    for (const auto& p : f.emitter->particles)
    {
        youngest = std::min(youngest, p.lifetime);
        oldest = std::max(oldest, p.lifetime);
    }
    CHECK(youngest < 0.02f);
    CHECK(oldest > 0.98f);
    CHECK(oldest <= 1.0f);
}

// Being disabled does not stop the emission clock. After 20 s away plus one step, about 2001
// particles are due at 100 per second, but a single tick spawns at most 1000.
TEST_CASE("Particle emitter after a long pause spawns the limit and drops the backlog", "[effects]")
{
    EmitterFixture f;
    f.Tick();
    f.emitter->SetEnabled(false);
    f.clock.now += 20.0;
    f.emitter->SetEnabled(true);
    // Indices start at 1 and follow the running total, so an index up to this value marks a
    // particle from before the pause.
    const int before = f.emitter->GetTotalParticlesSpawnedCount();
    f.Tick();
    // The 1000 spawned cover the first 10 s of the gap, from about 10.01 to 20.01. With the time
    // now at 30.02 they are over 10 s old against a lifetime of 1, so they vanish in the same
    // tick.
    CHECK(f.emitter->GetTotalParticlesSpawnedCount() - before == 1000);
    // The emission clock jumps to now. Without that, the other thousand or so would be spawned on
    // the next tick.
    CHECK(f.emitter->lastEmittedParticleTime == static_cast<float>(f.clock.now));
    // All of the new ones were older than their lifetime: only the frozen older ones remain.
    for (const auto& p : f.emitter->particles)
        CHECK(p.particleIndex <= before);
}

// The emission clock must follow the time even when nothing is emitted. Had it stayed at 10.0,
// raising the rate to 100 after 50 ticks would release about 51 particles at once instead of 1.
TEST_CASE("Particle emitter rate 0 keeps the clock at now", "[effects]")
{
    EmitterFixture f;
    f.emitter->emissionPerSecond = 0.0f;
    for (int i = 0; i < 50; ++i)
        f.Tick();
    CHECK(f.emitter->particles.empty());
    CHECK(f.emitter->lastEmittedParticleTime == static_cast<float>(f.clock.now));
    f.emitter->emissionPerSecond = 100.0f;
    f.Tick();
    CHECK(f.emitter->particles.size() == 1); // no backlog released
}

// Emitter velocity is distance moved over delta time, so a zero delta with a moved transform would
// divide by zero. The result would spread through the inherited velocity into particle positions
// as infinities or NaNs.
TEST_CASE("Particle emitter zero step gives zero emitter velocity", "[effects]")
{
    EmitterFixture f;
    f.emitter->inheritEmitterVelocity = 1.0f;
    f.clock.step = 0.0;
    f.transform->SetPosition({5.0f, 0.0f, 0.0f});
    // Time still advances by 0.05 s, so particles are emitted during the zero-delta update and
    // there is something to check.
    f.clock.now += 0.05;
    f.emitter->Update();
    CHECK(f.emitter->emitterVelocitySmoothed.x == 0.0f);
    REQUIRE_FALSE(f.emitter->particles.empty());
    for (const auto& p : f.emitter->particles)
    {
        CHECK(std::isfinite(p.position.x));
        CHECK(std::isfinite(p.velocity.x));
    }

    // With a real step the motion is measured and inherited.
    f.clock.step = 0.01;
    f.transform->SetPosition({6.0f, 0.0f, 0.0f});
    // The object moved from 5 to 6 in 0.01 s, hence 100. This also shows that the zero-delta
    // update recorded the position: measured from 0, the speed would be 600. The time is not
    // advanced here, since the velocity depends on the delta alone.
    f.emitter->Update();
    CHECK(f.emitter->emitterVelocitySmoothed.x == Approx(100.0f));
}

TEST_CASE("Particle emitter rectangle source and scaled velocity", "[effects]")
{
    EmitterFixture f;
    f.emitter->sourceType = ParticleEmitterSourceType::Rectangle;
    f.emitter->sourceSizeA = 4.0f;
    f.emitter->sourceSizeB = 2.0f;
    f.emitter->lifetime = 0.0f;
    // The start values lie outside the rectangle on both sides, so the first sample sets all four.
    float minX = 9, maxX = -9, minZ = 9, maxZ = -9;
    for (int i = 0; i < 2000; ++i)
    {
        const ParticleEmitter::Particle& p = f.emitter->SpawnParticle();
        CHECK(p.position.y == 0.0f);
        minX = std::min(minX, p.position.x);
        maxX = std::max(maxX, p.position.x);
        minZ = std::min(minZ, p.position.z);
        maxZ = std::max(maxZ, p.position.z);
    }
    // Drawn in [-A, A] and [-B, B], placed at half: the 4 x 2 rectangle around the origin.
    CHECK(minX >= -2.0f);
    CHECK(maxX <= 2.0f);
    CHECK(minZ >= -1.0f);
    CHECK(maxZ <= 1.0f);
    // With 2000 samples the extremes come very close to the edges, so the spread must nearly fill
    // the 4 x 2 size. The bounds above would also pass for a source that is too small; these two
    // checks would not.
    CHECK(maxX - minX > 3.9f);
    CHECK(maxZ - minZ > 1.9f);

    f.emitter->particles.clear();
    // A point source has no random offset, so the position can be compared with the transform's
    // exactly.
    f.emitter->sourceType = ParticleEmitterSourceType::Point;
    f.emitter->initialVelocity = {{1.0f, 0.0f, 0.0f}, 0.0f, RandomDistributionType::Uniform};
    CHECK(f.emitter->SpawnParticle().velocity.x == Approx(1.0f));
    f.transform->SetScale({2.0f, 2.0f, 2.0f});
    f.transform->SetPosition({7.0f, 0.0f, 0.0f});
    // The scale of 2 doubles the velocity from 1 to 2, while the translation to 7 affects the
    // position and leaves the velocity alone.
    const ParticleEmitter::Particle& scaled = f.emitter->SpawnParticle();
    CHECK(scaled.velocity.x == Approx(2.0f));
    CHECK(scaled.position.x == Approx(7.0f));
}

TEST_CASE("Particle emitter spin keeps its sign for a particle's whole life", "[effects]")
{
    EmitterFixture f;
    // Minimum and maximum are the same constant curve, so whatever lies between them is 3 and just
    // the sign can differ between particles.
    f.emitter->rotationSpeedOverLifetimeMin = FloatCurve(3.0f, 3.0f);
    f.emitter->rotationSpeedOverLifetimeMax = FloatCurve(3.0f, 3.0f);
    f.emitter->lifetime = 10.0f;
    // Catch2 runs the whole test case again for each generated value, so both settings start from
    // a new fixture.
    const bool randomize = GENERATE(false, true);
    f.emitter->randomizeRotationSpeedDir = randomize;
    for (int i = 0; i < 40; ++i)
        f.emitter->SpawnParticle();
    std::map<int32_t, float> sign;
    int positive = 0, negative = 0;
    for (int tick = 0; tick < 5; ++tick)
        for (ParticleEmitter::Particle& p : f.emitter->particles)
        {
            const float before = p.rotation;
            f.emitter->UpdateParticle(p, 0.1f);
            // The speed is recovered from the change in rotation. The difference of two floats
            // loses some digits, hence the wider tolerance in the next check.
            const float rate = (p.rotation - before) / 0.1f;
            CHECK(std::fabs(rate) == Approx(3.0f).epsilon(1e-3));
            const float s = rate > 0.0f ? 1.0f : -1.0f;
            if (tick == 0)
            {
                // The first pass records each particle's sign by index and later passes compare
                // with it. A sign drawn anew on each update would soon disagree.
                sign[p.particleIndex] = s;
                (s > 0 ? positive : negative) += 1;
            }
            else
                CHECK(sign[p.particleIndex] == s);
        }
    // With an even chance for each sign, 40 particles all turning the same way is practically
    // impossible, so requiring both signs does not make the test flaky.
    if (randomize)
    {
        CHECK(positive > 0);
        CHECK(negative > 0);
    }
    else
        CHECK(negative == 0);
}

TEST_CASE("Particle emitter boxes: worst case and current", "[effects]")
{
    EmitterFixture f;
    // The defaults are a point source, no velocity and size 1. The box reaches 1 to each side, so
    // size counts as a half extent.
    const AABB def = f.emitter->ComputeMaximumLocalAABB();
    CHECK(def.min.x == Approx(-1.0f));
    CHECK(def.min.y == Approx(-1.0f));
    CHECK(def.max.z == Approx(1.0f));
    CHECK(def.max.y == Approx(1.0f));

    // Velocity (2, 0, 0) over lifetime 1 at unit speed, a 4 x 2 rectangle, size 0.5.
    f.emitter->sourceType = ParticleEmitterSourceType::Rectangle;
    f.emitter->sourceSizeA = 4.0f;
    f.emitter->sourceSizeB = 2.0f;
    f.emitter->initialSize = 0.5f;
    f.emitter->initialVelocity.mean = {2.0f, 0.0f, 0.0f};
    // On x the rectangle spans -2 to 2. Size adds 0.5 on both sides and the travel of 2 adds to
    // the maximum alone, giving -2.5 to 4.5. On z it is 1 + 0.5, and on y just the size.
    const AABB box = f.emitter->ComputeMaximumLocalAABB();
    CHECK(box.min.x == Approx(-2.5f));
    CHECK(box.max.x == Approx(2.0f + 2.0f + 0.5f).margin(1e-4));
    CHECK(box.min.z == Approx(-1.5f));
    CHECK(box.max.z == Approx(1.5f));
    CHECK(box.min.y == Approx(-0.5f));
    CHECK(box.max.y == Approx(0.5f));

    // Cached on first use, not refreshed by later edits.
    const AABB cached = f.emitter->GetCachedMaximumLocalAABB();
    // Computed afresh, the maximum x would now be 2 + 2 + 10 = 14. Code that edits an emitter
    // after the first cached call keeps getting the old box.
    f.emitter->initialSize = 10.0f;
    CHECK(f.emitter->GetCachedMaximumLocalAABB().max.x == cached.max.x);

    // Without particles the result is a zero box at the origin, not an inverted one left over from
    // a min/max search.
    const AABB none = f.emitter->ComputeCurrentLocalAABB();
    CHECK(none.min.x == 0.0f);
    CHECK(none.max.x == 0.0f);
    ParticleEmitter::Particle p;
    p.size = 0.5f;
    f.emitter->particles = {p};
    const AABB one = f.emitter->ComputeCurrentLocalAABB();
    CHECK(one.min.x == Approx(-0.5f));
    CHECK(one.max.y == Approx(0.5f));
}

// The root sits on the same object as the fixture's emitter, and its Reset reaches that object as
// well as the child. Each burst fires a second time, taking the totals from 2 to 4 and from 1 to
// 2.
TEST_CASE("Particle emitter root resets the first emitter of each object below it", "[effects]")
{
    EmitterFixture f(10.0, false);
    f.emitter->initialBurst = 2.0f;
    f.emitter->emissionPerSecond = 0.0f;
    auto root = std::make_shared<ParticleEmitterRoot>();
    f.go->AddComponent(root);
    auto child = std::make_shared<GameObject>();
    auto childEmitter = std::make_shared<ParticleEmitter>();
    // The fixture sets the clock on its own emitter alone, so the child's has to be given the same
    // one.
    childEmitter->clock = &f.clock;
    childEmitter->initialBurst = 1.0f;
    childEmitter->emissionPerSecond = 0.0f;
    child->AddComponent(childEmitter);
    child->SetParent(f.go);
    f.Add();
    CHECK(f.emitter->GetTotalParticlesSpawnedCount() == 2);
    CHECK(childEmitter->GetTotalParticlesSpawnedCount() == 1);
    root->Reset();
    CHECK(f.emitter->GetTotalParticlesSpawnedCount() == 4);
    CHECK(childEmitter->GetTotalParticlesSpawnedCount() == 2);
    // Both emitters were registered before the reset, so a count of 2 shows that Reset did not add
    // them again.
    CHECK(f.System().emitters.size() == 2);
    // Leave the system empty before the emitters go.
    f.scene->RemoveGameObject(f.go);
    CHECK(f.System().emitters.empty());
}

#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

TEST_CASE("Particle emitter and decal parameters keep their YAML keys through a round trip", "[effects]")
{
    RegistryScope registry;
    ParticleEmitter emitter;
    emitter.velocityYOverLifeTime = FloatCurve(0.5f, 2.0f);
    emitter.sourceType = ParticleEmitterSourceType::Rectangle;
    emitter.initialVelocity.type = RandomDistributionType::FixedValue;
    ColorCurveKeyValue key;
    key.key = 0.5f;
    key.value = Color(1.0f, 0.0f, 0.0f, 1.0f);
    emitter.tintOverLifetime.keyValues = {key};

    TextSerializerContext context;
    context.yamlTree = std::make_shared<qx::yaml::Tree>();
    TextSerializer root = context.GetRoot();
    ParticleEmitter::TypeOf()->Serialize(root, &emitter);
    const std::string text = root.ToYamlString();
    CHECK(text.find("velocityYOverLifeTime") != std::string::npos);
    CHECK(text.find("keyValues") != std::string::npos);
    CHECK(text.find("Rectangle") != std::string::npos);
    CHECK(text.find("FixedValue") != std::string::npos);

    // Reading uses its own context and tree, so the text is all that passes from the writing side
    // to the reading side.
    TextSerializerContext readContext;
    readContext.yamlTree = std::make_shared<qx::yaml::Tree>();
    REQUIRE(qx::yaml::Parse(*readContext.yamlTree, text));
    ParticleEmitter read;
    ParticleEmitter::TypeOf()->Deserialize(readContext.GetRoot(), &read);
    CHECK(read.sourceType == ParticleEmitterSourceType::Rectangle);
    CHECK(read.initialVelocity.type == RandomDistributionType::FixedValue);
    REQUIRE(read.velocityYOverLifeTime.keyValues.size() == 2);
    // FloatCurve(0.5, 2) holds two keys, and evaluating at 1 lands on the last one, so exact
    // comparison is fine.
    CHECK(read.velocityYOverLifeTime.Evaluate(1.0f) == 2.0f);
    REQUIRE(read.tintOverLifetime.keyValues.size() == 1);
    CHECK(read.tintOverLifetime.keyValues[0].value == Color(1.0f, 0.0f, 0.0f, 1.0f));
}

TEST_CASE("Particle emitter tick of 10,000 live particles", "[!benchmark][effects]")
{
    EmitterFixture f;
    // No emission and a practically endless lifetime keep the number of particles at 10,000,
    // however many iterations the benchmark runs.
    f.emitter->emissionPerSecond = 0.0f;
    f.emitter->lifetime = 1e9f;
    f.emitter->rotationSpeedOverLifetimeMax = FloatCurve(3.0f, 3.0f);
    for (int i = 0; i < 10000; ++i)
        f.emitter->SpawnParticle();
    BENCHMARK("emitter fixed tick, 10,000 particles")
    {
        f.Tick();
        return f.emitter->particles.size();
    };

    // The same per-particle arithmetic on a flat array, without curves or hashing.
    std::vector<ParticleEmitter::Particle> flat = f.emitter->particles;
    // A baseline for the figure above: the gap between the two is what the emitter spends beyond
    // bare arithmetic. It works on a copy, so the emitter's particles stay as they are.
    BENCHMARK("plain loop, 10,000 particles")
    {
        const float dt = 0.01f;
        for (ParticleEmitter::Particle& p : flat)
        {
            p.lifetime += dt;
            const float t = p.lifetime / 1e9f;
            p.position = p.position + p.velocity * dt + qx::Vector3{0.0f, 0.0f * dt, 0.0f};
            p.size = 1.0f * (1.0f + 0.0f * t);
            p.color.a = 1.0f;
            p.rotation += dt * 3.0f * t;
        }
        return flat.size();
    };
}

#include "render/RenderTypesTestSupport.h"

using render_tests::FieldAttributeOf;
using render_tests::FindField;

TEST_CASE("Particle emitter fields: YAML order and the curve ranges", "[effects]")
{
    RegistryScope registry;
    const std::vector<std::string> expected = {
        "preWarmUp", "sourceType", "sourceSizeA", "sourceSizeB", "lifetime", "initialVelocity", "initialColor",
        "initialBurst", "emissionPerSecond", "initialSize", "material", "sizeMultiplierOverLifetime", "speedMultiplierOverLifetime",
        "rotationSpeedOverLifetimeMin", "rotationSpeedOverLifetimeMax", "alphaMultiplierOverLifetime",
        "velocityYOverLifeTime", "randomizeRotationSpeedDir", "tintOverLifetime", "inheritEmitterVelocity",
        "subdivideParticleQuad"};
    std::vector<std::string> own;
    // Keeps just the expected names, so inherited or additional fields do not disturb the
    // comparison. A missing, repeated or reordered field still fails. A newly added field goes
    // unnoticed until it is put in the list.
    for (const ReflectedField& field : ParticleEmitter::TypeOf()->fields)
        if (std::find(expected.begin(), expected.end(), field.name) != expected.end())
            own.push_back(std::string(field.name));
    CHECK(own == expected);

    for (const char* name : {"sizeMultiplierOverLifetime", "velocityYOverLifeTime", "rotationSpeedOverLifetimeMax"})
    {
        INFO(name);
        const auto* range = FieldAttributeOf<FloatCurveRangeAttribute>(FindField(ParticleEmitter::TypeOf(), name));
        REQUIRE(range);
        CHECK(range->keyRange.min == 0.0f);
        CHECK(range->keyRange.max == 1.0f);
        CHECK(range->keyRange.useSlider);
        CHECK(std::isinf(range->valueRange.max));
    }
    // The colour curve carries no float range, and the lookup reports that as null.
    CHECK(FieldAttributeOf<FloatCurveRangeAttribute>(FindField(ParticleEmitter::TypeOf(), "tintOverLifetime")) == nullptr);
}

#include "render/DbgTestSupport.h"

TEST_CASE("Particle emitter gizmo: the rectangle source's box, nothing for a point", "[effects]")
{
    // The debug device is declared before the fixture, so it is destroyed after it.
    dbg_tests::DbgDevice device;
    REQUIRE(device.ok);
    EmitterFixture f;
    f.emitter->OnDrawGizmos();
    // The list is still empty after the point source, so the 24 entries counted later all come
    // from the rectangle's single call.
    CHECK(Dbg::currentInstance->rays.Size() == 0);
    f.emitter->sourceType = ParticleEmitterSourceType::Rectangle;
    f.emitter->sourceSizeA = 4.0f;
    f.emitter->sourceSizeB = 2.0f;
    f.emitter->OnDrawGizmos();
    CHECK(Dbg::currentInstance->rays.Size() == 24);
    Dbg::ClearAll();
}
