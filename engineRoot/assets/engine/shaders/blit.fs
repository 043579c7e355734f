// Copies the texture on stage 0 (s_texColor).
#include "common.sh"

uniform sampler2D s_texColor;

void main()
{
    o_color = texture(s_texColor, v_texcoord0);
}
