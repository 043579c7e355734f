// The public parameters of the engine's mesh materials (set per material, baked once) and
// the renderer-wide uniforms the mesh passes read.
#pragma once
#include "common.sh"

// x: metallic, y: roughness, z: alpha hint (0.5 when the material blends), w: 1 for
// two-channel (ASTC) normal maps.
uniform vec4 uparam_albedoTint;
uniform vec4 uparam_metallicRoughnessMult;
uniform vec4 uparam_emissiveColor;
uniform sampler2D sparam_albedoTexture;

#if QX_SHADER_TYPE_FRAGMENT
vec4 MaterialAlbedo(vec2 uv)
{
    return texture(sparam_albedoTexture, uv) * uparam_albedoTint;
}
#endif
