// Coverage glyphs: the vertex colour with its alpha times the glyph's coverage.
#include "font_common.sh"

layout(location = 0) out vec4 o_color;

void main()
{
    o_color = vec4(v_color0.rgb, v_color0.a * AtlasChannel(v_texcoord0));
}
