// Helpers every engine shader may use: constants, colour-space conversions and the
// fragment output.
#pragma once

#define QX_PI 3.14159265359

#if QX_SHADER_TYPE_FRAGMENT
layout(location = 0) out vec4 o_color;

// The LOD cross-fade of a mesh renderer between two levels: the finer level's draw carries its
// share as a positive fade, the coarser one's the same value negated, and a screen-space 4 × 4
// ordered dither keeps a pixel of the finer level where the dither lies below the share and of
// the coarser one everywhere else, so the two never cover one pixel together. A fade of 1 (no
// transition) keeps every pixel.
void LodCrossFade(float fade)
{
    const float bayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
    ivec2 cell = ivec2(gl_FragCoord.xy) & 3;
    float dither = (bayer[cell.y * 4 + cell.x] + 0.5) / 16.0;
    if (fade >= 0.0 ? dither >= fade : dither < -fade)
        discard;
}
#endif

vec3 ToLinear(vec3 srgb) { return pow(max(srgb, vec3(0.0)), vec3(2.2)); }
vec3 ToGamma(vec3 linearColor) { return pow(max(linearColor, vec3(0.0)), vec3(1.0 / 2.2)); }
float Luminance(vec3 color) { return dot(color, vec3(0.2126, 0.7152, 0.0722)); }
