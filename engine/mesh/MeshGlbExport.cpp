// The GLB export of a model asset's meshes. Every mesh becomes a glTF mesh with one triangle
// primitive: level 0 (the full mesh) as unsigned short or unsigned int indices, and its
// vertices converted from the stored layout into the types glTF readers expect (floats, and
// unsigned bytes for joints), interleaved one vertex after another. All data share the one
// buffer that the binary container carries as its BIN chunk.

#include "mesh/MeshGlbExport.h"

#include "mesh/FullMeshAsset.h"
#include "mesh/Mesh.h"
#include "mesh/TinyGltf.h"

#include "core/Logging.h"
#include "core/StringUtils.h"

#include <gfx/gfx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace editor_utils
{
namespace
{
/// The glTF attribute name of a vertex attribute.
const char* AttributeName(gfx::Attrib::Enum attrib)
{
    switch (attrib)
    {
    case gfx::Attrib::Position: return "POSITION";
    case gfx::Attrib::Normal: return "NORMAL";
    case gfx::Attrib::Tangent: return "TANGENT";
    // glTF keeps names without an underscore for its own semantics.
    case gfx::Attrib::Bitangent: return "_BITANGENT";
    case gfx::Attrib::Color0: return "COLOR_0";
    case gfx::Attrib::Color1: return "COLOR_1";
    case gfx::Attrib::Color2: return "COLOR_2";
    case gfx::Attrib::Color3: return "COLOR_3";
    case gfx::Attrib::Indices: return "JOINTS_0";
    case gfx::Attrib::Weight: return "WEIGHTS_0";
    case gfx::Attrib::TexCoord0: return "TEXCOORD_0";
    case gfx::Attrib::TexCoord1: return "TEXCOORD_1";
    case gfx::Attrib::TexCoord2: return "TEXCOORD_2";
    case gfx::Attrib::TexCoord3: return "TEXCOORD_3";
    case gfx::Attrib::TexCoord4: return "TEXCOORD_4";
    case gfx::Attrib::TexCoord5: return "TEXCOORD_5";
    case gfx::Attrib::TexCoord6: return "TEXCOORD_6";
    case gfx::Attrib::TexCoord7: return "TEXCOORD_7";
    default: return nullptr;
    }
}

/// Calls fn(attrib, num, type, normalized) for each attribute layout has, in attribute order.
template <class Fn>
void ForEachAttribute(const gfx::VertexLayout& layout, Fn&& fn)
{
    for (int a = 0; a < gfx::Attrib::Count; ++a)
    {
        const auto attrib = gfx::Attrib::Enum(a);
        if (!layout.has(attrib))
            continue;
        uint8_t num;
        gfx::AttribType::Enum type;
        bool normalized, asInt;
        layout.decode(attrib, num, type, normalized, asInt);
        fn(attrib, num, type, normalized);
    }
}

/// The layout the file holds a mesh's vertices in, with the attributes of the mesh's own
/// layout: three floats for positions, normals and bitangents, four for tangents and weights,
/// two for texture coordinates, three or four for colours, four unsigned bytes for joints.
gfx::VertexLayout ExportLayout(const gfx::VertexLayout& source)
{
    gfx::VertexLayout layout;
    layout.begin();
    ForEachAttribute(source, [&layout](gfx::Attrib::Enum attrib, uint8_t num, gfx::AttribType::Enum, bool) {
        switch (attrib)
        {
        case gfx::Attrib::Position:
        case gfx::Attrib::Normal:
        case gfx::Attrib::Bitangent: layout.add(attrib, 3, gfx::AttribType::Float); break;
        case gfx::Attrib::Tangent:
        case gfx::Attrib::Weight: layout.add(attrib, 4, gfx::AttribType::Float); break;
        case gfx::Attrib::Indices: layout.add(attrib, 4, gfx::AttribType::Uint8, false, true); break;
        case gfx::Attrib::Color0:
        case gfx::Attrib::Color1:
        case gfx::Attrib::Color2:
        case gfx::Attrib::Color3: layout.add(attrib, num == 4 ? 4 : 3, gfx::AttribType::Float); break;
        default: layout.add(attrib, 2, gfx::AttribType::Float); break;
        }
    });
    layout.end();
    return layout;
}

/// Scales v[0..2] to unit length (a zero vector stays zero).
void Normalize3(float v[4])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f)
        for (int k = 0; k < 3; ++k)
            v[k] /= length;
}

/// Mirrors the converted vertices out of engine coordinates (z of positions, normals,
/// tangents and bitangents negated) and undoes the stored quantisation where glTF asks for
/// exact values: unit normals, tangents and bitangents, tangent handedness of exactly +-1,
/// weights summing to 1. Collects the bounds of the positions.
void PrepareVertices(std::vector<uint8_t>& vertices, const gfx::VertexLayout& layout, uint32_t count, std::vector<double>& outMin,
                     std::vector<double>& outMax)
{
    constexpr double kHuge = std::numeric_limits<double>::max();
    if (count > 0)
    {
        outMin.assign(3, kHuge);
        outMax.assign(3, -kHuge);
    }
    void* data = vertices.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        float v[4];
        gfx::vertexUnpack(v, gfx::Attrib::Position, layout, data, i);
        v[2] = -v[2];
        gfx::vertexPack(v, false, gfx::Attrib::Position, layout, data, i);
        for (int k = 0; k < 3; ++k)
        {
            outMin[size_t(k)] = std::min(outMin[size_t(k)], double(v[k]));
            outMax[size_t(k)] = std::max(outMax[size_t(k)], double(v[k]));
        }
        for (gfx::Attrib::Enum direction : {gfx::Attrib::Normal, gfx::Attrib::Tangent, gfx::Attrib::Bitangent})
        {
            if (!layout.has(direction))
                continue;
            gfx::vertexUnpack(v, direction, layout, data, i);
            v[2] = -v[2];
            Normalize3(v);
            if (direction == gfx::Attrib::Tangent)
                v[3] = v[3] < 0.0f ? -1.0f : 1.0f;
            gfx::vertexPack(v, false, direction, layout, data, i);
        }
        if (layout.has(gfx::Attrib::Weight))
        {
            gfx::vertexUnpack(v, gfx::Attrib::Weight, layout, data, i);
            const float sum = v[0] + v[1] + v[2] + v[3];
            if (sum > 0.0f)
                for (float& w : v)
                    w /= sum;
            gfx::vertexPack(v, false, gfx::Attrib::Weight, layout, data, i);
        }
    }
}

/// Appends bytes to the buffer at a 4-byte boundary; their offset.
size_t Append(tinygltf::Buffer& buffer, const uint8_t* bytes, size_t size)
{
    while (buffer.data.size() % 4 != 0)
        buffer.data.push_back(0);
    const size_t offset = buffer.data.size();
    buffer.data.insert(buffer.data.end(), bytes, bytes + size);
    return offset;
}

/// Why the mesh cannot be exported, or empty when it can. firstIndex and indexCount are set
/// to the range written: level 0, or every index of a mesh without levels.
std::string CheckMesh(const Mesh& mesh, size_t& outFirstIndex, size_t& outIndexCount)
{
    if (mesh.bytesPerIndex != 2 && mesh.bytesPerIndex != 4)
        return FormatString("it has %d bytes per index", mesh.bytesPerIndex);
    if (mesh.rawIndices.size() % size_t(mesh.bytesPerIndex) != 0)
        return FormatString("its %zu index bytes are not whole indices", mesh.rawIndices.size());
    const size_t stride = mesh.layout.getStride();
    if (!mesh.rawVertices.empty() && (stride == 0 || mesh.rawVertices.size() % stride != 0))
        return FormatString("its %zu vertex bytes are not whole vertices of %zu bytes", mesh.rawVertices.size(), stride);
    if (!mesh.rawVertices.empty() && !mesh.layout.has(gfx::Attrib::Position))
        return "its vertices have no position";
    const size_t vertexCount = stride == 0 ? 0 : mesh.rawVertices.size() / stride;
    const size_t allIndices = mesh.rawIndices.size() / size_t(mesh.bytesPerIndex);
    outFirstIndex = 0;
    outIndexCount = allIndices;
    if (mesh.indexBufferLodsSize[0] != 0)
    {
        outFirstIndex = mesh.indexBufferLodsStart[0];
        outIndexCount = mesh.indexBufferLodsSize[0];
        if (outFirstIndex > allIndices || outIndexCount > allIndices - outFirstIndex)
            return FormatString("its level 0 (%zu indices from %zu) lies outside its %zu indices", outIndexCount, outFirstIndex, allIndices);
    }
    if (outIndexCount % 3 != 0)
        return FormatString("its %zu indices do not make whole triangles", outIndexCount);
    for (size_t i = outFirstIndex; i < outFirstIndex + outIndexCount; ++i)
    {
        uint32_t index;
        if (mesh.bytesPerIndex == 4)
            std::memcpy(&index, mesh.rawIndices.data() + i * 4, 4);
        else
        {
            uint16_t narrow;
            std::memcpy(&narrow, mesh.rawIndices.data() + i * 2, 2);
            index = narrow;
        }
        if (index >= vertexCount)
            return FormatString("its index %u at %zu is past its %zu vertices", index, i, vertexCount);
    }
    return {};
}

/// Appends the glTF mesh of one engine mesh (already checked) under name.
void AppendMesh(tinygltf::Model& model, const Mesh& mesh, const std::string& name, size_t firstIndex, size_t indexCount)
{
    tinygltf::Buffer& buffer = model.buffers[0];
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;

    // Indices: level 0 with every triangle's winding reversed.
    const size_t indexSize = size_t(mesh.bytesPerIndex);
    std::vector<uint8_t> indices(mesh.rawIndices.begin() + std::ptrdiff_t(firstIndex * indexSize),
                                 mesh.rawIndices.begin() + std::ptrdiff_t((firstIndex + indexCount) * indexSize));
    uint8_t swap[4];
    for (size_t i = 0; i + 2 < indexCount; i += 3)
    {
        uint8_t* a = indices.data() + i * indexSize;
        std::memcpy(swap, a, indexSize);
        std::memcpy(a, a + indexSize, indexSize);
        std::memcpy(a + indexSize, swap, indexSize);
    }
    tinygltf::BufferView indexView;
    indexView.buffer = 0;
    indexView.byteOffset = Append(buffer, indices.data(), indices.size());
    indexView.byteLength = indices.size();
    indexView.target = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;
    model.bufferViews.push_back(indexView);
    tinygltf::Accessor indexAccessor;
    indexAccessor.bufferView = int(model.bufferViews.size() - 1);
    indexAccessor.byteOffset = 0;
    indexAccessor.componentType = mesh.bytesPerIndex == 2 ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT : TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    indexAccessor.type = TINYGLTF_TYPE_SCALAR;
    indexAccessor.count = indexCount;
    model.accessors.push_back(indexAccessor);
    primitive.indices = int(model.accessors.size() - 1);

    // Vertices, interleaved in the export layout.
    const gfx::VertexLayout layout = ExportLayout(mesh.layout);
    std::vector<uint8_t> vertices =
        VertexLayoutSystem::ConvertVertexBuffer(mesh.layout, mesh.rawVertices.data(), uint32_t(mesh.rawVertices.size()), layout);
    const uint32_t vertexCount = mesh.layout.getStride() == 0 ? 0 : uint32_t(mesh.rawVertices.size() / mesh.layout.getStride());
    std::vector<double> positionMin, positionMax;
    PrepareVertices(vertices, layout, vertexCount, positionMin, positionMax);
    const size_t verticesOffset = Append(buffer, vertices.data(), vertices.size());

    ForEachAttribute(layout, [&](gfx::Attrib::Enum attrib, uint8_t num, gfx::AttribType::Enum type, bool normalized) {
        const size_t componentSize = type == gfx::AttribType::Float ? 4 : 1;
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = verticesOffset + layout.getOffset(attrib);
        view.byteStride = layout.getStride();
        view.byteLength = vertexCount == 0 ? 0 : size_t(vertexCount - 1) * layout.getStride() + num * componentSize;
        view.target = TINYGLTF_TARGET_ARRAY_BUFFER;
        model.bufferViews.push_back(view);

        tinygltf::Accessor accessor;
        accessor.bufferView = int(model.bufferViews.size() - 1);
        accessor.byteOffset = 0;
        accessor.componentType = type == gfx::AttribType::Float ? TINYGLTF_COMPONENT_TYPE_FLOAT : TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        accessor.type = num == 1 ? TINYGLTF_TYPE_SCALAR : num == 2 ? TINYGLTF_TYPE_VEC2 : num == 3 ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC4;
        accessor.normalized = normalized;
        accessor.count = vertexCount;
        if (attrib == gfx::Attrib::Position)
        {
            accessor.minValues = positionMin;
            accessor.maxValues = positionMax;
        }
        primitive.attributes[AttributeName(attrib)] = int(model.accessors.size());
        model.accessors.push_back(accessor);
    });

    tinygltf::Mesh gltfMesh;
    gltfMesh.name = name;
    gltfMesh.primitives.push_back(std::move(primitive));
    model.meshes.push_back(std::move(gltfMesh));
}

/// Whether path holds a whole GLB file: its header's total length is the file's size.
bool IsCompleteGlb(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size < 12)
        return false;
    std::ifstream file(path, std::ios::binary);
    uint8_t header[12];
    if (!file.read(reinterpret_cast<char*>(header), sizeof(header)))
        return false;
    uint32_t length;
    std::memcpy(&length, header + 8, 4);
    return std::memcmp(header, "glTF", 4) == 0 && length == size;
}
} // namespace

bool SaveMeshAssetToGlb(const std::shared_ptr<FullMeshAsset>& meshAsset, std::string_view systemFilePath)
{
    const std::string target(systemFilePath);
    if (!meshAsset)
    {
        LOG_ERROR("GLB export to '%s' failed: there is no model asset", target.c_str());
        return false;
    }
    if (target.empty())
    {
        LOG_ERROR("GLB export failed: no file path given");
        return false;
    }

    tinygltf::Model model;
    std::set<std::string> usedNames;
    for (size_t m = 0; m < meshAsset->meshes.size(); ++m)
    {
        const Mesh* mesh = meshAsset->meshes[m].get();
        if (!mesh)
        {
            LOG_ERROR("GLB export to '%s' failed: mesh %zu of the model is missing", target.c_str(), m);
            return false;
        }
        size_t firstIndex = 0, indexCount = 0;
        const std::string problem = CheckMesh(*mesh, firstIndex, indexCount);
        if (!problem.empty())
        {
            LOG_ERROR("GLB export to '%s' failed: mesh '%s' cannot be written, %s", target.c_str(), mesh->name.c_str(), problem.c_str());
            return false;
        }
        // glTF has no empty primitive: a mesh with nothing to draw has no place in the file.
        if (indexCount == 0)
        {
            LOG_WARNING("GLB export to '%s': mesh '%s' has no triangles and is left out", target.c_str(), mesh->name.c_str());
            continue;
        }
        std::string name = mesh->name;
        for (int k = 1; usedNames.count(name) != 0; ++k)
            name = FormatString("%s_%d", mesh->name.c_str(), k);
        usedNames.insert(name);
        if (model.buffers.empty())
            model.buffers.emplace_back();
        AppendMesh(model, *mesh, name, firstIndex, indexCount);
    }

    // Written beside the target and moved over it once whole: tinygltf reports success even
    // when it could not open or fill the file.
    const std::string temporary = target + ".writing";
    const auto removeTemporary = [&temporary] {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(temporary, ignored))
            std::filesystem::remove(temporary, ignored);
    };
    tinygltf::TinyGLTF writer;
    if (!writer.WriteGltfSceneToFile(&model, temporary, true, true, false, true) || !IsCompleteGlb(temporary))
    {
        LOG_ERROR("GLB export to '%s' failed: the file could not be written", target.c_str());
        removeTemporary();
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error)
    {
        LOG_ERROR("GLB export to '%s' failed: the written file could not replace it (%s)", target.c_str(), error.message().c_str());
        removeTemporary();
        return false;
    }
    return true;
}
} // namespace editor_utils
