#pragma once
// PhysicsWorld: the physics simulation of one scene, a scene system that steps the scene's
// bodies in fixed ticks and answers its queries. The scene calls OnAfterSceneLoaded once its
// objects are in, so the world can optimise its broad phase. The physics subsystem is not
// part of this build: no PhysicsWorld is registered, so a scene has none and GetSystem finds
// none; scenes run without physics.

#include "core/System.h"

class PhysicsWorld : public SceneSystem<PhysicsWorld>
{
    REFLECTED_CLASS(PhysicsWorld)

public:
    /// Called by the scene after Init has taken every object in.
    void OnAfterSceneLoaded() override {}
};
