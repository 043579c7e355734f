// The type object of RequireComponentAttribute.

#include "scene/RequireComponentAttribute.h"

#include "reflection/Reflection.h"

REFLECT_BEGIN(RequireComponentAttribute)
REFLECT_END()
