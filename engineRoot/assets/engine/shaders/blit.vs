// The vertex stage of blits and full-screen passes: a quad in the view's projection with
// its UV.
#include "common.sh"

void main()
{
    gl_Position = u_modelViewProj * vec4(a_position, 1.0);
    v_texcoord0 = a_texcoord0;
}
