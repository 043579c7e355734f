// Type objects of the constraint base and the physics group root.

#include "physics/Constraint.h"
#include "physics/PhysicsGroupRoot.h"

REFLECT_BEGIN(Constraint)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()

REFLECT_BEGIN(PhysicsGroupRoot)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()
