// What a mesh vertex takes from the instance record of its draw and from the bone palette.
// Two kinds of draw bind instance records to the mesh shaders:
//   - mesh renderers: i_data0..2 the rows of the world matrix, i_data3 (mask bits, 1 when
//     skinned, 0, LOD cross-fade); u_instanceRecord is left at zero;
//   - instanced renderers: u_instanceRecord = (1 when the rows are bound, 1 when a colour is
//     bound, 1, 0); the rows (when bound) in i_data0..2, then the colour in the next register.
// So a colour is never read as the skinned flag. Skinned vertices blend up to four matrices of
// the palette u_model[] (256 entries, the range of 8-bit bone indices), which already hold
// the object's world transform.
#pragma once

uniform vec4 u_instanceRecord;

#if QX_SHADER_TYPE_VERTEX
bool InstanceIsInstancedRenderer() { return u_instanceRecord.z > 0.5; }

/// The world matrix of the instance (identity for an instanced renderer without rows).
mat4 InstanceModel()
{
    if (InstanceIsInstancedRenderer() && u_instanceRecord.x < 0.5)
        return mat4(1.0);
    return transpose(mat4(i_data0, i_data1, i_data2, vec4(0.0, 0.0, 0.0, 1.0)));
}

/// The colour of an instanced renderer's instance; white for everything else.
vec4 InstanceColor()
{
    if (!InstanceIsInstancedRenderer() || u_instanceRecord.y < 0.5)
        return vec4(1.0);
    return u_instanceRecord.x > 0.5 ? i_data3 : i_data0;
}

/// The mask bits of a mesh renderer's record; 0 for an instanced renderer.
uint InstanceMask() { return InstanceIsInstancedRenderer() ? 0u : floatBitsToUint(i_data3.x); }

/// True when a mesh renderer's record says the bone palette is set.
bool InstanceSkinned() { return !InstanceIsInstancedRenderer() && i_data3.y > 0.5; }

/// The LOD cross-fade of a mesh renderer (1 outside a transition and for instanced renderers).
float InstanceLodFade() { return InstanceIsInstancedRenderer() ? 1.0 : i_data3.w; }

/// The blend of the palette matrices of a skinned vertex.
mat4 SkinningMatrix(vec4 indices, vec4 weights)
{
    return u_model[int(indices.x)] * weights.x + u_model[int(indices.y)] * weights.y +
           u_model[int(indices.z)] * weights.z + u_model[int(indices.w)] * weights.w;
}
#endif
