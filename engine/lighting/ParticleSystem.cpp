// The particle system: the registered emitters of one scene.

#include "lighting/ParticleSystem.h"

#include "lighting/ParticleEmitter.h"

#include <algorithm>

static SceneSystemRegistrator<ParticleSystem> particleSystemRegistrator("ParticleSystem");

void ParticleSystem::Add(ParticleEmitter* emitter)
{
    if (emitter && std::find(emitters.begin(), emitters.end(), emitter) == emitters.end())
        emitters.push_back(emitter);
}

void ParticleSystem::Remove(ParticleEmitter* emitter)
{
    const auto it = std::find(emitters.begin(), emitters.end(), emitter);
    if (it == emitters.end())
        return;
    *it = emitters.back();
    emitters.pop_back();
}

REFLECT_BEGIN(ParticleSystem)
REFLECT_END()
