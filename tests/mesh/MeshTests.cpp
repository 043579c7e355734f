// Meshes: the binary record (round trips, a golden record, damaged input), vertex layouts, the
// GPU buffers on the Recording device, run-time meshes and bounding spheres.

#include <catch2/catch.hpp>

#include "../../layers/gfx/tests/GfxTestUtils.h"
#include "MeshTestSupport.h"
#include "TestLogCapture.h"

#include "core/BinaryReader.h"
#include "mesh/MeshAssetImporter.h"
#include "render/Render.h"
#include "scene/SceneTestSupport.h"
#include "serialization/BinarySerializer.h"
#include "serialization/BinarySerializerContext.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace mesh_tests;

namespace
{
/// Reads one record from bytes; the mesh and whether it read.
bool ReadBack(const std::vector<uint8_t>& bytes, Mesh& out, size_t* outConsumed = nullptr)
{
    qx::BinaryReader reader(bytes.data(), bytes.size(), "mesh test");
    const bool ok = out.ReadRecord(reader);
    // Set on failure too; the position then tells how far the reader got.
    if (outConsumed)
        *outConsumed = reader.Position();
    return ok;
}

/// The index at position i.
uint32_t IndexAt(const Mesh& mesh, uint32_t i)
{
    // Starts at zero because a 2-byte copy fills just the low half on a little-endian machine. The
    // caller keeps i below the index count.
    uint32_t value = 0;
    std::memcpy(&value, mesh.rawIndices.data() + size_t(i) * size_t(mesh.bytesPerIndex), size_t(mesh.bytesPerIndex));
    return value;
}

/// The same triangles in the same order and winding. meshoptimizer's index codec may rotate
/// the three corners of a triangle (keeping its winding), so corners are compared up to that.
bool SameTriangles(const Mesh& a, const Mesh& b)
{
    // Equal counts and widths are settled first, since the loop below uses a's count to index into
    // both meshes.
    if (a.GetIndexCount() != b.GetIndexCount() || a.bytesPerIndex != b.bytesPerIndex)
        return false;
    // Steps over whole triangles; one or two left-over indices at the end are not compared.
    // Callers with such a list ask CheckSameData for exact indices.
    for (uint32_t t = 0; t + 2 < a.GetIndexCount(); t += 3)
    {
        bool found = false;
        // Tries the three rotations of b's corners: (1, 2, 3) matches (3, 1, 2) at r = 1, while
        // the mirrored (1, 3, 2) matches at no r.
        for (uint32_t r = 0; r < 3 && !found; ++r)
            found = IndexAt(a, t) == IndexAt(b, t + r) && IndexAt(a, t + 1) == IndexAt(b, t + (r + 1) % 3) &&
                    IndexAt(a, t + 2) == IndexAt(b, t + (r + 2) % 3);
        if (!found)
            return false;
    }
    return true;
}

// Compares the fields a record carries, apart from the collision shape; the layout is left to the
// callers. With exactIndices the index bytes must agree one for one, which holds for raw streams
// but not for compressed ones, whose corners may be rotated.
void CheckSameData(const Mesh& a, const Mesh& b, bool exactIndices = false)
{
    CHECK(a.name == b.name);
    CHECK(a.bytesPerIndex == b.bytesPerIndex);
    CHECK(a.rawIndices.size() == b.rawIndices.size());
    CHECK(SameTriangles(a, b));
    if (exactIndices)
        CHECK(a.rawIndices == b.rawIndices);
    CHECK(a.rawVertices == b.rawVertices);
    CHECK(a.indexBufferLodsStart == b.indexBufferLodsStart);
    CHECK(a.indexBufferLodsSize == b.indexBufferLodsSize);
    CHECK(a.bones == b.bones);
    CHECK(a.aabb.min == b.aabb.min);
    CHECK(a.aabb.max == b.aabb.max);
    CHECK(a.boundingSphere.pos == b.boundingSphere.pos);
    CHECK(a.boundingSphere.radius == b.boundingSphere.radius);
    CHECK(a.boundingSphereCoverage == b.boundingSphereCoverage);
}

/// A physics stand-in whose shapes are a byte string of their own.
struct StubShape : MeshPhysicsData
{
    std::vector<uint8_t> bytes;
};

// Installs itself as the physics interface for as long as it lives. The destructor sets the
// interface to null rather than restoring an earlier one, so two of these must not overlap: the
// first to go would also unregister the other.
class StubPhysics final : public IMeshPhysics
{
public:
    StubPhysics() { mesh_physics::SetInterface(this); }
    ~StubPhysics() override { mesh_physics::SetInterface(nullptr); }
    void CalcMeshPhysicsDataFromBuffer(Mesh& mesh) override { mesh.physicsData = std::make_shared<StubShape>(); }
    bool SerializeMeshPhysicsDataToBuffer(const MeshPhysicsData& data, std::vector<uint8_t>& out) override
    {
        // The cast is unchecked and relies on the shape being a StubShape, as the shapes made in
        // this class and in the tests are.
        const auto& shape = static_cast<const StubShape&>(data);
        // Appends, because out already holds the part of the record written before the shape.
        out.insert(out.end(), shape.bytes.begin(), shape.bytes.end());
        return true;
    }
    std::shared_ptr<MeshPhysicsData> DeserializeMeshPhysicsDataFromBuffer(const uint8_t* data, size_t size) override
    {
        auto shape = std::make_shared<StubShape>();
        // Copies the bytes, so the shape does not depend on the record buffer staying alive.
        shape->bytes.assign(data, data + size);
        return shape;
    }
};
} // namespace

// Catch runs the body again for each section, so state does not carry over from one case to the
// next.
TEST_CASE("Mesh records read back what was written", "[meshes]")
{
    struct Case
    {
        const char* what;
        std::function<Mesh()> make;
    };
    // Each entry holds a function instead of a finished mesh, so a mesh is built when its own
    // section runs and the 90000-vertex ones are not built again for the small cases.
    const std::vector<Case> cases = {
        {"no indices", [] {
             Mesh m = MakeGridMesh("noIndices", 6, 0, 2, false);
             return m;
         }},
        {"no vertices", [] {
             Mesh m = MakeGridMesh("noVertices", 0, 0, 2);
             m.indexBufferLodsSize = {0, 0, 0, 0, 0};
             return m;
         }},
        {"16-bit indices", [] { return MakeGridMesh("short", 9, 0, 2); }},
        {"32-bit indices", [] { return MakeGridMesh("wide", 9, 0, 4); }},
        {"one bone", [] { return MakeGridMesh("oneBone", 9, 1, 2); }},
        {"three bones", [] { return MakeGridMesh("threeBones", 16, 3, 4); }},
        // Over a megabyte of vertices and of indices: the two streams decode side by side.
        {"a large mesh", [] { return MakeGridMesh("large", 90000, 0, 4); }},
        {"a large mesh with bones", [] { return MakeGridMesh("largeBones", 90000, 2, 4); }},
    };
    for (const Case& c : cases)
    {
        SECTION(c.what)
        {
            const Mesh written = c.make();
            std::vector<uint8_t> bytes;
            written.WriteRecord(bytes);
            Mesh read;
            size_t consumed = 0;
            // Installed before the read so that it catches whatever the read logs; a good record
            // must pass without a warning.
            qxtest::LogCapture log;
            REQUIRE(ReadBack(bytes, read, &consumed));
            // A reader that stopped early would still fill the mesh correctly, yet leave the next
            // record in a shared buffer starting at the wrong byte.
            CHECK(consumed == bytes.size());
            CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
            CheckSameData(read, written);
            // The record has no field for the layout; the mesh read back gets the skinned one when
            // it has bones. Indices and weights account for the 8 bytes between strides 20 and 28.
            CHECK(read.layout.getHash() == CreateLayout(false, !written.bones.empty()).getHash());
            CHECK(read.layout.getStride() == (written.bones.empty() ? 20 : 28));
            // No collision data: the record ends with one 0 byte.
            CHECK(bytes.back() == 0);
            // The flag follows the 4-byte length and the name: for "short" it is byte 9.
            CHECK(bytes[4 + written.name.size()] == 1); // the writer compresses
            // Read again into the same mesh, whose arrays already have room.
            REQUIRE(ReadBack(bytes, read));
            // The second read has to replace the contents. If it appended, the three-bone mesh
            // would now have six bones.
            CheckSameData(read, written);
        }
    }

    SECTION("a record with raw streams (compressed 0) is taken byte for byte")
    {
        const Mesh source = MakeGridMesh("raw", 9, 0, 2);
        // These bytes come from the test's own writer, so this checks the reader without leaning
        // on WriteRecord.
        const std::vector<uint8_t> bytes = RawRecord(source);
        Mesh read;
        REQUIRE(ReadBack(bytes, read));
        CheckSameData(read, source, true);
    }

    SECTION("an index list that is not whole triangles is written raw and reads back")
    {
        Mesh source = MakeGridMesh("partial", 4, 0, 2);
        // Four vertices give 6 indices; taking 2 bytes off at 2 bytes per index leaves 5, one
        // triangle and two loose indices.
        source.rawIndices.resize(source.rawIndices.size() - 2);
        // The levels from MakeGridMesh were cut for 6 indices and would now reach past the end,
        // which the reader refuses. One level over all 5 replaces them.
        source.indexBufferLodsSize = {source.GetIndexCount(), 0, 0, 0, 0};
        source.indexBufferLodsStart = {0, 0, 0, 0, 0};
        std::vector<uint8_t> bytes;
        source.WriteRecord(bytes);
        CHECK(bytes[4 + source.name.size()] == 0);
        Mesh read;
        REQUIRE(ReadBack(bytes, read));
        CheckSameData(read, source, true);
    }

    SECTION("a collision tail is carried by its length, with or without physics")
    {
        Mesh first = MakeGridMesh("withShape", 9, 0, 2);
        auto shape = std::make_shared<StubShape>();
        // Zeros in the middle of the shape show that its end is found by the stored length and not
        // by a terminating byte.
        shape->bytes = {1, 0, 7, 0, 0, 42};
        first.physicsData = shape;
        // Written right behind the first record: if the tail were skipped by a wrong length, this
        // mesh would not read back.
        const Mesh second = MakeGridMesh("after", 6, 1, 4);
        std::vector<uint8_t> bytes;
        {
            // The interface has to exist while the first mesh is written, since it turns the shape
            // into bytes. The block ends it before the second mesh, which has no shape.
            StubPhysics physics;
            first.WriteRecord(bytes);
        }
        second.WriteRecord(bytes);

        for (const bool withPhysics : {true, false})
        {
            // Lives to the end of the iteration and then unregisters itself, so the second pass
            // reads the same bytes with no interface installed.
            std::unique_ptr<StubPhysics> physics = withPhysics ? std::make_unique<StubPhysics>() : nullptr;
            qx::BinaryReader reader(bytes.data(), bytes.size(), "mesh test");
            Mesh a, b;
            REQUIRE(a.ReadRecord(reader));
            REQUIRE(b.ReadRecord(reader));
            CHECK(reader.Left() == 0);
            CheckSameData(b, second);
            if (withPhysics)
            {
                auto* restored = dynamic_cast<StubShape*>(a.physicsData.get());
                REQUIRE(restored);
                CHECK(restored->bytes == shape->bytes);
            }
            else
                CHECK_FALSE(a.physicsData);
        }
    }

    SECTION("through the binary object form, the mesh record is the object's body")
    {
        scene_tests::RegistryScope registry;
        std::shared_ptr<Object> root = std::make_shared<Mesh>(MakeGridMesh("object", 9, 2, 2));
        BinarySerializerContext context;
        // The reflected type is that of the shared_ptr, so the address passed is that of the
        // pointer variable and not of the mesh it holds.
        BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &root, context);
        std::shared_ptr<Object> copy = BinarySerializer::ReadMainObject(context);
        auto* mesh = dynamic_cast<Mesh*>(copy.get());
        REQUIRE(mesh);
        CheckSameData(*mesh, static_cast<const Mesh&>(*root));
        CHECK(mesh->GetDbgName() == "Mesh 'object'");
        CHECK(mesh->GetName().staticName == "object");
    }
}

// A round trip would still pass if reader and writer changed in the same way; fixed bytes catch
// that. The record here is 249 bytes: 76 up to the bone's parent, 128 for two matrices and 45 for
// the tail.
TEST_CASE("A tiny mesh record equals its hand-computed bytes", "[meshes]")
{
    Mesh mesh;
    mesh.name = "ab";
    mesh.layout = CreateLayout(false, true);
    mesh.bytesPerIndex = 4;
    // Five different starts show the order of the table and tell it from the all-zero sizes behind
    // it. The mesh is written here and not read back, so starts without indices do no harm.
    mesh.indexBufferLodsStart = {0, 1, 2, 3, 4};
    mesh.indexBufferLodsSize = {0, 0, 0, 0, 0};
    Mesh::BoneInfo bone;
    bone.name = "r";
    // Differs from the bone's position in the array, 0, so writing the position in place of the
    // stored idx would show.
    bone.idx = 7;
    bone.parentBoneIdx = -1;
    mesh.bones.push_back(bone);
    mesh.aabb = AABB(qx::Vector3(-1.0f, -2.0f, -3.0f), qx::Vector3(1.0f, 2.0f, 3.0f));
    mesh.boundingSphere = Sphere(qx::Vector3(0.5f, 0.0f, 0.0f), 2.0f);
    mesh.boundingSphereCoverage = 0.25f;

    std::vector<uint8_t> golden = {
        2, 0, 0, 0, 'a', 'b', // name
        1,                    // compressed
        4, 0, 0, 0,           // bytesPerIndex
        0, 0, 0, 0,           // indexCount (no index stream follows)
        0, 0, 0, 0,           // vertexCount
        0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, // lod starts
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // lod sizes (no vertex stream follows)
        1, 0, 0, 0,                                                 // boneCount
        1, 0, 0, 0, 'r',                                            // bone name
        7, 0, 0, 0,                                                 // idx
        0xFF, 0xFF, 0xFF, 0xFF,                                     // parent -1
    };
    // Two identity matrices, column by column: 1.0f is 00 00 80 3F.
    for (int m = 0; m < 2; ++m)
        for (int e = 0; e < 16; ++e)
        {
            // In a 4 by 4 matrix the diagonal elements are 0, 5, 10 and 15, the multiples of 5.
            const bool one = e % 5 == 0;
            golden.insert(golden.end(), {0, 0, uint8_t(one ? 0x80 : 0), uint8_t(one ? 0x3F : 0)});
        }
    // Floats are stored low byte first: -3.0f is 0xC0400000 and appears as 00 00 40 C0.
    const std::vector<uint8_t> tail = {
        0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x40, 0xC0, // aabb min -1 -2 -3
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // aabb max 1 2 3
        0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // sphere 0.5 0 0
        0x00, 0x00, 0x00, 0x40,                                                 // radius 2
        0x00, 0x00, 0x80, 0x3E,                                                 // coverage 0.25
        0x00,                                                                   // no collision shape
    };
    golden.insert(golden.end(), tail.begin(), tail.end());

    std::vector<uint8_t> bytes;
    mesh.WriteRecord(bytes);
    CHECK(bytes == golden);
}

TEST_CASE("Damaged mesh records fail with one line naming the mesh", "[meshes]")
{
    const Mesh source = MakeGridMesh("victim", 16, 2, 2);
    std::vector<uint8_t> bytes;
    source.WriteRecord(bytes);

    SECTION("every prefix of the record")
    {
        // Starts at the empty buffer and stops one byte short of the full record, so a record
        // lacking just its closing collision byte has to fail as well.
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + ptrdiff_t(length));
            Mesh read;
            qxtest::LogCapture log;
            INFO("prefix of " << length << " bytes");
            CHECK_FALSE(ReadBack(prefix, read));
            // Exactly one line at Warning or above: a failure must neither pass in silence nor be
            // reported again by an outer step.
            CHECK(log.CountAtLeast(LogLevel::Warning) == 1);
            // The name is complete after 10 bytes, 4 for the length and 6 for "victim". A shorter
            // prefix cannot name the mesh.
            if (length >= 10)
                CHECK(log.Count(LogLevel::Error, "mesh 'victim'") == 1);
            // A failed read leaves nothing half filled. HasLod(0) has to be false even for
            // prefixes cut after the level tables, or a caller could draw a level without data.
            CHECK(read.rawVertices.empty());
            CHECK(read.rawIndices.empty());
            CHECK_FALSE(read.HasLod(0));
        }
    }

    // One way to spoil the record: make returns the damaged bytes, and reason is text that a
    // single Error line must contain.
    struct Damage
    {
        const char* what;
        std::function<std::vector<uint8_t>()> make;
        const char* reason;
    };
    // For "victim" this is 10, the place of the compressed flag. Counted from here, bytes per
    // index is at +1, the index count at +5, the vertex count at +9, the index stream's size at
    // +13 and its first byte at +17.
    const size_t nameEnd = 4 + source.name.size();
    // The functions capture by reference, so bytes, source and nameEnd must outlive the loop that
    // calls them, as they do here.
    const std::vector<Damage> damages = {
        {"index stream header", [&] {
             std::vector<uint8_t> b = bytes;
             b[nameEnd + 13 + 4] ^= 0xFF; // first byte of the index stream
             return b;
         }, "does not decode"},
        {"vertex stream header", [&] {
             std::vector<uint8_t> b = bytes;
             b[VertexStreamOffset(bytes, source)] ^= 0xFF;
             return b;
         }, "does not decode"},
        {"vertex count beyond the stream", [&] {
             std::vector<uint8_t> b = bytes;
             // At 28 bytes a vertex this count asks for 1.4 billion bytes. The expected reason
             // shows that the count is held against the size of the stream.
             const int32_t huge = 50'000'000;
             std::memcpy(b.data() + nameEnd + 9, &huge, 4);
             return b;
         }, "larger than its stream"},
        {"bytes per index 3", [&] {
             std::vector<uint8_t> b = bytes;
             // Changes the low byte of the 4-byte field, turning 2 into 3.
             b[nameEnd + 1] = 3;
             return b;
         }, "neither 2 nor 4"},
        {"a level reaching past the indices", [&] {
             std::vector<uint8_t> b = RawRecord(source);
             const uint32_t past = source.GetIndexCount() + 1;
             // Skips the stream's size field (4), the raw stream and the table of starts (20) to
             // reach the size of level 0. With 16 vertices there are 42 indices, so a level of 43
             // from start 0 runs one past the end.
             std::memcpy(b.data() + nameEnd + 13 + 4 + source.rawIndices.size() + 20, &past, 4);
             return b;
         }, "level range"},
        {"an index past the vertices", [&] {
             Mesh bad = source;
             const uint16_t past = uint16_t(source.GetVertexCount());
             // Overwrites the second index with 16, the first value that is out of range, since 16
             // vertices have indices 0 to 15. A check that let the count itself through would miss
             // it.
             std::memcpy(bad.rawIndices.data() + 2, &past, 2);
             return RawRecord(bad);
         }, "index past the vertices"},
        {"a raw stream of the wrong size", [&] {
             std::vector<uint8_t> b = RawRecord(source);
             // The field now says 82 bytes where 42 indices of 2 bytes make 84. The stream itself
             // is untouched, so the two numbers disagree.
             const int32_t size = int32_t(source.rawIndices.size()) - 2;
             std::memcpy(b.data() + nameEnd + 13, &size, 4);
             return b;
         }, "raw stream size"},
    };
    for (const Damage& d : damages)
    {
        SECTION(d.what)
        {
            Mesh read;
            qxtest::LogCapture log;
            CHECK_FALSE(ReadBack(d.make(), read));
            CHECK(log.CountAtLeast(LogLevel::Warning) == 1);
            CHECK(log.Count(LogLevel::Error, "mesh 'victim'") == 1);
            CHECK(log.Count(LogLevel::Error, d.reason) == 1);
            CHECK(read.rawVertices.empty());
            CHECK(read.rawIndices.empty());
        }
    }

    SECTION("a large mesh whose either stream is damaged keeps neither")
    {
        // Large enough for the streams to be decoded side by side, so one may succeed while the
        // other fails; both arrays must still end up empty. The name has to stay "victim", because
        // nameEnd was computed from it.
        const Mesh large = MakeGridMesh("victim", 90000, 0, 4);
        std::vector<uint8_t> good;
        large.WriteRecord(good);
        for (const size_t at : {nameEnd + 13 + 4, VertexStreamOffset(good, large)})
        {
            std::vector<uint8_t> b = good;
            b[at] ^= 0xFF;
            Mesh read;
            qxtest::LogCapture log;
            CHECK_FALSE(ReadBack(b, read));
            // One line in all, whichever of the two streams is the damaged one.
            CHECK(log.Count(LogLevel::Error, "does not decode") == 1);
            CHECK(read.rawVertices.empty());
            CHECK(read.rawIndices.empty());
        }
    }

    SECTION("a damaged mesh read in place uploads nothing")
    {
        gfxtest::ScopedDevice device(gfxtest::RecordingInit());
        REQUIRE(device.ok);
        // With a device and a Render present an upload would be possible, so the invalid handles
        // below are due to the failed read.
        Render render;
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + ptrdiff_t(bytes.size() / 2));
        Mesh read;
        qxtest::LogCapture log;
        CHECK_FALSE(ReadBack(prefix, read));
        read.OnAfterDeserializeCallback();
        CHECK_FALSE(gfx::isValid(read.vertexBuffer));
        CHECK_FALSE(gfx::isValid(read.indexBuffer));
    }
}

TEST_CASE("Vertex layouts: stored, device and raw", "[meshes]")
{
    // Expected strides and offsets are written as plain numbers because stored records depend on
    // them: another value would mean that existing vertex streams are read wrongly.
    CHECK(CreateLayout(false, false).getStride() == 20);
    CHECK(CreateLayout(false, true).getStride() == 28);
    CHECK(CreateLayout(false, true).getOffset(gfx::Attrib::Indices) == 20);
    CHECK(CreateLayout(false, true).getOffset(gfx::Attrib::Weight) == 24);
    CHECK_FALSE(CreateLayout(false, false).has(gfx::Attrib::Weight));

    // Needed before rawBufferLayout is looked at.
    VertexLayoutSystem::InitInternal();
    const gfx::VertexLayout& raw = VertexLayoutSystem::rawBufferLayout;
    // ConvertVertexBuffer walks an array of RawVertexData by this layout, so stride and offsets
    // have to follow the struct. Moving or adding a field there without changing the layout would
    // feed wrong bytes into the conversion.
    CHECK(raw.getStride() == 68);
    CHECK(raw.getOffset(gfx::Attrib::Normal) == offsetof(RawVertexData, normal));
    CHECK(raw.getOffset(gfx::Attrib::Tangent) == offsetof(RawVertexData, tangent));
    CHECK(raw.getOffset(gfx::Attrib::TexCoord0) == offsetof(RawVertexData, uv));
    CHECK(raw.getOffset(gfx::Attrib::Weight) == offsetof(RawVertexData, boneWeights));
    CHECK(raw.getOffset(gfx::Attrib::Indices) == offsetof(RawVertexData, boneIndices));

    SECTION("the device layout takes half floats only where the device has them")
    {
        for (const bool half : {true, false})
        {
            gfx::Init init = gfxtest::RecordingInit();
            // Clears this one capability and keeps the rest, so a different stride can have no
            // other cause.
            if (!half)
                init.capabilities &= ~gfx::GFX_CAPS_VERTEX_ATTRIB_HALF;
            gfxtest::ScopedDevice device(init);
            REQUIRE(device.ok);
            CHECK(CreateLayout(true, false).getStride() == (half ? 20 : 32));
            CHECK(CreateLayout(true, true).getStride() == (half ? 28 : 40));
            // The stored layout does not depend on the device.
            CHECK(CreateLayout(false, true).getStride() == 28);
        }
    }

    SECTION("normals -1, 0 and 1 pack to 1, 128 and 255; the fourth component from 0")
    {
        std::vector<RawVertexData> vertices(3);
        const float values[3] = {-1.0f, 0.0f, 1.0f};
        for (int i = 0; i < 3; ++i)
            vertices[size_t(i)].normal = qx::Vector3(values[i], values[i], values[i]);
        const gfx::VertexLayout stored = CreateLayout(false, false);
        const std::vector<uint8_t> packed =
            VertexLayoutSystem::ConvertVertexBuffer(raw, vertices.data(), uint32_t(vertices.size() * sizeof(RawVertexData)), stored);
        REQUIRE(packed.size() == 3 * 20);
        // The values fit a scale of 127 around 128: -127 + 128 = 1, 0 + 128 = 128 and 127 + 128 =
        // 255. Zero is thus exact, and byte 0 is not produced for this range.
        const uint8_t expected[3] = {1, 128, 255};
        for (int i = 0; i < 3; ++i)
        {
            // Vertex i starts at i * 20 in the packed bytes; the offset then leads to its normal.
            const uint8_t* normal = packed.data() + i * 20 + stored.getOffset(gfx::Attrib::Normal);
            CHECK(normal[0] == expected[i]);
            CHECK(normal[1] == expected[i]);
            CHECK(normal[2] == expected[i]);
            // The raw normal has three components, so the fourth is filled with 0 and packs to
            // 128.
            CHECK(normal[3] == 128);
        }
        // A size of 0 gives an empty result even though the pointer is valid.
        CHECK(VertexLayoutSystem::ConvertVertexBuffer(raw, vertices.data(), 0, stored).empty());
    }
}

TEST_CASE("Mesh GPU buffers on the Recording device", "[meshes]")
{
    // Declared before any device or Render, so the mesh outlives both in each section. The
    // sections therefore call Term while the device still exists.
    Mesh mesh = MakeGridMesh("gpu", 9, 0, 2);

    SECTION("upload converts to the device layout; the CPU copy keeps the stored one")
    {
        for (const bool half : {true, false})
        {
            gfx::Init init = gfxtest::RecordingInit();
            if (!half)
                init.capabilities &= ~gfx::GFX_CAPS_VERTEX_ATTRIB_HALF;
            gfxtest::ScopedDevice device(init);
            REQUIRE(device.ok);
            Render render;
            // Kept from before Init, to show that converting for the device does not alter the
            // mesh's own vertices.
            const std::vector<uint8_t> stored = mesh.rawVertices;
            mesh.Init();
            const gfx::RecordedBuffer* vb = gfx::getRecordedBuffer(mesh.vertexBuffer);
            const gfx::RecordedBuffer* ib = gfx::getRecordedBuffer(mesh.indexBuffer);
            REQUIRE(vb);
            REQUIRE(ib);
            // For 9 vertices the buffer is 180 bytes with half floats and 288 without.
            CHECK(vb->stride == (half ? 20 : 32));
            CHECK(vb->bytes.size() == size_t(mesh.GetVertexCount()) * vb->stride);
            CHECK(vb->name == "gpu");
            CHECK(ib->bytes == mesh.rawIndices);
            // Two-byte indices must go up without the 32-bit flag, or the device would read them
            // in pairs.
            CHECK((ib->flags & gfx::GFX_BUFFER_INDEX32) == 0);
            CHECK(mesh.rawVertices == stored);
            // Every position reads back the same from both copies.
            const gfx::VertexLayout device32 = CreateLayout(true, false);
            for (uint32_t v = 0; v < mesh.GetVertexCount(); ++v)
            {
                // vertexUnpack writes four floats whatever the attribute's format, so the two
                // layouts can be compared bit by bit although their strides differ.
                float a[4], b[4];
                gfx::vertexUnpack(a, gfx::Attrib::Position, mesh.layout, mesh.rawVertices.data(), v);
                gfx::vertexUnpack(b, gfx::Attrib::Position, device32, vb->bytes.data(), v);
                CHECK(std::memcmp(a, b, sizeof(a)) == 0);
            }
            // Drops the handles before this pass's device goes away. The next pass calls Init on
            // the same mesh and must not find handles from the old device.
            mesh.Term();
        }
    }

    SECTION("a second Init destroys the first buffers once")
    {
        gfxtest::ScopedDevice device(gfxtest::RecordingInit());
        REQUIRE(device.ok);
        Render render;
        gfxtest::LogCapture gfxLog;
        mesh.Init();
        const gfx::VertexBufferHandle firstVb = mesh.vertexBuffer;
        mesh.Init();
        CHECK(gfx::isValid(mesh.vertexBuffer));
        // Destroys are queued and take effect as frames are processed, so frames are run before
        // the count is read.
        gfx::frame();
        gfx::frame();
        // One vertex and one index buffer from the first Init; the pair from the second is still
        // alive.
        CHECK(gfx::getRecordedBufferDestroys() == 2);
        // The device may hand the freed index out again, so the old handle either finds no buffer
        // or has the same index as the new one.
        CHECK((gfx::getRecordedBuffer(firstVb) == nullptr || firstVb.idx == mesh.vertexBuffer.idx));
        mesh.Term();
        // The second Term finds no valid handles and does nothing: the total below is 4, two for
        // each Init, and not 6.
        mesh.Term();
        gfx::frame();
        CHECK(gfx::getRecordedBufferDestroys() == 4);
        CHECK(gfxLog.CountAtLeast(gfx::LogLevel::Warning) == 0);
    }

    SECTION("without a render system old handles are dropped without a destroy")
    {
        gfxtest::ScopedDevice device(gfxtest::RecordingInit());
        REQUIRE(device.ok);
        // This section declares no Render on purpose; the check makes sure that none is left over
        // from elsewhere.
        REQUIRE(System<Render>::GetInternal() == nullptr);
        mesh.Init();
        REQUIRE(gfx::isValid(mesh.vertexBuffer));
        // Init still creates buffers without a Render. Replacing them here and dropping them in
        // Term forgets the handles, and the count of destroys stays at 0.
        mesh.Init();
        mesh.Term();
        gfx::frame();
        CHECK(gfx::getRecordedBufferDestroys() == 0);
        CHECK_FALSE(gfx::isValid(mesh.vertexBuffer));
        CHECK_FALSE(gfx::isValid(mesh.indexBuffer));
    }

    SECTION("a copy holds no GPU buffers until its own Init")
    {
        gfxtest::ScopedDevice device(gfxtest::RecordingInit());
        REQUIRE(device.ok);
        Render render;
        mesh.Init();
        {
            // The inner block ends the copies while device and Render are alive, so their
            // destructors run under normal conditions.
            Mesh copy = mesh;
            CHECK_FALSE(gfx::isValid(copy.vertexBuffer));
            CHECK_FALSE(gfx::isValid(copy.indexBuffer));
            CHECK(copy.rawVertices == mesh.rawVertices);
            Mesh assigned;
            // Assignment is tested apart from copying because it is a separate operation. This
            // mesh never calls Init and so adds nothing to the count of destroys.
            assigned = mesh;
            CHECK_FALSE(gfx::isValid(assigned.vertexBuffer));
            copy.Init();
            CHECK(copy.vertexBuffer.idx != mesh.vertexBuffer.idx);
        }
        gfx::frame();
        CHECK(gfx::getRecordedBufferDestroys() == 2); // the copy's own pair
        // If the copy had shared the handles, its end would have destroyed the buffers of the
        // original too.
        CHECK(gfx::getRecordedBuffer(mesh.vertexBuffer) != nullptr);
        mesh.Term();
    }

    SECTION("SetToBgfx binds that level's index range and all vertices")
    {
        gfxtest::ScopedDevice device(gfxtest::RecordingInit());
        REQUIRE(device.ok);
        Render render;
        // Each level gets its own start and size, so a mixed-up level shows. All ranges stay
        // inside the 21 indices of the 9-vertex mesh, the last being 12 to 14.
        mesh.indexBufferLodsStart = {0, 6, 12, 0, 0};
        mesh.indexBufferLodsSize = {18, 6, 3, 0, 0};
        mesh.Init();
        const gfx::ProgramHandle program = gfxtest::MakeProgram("void main() { gl_Position = vec4(0.0); }", {},
                                                                "void main() { gl_FragColor = vec4(1.0); }", {});
        gfx::setViewRect(0, 0, 0, 64, 64);
        for (int level = 0; level < 3; ++level)
        {
            // Sets the buffers for the next submit, so each level needs its own submit to become
            // one recorded draw.
            mesh.SetToBgfx(level);
            gfx::submit(0, program);
        }
        // Closes the frame; the recorded draws are looked at after this.
        gfx::frame();
        const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
        REQUIRE(frame);
        REQUIRE(frame->views.size() == 1);
        const auto& draws = frame->views[0].draws;
        REQUIRE(draws.size() == 3);
        for (int level = 0; level < 3; ++level)
        {
            CHECK(draws[size_t(level)].firstIndex == mesh.indexBufferLodsStart[size_t(level)]);
            CHECK(draws[size_t(level)].numIndices == mesh.indexBufferLodsSize[size_t(level)]);
            // The vertex range stays at all 9 for each level, because the levels share one vertex
            // buffer and differ in their indices.
            CHECK(draws[size_t(level)].numVertices == mesh.GetVertexCount());
            CHECK(draws[size_t(level)].vertexBuffer == mesh.vertexBuffer.idx);
            CHECK(draws[size_t(level)].indexBuffer == mesh.indexBuffer.idx);
            // RecordingInit is used unchanged here, so the device has half floats and the stride
            // is 20, not 32.
            CHECK(draws[size_t(level)].vertexStride == 20);
        }
        // The program and the mesh's buffers are released before the device at the top of the
        // section goes out of scope.
        gfx::destroy(program);
        mesh.Term();
    }
}

TEST_CASE("Mesh levels of detail, run-time meshes and bounding spheres", "[meshes]")
{
    SECTION("HasLod")
    {
        Mesh mesh;
        mesh.indexBufferLodsSize = {3, 0, 6, 0, 9};
        // A level exists when its size is not 0. The rows -1 and 5 lie just outside the table of
        // five and must answer false instead of reading past it.
        const std::vector<std::pair<int, bool>> table = {{-1, false}, {0, true}, {1, false}, {2, true}, {3, false}, {4, true}, {5, false}};
        for (const auto& [level, expected] : table)
        {
            INFO("level " << level);
            CHECK(mesh.HasLod(level) == expected);
        }
    }

    SECTION("CreateFromRaw")
    {
        gfxtest::ScopedDevice device(gfxtest::RecordingInit());
        REQUIRE(device.ok);
        Render render;
        // Run-time meshes keep their vertices in the raw layout, so it has to be set up before
        // CreateFromRaw.
        VertexLayoutSystem::InitInternal();
        struct Case
        {
            const char* what;
            std::vector<RawVertexData> vertices;
            std::vector<uint32_t> indices;
        };
        std::vector<RawVertexData> tri(3);
        tri[0].pos = qx::Vector3(1.0f, 2.0f, 3.0f);
        tri[1].pos = qx::Vector3(-1.0f, 5.0f, 0.0f);
        tri[2].pos = qx::Vector3(4.0f, -2.0f, 1.0f);
        // The last case uses its three vertices twice, the second time in reverse order, so vertex
        // count and index count are told apart.
        const std::vector<Case> cases = {{"empty", {}, {}}, {"a triangle", tri, {0, 1, 2}}, {"two triangles", tri, {0, 1, 2, 2, 1, 0}}};
        for (const Case& c : cases)
        {
            INFO(c.what);
            std::shared_ptr<Mesh> mesh = Mesh::CreateFromRaw(c.vertices, c.indices);
            CHECK(mesh->layout.getStride() == 68);
            CHECK(mesh->bytesPerIndex == 4);
            CHECK(mesh->GetVertexCount() == c.vertices.size());
            CHECK(mesh->GetIndexCount() == c.indices.size());
            CHECK(mesh->name.empty());
            CHECK(mesh->bones.empty());
            for (int level = 0; level < Mesh::NUM_LODS; ++level)
            {
                // A run-time mesh has no reduced levels: each one covers the whole index list, so
                // whichever level is asked for draws the full mesh.
                CHECK(mesh->indexBufferLodsStart[size_t(level)] == 0);
                CHECK(mesh->indexBufferLodsSize[size_t(level)] == c.indices.size());
                CHECK(mesh->HasLod(level) == !c.indices.empty());
            }
            if (c.vertices.empty())
            {
                // With no points the box is zero, not an inverted one with its minimum above its
                // maximum, and no buffer is created.
                CHECK(mesh->aabb.min == qx::Vector3(0.0f, 0.0f, 0.0f));
                CHECK(mesh->aabb.max == qx::Vector3(0.0f, 0.0f, 0.0f));
                CHECK_FALSE(gfx::isValid(mesh->vertexBuffer));
            }
            else
            {
                // Each axis takes its extremes from any vertex: the minimum has x and z from the
                // second and y from the third, the maximum x from the third, y from the second and
                // z from the first.
                CHECK(mesh->aabb.min == qx::Vector3(-1.0f, -2.0f, 0.0f));
                CHECK(mesh->aabb.max == qx::Vector3(4.0f, 5.0f, 3.0f));
                const gfx::RecordedBuffer* ib = gfx::getRecordedBuffer(mesh->indexBuffer);
                REQUIRE(ib);
                CHECK((ib->flags & gfx::GFX_BUFFER_INDEX32) != 0);
                REQUIRE(gfx::getRecordedBuffer(mesh->vertexBuffer));
                // The factor 1.0001 leaves room for float rounding at vertices lying on the
                // sphere's surface.
                for (const RawVertexData& v : c.vertices)
                    CHECK(mesh->boundingSphere.radius * 1.0001f >= (v.pos - mesh->boundingSphere.pos).Length());
            }
        }
    }

    SECTION("a run-time mesh is written in the stored layout and reads back")
    {
        std::vector<RawVertexData> vertices(4);
        for (int i = 0; i < 4; ++i)
        {
            vertices[size_t(i)].pos = qx::Vector3(float(i), 0.5f * float(i), -1.0f);
            vertices[size_t(i)].normal = qx::Vector3(0.0f, 1.0f, 0.0f);
            vertices[size_t(i)].uv = qx::Vector2(0.25f * float(i), 1.0f);
        }
        std::shared_ptr<Mesh> mesh = Mesh::CreateFromRaw(vertices, {0, 1, 2, 0, 2, 3});
        std::vector<uint8_t> bytes;
        // The mesh holds 68-byte vertices, so the writer has to convert them first; read.layout
        // then describes what came back.
        mesh->WriteRecord(bytes);
        Mesh read;
        REQUIRE(ReadBack(bytes, read));
        // The loop below unpacks four vertices, so it must not run on a shorter array.
        REQUIRE(read.GetVertexCount() == 4);
        for (uint32_t v = 0; v < 4; ++v)
        {
            float pos[4], normal[4], uv[4];
            gfx::vertexUnpack(pos, gfx::Attrib::Position, read.layout, read.rawVertices.data(), v);
            gfx::vertexUnpack(normal, gfx::Attrib::Normal, read.layout, read.rawVertices.data(), v);
            gfx::vertexUnpack(uv, gfx::Attrib::TexCoord0, read.layout, read.rawVertices.data(), v);
            // Approx, because values may lose precision on their way through the packed stored
            // formats.
            CHECK(pos[0] == Approx(vertices[v].pos.x));
            CHECK(pos[1] == Approx(vertices[v].pos.y));
            CHECK(pos[2] == Approx(vertices[v].pos.z));
            CHECK(normal[1] == Approx(1.0f));
            CHECK(uv[0] == Approx(vertices[v].uv.x));
        }
        // Compares the bytes, which is stricter than SameTriangles: the corners of these two
        // triangles come back unrotated.
        CHECK(read.rawIndices == mesh->rawIndices);
    }

    SECTION("CalcBoundingSphere")
    {
        // Makes vertices from bare positions; the other fields keep their defaults, as the sphere
        // is expected to depend on positions.
        const auto at = [](std::vector<qx::Vector3> points) {
            std::vector<RawVertexData> v(points.size());
            for (size_t i = 0; i < points.size(); ++i)
                v[i].pos = points[i];
            return v;
        };
        struct Case
        {
            const char* what;
            std::vector<RawVertexData> vertices;
            qx::Vector3 centre;
            float radius;
        };
        // For two points the centre is their midpoint: x = (-2 + 4) / 2 = 1, with radius 3. In the
        // last case the middle point is 0.5 from the centre, inside radius 1, so the sphere must
        // not grow.
        const std::vector<Case> cases = {
            {"none", {}, qx::Vector3(0.0f, 0.0f, 0.0f), 0.0f},
            {"one", at({qx::Vector3(3.0f, -2.0f, 1.0f)}), qx::Vector3(3.0f, -2.0f, 1.0f), 0.0f},
            {"all at one place", at({qx::Vector3(1.0f, 1.0f, 1.0f), qx::Vector3(1.0f, 1.0f, 1.0f)}), qx::Vector3(1.0f, 1.0f, 1.0f), 0.0f},
            {"two", at({qx::Vector3(-2.0f, 0.0f, 0.0f), qx::Vector3(4.0f, 0.0f, 0.0f)}), qx::Vector3(1.0f, 0.0f, 0.0f), 3.0f},
            {"a point inside stays inside", at({qx::Vector3(-1.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.5f, 0.0f), qx::Vector3(1.0f, 0.0f, 0.0f)}),
             qx::Vector3(0.0f, 0.0f, 0.0f), 1.0f},
        };
        for (const Case& c : cases)
        {
            INFO(c.what);
            const Sphere s = MeshAssetImporter::CalcBoundingSphere(c.vertices);
            // Approx allows an error relative to the expected value, so where 0 is expected the
            // result has to be exactly 0.
            CHECK(s.pos.x == Approx(c.centre.x));
            CHECK(s.pos.y == Approx(c.centre.y));
            CHECK(s.pos.z == Approx(c.centre.z));
            CHECK(s.radius == Approx(c.radius));
        }
        // Points outside the first diameter grow the sphere so that it holds every one.
        const std::vector<RawVertexData> spread =
            at({qx::Vector3(-1.0f, 0.0f, 0.0f), qx::Vector3(1.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 1.5f, 0.0f), qx::Vector3(0.0f, 0.0f, -1.4f)});
        // A sphere over the two points on the x axis has radius 1, while the others lie 1.5 and
        // 1.4 from its centre. Growing for one may shift the sphere, so all four are checked; no
        // particular radius is demanded.
        const Sphere s = MeshAssetImporter::CalcBoundingSphere(spread);
        for (const RawVertexData& v : spread)
            CHECK((v.pos - s.pos).Length() <= s.radius * 1.0001f);
    }

    SECTION("GetBoneIndex returns the bone's own index")
    {
        Mesh mesh = MakeGridMesh("bones", 4, 3, 2);
        // Makes the bone's idx differ from its place in the array, 1, so returning the place would
        // fail.
        mesh.bones[1].idx = 11;
        CHECK(mesh.GetBoneIndex("bone1") == 11);
        CHECK(mesh.GetBoneIndex("bone0") == 0);
        // Names are compared with regard to case, and -1 stands for a bone that was not found.
        CHECK(mesh.GetBoneIndex("Bone1") == -1);
        CHECK(Mesh().GetBoneIndex("") == -1);
    }
}
