// The mesh vertex stage of the default PBR shader and of its depth-only companion: world
// position, normal frame and UV of a mesh vertex drawn as one instance of an instanced draw.
// The instance's world matrix comes from i_data0..2, or from the bone palette when a mesh
// renderer's record (i_data3: mask, skinned flag, 0, LOD cross-fade) says it is skinned; an
// instanced renderer's record may carry a colour instead (include/instancing.sh). The LOD
// cross-fade goes to the fragment stage, which dithers the level away by it. The renderer's
// mask goes to the fragment stage unchanged, where it keeps off the decals that share a bit
// with it. Meshes upload
// normals and tangents as normalized bytes, which arrive in [0, 1]: they are decoded with x2-1.
#include "common.sh"
#include "instancing.sh"

void main()
{
    mat4 model = InstanceSkinned() ? SkinningMatrix(a_indices, a_weight) : InstanceModel();
    vec4 worldPos = model * vec4(a_position, 1.0);
    gl_Position = u_viewProj * worldPos;
    v_worldPos = worldPos.xyz;
    v_texcoord0 = a_texcoord0;
    v_lodFade = InstanceLodFade();
#ifndef DEPTH_ONLY
    mat3 normalMatrix = mat3(model);
    vec3 normal = a_normal * 2.0 - 1.0;
    vec4 tangent = a_tangent * 2.0 - 1.0;
    // Normals take the inverse transpose, which for a rotation times a scale is the matrix over
    // the squared scale of each axis: a flattened object keeps its faces' normals (and the
    // rounding of the byte normals is not stretched into a tilt).
    vec3 axisScaleSquared = vec3(dot(normalMatrix[0], normalMatrix[0]), dot(normalMatrix[1], normalMatrix[1]),
                                 dot(normalMatrix[2], normalMatrix[2]));
    v_normal = normalize(normalMatrix * (normal / max(axisScaleSquared, vec3(1e-12))));
    v_tangent = normalize(normalMatrix * tangent.xyz);
    v_bitangent = cross(v_normal, v_tangent) * (tangent.w < 0.0 ? -1.0 : 1.0);
    v_color0 = InstanceColor();
    v_surfaceMask = InstanceMask();
#endif
}
