// The irradiance tiles of a bulk of rendered probe cubes: each tile texel is the cosine-weighted
// mean of the linear colour its probe's six faces see around the texel's direction (a uniform
// sky of colour c gives c), with alpha 1, which marks the tile as holding a probe.
#include "probeConvolution.sh"

uniform sampler2D s_texColor;

void main()
{
    ProbeTexel t = ProbeTexelOfFragment();
    float res = float(t.res);
    vec3 sum = vec3(0.0);
    float weightSum = 0.0;
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y + t.step <= t.res; y += t.step)
        {
            ivec2 span = ProbeRowSpan(t, face, float(y) + 0.5 * float(t.step), res);
            for (int x = span.x; x < span.y; x += t.step)
            {
                vec2 point = vec2(float(x), float(y)) + 0.5 * float(t.step);
                float w = ProbeLobeWeight(t.n, ProbeFaceDirection(face, point, res));
                if (w > 0.0)
                {
                    sum += w * textureLod(s_texColor, ProbeStripCoord(face, t.column0, point, res), 0.0).rgb;
                    weightSum += w;
                }
            }
        }
    o_color = vec4(sum / max(weightSum, 1e-30), 1.0);
}
