// The type object of the per-scene physics world.

#include "physics/PhysicsWorld.h"
#include "reflection/Reflection.h"

REFLECT_BEGIN(PhysicsWorld)
REFLECT_END()
