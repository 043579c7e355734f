// The game's own pass over the game view, after the engine's post-processing. Its first vector
// parameter is driven by the player: x = hit flash plus low health, a red vignette that closes
// in from the corners; y = the component's f1, which widens the vignette towards the centre;
// z = the win fade towards uparam_winColor; w = the component's f2, which this pass leaves
// unused.
#include "common.sh"

uniform sampler2D s_texColor;
uniform vec4 uparam_effect;
uniform vec4 uparam_winColor;

void main()
{
    vec4 color = texture(s_texColor, v_texcoord0);
    // 0 in the middle of the view, 1 in its corners.
    float edge = length(v_texcoord0 - vec2(0.5)) * 1.41421356;
    float reach = clamp(0.45 - 0.4 * uparam_effect.y, 0.0, 0.95);
    float vignette = smoothstep(reach, 1.0, edge) * clamp(uparam_effect.x, 0.0, 1.0);
    color.rgb = mix(color.rgb, vec3(0.6, 0.0, 0.0), vignette);
    color.rgb = mix(color.rgb, uparam_winColor.rgb, clamp(uparam_effect.z, 0.0, 1.0));
    o_color = vec4(color.rgb, 1.0);
}
