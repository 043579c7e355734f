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

// The shading normal: the material's normal map (two-channel maps rebuild z) in the surface's
// tangent frame, or the surface normal where the map holds no vector. A material without a
// normal map samples the renderer's black fallback texture: x and y both near -1 lie outside
// the unit circle, so no real map holds them, and the surface normal is kept.
vec3 MaterialNormal(sampler2D normalTexture, vec2 uv, vec3 normal, vec3 tangent, vec3 bitangent)
{
    vec3 texel = texture(normalTexture, uv).xyz;
    if (max(texel.x, texel.y) < 0.01)
        return normal;
    vec3 mapped = texel * 2.0 - 1.0;
    if (uparam_metallicRoughnessMult.w > 0.5)
        mapped.z = sqrt(max(1.0 - dot(mapped.xy, mapped.xy), 0.0));
    if (dot(mapped, mapped) <= 1e-4)
        return normal;
    return normalize(mat3(normalize(tangent), normalize(bitangent), normal) * mapped);
}
#endif
