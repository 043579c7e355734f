// The blur of the ambient occlusion (s_texColor, stage 0) along one axis (x, or y with
// SSAO_BLUR_Y): eight neighbours (four each way of the centre) of similar view distance in the
// scene depth (s_texSceneDepth, stage 1) are averaged, so the occlusion does not bleed over an
// object's outline. Eight texels along x cover the SSAO's 4-texel rotation tile twice.
#include "common.sh"

uniform sampler2D s_texColor;
uniform sampler2D s_texSceneDepth;
uniform vec4 u_ssaoParams;

float ViewDistance(vec2 uv)
{
    return u_ssaoParams.z / max(u_ssaoParams.w - texture(s_texSceneDepth, uv).r, 1e-6);
}

void main()
{
    vec2 uv = v_texcoord0;
#if SSAO_BLUR_Y
    vec2 step = vec2(0.0, 1.0 / float(textureSize(s_texColor, 0).y));
#else
    vec2 step = vec2(1.0 / float(textureSize(s_texColor, 0).x), 0.0);
#endif
    float centre = ViewDistance(uv);
    float sum = 0.0;
    float weight = 0.0;
    for (int i = -4; i < 4; ++i)
    {
        vec2 tap = uv + step * float(i);
        float w = abs(ViewDistance(tap) - centre) < 0.1 * centre ? 1.0 : 0.0;
        sum += texture(s_texColor, tap).r * w;
        weight += w;
    }
    o_color = vec4(weight > 0.0 ? sum / weight : texture(s_texColor, uv).r, 0.0, 0.0, 1.0);
}
