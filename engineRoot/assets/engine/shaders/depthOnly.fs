// The fragment stage of the depth-only passes (the depth pre-pass and the shadow maps): writes
// only depth, dithered by a mesh renderer's LOD cross-fade as the lit pass is. The HasAlpha
// variant (ALPHA_TEST) drops the texels whose albedo alpha is below one half.
#include "common.sh"
#include "material.sh"

void main()
{
    LodCrossFade(v_lodFade);
#if ALPHA_TEST
    if (MaterialAlbedo(v_texcoord0).a < 0.5)
        discard;
#endif
    o_color = vec4(0.0, 0.0, 0.0, 1.0);
}
