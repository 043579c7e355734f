// The glTF reading half of a model conversion: tinygltf's model into one FullMeshAsset.
// Meshes are read through checked accessors (a malformed or quantised file fails the one
// primitive, with an error naming mesh and attribute), get tangents, normalised weights, the
// z mirror, the skin of the node that uses them, bounds and levels of detail; images become
// texture assets, glTF PBR materials engine materials, and the first scene's nodes a tree of
// game objects.

#include "mesh/FullMeshAsset.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAnimation.h"
#include "mesh/MeshAssetImporter.h"
#include "mesh/MeshPhysics.h"
#include "mesh/MeshRenderer.h"
#include "mesh/MeshWork.h"
#include "mesh/TinyGltf.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "math/Quaternion.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "render/Texture.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <unordered_set>

namespace
{
/// Meshes with at least this many indices spread the independent parts of their import over
/// threads; below it a thread costs more than it saves.
constexpr size_t kParallelIndexCount = size_t(1) << 17;
/// The same for loops over vertices.
constexpr size_t kParallelVertexCount = size_t(1) << 15;

/// A checked view of one accessor's elements; data is null for an accessor without a buffer
/// view (all its elements are zero).
struct AccessorView
{
    // This points into the model's own buffer bytes, so a view is usable only while that model is
    // alive and its buffers are left unchanged.
    const uint8_t* data = nullptr;
    size_t count = 0;
    // Bytes from the start of one element to the start of the next. Packed float triples give 12;
    // a position interleaved with a float normal gives 24, with 12 bytes of the position read and
    // 12 skipped.
    size_t stride = 0;
    int componentType = 0;
    // Values per element: 1 for a scalar, 3 for a VEC3, 16 for a MAT4.
    int components = 0;
    bool normalized = false;
};

/// Fills out for accessor index, checked against its view and buffer; false with error set
/// when it cannot be read safely.
bool ViewAccessor(const tinygltf::Model& model, int index, AccessorView& out, std::string& error)
{
    if (index < 0 || size_t(index) >= model.accessors.size())
    {
        error = FormatString("accessor %d does not exist", index);
        return false;
    }
    const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
    // A sparse accessor stores replacements for some of its base elements. Reading the base alone
    // would give wrong values without any sign of it, so the accessor is refused.
    if (accessor.sparse.isSparse)
    {
        error = "sparse accessors are not supported";
        return false;
    }
    const int components = tinygltf::GetNumComponentsInType(uint32_t(accessor.type));
    const int componentSize = tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType));
    // Both tinygltf helpers return -1 for a type they do not know. Stopping here keeps elementSize
    // above zero, which the division for accessors without a buffer view relies on.
    if (components <= 0 || componentSize <= 0)
    {
        error = "the accessor's type is not valid";
        return false;
    }
    out.count = accessor.count;
    out.componentType = accessor.componentType;
    out.components = components;
    out.normalized = accessor.normalized;
    out.data = nullptr;
    const size_t elementSize = size_t(components) * size_t(componentSize);
    out.stride = elementSize;
    if (accessor.bufferView < 0)
    {
        // All zeros, stored nowhere: no more of them than the model's buffers hold bytes, so a
        // few bytes of text cannot ask for gigabytes.
        size_t bufferBytes = 0;
        for (const tinygltf::Buffer& buffer : model.buffers)
            bufferBytes += buffer.data.size();
        // With 1200 buffer bytes in the model, float VEC3 elements of 12 bytes may number up to
        // 100. A model without buffer bytes allows only an empty accessor here. Dividing instead
        // of multiplying the count keeps a huge count from wrapping.
        if (out.count > bufferBytes / elementSize)
        {
            error = FormatString("%zu elements without a buffer view are more than the model's %zu buffer bytes hold", out.count, bufferBytes);
            return false;
        }
        // Success with data left null: ReadFloat and ReadUint test for that and answer zero for
        // each element.
        return true;
    }
    if (size_t(accessor.bufferView) >= model.bufferViews.size())
    {
        error = FormatString("buffer view %d does not exist", accessor.bufferView);
        return false;
    }
    const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size())
    {
        error = FormatString("buffer %d does not exist", view.buffer);
        return false;
    }
    const tinygltf::Buffer& buffer = model.buffers[size_t(view.buffer)];
    const int stride = accessor.ByteStride(view);
    // ByteStride gives the packed element size when the view names no stride, and -1 when the
    // stride does not suit the component type. A stride shorter than an element would make
    // neighbours overlap.
    if (stride <= 0 || size_t(stride) < elementSize)
    {
        error = "the buffer view's stride is not valid";
        return false;
    }
    out.stride = size_t(stride);
    // The offset is compared first so that the subtraction cannot go below zero. Comparing the
    // length with what remains, instead of adding offset and length, avoids a sum that wraps
    // around.
    if (view.byteOffset > buffer.data.size() || view.byteLength > buffer.data.size() - view.byteOffset)
    {
        error = "the buffer view lies outside its buffer";
        return false;
    }
    // With no elements, count - 1 would wrap, so the range is tested only when there is one. The
    // last element needs its own bytes but no full stride: 3 elements of 12 bytes at stride 24
    // need 2 * 24 + 12 = 60 bytes, not 72.
    if (out.count > 0)
    {
        // count <= byteLength bounds the product below far from overflow.
        if (accessor.byteOffset > view.byteLength || out.count > view.byteLength ||
            (out.count - 1) * out.stride + elementSize > view.byteLength - accessor.byteOffset)
        {
            error = "the accessor's elements lie outside its buffer view";
            return false;
        }
    }
    out.data = buffer.data.data() + view.byteOffset + accessor.byteOffset;
    return true;
}

/// Component c of element i as a float, normalised integers scaled to [0, 1] or [-1, 1].
float ReadFloat(const AccessorView& view, size_t i, int c)
{
    // This is the accessor without a buffer view, whose elements all count as zero.
    if (!view.data)
        return 0.0f;
    const uint8_t* p = view.data + i * view.stride;
    switch (view.componentType)
    {
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
    {
        float value;
        // The offset and stride come from the file and need not suit a float's alignment, so the
        // bytes are copied instead of read through a cast pointer.
        std::memcpy(&value, p + c * 4, 4);
        return value;
    }
    // With the normalised flag a byte of 255 reads as 1.0 and 51 as 0.2; without it 51 reads as
    // 51.0.
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return view.normalized ? float(p[c]) / 255.0f : float(p[c]);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
    {
        uint16_t value;
        std::memcpy(&value, p + c * 2, 2);
        return view.normalized ? float(value) / 65535.0f : float(value);
    }
    // Other component types read as zero. Callers therefore check the type first:
    // MeshFromPrimitive through AttributeTypeAllowed, BuildBones by asking for floats.
    default: return 0.0f;
    }
}

/// Component c of element i as an unsigned integer (unsigned byte, short or int accessors).
uint32_t ReadUint(const AccessorView& view, size_t i, int c)
{
    if (!view.data)
        return 0;
    const uint8_t* p = view.data + i * view.stride;
    switch (view.componentType)
    {
    // The normalised flag plays no part here; AttributeTypeAllowed refuses normalised joints
    // before they are read.
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[c];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
    {
        uint16_t value;
        std::memcpy(&value, p + c * 2, 2);
        return value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    {
        uint32_t value;
        std::memcpy(&value, p + c * 4, 4);
        return value;
    }
    default: return 0;
    }
}

/// The glTF types an attribute may be stored in: its element type and, per component type,
/// whether it must be normalised.
bool AttributeTypeAllowed(const std::string& name, const AccessorView& view)
{
    const bool isFloat = view.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
    const bool isSmallUnsigned =
        view.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || view.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    // Positions and normals stored as integers are refused here, which makes MeshFromPrimitive
    // skip the primitive with an error.
    if (name == "POSITION" || name == "NORMAL")
        return view.components == 3 && isFloat;
    if (name == "TANGENT")
        return view.components == 4 && isFloat;
    // Small integers must carry the normalised flag: without it ReadFloat would return up to 255
    // or 65535 where a coordinate or weight between 0 and 1 is meant.
    if (name == "TEXCOORD_0")
        return view.components == 2 && (isFloat || (isSmallUnsigned && view.normalized));
    if (name == "WEIGHTS_0")
        return view.components == 4 && (isFloat || (isSmallUnsigned && view.normalized));
    // Joints are the reverse case: they are indices into the skin's joint list, so a normalised
    // value has no meaning and floats are refused.
    if (name == "JOINTS_0")
        return view.components == 4 && isSmallUnsigned && !view.normalized;
    // A name without a rule above is refused, so a new entry in kAttributes also needs its rule
    // here.
    return false;
}

// Applying the mirror twice gives the input back. It also turns a triangle's facing around, which
// is why MeshFromPrimitive swaps two indices of each triangle after mirroring the vertices.
qx::Vector3 MirrorZ(const qx::Vector3& v)
{
    return {v.x, v.y, -v.z};
}

// Mirrors a transform so that it fits mirrored points: S M S applied to S p equals S (M p), since
// S S is the identity. Element (2, 2) lies in both the z row and the z column, would be negated
// twice, and so is left alone. The matrix comes by value; the caller's copy does not change.
qx::Matrix4 MirrorZ(qx::Matrix4 m)
{
    // S M S with S = diag(1, 1, -1, 1): the elements in the z row or the z column, not both.
    m(2, 0) = -m(2, 0);
    m(2, 1) = -m(2, 1);
    m(2, 3) = -m(2, 3);
    m(0, 2) = -m(0, 2);
    m(1, 2) = -m(1, 2);
    m(3, 2) = -m(3, 2);
    return m;
}

// The order of the arguments matters: swapping them flips the result's sign, and with it the
// handedness that CalcTangents derives. Cross of the x axis and the y axis is the z axis.
qx::Vector3 Cross(const qx::Vector3& a, const qx::Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const qx::Vector3& a, const qx::Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

/// Tangents from positions, normals and texture coordinates. Triangles whose texture
/// coordinates span no area add nothing; a vertex left without a direction gets one
/// orthogonal to its normal.
void CalcTangents(std::vector<RawVertexData>& vertices, const std::vector<uint32_t>& indices)
{
    // Six floats per vertex: the summed tangent in the first three and the summed bitangent in the
    // last three. The indices must already be checked against the vertices, as they are used here
    // without a test.
    std::vector<float> sums(vertices.size() * 6, 0.0f);
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        const RawVertexData& v0 = vertices[i0];
        const RawVertexData& v1 = vertices[i1];
        const RawVertexData& v2 = vertices[i2];
        const qx::Vector3 e1{v1.pos.x - v0.pos.x, v1.pos.y - v0.pos.y, v1.pos.z - v0.pos.z};
        const qx::Vector3 e2{v2.pos.x - v0.pos.x, v2.pos.y - v0.pos.y, v2.pos.z - v0.pos.z};
        const float du1 = v1.uv.x - v0.uv.x, dv1 = v1.uv.y - v0.uv.y;
        const float du2 = v2.uv.x - v0.uv.x, dv2 = v2.uv.y - v0.uv.y;
        // Twice the signed area the triangle covers in texture space. It is negative where the
        // texture is laid on mirrored.
        const float det = du1 * dv2 - dv1 * du2;
        // Written as a negated comparison so that a NaN also skips the triangle; a plain "less or
        // equal" test would let it through.
        if (!(std::fabs(det) > 1e-12f))
            continue;
        const float r = 1.0f / det;
        // Solves e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B for T and B. With (du1, dv1) =
        // (1, 0) and (du2, dv2) = (0, 1) the determinant is 1, T is e1 and B is e2.
        const float t3[3] = {(e1.x * dv2 - e2.x * dv1) * r, (e1.y * dv2 - e2.y * dv1) * r, (e1.z * dv2 - e2.z * dv1) * r};
        const float b3[3] = {(e2.x * du1 - e1.x * du2) * r, (e2.y * du1 - e1.y * du2) * r, (e2.z * du1 - e1.z * du2) * r};
        // Corners shared by several triangles add into the same sums, so this loop runs on one
        // thread. The loop over vertices below writes just its own vertex in each step and can be
        // split.
        for (uint32_t index : {i0, i1, i2})
            for (int k = 0; k < 3; ++k)
            {
                sums[index * 6 + k] += t3[k];
                sums[index * 6 + 3 + k] += b3[k];
            }
    }
    mesh_work::ForSlices(vertices.size(), kParallelVertexCount, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
        {
            RawVertexData& vertex = vertices[i];
            const qx::Vector3 n = vertex.normal;
            const qx::Vector3 t{sums[i * 6], sums[i * 6 + 1], sums[i * 6 + 2]};
            const qx::Vector3 b{sums[i * 6 + 3], sums[i * 6 + 4], sums[i * 6 + 5]};
            const float nt = Dot(n, t);
            // Takes the part along the normal out of the summed tangent. With n = (0, 0, 1) and t
            // = (3, 0, 4), nt is 4 and (3, 0, 0) remains, which becomes (1, 0, 0) after the
            // division by its length.
            qx::Vector3 ortho{t.x - n.x * nt, t.y - n.y * nt, t.z - n.z * nt};
            float length = std::sqrt(Dot(ortho, ortho));
            // Records on which side the bitangent lies: Cross(normal, tangent) times w points the
            // way of the summed bitangent. Mirrored texture coordinates give -1.
            float w = Dot(Cross(n, t), b) < 0.0f ? -1.0f : 1.0f;
            // Reached when no triangle gave the vertex a direction, when the sums cancelled or ran
            // along the normal, or when they grew past what a float holds.
            if (!(length > 1e-20f) || !std::isfinite(length))
            {
                // Any direction across the normal: the axis least aligned with it, crossed.
                const qx::Vector3 axis = std::fabs(n.x) < 0.9f ? qx::Vector3{1.0f, 0.0f, 0.0f} : qx::Vector3{0.0f, 1.0f, 0.0f};
                // For the default normal (0, 1, 0) the x axis is picked and the result is (0, 0,
                // 1). For the normal (1, 0, 0) the y axis is picked, since the x axis crossed with
                // it would be zero, and the result is (0, 0, -1).
                ortho = Cross(axis, n);
                length = std::sqrt(Dot(ortho, ortho));
                w = 1.0f;
                // A normal of zero length makes the cross product zero as well. A fixed direction
                // then keeps the division below from dividing by zero.
                if (!(length > 1e-20f))
                {
                    ortho = {1.0f, 0.0f, 0.0f};
                    length = 1.0f;
                }
            }
            vertex.tangent = qx::Vector4(ortho.x / length, ortho.y / length, ortho.z / length, w);
        }
    });
}

/// The skin of the first node that draws glTF mesh meshIndex with one; else the model's
/// first skin; -1 without skins.
int SkinForMesh(const tinygltf::Model& model, int meshIndex)
{
    // Nodes are searched in file order, so a mesh drawn with several skins gets the skin of the
    // earliest such node. A skin index outside the model's list is passed over.
    for (const tinygltf::Node& node : model.nodes)
        if (node.mesh == meshIndex && node.skin >= 0 && size_t(node.skin) < model.skins.size())
            return node.skin;
    return model.skins.empty() ? -1 : 0;
}

/// The mesh's skeleton from skin skinIndex (inverse bind matrices and node transforms mirrored).
void BuildBones(const tinygltf::Model& model, int skinIndex, const std::string& meshName, AssetDatabase_BinaryImporterHandle& handle,
                std::vector<Mesh::BoneInfo>& bones)
{
    // skinIndex is used unchecked: the caller takes it from SkinForMesh and comes here only when
    // it is not negative.
    const tinygltf::Skin& skin = model.skins[size_t(skinIndex)];
    AccessorView inverseBind;
    bool hasInverseBind = false;
    if (skin.inverseBindMatrices >= 0)
    {
        std::string error;
        hasInverseBind = ViewAccessor(model, skin.inverseBindMatrices, inverseBind, error);
        // ReadFloat is asked for 16 components per element below, so other shapes or types must
        // not get that far.
        if (hasInverseBind && (inverseBind.components != 16 || inverseBind.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT))
        {
            error = "they are not float 4x4 matrices";
            hasInverseBind = false;
        }
        // Unusable matrices do not stop the import: the bones are still built, with their names,
        // local transforms and parents, but keep the default offset.
        if (!hasInverseBind)
            handle.LogError(FormatString("mesh '%s': the skin's inverse bind matrices are ignored: %s", meshName.c_str(), error.c_str()));
    }
    // Bone i stands for entry i of the skin's joint list, the same number the vertices store. The
    // order must stay as it is, and no entry may be dropped.
    bones.resize(skin.joints.size());
    std::map<int, int> boneMapping;
    for (size_t i = 0; i < skin.joints.size(); ++i)
    {
        Mesh::BoneInfo& bone = bones[i];
        bone = Mesh::BoneInfo();
        bone.idx = int32_t(i);
        bone.parentBoneIdx = -1;
        const int nodeIndex = skin.joints[i];
        // A joint that names no node still keeps its place as an unnamed bone without a parent, so
        // the bones after it do not shift.
        if (nodeIndex < 0 || size_t(nodeIndex) >= model.nodes.size())
            continue;
        const tinygltf::Node& node = model.nodes[size_t(nodeIndex)];
        bone.name = node.name;
        // The matrix list may be shorter than the joint list; the joints past its end keep the
        // default offset.
        if (hasInverseBind && i < inverseBind.count)
        {
            qx::Matrix4 m;
            for (int k = 0; k < 16; ++k)
                m(k) = ReadFloat(inverseBind, i, k);
            bone.offset = MirrorZ(m);
        }
        // The node's own transform relative to its parent node, already mirrored by GetTransform,
        // so it agrees with the mirrored offset matrix.
        bone.initialLocal = MeshAssetImporter::GetTransform(node);
        // Maps a node index to its place in the joint list. If the list names a node twice,
        // emplace keeps the earlier place.
        boneMapping.emplace(nodeIndex, int(i));
    }
    // Parents need a second pass because a child may stand before its parent in the joint list.
    // With joints {7, 5} and node 7 a child of node 5, bone 0 gets parent 1. A joint whose parent
    // node is not a joint itself keeps -1.
    for (size_t j = 0; j < skin.joints.size(); ++j)
    {
        const int nodeIndex = skin.joints[j];
        if (nodeIndex < 0 || size_t(nodeIndex) >= model.nodes.size())
            continue;
        for (int child : model.nodes[size_t(nodeIndex)].children)
        {
            const auto found = boneMapping.find(child);
            if (found != boneMapping.end())
                bones[size_t(found->second)].parentBoneIdx = int32_t(j);
        }
    }
}

/// Builds one mesh from a triangle primitive; null (logged) when the primitive cannot be read.
std::shared_ptr<Mesh> MeshFromPrimitive(AssetDatabase_BinaryImporterHandle& handle, int meshIndex, const tinygltf::Model& model,
                                        const tinygltf::Primitive& primitive, const std::string& name, const ModelMeta& meta,
                                        float& currentStage, float totalStages)
{
    // Logs and hands back a null pointer, so "return fail(...)" ends the function in one step. The
    // caller then leaves the primitive's table entry at -1 and goes on with the next primitive.
    const auto fail = [&](const std::string& what) {
        handle.LogError(FormatString("mesh '%s': %s; the primitive is skipped", name.c_str(), what.c_str()));
        return nullptr;
    };

    // Attributes: every one the engine reads must hold as many elements as POSITION.
    static const char* const kAttributes[] = {"JOINTS_0", "NORMAL", "POSITION", "TANGENT", "TEXCOORD_0", "WEIGHTS_0"};
    // The views and the present flags run parallel to kAttributes. Attributes outside that list
    // are not looked up, so a file may carry others without an error.
    AccessorView views[6];
    bool present[6] = {};
    for (int a = 0; a < 6; ++a)
    {
        const auto found = primitive.attributes.find(kAttributes[a]);
        if (found == primitive.attributes.end())
            continue;
        std::string error;
        if (!ViewAccessor(model, found->second, views[a], error))
            return fail(FormatString("attribute %s: %s", kAttributes[a], error.c_str()));
        if (!AttributeTypeAllowed(kAttributes[a], views[a]))
            return fail(FormatString("attribute %s is stored as component type %d with %d components%s, which is not read", kAttributes[a],
                                     views[a].componentType, views[a].components, views[a].normalized ? " (normalised)" : ""));
        present[a] = true;
    }
    // The enumerators must follow the order of kAttributes, because they index the arrays filled
    // from it. A name added to one has to be added at the same place in the other.
    enum
    {
        Joints,
        Normal,
        Position,
        Tangent,
        Texcoord,
        Weights
    };
    if (!present[Position])
        return fail("attribute POSITION is missing");
    const size_t vertexCount = views[Position].count;
    // Equal counts let the vertex loop read each present view at the same i without a further
    // bounds test.
    for (int a = 0; a < 6; ++a)
        if (present[a] && views[a].count != vertexCount)
            return fail(FormatString("attribute %s has %zu elements, POSITION %zu", kAttributes[a], views[a].count, vertexCount));

    // Indices, checked against the vertices.
    std::vector<uint32_t> indices;
    auto mesh = std::make_shared<Mesh>();
    mesh->name = name;
    if (primitive.indices >= 0)
    {
        AccessorView view;
        std::string error;
        if (!ViewAccessor(model, primitive.indices, view, error))
            return fail(FormatString("indices: %s", error.c_str()));
        if (view.components != 1 || (view.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                      view.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                                      view.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
            return fail(FormatString("indices are stored as component type %d, which is not read", view.componentType));
        // Byte indices are widened to two bytes; only 32-bit indices keep four. The width chosen
        // here also decides which OptimizeMesh instance runs further down.
        mesh->bytesPerIndex = view.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT ? 4 : 2;
        indices.resize(view.count);
        // Read in slices side by side for a large mesh; the message names the first index
        // past the vertices.
        std::atomic<size_t> firstPast{SIZE_MAX};
        mesh_work::ForSlices(view.count, kParallelIndexCount, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
            {
                indices[i] = ReadUint(view, i, 0);
                // The slice stops at its first bad index, and StoreMin keeps the lowest one over
                // the slices, so the error names the same index whichever thread finishes first.
                // What the slice leaves unread does not matter, as the primitive is dropped.
                if (indices[i] >= vertexCount)
                {
                    mesh_work::StoreMin(firstPast, i);
                    break;
                }
            }
        });
        if (const size_t i = firstPast.load(); i != SIZE_MAX)
            return fail(FormatString("index %u at %zu is past the %zu vertices", indices[i], i, vertexCount));
    }
    else
    {
        // No index accessor: the vertices in order form the triangles.
        indices.resize(vertexCount);
        for (size_t i = 0; i < vertexCount; ++i)
            indices[i] = uint32_t(i);
        // 65535 vertices need indices up to 65534 and stay at two bytes; 65536 vertices switch to
        // four.
        mesh->bytesPerIndex = vertexCount > 0xFFFF ? 4 : 2;
    }
    // The later steps walk the indices in threes, and the optimiser asks for whole triangles. An
    // empty index list passes this test.
    if (indices.size() % 3 != 0)
        return fail(FormatString("%zu indices do not make whole triangles", indices.size()));

    // Vertices: what the primitive lacks keeps these defaults. Each vertex is read on its
    // own, so a large mesh reads slices of them side by side.
    std::vector<RawVertexData> vertices(vertexCount);
    std::atomic<uint32_t> largestJointSeen{0};
    std::atomic<size_t> firstNotFinite{SIZE_MAX};
    mesh_work::ForSlices(vertexCount, kParallelVertexCount, [&](size_t begin, size_t end) {
        // Each slice keeps its own maximum and merges it once at the end, so the threads do not
        // contend for the atomic at each vertex.
        uint32_t sliceLargestJoint = 0;
        for (size_t i = begin; i < end; ++i)
        {
            RawVertexData& vertex = vertices[i];
            // An absent normal stays pointing along +y, and an absent tangent is computed by
            // CalcTangents afterwards. The weight of 1 on the first influence means that joints
            // without weights follow their first joint fully.
            vertex.normal = qx::Vector3{0.0f, 1.0f, 0.0f};
            vertex.tangent = qx::Vector4(0.0f, 0.0f, 1.0f, 1.0f);
            vertex.boneWeights[0] = 1.0f;
            vertex.pos = qx::Vector3{ReadFloat(views[Position], i, 0), ReadFloat(views[Position], i, 1), ReadFloat(views[Position], i, 2)};
            if (present[Normal])
                vertex.normal = qx::Vector3{ReadFloat(views[Normal], i, 0), ReadFloat(views[Normal], i, 1), ReadFloat(views[Normal], i, 2)};
            if (present[Texcoord])
                vertex.uv = qx::Vector2(ReadFloat(views[Texcoord], i, 0), ReadFloat(views[Texcoord], i, 1));
            if (present[Tangent])
                vertex.tangent = qx::Vector4(ReadFloat(views[Tangent], i, 0), ReadFloat(views[Tangent], i, 1), ReadFloat(views[Tangent], i, 2),
                                             ReadFloat(views[Tangent], i, 3));
            // The four stored weights replace the default as a whole, including the 1 on the first
            // influence.
            if (present[Weights])
                for (int k = 0; k < 4; ++k)
                    vertex.boneWeights[k] = ReadFloat(views[Weights], i, k);
            if (present[Joints])
                for (int k = 0; k < 4; ++k)
                {
                    // A vertex keeps a joint in one byte, so 256 would be stored as 0. The maximum
                    // is taken from the full value before it is cut, which lets the skeleton step
                    // below notice the loss and leave the bones out.
                    const uint32_t joint = ReadUint(views[Joints], i, k);
                    sliceLargestJoint = std::max(sliceLargestJoint, joint);
                    vertex.boneIndices[k] = uint8_t(joint & 0xFF);
                }
        }
        mesh_work::StoreMax(largestJointSeen, sliceLargestJoint);
        // A second pass over the same slice, so that it sees the finished vertex, defaults
        // included. One infinite or NaN component in a vertex rejects the whole primitive.
        for (size_t i = begin; i < end; ++i)
        {
            const RawVertexData& v = vertices[i];
            const float values[] = {v.pos.x,     v.pos.y,     v.pos.z,     v.normal.x,  v.normal.y,  v.normal.z,  v.uv.x,      v.uv.y,
                                    v.tangent.x, v.tangent.y, v.tangent.z, v.tangent.w, v.boneWeights[0], v.boneWeights[1], v.boneWeights[2],
                                    v.boneWeights[3]};
            bool finite = true;
            for (float value : values)
                finite = finite && std::isfinite(value);
            if (!finite)
            {
                // The slices report their first; the message names the lowest of them.
                mesh_work::StoreMin(firstNotFinite, i);
                break;
            }
        }
    });
    const uint32_t largestJoint = largestJointSeen.load();
    // Joints are what make a mesh skinned: weights without joints do not lead to a skeleton.
    const bool hadBones = present[Joints] && vertexCount > 0;
    // This stands before the tangents, the bounds and the simplifier, so they start from finite
    // numbers.
    if (firstNotFinite.load() != SIZE_MAX)
        return fail(FormatString("vertex %zu holds a value that is not finite", firstNotFinite.load()));

    // This has to run before the mirroring and the index swap. Computed and stored tangents are
    // then both in glTF's coordinates, and the one mirror step below treats them alike.
    if (!present[Tangent])
        CalcTangents(vertices, indices);

    mesh_work::ForSlices(vertexCount, kParallelVertexCount, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
        {
            // Weights 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375, so the first becomes 1 -
            // 0.9375 + 0.5 = 0.5625 and the four add up to 1. A vertex with only the default
            // weight of 1 stays as it is.
            RawVertexData& vertex = vertices[i];
            // The weight remainder goes to the first influence.
            vertex.boneWeights[0] = 1.0f - (0.0f + vertex.boneWeights[0] + vertex.boneWeights[1] + vertex.boneWeights[2] + vertex.boneWeights[3]) +
                                    vertex.boneWeights[0];
            vertex.pos = MirrorZ(vertex.pos);
            vertex.normal = MirrorZ(vertex.normal);
            vertex.tangent.z = -vertex.tangent.z;
        }
    });
    // Mirroring z turns the triangles inside out; swapping two corners turns them back. (0, 1, 2)
    // becomes (1, 0, 2).
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        std::swap(indices[t], indices[t + 1]);

    // Skeleton: the skin of the node that uses this mesh; joints past it or past the 256 a
    // vertex can name import the mesh without one.
    if (hadBones)
    {
        const int skinIndex = SkinForMesh(model, meshIndex);
        // A negative index means that the model has no skins: the joints then have nothing to
        // refer to, and the mesh stays without bones.
        if (skinIndex >= 0)
        {
            const size_t jointCount = model.skins[size_t(skinIndex)].joints.size();
            // A skin with 40 joints accepts joint indices up to 39. When the test fails
            // mesh->bones stays empty, and the vertex layout below is then created without bones.
            if (largestJoint >= 256 || largestJoint >= jointCount)
                handle.LogError(FormatString("mesh '%s': joint index %u is past the skin's %zu joints%s; the mesh is imported without a skin",
                                             name.c_str(), largestJoint, jointCount, largestJoint >= 256 ? " or the 256 a vertex can name" : ""));
            else
                BuildBones(model, skinIndex, name, handle, mesh->bones);
        }
    }

    // Computed from the mirrored positions and before OptimizeMesh, which needs the radius to
    // relate the mesh's projected area to that of its sphere.
    mesh->boundingSphere = MeshAssetImporter::CalcBoundingSphere(vertices);
    mesh->boundingSphereCoverage = 1.0f;

    // The bytes hold just the full mesh for now; OptimizeMesh appends the index ranges of the
    // coarser levels to the same vector.
    mesh->rawIndices.resize(indices.size() * size_t(mesh->bytesPerIndex));
    if (mesh->bytesPerIndex == 4)
        std::memcpy(mesh->rawIndices.data(), indices.data(), mesh->rawIndices.size());
    else
        for (size_t i = 0; i < indices.size(); ++i)
        {
            // The narrowing loses nothing: two-byte meshes come from byte or short indices, or
            // from counting at most 65535 vertices.
            const uint16_t index = uint16_t(indices[i]);
            std::memcpy(mesh->rawIndices.data() + i * 2, &index, 2);
        }
    // OptimizeMesh merges, reorders and shrinks the vertices and rewrites the indices to match.
    // The layout conversion and the box must therefore come after it.
    if (mesh->bytesPerIndex == 4)
        MeshAssetImporter::OptimizeMesh<uint32_t>(vertices, mesh->rawIndices, mesh->indexBufferLodsStart.data(), mesh->indexBufferLodsSize.data(),
                                                  meta.generateLods, mesh->boundingSphereCoverage, mesh->boundingSphere.radius);
    else
        MeshAssetImporter::OptimizeMesh<uint16_t>(vertices, mesh->rawIndices, mesh->indexBufferLodsStart.data(), mesh->indexBufferLodsSize.data(),
                                                  meta.generateLods, mesh->boundingSphereCoverage, mesh->boundingSphere.radius);

    // The second argument says whether bones were really built, not whether the file had joints: a
    // mesh that lost its skin above gets the layout without them.
    mesh->layout = CreateLayout(false, !mesh->bones.empty());
    mesh->rawVertices = VertexLayoutSystem::ConvertVertexBuffer(VertexLayoutSystem::RawBufferLayout(), vertices.data(),
                                                                uint32_t(vertices.size() * sizeof(RawVertexData)), mesh->layout);
    if (vertices.empty())
        mesh->aabb = AABB(qx::Vector3{0.0f, 0.0f, 0.0f}, qx::Vector3{0.0f, 0.0f, 0.0f});
    else
    {
        // Starts at the first vertex instead of at the zero point, so a mesh far from the centre
        // does not get a box stretched back to it.
        mesh->aabb = AABB(vertices[0].pos, vertices[0].pos);
        for (const RawVertexData& vertex : vertices)
            mesh->aabb.Expand(vertex.pos);
    }

    // When physics is not running this step is passed over quietly; ImportUsingTinyGltf has warned
    // about it once for the whole model.
    if (meta.precalculatePhysics)
        if (IMeshPhysics* physics = mesh_physics::GetInterface())
        {
            handle.SetLoadingStatus("Calculating physics");
            physics->CalcMeshPhysicsDataFromBuffer(*mesh);
            // The stage advances once for each mesh that gets physics data, so a caller's
            // totalStages has to allow for these steps too.
            currentStage += 1.0f;
            handle.SetLoadingProgress(currentStage, totalStages);
        }
    return mesh;
}

/// A file-name-safe form of an image name (letters, digits, '-', '_' and '.' kept).
std::string SafeImageName(const std::string& name)
{
    std::string safe;
    // "wood/oak 1.png" becomes "wood_oak_1.png". The cast matters because std::isalnum is
    // undefined for negative values, which a plain char above 127 can have.
    for (char c : name)
        safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
    // A name that is empty or made of dots alone, such as "..", would name a folder and not a
    // file. It is returned empty, and the caller puts a name built from the image's index in its
    // place.
    if (safe.find_first_not_of('.') == std::string::npos)
        safe.clear();
    return safe;
}

/// tinygltf's image reader: keeps the stored image file bytes for the texture importer. The
/// model being read comes as the user data: tinygltf hands an image's buffer view over
/// unchecked, so the view is checked against its buffer first, and an image whose view lies
/// outside it is left empty with a warning.
bool KeepImageBytes(tinygltf::Image* image, const int imageIndex, std::string*, std::string* warning, int, int, const unsigned char* bytes,
                    int size, void* userData)
{
    // Marks the image as still encoded, since its pixels are not decoded here.
    image->as_is = true;
    const auto* model = static_cast<const tinygltf::Model*>(userData);
    // Images kept in a buffer view, as in a GLB file, are checked against the model. For other
    // images the bytes passed in are used.
    if (image->bufferView >= 0)
    {
        const bool viewFound = model && size_t(image->bufferView) < model->bufferViews.size();
        const tinygltf::BufferView* view = viewFound ? &model->bufferViews[size_t(image->bufferView)] : nullptr;
        const tinygltf::Buffer* buffer = view && view->buffer >= 0 && size_t(view->buffer) < model->buffers.size()
                                             ? &model->buffers[size_t(view->buffer)]
                                             : nullptr;
        // The length is compared with what remains after the offset, so no sum can wrap, and the
        // size tinygltf passes must be the view's own length.
        if (!buffer || view->byteOffset > buffer->data.size() || view->byteLength > buffer->data.size() - view->byteOffset ||
            size < 0 || size_t(size) != view->byteLength)
        {
            if (warning)
                *warning += FormatString("image %d: its buffer view lies outside its buffer; the image is skipped\n", imageIndex);
            // Reporting success lets the rest of the model load. The image stays empty, and
            // ImportUsingTinyGltf logs an error for it if a texture uses it.
            return true;
        }
        bytes = buffer->data.data() + view->byteOffset;
    }
    // assign copies the bytes into the image, so they do not depend on the pointer after the call.
    if (size > 0 && bytes)
        image->image.assign(bytes, bytes + size);
    return true;
}

/// The mesh-primitive table for an asset whose meshes did not record theirs: triangle
/// primitives in (mesh, primitive) order, bounded by the meshes there are.
std::vector<std::vector<int>> CountPrimitiveMeshes(const tinygltf::Model& model, size_t meshCount)
{
    // A mesh with a triangle and a line primitive followed by a mesh with one triangle primitive
    // gives {{0, -1}, {1}} when there are two meshes. The numbering holds when each triangle
    // primitive made exactly one mesh; the recorded table does not need that assumption.
    std::vector<std::vector<int>> table(model.meshes.size());
    int next = 0;
    for (size_t m = 0; m < model.meshes.size(); ++m)
        for (const tinygltf::Primitive& primitive : model.meshes[m].primitives)
        {
            // A mode of -1 means that none was set, which counts as triangles.
            // CreatesMeshesFromGltfModel uses the same test, and the two must agree for the
            // numbers to match.
            const bool triangles = primitive.mode == TINYGLTF_MODE_TRIANGLES || primitive.mode == -1;
            table[m].push_back(triangles && size_t(next) < meshCount ? next : -1);
            if (triangles)
                ++next;
        }
    return table;
}

// Fills dst from srcNode and then creates and fills one object per child, depth first. onPath
// marks the nodes between the root and the current one, and reached marks all nodes copied so far;
// both are shared by the whole walk.
void CopyNodesRecursive(tinygltf::Model& model, const tinygltf::Node& srcNode, const std::shared_ptr<FullMeshAsset>& dstScene,
                        const std::shared_ptr<GameObject>& dst, const ModelMeta& meta, AssetDatabase_BinaryImporterHandle& handle,
                        const std::unordered_map<std::string, std::shared_ptr<Material>>& mockMaterials,
                        const std::shared_ptr<DefaultRenderAssets>& defaults, const std::vector<std::vector<int>>& primitiveMeshes,
                        std::vector<bool>& onPath, std::vector<bool>& reached)
{
    dst->tag = srcNode.name;
    if (srcNode.mesh >= 0)
    {
        if (size_t(srcNode.mesh) >= model.meshes.size())
            handle.LogWarning(FormatString("node '%s' refers to mesh %d, which the model does not have", srcNode.name.c_str(), srcNode.mesh));
        else
        {
            const tinygltf::Mesh& gltfMesh = model.meshes[size_t(srcNode.mesh)];
            bool first = true;
            for (size_t i = 0; i < gltfMesh.primitives.size(); ++i)
            {
                const std::vector<int>& row = primitiveMeshes[size_t(srcNode.mesh)];
                // -1 stands for a primitive without a mesh: it was not made of triangles, or it
                // could not be read.
                const int meshIndex = i < row.size() ? row[i] : -1;
                if (meshIndex < 0 || size_t(meshIndex) >= dstScene->meshes.size())
                    continue;
                std::shared_ptr<GameObject> target = dst;
                // The first primitive that has a mesh is put on the node's own object; later ones
                // get a child object each, with a renderer of its own. Primitives passed over
                // above do not use up the first place.
                if (!first)
                {
                    target = std::make_shared<GameObject>();
                    target->SetInheritStaticFromParent(true);
                    target->SetParent(dst);
                    target->AddComponent<Transform>();
                }
                first = false;
                auto renderer = target->AddComponent<MeshRenderer>();
                if (!renderer)
                    continue;
                renderer->SetMesh(dstScene->meshes[size_t(meshIndex)]);
                if (meta.importMaterials)
                {
                    const int m = gltfMesh.primitives[i].material;
                    // A negative index simply means that the primitive names no material and gets
                    // the default without a warning. An index past the model's list warns and then
                    // gets the default as well.
                    if (m >= 0 && size_t(m) >= model.materials.size())
                        handle.LogWarning(FormatString("mesh '%s' refers to material %d, which the model does not have", gltfMesh.name.c_str(), m));
                    if (m < 0 || size_t(m) >= dstScene->materials.size())
                    {
                        if (defaults)
                            renderer->SetMaterial(defaults->defaultMaterial);
                    }
                    else
                    {
                        // A material handed in by the caller under the same name takes precedence
                        // over the imported one.
                        const std::string& materialName = size_t(m) < dstScene->materialNames.size() ? dstScene->materialNames[size_t(m)] : "";
                        const auto mock = mockMaterials.find(materialName);
                        renderer->SetMaterial(mock != mockMaterials.end() ? mock->second : dstScene->materials[size_t(m)]);
                    }
                }
            }
        }
    }
    if (!dst->transform())
        dst->AddComponent<Transform>();
    // The matrix is relative to the parent object, as glTF node transforms are, so the tree of
    // objects needs no further conversion.
    if (const std::shared_ptr<Transform> transform = dst->transform())
        transform->SetLocalMatrix(MeshAssetImporter::GetTransform(srcNode));

    for (int childIndex : srcNode.children)
    {
        if (childIndex < 0 || size_t(childIndex) >= model.nodes.size())
        {
            handle.LogWarning(FormatString("node '%s' has child %d, which the model does not have", srcNode.name.c_str(), childIndex));
            continue;
        }
        // Nodes on the path are marked as reached too, so this test must stand before the next
        // one; otherwise a cycle would be reported as a second parent.
        if (onPath[size_t(childIndex)])
        {
            handle.LogError(FormatString("node '%s' is its own ancestor; the cycle is cut", model.nodes[size_t(childIndex)].name.c_str()));
            continue;
        }
        // glTF nodes form a tree: a node listed twice would copy its whole subtree again (21
        // nodes each listing the next twice make millions of objects).
        if (reached[size_t(childIndex)])
        {
            handle.LogError(FormatString("node '%s' has a second parent '%s'; it is kept under its first", model.nodes[size_t(childIndex)].name.c_str(),
                                         srcNode.name.c_str()));
            continue;
        }
        // This mark stays set after the child is done, unlike the one in onPath.
        reached[size_t(childIndex)] = true;
        auto child = std::make_shared<GameObject>();
        child->SetParent(dst);
        child->SetInheritStaticFromParent(true);
        onPath[size_t(childIndex)] = true;
        CopyNodesRecursive(model, model.nodes[size_t(childIndex)], dstScene, child, meta, handle, mockMaterials, defaults, primitiveMeshes,
                           onPath, reached);
        // Cleared on the way back, so that onPath again holds only the ancestors of the node being
        // copied.
        onPath[size_t(childIndex)] = false;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Node transforms and hierarchy

qx::Matrix4 MeshAssetImporter::GetTransform(const tinygltf::Node& node)
{
    // Builds the local matrix in the order translation, rotation, scale. Each later step takes
    // what it must keep out of m and rebuilds m from it, so the order cannot be changed freely. A
    // node with none of the fields gives the identity.
    qx::Matrix4 m = qx::Matrix4::Identity();
    if (node.matrix.size() == 16)
    {
        for (int i = 0; i < 16; ++i)
            m(i) = float(node.matrix[size_t(i)]);
        m = MirrorZ(m);
    }
    // Mirrors the position by negating z; the other columns keep what the matrix field gave them.
    if (node.translation.size() == 3)
        m.SetColumn(3, qx::Vector4(float(node.translation[0]), float(node.translation[1]), -float(node.translation[2]), 1.0f));
    if (node.rotation.size() == 4)
    {
        const qx::Vector3 position = m.GetColumn(3).xyz();
        const qx::Vector3 scale = m.ScaleVector3D();
        // Under the z mirror the x and y parts of the rotation change sign. A turn of 90 degrees
        // about z, (0, 0, 0.7071, 0.7071), stays the same, while one about x, (0.7071, 0, 0,
        // 0.7071), becomes (-0.7071, 0, 0, 0.7071).
        qx::Quaternion rotation(-float(node.rotation[0]), -float(node.rotation[1]), float(node.rotation[2]), float(node.rotation[3]));
        m = qx::Matrix4::Transform(position, rotation.ToMatrix(), scale);
    }
    // The node's scale replaces the scale found in m instead of multiplying it. It needs no
    // mirroring, since negating z twice leaves a scale along the axes as it was.
    if (node.scale.size() == 3)
    {
        const qx::Vector3 position = m.GetColumn(3).xyz();
        const qx::Vector3 oldScale = m.ScaleVector3D();
        qx::Matrix3 axes = qx::Matrix4::ToRotationMatrix(m);
        const float divisors[3] = {oldScale.x, oldScale.y, oldScale.z};
        for (int column = 0; column < 3; ++column)
            if (divisors[column] != 0.0f)
                for (int row = 0; row < 3; ++row)
                    axes(row, column) /= divisors[column];
        qx::Quaternion rotation = qx::Quaternion::FromMatrix(axes);
        rotation.Normalize();
        m = qx::Matrix4::Transform(position, rotation.ToMatrix(),
                                   qx::Vector3{float(node.scale[0]), float(node.scale[1]), float(node.scale[2])});
    }
    return m;
}

void MeshAssetImporter::CopyNodesHierarchy(tinygltf::Model& model, const tinygltf::Node& srcNode, const std::shared_ptr<FullMeshAsset>& dstScene,
                                           std::shared_ptr<GameObject>& dstGameObject, const ModelMeta& meta,
                                           AssetDatabase_BinaryImporterHandle& handle,
                                           const std::unordered_map<std::string, std::shared_ptr<Material>>& mockMaterials,
                                           std::shared_ptr<DefaultRenderAssets> defaultRenderAssets)
{
    // Without an asset or a target object there is nothing to fill, and the call does nothing.
    if (!dstScene || !dstGameObject)
        return;
    // The recorded table is used when it has one row per glTF mesh. It knows which primitives
    // failed to import, which the counted one cannot tell.
    const std::vector<std::vector<int>> primitiveMeshes = dstScene->primitiveMeshes.size() == model.meshes.size()
                                                              ? dstScene->primitiveMeshes
                                                              : CountPrimitiveMeshes(model, dstScene->meshes.size());
    // srcNode arrives without an index, so it is marked in neither list. ImportUsingTinyGltf
    // passes a node of its own making, which no model node can name as a child.
    std::vector<bool> onPath(model.nodes.size(), false);
    std::vector<bool> reached(model.nodes.size(), false);
    CopyNodesRecursive(model, srcNode, dstScene, dstGameObject, meta, handle, mockMaterials, defaultRenderAssets, primitiveMeshes, onPath,
                       reached);
}

// ---------------------------------------------------------------------------------------------
// Meshes

void MeshAssetImporter::CreatesMeshesFromGltfModel(AssetDatabase_BinaryImporterHandle& databaseHandle, int meshIndex,
                                                   const tinygltf::Model& model, const ModelMeta& meta, FullMeshAsset& fullMeshAsset,
                                                   float& currentStage, float totalStages)
{
    if (meshIndex < 0 || size_t(meshIndex) >= model.meshes.size())
        return;
    // Lets the method be called for a single mesh on an asset whose table was not prepared;
    // ImportUsingTinyGltf sizes it beforehand.
    if (fullMeshAsset.primitiveMeshes.size() < model.meshes.size())
        fullMeshAsset.primitiveMeshes.resize(model.meshes.size());
    const tinygltf::Mesh& gltfMesh = model.meshes[size_t(meshIndex)];
    std::vector<int>& row = fullMeshAsset.primitiveMeshes[size_t(meshIndex)];
    // Entries start at -1 and are filled in only for primitives that gave a mesh, so the row
    // always has one entry per primitive.
    row.assign(gltfMesh.primitives.size(), -1);
    int primitiveIndex = 0;
    for (size_t p = 0; p < gltfMesh.primitives.size(); ++p)
    {
        const tinygltf::Primitive& primitive = gltfMesh.primitives[p];
        if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != -1)
            continue;
        // A mesh "Body" with triangles, lines and triangles gives "Body" and "Body_1". The number
        // counts triangle primitives, including those that then fail, so a failed one leaves a gap
        // in the names.
        const std::string name = primitiveIndex == 0 ? gltfMesh.name : FormatString("%s_%d", gltfMesh.name.c_str(), primitiveIndex);
        ++primitiveIndex;
        std::shared_ptr<Mesh> mesh = MeshFromPrimitive(databaseHandle, meshIndex, model, primitive, name, meta, currentStage, totalStages);
        if (!mesh)
            continue;
        // The size before the push is the index the new mesh will get, so this line must come
        // before the push.
        row[p] = int(fullMeshAsset.meshes.size());
        fullMeshAsset.meshes.push_back(std::move(mesh));
    }
}

// ---------------------------------------------------------------------------------------------
// The whole file

bool MeshAssetImporter::ImportUsingTinyGltf(const std::string& assetPath, AssetDatabase_BinaryImporterHandle& databaseHandle,
                                            const std::shared_ptr<FullMeshAsset>& result, ModelMeta meta,
                                            const std::unordered_map<std::string, std::shared_ptr<Material>>& mockMaterials,
                                            float& currentStage, float totalStages)
{
    if (!result)
        return false;
    databaseHandle.SetLoadingStatus("Loading gltf file");
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    // The model is passed along as user data so that KeepImageBytes can check an image's view
    // against the buffers that have been read into it.
    loader.SetImageLoader(&KeepImageBytes, &model);
    std::string error;
    std::string warning;
    const size_t dot = assetPath.find_last_of('.');
    // Only the ending "gltf", in lower case, selects the text form. All other paths, also those
    // without a dot, are read as the binary container.
    const bool isText = dot != std::string::npos && assetPath.compare(dot + 1, std::string::npos, "gltf") == 0;
    const bool loaded = isText ? loader.LoadASCIIFromFile(&model, &error, &warning, assetPath)
                               : loader.LoadBinaryFromFile(&model, &error, &warning, assetPath);
    currentStage += 1.0f;
    databaseHandle.SetLoadingProgress(currentStage, totalStages);
    databaseHandle.SetLoadingStatus("Importing meshes");
    if (!warning.empty())
        LOG_WARNING("Warn: %s\n", warning.c_str());
    if (!error.empty())
        LOG_ERROR("Err: %s\n", error.c_str());
    // Warnings and error text are logged above in either case; only tinygltf's return value
    // decides whether the import goes on.
    if (!loaded)
    {
        LOG_ERROR("Failed to parse glTF\n");
        return false;
    }

    // Clips.
    static constexpr std::string_view kArmaturePrefix = "Armature|";
    for (const tinygltf::Animation& gltfAnimation : model.animations)
    {
        auto animation = std::make_shared<MeshAnimation>();
        animation->name = gltfAnimation.name;
        // rfind with start position 0 looks at the beginning of the name only. "Armature|Walk"
        // becomes "Walk"; the same text further inside a name is kept.
        if (animation->name.rfind(kArmaturePrefix, 0) == 0)
            animation->name.erase(0, kArmaturePrefix.size());
        animation->DeserializeFromGltf(gltfAnimation, model);
        result->animations.push_back(std::move(animation));
    }

    // Meshes.
    if (meta.precalculatePhysics && !mesh_physics::GetInterface())
        databaseHandle.LogWarning("physics is not running: the meshes are stored without precalculated physics data");
    // Gives the table one empty row per glTF mesh, the size CopyNodesHierarchy looks for before it
    // trusts the table.
    result->primitiveMeshes.assign(model.meshes.size(), {});
    for (size_t m = 0; m < model.meshes.size(); ++m)
        CreatesMeshesFromGltfModel(databaseHandle, int(m), model, meta, *result, currentStage, totalStages);
    currentStage += 1.0f;
    databaseHandle.SetLoadingProgress(currentStage, totalStages);

    // Textures, one per image: ids are file-name-safe and unique within the model.
    std::vector<std::shared_ptr<Texture>> imageTextures(model.images.size());
    if (meta.importTextures)
    {
        std::vector<std::string> imageIds(model.images.size());
        std::unordered_set<std::string> takenIds;
        for (size_t i = 0; i < model.images.size(); ++i)
        {
            std::string base = SafeImageName(model.images[i].name);
            if (base.empty())
                base = FormatString("image%zu", i);
            std::string id = base;
            // Two images called "wood" become "wood" and "wood_1". The test works on cleaned
            // names, so "a b" and "a/b", which both turn into "a_b", are kept apart as well.
            for (int n = 1; takenIds.count(id) != 0; ++n)
                id = base + "_" + std::to_string(n);
            takenIds.insert(id);
            imageIds[i] = id;
        }
        std::vector<bool> imageDone(model.images.size(), false);
        const int textureCount = int(model.textures.size());
        for (int textureIndex = 0; textureIndex < textureCount; ++textureIndex)
        {
            const int source = model.textures[size_t(textureIndex)].source;
            if (source < 0 || size_t(source) >= model.images.size())
            {
                databaseHandle.LogWarning(FormatString("texture %d refers to image %d, which the model does not have", textureIndex, source));
                continue;
            }
            // Textures that share an image import it once. The mark is set before the import, so
            // an image that fails is not tried or reported again.
            if (imageDone[size_t(source)])
                continue;
            imageDone[size_t(source)] = true;
            const tinygltf::Image& image = model.images[size_t(source)];
            const std::string& name = imageIds[size_t(source)];

            TextureMeta textureMeta = meta.importedTexturesMeta;
            // A texture counts as colour until some material uses it for normals or for metallic
            // and roughness.
            bool isColorTexture = true;
            for (const tinygltf::Material& material : model.materials)
            {
                if (material.normalTexture.index == textureIndex)
                {
                    textureMeta.isNormalMap = true;
                    isColorTexture = false;
                }
                if (material.pbrMetallicRoughness.metallicRoughnessTexture.index == textureIndex)
                    isColorTexture = false;
            }
            // Colour images are stored in sRGB; normals, metalness and roughness are plain numbers
            // that an sRGB conversion would distort.
            textureMeta.isSrgbIn = isColorTexture;
            textureMeta.isSrgbOut = isColorTexture;

            databaseHandle.SetLoadingStatus(FormatString("Importing texture [%d/%d] %s", textureIndex, textureCount, name.c_str()));
            std::shared_ptr<Texture> texture =
                image.image.empty() ? nullptr
                                    : Texture::ImportTextureFromRawContainer(reinterpret_cast<const char*>(image.image.data()), image.image.size(),
                                                                             "textures/" + name, databaseHandle, textureMeta);
            if (image.image.empty())
                databaseHandle.LogError(FormatString("image '%s' holds no data", name.c_str()));
            // The three lists grow together, so one index finds a texture, its name and its
            // settings. A failed import adds to none of them and leaves null in imageTextures.
            if (texture)
            {
                imageTextures[size_t(source)] = texture;
                result->textures.push_back(texture);
                result->textureNames.push_back(name);
                result->textureMetas.push_back(textureMeta);
            }
            // Moves through one stage in parts: with four textures the first reports a quarter of
            // it. currentStage itself advances once, after the loop.
            databaseHandle.SetLoadingProgress(currentStage + float(textureIndex + 1) / float(textureCount), totalStages);
        }
        currentStage += 1.0f;
        databaseHandle.SetLoadingProgress(currentStage, totalStages);
    }

    // Materials.
    Render* render = Render::Get();
    // Without a renderer the default textures and shader are null, and the materials are still
    // created.
    const std::shared_ptr<DefaultRenderAssets> defaultAssets = render ? render->GetDefaultAssets(databaseHandle.database) : nullptr;
    const std::shared_ptr<Texture> whiteTexture = defaultAssets ? defaultAssets->whiteTexture : nullptr;
    const std::shared_ptr<Texture> normalTexture = defaultAssets ? defaultAssets->defaultNormalTexture : nullptr;
    if (meta.importMaterials)
    {
        for (const tinygltf::Material& gltfMaterial : model.materials)
        {
            auto material = std::make_shared<Material>();
            Color albedoTint(1.0f, 1.0f, 1.0f, 1.0f);
            const std::vector<double>& baseColor = gltfMaterial.pbrMetallicRoughness.baseColorFactor;
            // A factor with fewer than four numbers is ignored and the tint stays opaque white.
            if (baseColor.size() >= 4)
                albedoTint = Color(float(baseColor[0]), float(baseColor[1]), float(baseColor[2]), float(baseColor[3]));
            material->SetColor("uparam_albedoTint", albedoTint);

            Color emissiveColor(0.0f, 0.0f, 0.0f, 1.0f);
            if (gltfMaterial.emissiveFactor.size() >= 3)
            {
                double strength = 1.0;
                const auto extension = gltfMaterial.extensions.find("KHR_materials_emissive_strength");
                // The strength is read only when it is really a number. It multiplies the factor,
                // so 0.5 with a strength of 4 gives 2.0, above the range that the factor alone
                // covers.
                if (extension != gltfMaterial.extensions.end() && extension->second.IsObject() && extension->second.Has("emissiveStrength") &&
                    extension->second.Get("emissiveStrength").IsNumber())
                    strength = extension->second.Get("emissiveStrength").GetNumberAsDouble();
                emissiveColor.r = float(strength * gltfMaterial.emissiveFactor[0]);
                emissiveColor.g = float(strength * gltfMaterial.emissiveFactor[1]);
                emissiveColor.b = float(strength * gltfMaterial.emissiveFactor[2]);
            }
            qx::Vector4 pbrParams(float(gltfMaterial.pbrMetallicRoughness.metallicFactor), float(gltfMaterial.pbrMetallicRoughness.roughnessFactor),
                                  0.0f, 0.0f);
            // With this setting both multipliers are 1, whatever the file says.
            if (meta.ignoreMaterialPbrParams)
                pbrParams = qx::Vector4(1.0f, 1.0f, 0.0f, 0.0f);
            material->SetVector4("uparam_metallicRoughnessMult", pbrParams);
            material->SetColor("uparam_emissiveColor", emissiveColor);
            // Set before the texture step, where it serves as the fallback for a glowing material
            // that has no emissive texture.
            if (emissiveColor.r != 0.0f || emissiveColor.g != 0.0f || emissiveColor.b != 0.0f || emissiveColor.a != 1.0f)
                material->SetTexture("sparam_emissiveTexture", whiteTexture);

            if (meta.importTextures)
            {
                // An index of -1 means that no texture is named and gives the fallback; an index
                // outside the model warns and gives it too. A valid texture whose image could not
                // be imported sets null instead of the fallback.
                const auto setTexture = [&](std::string_view parameter, int textureIndex, const std::shared_ptr<Texture>& fallback) {
                    if (textureIndex == -1)
                    {
                        material->SetTexture(parameter, fallback);
                        return;
                    }
                    if (textureIndex < 0 || size_t(textureIndex) >= model.textures.size())
                    {
                        databaseHandle.LogWarning(FormatString("material '%s' refers to texture %d, which the model does not have",
                                                               gltfMaterial.name.c_str(), textureIndex));
                        material->SetTexture(parameter, fallback);
                        return;
                    }
                    const int source = model.textures[size_t(textureIndex)].source;
                    material->SetTexture(parameter, source >= 0 && size_t(source) < imageTextures.size() ? imageTextures[size_t(source)] : nullptr);
                };
                // The specular colour texture goes into the metallic slot first. The metallic and
                // roughness step further down replaces it if the material names such a texture and
                // otherwise keeps it, so the two steps must stay in this order.
                const auto specular = gltfMaterial.extensions.find("KHR_materials_specular");
                if (specular != gltfMaterial.extensions.end() && specular->second.IsObject() && specular->second.Has("specularColorTexture"))
                {
                    const tinygltf::Value& colorTexture = specular->second.Get("specularColorTexture");
                    if (colorTexture.IsObject() && colorTexture.Has("index") && colorTexture.Get("index").IsInt())
                        setTexture("sparam_metallicTexture", colorTexture.Get("index").Get<int>(), whiteTexture);
                }
                setTexture("sparam_albedoTexture", gltfMaterial.pbrMetallicRoughness.baseColorTexture.index, whiteTexture);
                setTexture("sparam_normalTexture", gltfMaterial.normalTexture.index, normalTexture);
                // Reads back what is in the slot now and passes it as the fallback, so a material
                // without this texture keeps its earlier choice.
                const std::shared_ptr<Texture> currentMetallic = material->params.GetTexture("sparam_metallicTexture", nullptr);
                setTexture("sparam_metallicTexture", gltfMaterial.pbrMetallicRoughness.metallicRoughnessTexture.index, currentMetallic);
                const std::shared_ptr<Texture> currentEmissive = material->params.GetTexture("sparam_emissiveTexture", nullptr);
                setTexture("sparam_emissiveTexture", gltfMaterial.emissiveTexture.index, currentEmissive);
            }
            material->shader = defaultAssets ? defaultAssets->defaultPbrShader : nullptr;
            // One entry per glTF material, without gaps: CopyNodesRecursive uses a primitive's
            // material number directly as an index into both lists.
            result->materials.push_back(material);
            result->materialNames.push_back(gltfMaterial.name);
        }
    }

    // The first scene's nodes under a root named after the file.
    if (!model.scenes.empty())
    {
        // A node with no mesh or transform of its own, whose children are the scene's top nodes.
        // It lets several top nodes be copied by the same walk as any other subtree.
        tinygltf::Node fakeNode;
        fakeNode.children = model.scenes[0].nodes;
        fakeNode.name = std::string(AssetDatabase::GetFileName(databaseHandle.assetFilePath, true));
        result->rootGameObject = std::make_shared<GameObject>();
        CopyNodesHierarchy(model, fakeNode, result, result->rootGameObject, meta, databaseHandle, mockMaterials, defaultAssets);
        // The copy has set the tag from fakeNode's name; this assignment comes last and decides
        // the final tag.
        result->rootGameObject->tag = "rootGameObject";
    }

    // A file without meshes is logged but not refused, so its clips, textures, materials and nodes
    // remain in the result.
    if (model.meshes.empty())
        databaseHandle.LogError("failed to import: no meshes");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Optimisation and levels of detail

void MeshAssetImporter::EstimateCoverage(const std::vector<RawVertexData>& vertices, const uint32_t* indices, size_t indexCount,
                                         float outCoverage[3], float& outExtent)
{
    // The mesh is drawn as a silhouette on a 256 by 256 grid along each of the three axes, and the
    // share of covered cells is the result for that axis.
    constexpr int kGrid = 256;
    // Set before the early returns, so a caller that gets no estimate reads zeros.
    outCoverage[0] = outCoverage[1] = outCoverage[2] = 0.0f;
    outExtent = 0.0f;
    if (vertices.empty() || indexCount < 3)
        return;
    qx::Vector3 lo = vertices[0].pos, hi = vertices[0].pos;
    for (const RawVertexData& vertex : vertices)
    {
        lo = qx::Vector3{std::min(lo.x, vertex.pos.x), std::min(lo.y, vertex.pos.y), std::min(lo.z, vertex.pos.z)};
        hi = qx::Vector3{std::max(hi.x, vertex.pos.x), std::max(hi.y, vertex.pos.y), std::max(hi.z, vertex.pos.z)};
    }
    // The longest side of the box scales all three grids, which keeps the cells square. A flat or
    // thin mesh covers only part of a grid.
    const float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    // Finite positions far apart can span more than a float holds, and a span of a few
    // denormals gives a grid scale that does not: no estimate then.
    const float scale = float(kGrid) / extent;
    // A mesh whose vertices all lie in one point has an extent of zero and ends here. The negated
    // comparison catches a NaN as well.
    if (!(extent > 0.0f) || !std::isfinite(extent) || !std::isfinite(scale))
        return;
    outExtent = extent;
    // Treats x, y and z as an array of three so that the axis numbers can index them; the vector
    // must keep them next to each other in this order.
    const float* low = &lo.x;
    // Each axis has a grid of its own: the three are independent.
    const auto estimateAxis = [&](int axis) {
        std::vector<uint8_t> cells(size_t(kGrid) * kGrid);
        // The vertices projected on the grid of the axis, once per vertex instead of once per corner.
        std::vector<float> gridX(vertices.size()), gridY(vertices.size());
        // Picks the two axes that span the view: y and z for axis 0, x and z for axis 1, x and y
        // for axis 2.
        const int a = axis == 0 ? 1 : 0;
        const int b = axis == 2 ? 1 : 2;
        for (size_t v = 0; v < vertices.size(); ++v)
        {
            const float* p = &vertices[v].pos.x;
            // With an extent of 2 the scale is 128, so a vertex 0.5 above the low corner lands at
            // 64. The far end of the longest side lands at 256, one past the last cell.
            gridX[v] = (p[a] - low[a]) * scale;
            gridY[v] = (p[b] - low[b]) * scale;
        }
        for (size_t t = 0; t + 2 < indexCount; t += 3)
        {
            float x[3], y[3];
            for (int k = 0; k < 3; ++k)
            {
                const uint32_t index = indices[t + size_t(k)];
                x[k] = gridX[index];
                y[k] = gridY[index];
            }
            // Twice the signed area on the grid. A triangle seen edge-on gives zero and covers
            // nothing.
            const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
            if (area == 0.0f)
                continue;
            // Multiplying the edge tests by the sign lets triangles facing either way count, as a
            // silhouette needs.
            const float sign = area > 0.0f ? 1.0f : -1.0f;
            // The projected coordinates are not negative: a cast rounds them down.
            const auto floorOf = [](float v) { return int(v); };
            const auto ceilOf = [](float v) {
                const int whole = int(v);
                return float(whole) < v ? whole + 1 : whole;
            };
            // Limits the search to the cells around the triangle. The clamp brings a coordinate of
            // exactly 256 back to cell 255.
            const int x0 = std::clamp(floorOf(std::min({x[0], x[1], x[2]})), 0, kGrid - 1);
            const int x1 = std::clamp(ceilOf(std::max({x[0], x[1], x[2]})), 0, kGrid - 1);
            const int y0 = std::clamp(floorOf(std::min({y[0], y[1], y[2]})), 0, kGrid - 1);
            const int y1 = std::clamp(ceilOf(std::max({y[0], y[1], y[2]})), 0, kGrid - 1);
            for (int cy = y0; cy <= y1; ++cy)
                for (int cx = x0; cx <= x1; ++cx)
                {
                    uint8_t& cell = cells[size_t(cy) * kGrid + size_t(cx)];
                    // A covered cell stays covered; most of a dense mesh's cells are, early on.
                    if (cell)
                        continue;
                    // A cell counts as covered when its centre lies in the triangle. Triangles
                    // smaller than a cell that miss the centre add nothing.
                    const float px = float(cx) + 0.5f, py = float(cy) + 0.5f;
                    bool inside = true;
                    for (int e = 0; e < 3 && inside; ++e)
                    {
                        const int n = (e + 1) % 3;
                        const float edge = ((x[n] - x[e]) * (py - y[e]) - (y[n] - y[e]) * (px - x[e])) * sign;
                        // A centre exactly on an edge counts as inside, so no gap opens between
                        // two triangles that share it.
                        inside = edge >= 0.0f;
                    }
                    if (inside)
                        cell = 1;
                }
        }
        size_t covered = 0;
        for (uint8_t cell : cells)
            covered += cell;
        // 65536 covered cells give 1.0; a box with equal sides, seen along an axis, comes to that.
        outCoverage[axis] = float(covered) / float(kGrid * kGrid);
    };
    if (indexCount >= kParallelIndexCount)
    {
        // The threads share the vertices and indices for reading only, and each writes its own
        // grid and its own entry of outCoverage. They are joined before returning because they
        // refer to this function's locals.
        std::thread second(estimateAxis, 1);
        std::thread third(estimateAxis, 2);
        estimateAxis(0);
        second.join();
        third.join();
    }
    else
        for (int axis = 0; axis < 3; ++axis)
            estimateAxis(axis);
}

size_t MeshAssetImporter::DefaultSimplify(unsigned int* destination, const unsigned int* indices, size_t indexCount, const float* positions,
                                          size_t vertexCount, size_t stride, size_t targetIndexCount, float targetError, unsigned int options)
{
    float resultError = 0.0f;
    // The near levels ask for locked borders, which keeps open edges in place so that neighbouring
    // pieces do not pull apart.
    if (options & meshopt_SimplifyLockBorder)
        return meshopt_simplify(destination, indices, indexCount, positions, vertexCount, stride, targetIndexCount, targetError,
                                meshopt_SimplifyLockBorder, &resultError);
    // The far levels: without options, and sloppy when the topology-keeping simplifier stops
    // well above the target.
    const size_t count =
        meshopt_simplify(destination, indices, indexCount, positions, vertexCount, stride, targetIndexCount, targetError, 0, &resultError);
    // Up to one and a half times the target is good enough: for 300 indices a result of 450 is
    // kept and 600 is not.
    if (count * 2 <= targetIndexCount * 3)
        return count;
    // The sloppy simplifier may join parts that are not connected, so it gets closer to the target
    // at the cost of the shape.
    const size_t sloppy =
        meshopt_simplifySloppy(destination, indices, indexCount, positions, vertexCount, stride, targetIndexCount, targetError, &resultError);
    // It can also end with nothing at all. The first result has been overwritten in destination by
    // then, so it is computed again below.
    if (sloppy > 0)
        return sloppy;
    return meshopt_simplify(destination, indices, indexCount, positions, vertexCount, stride, targetIndexCount, targetError, 0, &resultError);
}

// Merges equal vertices, orders triangles and vertices for the GPU, estimates the coverage and
// appends the coarser levels to rawIndices. All levels share the one vertex buffer, and the start
// and size arrays, counted in indices and not in bytes, tell where each level lies.
template <class IndexType>
void MeshAssetImporter::OptimizeMesh(std::vector<RawVertexData>& rawVertices, std::vector<uint8_t>& rawIndices, uint32_t* indexBufferLodsStart,
                                     uint32_t* indexBufferLodsSize, bool generateLods, float& outCoverage, float boundingSphereRadius,
                                     MeshSimplifyFunction simplifier)
{
    if (!simplifier)
        simplifier = &MeshAssetImporter::DefaultSimplify;
    constexpr size_t kStride = sizeof(RawVertexData);
    const size_t n = rawIndices.size() / sizeof(IndexType);
    const size_t v = rawVertices.size();
    // Cuts off trailing bytes that do not make a whole index.
    rawIndices.resize(n * sizeof(IndexType));
    // Each level first covers the full mesh, so the early return below leaves ranges that fit the
    // buffer.
    for (int j = 0; j < Mesh::NUM_LODS; ++j)
    {
        indexBufferLodsStart[j] = 0;
        indexBufferLodsSize[j] = uint32_t(n);
    }
    if (n == 0 || v == 0)
    {
        outCoverage = 1.0f;
        return;
    }
    // This pointer goes stale as soon as rawIndices reallocates. It is last used before room for
    // the levels is reserved, and the level loop takes a fresh one.
    IndexType* indices = reinterpret_cast<IndexType*>(rawIndices.data());

    std::vector<unsigned int> remap(v, 0);
    // Vertices with identical bytes get the same new number, and u is how many remain. A quad of
    // two triangles stored as six separate vertices shrinks to four if its shared corners match
    // fully.
    const size_t u = meshopt_generateVertexRemap(remap.data(), indices, n, rawVertices.data(), v, kStride);
    // The two renames are independent: a large mesh moves its vertices on another thread
    // while this one renames the indices in slices.
    const auto remapVertices = [&] { meshopt_remapVertexBuffer(rawVertices.data(), rawVertices.data(), v, kStride, remap.data()); };
    std::thread vertexRemap;
    if (n >= kParallelIndexCount)
        vertexRemap = std::thread(remapVertices);
    else
        remapVertices();
    // Renames in place, each index on its own, which is why slices of the buffer can be done side
    // by side.
    const auto remapIndices = [&](size_t first, size_t count) { meshopt_remapIndexBuffer(indices + first, indices + first, count, remap.data()); };
    // Slices of whole triangles: the library checks that each count is.
    if (n % 3 == 0)
        mesh_work::ForSlices(n / 3, kParallelIndexCount / 3, [&](size_t begin, size_t end) { remapIndices(begin * 3, (end - begin) * 3); });
    else
        remapIndices(0, n);
    // The vertices must be in their new places before the vector is cut to u, or the other thread
    // would write into a vector that is being resized.
    if (vertexRemap.joinable())
        vertexRemap.join();
    rawVertices.resize(u);

    // All levels as 32-bit indices for the simplifier, mirrored into the mesh's own type. It
    // first holds the merged triangles for the coverage estimate, which does not depend on
    // the order of triangles or vertices: a large mesh estimates it on other threads while
    // this one orders the triangles (the vertices move only after it is done).
    std::vector<uint32_t> all;
    // The levels roughly halve, n + n/2 + n/4 and so on, which stays below 2n. It is a reservation
    // and not a limit; the vector grows if the levels need more.
    all.reserve(generateLods ? n * 2 : n);
    all.assign(indices, indices + n);
    float coverage[3];
    float extent = 0.0f;
    const auto estimate = [&] { EstimateCoverage(rawVertices, all.data(), n, coverage, extent); };
    std::thread coverageThread;
    if (n >= kParallelIndexCount)
        coverageThread = std::thread(estimate);
    else
        estimate();
    // The cache order comes first because the overdraw step works on triangles already ordered for
    // the cache. The factor 1.05 lets it give up about 5 percent of that cache efficiency.
    meshopt_optimizeVertexCache(indices, indices, n, u);
    meshopt_optimizeOverdraw(indices, indices, n, &rawVertices[0].pos.x, u, kStride, 1.05f);
    if (coverageThread.joinable())
        coverageThread.join();
    // Places the vertices in the order in which the triangles first use them and rewrites the
    // indices to match.
    meshopt_optimizeVertexFetch(rawVertices.data(), indices, n, rawVertices.data(), u, kStride);
    // Copied again because both the order and the numbers of the indices have changed since the
    // estimate.
    all.assign(indices, indices + n);

    const float radius = boundingSphereRadius > 0.0f ? boundingSphereRadius : 1.0f;
    // The largest silhouette's area as a share of the bounding sphere's disc. A cube of side 2 has
    // coverage 1, extent 2 and a radius of about 1.732: 4 / (3.1416 * 3) is about 0.42. A radius
    // of zero was replaced by 1 above to keep the division valid.
    outCoverage = std::max({coverage[0], coverage[1], coverage[2]}) * extent * extent / (3.1415927f * radius * radius);

    // Room for the levels only where there are any to make.
    std::vector<uint32_t> scratch;
    if (generateLods)
    {
        rawIndices.reserve(n * 2 * sizeof(IndexType));
        // The simplifier may write up to as many indices as it reads, and no level reads more than
        // n.
        scratch.resize(n);
    }
    // No level aims below 72 indices, which is 24 triangles, or below the whole mesh if that is
    // smaller.
    size_t floor = std::min<size_t>(n, 72);
    size_t halving = n;
    size_t total = n;
    indexBufferLodsStart[0] = 0;
    indexBufferLodsSize[0] = uint32_t(n);
    for (int j = 1; j < Mesh::NUM_LODS; ++j)
    {
        // Without generated levels each one names the full mesh again, so a caller may ask for any
        // level.
        if (!generateLods)
        {
            indexBufferLodsStart[j] = 0;
            indexBufferLodsSize[j] = uint32_t(total);
            continue;
        }
        indexBufferLodsStart[j] = uint32_t(total);
        // The allowed error grows with the level: 0.75 for level 1, 0.9375 for level 2, about
        // 0.984 for level 3.
        const float targetError = 1.0f - std::exp2(float(j) * -2.0f);
        // Levels 1 and 2 carry the locked-border bit. The value for the later levels does not,
        // which sends DefaultSimplify down its far path.
        const unsigned int options = j <= 2 ? 1u : 56u;
        // From 3000 indices, levels 1 to 3 aim at 1500, 750 and 375, and the later ones go
        // straight to the floor of 72.
        size_t target = j < 4 ? size_t(int(double(halving) * 0.5)) : floor;
        target = std::max(target, floor);
        // Halves the targets and not the results: if level 1 stops at 2000 instead of 1500, level
        // 2 still aims at 750.
        halving = target;
        const size_t previousStart = indexBufferLodsStart[j - 1];
        const size_t previousSize = indexBufferLodsSize[j - 1];
        // Each level is made from the one before it, not from the full mesh, so the work shrinks
        // along with the levels.
        size_t count = simplifier(scratch.data(), all.data() + previousStart, previousSize, &rawVertices[0].pos.x, u, kStride, target,
                                  targetError, options);
        // Guards the copy below against a simplifier passed in by the caller that reports more
        // than it was given.
        count = std::min(count, previousSize);
        // Nothing was removed, so the level shares the previous range instead of storing it again.
        // That range is the last one in the buffer, which makes total - count its start.
        if (count == previousSize)
            indexBufferLodsStart[j] = uint32_t(total - count);
        else if (count == 0)
        {
            // A level with no triangles would draw nothing, so the previous one is used again.
            indexBufferLodsStart[j] = uint32_t(previousStart);
            count = previousSize;
        }
        else
        {
            const size_t oldBytes = rawIndices.size();
            // Reserving half as much again keeps a row of slowly shrinking levels from
            // reallocating each time.
            if (rawIndices.capacity() < oldBytes + count * sizeof(IndexType))
                rawIndices.reserve((oldBytes + count * sizeof(IndexType)) * 3 / 2);
            rawIndices.resize(oldBytes + count * sizeof(IndexType));
            // Taken after the resize, which may have moved the bytes.
            IndexType* out = reinterpret_cast<IndexType*>(rawIndices.data() + oldBytes);
            for (size_t i = 0; i < count; ++i)
                out[i] = IndexType(scratch[i]);
            // Keeps the 32-bit copy equal to rawIndices entry for entry, so one start value is
            // valid in both and the next level can read from it.
            all.insert(all.end(), scratch.begin(), scratch.begin() + std::ptrdiff_t(count));
            total += count;
        }
        indexBufferLodsSize[j] = uint32_t(count);
        // Once a level comes out smaller than the floor, the later levels may go as low: after a
        // result of 60 the floor is 60.
        floor = std::min(floor, count);
    }
    LOG_VERBOSE("vertices before: %d, after: %d", int(v), int(u));
    LOG_VERBOSE("indices before: %d, after: %d", int(n), int(total));
}

// The template's body is in this file, so other files can link only to the index types listed
// here. A further index type needs a line of its own.
template void MeshAssetImporter::OptimizeMesh<uint16_t>(std::vector<RawVertexData>&, std::vector<uint8_t>&, uint32_t*, uint32_t*, bool, float&,
                                                        float, MeshSimplifyFunction);
template void MeshAssetImporter::OptimizeMesh<uint32_t>(std::vector<RawVertexData>&, std::vector<uint8_t>&, uint32_t*, uint32_t*, bool, float&,
                                                        float, MeshSimplifyFunction);
