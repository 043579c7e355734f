// The render preset's reflected type, and the shader quality enum it and the settings use.

#include "render/RenderPreset.h"

REFLECT_BEGIN(RenderPreset)
REFLECT_FIELD(mainReplacementShader);
REFLECT_FIELD(particlesReplacementShader);
REFLECT_FIELD(hasShadows);
REFLECT_FIELD(hasSSAO);
REFLECT_FIELD(hasZPrepass);
REFLECT_FIELD(disablePostProcess);
REFLECT_FIELD(resolutionScale);
REFLECT_END()
REGISTER_REFLECTED_TYPE(ShaderQuality)
