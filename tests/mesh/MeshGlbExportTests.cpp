// GLB export of a model asset's meshes: the written file read back with tinygltf (accessor
// types, bounds, names, the z mirror and reversed winding, one buffer in the BIN chunk, level
// 0 only), other vertex attributes, empty assets, meshes without triangles, damaged meshes and
// failed writes, and a generated model that re-imports through our glTF reader to the
// positions and normals it was exported from.

#include "GltfTestSupport.h"

#include "mesh/MeshGlbExport.h"
#include "scene/SceneTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <tuple>

using namespace gltf_tests;
namespace fs = std::filesystem;

namespace
{
// Feeds meshes to SaveMeshAssetToGlb and checks what ends up on disk and in the log. Most inputs
// are built in memory: corners become a mesh in the stored layout, meshes become an asset, and the
// exported file is parsed by tinygltf and read element by element with bounds checks. The failure
// cases watch a file that already exists and must survive each failed export. The last case goes
// through the importer twice instead, and compares triangles in a sorted order that does not
// depend on how vertices or indices were arranged.
struct Corner
{
    qx::Vector3 pos, normal;
    qx::Vector4 tangent;
    qx::Vector2 uv;
    float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    uint8_t joints[4] = {};
};

/// A mesh in the stored layout (half floats, biased bytes) with level 0 over its first
/// level0 indices (all of them for -1) and level 1 over the rest.
std::shared_ptr<Mesh> StoredMesh(const std::string& name, const std::vector<Corner>& corners, const std::vector<uint32_t>& indices,
                                 int bytesPerIndex, bool bones, int level0 = -1)
{
    // Corners first become raw vertices, because the layout system converts from that format; the
    // stored half floats and bytes are then made by the same conversion call for every mesh.
    std::vector<RawVertexData> raw(corners.size());
    for (size_t i = 0; i < corners.size(); ++i)
    {
        raw[i].pos = corners[i].pos;
        raw[i].normal = corners[i].normal;
        raw[i].tangent = corners[i].tangent;
        raw[i].uv = corners[i].uv;
        std::copy(corners[i].weights, corners[i].weights + 4, raw[i].boneWeights);
        std::copy(corners[i].joints, corners[i].joints + 4, raw[i].boneIndices);
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->name = name;
    mesh->layout = CreateLayout(false, bones);
    mesh->rawVertices = VertexLayoutSystem::ConvertVertexBuffer(VertexLayoutSystem::RawBufferLayout(), raw.data(),
                                                                uint32_t(raw.size() * sizeof(RawVertexData)), mesh->layout);
    mesh->bytesPerIndex = bytesPerIndex;
    // Only 2 and 4 are meaningful widths here: everything other than 4 is written as 16-bit
    // values. Tests that need a wrong width change the field afterwards.
    mesh->rawIndices.resize(indices.size() * size_t(bytesPerIndex));
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (bytesPerIndex == 4)
            std::memcpy(mesh->rawIndices.data() + i * 4, &indices[i], 4);
        else
        {
            // Keeps the low 16 bits, so indices must stay below 65536.
            const uint16_t narrow = uint16_t(indices[i]);
            std::memcpy(mesh->rawIndices.data() + i * 2, &narrow, 2);
        }
    }
    // With 9 indices and level0 = 6, level 0 is indices 0 to 5 and level 1 starts at 6 with 3
    // indices. With -1 level 0 takes all of them and level 1 is left untouched.
    const uint32_t first = level0 < 0 ? uint32_t(indices.size()) : uint32_t(level0);
    mesh->indexBufferLodsSize[0] = first;
    if (first < indices.size())
    {
        mesh->indexBufferLodsStart[1] = first;
        mesh->indexBufferLodsSize[1] = uint32_t(indices.size()) - first;
    }
    return mesh;
}

/// Four corners of a quad whose positions are exact in half precision, with a slanted normal,
/// a tangent of handedness -1, texture coordinates and four influences.
std::vector<Corner> QuadCorners()
{
    std::vector<Corner> corners(4);
    const qx::Vector3 positions[4] = {{-1.5f, 0.25f, 2.0f}, {3.0f, 0.25f, 2.5f}, {3.0f, 4.0f, -1.0f}, {-1.5f, 4.0f, -0.75f}};
    for (size_t i = 0; i < 4; ++i)
    {
        Corner& c = corners[i];
        c.pos = positions[i];
        // Both normals and the tangent have length 1 (0.36 + 0.64), so the exported unit vectors
        // can be compared with them directly. The last corner differs, so a normal taken from the
        // wrong vertex would show.
        c.normal = i == 3 ? qx::Vector3{0.0f, 0.0f, -1.0f} : qx::Vector3{0.6f, 0.0f, 0.8f};
        c.tangent = qx::Vector4(0.8f, 0.0f, -0.6f, -1.0f);
        // Quarter steps are exact in half precision, which lets the test compare texture
        // coordinates with ==.
        c.uv = qx::Vector2(0.25f * float(i), 0.75f);
        // The weights add up to 1, but 0.5 is not a whole number of 1/255 steps, so a byte cannot
        // hold it exactly.
        const float w[4] = {0.5f, 0.25f, 0.25f, 0.0f};
        std::copy(w, w + 4, c.weights);
        // The first joint runs from 3 to 6 over the corners, so swapped vertices are noticed.
        const uint8_t j[4] = {uint8_t(3 + i), 1, 2, 0};
        std::copy(j, j + 4, c.joints);
    }
    return corners;
}

// The list is taken as it is, null entries included; the failure tests depend on that.
std::shared_ptr<FullMeshAsset> Asset(const std::vector<std::shared_ptr<Mesh>>& meshes)
{
    auto asset = std::make_shared<FullMeshAsset>();
    asset->meshes = meshes;
    return asset;
}

/// The file read back by tinygltf; fails the test when it does not load.
tinygltf::Model ReadGlb(const std::string& path)
{
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    const bool loaded = loader.LoadBinaryFromFile(&model, &error, &warning, path);
    // Shown only if the requirement below fails, so a file that does not load reports tinygltf's
    // own reason.
    INFO(error << warning);
    REQUIRE(loaded);
    return model;
}

/// Component c of element i of an accessor.
template <class T>
T Element(const tinygltf::Model& model, int accessorIndex, size_t i, int c)
{
    // An index of -1, tinygltf's mark for absent, turns into a huge size_t here, and at() throws
    // instead of reading past the end.
    const tinygltf::Accessor& accessor = model.accessors.at(size_t(accessorIndex));
    const tinygltf::BufferView& view = model.bufferViews.at(size_t(accessor.bufferView));
    // Gives the view's own stride, or the packed element size when the view sets none.
    const size_t stride = size_t(accessor.ByteStride(view));
    // T must be the accessor's component type, since it sets both the step between components and
    // the bytes read. In a packed float VEC3 the stride is 12, so component 2 of element 2 lies 24
    // + 8 = 32 bytes past the two offsets.
    const size_t at = view.byteOffset + accessor.byteOffset + i * stride + size_t(c) * sizeof(T);
    const std::vector<unsigned char>& data = model.buffers.at(size_t(view.buffer)).data;
    // The element has to fit in the buffer and also in its own view; otherwise a wrong offset
    // could quietly read another attribute's data.
    REQUIRE(at + sizeof(T) <= data.size());
    REQUIRE(at + sizeof(T) <= view.byteOffset + view.byteLength);
    T value;
    // Copied rather than cast, because the bytes need not be aligned for T.
    std::memcpy(&value, data.data() + at, sizeof(T));
    return value;
}

// The reference points into the model, which must outlive it. The name is put in the message so
// that a missing attribute can be told from the others.
const tinygltf::Accessor& AttributeAccessor(const tinygltf::Model& model, const tinygltf::Primitive& primitive, const std::string& name)
{
    const auto found = primitive.attributes.find(name);
    INFO(name);
    REQUIRE(found != primitive.attributes.end());
    return model.accessors.at(size_t(found->second));
}

void CheckType(const tinygltf::Accessor& accessor, int componentType, int type, size_t count)
{
    CHECK(accessor.componentType == componentType);
    CHECK(accessor.type == type);
    CHECK(accessor.count == count);
    // Values are expected to be decoded already, so no reader has to scale them; joint numbers are
    // plain integers too.
    CHECK_FALSE(accessor.normalized);
}

float Length3(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}
} // namespace

TEST_CASE("GLB export: glTF's attribute types with position bounds, z mirrored back, winding reversed, level 0 only", "[import]")
{
    scene_tests::RegistryScope registry;
    assets_test::ScratchWorkspace workspace("glb_export_types");
    assets_test::LogCapture log;

    // Quad (0, 1, 2), (0, 2, 3) as level 0; level 1 is one more triangle, not written.
    const std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    struct Row
    {
        int bytesPerIndex;
        bool bones;
        int componentType;
    };
    // Each row combines an index width with a vertex kind: 16-bit without bones and 32-bit with
    // them.
    const Row rows[] = {{2, false, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT}, {4, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT}};
    std::vector<std::shared_ptr<Mesh>> meshes;
    // Level 0 is the first 6 of the 9 indices, so the last triangle falls to level 1.
    for (const Row& row : rows)
        meshes.push_back(StoredMesh(row.bones ? "Skinned" : "Static", QuadCorners(), indices, row.bytesPerIndex, row.bones, 6));
    REQUIRE(editor_utils::SaveMeshAssetToGlb(Asset(meshes), "model.glb"));
    CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
    // The export goes through a file of this name first; none may remain after success.
    CHECK_FALSE(fs::exists("model.glb.writing"));

    const tinygltf::Model model = ReadGlb("model.glb");
    // Geometry only, in the one buffer of the BIN chunk.
    CHECK(model.nodes.empty());
    CHECK(model.scenes.empty());
    CHECK(model.materials.empty());
    CHECK(model.skins.empty());
    REQUIRE(model.buffers.size() == 1);
    // A buffer without a URI takes its bytes from the GLB's binary chunk.
    CHECK(model.buffers[0].uri.empty());
    REQUIRE(model.meshes.size() == 2);

    const std::vector<Corner> source = QuadCorners();
    for (size_t m = 0; m < 2; ++m)
    {
        const Row& row = rows[m];
        CAPTURE(row.bytesPerIndex);
        const tinygltf::Mesh& mesh = model.meshes[m];
        CHECK(mesh.name == meshes[m]->name);
        REQUIRE(mesh.primitives.size() == 1);
        const tinygltf::Primitive& primitive = mesh.primitives[0];
        CHECK(primitive.mode == TINYGLTF_MODE_TRIANGLES);

        // (a, b, c) written as (b, a, c); the third triangle (level 1) is left out.
        const tinygltf::Accessor& indexAccessor = model.accessors.at(size_t(primitive.indices));
        CHECK(indexAccessor.componentType == row.componentType);
        CHECK(indexAccessor.type == TINYGLTF_TYPE_SCALAR);
        REQUIRE(indexAccessor.count == 6);
        // Negating z turns every triangle inside out, and swapping its first two indices turns it
        // back: (0, 1, 2) becomes (1, 0, 2) and (0, 2, 3) becomes (2, 0, 3).
        const uint32_t expected[6] = {1, 0, 2, 2, 0, 3};
        for (size_t i = 0; i < 6; ++i)
        {
            // The width read must match the component type checked above, or neighbouring indices
            // would run together.
            const uint32_t index = row.bytesPerIndex == 2 ? Element<uint16_t>(model, primitive.indices, i, 0)
                                                          : Element<uint32_t>(model, primitive.indices, i, 0);
            CHECK(index == expected[i]);
        }

        const tinygltf::Accessor& position = AttributeAccessor(model, primitive, "POSITION");
        CheckType(position, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 4);
        // The source z values 2, 2.5, -1 and -0.75 become -2, -2.5, 1 and 0.75, so the bounds must
        // be taken after mirroring: the old maximum 2.5 gives the new minimum -2.5.
        CHECK(position.minValues == std::vector<double>{-1.5, 0.25, -2.5});
        CHECK(position.maxValues == std::vector<double>{3.0, 4.0, 1.0});
        CheckType(AttributeAccessor(model, primitive, "NORMAL"), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 4);
        CheckType(AttributeAccessor(model, primitive, "TANGENT"), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 4);
        CheckType(AttributeAccessor(model, primitive, "TEXCOORD_0"), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, 4);
        // Bones add two attributes, joints and weights, to the four that both meshes have.
        CHECK(primitive.attributes.size() == (row.bones ? 6u : 4u));
        if (row.bones)
        {
            CheckType(AttributeAccessor(model, primitive, "JOINTS_0"), TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, 4);
            CheckType(AttributeAccessor(model, primitive, "WEIGHTS_0"), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 4);
        }

        for (size_t i = 0; i < 4; ++i)
        {
            CAPTURE(i);
            const Corner& c = source[i];
            const int pos = primitive.attributes.at("POSITION");
            // Exact comparison is possible because the source positions survive half precision
            // unchanged.
            CHECK(Element<float>(model, pos, i, 0) == c.pos.x);
            CHECK(Element<float>(model, pos, i, 1) == c.pos.y);
            CHECK(Element<float>(model, pos, i, 2) == -c.pos.z);
            // Unit vectors within the stored bytes' step of the source, z negated.
            const int normal = primitive.attributes.at("NORMAL");
            const float n[3] = {Element<float>(model, normal, i, 0), Element<float>(model, normal, i, 1), Element<float>(model, normal, i, 2)};
            // The length is held to 1e-6, far tighter than the 1/127 allowed per component: a
            // vector merely decoded from bytes would usually miss it, so it has to be normalized
            // again.
            CHECK(Length3(n[0], n[1], n[2]) == Approx(1.0f).margin(1e-6));
            CHECK(n[0] == Approx(c.normal.x).margin(1.0 / 127));
            CHECK(n[1] == Approx(c.normal.y).margin(1.0 / 127));
            CHECK(n[2] == Approx(-c.normal.z).margin(1.0 / 127));
            const int tangent = primitive.attributes.at("TANGENT");
            const float t[4] = {Element<float>(model, tangent, i, 0), Element<float>(model, tangent, i, 1), Element<float>(model, tangent, i, 2),
                                Element<float>(model, tangent, i, 3)};
            CHECK(Length3(t[0], t[1], t[2]) == Approx(1.0f).margin(1e-6));
            CHECK(t[0] == Approx(c.tangent.x).margin(1.0 / 127));
            CHECK(t[2] == Approx(-c.tangent.z).margin(1.0 / 127));
            // The handedness keeps its sign although z is mirrored.
            CHECK(t[3] == -1.0f);
            const int uv = primitive.attributes.at("TEXCOORD_0");
            CHECK(Element<float>(model, uv, i, 0) == c.uv.x);
            CHECK(Element<float>(model, uv, i, 1) == c.uv.y);
            if (!row.bones)
                continue;
            const int joints = primitive.attributes.at("JOINTS_0");
            const int weights = primitive.attributes.at("WEIGHTS_0");
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                CHECK(Element<uint8_t>(model, joints, i, k) == c.joints[k]);
                const float w = Element<float>(model, weights, i, k);
                // Each weight may be off by one byte step, but the sum below must be 1 to within
                // 1e-6, so rounding errors may not add up.
                CHECK(w == Approx(c.weights[k]).margin(1.0 / 255));
                sum += w;
            }
            CHECK(sum == Approx(1.0f).margin(1e-6));
        }
    }
}

TEST_CASE("GLB export: unique mesh names, empty assets and meshes, other vertex attributes as floats", "[import]")
{
    // Catch runs the test case from the top for each section, so every section gets its own
    // registry scope and workspace.
    scene_tests::RegistryScope registry;
    assets_test::ScratchWorkspace workspace("glb_export_cases");
    const std::vector<uint32_t> quad = {0, 1, 2, 0, 2, 3};

    SECTION("three meshes named N are written N, N_1 and N_2; a later N_1 becomes N_1_1")
    {
        std::vector<std::shared_ptr<Mesh>> meshes;
        for (const char* name : {"N", "N", "N", "N_1", "M"})
            meshes.push_back(StoredMesh(name, QuadCorners(), quad, 2, false));
        REQUIRE(editor_utils::SaveMeshAssetToGlb(Asset(meshes), "names.glb"));
        const tinygltf::Model model = ReadGlb("names.glb");
        std::vector<std::string> names;
        for (const tinygltf::Mesh& mesh : model.meshes)
            names.push_back(mesh.name);
        // The second and third N take the first free numbers, 1 and 2. The mesh really called N_1
        // then finds its name taken and gets a suffix of its own, while M is unaffected.
        CHECK(names == std::vector<std::string>{"N", "N_1", "N_2", "N_1_1", "M"});
        // The source meshes keep their names.
        CHECK(meshes[1]->name == "N");
    }

    SECTION("an asset without meshes gives an empty model")
    {
        // Having nothing to export is a success, not an error.
        REQUIRE(editor_utils::SaveMeshAssetToGlb(std::make_shared<FullMeshAsset>(), "empty.glb"));
        const tinygltf::Model model = ReadGlb("empty.glb");
        CHECK(model.asset.version == "2.0");
        CHECK(model.meshes.empty());
        CHECK(model.accessors.empty());
        CHECK(model.bufferViews.empty());
        // No buffer is written at all, rather than one of length zero.
        CHECK(model.buffers.empty());
    }

    SECTION("a mesh without triangles is left out with a warning, and the file stays readable")
    {
        assets_test::LogCapture log;
        auto empty = std::make_shared<Mesh>();
        empty->name = "Nothing";
        empty->layout = CreateLayout(false, false);
        // This mesh has vertices but no indices, while the one above has neither; both count as
        // having no triangles.
        auto vertices = StoredMesh("Unindexed", QuadCorners(), {}, 4, false);
        REQUIRE(editor_utils::SaveMeshAssetToGlb(Asset({empty, vertices, StoredMesh("Quad", QuadCorners(), quad, 2, false)}), "holes.glb"));
        CHECK(log.Count(LogLevel::Warning, "mesh 'Nothing' has no triangles and is left out") == 1);
        CHECK(log.Count(LogLevel::Warning, "mesh 'Unindexed' has no triangles and is left out") == 1);
        // The two warnings are the only lines logged, so leaving a mesh out reports no error.
        CHECK(log.Size() == 2);
        const tinygltf::Model model = ReadGlb("holes.glb");
        REQUIRE(model.meshes.size() == 1);
        CHECK(model.meshes[0].name == "Quad");
        const tinygltf::Primitive& quadPrimitive = model.meshes[0].primitives.at(0);
        CHECK(model.accessors.at(size_t(quadPrimitive.indices)).count == 6);
        // Corner 2 has z = -1, mirrored to 1: the mesh after the skipped ones is still paired with
        // its own data.
        CHECK(Element<float>(model, quadPrimitive.attributes.at("POSITION"), 2, 2) == 1.0f);

        // Nothing left to write: an empty model.
        REQUIRE(editor_utils::SaveMeshAssetToGlb(Asset({empty}), "nothing.glb"));
        const tinygltf::Model nothing = ReadGlb("nothing.glb");
        CHECK(nothing.meshes.empty());
        CHECK(nothing.buffers.empty());
    }

    SECTION("colours, a bitangent and further texture coordinates are floats; a mesh without levels writes every index")
    {
        gfx::VertexLayout layout;
        layout.begin();
        layout.add(gfx::Attrib::Position, 3, gfx::AttribType::Float);
        // Three 10-bit components packed in one 32-bit word, normalized and signed through a bias.
        layout.add(gfx::Attrib::Bitangent, 3, gfx::AttribType::Uint10, true, true);
        layout.add(gfx::Attrib::Color0, 4, gfx::AttribType::Uint8, true);
        layout.add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Half);
        layout.add(gfx::Attrib::TexCoord1, 2, gfx::AttribType::Int16, true);
        layout.end();
        struct Vertex
        {
            float pos[3];
            uint32_t bitangent;
            uint8_t color[4];
            uint16_t uv0[2];
            int16_t uv1[2];
        };
        // The vertices are handed over as raw bytes, so the struct must match the layout without
        // padding: 12 + 4 + 4 + 4 + 4 = 28.
        static_assert(sizeof(Vertex) == 28);
        // Bitangent (0, 0, 1) as 10:10:10 biased by 512: x = y = 512, z = 1023. Half 0.75 is 0x3A00.
        const uint32_t bitangent = 512u | 512u << 10 | 1023u << 20;
        const Vertex vertices[3] = {{{0.0f, 0.0f, 1.0f}, bitangent, {255, 0, 51, 255}, {0x3A00, 0}, {32767, 0}},
                                    {{1.0f, 0.0f, 1.0f}, bitangent, {0, 255, 0, 0}, {0, 0x3A00}, {0, -32767}},
                                    {{0.0f, 1.0f, 1.0f}, bitangent, {0, 0, 255, 255}, {0, 0}, {16384, 0}}};
        auto mesh = std::make_shared<Mesh>();
        mesh->name = "Painted";
        mesh->layout = layout;
        mesh->rawVertices.assign(reinterpret_cast<const uint8_t*>(vertices), reinterpret_cast<const uint8_t*>(vertices) + sizeof(vertices));
        const uint16_t indices[3] = {0, 1, 2};
        // Six bytes for three indices: the index width is left at the mesh's default, which has to
        // be 2 here, and no level sizes are set, so the export falls back to the whole index list.
        mesh->rawIndices.assign(reinterpret_cast<const uint8_t*>(indices), reinterpret_cast<const uint8_t*>(indices) + sizeof(indices));
        REQUIRE(editor_utils::SaveMeshAssetToGlb(Asset({mesh}), "painted.glb"));

        const tinygltf::Model model = ReadGlb("painted.glb");
        const tinygltf::Primitive& primitive = model.meshes.at(0).primitives.at(0);
        CHECK(model.accessors.at(size_t(primitive.indices)).count == 3);
        // Position, bitangent, colour and two sets of texture coordinates.
        CHECK(primitive.attributes.size() == 5);
        // glTF has no standard name for a bitangent, and names outside the standard must start
        // with an underscore.
        CheckType(AttributeAccessor(model, primitive, "_BITANGENT"), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 3);
        CheckType(AttributeAccessor(model, primitive, "TEXCOORD_0"), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, 3);
        CheckType(AttributeAccessor(model, primitive, "COLOR_0"), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 3);
        CheckType(AttributeAccessor(model, primitive, "TEXCOORD_1"), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, 3);
        const int b = primitive.attributes.at("_BITANGENT");
        const int color = primitive.attributes.at("COLOR_0");
        const int uv = primitive.attributes.at("TEXCOORD_1");
        // The packed z decodes as (1023 - 512) / 511 = 1 and is then mirrored like a position. The
        // x value 512 is the bias itself and decodes to exactly 0.
        CHECK(Element<float>(model, b, 1, 2) == -1.0f);
        CHECK(Element<float>(model, b, 1, 0) == 0.0f);
        CHECK(Element<float>(model, color, 0, 0) == 1.0f);
        // 51 / 255 is 0.2.
        CHECK(Element<float>(model, color, 0, 2) == Approx(0.2f));
        CHECK(Element<float>(model, color, 1, 3) == 0.0f);
        CHECK(Element<float>(model, uv, 0, 0) == 1.0f);
        CHECK(Element<float>(model, uv, 1, 1) == -1.0f);
        // 16384 / 32767 is about 0.500015, so this one needs a margin where the full-scale values
        // 32767 and -32767 give exactly 1 and -1.
        CHECK(Element<float>(model, uv, 2, 0) == Approx(0.5f).margin(1e-4));
        const int uv0 = primitive.attributes.at("TEXCOORD_0");
        CHECK(Element<float>(model, uv0, 0, 0) == 0.75f);
        CHECK(Element<float>(model, uv0, 1, 1) == 0.75f);
        // Every vertex view is vertex data, the index view index data.
        for (const tinygltf::BufferView& view : model.bufferViews)
            CHECK(view.target == (&view == &model.bufferViews[0] ? TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER : TINYGLTF_TARGET_ARRAY_BUFFER));
        // Vertex 2 has z = 1 in the source.
        CHECK(Element<float>(model, primitive.attributes.at("POSITION"), 2, 2) == -1.0f);
    }
}

TEST_CASE("GLB export failures: one error line, false, and the file already there kept", "[import]")
{
    scene_tests::RegistryScope registry;
    assets_test::ScratchWorkspace workspace("glb_export_failures");
    assets_test::LogCapture log;
    const std::vector<uint32_t> quad = {0, 1, 2, 0, 2, 3};
    // Stands for a file the user already has under the export's name; its text is compared at the
    // end of the sections.
    assets_test::WriteFile("kept.glb", "the user's file");

    SECTION("damaged meshes")
    {
        struct Row
        {
            // The part of the error message that tells this damage from the others.
            const char* what;
            std::function<void(Mesh&)> damage;
        };
        // Each row breaks one rule of a quad with 6 indices of 2 bytes. Removing a byte leaves 11
        // index bytes, which is not a whole number of indices. Byte 4 is the low byte of the third
        // index on a little-endian machine, so setting it to 4 points past vertices 0 to 3. A
        // level of 4 indices is not a multiple of 3, and a level of 6 that starts at 3 would end
        // at 9.
        const Row rows[] = {
            {"bytes per index", [](Mesh& m) { m.bytesPerIndex = 3; }},
            {"are not whole indices", [](Mesh& m) { m.rawIndices.pop_back(); }},
            {"are not whole vertices", [](Mesh& m) { m.rawVertices.pop_back(); }},
            {"is past its 4 vertices", [](Mesh& m) { m.rawIndices[4] = 4; }},
            {"do not make whole triangles", [](Mesh& m) { m.indexBufferLodsSize[0] = 4; }},
            {"lies outside its 6 indices", [](Mesh& m) { m.indexBufferLodsStart[0] = 3; }},
        };
        for (const Row& row : rows)
        {
            CAPTURE(row.what);
            // The rows share one log, and the size check below expects only the current row's
            // line.
            log.Clear();
            std::shared_ptr<Mesh> broken = StoredMesh("Broken", QuadCorners(), quad, 2, false);
            row.damage(*broken);
            // The sound mesh comes first, so the export has already met good data when it reaches
            // the broken one and still must not touch the file.
            CHECK_FALSE(editor_utils::SaveMeshAssetToGlb(Asset({StoredMesh("Fine", QuadCorners(), quad, 2, false), broken}), "kept.glb"));
            CHECK(log.Count(LogLevel::Error, "mesh 'Broken' cannot be written") == 1);
            // With a log size of 1, this and the check above must match the same line: the mesh's
            // name and the reason are reported together.
            CHECK(log.Count(LogLevel::Error, row.what) == 1);
            CHECK(log.Size() == 1);
        }
        CHECK_FALSE(editor_utils::SaveMeshAssetToGlb(Asset({nullptr}), "kept.glb"));
        CHECK(log.Count(LogLevel::Error, "mesh 0 of the model is missing") == 1);
        CHECK_FALSE(editor_utils::SaveMeshAssetToGlb(nullptr, "kept.glb"));
        CHECK(log.Count(LogLevel::Error, "there is no model asset") == 1);
        const std::vector<uint8_t> kept = assets_test::ReadFileBytes("kept.glb");
        CHECK(std::string(kept.begin(), kept.end()) == "the user's file");
    }

    SECTION("writes that fail")
    {
        const std::shared_ptr<FullMeshAsset> asset = Asset({StoredMesh("Fine", QuadCorners(), quad, 2, false)});
        // tinygltf answers true for a file it could not create.
        CHECK_FALSE(editor_utils::SaveMeshAssetToGlb(asset, "missing/folder/model.glb"));
        CHECK(log.Count(LogLevel::Error, "GLB export to 'missing/folder/model.glb' failed: the file could not be written") == 1);
        // The export does not create missing folders.
        CHECK_FALSE(fs::exists("missing"));
        // Something in the way of the file written first: the user's file stays as it was.
        fs::create_directory("kept.glb.writing");
        CHECK_FALSE(editor_utils::SaveMeshAssetToGlb(asset, "kept.glb"));
        CHECK(log.Count(LogLevel::Error, "GLB export to 'kept.glb' failed") == 1);
        // The directory in the way was not made by the export, so it must not be removed by its
        // cleanup.
        CHECK(fs::is_directory("kept.glb.writing"));
        fs::remove("kept.glb.writing");
        CHECK_FALSE(editor_utils::SaveMeshAssetToGlb(asset, ""));
        // One error each for the missing folder, the blocked temporary file and the empty path.
        CHECK(log.Count(LogLevel::Error) == 3);
        // A folder where the file should go: the written copy is removed again.
        fs::create_directory("folder.glb");
        // Here writing succeeds and only the final replacement fails, which is the case where the
        // temporary file has to be cleaned up.
        CHECK_FALSE(editor_utils::SaveMeshAssetToGlb(asset, "folder.glb"));
        CHECK(log.Count(LogLevel::Error, "GLB export to 'folder.glb' failed: the written file could not replace it") == 1);
        CHECK(fs::is_directory("folder.glb"));
        CHECK_FALSE(fs::exists("folder.glb.writing"));
        const std::vector<uint8_t> kept = assets_test::ReadFileBytes("kept.glb");
        CHECK(std::string(kept.begin(), kept.end()) == "the user's file");
        // Once the way is clear the file is replaced.
        REQUIRE(editor_utils::SaveMeshAssetToGlb(asset, "kept.glb"));
        CHECK(ReadGlb("kept.glb").meshes.size() == 1);
    }
}

namespace
{
/// One triangle of a mesh's level 0: positions and normals, turned to start at its smallest
/// position (the winding kept).
using Triangle = std::array<std::pair<qx::Vector3, qx::Vector3>, 3>;

// Orders by x, then y, then z, so points that differ in any coordinate have a definite order.
bool Less(const qx::Vector3& a, const qx::Vector3& b)
{
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
}

// Returns the triangles in an order that depends only on their positions, so two meshes can be
// compared one by one even if their vertices and indices were arranged differently.
std::vector<Triangle> Level0Triangles(const Mesh& mesh)
{
    const std::vector<RawVertexData> vertices = Vertices(mesh);
    const std::vector<uint32_t> indices = Indices(mesh);
    std::vector<Triangle> triangles;
    const uint32_t start = mesh.indexBufferLodsStart[0];
    // Stops before an incomplete triangle at the end; a level of size 0 gives none. For start 0
    // and size 6, t takes the values 0 and 3.
    for (uint32_t t = start; t + 2 < start + mesh.indexBufferLodsSize[0]; t += 3)
    {
        Triangle triangle;
        for (uint32_t k = 0; k < 3; ++k)
        {
            const RawVertexData& v = vertices.at(indices.at(t + k));
            triangle[k] = {v.pos, v.normal};
        }
        // Rotating keeps the winding, where sorting the corners would hide a flipped triangle. At
        // most two turns bring the smallest corner to the front, and the strict comparison ends
        // the loop when corners are equal.
        while (Less(triangle[1].first, triangle[0].first) || Less(triangle[2].first, triangle[0].first))
            std::rotate(triangle.begin(), triangle.begin() + 1, triangle.end());
        triangles.push_back(triangle);
    }
    // Normals are left out of the order, since they may differ by a byte step between the two
    // meshes and would then pair the wrong triangles.
    std::sort(triangles.begin(), triangles.end(), [](const Triangle& a, const Triangle& b) {
        for (int k = 0; k < 3; ++k)
        {
            if (Less(a[k].first, b[k].first))
                return true;
            if (Less(b[k].first, a[k].first))
                return false;
        }
        // Equal triangles must answer false both ways, as std::sort requires a strict ordering.
        return false;
    });
    return triangles;
}

/// A UV sphere of radius 2 around (0.5, 0, 1) with smooth normals, without degenerate
/// triangles at its poles (16-bit indices).
void UvSphere(ModelBuilder& b)
{
    constexpr int kRings = 7, kSegments = 10;
    std::vector<float> positions, normals, uvs;
    const float pi = 3.14159265f;
    // Both loops include their last value, so the seam has two columns of vertices at the same
    // place with u = 0 and u = 1. That makes 8 rows of 11 vertices.
    for (int r = 0; r <= kRings; ++r)
        for (int s = 0; s <= kSegments; ++s)
        {
            const float theta = pi * float(r) / kRings, phi = 2.0f * pi * float(s) / kSegments;
            const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            // The unit normal scaled by the radius and moved to the centre.
            positions.insert(positions.end(), {0.5f + 2.0f * n[0], 2.0f * n[1], 1.0f + 2.0f * n[2]});
            normals.insert(normals.end(), {n[0], n[1], n[2]});
            uvs.insert(uvs.end(), {float(s) / kSegments, float(r) / kRings});
        }
    std::vector<uint16_t> indices;
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s)
        {
            // The corner a lies in row r and b2 straight below it in the next row: for r = 1 and s
            // = 2 they are 13 and 24.
            const uint16_t a = uint16_t(r * (kSegments + 1) + s), b2 = uint16_t(a + kSegments + 1);
            // In the first row a and a + 1 both lie on the pole, and in the last row b2 and b2 + 1
            // do, so one triangle of each of those quads would have no area. That leaves 10 + 5 x
            // 20 + 10 = 120 triangles.
            if (r != 0)
                indices.insert(indices.end(), {a, uint16_t(a + 1), b2});
            if (r != kRings - 1)
                indices.insert(indices.end(), {uint16_t(a + 1), uint16_t(b2 + 1), b2});
        }
    b.Mesh("Ball", {b.Triangles(positions, indices, normals, uvs)});
}
} // namespace

TEST_CASE("GLB export: an exported model re-imports to its positions and normals", "[import]")
{
    scene_tests::RegistryScope registry;
    ImportRun run("glb_export_round_trip");
    ModelBuilder b;
    UvSphere(b);
    // A slanted box-like fan with 32-bit indices.
    tinygltf::Primitive fan = b.Triangles({0, 0, 0, 1, 0, 0.5f, 1, 1, 0.25f, 0, 1, -0.5f}, {0, 1, 2, 0, 2, 3},
                                          {0.3f, 0.1f, 0.948683f, 0.3f, 0.1f, 0.948683f, -0.6f, 0.0f, 0.8f, -0.6f, 0.0f, 0.8f});
    // Replaces the 16-bit index accessor with a 32-bit one holding the same six values.
    fan.indices = b.Indices32({0, 1, 2, 0, 2, 3});
    b.Mesh("Fan", {fan});
    b.Scene({b.Node("ball", 0), b.Node("fan", 1)});
    REQUIRE(run.Import(b, "source.glb"));
    // Held separately, because the second import puts its own result into run.asset.
    const std::shared_ptr<FullMeshAsset> source = run.asset;
    REQUIRE(source->meshes.size() == 2);
    // Levels of detail exist and are left out of the file.
    REQUIRE(source->meshes[0]->HasLod(1));

    REQUIRE(editor_utils::SaveMeshAssetToGlb(source, "game/exported.glb"));
    REQUIRE(run.ImportFile("exported.glb"));
    const std::shared_ptr<FullMeshAsset> back = run.asset;
    REQUIRE(back->meshes.size() == 2);
    // The exported file has no nodes, so the re-imported model has no object tree.
    CHECK(back->rootGameObject == nullptr);
    for (size_t m = 0; m < 2; ++m)
    {
        const Mesh& before = *source->meshes[m];
        const Mesh& after = *back->meshes[m];
        CAPTURE(before.name);
        CHECK(after.name == before.name);
        CHECK(after.bytesPerIndex == before.bytesPerIndex);
        const std::vector<Triangle> a = Level0Triangles(before);
        const std::vector<Triangle> c = Level0Triangles(after);
        // The loops below index both lists together, so a difference in length has to end the test
        // here.
        REQUIRE(a.size() == c.size());
        // 120 triangles for the sphere and 2 for the fan, which shows that only level 0 is being
        // compared.
        REQUIRE(a.size() == (m == 0 ? 120u : 2u));
        float largestNormalStep = 0.0f;
        for (size_t t = 0; t < a.size(); ++t)
            for (size_t k = 0; k < 3; ++k)
            {
                const qx::Vector3& p0 = a[t][k].first;
                const qx::Vector3& p1 = c[t][k].first;
                // Half precision: 11 significant bits.
                CHECK(std::fabs(p0.x - p1.x) <= std::fabs(p0.x) / 2048.0f);
                // Rounding to 11 significant bits moves a value by at most 1/2048 of its size:
                // about 0.001 for a coordinate of 2, and nothing at all for 0.
                CHECK(std::fabs(p0.y - p1.y) <= std::fabs(p0.y) / 2048.0f);
                CHECK(std::fabs(p0.z - p1.z) <= std::fabs(p0.z) / 2048.0f);
                const qx::Vector3& n0 = a[t][k].second;
                const qx::Vector3& n1 = c[t][k].second;
                // Only the largest difference is kept, so the sphere's many components give one
                // check instead of hundreds.
                for (float d : {n0.x - n1.x, n0.y - n1.y, n0.z - n1.z})
                    largestNormalStep = std::max(largestNormalStep, std::fabs(d));
            }
        // One step of a stored byte, about 0.0079, plus a little room for float rounding.
        CHECK(largestNormalStep <= 1.0f / 127.0f + 1e-6f);
    }
}
