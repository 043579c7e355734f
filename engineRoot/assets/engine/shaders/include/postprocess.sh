// Tone mapping of the engine's post-processing.
#pragma once
#include "common.sh"

vec3 ToneMapAces(vec3 color)
{
    const float a = 2.51;
    const float b = 0.03;
    const float c = 2.43;
    const float d = 0.59;
    const float e = 0.14;
    return clamp((color * (a * color + b)) / (color * (c * color + d) + e), 0.0, 1.0);
}

vec3 ToneMapReinhard(vec3 color) { return color / (color + vec3(1.0)); }
