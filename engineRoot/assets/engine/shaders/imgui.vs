// The ImGui vertex stage over the render backend's vertex layout: a 2D position in pixels,
// a UV and a normalised RGBA colour.
#include "common.sh"

void main()
{
    gl_Position = u_viewProj * vec4(a_position.xy, 0.0, 1.0);
    v_texcoord0 = a_texcoord0;
    v_color0 = a_color0;
}
