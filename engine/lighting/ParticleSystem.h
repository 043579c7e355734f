#pragma once
// ParticleSystem: the per-scene system that draws every enabled particle emitter of its scene.
// Emitters register while enabled (each at most once). The drawing side (combined materials,
// the albedo atlas, the dynamic buffers) waits for materials and the texture packer.

#include "core/System.h"

#include <vector>

class ParticleEmitter;

class ParticleSystem : public SceneSystem<ParticleSystem>
{
    REFLECTED_CLASS(ParticleSystem)

public:
    /// Registers emitter; a registered one stays once.
    void Add(ParticleEmitter* emitter);
    /// Moves the last entry into emitter's place; unknown emitters change nothing.
    void Remove(ParticleEmitter* emitter);

    std::vector<ParticleEmitter*> emitters;
};
