// The clustered point and spot lights of a view. The screen is cut into 16 × 8 tiles; the
// index texture (slot 6, 1024 texels a row, four bytes each) starts with one entry per tile
// (x · 8 + y): the offset of its items (two bytes), its light count and its decal count; the
// items that follow name a light record (two bytes) and its kind. The light texture (slot 7)
// holds four texels per record: position and radius, colour times intensity and the inverse
// half cone width, direction and half inner cone angle (100 for a point light), padding.
#pragma once
#include "common.sh"

uniform usampler2D s_texClusterAndItems;
uniform sampler2D s_texLightParams;

#define QX_CLUSTER_WIDTH 16
#define QX_CLUSTER_HEIGHT 8
#define QX_ITEMS_DIV 1024

#if QX_SHADER_TYPE_FRAGMENT
uvec4 ClusterEntry(int index)
{
    return texelFetch(s_texClusterAndItems, ivec2(index % QX_ITEMS_DIV, index / QX_ITEMS_DIV), 0);
}

// The light arriving at worldPos from the point and spot lights of the tile under ndc, each
// given to shade(direction to the light, colour × attenuation).
#define QX_FOR_EACH_CLUSTERED_LIGHT(ndc, worldPos, lightDirOut, radianceOut, body)                                      \
    {                                                                                                                  \
        ivec2 tileXY = clamp(ivec2(floor((ndc + 1.0) * 0.5 * vec2(QX_CLUSTER_WIDTH, QX_CLUSTER_HEIGHT))), ivec2(0),       \
                             ivec2(QX_CLUSTER_WIDTH - 1, QX_CLUSTER_HEIGHT - 1));                                        \
        uvec4 tile = ClusterEntry(tileXY.x * QX_CLUSTER_HEIGHT + tileXY.y);                                             \
        int first = int(tile.x | (tile.y << 8u));                                                                      \
        int count = int(tile.z);                                                                                       \
        for (int item = 0; item < count; ++item)                                                                       \
        {                                                                                                              \
            uvec4 entry = ClusterEntry(first + item);                                                                  \
            int record = int(entry.x | (entry.y << 8u)) * 4;                                                           \
            vec4 posRadius = texelFetch(s_texLightParams, ivec2(record, 0), 0);                                         \
            vec4 colorCone = texelFetch(s_texLightParams, ivec2(record + 1, 0), 0);                                     \
            vec4 dirInner = texelFetch(s_texLightParams, ivec2(record + 2, 0), 0);                                      \
            vec3 toLight = posRadius.xyz - worldPos;                                                                   \
            float distance = length(toLight);                                                                          \
            if (distance >= posRadius.w || posRadius.w <= 0.0)                                                         \
                continue;                                                                                              \
            lightDirOut = toLight / max(distance, 1e-4);                                                               \
            float falloff = clamp(1.0 - (distance * distance) / (posRadius.w * posRadius.w), 0.0, 1.0);                \
            float attenuation = falloff * falloff;                                                                     \
            if (dirInner.w < QX_PI)                                                                                    \
            {                                                                                                          \
                float angle = acos(clamp(dot(-lightDirOut, normalize(dirInner.xyz)), -1.0, 1.0));                      \
                attenuation *= clamp(1.0 - (angle - dirInner.w) * colorCone.w, 0.0, 1.0);                              \
            }                                                                                                          \
            radianceOut = colorCone.rgb * attenuation;                                                                 \
            body                                                                                                       \
        }                                                                                                              \
    }
#endif
