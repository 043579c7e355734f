// The type object of AbstractClassAttribute.

#include "scene/AbstractClassAttribute.h"

#include "reflection/Reflection.h"

REFLECT_BEGIN(AbstractClassAttribute)
REFLECT_END()
