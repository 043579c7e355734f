// The type object of the per-scene physics world.

#include "Physics/PhysicsWorld.h"

REFLECT_BEGIN(PhysicsWorld)
REFLECT_END()
