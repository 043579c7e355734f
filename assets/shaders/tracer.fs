// The fragment stage of the tracer shader: the instance's colour times the material's tint,
// unlit and opaque, so that bullets, sparks and blood keep their colours in the dark.
#include "common.sh"

uniform vec4 uparam_tracerTint;

void main()
{
    o_color = vec4(v_color0.rgb * uparam_tracerTint.rgb, 1.0);
}
