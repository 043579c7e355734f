// Screen-space ambient occlusion from the scene depth (s_texSceneDepth, stage 0): each pixel's
// view-space point and normal are rebuilt from the depth, sixteen points of a hemisphere about
// the normal (within half a unit) are projected back, and a point lying behind the depth seen
// there is occluded, weighted down where the occluder is far in front of the point. The
// hemisphere turns by the rotation tile (s_texBlueNoise, stage 1, 4 × 4 texels, each row
// holding each of four turns once), so the horizontal blur after it averages the turns away.
// u_ssaoParams: x the strength, y the power the result is raised to, z and w the depth
// multiplier and addend that turn depth into view distance. The result goes to red: 1 open,
// towards 0 occluded; the sky (depth 1) is open.
#include "common.sh"

uniform sampler2D s_texSceneDepth;
uniform sampler2D s_texBlueNoise;
uniform vec4 u_ssaoParams;
uniform mat4 u_gameProj;

#define QX_SSAO_SAMPLES 16
#define QX_SSAO_RADIUS 0.5

float ViewDistance(float depth)
{
    return u_ssaoParams.z / max(u_ssaoParams.w - depth, 1e-6);
}

// The view-space point seen at uv, at view distance z.
vec3 ViewPoint(vec2 uv, float z)
{
    return vec3((uv * 2.0 - 1.0) * z / vec2(u_gameProj[0][0], u_gameProj[1][1]), z);
}

vec3 ViewPointAt(vec2 uv)
{
    return ViewPoint(uv, ViewDistance(texture(s_texSceneDepth, uv).r));
}

vec2 ScreenOf(vec3 point)
{
    return point.xy * vec2(u_gameProj[0][0], u_gameProj[1][1]) / point.z * 0.5 + 0.5;
}

void main()
{
    vec2 uv = v_texcoord0;
    float depth = texture(s_texSceneDepth, uv).r;
    if (depth >= 1.0)
    {
        o_color = vec4(1.0);
        return;
    }
    vec3 point = ViewPoint(uv, ViewDistance(depth));
    // The normal from the nearer neighbour on each axis, so it does not bend over an edge.
    vec2 texel = 1.0 / vec2(textureSize(s_texSceneDepth, 0));
    vec3 right = ViewPointAt(uv + vec2(texel.x, 0.0)) - point;
    vec3 left = point - ViewPointAt(uv - vec2(texel.x, 0.0));
    vec3 up = ViewPointAt(uv + vec2(0.0, texel.y)) - point;
    vec3 down = point - ViewPointAt(uv - vec2(0.0, texel.y));
    vec3 dx = abs(right.z) < abs(left.z) ? right : left;
    vec3 dy = abs(up.z) < abs(down.z) ? up : down;
    vec3 normal = normalize(cross(dx, dy));
    if (dot(normal, point) > 0.0)
        normal = -normal;

    float turn = texelFetch(s_texBlueNoise, ivec2(gl_FragCoord.xy) & 3, 0).r * 6.2831853;
    vec3 helper = abs(normal.z) < 0.9 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 tangent = normalize(cross(helper, normal));
    vec3 bitangent = cross(normal, tangent);
    float occlusion = 0.0;
    float bias = 0.002 * point.z;
    for (int i = 0; i < QX_SSAO_SAMPLES; ++i)
    {
        float t = (float(i) + 0.5) / float(QX_SSAO_SAMPLES);
        float angle = float(i) * 2.39996323 + turn;
        float elevation = 0.2 + 0.8 * fract(float(i) * 0.618034);
        float along = sqrt(1.0 - elevation * elevation);
        vec3 direction = (tangent * cos(angle) + bitangent * sin(angle)) * along + normal * elevation;
        vec3 samplePoint = point + direction * (QX_SSAO_RADIUS * mix(0.1, 1.0, t * t));
        vec2 sampleUv = ScreenOf(samplePoint);
        if (any(lessThan(sampleUv, vec2(0.0))) || any(greaterThan(sampleUv, vec2(1.0))))
            continue;
        float seen = ViewDistance(texture(s_texSceneDepth, sampleUv).r);
        float inRange = smoothstep(0.0, 1.0, QX_SSAO_RADIUS / max(abs(point.z - seen), 1e-4));
        occlusion += seen < samplePoint.z - bias ? inRange : 0.0;
    }
    float open = 1.0 - clamp(occlusion / float(QX_SSAO_SAMPLES) * u_ssaoParams.x, 0.0, 1.0);
    o_color = vec4(pow(open, max(u_ssaoParams.y, 1e-3)), 0.0, 0.0, 1.0);
}
