// The sky vertex stage: a box around the camera, drawn at the far plane. The direction of
// each vertex from the box centre is the direction looked up in the sky.
#include "common.sh"

void main()
{
    v_skyDir = a_position;
    vec4 position = u_modelViewProj * vec4(a_position, 1.0);
    gl_Position = position.xyww;
}
