// The uber post-processing pass, one blit of the game view per step. u_postProcessSettings.z
// selects the step: 0 exposure and tone mapping (x: exposure, y: how much of ACES is mixed
// into Reinhard), 1 FXAA, 2 depth of field (u_dofParams: focus point, focus scale, depth
// multiplier and addend; u_dofParams2: the quality step, 1 at the best quality and 10 at the
// lowest, the largest blur size in pixels and the radius scale).
#include "common.sh"
#include "postprocess.sh"

uniform sampler2D s_texColor;
uniform sampler2D s_texSceneDepth;
uniform vec4 u_postProcessSettings;
uniform vec4 u_dofParams;
uniform vec4 u_dofParams2;

vec3 ToneMapped(vec3 color)
{
    vec3 exposed = color * u_postProcessSettings.x;
    return mix(ToneMapReinhard(exposed), ToneMapAces(exposed), clamp(u_postProcessSettings.y, 0.0, 1.0));
}

vec3 Fxaa(vec2 uv)
{
    vec2 texel = u_viewTexel.xy;
    vec3 c = texture(s_texColor, uv).rgb;
    float lumaC = Luminance(c);
    float lumaN = Luminance(texture(s_texColor, uv + vec2(0.0, -texel.y)).rgb);
    float lumaS = Luminance(texture(s_texColor, uv + vec2(0.0, texel.y)).rgb);
    float lumaW = Luminance(texture(s_texColor, uv + vec2(-texel.x, 0.0)).rgb);
    float lumaE = Luminance(texture(s_texColor, uv + vec2(texel.x, 0.0)).rgb);
    float lumaMin = min(lumaC, min(min(lumaN, lumaS), min(lumaW, lumaE)));
    float lumaMax = max(lumaC, max(max(lumaN, lumaS), max(lumaW, lumaE)));
    if (lumaMax - lumaMin < max(0.0312, lumaMax * 0.125))
        return c;
    vec2 dir = vec2(-((lumaN + lumaS) - 2.0 * lumaC), (lumaW + lumaE) - 2.0 * lumaC);
    dir = normalize(dir + vec2(1e-5)) * texel;
    vec3 a = 0.5 * (texture(s_texColor, uv - dir * 0.5).rgb + texture(s_texColor, uv + dir * 0.5).rgb);
    return mix(c, a, 0.5);
}

float LinearDepth(float depth)
{
    return u_dofParams.z / max(u_dofParams.w - depth, 1e-5);
}

// How far the picture blurs at a linear depth, in pixels: nothing within the focus point, up
// to the largest blur size where the distance from it times the focus scale reaches one.
float BlurSize(float depth)
{
    return clamp(abs(depth - u_dofParams.x) * u_dofParams.y, 0.0, 1.0) * u_dofParams2.y;
}

// A scatter-as-gather disc: samples on a golden-angle spiral out to the largest blur size, the
// step between rings the quality step over the radius scale, divided by the radius (rings grow
// denser towards the rim). A sample takes part when its own blur reaches as far as it lies
// from the centre; a sample behind the centre blurs at most twice the centre's, so a sharp
// object keeps its outline over a blurred background.
vec3 DepthOfField(vec2 uv)
{
    float centerDepth = LinearDepth(texture(s_texSceneDepth, uv).r);
    float centerSize = BlurSize(centerDepth);
    vec3 sum = texture(s_texColor, uv).rgb;
    float weight = 1.0;
    float step = max(u_dofParams2.x / max(u_dofParams2.z, 1e-3), 0.05);
    float angle = 0.0;
    float radius = step;
    for (int i = 0; i < 512 && radius < u_dofParams2.y; ++i)
    {
        vec2 sampleUv = uv + vec2(cos(angle), sin(angle)) * u_viewTexel.xy * radius;
        vec3 sampleColor = texture(s_texColor, sampleUv).rgb;
        float sampleDepth = LinearDepth(texture(s_texSceneDepth, sampleUv).r);
        float sampleSize = BlurSize(sampleDepth);
        if (sampleDepth > centerDepth)
            sampleSize = min(sampleSize, centerSize * 2.0);
        float share = smoothstep(radius - 0.5, radius + 0.5, sampleSize);
        sum += mix(sum / weight, sampleColor, share);
        weight += 1.0;
        angle += 2.39996323;
        radius += step / radius;
    }
    return sum / weight;
}

void main()
{
    vec2 uv = v_texcoord0;
    vec4 source = texture(s_texColor, uv);
    vec3 color;
    if (u_postProcessSettings.z > 1.5)
        color = DepthOfField(uv);
    else if (u_postProcessSettings.z > 0.5)
        color = Fxaa(uv);
    else
        color = ToneMapped(source.rgb);
    o_color = vec4(color, source.a);
}
