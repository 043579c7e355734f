// glTF and GLB models into model assets: the mesh table (names, index sizes, the z mirror,
// winding, weights, skeletons, tangents), malformed files, materials and their textures, the
// node tree as game objects, and the optimisation with its levels of detail and coverage.
// Models are built in code and written by tinygltf; a few damaged files are written by hand.

#include "GltfTestSupport.h"

#include "mesh/MeshPhysics.h"
#include "mesh/MeshRenderer.h"
#include "scene/GameObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/Transform.h"

#include <draco/compression/encode.h>
#include <draco/mesh/mesh.h>

#include <array>
#include <cmath>
#include <functional>
#include <numeric>

using namespace gltf_tests;

namespace
{


/// Triangle (p0, p1, p2) of a single-triangle mesh as stored, rotated so it starts at the
/// vertex nearest first (the optimiser may start a triangle at any of its corners).
std::vector<qx::Vector3> StoredTriangle(const Mesh& mesh, const qx::Vector3& first)
{
    // Both lists come from the stored mesh, not from the glTF input, so the corner order returned
    // here is what the importer wrote. Indices hands back 32-bit values even for a mesh whose
    // bytesPerIndex is 2.
    const std::vector<RawVertexData> vertices = Vertices(mesh);
    const std::vector<uint32_t> indices = Indices(mesh);
    // Three indices are read without further checks below, so a mesh with fewer has to stop the
    // test here.
    REQUIRE(indices.size() >= 3);
    std::vector<qx::Vector3> corners;
    for (int k = 0; k < 3; ++k)
        corners.push_back(vertices[indices[size_t(k)]].pos);
    // Three turns of three corners restore the stored order. If no corner lies near first, the
    // triangle therefore comes back as stored, and the caller's check of corners[0] is what
    // reports the mismatch.
    for (int turn = 0; turn < 3; ++turn)
    {
        const qx::Vector3& c = corners[0];
        // The sum of the absolute differences is compared, which leaves room for rounding in the
        // stored positions. The corners of kTriangle are 3 or more apart, so no two of them can
        // both match.
        if (std::fabs(c.x - first.x) + std::fabs(c.y - first.y) + std::fabs(c.z - first.z) < 1e-3f)
            break;
        // A rotation keeps the cyclic order and with it the winding. Swapping two corners instead
        // would also bring the wanted one to the front, but would hide a triangle that faces the
        // wrong way.
        std::rotate(corners.begin(), corners.begin() + 1, corners.end());
    }
    return corners;
}

void CheckVector(const qx::Vector3& actual, const qx::Vector3& expected)
{
    // The margin is absolute. Approx's default tolerance is relative to the expected value and
    // shrinks to nothing at 0, a value that many expected normals hold.
    CHECK(actual.x == Approx(expected.x).margin(1e-3));
    CHECK(actual.y == Approx(expected.y).margin(1e-3));
    CHECK(actual.z == Approx(expected.z).margin(1e-3));
}

/// A physics stand-in counting the meshes it is asked to prepare.
struct CountingPhysics : IMeshPhysics
{
    void CalcMeshPhysicsDataFromBuffer(Mesh& mesh) override
    {
        // The count shows how many meshes reached the physics, and the empty data object leaves a
        // non-null pointer on the mesh, so a test can tell a prepared mesh from one that was
        // passed over.
        ++calls;
        mesh.physicsData = std::make_shared<MeshPhysicsData>();
    }
    bool SerializeMeshPhysicsDataToBuffer(const MeshPhysicsData&, std::vector<uint8_t>&) override { return false; }
    std::shared_ptr<MeshPhysicsData> DeserializeMeshPhysicsDataFromBuffer(const uint8_t*, size_t) override { return nullptr; }
    int calls = 0;
};

// Corners (1, 2, 3), (4, 2, 3) and (1, 5, 3), a right triangle in the plane z = 3,
// counter-clockwise seen from +z. Its corners all differ, so a stored corner can be traced back to
// its source, and the nonzero z makes the mirror visible.
const std::vector<float> kTriangle = {1.0f, 2.0f, 3.0f, 4.0f, 2.0f, 3.0f, 1.0f, 5.0f, 3.0f};
// One +z normal per corner, agreeing with the winding of kTriangle.
const std::vector<float> kNormals = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
} // namespace

TEST_CASE("glTF meshes: one per triangle primitive, index sizes, the z mirror and the winding", "[import]")
{
    scene_tests::RegistryScope registry;
    ImportRun run("table");
    // Both containers get the same model and the same checks, so the text and binary forms are
    // held to one result. The run is reused, and run.asset is read again after each import.
    for (const char* file : {"body.gltf", "body.glb"})
    {
        CAPTURE(file);
        ModelBuilder b;
        tinygltf::Primitive first = b.Triangles(kTriangle, {0, 1, 2}, kNormals);
        // A line list placed between the two triangle primitives. It must yield no mesh, and it
        // shows whether the later primitive's name and table entry still come out right.
        tinygltf::Primitive lines = b.Triangles(kTriangle, {0, 1, 1, 2});
        lines.mode = TINYGLTF_MODE_LINE;
        tinygltf::Primitive third = b.Triangles(kTriangle, {0, 1, 2});
        // The vertices number only three, yet this primitive is given 32-bit indices. The check
        // for 4 bytes per index below shows that the width follows the source accessor and not the
        // vertex count.
        third.indices = b.Indices32({0, 1, 2});
        b.Mesh("Body", {first, lines, third});
        b.Scene({b.Node("body", 0)});
        REQUIRE(run.Import(b, file));
        FullMeshAsset& asset = *run.asset;
        REQUIRE(asset.meshes.size() == 2);
        CHECK(asset.meshes[0]->name == "Body");
        // The second triangle primitive is named "_1" although it is the third in the glTF mesh,
        // so the skipped line primitive uses up no number.
        CHECK(asset.meshes[1]->name == "Body_1");
        CHECK(asset.FindMesh("Body_1") == asset.meshes[1]);
        CHECK(asset.meshes[0]->bytesPerIndex == 2);
        CHECK(asset.meshes[1]->bytesPerIndex == 4);
        // One row per glTF mesh and one entry per primitive: the index into asset.meshes, or -1
        // where the primitive gave none. Here the line list is the -1 and the third primitive maps
        // to mesh 1.
        CHECK(asset.primitiveMeshes == std::vector<std::vector<int>>{{0, -1, 1}});

        // Mirrored positions; the winding of (0, 1, 2) is now (1, 0, 2).
        for (const auto& mesh : asset.meshes)
        {
            // Negating z alone would turn the triangle's face around, so two corners trade places
            // as well. The source order (1, 2), (4, 2), (1, 5) in x and y becomes (4, 2), (1, 2),
            // (1, 5), all at z = -3.
            const std::vector<qx::Vector3> corners = StoredTriangle(*mesh, {4.0f, 2.0f, -3.0f});
            CheckVector(corners[0], {4.0f, 2.0f, -3.0f});
            CheckVector(corners[1], {1.0f, 2.0f, -3.0f});
            CheckVector(corners[2], {1.0f, 5.0f, -3.0f});
        }
        // Normals go through the same mirror as positions: +z in the file is -z in the mesh.
        const std::vector<RawVertexData> vertices = Vertices(*asset.meshes[0]);
        REQUIRE(vertices.size() == 3);
        for (const RawVertexData& v : vertices)
            CheckVector(v.normal, {0.0f, 0.0f, -1.0f});
        // The second mesh has no normals: they default to +y.
        for (const RawVertexData& v : Vertices(*asset.meshes[1]))
            CheckVector(v.normal, {0.0f, 1.0f, 0.0f});
        // The bounds have to be taken after the mirror, or min.z would be 3 instead of -3.
        CHECK(asset.meshes[0]->aabb.min.z == Approx(-3.0f));
        CHECK(asset.meshes[0]->aabb.max.x == Approx(4.0f));
        // A loose lower bound: the longest side is the square root of 18, about 4.24, so a sphere
        // around the triangle needs a radius of at least 2.12.
        CHECK(asset.meshes[0]->boundingSphere.radius > 1.0f);
    }
}

TEST_CASE("glTF meshes: weights, the skeleton of the using node's skin, no bones without joints, finite tangents", "[import]")
{
    scene_tests::RegistryScope registry;
    ImportRun run("skin");
    ModelBuilder b;
    // Skin 0 is another character's; the mesh's node uses skin 1 = [hip, spine, head].
    const int head = b.Node("head");
    // Children are made before their parents because a parent is given their indices. The nodes
    // thus stand in the order head, spine, hip, the reverse of the skin's joint list, which lets
    // the test tell which of the two orders the bones follow.
    const int spine = b.Node("spine", -1, {head});
    const int hip = b.Node("hip", -1, {spine});
    const int other = b.Node("otherRoot");
    // A nonzero z on the hip lets the bone's initial local matrix show the mirror further down.
    b.model.nodes[size_t(hip)].translation = {0.0, 1.0, 2.0};
    tinygltf::Primitive skinned = b.Triangles(kTriangle, {0, 1, 2}, kNormals);
    // The first vertex's weights add up to 0.9 on purpose, while the other two add up to 1. The
    // missing 0.1 is expected on the first influence, which makes it 0.6.
    skinned.attributes["WEIGHTS_0"] =
        b.Floats({0.5f, 0.2f, 0.2f, 0.0f, 0.25f, 0.25f, 0.25f, 0.25f, 1.0f, 0.0f, 0.0f, 0.0f}, TINYGLTF_TYPE_VEC4);
    // Indices into the skin's joint list, not node numbers. All lie in 0 to 2, so the three joints
    // of skin 1 cover them, whereas the single joint of skin 0 would not.
    skinned.attributes["JOINTS_0"] =
        b.Accessor(std::vector<uint8_t>{0, 1, 2, 0, 0, 1, 2, 2, 2, 0, 0, 0}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4);
    // Degenerate texture coordinates: every triangle's UV area is zero.
    tinygltf::Primitive plain = b.Triangles(kTriangle, {0, 1, 2}, kNormals, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    b.Mesh("Skinned", {skinned});
    b.Mesh("Plain", {plain});
    tinygltf::Skin otherSkin;
    otherSkin.joints = {other};
    tinygltf::Skin skin;
    skin.joints = {hip, spine, head};
    // The wrong skin stands first, so an importer that simply took the model's first skin would
    // end up with the one bone "otherRoot".
    b.model.skins = {otherSkin, skin};
    const int character = b.Node("character", 0);
    // The link from mesh to skin runs through the node: the mesh itself carries joint indices and
    // weights but no skin.
    b.model.nodes[size_t(character)].skin = 1;
    // The node "prop" uses the plain mesh and has no skin, which gives the boneless counterpart
    // checked at the end.
    b.Scene({hip, character, b.Node("prop", 1), other});
    REQUIRE(run.Import(b, "skin.glb"));
    REQUIRE(run.asset->meshes.size() == 2);

    const Mesh& mesh = *run.asset->meshes[0];
    REQUIRE(mesh.bones.size() == 3);
    CHECK(mesh.HasBones());
    std::vector<std::string> names;
    std::vector<int> parents;
    // Names and parents are gathered into lists so that one comparison covers both content and
    // order. Parent numbers are positions in the bone list: spine has 0 for hip, head has 1 for
    // spine, and hip has -1.
    for (const Mesh::BoneInfo& bone : mesh.bones)
    {
        names.push_back(bone.name);
        parents.push_back(bone.parentBoneIdx);
    }
    CHECK(names == std::vector<std::string>{"hip", "spine", "head"});
    CHECK(parents == std::vector<int>{-1, 0, 1});
    // The hip's translation (0, 1, 2) is mirrored like the vertices, hence -2.
    CHECK(mesh.bones[0].initialLocal.GetColumn(3).z == Approx(-2.0f));

    // The remainder goes to the first influence.
    std::vector<std::vector<float>> weights;
    // The vertices may have been reordered on import, so the weight rows are compared as a sorted
    // set. Their first weights 0.25, 0.6 and 1 are far enough apart that byte rounding cannot
    // change the order.
    for (const RawVertexData& v : Vertices(mesh))
        weights.push_back({v.boneWeights[0], v.boneWeights[1], v.boneWeights[2], v.boneWeights[3]});
    std::sort(weights.begin(), weights.end());
    REQUIRE(weights.size() == 3);
    // Listed in the sorted order, so the topped-up first vertex stands in the middle: 0.5 + 0.1
    // gives 0.6, and its other weights stay as they were.
    const std::vector<std::vector<float>> expected = {{0.25f, 0.25f, 0.25f, 0.25f}, {0.6f, 0.2f, 0.2f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 4; ++k)
            CHECK(weights[i][k] == Approx(expected[i][k]).margin(1.0 / 255.0)); // stored as normalised bytes

    const Mesh& plainMesh = *run.asset->meshes[1];
    // The skins in this model belong to other nodes, so a mesh without joint attributes must not
    // pick one up.
    CHECK(plainMesh.bones.empty());
    CHECK_FALSE(plainMesh.HasBones());
    for (const RawVertexData& v : Vertices(plainMesh))
    {
        // The usual tangent formula divides by the triangle's area in texture space, which is zero
        // here. The result must still be a usable direction: finite, at right angles to the normal
        // and of length 1.
        const qx::Vector4& t = v.tangent;
        CHECK((std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)));
        CHECK(std::fabs(t.x * v.normal.x + t.y * v.normal.y + t.z * v.normal.z) < 1e-2f);
        CHECK(t.x * t.x + t.y * t.y + t.z * t.z == Approx(1.0f).margin(1e-2));
    }
}

TEST_CASE("glTF meshes: physics data through the installed physics, one warning without", "[import]")
{
    scene_tests::RegistryScope registry;
    ImportRun run("physics");
    ModelBuilder b;
    // Two primitives give two meshes, which tells work done per mesh from work done once per
    // import.
    b.Mesh("A", {b.Triangles(kTriangle, {0, 1, 2}), b.Triangles(kTriangle, {0, 1, 2})});
    ModelMeta meta;
    meta.precalculatePhysics = true;

    CountingPhysics physics;
    // The interface is a plain pointer to a local object, so it may stay installed only while
    // physics is alive.
    mesh_physics::SetInterface(&physics);
    REQUIRE(run.Import(b, "a.glb", meta));
    mesh_physics::SetInterface(nullptr);
    CHECK(physics.calls == 2);
    CHECK(run.asset->meshes[0]->physicsData != nullptr);
    // Loading, meshes, and one stage per prepared mesh.
    CHECK(run.stage == 4.0f);

    // Log counts add up over imports, so the log is emptied to make the count below concern the
    // second import alone.
    run.workspace.log.Clear();
    // This imports again the file that the first import left on disk, with the same settings, so
    // only the missing physics differs.
    REQUIRE(run.ImportFile("a.glb", meta));
    // Two meshes ask for physics data but a single warning is expected, so the message belongs to
    // the import and not to the mesh.
    CHECK(run.workspace.log.Count(LogLevel::Warning, "physics is not running") == 1);
    CHECK(run.asset->meshes[0]->physicsData == nullptr);
    CHECK(run.stage == 2.0f);
}

TEST_CASE("Malformed glTF files give a clear error or the sound result", "[import]")
{
    // Catch runs the test case from the top for each section, so the registry and the run start
    // anew in each of them.
    scene_tests::RegistryScope registry;
    ImportRun run("malformed");

    SECTION("an index past the vertices, a count mismatch, a view past its buffer, an unsupported type")
    {
        // One row of the table: a label for the failure report, a function that spoils a sound
        // primitive in place, and the text the error must contain.
        struct Case
        {
            const char* what;
            std::function<void(ModelBuilder&, tinygltf::Primitive&)> damage;
            const char* message;
        };
        // Each damage function adds its bad accessor to the builder or edits one already there,
        // then leaves the primitive pointing at it. One defect per row lets the expected message
        // name exactly what was rejected.
        const std::vector<Case> cases = {
            {"index past the end", [](ModelBuilder& b, tinygltf::Primitive& p) { p.indices = b.Indices16({0, 1, 7}); }, "index 7 at 2 is past the 3"},
            {"count mismatch",
             [](ModelBuilder& b, tinygltf::Primitive& p) { p.attributes["NORMAL"] = b.Floats({0, 0, 1, 0, 0, 1}, TINYGLTF_TYPE_VEC3); },
             "attribute NORMAL has 2 elements, POSITION 3"},
            {"accessor past its view",
             [](ModelBuilder& b, tinygltf::Primitive& p) { b.model.accessors[size_t(p.attributes["POSITION"])].count = 40; },
             "attribute POSITION: the accessor's elements lie outside its buffer view"},
            {"quantised positions",
             [](ModelBuilder& b, tinygltf::Primitive& p) {
                 // The same coordinates as kTriangle but stored as signed 16-bit integers. They
                 // are refused by type; reading them as floats would take 12 bytes per vertex
                 // where only 6 are stored.
                 p.attributes["POSITION"] = b.Accessor(std::vector<int16_t>{1, 2, 3, 4, 2, 3, 1, 5, 3}, TINYGLTF_COMPONENT_TYPE_SHORT, TINYGLTF_TYPE_VEC3);
             },
             "attribute POSITION is stored as component type 5122"},
            {"missing accessor", [](ModelBuilder&, tinygltf::Primitive& p) { p.attributes["TEXCOORD_0"] = 99; }, "attribute TEXCOORD_0: accessor 99 does not exist"},
            {"a NaN normal",
             [](ModelBuilder& b, tinygltf::Primitive& p) { p.attributes["NORMAL"] = b.Floats({0, 0, 1, 0, NAN, 1, 0, 0, 1}, TINYGLTF_TYPE_VEC3); },
             "vertex 1 holds a value that is not finite"},
            {"an infinite position",
             [](ModelBuilder& b, tinygltf::Primitive& p) { p.attributes["POSITION"] = b.Floats({0, 0, 0, 1, 0, 0, 0, INFINITY, 0}, TINYGLTF_TYPE_VEC3); },
             "vertex 2 holds a value that is not finite"},
            {"a NaN texture coordinate",
             [](ModelBuilder& b, tinygltf::Primitive& p) { p.attributes["TEXCOORD_0"] = b.Floats({NAN, 0, 0, 0, 0, 0}, TINYGLTF_TYPE_VEC2); },
             "vertex 0 holds a value that is not finite"},
            {"a NaN weight",
             [](ModelBuilder& b, tinygltf::Primitive& p) {
                 // Only the second weight of the last vertex is bad, so the check must look past
                 // the first component and the first vertex, and the message must give vertex 2.
                 p.attributes["WEIGHTS_0"] = b.Floats({1, 0, 0, 0, 1, 0, 0, 0, 0.5f, NAN, 0, 0}, TINYGLTF_TYPE_VEC4);
             },
             "vertex 2 holds a value that is not finite"},
            {"three million positions stored nowhere",
             [](ModelBuilder& b, tinygltf::Primitive& p) {
                 // glTF lets an accessor have no buffer view and then treats its elements as
                 // zeros. A tiny file could thereby ask for 3,000,000 positions of 12 bytes, about
                 // 36 MB, so the count has to be held against what the model really stores.
                 tinygltf::Accessor& positions = b.model.accessors[size_t(p.attributes["POSITION"])];
                 positions.bufferView = -1;
                 positions.count = 3000000;
             },
             "3000000 elements without a buffer view are more than the model's"},
        };
        for (const Case& c : cases)
        {
            CAPTURE(c.what);
            // A new builder for each row keeps one row's damage out of the next.
            ModelBuilder b;
            tinygltf::Primitive broken = b.Triangles(kTriangle, {0, 1, 2});
            c.damage(b, broken);
            // The broken primitive goes first and a sound one follows in the same mesh, so giving
            // up on the whole mesh at the first error would fail the checks below.
            b.Mesh("Broken", {broken, b.Triangles(kTriangle, {0, 1, 2})});
            b.Scene({b.Node("n", 0)});
            run.workspace.log.Clear();
            // The import as a whole succeeds; the damage is reported in the log and costs one
            // primitive.
            REQUIRE(run.Import(b, "broken.gltf"));
            // Exactly one error, naming the mesh and also carrying the row's reason. A second one
            // would mean that the defect was reported twice or that the sound primitive was
            // rejected too.
            CHECK(run.workspace.log.Count(LogLevel::Error, "mesh 'Broken'") == 1);
            CHECK(run.workspace.log.Count(LogLevel::Error, c.message) == 1);
            // The sound primitive still imports and still gets its renderer.
            REQUIRE(run.asset->meshes.size() == 1);
            // The suffix is 1 although this is the only mesh stored: a triangle primitive that
            // fails keeps its number, so the names of its siblings do not depend on whether it
            // could be read.
            CHECK(run.asset->meshes[0]->name == "Broken_1");
            // With the first primitive gone, the node's own renderer takes the first mesh that did
            // import.
            CHECK(run.asset->rootGameObject->GetDirectChildren()[0]->GetComponent<MeshRenderer>()->mesh == run.asset->meshes[0]);
        }
    }

    SECTION("normalised byte texture coordinates and short weights are read by their type")
    {
        ModelBuilder b;
        tinygltf::Primitive p = b.Triangles(kTriangle, {0, 1, 2});
        // Normalised bytes are divided by 255: (255, 0) is (1, 0), (0, 255) is (0, 1), and (51,
        // 102) is (0.2, 0.4). The last argument marks the accessor as normalised.
        p.attributes["TEXCOORD_0"] = b.Accessor(std::vector<uint8_t>{255, 0, 0, 255, 51, 102}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                                TINYGLTF_TYPE_VEC2, true);
        // Each row adds up to 65535, which is 1 once normalised; 32768 and 32767 share it almost
        // evenly.
        p.attributes["WEIGHTS_0"] = b.Accessor(std::vector<uint16_t>{65535, 0, 0, 0, 32768, 32767, 0, 0, 0, 65535, 0, 0},
                                               TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4, true);
        b.Mesh("Quantised", {p});
        REQUIRE(run.Import(b, "uv.gltf"));
        REQUIRE(run.asset->meshes.size() == 1);
        std::vector<std::pair<float, float>> uvs;
        for (const RawVertexData& v : Vertices(*run.asset->meshes[0]))
            uvs.emplace_back(v.uv.x, v.uv.y);
        // Sorting by u makes the checks independent of the stored vertex order: (0, 1), (0.2,
        // 0.4), (1, 0). The second values also show that v is kept as given and not flipped.
        std::sort(uvs.begin(), uvs.end());
        REQUIRE(uvs.size() == 3);
        CHECK(uvs[0].first == Approx(0.0f).margin(1e-3));
        CHECK(uvs[0].second == Approx(1.0f).margin(1e-3));
        CHECK(uvs[1].first == Approx(0.2f).margin(1e-3));
        CHECK(uvs[1].second == Approx(0.4f).margin(1e-3));
        CHECK(uvs[2].first == Approx(1.0f).margin(1e-3));
    }

    SECTION("a joint past the skin imports the mesh without a skin")
    {
        ModelBuilder b;
        tinygltf::Primitive p = b.Triangles(kTriangle, {0, 1, 2});
        // The first joint index is 300 and the other vertices use valid ones. It needs 16-bit
        // joints, since a byte ends at 255.
        p.attributes["JOINTS_0"] = b.Accessor(std::vector<uint16_t>{300, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                              TINYGLTF_TYPE_VEC4);
        p.attributes["WEIGHTS_0"] = b.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, TINYGLTF_TYPE_VEC4);
        b.Mesh("Joints", {p});
        tinygltf::Skin skin;
        skin.joints = {b.Node("a"), b.Node("b"), b.Node("c")};
        // No node uses this mesh, yet the expected error speaks of the skin's 3 joints, so the
        // model's only skin is the one the indices are held against.
        b.model.skins.push_back(skin);
        run.workspace.log.Clear();
        REQUIRE(run.Import(b, "joints.glb"));
        REQUIRE(run.asset->meshes.size() == 1);
        // One bad joint drops the skin for the whole mesh, while its geometry still imports.
        CHECK(run.asset->meshes[0]->bones.empty());
        CHECK_FALSE(run.asset->meshes[0]->HasBones());
        CHECK(run.workspace.log.Count(LogLevel::Error, "joint index 300 is past the skin's 3 joints") == 1);
    }

    SECTION("hand-written files: a truncated buffer, a node cycle, no meshes")
    {
        // 36 bytes announced, 12 stored.
        run.workspace.WriteText("truncated.gltf", R"({"asset":{"version":"2.0"},
            "buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAA"}],
            "bufferViews":[{"buffer":0,"byteLength":36}],
            "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],
            "meshes":[{"name":"T","primitives":[{"attributes":{"POSITION":0}}]}]})");
        run.workspace.log.Clear();
        // Either layer may notice the short buffer. If the parser refuses the file the import
        // fails with its message; if it lets the file through, the importer must end up with no
        // meshes. In both cases at least one error has to be logged.
        const bool loaded = run.ImportFile("truncated.gltf");
        if (loaded)
            CHECK(run.asset->meshes.empty());
        else
            CHECK(run.workspace.log.Contains("Failed to parse glTF"));
        CHECK(run.workspace.log.CountAtLeast(LogLevel::Error) >= 1);

        // Node 0 lists node 1, which lists node 0 again and also a node 5 that does not exist.
        // Following the links blindly would recurse without end.
        run.workspace.WriteText("cycle.gltf", R"({"asset":{"version":"2.0"},
            "nodes":[{"name":"a","children":[1]},{"name":"b","children":[0, 5]}],
            "scenes":[{"nodes":[0]}]})");
        run.workspace.log.Clear();
        REQUIRE(run.ImportFile("cycle.gltf"));
        REQUIRE(run.asset->rootGameObject);
        const auto& a = run.asset->rootGameObject->GetDirectChildren();
        // The tree stops at root, a, b. Both of b's links are dropped: the one back to its
        // ancestor and the one to the absent node.
        REQUIRE(a.size() == 1);
        REQUIRE(a[0]->GetDirectChildren().size() == 1);
        CHECK(a[0]->GetDirectChildren()[0]->GetDirectChildren().empty());
        // Having no meshes is logged as an error, yet the import above still returned true and
        // built the node tree.
        CHECK(run.workspace.log.Count(LogLevel::Error, "failed to import: no meshes") == 1);
    }

    SECTION("hand-written files: an image view past its buffer, nodes with a second parent")
    {
        // A view of 65,536 bytes over an 8-byte buffer.
        run.workspace.WriteText("image.gltf", R"({"asset":{"version":"2.0"},
            "buffers":[{"byteLength":8,"uri":"data:application/octet-stream;base64,AAAAAAAAAAA="}],
            "bufferViews":[{"buffer":0,"byteLength":65536}],
            "images":[{"bufferView":0,"mimeType":"image/png"}],
            "textures":[{"source":0}]})");
        run.workspace.log.Clear();
        // Textures are off by default, so they are switched on here to have the image read at all.
        ModelMeta withTextures;
        withTextures.importTextures = true;
        REQUIRE(run.ImportFile("image.gltf", withTextures));
        // Two messages for one image: a warning about the view that cannot be read, then an error
        // because the image is left without data. The name 'image0' is made from its index, since
        // the file gives none.
        CHECK(run.workspace.log.Count(LogLevel::Warning, "image 0: its buffer view lies outside its buffer") == 1);
        CHECK(run.workspace.log.Count(LogLevel::Error, "image 'image0' holds no data") == 1);
        CHECK(run.asset->textures.empty());

        // Eight nodes each listing the next twice (2^8 copies of the last as a tree), and a
        // node under two parents.
        std::string nodes;
        // Node i names node i + 1 twice, so c0 to c7 each hold one repeated link.
        for (int i = 0; i < 8; ++i)
            nodes += "{\"name\":\"c" + std::to_string(i) + "\",\"children\":[" + std::to_string(i + 1) + "," + std::to_string(i + 1) + "]},";
        // These take the numbers 8 to 11: c8 ends the chain, and p and q both claim node 11,
        // "shared". The scene lists 0, 9 and 10 as its roots.
        nodes += R"({"name":"c8"},{"name":"p","children":[11]},{"name":"q","children":[11]},{"name":"shared"})";
        run.workspace.WriteText("twice.gltf", R"({"asset":{"version":"2.0"},"nodes":[)" + nodes + R"(],"scenes":[{"nodes":[0,9,10]}]})");
        run.workspace.log.Clear();
        REQUIRE(run.ImportFile("twice.gltf"));
        REQUIRE(run.asset->rootGameObject);
        size_t objects = 0;
        // A std::function is used because the lambda has to call itself by name while walking the
        // tree.
        std::function<void(const std::shared_ptr<GameObject>&)> count = [&](const std::shared_ptr<GameObject>& object) {
            ++objects;
            for (const std::shared_ptr<GameObject>& child : object->GetDirectChildren())
                count(child);
        };
        count(run.asset->rootGameObject);
        // The root plus each of the 12 nodes once. Copying a node for each link to it would give
        // 256 objects for c8 alone.
        CHECK(objects == 1 + 12);
        // Eight repeated links in the chain and one for "shared" make 9.
        CHECK(run.workspace.log.Count(LogLevel::Error, "has a second parent") == 9);
        // The parent reached first keeps the node: "shared" stays under p, and q is the one named
        // in the error.
        CHECK(run.workspace.log.Count(LogLevel::Error, "node 'shared' has a second parent 'q'") == 1);
    }
}

TEST_CASE("glTF materials: colours, PBR factors, textures and their colour spaces", "[import]")
{
    scene_tests::RegistryScope registry;
    texture_test::Device device;
    REQUIRE(device.ok);
    ImportRun run("materials");
    const std::vector<uint8_t> png = texture_test::Png(2, 2, texture_test::Gradient(2, 2));

    ModelBuilder b;
    // All four images hold the same picture, so differences between their import settings can come
    // only from how the materials use them.
    const int albedo = b.Image("", png);
    const int normal = b.Image("detail", png);
    const int metallic = b.Image("detail", png);
    // The slash cannot stay in the id; it is expected back as an underscore.
    const int specular = b.Image("shine/colour", png);
    tinygltf::Material glowing;
    glowing.name = "Glowing";
    // The colour is multiplied by the strength from the extension: (1, 0.5, 0) times 4 gives (4,
    // 2, 0). The 4 is stored as an integer, so the reader has to accept a whole number as well as
    // a real one.
    glowing.emissiveFactor = {1.0, 0.5, 0.0};
    glowing.extensions["KHR_materials_emissive_strength"] = tinygltf::Value(tinygltf::Value::Object{{"emissiveStrength", tinygltf::Value(4)}});
    glowing.pbrMetallicRoughness.baseColorFactor = {0.5, 0.25, 1.0, 1.0};
    glowing.pbrMetallicRoughness.metallicFactor = 0.25;
    glowing.pbrMetallicRoughness.roughnessFactor = 0.75;
    glowing.pbrMetallicRoughness.baseColorTexture.index = albedo;
    glowing.normalTexture.index = normal;
    glowing.pbrMetallicRoughness.metallicRoughnessTexture.index = metallic;
    tinygltf::Material shiny;
    shiny.name = "Shiny";
    shiny.emissiveFactor = {0.0, 0.0, 0.0};
    // The specular extension keeps its texture index two objects deep. That texture is expected in
    // the material's metallic slot, with sRGB input.
    shiny.extensions["KHR_materials_specular"] = tinygltf::Value(
        tinygltf::Value::Object{{"specularColorTexture", tinygltf::Value(tinygltf::Value::Object{{"index", tinygltf::Value(specular)}})}});
    // The model has four textures, so 17 must bring a warning and the default normal map, not a
    // read past the list.
    shiny.normalTexture.index = 17; // past the model's textures
    b.model.materials = {glowing, shiny};
    tinygltf::Primitive p = b.Triangles(kTriangle, {0, 1, 2});
    // The mesh uses only the first material; the second must be imported all the same.
    p.material = 0;
    b.Mesh("M", {p});

    ModelMeta meta;
    meta.importTextures = true;
    REQUIRE(run.Import(b, "mat.glb", meta));
    FullMeshAsset& asset = *run.asset;
    // Unnamed and repeated image names get ids of their own.
    CHECK(asset.textureNames == std::vector<std::string>{"image0", "detail", "detail_1", "shine_colour"});
    REQUIRE(asset.textures.size() == 4);
    // The settings run parallel to the textures, so entry i describes texture i.
    REQUIRE(asset.textureMetas.size() == 4);
    // Colour textures (0 and 3) are read as sRGB; the normal map (1) and the metallic-roughness
    // map (2) hold plain numbers and must stay linear, or their values would be bent by the colour
    // curve.
    CHECK(asset.textureMetas[0].isSrgbIn);
    CHECK_FALSE(asset.textureMetas[0].isNormalMap);
    CHECK(asset.textureMetas[1].isNormalMap);
    CHECK_FALSE(asset.textureMetas[1].isSrgbIn);
    CHECK_FALSE(asset.textureMetas[1].isSrgbOut);
    CHECK_FALSE(asset.textureMetas[2].isNormalMap);
    CHECK_FALSE(asset.textureMetas[2].isSrgbIn);
    CHECK(asset.textureMetas[3].isSrgbIn);
    // The setting stays BC7 whether or not an encoder for it exists; the fallback affects the
    // conversion and not what is recorded here.
    CHECK(asset.textureMetas[0].formatEnum == TextureFormat::BC7);
    // Without a BC7 encoder each texture is converted as BC3, with one warning each.
    const int fallbacks = image::hasEncoder(image::TextureFormat::BC7) ? 0 : 4;
    CHECK(run.workspace.log.Count(LogLevel::Warning, "No encoder for texture format BC7") == fallbacks);
    CHECK(run.workspace.log.Count(LogLevel::Warning, "refers to texture 17") == 1);

    REQUIRE(asset.materials.size() == 2);
    CHECK(asset.materialNames == std::vector<std::string>{"Glowing", "Shiny"});
    const Material& g = *asset.materials[0];
    const Color emissive = g.params.GetColor("uparam_emissiveColor", {});
    // Exact comparison works because the factors and their products, such as 0.5 times 4, have
    // exact float values.
    CHECK(emissive.r == 4.0f);
    CHECK(emissive.g == 2.0f);
    CHECK(emissive.b == 0.0f);
    // The emissive strength scales red, green and blue only; alpha stays at 1.
    CHECK(emissive.a == 1.0f);
    CHECK(g.params.GetColor("uparam_albedoTint", {}).g == 0.25f);
    // x carries the metallic factor and y the roughness factor.
    const qx::Vector4 pbr = g.params.GetVector4("uparam_metallicRoughnessMult", {});
    CHECK(pbr.x == 0.25f);
    CHECK(pbr.y == 0.75f);
    // The glowing material has no emissive texture, so white is bound to let the emissive colour
    // through unchanged. The second material emits nothing and gets no texture in that slot.
    CHECK(g.params.GetTexture("sparam_emissiveTexture", nullptr) == run.defaults->whiteTexture);
    CHECK(g.params.GetTexture("sparam_albedoTexture", nullptr) == asset.textures[0]);
    CHECK(g.params.GetTexture("sparam_normalTexture", nullptr) == asset.textures[1]);
    CHECK(g.params.GetTexture("sparam_metallicTexture", nullptr) == asset.textures[2]);

    const Material& s = *asset.materials[1];
    CHECK(s.params.GetColor("uparam_emissiveColor", {}).a == 1.0f);
    CHECK(s.params.GetTexture("sparam_emissiveTexture", nullptr) == nullptr);
    CHECK(s.params.GetTexture("sparam_metallicTexture", nullptr) == asset.textures[3]);
    // Slots without a usable texture get the defaults: white for the base colour and the default
    // normal map for the index that was out of range.
    CHECK(s.params.GetTexture("sparam_albedoTexture", nullptr) == run.defaults->whiteTexture);
    CHECK(s.params.GetTexture("sparam_normalTexture", nullptr) == run.defaults->defaultNormalTexture);

    SECTION("ignoreMaterialPbrParams")
    {
        // The file on disk still holds 0.25 and 0.75; with this setting the multipliers must come
        // out as 1 and 1.
        meta.ignoreMaterialPbrParams = true;
        meta.importTextures = false;
        REQUIRE(run.ImportFile("mat.glb", meta));
        const qx::Vector4 ignored = run.asset->materials[0]->params.GetVector4("uparam_metallicRoughnessMult", {});
        CHECK(ignored.x == 1.0f);
        CHECK(ignored.y == 1.0f);
        CHECK(run.asset->textures.empty());
        // Without textures only the white emissive texture is bound.
        CHECK(run.asset->materials[0]->params.GetTexture("sparam_emissiveTexture", nullptr) == run.defaults->whiteTexture);
        // With textures off the slot stays empty. The white fallback seen for the albedo above
        // belongs to imports that do bring in textures.
        CHECK(run.asset->materials[0]->params.GetTexture("sparam_albedoTexture", nullptr) == nullptr);
    }
    SECTION("materials off, textures on")
    {
        // Textures do not depend on the materials that refer to them: all four are imported even
        // when no material is.
        meta.importMaterials = false;
        REQUIRE(run.ImportFile("mat.glb", meta));
        CHECK(run.asset->materials.empty());
        CHECK(run.asset->textures.size() == 4);
    }
}

TEST_CASE("glTF nodes become game objects under the root", "[import]")
{
    scene_tests::RegistryScope registry;
    ImportRun run("hierarchy");

    SECTION("node transforms")
    {
        tinygltf::Node moved;
        // Only z changes sign, and column 3 is where the translation sits.
        moved.translation = {1.0, 2.0, 3.0};
        const qx::Matrix4 m = MeshAssetImporter::GetTransform(moved);
        CHECK(m.GetColumn(3).x == 1.0f);
        CHECK(m.GetColumn(3).y == 2.0f);
        CHECK(m.GetColumn(3).z == -3.0f);
        CHECK(m.GetColumn(3).w == 1.0f);
        CHECK(m.GetColumn(0).x == 1.0f);

        tinygltf::Node scaled;
        // The quaternion is in glTF's order x, y, z, w, so this one is no rotation, and the scale
        // of 2 must appear alone on the diagonal.
        scaled.rotation = {0.0, 0.0, 0.0, 1.0};
        scaled.scale = {2.0, 2.0, 2.0};
        const qx::Matrix4 s = MeshAssetImporter::GetTransform(scaled);
        // All 16 elements are checked: 2 on the first three diagonal places, 1 in the last, 0
        // elsewhere. The mirror must leave no minus sign behind in an unrotated scale.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                CHECK(s(row, col) == Approx(row == col ? (row == 3 ? 1.0f : 2.0f) : 0.0f).margin(1e-6));

        // A quarter turn about glTF's y axis turns the other way in the mirrored frame.
        tinygltf::Node turned;
        // Sine and cosine of 45 degrees are equal, so h in both y and w makes a turn of 90
        // degrees.
        const double h = std::sqrt(0.5);
        turned.rotation = {0.0, h, 0.0, h};
        const qx::Matrix4 t = MeshAssetImporter::GetTransform(turned);
        // glTF: x axis -> (0, 0, -1); mirrored: (0, 0, 1).
        CHECK(t.GetColumn(0).z == Approx(1.0f).margin(1e-5));
        tinygltf::Node matrix;
        // glTF lists a matrix column by column, so 5, 6, 7 is the translation, and its z is
        // mirrored to -7 just as for a node with separate parts.
        matrix.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
        CHECK(MeshAssetImporter::GetTransform(matrix).GetColumn(3).z == -7.0f);
    }

    SECTION("renderers, materials, mapped placeholders and the root's tag")
    {
        ModelBuilder b;
        tinygltf::Primitive p0 = b.Triangles(kTriangle, {0, 1, 2});
        tinygltf::Primitive p1 = b.Triangles(kTriangle, {0, 1, 2});
        tinygltf::Primitive p2 = b.Triangles(kTriangle, {0, 1, 2});
        // The three primitives cover the three ways to get a material: one from the file, none at
        // all, and one that is replaced by a mapping.
        p0.material = 0;
        p1.material = -1;
        p2.material = 1;
        // This mesh is added first and takes places 0 and 1 in the asset's list, so the three
        // primitives of "Three" land at 2, 3 and 4.
        b.Mesh("Two", {b.Triangles(kTriangle, {0, 1, 2}), b.Triangles(kTriangle, {0, 1, 2})});
        b.Mesh("Three", {p0, p1, p2});
        tinygltf::Material red, mapped;
        red.name = "Red";
        mapped.name = "Mapped";
        b.model.materials = {red, mapped};
        const int three = b.Node("three", 1);
        const int empty = b.Node("empty", -1, {three});
        // The parent without a mesh is moved, so its mirrored translation can be checked on an
        // object that has no renderer.
        b.model.nodes[size_t(empty)].translation = {1.0, 2.0, 3.0};
        b.model.meshes[0].primitives[1].material = 9; // past the model's materials
        // The order of this list is the order of the root's children: "empty" is child 0 and "two"
        // is child 1.
        b.Scene({empty, b.Node("two", 0)});
        auto placeholder = std::make_shared<Material>();
        // The mapping goes by material name: wherever the file says "Mapped", the renderer must
        // hold this very object.
        REQUIRE(run.Import(b, "tree.glb", ModelMeta(), {{"Mapped", placeholder}}));
        FullMeshAsset& asset = *run.asset;
        REQUIRE(asset.meshes.size() == 5);
        REQUIRE(asset.rootGameObject);
        CHECK(asset.rootGameObject->tag == "rootGameObject");
        REQUIRE(asset.rootGameObject->GetDirectChildren().size() == 2);
        const auto& two = asset.rootGameObject->GetDirectChildren()[1];
        // A node's first mesh sits on the node's own object and the remaining ones on child
        // objects, so "two" has one renderer itself and one child.
        CHECK(two->GetComponent<MeshRenderer>()->mesh == asset.meshes[0]);
        REQUIRE(two->GetDirectChildren().size() == 1);
        CHECK(two->GetDirectChildren()[0]->GetComponent<MeshRenderer>()->material == run.defaults->defaultMaterial);
        // The missing material 9 is warned about once, and its renderer falls back to the default
        // material.
        CHECK(run.workspace.log.Count(LogLevel::Warning, "mesh 'Two' refers to material 9") == 1);
        const auto& emptyObject = asset.rootGameObject->GetDirectChildren()[0];
        CHECK(emptyObject->tag == "empty");
        CHECK(emptyObject->GetComponent<MeshRenderer>() == nullptr);
        CHECK(emptyObject->transform()->GetLocalMatrix().GetColumn(3).z == -3.0f);
        REQUIRE(emptyObject->GetDirectChildren().size() == 1);
        const auto& threeObject = emptyObject->GetDirectChildren()[0];
        CHECK(threeObject->tag == "three");
        const auto own = threeObject->GetComponent<MeshRenderer>();
        REQUIRE(own);
        // Meshes of the second glTF mesh start at index 2.
        CHECK(own->mesh == asset.meshes[2]);
        CHECK(own->material == asset.materials[0]);
        REQUIRE(threeObject->GetDirectChildren().size() == 2);
        const auto first = threeObject->GetDirectChildren()[0];
        const auto second = threeObject->GetDirectChildren()[1];
        // Objects made for the extra primitives have no node of their own, so they carry no tag
        // and stay at the parent's place.
        CHECK(first->tag.empty());
        CHECK(first->GetComponent<MeshRenderer>()->mesh == asset.meshes[3]);
        CHECK(first->GetComponent<MeshRenderer>()->material == run.defaults->defaultMaterial);
        CHECK(first->transform()->GetLocalMatrix().GetColumn(3).x == 0.0f);
        CHECK(second->GetComponent<MeshRenderer>()->mesh == asset.meshes[4]);
        // The same object that was passed in is expected, so edits to the placeholder reach the
        // model.
        CHECK(second->GetComponent<MeshRenderer>()->material == placeholder);

        ModelMeta noMaterials;
        noMaterials.importMaterials = false;
        REQUIRE(run.ImportFile("tree.glb", noMaterials));
        CHECK(run.asset->materials.empty());
    }

    SECTION("a model without scenes has no root")
    {
        ModelBuilder b;
        b.Mesh("Lonely", {b.Triangles(kTriangle, {0, 1, 2})});
        REQUIRE(run.Import(b, "noscene.gltf"));
        // Without a scene nothing says which nodes belong together, so the meshes are stored and
        // the root stays null.
        CHECK(run.asset->meshes.size() == 1);
        CHECK(run.asset->rootGameObject == nullptr);
    }
}

namespace
{
/// Always reaches its target: copies the first targetIndexCount indices.
size_t ReachTarget(unsigned int* destination, const unsigned int* indices, size_t indexCount, const float*, size_t, size_t,
                   size_t targetIndexCount, float, unsigned int)
{
    // Taking the smaller count keeps the copy inside the source when a target is larger than the
    // list.
    const size_t count = std::min(indexCount, targetIndexCount);
    std::copy(indices, indices + count, destination);
    return count;
}

/// n / 3 triangles over a strip of distinct vertices.
void Strip(size_t triangles, std::vector<RawVertexData>& vertices, std::vector<uint8_t>& rawIndices)
{
    // A strip of n triangles needs n + 2 vertices: 1000 triangles use 1002 vertices and 3000
    // indices.
    vertices.assign(triangles + 2, RawVertexData());
    // The points zigzag between y = 0 and y = 1: (0, 0), (0, 1), (1, 0), (1, 1) and so on. All
    // differ, so merging equal vertices removes none of them.
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i].pos = qx::Vector3{float(i / 2), float(i % 2), 0.0f};
    std::vector<uint32_t> indices;
    for (size_t t = 0; t < triangles; ++t)
        indices.insert(indices.end(), {uint32_t(t), uint32_t(t + 1), uint32_t(t + 2)});
    // The optimiser takes its indices as raw bytes, four for each 32-bit index.
    rawIndices.resize(indices.size() * 4);
    std::memcpy(rawIndices.data(), indices.data(), rawIndices.size());
}

/// A UV sphere of about 2 x rings x rings triangles.
void UvSphere(int rings, std::vector<RawVertexData>& vertices, std::vector<uint8_t>& rawIndices)
{
    vertices.clear();
    // Both loops run to rings inclusive, so the last column repeats the first around the seam and
    // each pole row holds rings + 1 vertices at one point.
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= rings; ++s)
        {
            const float theta = float(r) / float(rings) * 3.1415927f;
            const float phi = float(s) / float(rings) * 2.0f * 3.1415927f;
            RawVertexData v;
            v.pos = qx::Vector3{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            // On a unit sphere around the origin the outward normal equals the position.
            v.normal = v.pos;
            vertices.push_back(v);
        }
    std::vector<uint32_t> indices;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < rings; ++s)
        {
            // a lies on ring r and c straight below it on ring r + 1. With 100 rings, r = 1 and s
            // = 0 give a = 101 and c = 202, hence the triangles (101, 202, 102) and (102, 202,
            // 203).
            const uint32_t a = uint32_t(r * (rings + 1) + s), c = uint32_t((r + 1) * (rings + 1) + s);
            indices.insert(indices.end(), {a, c, a + 1, a + 1, c, c + 1});
        }
    rawIndices.resize(indices.size() * 4);
    std::memcpy(rawIndices.data(), indices.data(), rawIndices.size());
}
} // namespace

TEST_CASE("Mesh optimisation: merged vertices, level ranges and the coverage estimate", "[import]")
{
    // One start and one size for each of the five levels, counted in indices and not in bytes.
    std::array<uint32_t, 5> start{}, size{};
    float coverage = 0.0f;
    std::vector<RawVertexData> vertices;
    std::vector<uint8_t> indices;

    SECTION("without levels every range is the whole mesh")
    {
        Strip(1000, vertices, indices);
        MeshAssetImporter::OptimizeMesh<uint32_t>(vertices, indices, start.data(), size.data(), false, coverage, 1.0f);
        for (int j = 0; j < 5; ++j)
        {
            // All five levels point at the same range, so code that draws a lower level still
            // finds the full mesh, and the indices are stored only once.
            CHECK(start[size_t(j)] == 0);
            CHECK(size[size_t(j)] == 3000);
        }
        CHECK(indices.size() == 3000 * 4);
    }
    SECTION("a simplifier reaching every target stores 3000 + 1500 + 750 + 375 + 72 indices")
    {
        Strip(1000, vertices, indices);
        MeshAssetImporter::OptimizeMesh<uint32_t>(vertices, indices, start.data(), size.data(), true, coverage, 1.0f, &ReachTarget);
        CHECK(size == std::array<uint32_t, 5>{3000, 1500, 750, 375, 72});
        // The levels lie one after another, each starting at the sum of the sizes before it: 3000,
        // 4500, 5250, 5625, and 5697 in total.
        CHECK(start == std::array<uint32_t, 5>{0, 3000, 4500, 5250, 5625});
        CHECK(indices.size() / 4 == 5697);
    }
    SECTION("equal vertices merge, a bone weight keeps them apart; 16-bit indices")
    {
        // Two copies of one triangle. Vertices 0 and 3, 1 and 4, and 2 and 5 share positions; the
        // weight on vertex 5 sets it apart, so four vertices remain and both triangles keep their
        // three indices.
        vertices.assign(6, RawVertexData());
        vertices[1].pos = vertices[4].pos = qx::Vector3{1.0f, 0.0f, 0.0f};
        vertices[2].pos = vertices[5].pos = qx::Vector3{0.0f, 1.0f, 0.0f};
        vertices[5].boneWeights[1] = 0.5f;
        const std::vector<uint16_t> list = {0, 1, 2, 3, 4, 5};
        indices.resize(12);
        std::memcpy(indices.data(), list.data(), 12);
        MeshAssetImporter::OptimizeMesh<uint16_t>(vertices, indices, start.data(), size.data(), true, coverage, 1.0f);
        CHECK(vertices.size() == 4);
        CHECK(size[0] == 6);
    }
    SECTION("meshoptimizer takes a 20k-triangle sphere's last level to a quarter or less")
    {
        UvSphere(100, vertices, indices);
        // The count is taken before the call because the byte array is then replaced by one that
        // holds all the levels.
        const size_t n = indices.size() / 4;
        REQUIRE(n >= 60000);
        MeshAssetImporter::OptimizeMesh<uint32_t>(vertices, indices, start.data(), size.data(), true, coverage, 1.0f);
        CHECK(size[0] == n);
        // n is 60000 here, so the last level may have at most 15000 indices.
        CHECK(size[4] <= n / 4);
        // Equal sizes are allowed, since a simplifier may fail to get below the previous level.
        for (int j = 1; j < 5; ++j)
            CHECK(size[size_t(j)] <= size[size_t(j - 1)]);
        // The bytes are copied into 32-bit values so that the ranges can be checked in indices.
        const std::vector<uint32_t> all = [&] {
            std::vector<uint32_t> out(indices.size() / 4);
            std::memcpy(out.data(), indices.data(), indices.size());
            return out;
        }();
        for (int j = 0; j < 5; ++j)
        {
            REQUIRE(start[size_t(j)] + size[size_t(j)] <= all.size());
            CHECK(size[size_t(j)] % 3 == 0);
        }
        // Merging shortens the vertex list, so all the levels must index the new list and not the
        // one passed in.
        CHECK(std::all_of(all.begin(), all.end(), [&](uint32_t index) { return index < vertices.size(); }));
        // A sphere covers pi r^2 of its own disc: close to 1.
        CHECK(coverage == Approx(1.0f).margin(0.05));
    }
    SECTION("a unit cube covers about 0.42 of its sphere; radius 0 counts as 1")
    {
        static const float corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
        static const uint32_t faces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
        for (const auto& c : corners)
        {
            RawVertexData v;
            v.pos = qx::Vector3{c[0], c[1], c[2]};
            vertices.push_back(v);
        }
        indices.resize(sizeof(faces));
        std::memcpy(indices.data(), faces, sizeof(faces));
        // The call rewrites both arrays, so copies are kept for the second run with another
        // radius.
        const std::vector<RawVertexData> cubeVertices = vertices;
        const std::vector<uint8_t> cubeIndices = indices;
        // The radius is half the cube's diagonal. Seen along an axis the cube shows an area of 1
        // against a disc of pi times 0.75, which gives about 0.42.
        MeshAssetImporter::OptimizeMesh<uint32_t>(vertices, indices, start.data(), size.data(), false, coverage, std::sqrt(3.0f) / 2.0f);
        CHECK(coverage == Approx(1.0f / (3.1415927f * 0.75f)).epsilon(1e-3));
        CHECK(coverage == Approx(0.42f).margin(0.01));
        vertices = cubeVertices;
        indices = cubeIndices;
        // A radius of 0 would make the disc's area 0 and the division meaningless; with 1 in its
        // place the result is 1 / pi, about 0.318.
        MeshAssetImporter::OptimizeMesh<uint32_t>(vertices, indices, start.data(), size.data(), false, coverage, 0.0f);
        CHECK(coverage == Approx(1.0f / 3.1415927f).epsilon(1e-3));
    }
}

namespace
{
/// A 4 x 4 grid of vertices (18 triangles) as flat positions and 16-bit indices.
void Grid(std::vector<float>& positions, std::vector<uint16_t>& indices)
{
    // The points span 1.5 in x, 0.5 in y and 2.25 in z. The middle term makes the sheet uneven,
    // with heights of 0, 0.25 and 0.5.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            positions.insert(positions.end(), {float(x) * 0.5f, float((x * y) % 3) * 0.25f, float(y) * 0.75f});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // a is a cell's first corner and c the one a row further: for x = 2 and y = 1 they are
            // 6 and 10, giving (6, 10, 7) and (7, 10, 11).
            const uint16_t a = uint16_t(y * 4 + x), c = uint16_t(a + 4);
            indices.insert(indices.end(), {a, c, uint16_t(a + 1), uint16_t(a + 1), c, uint16_t(c + 1)});
        }
}

/// The mesh's triangles as sorted corner positions, the triangles sorted too.
std::vector<std::vector<float>> Triangles(const Mesh& mesh)
{
    const std::vector<RawVertexData> vertices = Vertices(mesh);
    const std::vector<uint32_t> indices = Indices(mesh);
    std::vector<std::vector<float>> triangles;
    // Only the first level is read; the index buffer may hold simplified levels behind it, which
    // would add triangles the source does not have.
    for (uint32_t t = 0; t + 2 < mesh.indexBufferLodsSize[0]; t += 3)
    {
        std::vector<std::array<float, 3>> corners;
        for (int k = 0; k < 3; ++k)
        {
            const qx::Vector3& p = vertices[indices[t + uint32_t(k)]].pos;
            corners.push_back({p.x, p.y, p.z});
        }
        // Sorting the corners drops the starting corner and the winding, so the result compares
        // where triangles lie and not which way they face.
        std::sort(corners.begin(), corners.end());
        std::vector<float> flat;
        for (const auto& c : corners)
            flat.insert(flat.end(), c.begin(), c.end());
        triangles.push_back(flat);
    }
    // The optimiser may reorder triangles differently for the two meshes; sorted, triangle t of
    // one can be compared with triangle t of the other.
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}
} // namespace

TEST_CASE("A Draco-compressed primitive matches the plain one within quantisation", "[import]")
{
    scene_tests::RegistryScope registry;
    ImportRun run("draco");
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    Grid(positions, indices);
    const size_t vertexCount = positions.size() / 3;

    draco::Mesh source;
    source.set_num_points(uint32_t(vertexCount));
    draco::GeometryAttribute position;
    position.Init(draco::GeometryAttribute::POSITION, nullptr, 3, draco::DT_FLOAT32, false, sizeof(float) * 3, 0);
    // The second argument asks for an identity mapping, so point i uses attribute value i, and the
    // loop below can write the values by vertex number.
    const int attribute = source.AddAttribute(position, true, uint32_t(vertexCount));
    for (size_t i = 0; i < vertexCount; ++i)
        source.attribute(attribute)->SetAttributeValue(draco::AttributeValueIndex(uint32_t(i)), &positions[i * 3]);
    for (size_t t = 0; t < indices.size(); t += 3)
        source.AddFace({draco::PointIndex(indices[t]), draco::PointIndex(indices[t + 1]), draco::PointIndex(indices[t + 2])});
    draco::Encoder encoder;
    // 14 bits over an extent of 2.25 give steps of about 0.00014, well below the 0.002 allowed in
    // the comparison.
    encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, 14);
    draco::EncoderBuffer encoded;
    REQUIRE(encoder.EncodeMeshToBuffer(source, &encoded).ok());

    ModelBuilder b;
    tinygltf::Primitive plain = b.Triangles(positions, indices);
    tinygltf::Primitive compressed;
    compressed.mode = TINYGLTF_MODE_TRIANGLES;
    // The accessors of a compressed primitive have no buffer view: they state only type and count,
    // and the data comes from the Draco buffer.
    tinygltf::Accessor positionAccessor;
    positionAccessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    positionAccessor.type = TINYGLTF_TYPE_VEC3;
    positionAccessor.count = vertexCount;
    // The bounds are those of Grid: 3 times 0.5, 2 times 0.25 and 3 times 0.75.
    positionAccessor.minValues = {0.0, 0.0, 0.0};
    positionAccessor.maxValues = {1.5, 0.5, 2.25};
    b.model.accessors.push_back(positionAccessor);
    compressed.attributes["POSITION"] = int(b.model.accessors.size() - 1);
    tinygltf::Accessor indexAccessor;
    indexAccessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    indexAccessor.type = TINYGLTF_TYPE_SCALAR;
    indexAccessor.count = indices.size();
    b.model.accessors.push_back(indexAccessor);
    compressed.indices = int(b.model.accessors.size() - 1);
    const int view = b.View(encoded.data(), encoded.size());
    // The extension names the view with the encoded bytes and, for each attribute, the Draco
    // unique id. That id is unrelated to the accessor number in the primitive's own attributes.
    compressed.extensions["KHR_draco_mesh_compression"] = tinygltf::Value(tinygltf::Value::Object{
        {"bufferView", tinygltf::Value(view)},
        {"attributes", tinygltf::Value(tinygltf::Value::Object{{"POSITION", tinygltf::Value(int(source.attribute(attribute)->unique_id()))}})}});
    b.model.extensionsUsed = {"KHR_draco_mesh_compression"};
    // Listed as required because the file holds no uncompressed copy of this primitive to fall
    // back on.
    b.model.extensionsRequired = {"KHR_draco_mesh_compression"};
    b.Mesh("Plain", {plain});
    b.Mesh("Draco", {compressed});
    REQUIRE(run.Import(b, "draco.glb"));
    REQUIRE(run.asset->meshes.size() == 2);
    const auto plainTriangles = Triangles(*run.asset->meshes[0]);
    const auto dracoTriangles = Triangles(*run.asset->meshes[1]);
    // 3 by 3 cells of two triangles make 18. Both counts must hold before the element-wise loop,
    // which indexes the two lists alike.
    REQUIRE(plainTriangles.size() == 18);
    REQUIRE(dracoTriangles.size() == plainTriangles.size());
    // 14 bits over the largest extent of 2.25; the stored layout's half floats add their own step.
    for (size_t t = 0; t < plainTriangles.size(); ++t)
        for (size_t k = 0; k < 9; ++k)
            CHECK(dracoTriangles[t][k] == Approx(plainTriangles[t][k]).margin(2e-3));
}

TEST_CASE("The model asset and its import settings are reflected in their field order", "[import]")
{
    // Collects the reflected names in registration order, so the comparisons below fail on a
    // reordered field as well as on a missing one.
    const auto names = [](ReflectedTypeBase* type) {
        std::vector<std::string> out;
        for (const ReflectedField& field : type->fields)
            out.push_back(field.name);
        return out;
    };
    CHECK(std::string(FullMeshAsset::TypeOf()->GetName()) == "FullMeshAsset");
    CHECK(FullMeshAsset::TypeOf()->GetParentType() == Object::TypeOf());
    // The fields materialNames and primitiveMeshes, which other tests read from the asset, are not
    // among the reflected ones.
    CHECK(names(FullMeshAsset::TypeOf()) ==
          std::vector<std::string>{"meshes", "rootGameObject", "animations", "textures", "textureNames", "textureMetas", "materials"});
    REQUIRE(FullMeshAsset::TypeOf()->methods.size() == 1);
    CHECK(std::string_view(FullMeshAsset::TypeOf()->methods[0].name) == "FindMesh");
    CHECK(names(ModelMeta::TypeOf()) == std::vector<std::string>{"animations", "importTextures", "importMaterials", "ignoreMaterialPbrParams",
                                                                 "precalculatePhysics", "materialMappings", "generateLods",
                                                                 "importedTexturesMeta"});
    CHECK(names(ModelMetaMaterialMapping::TypeOf()) == std::vector<std::string>{"from", "to"});
    CHECK(names(ModelAnimationsMeta::TypeOf()) == std::vector<std::string>{"deformBonesOnly"});
    CHECK(LibraryMeshMeta::TypeOf()->GetParentType() == Object::TypeOf());
    CHECK(names(LibraryMeshMeta::TypeOf()) == std::vector<std::string>{"lastAssetChangeTime", "lastMetaChangeTime", "importerVersion",
                                                                       "listOfMeshes", "listOfAnimations", "listOfTextures",
                                                                       "listOfMaterials"});
    // One registration each, with the importer for the four model extensions.
    scene_tests::RegistryScope registry;
    SerializationInfoStorage& types = GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
    for (const char* type : {"FullMeshAsset", "Mesh", "ModelAnimationsMeta", "ModelMetaMaterialMapping", "ModelMeta", "LibraryMeshMeta"})
    {
        CAPTURE(type);
        // Exactly one match is wanted: 0 means that the type was not registered, and 2 that it was
        // registered twice.
        CHECK(std::count_if(types.GetAllTypes().begin(), types.GetAllTypes().end(),
                            [&](const ReflectedTypeBase* t) { return std::string_view(t->GetName()) == type; }) == 1);
    }
    const std::shared_ptr<AssetImporter> glb = types.GetBinaryImporter("glb");
    // The importer's real type is confirmed here, since the static casts below rely on it.
    REQUIRE(dynamic_cast<MeshAssetImporter*>(glb.get()) != nullptr);
    CHECK(glb->GetListOfAcceptableFileExtentions() == std::vector<std::string>{"blend", "glb", "gltf", "fbx"});
    // Pointer equality: one importer object serves all four extensions.
    for (const char* extension : {"blend", "gltf", "fbx"})
        CHECK(types.GetBinaryImporter(extension) == glb);
    CHECK(glb->GetMetaType() == ModelMeta::TypeOf());
    // The number is pinned, so raising the importer's version means changing this line too.
    CHECK(static_cast<MeshAssetImporter&>(*glb).importerVersion == 44);
    CHECK(static_cast<MeshAssetImporter&>(*glb).compress);
    // A library record without a version never matches the importer's.
    CHECK(LibraryMeshMeta().importerVersion == 0);

    const ModelMeta meta;
    // A model's textures default to BC7 while a texture's own settings default to RGBA8, so
    // ModelMeta has to override the nested default.
    CHECK(meta.importedTexturesMeta.formatEnum == TextureFormat::BC7);
    CHECK(TextureMeta().formatEnum == TextureFormat::RGBA8);
    CHECK(meta.importMaterials);
    CHECK(meta.generateLods);
    CHECK_FALSE(meta.importTextures);
    CHECK(meta.animations.deformBonesOnly);

    FullMeshAsset asset;
    // An empty asset gives null, as does an unknown name further down.
    CHECK(asset.FindMesh("a") == nullptr);
    for (const char* name : {"a", "b", "a"})
    {
        auto mesh = std::make_shared<Mesh>();
        mesh->name = name;
        asset.meshes.push_back(mesh);
    }
    // Two meshes are named "a"; the first in the list is returned.
    CHECK(asset.FindMesh("a") == asset.meshes[0]);
    CHECK(asset.FindMesh("b") == asset.meshes[1]);
    CHECK(asset.FindMesh("c") == nullptr);
}

TEST_CASE("Positions farther apart than a float spans, or a few denormals apart, give no coverage estimate", "[import]")
{
    scene_tests::RegistryScope registry;
    ImportRun run("far_apart");
    ModelBuilder b;
    // Each coordinate fits in a float, but the width from -3e38 to 3e38 is 6e38, past the float
    // limit of about 3.4e38, so a plain subtraction gives infinity.
    b.Mesh("Far", {b.Triangles({-3e38f, 0, 0, 3e38f, 0, 0, 0, 3e38f, 0}, {0, 1, 2})});
    run.workspace.log.Clear();
    REQUIRE(run.Import(b, "far.gltf"));
    REQUIRE(run.asset->meshes.size() == 1);
    CHECK(std::isfinite(run.asset->meshes[0]->boundingSphereCoverage));
    float coverage[3];
    // Starting at -1 shows that the call really writes the extent; 0 is its sign that there is no
    // estimate.
    float extent = -1.0f;
    const std::vector<RawVertexData> vertices = Vertices(*run.asset->meshes[0]);
    const uint32_t indices[3] = {0, 1, 2};
    REQUIRE(vertices.size() == 3);
    MeshAssetImporter::EstimateCoverage(vertices, indices, 3, coverage, extent);
    CHECK(extent == 0.0f);
    CHECK(coverage[0] == 0.0f);

    // A triangle a few denormals wide: the grid scale would not be finite.
    std::vector<RawVertexData> tiny(3);
    // 1e-44 is only about seven times the smallest float above zero. Its reciprocal, near 1e44,
    // does not fit in a float.
    tiny[1].pos = qx::Vector3{1e-44f, 0.0f, 0.0f};
    tiny[2].pos = qx::Vector3{0.0f, 1e-44f, 0.0f};
    MeshAssetImporter::EstimateCoverage(tiny, indices, 3, coverage, extent);
    CHECK(extent == 0.0f);
    // All three values must be zero, so callers get defined numbers even when no estimate was
    // made.
    CHECK((coverage[0] == 0.0f && coverage[1] == 0.0f && coverage[2] == 0.0f));
}
