// The visibility tiles of a bulk of rendered probe cubes: each tile texel holds, over the same
// cosine lobe as the irradiance, the mean distance to the geometry its probe sees (r) and the
// mean of its square (g), in cell sizes. The depth strip's values are made linear with
// uparam_textureSize2 = (n f / (f − n), f / (f − n), cell size, 0) of the cube's projection.
#include "probeConvolution.sh"

uniform sampler2D s_texColor;
uniform vec4 uparam_textureSize2;

void main()
{
    ProbeTexel t = ProbeTexelOfFragment();
    float res = float(t.res);
    float inverseCell = 1.0 / max(uparam_textureSize2.z, 1e-6);
    float farDepth = uparam_textureSize2.x / (uparam_textureSize2.y - 1.0);
    vec2 sum = vec2(0.0);
    float weightSum = 0.0;
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y + t.step <= t.res; y += t.step)
        {
            ivec2 span = ProbeRowSpan(t, face, float(y) + 0.5 * float(t.step), res);
            for (int x = span.x; x < span.y; x += t.step)
            {
                vec2 point = vec2(float(x), float(y)) + 0.5 * float(t.step);
                vec3 d = ProbeFaceDirection(face, point, res);
                float w = ProbeLobeWeight(t.n, d);
                if (w > 0.0)
                {
                    float depth = textureLod(s_texColor, ProbeStripCoord(face, t.column0, point, res), 0.0).r;
                    float z = clamp(uparam_textureSize2.x / max(uparam_textureSize2.y - depth, 1e-12), 0.0, farDepth);
                    float distance = z * length(d) * inverseCell;
                    sum += w * vec2(distance, distance * distance);
                    weightSum += w;
                }
            }
        }
    o_color = vec4(sum / max(weightSum, 1e-30), 0.0, 1.0);
}
