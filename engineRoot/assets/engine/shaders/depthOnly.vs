// The vertex stage of the plain depth-only shader: the position alone, of one instance of an
// instanced mesh draw (i_data0..2: the first three rows of its world matrix).
#include "common.sh"

void main()
{
    mat4 model = transpose(mat4(i_data0, i_data1, i_data2, vec4(0.0, 0.0, 0.0, 1.0)));
    gl_Position = u_viewProj * (model * vec4(a_position, 1.0));
    v_texcoord0 = a_texcoord0;
}
