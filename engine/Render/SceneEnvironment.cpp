// The type object of the scene environment.

#include "Render/SceneEnvironment.h"

REFLECT_BEGIN(SceneEnvironment)
REFLECT_END()
