// The renderer's built-in meshes as small glTF files under engineRoot/assets/engine/meshes/:
// the unit cube, the sphere of diameter 1, the same sphere split into separate triangles and
// turned inside out, and the sky sphere seen from inside. The test checks that the committed
// files are exactly what the generator below makes now and that each imports as expected; run
// with QX_WRITE_DEFAULT_MESHES=1 it first writes them:
//
//   QX_WRITE_DEFAULT_MESHES=1 build/default/quorvex_tests "The committed default meshes*"

#include "GltfTestSupport.h"

#include "scene/SceneTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace gltf_tests;

namespace
{
// This list drives only the write pass in the test. The expectations table names the files again
// and Build picks the shape by name, so a new mesh has to be added in all three places.
const char* const kFiles[] = {"cube.gltf", "sphere.gltf", "splitFlippedSphere.gltf", "skySphere.gltf"};

std::filesystem::path MeshFolder()
{
    return std::filesystem::path(QX_TEST_ENGINE_ROOT) / "assets" / "engine" / "meshes";
}

/// A primitive of separate lists; outward faces wind counter-clockwise seen from outside.
tinygltf::Primitive Lists(ModelBuilder& b, const std::vector<float>& positions, const std::vector<float>& normals,
                          const std::vector<float>& uvs, const std::vector<uint16_t>& indices)
{
    // Triangles takes the indices second, whereas this wrapper takes them last, after the vertex
    // attributes.
    return b.Triangles(positions, indices, normals, uvs);
}

void Cube(ModelBuilder& b)
{
    // Each face is its normal followed by the two in-plane axes along which u and v are laid out.
    // The first axis crossed with the second gives the normal, for example (1,0,0) x (0,1,0) =
    // (0,0,1); a row that breaks this would wind its face inwards.
    const float faces[6][3][3] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                                  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    std::vector<float> positions, normals, uvs;
    std::vector<uint16_t> indices;
    for (const auto& f : faces)
    {
        // Taken before the face's corners are appended, so it is the index of its first vertex: 0,
        // 4, 8 and so on. Faces share no vertices because each corner needs its own face's normal
        // and uv.
        const uint16_t base = uint16_t(positions.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            // Corner (-1,-1) of the first face gives 0.5 * ((0,0,1) - (1,0,0) - (0,1,0)) = (-0.5,
            // -0.5, 0.5).
            for (int k = 0; k < 3; ++k)
                positions.push_back(0.5f * (f[0][k] + c[0] * f[1][k] + c[1] * f[2][k]));
            normals.insert(normals.end(), {f[0][0], f[0][1], f[0][2]});
            // v is flipped so that 0 lies at the top of the face, as glTF texture coordinates
            // expect: corner (-1,-1) gets (0,1) and corner (1,1) gets (1,0).
            uvs.insert(uvs.end(), {(c[0] + 1.0f) * 0.5f, (1.0f - c[1]) * 0.5f});
        }
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
    }
    b.Mesh("cube", {Lists(b, positions, normals, uvs, indices)});
    b.Scene({b.Node("cube", 0)});
}

/// A latitude-longitude sphere of the given radius; inside-out turns normals and winding.
void Sphere(ModelBuilder& b, const std::string& name, float radius, int rings, int segments, bool insideOut, bool split)
{
    std::vector<float> positions, normals, uvs;
    // Both loops include their end value. The last column repeats the positions of the first so
    // that u can reach 1 at the seam, and each pole is a whole row of coinciding vertices. 16
    // rings by 32 segments make 17 * 33 = 561 vertices.
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s)
        {
            // theta runs from the +y pole down to the -y pole, and phi starts at +x and turns
            // towards -z. The winding of the quads below depends on both directions.
            const double theta = double(r) / rings * M_PI, phi = double(s) / segments * 2.0 * M_PI;
            const float n[3] = {float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)), float(-std::sin(theta) * std::sin(phi))};
            for (int k = 0; k < 3; ++k)
            {
                positions.push_back(n[k] * radius);
                normals.push_back(insideOut ? -n[k] : n[k]);
            }
            uvs.insert(uvs.end(), {float(s) / float(segments), float(r) / float(rings)});
        }
    std::vector<uint16_t> indices;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            // a is the quad's upper corner and c the one below it, a full row of segments + 1
            // vertices later. With 32 segments the first quad has a = 0 and c = 33, giving
            // triangles 0, 33, 34 and 0, 34, 1. Indices are 16 bits wide, so the vertex count must
            // not exceed 65536.
            const uint16_t a = uint16_t(r * (segments + 1) + s), c = uint16_t((r + 1) * (segments + 1) + s);
            // Counter-clockwise seen from outside.
            const uint16_t quad[6] = {a, c, uint16_t(c + 1), a, uint16_t(c + 1), uint16_t(a + 1)};
            for (int t = 0; t < 6; t += 3)
            {
                // Swapping the last two corners reverses the winding, so 0, 33, 34 becomes 0, 34,
                // 33. This has to go together with the negated normals above.
                if (insideOut)
                    indices.insert(indices.end(), {quad[t], quad[t + 2], quad[t + 1]});
                else
                    indices.insert(indices.end(), {quad[t], quad[t + 1], quad[t + 2]});
            }
        }
    // Every index gets its own copy of the vertex, so no two triangles share one and the new
    // indices simply count up from 0. The 12 by 24 sphere grows to 12 * 24 * 6 = 1728 vertices.
    if (split)
    {
        std::vector<float> p2, n2, u2;
        std::vector<uint16_t> i2;
        for (uint16_t index : indices)
        {
            // Read before the position is appended, so it numbers the vertex about to be added.
            i2.push_back(uint16_t(p2.size() / 3));
            p2.insert(p2.end(), positions.begin() + index * 3, positions.begin() + index * 3 + 3);
            n2.insert(n2.end(), normals.begin() + index * 3, normals.begin() + index * 3 + 3);
            u2.insert(u2.end(), uvs.begin() + index * 2, uvs.begin() + index * 2 + 2);
        }
        positions.swap(p2);
        normals.swap(n2);
        uvs.swap(u2);
        indices.swap(i2);
    }
    b.Mesh(name, {Lists(b, positions, normals, uvs, indices)});
    b.Scene({b.Node(name, 0)});
}

/// The model of one default mesh file.
void Build(const std::string& file, ModelBuilder& b)
{
    // Any name not matched here builds the sky sphere, so a new file needs its own branch.
    if (file == "cube.gltf")
        Cube(b);
    else if (file == "sphere.gltf")
        Sphere(b, "sphere", 0.5f, 16, 32, false, false);
    else if (file == "splitFlippedSphere.gltf")
        Sphere(b, "splitFlippedSphere", 0.5f, 12, 24, true, true);
    else
        Sphere(b, "skySphere", 1.0f, 16, 32, true, false);
}

std::string Read(const std::filesystem::path& path)
{
    // Binary mode keeps line endings untranslated, so the comparison is byte for byte. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST_CASE("The committed default meshes are the generator's and import as built", "[import]")
{
    const char* write = std::getenv("QX_WRITE_DEFAULT_MESHES");
    if (write && std::string_view(write) == "1")
    {
        std::filesystem::create_directories(MeshFolder());
        for (const char* file : kFiles)
        {
            ModelBuilder b;
            Build(file, b);
            b.Write((MeshFolder() / file).string(), false);
        }
    }
    scene_tests::RegistryScope registry;
    ImportRun run("default_meshes");
    struct Expectation
    {
        const char* file;
        size_t triangles;
        float radius;
        bool inward;
    };
    // Triangle counts include the zero-area ones at the poles, since every quad emits two. The
    // radius is half the height, which for the cube is half an edge.
    const Expectation expectations[] = {
        {"cube.gltf", 12, 0.5f, false}, {"sphere.gltf", 16 * 32 * 2, 0.5f, false}, {"splitFlippedSphere.gltf", 12 * 24 * 2, 0.5f, true},
        {"skySphere.gltf", 16 * 32 * 2, 1.0f, true}};
    for (const Expectation& e : expectations)
    {
        CAPTURE(e.file);
        ModelBuilder b;
        Build(e.file, b);
        b.Write("fresh.gltf", false);
        // Checked first, because Read would not tell a missing file from an empty one.
        REQUIRE(std::filesystem::exists(MeshFolder() / e.file));
        CHECK(Read(MeshFolder() / e.file) == Read("fresh.gltf"));

        std::filesystem::copy_file(MeshFolder() / e.file, std::filesystem::path("game") / e.file,
                                   std::filesystem::copy_options::overwrite_existing);
        REQUIRE(run.ImportFile(e.file));
        REQUIRE(run.asset->meshes.size() == 1);
        const Mesh& mesh = *run.asset->meshes[0];
        CHECK(mesh.indexBufferLodsSize[0] == e.triangles * 3);
        CHECK(mesh.aabb.max.y == Approx(e.radius).margin(1e-3));
        CHECK(mesh.aabb.min.y == Approx(-e.radius).margin(1e-3));
        // Faces point outwards (or inwards): the winding agrees with the normals everywhere.
        const std::vector<RawVertexData> vertices = Vertices(mesh);
        const std::vector<uint32_t> indices = Indices(mesh);
        int disagreeing = 0;
        for (uint32_t t = 0; t < mesh.indexBufferLodsSize[0]; t += 3)
        {
            const qx::Vector3 &p0 = vertices[indices[t]].pos, &p1 = vertices[indices[t + 1]].pos, &p2 = vertices[indices[t + 2]].pos;
            const float e1[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, e2[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
            // The mirror and the index swap keep e1 x e2 pointing to the triangle's front.
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            // The sum of the corners is three times the centroid; only the sign of the product
            // below matters, so it is not divided.
            const float centre[3] = {p0.x + p1.x + p2.x, p0.y + p1.y + p2.y, p0.z + p1.z + p2.z};
            const float outward = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2];
            // These shapes are convex around the origin, so a front face pointing away from it
            // gives a positive product. A cube front triangle has normal (0,0,1) and corner z
            // values summing to 1.5, hence 1.5. Triangles collapsed at the poles give about zero
            // and have no direction to test, so they are skipped.
            if (std::fabs(outward) > 1e-9f && (outward < 0.0f) != e.inward)
                ++disagreeing;
        }
        CHECK(disagreeing == 0);
    }
}
