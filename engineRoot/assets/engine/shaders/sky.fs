// The sky fragment stage. uparam_skyboxSettings.x is the environment's sky type: 3 (Gradient)
// blends from the ground colour below the horizon to the sky colour above it; the others
// (Cubemap is 1) sample the environment cubemap (s_reflectionProbe).
#include "common.sh"

uniform samplerCube s_reflectionProbe;
uniform vec4 uparam_skyboxSettings;
uniform vec4 u_skyboxColor;
uniform vec4 u_groundboxColor;

void main()
{
    vec3 dir = normalize(v_skyDir);
    if (uparam_skyboxSettings.x < 2.5)
    {
        o_color = vec4(texture(s_reflectionProbe, dir).rgb, 1.0);
        return;
    }
    float t = smoothstep(-0.05, 0.05, dir.y);
    o_color = vec4(mix(u_groundboxColor.rgb, u_skyboxColor.rgb, t), 1.0);
}
