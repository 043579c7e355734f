// The vertex stage of the plain depth-only shader: the position alone, of one instance of an
// instanced mesh draw (the world matrix from the instance record or the bone palette, as in
// mesh.vs; include/instancing.sh), with its LOD cross-fade.
#include "common.sh"
#include "instancing.sh"

void main()
{
    mat4 model = InstanceSkinned() ? SkinningMatrix(a_indices, a_weight) : InstanceModel();
    gl_Position = u_viewProj * (model * vec4(a_position, 1.0));
    v_texcoord0 = a_texcoord0;
    v_lodFade = InstanceLodFade();
}
