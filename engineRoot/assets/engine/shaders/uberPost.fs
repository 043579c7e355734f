// The uber post-processing pass, one blit of the game view per step. u_postProcessSettings.z
// selects the step: 0 exposure and tone mapping (x: exposure, y: how much of ACES is mixed
// into Reinhard), 1 FXAA, 2 depth of field (u_dofParams: focus point, focus scale, depth
// multiplier and addend; u_dofParams2: 1 / quality step, largest blur size, radius scale).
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

vec3 DepthOfField(vec2 uv)
{
    float depth = LinearDepth(texture(s_texSceneDepth, uv).r);
    float blur = clamp(abs(depth - u_dofParams.x) * u_dofParams.y, 0.0, 1.0) * u_dofParams2.y;
    vec3 sum = texture(s_texColor, uv).rgb;
    float weight = 1.0;
    float step = max(u_dofParams2.x, 0.05);
    for (float radius = step; radius < 1.0; radius += step)
    {
        float angle = radius * 23.0;
        vec2 offset = vec2(cos(angle), sin(angle)) * radius * blur * u_dofParams2.z * u_viewTexel.xy;
        sum += texture(s_texColor, uv + offset).rgb;
        weight += 1.0;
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
