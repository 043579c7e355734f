// The reduction of rendered probe cubes to 8 × 8 octahedral tiles, shared by the lighting
// bake's two convolution passes. Both draw one full-target quad over the tiles of a bulk of
// probes (probe i's tile at columns 8 i … 8 i + 7) and read a strip in which probe i's six
// faces (+X, −X, +Y, −Y, +Z, −Z) lie at columns i · res … and rows f · res … .
//
// uparam_textureSize: (strip width, face size res, probes in the bulk, tile edge).
// u_probeFaceAxes[3 f … 3 f + 2]: face f's right, up and forward directions in the world; up
// is already turned so that it points towards the strip's higher rows.
#pragma once
#include "common.sh"

uniform vec4 uparam_textureSize;
uniform vec4 u_probeFaceAxes[18];

#if QX_SHADER_TYPE_FRAGMENT
// The direction a tile texel stands for. environment.sh reads a tile as an octahedral map
// (OctahedralUV) spread over its inner edge − 2 texels with bilinear filtering, so texel j
// sits at (j − 0.5) / (edge − 2); the border texels fall outside [0, 1] and continue the map
// across its folded edges.
vec3 ProbeTileDirection(ivec2 tileTexel, int edge)
{
    vec2 p = (vec2(tileTexel) - 0.5) / float(edge - 2) * 2.0 - 1.0;
    if (abs(p.x) > 1.0)
        p = vec2(sign(p.x) * 2.0 - p.x, -p.y);
    if (abs(p.y) > 1.0)
        p = vec2(-p.x, sign(p.y) * 2.0 - p.y);
    vec3 n = vec3(p, 1.0 - abs(p.x) - abs(p.y));
    if (n.z < 0.0)
        n.xy = (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return normalize(n);
}

// The face loops visit blocks of step × step texels (one texel up to 16 a side) and read each
// block with one filtered sample at its centre: the mean of its middle 2 × 2 texels, all of them
// for blocks of 2. A cosine lobe needs no more than 16 × 16 samples a face.
int ProbeFaceStep(int res)
{
    return max(1, res / 16);
}

// What the fragment being written integrates: the direction of its tile texel, the first strip
// column of its probe, the face size and the face loops' step.
struct ProbeTexel
{
    vec3 n;
    int column0;
    int res;
    int step;
};

ProbeTexel ProbeTexelOfFragment()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    int edge = int(uparam_textureSize.w + 0.5);
    int probe = pixel.x / edge;
    ProbeTexel t;
    t.n = ProbeTileDirection(ivec2(pixel.x - probe * edge, pixel.y), edge);
    t.res = int(uparam_textureSize.y + 0.5);
    t.column0 = probe * t.res;
    t.step = ProbeFaceStep(t.res);
    return t;
}

// The world direction through a point of face f given in texels from the face's corner, not
// normalised: its length is sqrt(1 + u² + v²) for the face coordinates (u, v) in [−1, 1].
vec3 ProbeFaceDirection(int face, vec2 point, float res)
{
    vec2 uv = point * (2.0 / res) - 1.0;
    return uv.x * u_probeFaceAxes[3 * face].xyz + uv.y * u_probeFaceAxes[3 * face + 1].xyz + u_probeFaceAxes[3 * face + 2].xyz;
}

// The texture coordinate of a point of face f of the probe whose faces start at column0.
vec2 ProbeStripCoord(int face, int column0, vec2 point, float res)
{
    return (vec2(float(column0), float(face) * res) + point) / vec2(uparam_textureSize.x, 6.0 * res);
}

// The first and the end column (block starts, multiples of the step) of the row of blocks of
// face f at pointY whose centres can lie in front of the lobe around t.n. Along a row n · d is
// a + b u, linear in the face coordinate u, so those blocks form one run; the run is taken a
// block wider on its open end, so that rounding never drops a block the weight keeps. Faces and
// rows wholly behind the lobe (about half of all blocks) are then not visited at all.
ivec2 ProbeRowSpan(ProbeTexel t, int face, float pointY, float res)
{
    float v = pointY * (2.0 / res) - 1.0;
    float a = dot(t.n, u_probeFaceAxes[3 * face + 2].xyz) + v * dot(t.n, u_probeFaceAxes[3 * face + 1].xyz);
    float b = dot(t.n, u_probeFaceAxes[3 * face].xyz);
    int blocks = t.res / t.step;
    if (abs(b) < 1e-6)
        return a > 0.0 ? ivec2(0, blocks * t.step) : ivec2(0, 0);
    // Block k's centre lies at u = (k + 0.5) · step · 2 / res − 1, in front where b u > −a.
    float k = (1.0 - a / b) * res / (2.0 * float(t.step)) - 0.5;
    ivec2 span = b > 0.0 ? ivec2(clamp(int(floor(k)), 0, blocks), blocks) : ivec2(0, clamp(int(ceil(k)) + 1, 0, blocks));
    return span * t.step;
}

// The weight of a cube texel in the cosine lobe around n: its solid angle (∝ 1 / |d|³) times
// the cosine (n · d / |d|), 0 behind the lobe.
float ProbeLobeWeight(vec3 n, vec3 d)
{
    float lengthSquared = dot(d, d);
    return max(dot(n, d), 0.0) / (lengthSquared * lengthSquared);
}
#endif
