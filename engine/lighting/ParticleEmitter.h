#pragma once
// ParticleEmitter: the component that owns and simulates one stream of camera-facing
// particles in world space. It emits at a rate, in a burst when first enabled and optionally
// pre-warmed, from a point or a rectangle on its object, and moves, scales, tints, fades and
// spins each particle over its life through its curves. Every enabled emitter registers with
// its scene's ParticleSystem, which draws it.
//
// The emitter reads its clock through ParticleEmitterClock: the global Time by default, any
// other clock when one is set (tests, tools).

#include "lighting/ParticleCurves.h"
#include "math/AABB.h"
#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "mesh/Material.h"
#include "scene/Component.h"

#include <cstdint>
#include <optional>
#include <vector>

enum class ParticleEmitterSourceType : int32_t
{
    Point = 0,
    Rectangle = 1,
    Count = 2,
};
REFLECT_ENUM(ParticleEmitterSourceType, "ParticleEmitterSourceType", Point, Rectangle)

/// Where an emitter reads the time: simulated seconds and the fixed step.
class ParticleEmitterClock
{
public:
    virtual ~ParticleEmitterClock() = default;
    virtual double time() const = 0;
    virtual double deltaTime() const = 0;
};

class ParticleEmitter : public Component
{
    REFLECTED_CLASS(ParticleEmitter, Component)

public:
    struct Particle
    {
        qx::Vector3 position = {0.0f, 0.0f, 0.0f};
        float rotation = 0.0f;
        qx::Vector3 velocity = {0.0f, 0.0f, 0.0f};
        Color color = {0.0f, 0.0f, 0.0f, 0.0f};
        float size = 0.0f;
        float lifetime = 0.0f; ///< Age in seconds.
        int32_t particleIndex = 0;
    };

    /// The most particles one tick spawns outside a pre-warm.
    static constexpr int32_t maxSpawnPerTick = 1000;

    void Update() override;
    /// Registers with the scene's particle system; fires the burst when never emitted.
    void OnEnable() override;
    /// Unregisters; particles and clocks stay.
    void OnDisable() override;
    /// Queues the source rectangle's box for debug drawing (rectangle sources only).
    void OnDrawGizmos() override;

    /// Restarts the emitter: no particles, clock back to 0; an enabled one re-registers and bursts.
    void Reset();
    /// Appends a particle born now at the source.
    Particle& SpawnParticle();
    /// Advances one particle by dt seconds.
    void UpdateParticle(Particle& p, float dt) const;
    /// Worst-case box of every particle this emitter can make, in its object's local space.
    AABB ComputeMaximumLocalAABB() const;
    /// ComputeMaximumLocalAABB, computed once.
    AABB GetCachedMaximumLocalAABB();
    /// Box around the live particles in the object's local space; zero box without any.
    AABB ComputeCurrentLocalAABB() const;
    int32_t GetTotalParticlesSpawnedCount() const { return totalParticlesSpawnedCount; }

    /// The clock in use: the set one, else the global Time.
    double Now() const;
    double Step() const;

    std::vector<Particle> particles;
    std::shared_ptr<Material> material;
    bool preWarmUp = false;
    ParticleEmitterSourceType sourceType = ParticleEmitterSourceType::Point;
    float sourceSizeA = 0.0f;
    float sourceSizeB = 0.0f;
    float initialBurst = 0.0f;
    float emissionPerSecond = 100.0f;
    float lifetime = 1.0f;
    RandomDistributionVector3 initialVelocity;
    Color initialColor = Colors::white;
    float initialSize = 1.0f;
    qx::Vector3 prevPos = {0.0f, 0.0f, 0.0f};
    FloatCurve sizeMultiplierOverLifetime{1.0f, 1.0f};
    FloatCurve alphaMultiplierOverLifetime{1.0f, 1.0f};
    FloatCurve speedMultiplierOverLifetime{1.0f, 1.0f};
    FloatCurve rotationSpeedOverLifetimeMin{0.0f, 0.0f};
    FloatCurve rotationSpeedOverLifetimeMax{0.0f, 0.0f};
    FloatCurve velocityYOverLifeTime{0.0f, 0.0f};
    ColorCurve tintOverLifetime;
    bool randomizeRotationSpeedDir = true;
    float inheritEmitterVelocity = 0.0f;
    qx::Vector3 emitterVelocitySmoothed = {0.0f, 0.0f, 0.0f};
    bool subdivideParticleQuad = false;
    float lastEmittedParticleTime = 0.0f;
    int32_t totalParticlesSpawnedCount = 0;
    int32_t randomSeed = 0;
    std::optional<AABB> cachedMaximumLocalAABB;

    /// Not owned; null reads the global Time.
    const ParticleEmitterClock* clock = nullptr;

private:
    qx::Matrix4 WorldMatrix() const;
    /// Spawns ceil(initialBurst) particles, each advanced by 0 s.
    void FireBurst();
};

/// Restarts every emitter on its object and below it.
class ParticleEmitterRoot : public Component
{
    REFLECTED_CLASS(ParticleEmitterRoot, Component)

public:
    void Reset();
};
