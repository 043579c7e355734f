// Distance-field glyphs (edge at 0.5 of the channel), one source for seven programs:
// SUBPIXEL (per-channel coverage for a blend factor), OUTLINE (an outline of u_params.w
// distance units in the second colour), IMAGE (colour images of the second coordinate set
// drawn as they are), DROP_SHADOW (the third coordinate set drawn soft in the vertex colour).
// u_params = (0, texture size / 512, shadow softener, outline width).
#include "font_common.sh"

uniform vec4 u_params;
uniform vec4 u_dropShadowColor;

layout(location = 0) out vec4 o_color;

float Coverage(float dist, float width)
{
    return smoothstep(0.5 - width, 0.5 + width, dist);
}

void main()
{
    float scale = max(u_params.y, 1.0 / 512.0);
#if DROP_SHADOW
    if (dot(v_texcoord2.xyz, v_texcoord2.xyz) > 0.0)
    {
        float dist = AtlasChannel(v_texcoord2);
        float width = max(fwidth(dist), 1.0 / 255.0) * max(u_params.z, 1.0) * 4.0;
        o_color = vec4(v_color0.rgb, v_color0.a * Coverage(dist, width));
        return;
    }
#endif
#if IMAGE
    if (dot(v_texcoord1.xyz, v_texcoord1.xyz) > 0.0)
    {
        vec4 image = texture(s_texColor, v_texcoord1.xyz);
        o_color = vec4(image.rgb, image.a * v_color0.a);
        return;
    }
#endif
    float dist = AtlasChannel(v_texcoord0);
    float width = max(fwidth(dist), 1.0 / 255.0) * 0.7 * scale;
#if SUBPIXEL
    vec3 dx = dFdx(v_texcoord0.xyz) / 3.0;
    float r = Coverage(AtlasChannel(vec4(v_texcoord0.xyz - dx, v_texcoord0.w)), width);
    float g = Coverage(dist, width);
    float b = Coverage(AtlasChannel(vec4(v_texcoord0.xyz + dx, v_texcoord0.w)), width);
    o_color = vec4(vec3(r, g, b) * v_color0.a, v_color0.a * g);
#elif OUTLINE
    float outline = u_params.w * (8.0 / 127.0) * 0.5;
    float inner = Coverage(dist, width);
    float outer = Coverage(dist + outline, width);
    vec4 color = mix(v_color1, v_color0, inner);
    o_color = vec4(color.rgb, color.a * outer);
#else
    o_color = vec4(v_color0.rgb, v_color0.a * Coverage(dist, width));
#endif
}
