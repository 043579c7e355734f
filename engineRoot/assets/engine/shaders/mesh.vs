// The mesh vertex stage of the default PBR shader and of its depth-only companion: world
// position, normal frame and UV of a mesh vertex drawn as one instance of an instanced draw.
// i_data0..2 hold the first three rows of the instance's world matrix (i_data3 is the
// renderer's mask, skinned flag and LOD cross-fade). Meshes upload normals and tangents as
// normalized bytes, which arrive in [0, 1]: they are decoded with x2-1.
#include "common.sh"

void main()
{
    mat4 model = transpose(mat4(i_data0, i_data1, i_data2, vec4(0.0, 0.0, 0.0, 1.0)));
    vec4 worldPos = model * vec4(a_position, 1.0);
    gl_Position = u_viewProj * worldPos;
    v_worldPos = worldPos.xyz;
    v_texcoord0 = a_texcoord0;
#ifndef DEPTH_ONLY
    mat3 normalMatrix = mat3(model);
    vec3 normal = a_normal * 2.0 - 1.0;
    vec4 tangent = a_tangent * 2.0 - 1.0;
    v_normal = normalize(normalMatrix * normal);
    v_tangent = normalize(normalMatrix * tangent.xyz);
    v_bitangent = cross(v_normal, v_tangent) * (tangent.w < 0.0 ? -1.0 : 1.0);
    v_color0 = a_color0;
#endif
}
