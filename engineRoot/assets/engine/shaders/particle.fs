// The particle fragment stage: the atlas picture times the particle's colour, plus the
// emitter's emissive colour, in linear space. With a depth-blending value above 0 the
// particle fades out where it comes within that distance (in view units) of the scene depth.
#include "common.sh"

uniform sampler2D sparam_albedoTexture;
uniform sampler2D sparam_emissiveTexture;
uniform vec4 uparam_emissiveColor;
uniform vec4 uparam_depthBlending;
uniform sampler2D s_texSceneDepth;

float ViewDepth(float deviceDepth)
{
    vec4 p = u_invProj * vec4(0.0, 0.0, deviceDepth * 2.0 - 1.0, 1.0);
    return abs(p.z / p.w);
}

void main()
{
    vec4 albedo = texture(sparam_albedoTexture, v_texcoord0) * v_color0;
    vec3 emissive = v_normal * uparam_emissiveColor.rgb * texture(sparam_emissiveTexture, v_texcoord0).rgb;
    float alpha = albedo.a;
    float depthBlending = v_tangent.x * uparam_depthBlending.x;
    if (depthBlending > 0.0)
    {
        vec2 screenUv = gl_FragCoord.xy * u_viewTexel.xy;
        float sceneDepth = ViewDepth(texture(s_texSceneDepth, screenUv).r);
        float particleDepth = ViewDepth(gl_FragCoord.z);
        alpha *= clamp((sceneDepth - particleDepth) / depthBlending, 0.0, 1.0);
    }
    if (alpha <= 0.0)
        discard;
    o_color = vec4(albedo.rgb + emissive, alpha);
}
