// World dumps: a restore steps alike every time, and a file that cannot be read, is short or
// belongs to another world is refused whole with one error naming it.

#include <catch2/catch.hpp>

#include "PhysicsTestSupport.h"
#include "TestLogCapture.h"

#include "input/InputDebugServices.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace physics_tests;

namespace
{
// Creates the folder on first use; when it is already there the call changes nothing. The same
// name gives the same path each time, so a later write replaces the earlier file.
std::string ScratchFile(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(QX_TEST_SCRATCH_DIR) / "physics";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// Binary mode keeps bytes untranslated, so an index into the result is an offset in the file. A
// file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Truncating matters because one scratch file is rewritten many times: a short write over a longer
// file would otherwise keep the old tail. The stream closes on return, before the file is loaded.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// The bytes of every body's pose matrix, in body order.
std::vector<uint8_t> Poses(const std::vector<std::shared_ptr<RigidBody>>& bodies)
{
    std::vector<uint8_t> bytes;
    for (const auto& rb : bodies)
    {
        const qx::Matrix4 m = rb->GetTransform();
        // The matrices are packed end to end as raw bytes, so comparing two results is exact to
        // the bit, with no tolerance.
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(m));
        std::memcpy(bytes.data() + at, &m, sizeof(m));
    }
    return bytes;
}
} // namespace

TEST_CASE("A restored world steps alike every time", "[physics]")
{
    PhysicsWorkspace w;
    // 30 cubes make 30 / 5 = 6 columns of 5, on a grid 3 a side.
    const auto bodies = BuildBoxColumns(*w.scene, 30);
    w.Tick(40); // columns collapsing: many contacts and awake bodies
    const std::string path = ScratchFile("columns.physicsState");
    REQUIRE(w.world->DumpWorldState(path));
    const std::vector<uint8_t> atDump = Poses(bodies);

    // The poses must match before the first tick as well as after the last. The second run starts
    // from what the first left behind, so state that a load fails to reset shows up as a
    // difference.
    auto runFromDump = [&]() {
        REQUIRE(w.world->LoadWorldState(path));
        CHECK(Poses(bodies) == atDump);
        w.Tick(120);
        return Poses(bodies);
    };
    // Without these ticks the first load would find the world already in the dumped state and
    // prove little.
    w.Tick(17); // the world moves on before the first restore
    const std::vector<uint8_t> first = runFromDump();
    const std::vector<uint8_t> second = runFromDump();
    // Rules out an empty pass: if the ticks moved nothing, both runs would be equal anyway.
    CHECK(first != atDump);
    CHECK(first == second);

    SECTION("the input debug window's dump goes through the physics system")
    {
        const std::string viaWindow = ScratchFile("window.physicsState");
        // The world is now 120 ticks past the first dump, so only the sizes can be compared, not
        // the bytes.
        REQUIRE(InputDebugServices::DumpWorldState(w.scene, viaWindow));
        CHECK(ReadAll(viaWindow).size() == ReadAll(path).size());
    }
}

TEST_CASE("A damaged or foreign dump: one error naming the file, the world untouched", "[physics]")
{
    PhysicsWorkspace w;
    const auto bodies = BuildBoxColumns(*w.scene, 10);
    w.Tick(20);
    const std::string path = ScratchFile("ten.physicsState");
    REQUIRE(w.world->DumpWorldState(path));
    const std::vector<uint8_t> dump = ReadAll(path);
    w.Tick(10);
    // Taken 10 ticks after the dump, so a load that applies some bodies before it refuses would
    // change these bytes.
    const std::vector<uint8_t> before = Poses(bodies);
    const std::string broken = ScratchFile("broken.physicsState");

    // The capture is new in each call, so counts start at zero. One error with the file's name and
    // one entry at warning or above together mean that nothing else was logged.
    auto expectRefused = [&](const std::string& file) {
        qxtest::LogCapture log;
        CHECK_FALSE(w.world->LoadWorldState(file));
        CHECK(log.Count(LogLevel::Error, file) == 1);
        CHECK(log.CountAtLeast(LogLevel::Warning) == 1);
        CHECK(Poses(bodies) == before);
    };

    SECTION("every truncation")
    {
        // Starts with an empty file. Steps of 7 leave remainders 0, 3, 2, 1 when divided by 4, so
        // cuts fall inside four-byte values as well as between them. The full length is excluded.
        for (size_t cut = 0; cut < dump.size(); cut += 7)
        {
            INFO("cut at " << cut);
            WriteAll(broken, std::vector<uint8_t>(dump.begin(), dump.begin() + static_cast<std::ptrdiff_t>(cut)));
            expectRefused(broken);
        }
    }
    SECTION("bytes after the last body, and a damaged version")
    {
        std::vector<uint8_t> longer = dump;
        // All that precedes the extra byte is a valid dump, so only a check for the end of the
        // file can refuse it.
        longer.push_back(0);
        WriteAll(broken, longer);
        expectRefused(broken);
        std::vector<uint8_t> otherVersion = dump;
        // Copied from the intact dump, not the longer one, so this header byte is the only
        // difference.
        otherVersion[4] = 9;
        WriteAll(broken, otherVersion);
        expectRefused(broken);
    }
    SECTION("another world's dump")
    {
        PhysicsWorkspace other;
        BuildBoxColumns(*other.scene, 11);
        const std::string foreign = ScratchFile("eleven.physicsState");
        REQUIRE(other.world->DumpWorldState(foreign));
        expectRefused(foreign);

        // Same count of bodies, other shapes.
        PhysicsWorkspace spheres;
        // Eleven balls without a ground equal the ten cubes plus ground of w, so a count of bodies
        // alone cannot tell the dumps apart.
        for (int i = 0; i < 11; ++i)
        {
            auto go = MakePlaced("ball", qx::Vector3(float(i) * 2.0f, 1.0f, 0.0f));
            AddSphere(go, 0.5f);
            AddBody(go);
            spheres.scene->AddGameObject(go);
        }
        const std::string balls = ScratchFile("balls.physicsState");
        REQUIRE(spheres.world->DumpWorldState(balls));
        expectRefused(balls);
    }
    SECTION("a first body whose basis is not a rotation")
    {
        // The basis starts after the 12-byte header and the body's id, shape type and mass.
        const size_t basisAt = 12 + 12;
        // Nine floats replace bytes 24 to 59 and the length stays right. A mirror has
        // perpendicular unit axes but determinant -1, and the shear has determinant 1 but slanted
        // axes, so neither test is enough alone.
        const struct
        {
            const char* what;
            float basis[9];
        } bases[] = {
            {"1e30 times the identity", {1e30f, 0, 0, 0, 1e30f, 0, 0, 0, 1e30f}},
            {"twice the identity", {2, 0, 0, 0, 2, 0, 0, 0, 2}},
            {"a mirror", {-1, 0, 0, 0, 1, 0, 0, 0, 1}},
            {"a shear", {1, 0.5f, 0, 0, 1, 0, 0, 0, 1}},
            {"zeros", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        };
        for (const auto& b : bases)
        {
            INFO(b.what);
            std::vector<uint8_t> damaged = dump;
            std::memcpy(damaged.data() + basisAt, b.basis, sizeof(b.basis));
            WriteAll(broken, damaged);
            qxtest::LogCapture log;
            CHECK_FALSE(w.world->LoadWorldState(broken));
            // Matches the reason instead of the file name: the refusal must come from the basis,
            // not from a header or length check.
            CHECK(log.Count(LogLevel::Error, "damaged body state") == 1);
            CHECK(Poses(bodies) == before);
        }
        // A quarter turn about y, as a dump of a turned body holds it, is restored.
        std::vector<uint8_t> turned = dump;
        // The counterpart to the cases above: perpendicular unit axes and determinant 1, written
        // at the same offset, must load. No pose is compared because this load does change the
        // world.
        const float quarter[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
        std::memcpy(turned.data() + basisAt, quarter, sizeof(quarter));
        WriteAll(broken, turned);
        CHECK(w.world->LoadWorldState(broken));
    }
    SECTION("a file that cannot be opened")
    {
        expectRefused(ScratchFile("no such dump.physicsState"));
    }
}
