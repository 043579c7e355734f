// The particle emitter: emission, aging, spin and the boxes of its particles.

#include "lighting/ParticleEmitter.h"

#include "lighting/ParticleSystem.h"
#include "math/OBB.h"
#include "math/Random.h"
#include "render/Dbg.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "serialization/EditorButtonAttribute.h"

#include <gfx/gfx.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

namespace
{
/// Keys within [0, 1] on a slider, values free.
FloatCurveRangeAttribute CurveRange()
{
    return FloatCurveRangeAttribute(RangeAttribute(0.0f, 1.0f, 0, 1, true), RangeAttribute::Unclamped());
}

constexpr float kTwoPi = 6.2831855f;

/// One xorshift step on 32 bits.
uint32_t Shr3(uint32_t& h)
{
    // Zero maps to zero, so a hash of 0 makes both spin draws in UpdateParticle come out as 0.
    h ^= h << 17;
    h ^= h >> 13;
    h ^= h << 5;
    return h;
}

ParticleSystem* SystemOf(const Component* component)
{
    return SceneSystem<ParticleSystem>::Get(component);
}
} // namespace

double ParticleEmitter::Now() const
{
    return clock ? clock->time() : Time::time();
}

double ParticleEmitter::Step() const
{
    return clock ? clock->deltaTime() : Time::deltaTime();
}

qx::Matrix4 ParticleEmitter::WorldMatrix() const
{
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Transform> transform = go ? go->transform() : nullptr;
    return transform ? transform->GetMatrix() : qx::Matrix4::Identity();
}

void ParticleEmitter::FireBurst()
{
    // Comparing the count as a float rounds a fractional burst up: 2.5 passes for 0, 1 and 2 and
    // spawns three. The zero-second update ages nothing but gives size and colour their curve
    // values at birth.
    for (int32_t spawned = 0; static_cast<float>(spawned) < initialBurst; ++spawned)
        UpdateParticle(SpawnParticle(), 0.0f);
}

void ParticleEmitter::OnEnable()
{
    if (ParticleSystem* system = SystemOf(this))
        system->Add(this);
    // A clock of exactly 0 means never emitted. The burst must come before the clock is set below,
    // or it would never fire; once the clock is set, disabling and enabling again does not repeat
    // it.
    if (lastEmittedParticleTime == 0.0f && initialBurst > 0.0f)
        FireBurst();
    if (lastEmittedParticleTime == 0.0f)
        lastEmittedParticleTime = static_cast<float>(Now());
    const qx::Matrix4 m = WorldMatrix();
    const qx::Vector4& t = m.GetColumn(3);
    // Starting from the current position keeps the first Update from reading a move made while
    // disabled as emitter velocity.
    prevPos = {t.x, t.y, t.z};
    // Drawing the seed after the burst does no harm, since the burst's updates run with dt 0 and
    // add no spin.
    randomSeed = Random::Range(0, 1000);
}

void ParticleEmitter::OnDisable()
{
    if (ParticleSystem* system = SystemOf(this))
        system->Remove(this);
}

void ParticleEmitter::OnDrawGizmos()
{
    if (sourceType == ParticleEmitterSourceType::Rectangle)
        Dbg::Draw(OBB(WorldMatrix(), qx::Vector3{sourceSizeA, 0.0f, sourceSizeB}));
}

void ParticleEmitter::Reset()
{
    // A disabled emitter is only cleared: registering it here would leave the particle
    // system a pointer that outlives the emitter.
    const bool enabled = IsEnabled();
    if (enabled)
        OnDisable();
    // Clock and particles are cleared before OnEnable runs: the zero clock lets the burst fire
    // again, and the burst's new particles are not wiped. The spawn count is kept, so particle
    // indices go on rising across resets.
    lastEmittedParticleTime = 0.0f;
    particles.clear();
    if (enabled)
        OnEnable();
}

ParticleEmitter::Particle& ParticleEmitter::SpawnParticle()
{
    totalParticlesSpawnedCount += 1;
    // The reference returned points into the vector, so it holds only until the next spawn or
    // removal.
    Particle& p = particles.emplace_back();
    const qx::Matrix4 m = WorldMatrix();
    if (sourceType == ParticleEmitterSourceType::Rectangle)
    {
        const float x = Random::Range(-sourceSizeA, sourceSizeA);
        const float z = Random::Range(-sourceSizeB, sourceSizeB);
        // Halving makes the sizes full edge lengths: sourceSizeA 4 gives a local x from -2 to 2.
        // The matrix then puts the point in world space, where particles stay when the emitter
        // moves.
        p.position = m * qx::Vector3{x * 0.5f, 0.0f, z * 0.5f};
    }
    else
    {
        const qx::Vector4& t = m.GetColumn(3);
        p.position = {t.x, t.y, t.z};
    }
    const qx::Vector3 v = initialVelocity.Sample();
    // The w of 0 applies the object's rotation and scale to the velocity but leaves out its
    // translation.
    const qx::Vector4 w = m * qx::Vector4{v.x, v.y, v.z, 0.0f};
    p.velocity = qx::Vector3{w.x, w.y, w.z} + emitterVelocitySmoothed * inheritEmitterVelocity;
    p.color = initialColor;
    p.size = initialSize;
    p.rotation = Random::Range(0.0f, kTwoPi);
    p.particleIndex = totalParticlesSpawnedCount;
    return p;
}

void ParticleEmitter::UpdateParticle(Particle& p, float dt) const
{
    p.lifetime += dt;
    // A particle at its end keeps its last look and position until Update removes it. Returning
    // here also keeps a lifetime of 0 out of the division below.
    if (p.lifetime >= lifetime)
        return;
    const float t = p.lifetime / lifetime;
    const float s = speedMultiplierOverLifetime.Evaluate(t);
    const float y = velocityYOverLifeTime.Evaluate(t);
    // The speed curve scales only the particle's own velocity. The Y curve is added separately
    // along world up, whatever the emitter's rotation.
    p.position = p.position + p.velocity * (dt * s) + qx::Vector3{0.0f, y * dt, 0.0f};
    // Size and colour are rebuilt from the initial values on each call, so the multipliers do not
    // compound from tick to tick.
    p.size = initialSize * sizeMultiplierOverLifetime.Evaluate(t);
    const Color c = tintOverLifetime.Evaluate(t);
    p.color = c * initialColor;
    p.color.a = alphaMultiplierOverLifetime.Evaluate(t) * c.a * initialColor.a;

    gfx::HashMurmur2A hash;
    // Hashing the seed with the particle's index gives the same draws on every tick, so a particle
    // keeps its place between the two spin curves and its direction without storing either. It
    // also leaves the shared generator alone.
    hash.begin(static_cast<uint32_t>(randomSeed));
    hash.add(p.particleIndex);
    uint32_t h = hash.end();
    const float u1 = static_cast<float>(Shr3(h) & 0xFFFFu) / 65535.0f;
    const float rmin = rotationSpeedOverLifetimeMin.Evaluate(t);
    const float rmax = rotationSpeedOverLifetimeMax.Evaluate(t);
    // With curve values 1 and 3 and a draw of 0.25, the spin is 1 + 0.25 × 2 = 1.5 radians per
    // second.
    float r = rmin + std::min(u1, 1.0f) * (rmax - rmin);
    if (randomizeRotationSpeedDir)
    {
        const float u2 = static_cast<float>(Shr3(h) & 0xFFFFu) / 65535.0f;
        // The second draw continues from the state the first left in h; the lower half of its
        // range reverses the spin.
        if (!(u2 > 0.5f))
            r = -r;
    }
    p.rotation += dt * r;
}

void ParticleEmitter::Update()
{
    const float now = static_cast<float>(Now());
    const double step = Step();
    const qx::Matrix4 m = WorldMatrix();
    const qx::Vector4& t = m.GetColumn(3);
    const qx::Vector3 pos{t.x, t.y, t.z};
    // A zero step (time scale 0) measures no motion instead of 0/0.
    emitterVelocitySmoothed = step > 0.0 ? (pos - prevPos) * static_cast<float>(1.0 / step) : qx::Vector3{0.0f, 0.0f, 0.0f};
    prevPos = pos;

    const float e = emissionPerSecond;
    // Without a rate the clock simply follows the time, so raising the rate later releases no
    // backlog. The test also guards the divisions by e.
    if (e > 0.0f)
    {
        int32_t n = 0;
        float newClock = 0.0f;
        if (preWarmUp && particles.empty() && lastEmittedParticleTime >= now - lifetime)
        {
            // Pre-warming moves the clock back one lifetime, so the loop below fills a whole
            // life's worth of particles at staggered ages. A rate of 100 and a lifetime of 1 give
            // about 100 particles, which maxSpawnPerTick does not limit.
            lastEmittedParticleTime = now - lifetime;
            n = static_cast<int32_t>(std::trunc(e * (now - lastEmittedParticleTime)));
            newClock = lastEmittedParticleTime + static_cast<float>(n) / e;
        }
        else
        {
            const float backlog = std::trunc(e * (now - lastEmittedParticleTime));
            if (backlog > static_cast<float>(maxSpawnPerTick))
            {
                n = maxSpawnPerTick;
                // Jumping to now drops the rest of the backlog, so a long pause is not paid off
                // over the following ticks.
                newClock = now;
            }
            else
            {
                n = static_cast<int32_t>(backlog);
                // The clock advances only by the emissions made, carrying the fraction over. At
                // rate 100, with the clock at 2.0 and now at 2.035, the backlog 3.5 spawns 3 and
                // leaves the clock at 2.03.
                newClock = lastEmittedParticleTime + static_cast<float>(n) / e;
            }
        }
        for (int32_t i = 1; i <= n; ++i)
        {
            // Each particle is aged from its own emission moment; in that example the ages are
            // 0.025, 0.015 and 0.005 s.
            const float age = (now - lastEmittedParticleTime) - static_cast<float>(i) / e;
            Particle& p = SpawnParticle();
            UpdateParticle(p, age);
        }
        // Written only after the loop, because the ages above are measured from the old clock.
        lastEmittedParticleTime = newClock;
    }
    else
        lastEmittedParticleTime = now;

    const float dt = static_cast<float>(step);
    for (size_t i = 0; i < particles.size();)
    {
        UpdateParticle(particles[i], dt);
        if (particles[i].lifetime > lifetime)
        {
            // The last particle fills the gap, so removal is cheap but array order is not kept.
            // The index stays put so that the particle moved in gets its update too.
            particles[i] = particles.back();
            particles.pop_back();
        }
        else
            ++i;
    }
}

AABB ParticleEmitter::ComputeMaximumLocalAABB() const
{
    AABB start;
    if (sourceType == ParticleEmitterSourceType::Point)
        start = AABB({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    else if (sourceType == ParticleEmitterSourceType::Rectangle)
        start = AABB({-sourceSizeA * 0.5f, 0.0f, -sourceSizeB * 0.5f}, {sourceSizeA * 0.5f, 0.0f, sourceSizeB * 0.5f});

    float travel = -FLT_MAX;
    float sum = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        sum += speedMultiplierOverLifetime.Evaluate(static_cast<float>(i) * 0.01f) * 0.01f;
        // The largest distance from the start counts, not the final one, since a speed curve that
        // turns negative brings particles back. A constant speed of 1 gives a travel of about 1,
        // later multiplied by the lifetime.
        travel = std::max(travel, std::fabs(sum));
    }

    AABB up({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Transform> transform = go ? go->transform() : nullptr;
    if (!velocityYOverLifeTime.keyValues.empty() && transform)
    {
        up = AABB();
        float s = 0.0f, least = FLT_MAX, greatest = -FLT_MAX;
        for (int k = 0; k < 100; ++k)
        {
            s += velocityYOverLifeTime.Evaluate(static_cast<float>(k) * 0.01f) * 0.01f;
            least = std::min(least, s);
            greatest = std::max(greatest, s);
        }
        // The Y curve acts along world up, so its lowest and highest running sums are turned into
        // local directions before they widen the box.
        const qx::Matrix4 inv = transform->GetMatrix().Inverse();
        const qx::Vector4 a = inv * qx::Vector4{0.0f, least, 0.0f, 0.0f};
        const qx::Vector4 b = inv * qx::Vector4{0.0f, greatest, 0.0f, 0.0f};
        up.Expand(qx::Vector3{a.x, a.y, a.z});
        up.Expand(qx::Vector3{b.x, b.y, b.z});
    }

    float z = initialSize * sizeMultiplierOverLifetime.Evaluate(0.0f);
    // The curve is linear between keys and flat outside them, so its maximum lies on a key and
    // checking the keys is enough.
    for (const FloatCurveKeyValue& key : sizeMultiplierOverLifetime.keyValues)
        z = std::max(initialSize * key.value, z);
    if (sizeMultiplierOverLifetime.keyValues.empty())
        z = 0.0f;

    const qx::Vector3& mean = initialVelocity.mean;
    const float r = initialVelocity.randomness;
    const qx::Vector3 vmin{(mean.x - r) * travel, (mean.y - r) * travel, (mean.z - r) * travel};
    const qx::Vector3 vmax{(mean.x + r) * travel, (mean.y + r) * travel, (mean.z + r) * travel};
    const float life = lifetime;
    AABB result;
    // Clamping against 0 keeps the source itself inside the box. For a point source with mean Y
    // velocity 3, randomness 1, travel 1, lifetime 2, size 0.5 and no Y curve, y runs from 0 - 0.5
    // to 2 × 4 + 0.5, that is -0.5 to 8.5.
    result.min = {start.min.x + std::min(0.0f, life * (vmin.x + up.min.x)) - z,
                  start.min.y + std::min(0.0f, life * (vmin.y + up.min.y)) - z,
                  start.min.z + std::min(0.0f, life * (vmin.z + up.min.z)) - z};
    result.max = {start.max.x + std::max(0.0f, life * (vmax.x + up.max.x)) + z,
                  start.max.y + std::max(0.0f, life * (vmax.y + up.max.y)) + z,
                  start.max.z + std::max(0.0f, life * (vmax.z + up.max.z)) + z};
    return result;
}

AABB ParticleEmitter::GetCachedMaximumLocalAABB()
{
    // The stored box reflects the settings and the object's transform at the first call.
    if (!cachedMaximumLocalAABB)
        cachedMaximumLocalAABB = ComputeMaximumLocalAABB();
    return *cachedMaximumLocalAABB;
}

AABB ParticleEmitter::ComputeCurrentLocalAABB() const
{
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Transform> transform = go ? go->transform() : nullptr;
    if (particles.empty() || !transform)
        return AABB({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    const qx::Matrix4 inv = transform->GetMatrix().Inverse();
    AABB box;
    for (const Particle& p : particles)
    {
        // Particles live in world space, so each centre is brought into local space before the box
        // grows by the particle's size on every side.
        const qx::Vector3 c = inv * p.position;
        const qx::Vector3 ext{p.size, p.size, p.size};
        box.Expand(c - ext);
        box.Expand(c + ext);
    }
    return box;
}

void ParticleEmitterRoot::Reset()
{
    // The lambda calls itself for the children, which is why it is held in a named std::function.
    // The null check also covers a root without an object.
    const std::function<void(const std::shared_ptr<GameObject>&)> visit = [&](const std::shared_ptr<GameObject>& go) {
        if (!go)
            return;
        if (const std::shared_ptr<ParticleEmitter> emitter = go->GetComponent<ParticleEmitter>())
            emitter->Reset();
        for (const std::shared_ptr<GameObject>& child : go->GetDirectChildren())
            visit(child);
    };
    visit(gameObject());
}

REFLECT_BEGIN(ParticleEmitter)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
// Only settings are reflected; the live particles, emission clock, seed, spawn count and cached
// box are runtime state and are left out.
REFLECT_FIELD(preWarmUp);
REFLECT_FIELD(sourceType);
REFLECT_FIELD(sourceSizeA);
REFLECT_FIELD(sourceSizeB);
REFLECT_FIELD(lifetime);
REFLECT_FIELD(initialVelocity);
REFLECT_FIELD(initialColor);
REFLECT_FIELD(initialBurst);
REFLECT_FIELD(emissionPerSecond);
REFLECT_FIELD(initialSize);
REFLECT_FIELD(material);
REFLECT_FIELD(sizeMultiplierOverLifetime, CurveRange());
REFLECT_FIELD(speedMultiplierOverLifetime, CurveRange());
REFLECT_FIELD(rotationSpeedOverLifetimeMin, CurveRange());
REFLECT_FIELD(rotationSpeedOverLifetimeMax, CurveRange());
REFLECT_FIELD(alphaMultiplierOverLifetime, CurveRange());
REFLECT_FIELD(velocityYOverLifeTime, CurveRange());
REFLECT_FIELD(randomizeRotationSpeedDir);
REFLECT_FIELD(tintOverLifetime);
REFLECT_FIELD(inheritEmitterVelocity);
REFLECT_FIELD(subdivideParticleQuad);
REFLECT_METHOD(Reset).AddAttribute<EditorButtonAttribute>("Reset");
REFLECT_END()

REFLECT_BEGIN(ParticleEmitterRoot)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_METHOD(Reset).AddAttribute<EditorButtonAttribute>("Reset");
REFLECT_END()

REGISTER_REFLECTED_TYPE(ParticleEmitterSourceType)
