// The vertex stage of the level's shader: the engine's mesh vertex stage (see mesh.vs there),
// except that the texture coordinates come from the world position, one tile every 4 m on the
// plane the face turns to most, so that boxes of any size keep the tiles' size. The level's
// boxes are the engine's cube scaled to each piece.
#include "common.sh"
#include "instancing.sh"

void main()
{
    mat4 model = InstanceSkinned() ? SkinningMatrix(a_indices, a_weight) : InstanceModel();
    vec4 worldPos = model * vec4(a_position, 1.0);
    gl_Position = u_viewProj * worldPos;
    v_worldPos = worldPos.xyz;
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
    // A tile every 4 m, projected along the axis the face turns to most.
    vec3 facing = abs(v_normal);
    vec2 planar = facing.y >= max(facing.x, facing.z) ? worldPos.xz : (facing.x >= facing.z ? worldPos.zy : worldPos.xy);
    v_texcoord0 = planar * 0.25;
    v_color0 = InstanceColor();
    v_surfaceMask = InstanceMask();
#endif
}
