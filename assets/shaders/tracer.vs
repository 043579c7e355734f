// The vertex stage of the tracer shader: a mesh drawn as one instance of an instanced renderer,
// placed by the instance's rows and coloured by the instance's colour (include/instancing.sh).
#include "common.sh"
#include "instancing.sh"

void main()
{
    vec4 worldPos = InstanceModel() * vec4(a_position, 1.0);
    gl_Position = u_viewProj * worldPos;
    v_worldPos = worldPos.xyz;
    v_color0 = InstanceColor();
}
