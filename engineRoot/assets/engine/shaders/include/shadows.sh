// Shadow lookups in the shadow-map atlas. Every cascade of every shadowed light owns a region
// of one depth texture; per region the renderer sends its UV offset and size (size 0: no
// shadow), the world → region texture matrix and packed parameters: x two half floats (depth
// and world units per texel), y and z the distance range the cascade covers, w two half floats
// (blend distances at its start and end). u_shadowParams holds the depth bias, the texel size
// of the atlas, the normal offset and the filtering type (0 hard, 1 four taps, 2 nine taps).
#pragma once
#include "common.sh"

#define QX_SHADOW_REGIONS 8

uniform vec4 u_shadowmapOffsetSizes[QX_SHADOW_REGIONS];
uniform vec4 u_shadowmapParams[QX_SHADOW_REGIONS];
uniform mat4 u_shadowmapMatrices[QX_SHADOW_REGIONS];
uniform vec4 u_shadowParams;
uniform vec4 u_cameraPosForShadows;
uniform sampler2DShadow s_shadowMap;

#if QX_SHADER_TYPE_FRAGMENT
// The lit share (0 shadowed, 1 lit) of one region at a world position.
float ShadowRegionLookup(int region, vec3 worldPos, vec3 normal)
{
    vec4 offsetSize = u_shadowmapOffsetSizes[region];
    vec4 params = u_shadowmapParams[region];
    vec2 texelScales = unpackHalf2x16(floatBitsToUint(params.x));
    int type = int(u_shadowParams.w + 0.5);
    // A surface turned away from the light's axis covers few texels of the map, and a filter tap
    // one texel aside reads the depth of a neighbouring surface (or of this one, further along
    // its slope): without care, lit faces shadow themselves in blotches. The lookup moves off
    // the surface along its normal, by the filter's reach plus one texel, scaled by how far the
    // surface leans from facing the light; the settings' normal offset comes on top. The light
    // travels along the region matrix's depth row (the map is orthographic).
    mat4 toRegion = u_shadowmapMatrices[region];
    vec3 depthAxis = vec3(toRegion[0][2], toRegion[1][2], toRegion[2][2]);
    float facing = clamp(-dot(normal, depthAxis) * inversesqrt(max(dot(depthAxis, depthAxis), 1e-20)), 0.0, 1.0);
    float reach = type == 0 ? 0.5 : (type == 1 ? 1.0 : 1.5);
    float worldTexel = 2.0 * texelScales.y;
    float normalOffset = worldTexel * (reach + 1.0) * (1.0 - facing) + u_shadowParams.z * texelScales.y;
    vec3 offsetPos = worldPos + normal * normalOffset;
    vec4 coord = toRegion * vec4(offsetPos, 1.0);
    coord.xyz /= coord.w;
    if (any(lessThan(coord.xy, vec2(0.0))) || any(greaterThan(coord.xy, vec2(1.0))) || coord.z >= 1.0)
        return 1.0;
    float depth = coord.z - u_shadowParams.x * texelScales.x;
    vec2 uv = offsetSize.xy + coord.xy * offsetSize.zw;
    vec2 uvMin = offsetSize.xy;
    vec2 uvMax = offsetSize.xy + offsetSize.zw - u_shadowParams.yy;
    float texel = u_shadowParams.y;
    if (type == 0)
        return texture(s_shadowMap, vec3(clamp(uv, uvMin, uvMax), depth));
    // Four taps (2 × 2) or nine (3 × 3) around the position.
    int first = type == 1 ? 0 : -1;
    float sum = 0.0;
    float count = 0.0;
    for (int y = first; y <= 1; ++y)
    {
        for (int x = first; x <= 1; ++x)
        {
            vec2 tap = clamp(uv + vec2(float(x), float(y)) * texel, uvMin, uvMax);
            sum += texture(s_shadowMap, vec3(tap, depth));
            count += 1.0;
        }
    }
    return sum / count;
}

// The lit share of the view's directional light at a world position: every enabled region
// whose distance range holds the position takes part (static and dynamic maps of one light
// cover the same range), the darkest wins; the far end of a cascade fades out.
float DirectionalShadow(vec3 worldPos, vec3 normal)
{
    float dist = length(worldPos - u_cameraPosForShadows.xyz);
    float lit = 1.0;
    for (int i = 0; i < QX_SHADOW_REGIONS; ++i)
    {
        vec4 offsetSize = u_shadowmapOffsetSizes[i];
        if (offsetSize.z <= 0.0)
            continue;
        vec4 params = u_shadowmapParams[i];
        if (dist < params.y || dist > params.z)
            continue;
        vec2 blend = unpackHalf2x16(floatBitsToUint(params.w));
        float fade = clamp((params.z - dist) / max(blend.y, 1e-3), 0.0, 1.0);
        lit = min(lit, mix(1.0, ShadowRegionLookup(i, worldPos, normal), fade));
    }
    return lit;
}
#endif
