// The particle vertex stage: corners arrive in world space. Colour 1 (emissive colour and
// depth blending) rides in v_normal and v_tangent.x, which particles have no other use for.
#include "common.sh"

void main()
{
    gl_Position = u_viewProj * vec4(a_position, 1.0);
    v_worldPos = a_position;
    v_texcoord0 = a_texcoord0;
    v_color0 = a_color0;
    v_normal = a_color1.rgb;
    v_tangent = vec3(a_color1.a, 0.0, 0.0);
}
