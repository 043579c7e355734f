// The scene environment's terms of lit shading: diffuse ambient light from the baked probe
// field (or its fallback probe), specular reflections from the reflection probe, height fog
// and the emissive factor.
//
// u_envParams: [0] xyz the grid's corner, w the cell size; [1] x and y the index steps of a
// cell's x and y, z the width of one probe tile and w of one texel in texture coordinates;
// [2] x the intensity, y 1 to use the fallback probe, z the inverse cell size, w 1 when
// visibility data exist. u_shFallbackC holds the fallback probe's seven packed vectors.
// u_fogParams: [0] rgb the fog colour in ambient light, a the height fall-off; [1] x the
// density, y the height where the fall-off starts, z the emissive factor.
#pragma once
#include "common.sh"

uniform vec4 u_envParams[3];
uniform vec4 u_shFallbackC[7];
uniform vec4 u_fogParams[2];
uniform sampler2D s_texGIIrradiance;
uniform sampler2D s_texGIVisibility;
uniform samplerCube s_reflectionProbe;

#if QX_SHADER_TYPE_FRAGMENT
// Irradiance of the packed second-order probe in direction n, never negative.
vec3 EvaluatePackedSH(vec3 n)
{
    vec4 linear = vec4(n, 1.0);
    vec4 quadratic = vec4(n.x * n.y, n.y * n.z, n.z * n.z, n.x * n.z);
    float xxyy = n.x * n.x - n.y * n.y;
    vec3 c;
    c.r = dot(u_shFallbackC[0], linear) + dot(u_shFallbackC[3], quadratic) + u_shFallbackC[6].x * xxyy;
    c.g = dot(u_shFallbackC[1], linear) + dot(u_shFallbackC[4], quadratic) + u_shFallbackC[6].y * xxyy;
    c.b = dot(u_shFallbackC[2], linear) + dot(u_shFallbackC[5], quadratic) + u_shFallbackC[6].z * xxyy;
    return max(c, vec3(0.0));
}

// The octahedral position of a unit direction in [0, 1]².
vec2 OctahedralUV(vec3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    vec2 p = n.z >= 0.0 ? n.xy : (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return p * 0.5 + 0.5;
}

// The texture coordinates of direction n in the irradiance tile of the probe nearest to a world
// position (probes stand at the cell corners min + cell · cellSize): an octahedral map of the
// tile's inner 6 × 6 texels. The visibility texture has the same layout.
vec2 ProbeTileUV(vec3 worldPos, vec3 n)
{
    vec3 cell = floor((worldPos - u_envParams[0].xyz) * u_envParams[2].z + 0.5);
    float index = max(cell.x, 0.0) * u_envParams[1].x + max(cell.y, 0.0) * u_envParams[1].y + max(cell.z, 0.0);
    float tilesPerRow = max(floor(1.0 / max(u_envParams[1].z, 1e-6) + 0.5), 1.0);
    vec2 tile = vec2(mod(index, tilesPerRow), floor(index / tilesPerRow)) * u_envParams[1].z;
    vec2 inner = OctahedralUV(n) * (u_envParams[1].z - 2.0 * u_envParams[1].w) + u_envParams[1].w;
    return tile + inner;
}

// The linear irradiance stored at uv of the irradiance texture, whose colours are kept
// sRGB-encoded (and divided by the bake's multiplier, which the intensity holds).
vec3 ProbeIrradiance(vec2 uv)
{
    vec3 c = max(textureLod(s_texGIIrradiance, uv, 0.0).rgb, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

// Diffuse ambient light at a world position with normal n: the fallback probe, or the
// irradiance of the nearest probe of the grid.
vec3 AmbientLight(vec3 worldPos, vec3 n)
{
    if (u_envParams[2].y > 0.5)
        return EvaluatePackedSH(n) * u_envParams[2].x;
    return ProbeIrradiance(ProbeTileUV(worldPos, n)) * u_envParams[2].x;
}

// Specular light reflected from the reflection probe.
vec3 ReflectedLight(vec3 normal, vec3 viewDir, float roughness)
{
    vec3 dir = reflect(-viewDir, normal);
    float lod = roughness * float(textureQueryLevels(s_reflectionProbe) - 1);
    return textureLod(s_reflectionProbe, dir, lod).rgb;
}

// The colour seen through height fog from cameraPos to worldPos.
vec3 ApplyHeightFog(vec3 color, vec3 worldPos, vec3 cameraPos)
{
    float density = u_fogParams[1].x;
    if (density <= 0.0)
        return color;
    float falloff = u_fogParams[0].w;
    float distance = length(worldPos - cameraPos);
    float height = max(0.5 * (worldPos.y + cameraPos.y) - u_fogParams[1].y, 0.0);
    float amount = 1.0 - exp(-density * distance * exp(-falloff * height));
    return mix(color, u_fogParams[0].rgb, clamp(amount, 0.0, 1.0));
}

float EmissiveMultiplier() { return u_fogParams[1].z; }
#endif
