// Helpers every engine shader may use: constants, colour-space conversions and the
// fragment output.
#pragma once

#define QX_PI 3.14159265359

#if QX_SHADER_TYPE_FRAGMENT
layout(location = 0) out vec4 o_color;
#endif

vec3 ToLinear(vec3 srgb) { return pow(max(srgb, vec3(0.0)), vec3(2.2)); }
vec3 ToGamma(vec3 linearColor) { return pow(max(linearColor, vec3(0.0)), vec3(1.0 / 2.2)); }
float Luminance(vec3 color) { return dot(color, vec3(0.2126, 0.7152, 0.0722)); }
