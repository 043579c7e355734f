// Mesh collision data and mesh colliders: the stored payload inside the mesh record (round
// trips and every cut of it), the triangle sanitiser, meshes that give no shape, the shape
// cache, convex hulls and their refusals, and triangle shapes in the world.

#include <catch2/catch.hpp>

#include <bit>

#include "MeshPhysicsTestSupport.h"
#include "PhysicsTestSupport.h"
#include "TestLogCapture.h"

#include "assets/AssetDatabase.h"
#include "core/BinaryReader.h"
#include "physics/BulletInternals.h"
#include "physics/MeshCollider.h"
#include "physics/MeshColliderStorageSystem.h"
#include "physics/MeshShapeData.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <cstring>

using namespace physics_tests;

namespace
{
/// The physics system with its mesh calls installed and the shape cache.
struct MeshWorkspace : PhysicsWorkspace
{
    // The base class is built before this body runs, so Init() finds the physics system in place.
    // On the way out Term() runs first, before the storage member and then the base are destroyed.
    MeshWorkspace() { storage.Init(); }
    ~MeshWorkspace() { storage.Term(); }
    MeshColliderStorageSystem storage;
};

std::shared_ptr<MeshShapeData> ShapeDataOf(const Mesh& mesh)
{
    // Null when the mesh has no physics data, and also when the data is of another type, so
    // callers test the result before using it.
    return std::dynamic_pointer_cast<MeshShapeData>(mesh.physicsData);
}

/// The mesh's record and, when it has a shape, where its payload starts.
std::vector<uint8_t> RecordOf(const Mesh& mesh)
{
    // The collision data comes last in the record. A flag byte of 0 ends a record without data; a
    // flag of 1 is followed by a 4-byte length and then the payload. The tests below find the
    // payload by counting back from the end.
    std::vector<uint8_t> record;
    mesh.WriteRecord(record);
    return record;
}

bool ReadRecord(const std::vector<uint8_t>& bytes, Mesh& out, size_t* consumed = nullptr)
{
    qx::BinaryReader reader(bytes.data(), bytes.size(), "mesh test");
    const bool ok = out.ReadRecord(reader);
    // The position is reported even when reading fails. Comparing it with the record's size shows
    // whether the reader would stand at the right place for whatever follows in a larger file.
    if (consumed)
        *consumed = reader.Position();
    return ok;
}

/// The first collision shape of a static body made of the given colliders, and the body's id.
const btCollisionShape* BodyShape(const RigidBody& rb)
{
    // Null when no Bullet body was built, as for a body whose colliders give no shape. In these
    // tests a body with one usable collider has that collider's shape directly, so its type can be
    // checked without unpacking a compound.
    return rb.GetBulletState() ? rb.GetBulletState()->body->getCollisionShape() : nullptr;
}

std::shared_ptr<RigidBody> AddMeshBody(PhysicsWorkspace& w, const std::shared_ptr<Mesh>& mesh, bool convex, bool isStatic,
                                       const qx::Vector3& position = qx::Vector3(0.0f, 0.0f, 0.0f))
{
    auto go = MakePlaced("mesh", position);
    auto collider = std::make_shared<MeshCollider>();
    collider->mesh = mesh;
    collider->isConvex = convex;
    // Mesh and convexity are set before the object enters the scene, because that is when the body
    // asks its colliders for shapes.
    go->AddComponent(collider);
    auto rb = AddBody(go, isStatic);
    w.scene->AddGameObject(go);
    return rb;
}
} // namespace

TEST_CASE("Mesh collision data round trips inside the mesh record", "[physics]")
{
    MeshWorkspace w;
    struct Case
    {
        const char* what;
        std::shared_ptr<Mesh> mesh;
        // Whether the mesh is expected to give collision data at all. The scale below it is the
        // enlargement stored with that data, 1 for a mesh of ordinary size.
        bool shape;
        float scale;
    };
    // A tetrahedron with edges of 1e-7. Its triangles are so small that the data is built 100
    // times larger, and the factor is stored so that the shape can be scaled back.
    const std::vector<qx::Vector3> tiny = {{0, 0, 0}, {1e-7f, 0, 0}, {0, 1e-7f, 0}, {0, 0, 1e-7f}};
    const Case cases[] = {
        {"no indices: no data", MakePositionsMesh("noIndices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}), false, 1.0f},
        {"a cube", MakeCubeMesh("cube"), true, 1.0f},
        {"a cube with 16-bit indices", MakeCubeMesh("cube16", 0.5f, 2), true, 1.0f},
        {"a tiny mesh built enlarged", MakePositionsMesh("tiny", tiny, {0, 1, 2, 0, 2, 3, 0, 3, 1}), true, 100.0f},
    };
    for (const Case& c : cases)
    {
        SECTION(c.what)
        {
            w.physics.CalcMeshPhysicsDataFromBuffer(c.mesh);
            const std::vector<uint8_t> record = RecordOf(*c.mesh);
            Mesh back;
            size_t consumed = 0;
            REQUIRE(ReadRecord(record, back, &consumed));
            // Exactly the whole record must be used. A reader that stopped early or late would
            // misplace everything stored after the mesh.
            CHECK(consumed == record.size());
            if (!c.shape)
            {
                CHECK_FALSE(c.mesh->physicsData);
                // The last byte is the flag itself here: no length and no payload follow it.
                CHECK(record.back() == 0);
                CHECK_FALSE(back.physicsData);
                continue;
            }
            const auto written = ShapeDataOf(*c.mesh);
            const auto read = ShapeDataOf(back);
            REQUIRE(written);
            REQUIRE(read);
            REQUIRE(read->shape);
            CHECK(read->scale == c.scale);
            CHECK(read->positions == written->positions);
            CHECK(read->triangles == written->triangles);
            REQUIRE(read->edgeInfo);
            REQUIRE(read->edgeInfo->size() == written->edgeInfo->size());
            for (int e = 0; e < written->edgeInfo->size(); ++e)
            {
                // Entries are looked up by key and not by position, since a rebuilt hash map does
                // not have to hold them in the same order.
                const btTriangleInfo* stored = read->edgeInfo->find(written->edgeInfo->getKeyAtIndex(e));
                REQUIRE(stored);
                CHECK(stored->m_edgeV1V2Angle == written->edgeInfo->getAtIndex(e)->m_edgeV1V2Angle);
                CHECK(stored->m_flags == written->edgeInfo->getAtIndex(e)->m_flags);
            }
            // Bullet keeps a plain pointer to the edge map. It must point to the map owned by the
            // same data object, or it would dangle as soon as the written data went away.
            CHECK(read->shape->getTriangleInfoMap() == read->edgeInfo.get());
            // Bounds of the rebuilt tree in the mesh's own size.
            auto placed = qx::physics::MakeScaledMeshShape(read, 1.0f, 1.0f, 1.0f);
            btVector3 lo, hi;
            placed->getAabb(btTransform::getIdentity(), lo, hi);
            if (c.scale == 1.0f)
            {
                // The cube reaches from -0.5 to 0.5. The tolerance of 0.07 leaves room for the
                // collision margin that Bullet adds around a triangle mesh's bounds.
                CHECK(hi.x() == Approx(0.5f).margin(0.07));
                CHECK(lo.y() == Approx(-0.5f).margin(0.07));
            }
            else
            {
                // Index 3 is the x of the second vertex: 1e-7 × 100 = 1e-5 in the stored data. The
                // placed shape then has to scale by 1 / 100 = 0.01 to be back at the mesh's own
                // size.
                CHECK(read->positions[3] == Approx(1e-5f));
                CHECK(static_cast<const btScaledBvhTriangleMeshShape*>(placed.get())->getLocalScaling().x() ==
                      Approx(0.01f));
            }
        }
    }
    SECTION("16- and 32-bit indices give equal payloads")
    {
        auto wide = MakeCubeMesh("cube");
        auto narrow = MakeCubeMesh("cube", 0.5f, 2);
        w.physics.CalcMeshPhysicsDataFromBuffer(wide);
        w.physics.CalcMeshPhysicsDataFromBuffer(narrow);
        std::vector<uint8_t> a, b;
        // The payload is version, scale and vertex count (4 bytes each), 8 positions of 12 bytes,
        // a triangle count, 12 triangles of 12 bytes, an edge count and 12 edge entries of 20
        // bytes: 504 bytes. Indices are stored as 32 bits whatever the mesh used, so both buffers
        // must match byte for byte.
        REQUIRE(w.physics.SerializeMeshPhysicsDataToBuffer(*wide->physicsData, a));
        REQUIRE(w.physics.SerializeMeshPhysicsDataToBuffer(*narrow->physicsData, b));
        CHECK(a == b);
        // Every triangle of the closed cube has its edge angles.
        CHECK(a.size() == 4 + 4 + 4 + 8 * 12 + 4 + 12 * 12 + 4 + 12 * 20);
    }
    SECTION("data without a shape is stored as absent")
    {
        auto mesh = MakeCubeMesh("empty data");
        // The pointer is set but the object holds no shape. The writer has to look at the content
        // and not only at the pointer, or it would store a payload with nothing in it.
        mesh->physicsData = std::make_shared<MeshShapeData>();
        const std::vector<uint8_t> record = RecordOf(*mesh);
        CHECK(record.back() == 0);
        Mesh back;
        REQUIRE(ReadRecord(record, back));
        CHECK_FALSE(back.physicsData);
    }
}

TEST_CASE("A cut or damaged collision payload: one warning naming the mesh, which loads without it", "[physics]")
{
    MeshWorkspace w;
    auto mesh = MakeCubeMesh("crate");
    w.physics.CalcMeshPhysicsDataFromBuffer(mesh);
    const std::vector<uint8_t> record = RecordOf(*mesh);
    std::vector<uint8_t> payload;
    REQUIRE(w.physics.SerializeMeshPhysicsDataToBuffer(*mesh->physicsData, payload));
    // The payload is the tail of the record, so its start is the difference of the two sizes. The
    // 4 bytes before it are its length, and the byte before those is the flag, which must be 1.
    const size_t payloadAt = record.size() - payload.size();
    const size_t lengthAt = payloadAt - 4;
    REQUIRE(record[lengthAt - 1] == 1);

    // The frame around each variant of the payload is kept intact.
    auto framed = [&](const std::vector<uint8_t>& inner) {
        // Keeps everything up to the length field, writes a length that fits the changed payload
        // and appends that payload. The mesh part and the frame stay valid, so a refusal can come
        // only from reading the payload itself.
        std::vector<uint8_t> bytes(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(lengthAt));
        const uint32_t length = uint32_t(inner.size());
        bytes.resize(bytes.size() + 4);
        std::memcpy(bytes.data() + lengthAt, &length, 4);
        bytes.insert(bytes.end(), inner.begin(), inner.end());
        return bytes;
    };
    // A bad payload must cost the mesh nothing but its collision data: the record still reads as a
    // success, all 8 vertices are there, and the reader ends at the payload's end even if parsing
    // gave up sooner.
    auto expectRefused = [&](const std::vector<uint8_t>& inner) {
        const std::vector<uint8_t> bytes = framed(inner);
        qxtest::LogCapture log;
        Mesh back;
        size_t consumed = 0;
        CHECK(ReadRecord(bytes, back, &consumed));
        CHECK(consumed == bytes.size());
        CHECK_FALSE(back.physicsData);
        CHECK(back.GetVertexCount() == 8);
        CHECK(log.Count(LogLevel::Warning, "crate") == 1);
        // Together with the line above this means that the warning naming the mesh is the only
        // one. A second message from a deeper layer would fail here.
        CHECK(log.CountAtLeast(LogLevel::Warning) == 1);
    };

    SECTION("every cut")
    {
        // Covers each length from 0, an empty payload, to one byte short of complete, so a cut
        // falls inside every field and on every boundary between them.
        for (size_t cut = 0; cut < payload.size(); ++cut)
        {
            INFO("cut at " << cut);
            expectRefused(std::vector<uint8_t>(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut)));
        }
    }
    SECTION("damaged fields")
    {
        struct Damage
        {
            size_t offset;
            uint32_t value;
        };
        // Header 12 + positions 96 + triangle count 4 = 112. The triangles take 144 bytes from
        // there, so the edge count is at trianglesAt + 144 and the first entry's triangle number
        // at trianglesAt + 148.
        const size_t trianglesAt = 12 + 8 * 12 + 4;
        // Each entry overwrites four bytes with a raw 32-bit value; floats go in through their bit
        // patterns. The cube has 12 triangles, numbered 0 to 11, so 13 is too large a count and 12
        // is the first number past the last triangle.
        const Damage damages[] = {
            {0, 2},                        // another version
            {4, 0},                        // scale 0
            {8, 0},                        // no vertex
            {8, 1000000},                  // more vertices than bytes
            {12 + 8 * 12, 13},             // more triangles than bytes
            {trianglesAt + 4, 8},          // an index past the vertices
            {trianglesAt, 0xFFFFFFFFu},    // a negative index
            {12, 0x7FC00000u},             // a position that is not a number
            {12, std::bit_cast<uint32_t>(1e18f)},  // coordinates the quantised tree cannot hold
            {16, std::bit_cast<uint32_t>(-2e6f)},
            {trianglesAt + 144, 13},       // more edge entries than triangles
            {trianglesAt + 148, 12},       // an edge entry of a triangle past the last
        };
        for (const Damage& d : damages)
        {
            INFO("offset " << d.offset << " value " << d.value);
            std::vector<uint8_t> inner = payload;
            std::memcpy(inner.data() + d.offset, &d.value, 4);
            expectRefused(inner);
        }
        // A payload that is correct but one byte too long must be refused as well: the data has to
        // fill the stated length exactly.
        std::vector<uint8_t> longer = payload;
        longer.push_back(0);
        expectRefused(longer);
    }
}

TEST_CASE("The triangle sanitiser keeps only distinct triangles with area", "[physics]")
{
    // Five points, three floats each: 0 is the origin, 1 is (1, 0, 0), 2 is (0, 1, 0), 3 is (2, 0,
    // 0) on the line through 0 and 1, and 4 lies 1e-7 above point 1.
    const std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 1, 1e-7f, 0};
    struct Case
    {
        const char* what;
        std::vector<int32_t> in;
        std::vector<int32_t> kept;
    };
    // Triangles count as equal when one is a rotation of the other: 0 1 2, 1 2 0 and 2 0 1 leave
    // only the first. Reversed winding is no rotation, so 0 2 1 stays. The needle 0 3 4 has edges
    // of 2, 1 and 1 but an area of only 1e-7.
    const Case cases[] = {
        {"a good triangle", {0, 1, 2}, {0, 1, 2}},
        {"a repeated index", {0, 0, 2}, {}},
        {"three points on a line", {0, 1, 3}, {}},
        {"a needle: no area against its edge lengths", {0, 3, 4}, {}},
        {"a repeat in another rotation", {0, 1, 2, 1, 2, 0, 2, 0, 1}, {0, 1, 2}},
        {"the other winding is another face", {0, 1, 2, 0, 2, 1}, {0, 1, 2, 0, 2, 1}},
        {"an index out of range", {0, 1, 9}, {}},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        CHECK(qx::physics::SanitizeTriangles(p, c.in) == c.kept);
    }
}

TEST_CASE("Degenerate meshes give no shape and one warning; the body keeps its other colliders", "[physics]")
{
    MeshWorkspace w;
    const std::vector<qx::Vector3> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    struct Case
    {
        const char* what;
        std::shared_ptr<Mesh> mesh;
        const char* reason;
    };
    auto noStride = MakeCubeMesh("stride0");
    // An empty layout has stride 0, so no vertex can be located in the buffer. The next mesh has a
    // stride but only a normal in its layout. Each must be refused for its own reason.
    noStride->layout = gfx::VertexLayout();
    auto noPosition = MakeCubeMesh("noPosition");
    noPosition->layout.begin().add(gfx::Attrib::Normal, 3, gfx::AttribType::Float).end();
    // Three vertices have indices 0 to 2, so index 3 is the first one out of range. That mesh gets
    // its own message and is not reported as degenerate.
    const Case cases[] = {
        {"collinear", MakePositionsMesh("collinear", line, {0, 1, 2}), "degenerate"},
        {"one repeated index", MakePositionsMesh("repeated", line, {0, 1, 1}), "degenerate"},
        {"an index past the vertices", MakePositionsMesh("outOfRange", line, {0, 1, 3}), "past the 3 vertices"},
        {"stride 0", noStride, "stride 0"},
        {"no position", noPosition, "no position"},
    };
    for (const Case& c : cases)
    {
        SECTION(c.what)
        {
            qxtest::LogCapture log;
            auto go = MakePlaced("level", qx::Vector3(0.0f, 0.0f, 0.0f));
            auto collider = std::make_shared<MeshCollider>();
            collider->mesh = c.mesh;
            go->AddComponent(collider);
            // A second, valid collider on the same object. The failed mesh must drop out alone, so
            // the body is still built and ends up with the box as its shape.
            AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
            auto rb = AddBody(go, true);
            w.scene->AddGameObject(go);
            CHECK(log.Count(LogLevel::Warning, "Failed to create mesh shape for") == 1);
            CHECK(log.Count(LogLevel::Warning, c.reason) == 1);
            // The general text, the reason and the total each count 1, so both texts are in one
            // and the same warning.
            CHECK(log.CountAtLeast(LogLevel::Warning) == 1);
            CHECK_FALSE(w.storage.GetStored(c.mesh));
            REQUIRE(BodyShape(*rb));
            CHECK(BodyShape(*rb)->getShapeType() == BOX_SHAPE_PROXYTYPE);
            // Cached as nothing: asked again, no second warning.
            CHECK_FALSE(w.storage.GetStored(c.mesh));
            CHECK(log.CountAtLeast(LogLevel::Warning) == 1);
        }
    }
}

TEST_CASE("Mesh colliders: the shared triangle shape, the cache, and convex hulls", "[physics]")
{
    MeshWorkspace w;
    auto cube = MakeCubeMesh("cube");

    SECTION("no mesh: the collider gives nothing")
    {
        auto go = MakePlaced("empty", qx::Vector3(0.0f, 0.0f, 0.0f));
        go->AddComponent(std::make_shared<MeshCollider>());
        auto rb = AddBody(go, true);
        w.scene->AddGameObject(go);
        // With no shape there is nothing to simulate, so no Bullet body is made and the world's
        // count stays at 0.
        CHECK_FALSE(rb->GetBulletState());
        CHECK(w.world->GetBodyCount() == 0);
    }
    SECTION("two triangle colliders on one mesh share one shape; two convex ones get two hulls")
    {
        auto a = AddMeshBody(w, cube, false, true);
        auto b = AddMeshBody(w, cube, false, true, qx::Vector3(5.0f, 0.0f, 0.0f));
        // Each collider has its own scaled wrapper around the triangle shape. The wrappers may
        // differ; what must be the same is the child inside them, the one owned by the mesh's
        // data.
        const auto* sa = static_cast<const btScaledBvhTriangleMeshShape*>(BodyShape(*a));
        const auto* sb = static_cast<const btScaledBvhTriangleMeshShape*>(BodyShape(*b));
        REQUIRE(sa->getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE);
        REQUIRE(sb->getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE);
        CHECK(const_cast<btScaledBvhTriangleMeshShape*>(sa)->getChildShape() ==
              const_cast<btScaledBvhTriangleMeshShape*>(sb)->getChildShape());
        CHECK(const_cast<btScaledBvhTriangleMeshShape*>(sa)->getChildShape() == ShapeDataOf(*cube)->shape.get());

        auto c = AddMeshBody(w, cube, true, false, qx::Vector3(0.0f, 5.0f, 0.0f));
        auto d = AddMeshBody(w, cube, true, false, qx::Vector3(0.0f, 9.0f, 0.0f));
        REQUIRE(BodyShape(*c)->getShapeType() == CONVEX_HULL_SHAPE_PROXYTYPE);
        // Hulls are built for each collider and not cached, so equal meshes still give different
        // shape objects.
        CHECK(BodyShape(*c) != BodyShape(*d));
    }
    SECTION("the cache keeps its first answer until the running database unloads")
    {
        auto first = w.storage.GetStored(cube);
        REQUIRE(first);
        CHECK(cube->physicsData == first);
        // The mesh gets new data behind the cache's back. GetStored() must go on returning the
        // first object, so replacing physicsData alone does not change what colliders receive.
        cube->physicsData.reset();
        w.physics.CalcMeshPhysicsDataFromBuffer(cube);
        CHECK(w.storage.GetStored(cube) == first);
        // Another database's unload leaves the cache alone; the running one's empties it.
        AssetDatabase running;
        AssetDatabase other;
        REQUIRE(AssetDatabase::Get() == &running);
        AssetDatabase::onBeforeUnloaded.Invoke(&other);
        CHECK(w.storage.meshes.size() == 1);
        running.UnloadAll();
        CHECK(w.storage.meshes.empty());
        CHECK(w.storage.GetStored(cube) == cube->physicsData);
        // The variable first still holds the old data alive, so its address cannot be reused and a
        // different pointer really means a different object.
        CHECK(w.storage.GetStored(cube) != first);
    }
    SECTION("a mesh without physics data is computed on the first request")
    {
        REQUIRE_FALSE(cube->physicsData);
        auto shape = w.storage.GetStored(cube);
        REQUIRE(shape);
        // The result is stored on the mesh as well as in the cache, so both refer to one object.
        CHECK(cube->physicsData == shape);
    }
    SECTION("a triangle collider on a dynamic body is left out with a warning")
    {
        qxtest::LogCapture log;
        auto go = MakePlaced("crate", qx::Vector3(0.0f, 3.0f, 0.0f));
        auto collider = std::make_shared<MeshCollider>();
        collider->mesh = cube;
        go->AddComponent(collider);
        // The sphere gives the dynamic body something to be built from. Its type is checked below
        // to show that only the triangle collider was left out.
        AddSphere(go, 0.5f);
        auto rb = AddBody(go);
        w.scene->AddGameObject(go);
        CHECK(log.Count(LogLevel::Warning, "static bodies only") == 1);
        REQUIRE(BodyShape(*rb));
        CHECK(BodyShape(*rb)->getShapeType() == SPHERE_SHAPE_PROXYTYPE);
    }
    SECTION("flat and tiny point sets make no hull")
    {
        struct Case
        {
            const char* what;
            std::shared_ptr<Mesh> mesh;
            const char* reason;
        };
        // The hull is made from all vertices and not just the indexed ones: the thin mesh indexes
        // three points, yet it is refused for being flat and not for having too few points. The
        // last mesh has four vertices, but (1, 0, 0) occurs twice, which leaves three.
        const Case cases[] = {
            {"a flat quad", MakeFloorMesh("quad", 2.0f), "Failed to create hull shape: the points lie in one plane"},
            {"nearly flat", MakePositionsMesh("thin", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0.0005f, 1}}, {0, 1, 2}),
             "Failed to create hull shape: the points lie in one plane"},
            {"three distinct points", MakePositionsMesh("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 2}),
             "Failed to create hull shape: fewer than four distinct points"},
        };
        for (const Case& c : cases)
        {
            INFO(c.what);
            qxtest::LogCapture log;
            // The collider is used without an object or a body, so the messages counted below come
            // from CreateShape() alone.
            MeshCollider collider;
            collider.mesh = c.mesh;
            collider.isConvex = true;
            CHECK_FALSE(collider.CreateShape(qx::Vector3(1.0f, 1.0f, 1.0f)));
            CHECK(log.Count(LogLevel::Error, c.reason) == 1);
            // The refusal is logged as an error, which this count includes. A total of 1 means
            // that no warning accompanies it.
            CHECK(log.CountAtLeast(LogLevel::Warning) == 1);
        }
    }
}

TEST_CASE("Mesh shapes in the world: a hull rests on its surface, triangles hold bodies and rays", "[physics]")
{
    MeshWorkspace w;
    auto floor = AddMeshBody(w, MakeFloorMesh("floor"), false, true);

    SECTION("a ray down meets the triangle floor")
    {
        Physics::RaycastHit hit;
        // The ray goes down at x = 1, z = 2, away from the diagonal x = z where the floor's two
        // triangles meet, so it hits the inside of one triangle.
        REQUIRE(w.world->Raycast(hit, Ray(qx::Vector3(1.0f, 5.0f, 2.0f), qx::Vector3(0.0f, -1.0f, 0.0f)), 10.0f, -1));
        CHECK(hit.point.y == Approx(0.0f).margin(1e-4));
        CHECK(hit.rigidBody == floor.get());
        CHECK(hit.normal.y == Approx(1.0f).margin(1e-4));
    }
    SECTION("a convex cube, shrunk by its margin, rests with its faces where the mesh is")
    {
        auto crate = AddMeshBody(w, MakeCubeMesh("crate"), true, false, qx::Vector3(0.0f, 1.0f, 0.0f));
        const auto* hull = static_cast<const btConvexHullShape*>(BodyShape(*crate));
        // Bullet adds the margin outside a hull's points, so the points must be moved in by the
        // same 0.05. Without that the crate would rest at 0.55, outside the 0.02 allowed below.
        CHECK(hull->getMargin() == Approx(0.05f));
        w.Tick(120);
        CHECK(crate->GetPosition().y == Approx(0.5f).margin(0.02));
        CHECK(std::fabs(crate->GetPosition().x) < 0.01f);
    }
    SECTION("bodies sliding across the edge between two triangles do not hop")
    {
        // Without the inner-edge normals the sphere hops 4 cm and the box 39 cm here.
        for (const bool sphere : {true, false})
        {
            INFO((sphere ? "sphere" : "box"));
            // Both bodies start at x = -4 and slide along +X. The sphere crosses the diagonal at x
            // = 0.3 and the box around x = 2.3. The starting height of 0.5 is the resting height
            // of either shape.
            auto go = MakePlaced("slider", qx::Vector3(-4.0f, 0.5f, sphere ? 0.3f : 2.3f));
            if (sphere)
                AddSphere(go, 0.5f);
            else
                AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
            auto slider = AddBody(go);
            slider->friction = 0.0f;
            w.scene->AddGameObject(go);
            // Half a second to settle on the floor, so that a small bounce at the start is not
            // taken for a hop at the edge.
            w.Tick(30);
            // 10 m/s for 60 ticks (one second) covers 10 m without friction, from -4 to about 6.
            // The check for x > 5.5 therefore also shows that the edge did not slow the body down.
            slider->SetLinearVelocity(qx::Vector3(10.0f, 0.0f, 0.0f));
            float highest = 0.0f, fastestUp = 0.0f;
            for (int i = 0; i < 60; ++i)
            {
                w.Tick();
                highest = std::max(highest, slider->GetPosition().y);
                // The upward speed is tracked next to the height because a kick from the edge
                // shows in the velocity even when the body rises very little.
                fastestUp = std::max(fastestUp, slider->GetLinearVelocity().y);
            }
            CHECK(slider->GetPosition().x > 5.5f); // it crossed the diagonal x = z
            CHECK(highest < 0.505f);
            CHECK(fastestUp < 0.2f);
            // Takes the sphere off the floor before the box is sent across, so the second pass has
            // only its own slider.
            go->SetActive(false);
        }
    }
    SECTION("a scaled object scales its view of the shared triangles")
    {
        auto go = MakePlaced("big", qx::Vector3(0.0f, 10.0f, 0.0f), qx::Vector3(3.0f, 3.0f, 3.0f));
        auto collider = std::make_shared<MeshCollider>();
        collider->mesh = MakeCubeMesh("unit");
        go->AddComponent(collider);
        auto rb = AddBody(go, true);
        w.scene->AddGameObject(go);
        Physics::RaycastHit hit;
        REQUIRE(w.world->Raycast(hit, Ray(qx::Vector3(0.0f, 20.0f, 0.0f), qx::Vector3(0.0f, -1.0f, 0.0f)), 20.0f, -1));
        CHECK(hit.rigidBody == rb.get());
        // The cube's half size of 0.5 times 3 is 1.5, so its top is at 10 + 1.5 = 11.5. The scale
        // belongs to this object's wrapper; the triangles stored with the mesh keep their size.
        CHECK(hit.point.y == Approx(11.5f).margin(1e-3));
    }
}
