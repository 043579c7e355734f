// Copies the texture on stage 0 (s_texColor) into the target, times the blit's tint (white
// unless the caller asks for another, as the texture packers do).
#include "common.sh"

uniform sampler2D s_texColor;
uniform vec4 u_tint;

void main()
{
    o_color = texture(s_texColor, v_texcoord0) * u_tint;
}
