// The ImGui fragment stage: the vertex colour times the texture (s_tex) at the mip level
// u_imageLodEnabled.x.
#include "common.sh"

uniform sampler2D s_tex;
uniform vec4 u_imageLodEnabled;

void main()
{
    o_color = v_color0 * textureLod(s_tex, v_texcoord0, u_imageLodEnabled.x);
}
