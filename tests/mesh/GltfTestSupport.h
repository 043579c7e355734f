#pragma once
// Fixtures of the glTF import tests: a builder of small tinygltf models (accessors over one
// buffer, primitives, nodes, skins with joint weights, animations, materials, embedded images)
// written as .gltf or .glb by tinygltf itself, a scratch workspace whose database imports
// textures, a stand-in renderer holding hand-made default assets for that database, and the
// vertices of an imported mesh unpacked again.

#include "render/TextureTestSupport.h"

#include "mesh/FullMeshAsset.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAssetImporter.h"
#include "mesh/TinyGltf.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"

#include <catch2/catch.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gltf_tests
{
class ModelBuilder
{
public:
    ModelBuilder()
    {
        model.asset.version = "2.0";
        model.buffers.emplace_back();
    }

    /// A buffer view over bytes appended to the one buffer (4-byte aligned).
    int View(const void* bytes, size_t size)
    {
        std::vector<unsigned char>& data = model.buffers[0].data;
        while (data.size() % 4 != 0)
            data.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = data.size();
        view.byteLength = size;
        const auto* p = static_cast<const unsigned char*>(bytes);
        data.insert(data.end(), p, p + size);
        model.bufferViews.push_back(view);
        return int(model.bufferViews.size() - 1);
    }

    /// An accessor of count elements of the given type over values.
    template <class T>
    int Accessor(const std::vector<T>& values, int componentType, int type, bool normalized = false)
    {
        const int components = tinygltf::GetNumComponentsInType(uint32_t(type));
        tinygltf::Accessor accessor;
        accessor.bufferView = View(values.data(), values.size() * sizeof(T));
        accessor.componentType = componentType;
        accessor.type = type;
        accessor.count = values.size() / size_t(components);
        accessor.normalized = normalized;
        model.accessors.push_back(accessor);
        return int(model.accessors.size() - 1);
    }
    int Floats(const std::vector<float>& values, int type) { return Accessor(values, TINYGLTF_COMPONENT_TYPE_FLOAT, type); }
    int Indices16(const std::vector<uint16_t>& values) { return Accessor(values, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR); }
    int Indices32(const std::vector<uint32_t>& values) { return Accessor(values, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR); }

    /// A triangle primitive over positions (and normals when given) with 16-bit indices.
    tinygltf::Primitive Triangles(const std::vector<float>& positions, const std::vector<uint16_t>& indices,
                                  const std::vector<float>& normals = {}, const std::vector<float>& uvs = {})
    {
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.attributes["POSITION"] = Floats(positions, TINYGLTF_TYPE_VEC3);
        if (!normals.empty())
            primitive.attributes["NORMAL"] = Floats(normals, TINYGLTF_TYPE_VEC3);
        if (!uvs.empty())
            primitive.attributes["TEXCOORD_0"] = Floats(uvs, TINYGLTF_TYPE_VEC2);
        primitive.indices = Indices16(indices);
        return primitive;
    }

    /// A mesh of primitives; its index.
    int Mesh(const std::string& name, const std::vector<tinygltf::Primitive>& primitives)
    {
        tinygltf::Mesh mesh;
        mesh.name = name;
        mesh.primitives = primitives;
        model.meshes.push_back(mesh);
        return int(model.meshes.size() - 1);
    }

    /// A node; its index.
    int Node(const std::string& name, int mesh = -1, const std::vector<int>& children = {})
    {
        tinygltf::Node node;
        node.name = name;
        node.mesh = mesh;
        node.children = children;
        model.nodes.push_back(node);
        return int(model.nodes.size() - 1);
    }

    /// The one scene, holding nodes.
    void Scene(const std::vector<int>& nodes)
    {
        tinygltf::Scene scene;
        scene.nodes = nodes;
        model.scenes.push_back(scene);
        model.defaultScene = 0;
    }

    /// An image embedded in the buffer (PNG bytes) and a texture of it; the texture's index.
    int Image(const std::string& name, const std::vector<uint8_t>& png)
    {
        tinygltf::Image image;
        image.name = name;
        image.mimeType = "image/png";
        image.bufferView = View(png.data(), png.size());
        model.images.push_back(image);
        tinygltf::Texture texture;
        texture.source = int(model.images.size() - 1);
        model.textures.push_back(texture);
        return int(model.textures.size() - 1);
    }

    /// A skin over joints (node indices, parents before children) with their inverse bind
    /// matrices, 16 floats each in glTF's column-major order; its index.
    int Skin(const std::string& name, const std::vector<int>& joints, const std::vector<float>& inverseBindMatrices)
    {
        tinygltf::Skin skin;
        skin.name = name;
        skin.joints = joints;
        skin.skeleton = joints.empty() ? -1 : joints[0];
        skin.inverseBindMatrices = Floats(inverseBindMatrices, TINYGLTF_TYPE_MAT4);
        model.skins.push_back(skin);
        return int(model.skins.size() - 1);
    }

    /// Skinning attributes of primitive: four joint indices (8-bit) and four weights per vertex.
    void SkinWeights(tinygltf::Primitive& primitive, const std::vector<uint8_t>& joints, const std::vector<float>& weights)
    {
        primitive.attributes["JOINTS_0"] = Accessor(joints, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4);
        primitive.attributes["WEIGHTS_0"] = Floats(weights, TINYGLTF_TYPE_VEC4);
    }

    /// An empty animation; its index.
    int Animation(const std::string& name)
    {
        tinygltf::Animation animation;
        animation.name = name;
        model.animations.push_back(animation);
        return int(model.animations.size() - 1);
    }

    /// A scalar accessor of key times, with the minimum and maximum glTF asks of sampler inputs.
    int KeyTimes(const std::vector<float>& times)
    {
        const int accessor = Floats(times, TINYGLTF_TYPE_SCALAR);
        if (!times.empty())
        {
            model.accessors[size_t(accessor)].minValues = {double(times.front())};
            model.accessors[size_t(accessor)].maxValues = {double(times.back())};
        }
        return accessor;
    }

    /// A LINEAR sampler from the key times accessor to values (three floats per key for
    /// "translation" and "scale", four for "rotation") and the channel driving path of node.
    void Channel(int animation, int node, const std::string& path, int keyTimes, const std::vector<float>& values)
    {
        tinygltf::Animation& target = model.animations[size_t(animation)];
        tinygltf::AnimationSampler sampler;
        sampler.input = keyTimes;
        sampler.output = Floats(values, path == "rotation" ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3);
        sampler.interpolation = "LINEAR";
        target.samplers.push_back(sampler);
        tinygltf::AnimationChannel channel;
        channel.sampler = int(target.samplers.size() - 1);
        channel.target_node = node;
        channel.target_path = path;
        target.channels.push_back(channel);
    }

    /// The model as a text or binary file's bytes (buffers embedded).
    std::string Bytes(bool binary)
    {
        std::ostringstream out;
        tinygltf::TinyGLTF writer;
        REQUIRE(writer.WriteGltfSceneToStream(&model, out, !binary, binary));
        return out.str();
    }

    /// Writes the model (buffers embedded) as a text or binary file.
    void Write(const std::string& path, bool binary)
    {
        tinygltf::TinyGLTF writer;
        REQUIRE(writer.WriteGltfSceneToFile(&model, path, true, true, !binary, binary));
    }

    tinygltf::Model model;
};

/// A scratch workspace ("game" holds the sources) with a stand-in renderer whose default
/// assets for the workspace's database are hand-made: solid textures and a default material.
struct ImportRun
{
    explicit ImportRun(const std::string& name)
        : workspace("gltf_" + name)
    {
        defaults = std::make_shared<DefaultRenderAssets>();
        defaults->whiteTexture = std::make_shared<Texture>();
        defaults->defaultNormalTexture = std::make_shared<Texture>();
        defaults->defaultMaterial = std::make_shared<Material>();
        render = std::make_unique<Render>();
        render->defaultAssetsPerDatabase[workspace.database.get()] = defaults;
    }
    ~ImportRun() { render.reset(); }

    /// Writes builder's model as game/<file> and imports it into asset.
    bool Import(ModelBuilder& builder, const std::string& file, const ModelMeta& meta = ModelMeta(),
                const std::unordered_map<std::string, std::shared_ptr<Material>>& mocks = {})
    {
        const bool binary = file.size() > 4 && file.substr(file.size() - 4) == ".glb";
        builder.Write("game/" + file, binary);
        return ImportFile(file, meta, mocks);
    }
    bool ImportFile(const std::string& file, const ModelMeta& meta = ModelMeta(),
                    const std::unordered_map<std::string, std::shared_ptr<Material>>& mocks = {})
    {
        asset = std::make_shared<FullMeshAsset>();
        AssetDatabase_BinaryImporterHandle handle(workspace.database.get(), file);
        stage = 0.0f;
        return MeshAssetImporter::ImportUsingTinyGltf("game/" + file, handle, asset, meta, mocks, stage, 10.0f);
    }

    texture_test::Workspace workspace;
    std::shared_ptr<DefaultRenderAssets> defaults;
    std::unique_ptr<Render> render;
    std::shared_ptr<FullMeshAsset> asset;
    float stage = 0.0f;
};

/// The mesh's vertices unpacked from its stored layout.
inline std::vector<RawVertexData> Vertices(const Mesh& mesh)
{
    const std::vector<uint8_t> raw =
        VertexLayoutSystem::ConvertVertexBuffer(mesh.layout, mesh.rawVertices.data(), uint32_t(mesh.rawVertices.size()),
                                                VertexLayoutSystem::RawBufferLayout());
    std::vector<RawVertexData> vertices(raw.size() / sizeof(RawVertexData));
    std::memcpy(vertices.data(), raw.data(), vertices.size() * sizeof(RawVertexData));
    return vertices;
}

/// The mesh's indices widened to 32 bits (all levels).
inline std::vector<uint32_t> Indices(const Mesh& mesh)
{
    std::vector<uint32_t> out(mesh.rawIndices.size() / size_t(mesh.bytesPerIndex));
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (mesh.bytesPerIndex == 4)
            std::memcpy(&out[i], mesh.rawIndices.data() + i * 4, 4);
        else
        {
            uint16_t v;
            std::memcpy(&v, mesh.rawIndices.data() + i * 2, 2);
            out[i] = v;
        }
    }
    return out;
}
/// A grid of side x side vertices as one glTF mesh.
inline void GridModel(ModelBuilder& b, int side)
{
    std::vector<float> positions, normals, uvs;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const float fx = float(x) / float(side - 1), fy = float(y) / float(side - 1);
            positions.insert(positions.end(), {fx * 10.0f, std::sin(fx * 20.0f) * std::cos(fy * 20.0f) * 0.3f, fy * 10.0f});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            uvs.insert(uvs.end(), {fx, fy});
        }
    std::vector<uint32_t> indices;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x)
        {
            const uint32_t a = uint32_t(y * side + x), c = a + uint32_t(side);
            indices.insert(indices.end(), {a, c, a + 1, a + 1, c, c + 1});
        }
    tinygltf::Primitive p;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    p.attributes["POSITION"] = b.Floats(positions, TINYGLTF_TYPE_VEC3);
    p.attributes["NORMAL"] = b.Floats(normals, TINYGLTF_TYPE_VEC3);
    p.attributes["TEXCOORD_0"] = b.Floats(uvs, TINYGLTF_TYPE_VEC2);
    p.indices = b.Indices32(indices);
    b.Mesh("Grid", {p});
    b.Scene({b.Node("grid", 0)});
}

/// Median wall times in seconds of f and of baseline, called in turn rounds times each, so
/// that both see the same load of a shared machine.
template <class F, class Baseline>
std::pair<double, double> InterleavedMedians(F&& f, Baseline&& baseline, int rounds)
{
    std::vector<double> fTimes, baselineTimes;
    const auto time = [](auto&& call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int i = 0; i < rounds; ++i)
    {
        fTimes.push_back(time(f));
        baselineTimes.push_back(time(baseline));
    }
    const auto median = [](std::vector<double>& times) {
        std::sort(times.begin(), times.end());
        const size_t half = times.size() / 2;
        return times.size() % 2 ? times[half] : 0.5 * (times[half - 1] + times[half]);
    };
    return {median(fTimes), median(baselineTimes)};
}

} // namespace gltf_tests
