// The shader asset's reflected type.

#include "render/Shader.h"

REFLECT_BEGIN(Shader)
REFLECT_END()
