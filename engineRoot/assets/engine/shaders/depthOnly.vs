// The vertex stage of the plain depth-only shader: the position alone.
#include "common.sh"

void main()
{
    gl_Position = u_modelViewProj * vec4(a_position, 1.0);
    v_texcoord0 = a_texcoord0;
}
