// The fragment stage of the renderer's debug views, drawn in place of the main mesh shader
// while a debug view is on (the default assets' debug preset). u_debugShaderParams.x is the
// view (RenderDebugDrawType), y the alpha of the overdraw view:
//   1 albedo, 2 the shading normal (normal map applied) and 12 the mesh's own normal, both as
//   0.5 + 0.5 × n; 3 metallic and 4 roughness as grey; 5 the scene's ambient occlusion; 6 the
//   lit share of the directional light's shadows; 7 overdraw (every drawn layer blends a warm
//   colour in at the view's alpha); 8 the directional shadow coordinate of the first cascade
//   holding the point (xy in red and green, the cascade in blue: 0.25 per cascade, black
//   outside every cascade); 10 the light of the probe field; 11 that light on the albedo (the
//   indirect light alone); any other value the texture coordinate.
#include "common.sh"
#include "material.sh"
#include "lighting.sh"

uniform sampler2D sparam_normalTexture;
uniform sampler2D s_texSceneAO;
uniform vec4 u_debugShaderParams;

#include "shadows.sh"
#include "environment.sh"

// The cascade's texture coordinate and number (from 1) of a world point, or zero outside every
// cascade of the view.
vec3 ShadowCoordinate(vec3 worldPos)
{
    float dist = length(worldPos - u_cameraPosForShadows.xyz);
    for (int i = 0; i < QX_SHADOW_REGIONS; ++i)
    {
        vec4 params = u_shadowmapParams[i];
        if (u_shadowmapOffsetSizes[i].z <= 0.0 || dist < params.y || dist > params.z)
            continue;
        vec4 coord = u_shadowmapMatrices[i] * vec4(worldPos, 1.0);
        return vec3(clamp(coord.xy / coord.w, 0.0, 1.0), float(i + 1) * 0.25);
    }
    return vec3(0.0);
}

void main()
{
    LodCrossFade(v_lodFade);
    vec4 albedo = MaterialAlbedo(v_texcoord0);
#if ALPHA_BLEND
    if (albedo.a <= 0.0)
        discard;
#endif
    vec3 meshNormal = normalize(v_normal);
    vec3 normal = MaterialNormal(sparam_normalTexture, v_texcoord0, meshNormal, v_tangent, v_bitangent);
    int view = int(u_debugShaderParams.x + 0.5);
    vec3 color;
    float alpha = 1.0;
    if (view == 1)
        color = albedo.rgb;
    else if (view == 2)
        color = normal * 0.5 + 0.5;
    else if (view == 3)
        color = vec3(clamp(uparam_metallicRoughnessMult.x, 0.0, 1.0));
    else if (view == 4)
        color = vec3(clamp(uparam_metallicRoughnessMult.y, 0.0, 1.0));
    else if (view == 5)
        color = vec3(texture(s_texSceneAO, gl_FragCoord.xy * u_viewTexel.xy).r);
    else if (view == 6)
        color = vec3(DirectionalShadow(v_worldPos, meshNormal));
    else if (view == 7)
    {
        color = vec3(1.0, 0.5, 0.1);
        alpha = u_debugShaderParams.y;
    }
    else if (view == 8)
        color = ShadowCoordinate(v_worldPos);
    else if (view == 10)
        color = AmbientLight(v_worldPos, normal);
    else if (view == 11)
        color = albedo.rgb * AmbientLight(v_worldPos, normal);
    else if (view == 12)
        color = meshNormal * 0.5 + 0.5;
    else
        color = vec3(v_texcoord0, 0.0);
    o_color = vec4(color, alpha);
}
