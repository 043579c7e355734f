// The fragment stage of the default PBR shader: albedo texture times tint, an optional
// normal map, the decals of the pixel's tile over albedo, metallic and roughness, the view's
// directional light with GGX specular and its cascaded shadows, the clustered point and spot
// lights, ambient light from the probe field and reflections from the reflection probe (both
// darkened by the scene's ambient occlusion), emission and height fog.
// The HasAlpha variant (ALPHA_BLEND) keeps the albedo's alpha for blending; the Default one
// writes opaque pixels. A mesh renderer between two levels of detail is dithered by its LOD
// cross-fade (include/common.sh).
#include "common.sh"
#include "material.sh"
#include "lighting.sh"

// The material's samplers come first: they take stages 0 up in declaration order, below the
// stages of the pass textures (4 to 13) the includes below declare.
uniform sampler2D sparam_normalTexture;
uniform vec4 u_color;
// The scene's ambient occlusion (slot 10; white when no SSAO ran), over the view's pixels.
uniform sampler2D s_texSceneAO;

#include "shadows.sh"
#include "clusteredLights.sh"
#include "environment.sh"

void main()
{
    LodCrossFade(v_lodFade);
    vec4 albedo = MaterialAlbedo(v_texcoord0);
#if ALPHA_BLEND
    if (albedo.a <= 0.0)
        discard;
#endif
    vec3 normal = MaterialNormal(sparam_normalTexture, v_texcoord0, normalize(v_normal), v_tangent, v_bitangent);
    vec3 cameraPos = u_invView[3].xyz;
    vec3 viewDir = normalize(cameraPos - v_worldPos);
    vec4 clip = u_viewProj * vec4(v_worldPos, 1.0);
    vec2 ndc = clip.xy / max(abs(clip.w), 1e-6);
    float metallic = clamp(uparam_metallicRoughnessMult.x, 0.0, 1.0);
    float roughness = clamp(uparam_metallicRoughnessMult.y, 0.04, 1.0);
    ApplyClusteredDecals(ndc, v_worldPos, v_surfaceMask, albedo.rgb, metallic, roughness);
    metallic = clamp(metallic, 0.0, 1.0);
    roughness = clamp(roughness, 0.04, 1.0);
    vec3 color = DirectLight(albedo.rgb, metallic, roughness, normal, viewDir) * DirectionalShadow(v_worldPos, normalize(v_normal));

    vec3 pointDir = vec3(0.0, 0.0, 1.0);
    vec3 pointRadiance = vec3(0.0);
    QX_FOR_EACH_CLUSTERED_LIGHT(ndc, v_worldPos, pointDir, pointRadiance,
                                { color += ShadeLight(albedo.rgb, metallic, roughness, normal, viewDir, pointDir, pointRadiance); })

    vec3 f0 = mix(vec3(0.04), albedo.rgb, metallic);
    vec3 fresnel = FresnelSchlick(max(dot(normal, viewDir), 0.0), f0);
    float occlusion = texture(s_texSceneAO, gl_FragCoord.xy * u_viewTexel.xy).r;
    color += albedo.rgb * (1.0 - metallic) * AmbientLight(v_worldPos, normal) * occlusion;
    color += ReflectedLight(normal, viewDir, roughness) * fresnel * (1.0 - roughness) * occlusion;
    color += uparam_emissiveColor.rgb * EmissiveMultiplier();
    color = ApplyHeightFog(color, v_worldPos, cameraPos);
#if ALPHA_BLEND
    o_color = vec4(color, albedo.a);
#else
    o_color = vec4(color, 1.0);
#endif
}
