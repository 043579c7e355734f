// The clustered point and spot lights and the decals of a view. The screen is cut into 16 × 8
// tiles; the index texture (slot 6, 1024 texels a row, four bytes each) starts with one entry
// per tile (x · 8 + y): the offset of its items (two bytes), its light count and its decal
// count; the items that follow name a record (two bytes) and its kind, the tile's lights first,
// then its decals. The light texture (slot 7) holds four texels per record. A light: position
// and radius, colour times intensity and the inverse half cone width, direction and half inner
// cone angle (100 for a point light), padding. A decal: the three rows that map a world point
// into its box (the unit cube about the origin), then raw bits: the picture's offset and size
// in the atlases as two pairs of half floats, the decal's mask and, in the low byte, its alpha.
// The decal pictures lie at one place in both atlases: albedo with its coverage in alpha
// (slot 12, sRGB) and the PBR data, metallic in green and roughness in blue (slot 13).
#pragma once
#include "common.sh"

uniform usampler2D s_texClusterAndItems;
uniform sampler2D s_texLightParams;
uniform sampler2D s_texDecalsAlbedo;
uniform sampler2D s_texDecalsPbr;

#define QX_CLUSTER_WIDTH 16
#define QX_CLUSTER_HEIGHT 8
#define QX_ITEMS_DIV 1024

#if QX_SHADER_TYPE_FRAGMENT
uvec4 ClusterEntry(int index)
{
    return texelFetch(s_texClusterAndItems, ivec2(index % QX_ITEMS_DIV, index / QX_ITEMS_DIV), 0);
}

// The entry of the tile under ndc.
uvec4 ClusterTile(vec2 ndc)
{
    ivec2 tileXY = clamp(ivec2(floor((ndc + 1.0) * 0.5 * vec2(QX_CLUSTER_WIDTH, QX_CLUSTER_HEIGHT))), ivec2(0),
                         ivec2(QX_CLUSTER_WIDTH - 1, QX_CLUSTER_HEIGHT - 1));
    return ClusterEntry(tileXY.x * QX_CLUSTER_HEIGHT + tileXY.y);
}

// Lays the decals of the tile under ndc over a surface point, in list order: where worldPos
// lies in a decal's box, the picture under it (projected along the box's z axis, its top at
// +y) covers albedo, metallic and roughness by the decal's alpha times the picture's alpha. A
// surface whose mask shares a bit with the decal's mask is left alone, and so is every surface
// by a decal whose picture has no place in the atlases.
void ApplyClusteredDecals(vec2 ndc, vec3 worldPos, uint surfaceMask, inout vec3 albedo, inout float metallic, inout float roughness)
{
    uvec4 tile = ClusterTile(ndc);
    int first = int(tile.x | (tile.y << 8u)) + int(tile.z);
    int count = int(tile.w);
    vec4 point = vec4(worldPos, 1.0);
    vec2 atlasTexel = 1.0 / vec2(max(textureSize(s_texDecalsAlbedo, 0), ivec2(1)));
    for (int item = 0; item < count; ++item)
    {
        uvec4 entry = ClusterEntry(first + item);
        int record = int(entry.x | (entry.y << 8u)) * 4;
        uvec4 bits = floatBitsToUint(texelFetch(s_texLightParams, ivec2(record + 3, 0), 0));
        if ((bits.z & surfaceMask) != 0u)
            continue;
        vec3 local = vec3(dot(texelFetch(s_texLightParams, ivec2(record, 0), 0), point),
                          dot(texelFetch(s_texLightParams, ivec2(record + 1, 0), 0), point),
                          dot(texelFetch(s_texLightParams, ivec2(record + 2, 0), 0), point));
        vec2 offset = unpackHalf2x16(bits.x);
        vec2 size = unpackHalf2x16(bits.y);
        if (any(greaterThan(abs(local), vec3(0.5))) || size.x <= 0.0 || size.y <= 0.0)
            continue;
        // The offset is the centre of the picture's first texel: from there to its last one.
        vec2 uv = offset + vec2(local.x + 0.5, 0.5 - local.y) * max(size - atlasTexel, vec2(0.0));
        vec4 picture = textureLod(s_texDecalsAlbedo, uv, 0.0);
        vec4 pbr = textureLod(s_texDecalsPbr, uv, 0.0);
        float cover = float(bits.w & 0xFFu) / 255.0 * picture.a;
        albedo = mix(albedo, picture.rgb, cover);
        metallic = mix(metallic, pbr.g, cover);
        roughness = mix(roughness, pbr.b, cover);
    }
}

// The light arriving at worldPos from the point and spot lights of the tile under ndc, each
// given to shade(direction to the light, colour × attenuation).
#define QX_FOR_EACH_CLUSTERED_LIGHT(ndc, worldPos, lightDirOut, radianceOut, body)                                      \
    {                                                                                                                  \
        uvec4 tile = ClusterTile(ndc);                                                                                 \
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
