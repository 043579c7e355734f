// The type object of the scene environment.

#include "scene/SceneEnvironment.h"

REFLECT_BEGIN(SceneEnvironment)
REFLECT_END()
