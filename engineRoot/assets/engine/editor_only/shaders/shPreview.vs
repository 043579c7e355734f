// The probe preview spheres of the probe grid drawer: an instanced sphere whose fragments look
// up the probe at the sphere's centre (the instance's translation) in their normal's direction.
#include "common.sh"
#include "instancing.sh"

void main()
{
    mat4 model = InstanceModel();
    vec4 worldPos = model * vec4(a_position, 1.0);
    gl_Position = u_viewProj * worldPos;
    v_worldPos = worldPos.xyz;
    v_skyDir = model[3].xyz;
    v_normal = normalize(mat3(model) * (a_normal * 2.0 - 1.0));
    v_color0 = InstanceColor();
}
