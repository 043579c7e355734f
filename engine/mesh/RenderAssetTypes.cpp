// The field tables of the renderer's types that hold meshes and materials: the default render
// assets and the render debugging component. The renderer declares and registers them
// (render/RenderSettings.cpp); their fields need the complete mesh and material types,
// which come after the renderer, so the tables are built here.

#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "render/DefaultRenderAssets.h"
#include "render/RenderDebugging.h"
#include "render/RenderPreset.h"
#include "render/Shader.h"
#include "render/Texture.h"

// Registered with the renderer's types, in their order.
REFLECT_BEGIN_UNREGISTERED(DefaultRenderAssets)
REFLECT_FIELD(simpleBlitMat);
REFLECT_FIELD(whiteTexture);
REFLECT_FIELD(blueNoise);
REFLECT_FIELD(depthOnlyShaderDefault);
REFLECT_FIELD(defaultImguiShader);
REFLECT_FIELD(ssao);
REFLECT_FIELD(ssaoBlurX);
REFLECT_FIELD(ssaoBlurY);
REFLECT_FIELD(defaultPbrShader);
REFLECT_FIELD(debugPreset);
REFLECT_FIELD(uberPostProcess);
REFLECT_FIELD(unitCube);
REFLECT_FIELD(unitSphere);
REFLECT_FIELD(unitSplitFlippedSphere);
REFLECT_FIELD(defaultMaterial);
REFLECT_FIELD(mainShader);
REFLECT_FIELD(mainParticleShader);
REFLECT_FIELD(skyboxMesh);
REFLECT_FIELD(skyboxShader);
REFLECT_END()

// Registered with the renderer's types, in their order.
REFLECT_BEGIN_UNREGISTERED(RenderDebugging)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_FIELD(decalsAlbedo);
REFLECT_FIELD(decalsPbr);
REFLECT_FIELD(particlesCombinedMaterials);
REFLECT_END()
