// The type object of the scene environment.

#include "scene/SceneEnvironment.h"

REGISTER_REFLECTED_TYPE(SkyboxType)

REFLECT_BEGIN(SceneEnvironment)
REFLECT_FIELD(skyboxColor);
REFLECT_FIELD(groundColor);
REFLECT_FIELD(skyboxType);
REFLECT_FIELD(exposure);
REFLECT_FIELD(acesMixFactor);
REFLECT_END()
