// The fragment stage of the depth-only passes: writes only depth. The HasAlpha variant
// (ALPHA_TEST) drops the texels whose albedo alpha is below one half.
#include "common.sh"
#include "material.sh"

void main()
{
#if ALPHA_TEST
    if (MaterialAlbedo(v_texcoord0).a < 0.5)
        discard;
#endif
    o_color = vec4(0.0, 0.0, 0.0, 1.0);
}
