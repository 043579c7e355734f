// The instanced mesh renderer on the Recording device: handles, the handle counter, bounds of
// a scaled and off-centre mesh sphere, culling, instance records and strides, state words, the
// record uniform, and its lifetime on the scene's list.

#include <catch2/catch.hpp>

#include "../render/ShaderAssetTestSupport.h"
#include "MeshDrawingTestSupport.h"
#include "TestLogCapture.h"

#include "math/Matrix4.h"
#include "mesh/InstancedMeshRenderer.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace shader_asset_test;

namespace
{
using Instance = InstancedMeshRenderer::InstanceInfo;

// Rows of a 3x4 affine matrix: the scale sits on the diagonal and the translation in w, so the
// translation itself is not scaled. x is thus the fourth float of the first row, which the culling
// test reads back from the uploaded bytes.
qx::AffineTransform At(float x, float y, float z, float scale = 1.0f)
{
    qx::AffineTransform t;
    t.data_[0] = qx::Vector4(scale, 0.0f, 0.0f, x);
    t.data_[1] = qx::Vector4(0.0f, scale, 0.0f, y);
    t.data_[2] = qx::Vector4(0.0f, 0.0f, scale, z);
    return t;
}

/// A transform turning 90 degrees about y (x goes to -z) with a scale, at a translation.
qx::AffineTransform TurnedAt(float x, float y, float z, float scale)
{
    qx::AffineTransform t;
    // Row 0 yields scale * z + x and row 2 yields -scale * x + z, so with scale 2 the point (2, 0,
    // 0) lands 4 below the translation on z.
    t.data_[0] = qx::Vector4(0.0f, 0.0f, scale, x);
    t.data_[1] = qx::Vector4(0.0f, scale, 0.0f, y);
    t.data_[2] = qx::Vector4(-scale, 0.0f, 0.0f, z);
    return t;
}

// Carries the tag twice, as translation x and as the red channel, so a test can tell which
// instance it holds after the array was reordered. Small integers are exact in a float, which is
// why the tests compare them with ==.
Instance Tagged(int tag)
{
    return Instance(At(float(tag), 0.0f, 0.0f), Color(float(tag), 0.0f, 0.0f, 1.0f));
}


/// A mesh of five triangles, one per level of detail, with a sphere at (0, 0, 10) of radius 1.
std::shared_ptr<Mesh> LodMesh()
{
    std::vector<RawVertexData> vertices(3);
    vertices[0].pos = qx::Vector3(-0.5f, -0.5f, 0.0f);
    vertices[1].pos = qx::Vector3(0.5f, -0.5f, 0.0f);
    vertices[2].pos = qx::Vector3(0.0f, 0.5f, 0.0f);
    // The levels share the same three vertices and differ in where their indices start, so a
    // recorded draw's firstIndex tells which level was picked.
    std::vector<uint32_t> indices;
    for (int lod = 0; lod < Mesh::NUM_LODS; ++lod)
        indices.insert(indices.end(), {0u, 1u, 2u});
    std::shared_ptr<Mesh> mesh = Mesh::CreateFromRaw(vertices, indices);
    // Level n covers the indices from 3n to 3n + 2: level 0 starts at 0 and level 4 at 12, the two
    // values the draw tests look for.
    for (int lod = 0; lod < Mesh::NUM_LODS; ++lod)
    {
        mesh->indexBufferLodsStart[size_t(lod)] = uint32_t(lod * 3);
        mesh->indexBufferLodsSize[size_t(lod)] = 3;
    }
    // Set by hand, far from the triangles, so that culling by an instance's translation alone
    // gives a different answer from culling by its transformed sphere.
    mesh->boundingSphere = Sphere(qx::Vector3(0.0f, 0.0f, 10.0f), 1.0f);
    return mesh;
}

/// A camera at the origin looking along +z, 60 degrees wide, from 0.1 to 100.
ManualCamera ForwardCamera()
{
    ManualCamera camera;
    float projection[16];
    gfx::mtxProj(projection, 60.0f, 1.0f, 0.1f, 100.0f, true);
    camera.projectionMatrix = qx::Matrix4(projection);
    camera.viewMatrix = qx::Matrix4::Identity();
    // Called once both matrices are in place. The square size agrees with the aspect ratio of 1
    // above and with the view rectangle used in DrawOnce.
    camera.OnBeforeRender({64, 64});
    return camera;
}

/// The Recording device, a compiled instancing shader, a material and a scene.
struct Fixture
{
    // Declared first and therefore destroyed last: the workspace, scene, material and mesh below
    // are all released while the device still exists. Keep it at the top.
    Device device;
    ShaderWorkspace workspace{"instanced"};
    scene_tests::RegistryScope registry;
    std::shared_ptr<Scene> scene = scene_tests::MakeScene();
    std::shared_ptr<Material> material = std::make_shared<Material>();
    std::shared_ptr<Mesh> mesh;

    Fixture()
    {
        REQUIRE(device.ok);
        workspace.WriteGame("instanced.vs", mesh_drawing_tests::InstanceColorVs());
        workspace.WriteGame("instanced.fs", mesh_drawing_tests::InstanceColorFs());
        workspace.WriteGame("instanced.asset", ShaderAssetText("instanced.vs", "instanced.fs"));
        material->shader = workspace.Load("instanced.asset");
        REQUIRE(material->shader);
        // Checked up front, because a draw without a usable program would make the later checks on
        // recorded draws fail for an unrelated reason.
        REQUIRE(gfx::isValid(material->shader->GetProgram(0)));
        mesh = LodMesh();
    }
    ~Fixture()
    {
        // The scene is null when a test has already terminated and released it, as the section on
        // Term after the scene is gone does.
        if (scene)
            scene->Term();
    }

    /// Draws renderer into view 1 and returns the frame's draws of that view.
    std::vector<gfx::RecordedDraw> DrawOnce(InstancedMeshRenderer& renderer, const ICamera& camera, bool writeRGB = true)
    {
        gfx::setViewRect(1, 0, 0, 64, 64);
        // Touching the view puts it in the frame even when the renderer submits nothing. The touch
        // is not expected among the recorded draws: callers count exactly one draw, or none.
        gfx::touch(1);
        renderer.Draw(1, camera, nullptr, RenderDebugDrawType::None, writeRGB, false);
        // Ends the frame, and the recording is read after that. Anything else submitted since the
        // previous frame call would land in the same recording.
        gfx::frame();
        const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
        REQUIRE(frame);
        for (const gfx::RecordedView& view : frame->views)
            if (view.id == 1)
                return view.draws;
        // A view that was not recorded gives the same result as a view without draws.
        return {};
    }
};

uint16_t LiveDynamicBuffers()
{
    // Runs a frame first, so that buffers created or destroyed since the last one are reflected in
    // the count. Calling this therefore also ends whatever frame is being built.
    gfx::frame();
    return gfx::getStats()->numDynamicVertexBuffers;
}

// The result points into draw.uniforms, so it must not outlive the draw. It is null when the draw
// carries no uniform of that name, hence the REQUIRE at the callers.
const gfx::RecordedUniform* FindUniform(const gfx::RecordedDraw& draw, const std::string& name)
{
    for (const gfx::RecordedUniform& u : draw.uniforms)
        if (u.name == name)
            return &u;
    return nullptr;
}
} // namespace

// Instances are packed in one array, with two tables beside it: instancesIndices maps a handle to
// its position and instancesIndices2 maps a position back to its handle. Removal fills the gap
// with the last instance, so positions change while handles must not. The test keeps its own list
// of live handles and compares the tables with it after each removal.
TEST_CASE("Instance handles stay with their instances through swap-removals", "[animation]")
{
    struct Case
    {
        const char* what;
        int count;
        // Handles, not positions, in the order they are removed.
        std::vector<int> removals;
    };
    // The last case traced by the handles in position order: 0 1 2 3 4; removing 2 moves 4 into
    // its place, giving 0 1 4 3; removing 0 moves 3 to the front, giving 3 1 4; handle 4 is now
    // last and just drops off, leaving 3 1; then 1 and 3 go.
    const std::vector<Case> cases = {
        {"the first of four", 4, {0}},
        {"one from the middle", 4, {1}},
        {"the last", 4, {3}},
        {"the only instance", 1, {0}},
        {"middle, then first, then last, then the rest", 5, {2, 0, 4, 1, 3}},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        InstancedMeshRenderer renderer;
        std::vector<int> live;
        for (int i = 0; i < c.count; ++i)
        {
            // Starts at a value that is no handle, so the check below also proves that the call
            // wrote it. A new renderer counts its handles from 0.
            int32_t handle = -1;
            renderer.EmplaceBackOutIndex(handle, Tagged(i));
            CHECK(handle == i);
            live.push_back(handle);
        }
        for (int removed : c.removals)
        {
            // These three values are read before the removal because RemoveInstance rewrites both
            // tables.
            const size_t lastPosition = renderer.instances.size() - 1;
            const int lastHandle = renderer.instancesIndices2[int32_t(lastPosition)];
            const int position = renderer.instancesIndices[removed];
            renderer.RemoveInstance(removed);
            live.erase(std::find(live.begin(), live.end(), removed));
            CHECK_FALSE(renderer.IsLiveHandle(removed));
            REQUIRE(renderer.instances.size() == live.size());
            // When the removed instance was itself the last, nothing moved and its handle has no
            // position left to look up.
            if (lastHandle != removed)
                CHECK(renderer.instancesIndices[lastHandle] == position); // the former last took its place
            for (int h : live)
            {
                // The tag in the red channel shows that the handle still reaches the instance it
                // was given for; the next check shows that the two tables are inverses of each
                // other.
                CHECK(renderer.GetInstanceByIndex(h).color.r == float(h));
                CHECK(renderer.instancesIndices2[renderer.instancesIndices[h]] == h);
            }
        }
    }
}

TEST_CASE("The handle counter after Clear and SetInstances, and handles that are not live", "[animation]")
{
    InstancedMeshRenderer renderer;
    int32_t handle = -1;
    for (int i = 0; i < 3; ++i)
        renderer.EmplaceBackOutIndex(handle, Tagged(i));
    // Clear empties the array but lets the counter run on: after handles 0, 1 and 2 the next one
    // is 3, so a handle kept from before cannot reach a new instance.
    renderer.Clear();
    CHECK(renderer.instances.empty());
    renderer.EmplaceBackOutIndex(handle, Tagged(7));
    CHECK(handle == 3);
    CHECK(renderer.GetInstanceByIndex(3).color.r == 7.0f);

    // SetInstances, unlike Clear, restarts the counter. The instance added next gets handle 0
    // although it stands at position 2, behind the two set in bulk, so a handle must not be taken
    // for a position.
    renderer.SetInstances({Tagged(1), Tagged(2)});
    CHECK(renderer.instances.size() == 2);
    renderer.EmplaceBackOutIndex(handle, Tagged(9));
    CHECK(handle == 0);
    CHECK(renderer.GetInstanceByIndex(0).color.r == 9.0f);
    CHECK(renderer.instances.size() == 3);

    qxtest::LogCapture log;
    // A copy to compare with afterwards: calls with a handle that is not live must leave the
    // stored instances untouched.
    const std::vector<Instance> before = renderer.instances;
    renderer.RemoveInstance(42);
    renderer.SetInstanceByIndex(42, Tagged(5));
    // For a handle that is not live this returns a reference to a scratch instance instead of
    // failing, so writing through it changes no stored instance.
    Instance& scratch = renderer.GetInstanceByIndex(-1);
    scratch.color.r = 100.0f;
    CHECK(renderer.GetInstanceByIndex(42).color.r == 1.0f); // the scratch starts white each time
    // One error for each bad call: the removal, the set, and the two gets with -1 and 42.
    CHECK(log.Count(LogLevel::Error, "is not the handle of an instance") == 4);
    REQUIRE(renderer.instances.size() == before.size());
    for (size_t i = 0; i < before.size(); ++i)
        CHECK(std::memcmp(&renderer.instances[i], &before[i], sizeof(Instance)) == 0);
}

TEST_CASE("Bounds hold the mesh sphere under each instance's transform", "[animation]")
{
    InstancedMeshRenderer renderer;
    CHECK(renderer.ComputeBoundingSphere().radius == 0.0f);
    renderer.mesh = std::make_shared<Mesh>();
    renderer.mesh->boundingSphere = Sphere(qx::Vector3(2.0f, 0.0f, 0.0f), 1.0f);
    renderer.mesh->aabb = AABB(qx::Vector3(1.0f, -1.0f, -1.0f), qx::Vector3(3.0f, 1.0f, 1.0f));
    // A mesh without instances gives a zero sphere at the origin, not the mesh's own sphere at x =
    // 2.
    Sphere s = renderer.ComputeBoundingSphere();
    CHECK(s.radius == 0.0f);
    CHECK(s.pos.x == 0.0f);

    int32_t handle;
    renderer.EmplaceBackOutIndex(handle, Instance(At(0.0f, 0.0f, 20.0f, 3.0f), Color()));
    s = renderer.ComputeBoundingSphere();
    // The mesh centre is scaled before it is translated: 2 * 3 + 0 = 6 on x, 0 * 3 + 20 = 20 on z,
    // and the radius is 1 * 3.
    CHECK(s.pos.x == Approx(6.0f));
    CHECK(s.pos.z == Approx(20.0f));
    CHECK(s.radius == Approx(3.0f));
    // Turned: the centre offset (2, 0, 0) goes to (0, 0, -2) times the scale.
    renderer.SetInstanceByIndex(handle, Instance(TurnedAt(1.0f, 0.0f, 0.0f, 2.0f), Color()));
    s = renderer.ComputeBoundingSphere();
    CHECK(s.pos.x == Approx(1.0f));
    CHECK(s.pos.z == Approx(-4.0f));
    CHECK(s.radius == Approx(2.0f));
    // A non-uniform scale counts its largest axis.
    qx::AffineTransform stretched = At(0.0f, 0.0f, 0.0f);
    // Stretches y alone; x and z keep a scale of 1, so the radius becomes 1 * 5.
    stretched.data_[1].y = 5.0f;
    renderer.SetInstanceByIndex(handle, Instance(stretched, Color()));
    CHECK(renderer.ComputeBoundingSphere().radius == Approx(5.0f));

    // Two instances: the combined sphere holds both.
    renderer.SetInstanceByIndex(handle, Instance(At(0.0f, 0.0f, 0.0f), Color()));
    // The spheres now sit at x = 2 and x = -8 with radius 1, spanning -9 to 3 on x; that gives the
    // centre -3 and the radius 6 expected below.
    renderer.EmplaceBackOutIndex(handle, Instance(At(-10.0f, 0.0f, 0.0f), Color()));
    s = renderer.ComputeBoundingSphere();
    CHECK(s.pos.x == Approx(-3.0f));
    CHECK(s.radius == Approx(6.0f));

    // The mesh box covers x from 1 to 3; the second instance moves it to -9 to -7, and the union
    // runs from -9 to 3. On y and z both instances keep -1 to 1.
    AABB box;
    renderer.ExpandBoundingBox(box);
    CHECK(box.min.x == Approx(-9.0f));
    CHECK(box.max.x == Approx(3.0f));
    CHECK(box.min.y == Approx(-1.0f));
    CHECK(box.max.z == Approx(1.0f));
}

TEST_CASE("State words of instanced draws", "[animation]")
{
    struct Row
    {
        bool writeRGB;
        bool blending;
        RenderDebugDrawType debug;
        uint64_t state;
    };
    // Whole literal words, so a change to any flag shows up here. Turning writeRGB off clears the
    // lowest hex digit and nothing else, and the Overdraw debug view gives the blended word even
    // for a material that does not blend.
    const std::vector<Row> rows = {
        {true, false, RenderDebugDrawType::None, 0x000000600000002Full},
        {false, false, RenderDebugDrawType::None, 0x0000006000000020ull},
        {true, true, RenderDebugDrawType::None, 0x000000200656502Full},
        {false, true, RenderDebugDrawType::Albedo, 0x0000002006565020ull},
        {true, false, RenderDebugDrawType::Overdraw, 0x000000200656502Full},
    };
    for (const Row& row : rows)
    {
        INFO("writeRGB " << row.writeRGB << " blending " << row.blending << " debug " << int(row.debug));
        CHECK(InstancedMeshRenderer::StateFor(row.writeRGB, row.blending, row.debug) == row.state);
    }
}

TEST_CASE("Instanced draws: strides, records, the record uniform and the submit", "[animation]")
{
    Fixture f;
    const ManualCamera camera = ForwardCamera();
    struct Case
    {
        bool hasTransform;
        bool hasColor;
        uint16_t stride;
    };
    // A transform is three rows of four floats, 48 bytes, and a colour four floats, 16 bytes; a
    // record with both takes 48 + 16 = 64.
    const std::vector<Case> cases = {{true, false, 48}, {false, true, 16}, {true, true, 64}};
    for (const Case& c : cases)
    {
        INFO("transform " << c.hasTransform << " colour " << c.hasColor);
        InstancedMeshRenderer renderer(f.material, f.mesh);
        // The two flags choose what a record holds, and the test sets them before Init.
        renderer.hasTransform = c.hasTransform;
        renderer.hasColor = c.hasColor;
        renderer.Init(f.scene);
        int32_t handle;
        renderer.EmplaceBackOutIndex(handle, Instance(At(1.0f, 2.0f, 3.0f), Color(0.25f, 0.5f, 0.75f, 1.0f)));
        renderer.EmplaceBackOutIndex(handle, Instance(At(4.0f, 5.0f, 6.0f, 2.0f), Color(1.0f, 0.0f, 0.0f, 0.5f)));
        const std::vector<gfx::RecordedDraw> draws = f.DrawOnce(renderer, camera);
        REQUIRE(draws.size() == 1);
        const gfx::RecordedDraw& draw = draws[0];
        CHECK(draw.drawn);
        CHECK(draw.numInstances == 2);
        CHECK(draw.instanceStride == c.stride);
        CHECK(draw.instanceStart == 0);
        CHECK(draw.program.idx == f.material->shader->GetProgram(0).idx);
        CHECK(draw.state == InstancedMeshRenderer::StateFor(true, false, RenderDebugDrawType::None));
        CHECK(draw.firstIndex == 12); // LOD 4 without culling
        CHECK(draw.numIndices == 3);

        // The uploaded records, back to back.
        std::vector<float> expected;
        // Rebuilds by hand the expected layout: per instance the three transform rows, translation
        // in w, followed by the colour, each part present just when its flag is set.
        for (const Instance& instance : renderer.instances)
        {
            if (c.hasTransform)
                for (int r = 0; r < 3; ++r)
                    expected.insert(expected.end(), {instance.transform.data_[r].x, instance.transform.data_[r].y, instance.transform.data_[r].z,
                                                     instance.transform.data_[r].w});
            if (c.hasColor)
                expected.insert(expected.end(), {instance.color.r, instance.color.g, instance.color.b, instance.color.a});
        }
        // Checked before the copy, so that the float comparison below covers exactly two records.
        REQUIRE(draw.instanceBytes.size() == size_t(2) * c.stride);
        std::vector<float> uploaded(draw.instanceBytes.size() / sizeof(float));
        std::memcpy(uploaded.data(), draw.instanceBytes.data(), draw.instanceBytes.size());
        CHECK(uploaded == expected);
        CHECK(renderer.indexedVertexBufferMemory == draw.instanceBytes); // the staging copy is kept for the next draw

        const gfx::RecordedUniform* record = FindUniform(draw, InstancedMeshRenderer::kRecordUniformName);
        REQUIRE(record);
        // The first two components repeat the transform and colour flags. The third is 1 in an
        // instanced draw, while a plain mesh draw with the same program is expected to carry four
        // zeros.
        CHECK(record->values == std::vector<float>{c.hasTransform ? 1.0f : 0.0f, c.hasColor ? 1.0f : 0.0f, 1.0f, 0.0f});
        renderer.Term();
    }
}

TEST_CASE("Instanced draws that submit nothing", "[animation]")
{
    Fixture f;
    const ManualCamera camera = ForwardCamera();
    struct Case
    {
        const char* what;
        // Applied after Init and after one instance was added, so the renderer could draw but for
        // the one thing the case takes away.
        std::function<void(InstancedMeshRenderer&)> change;
    };
    const std::vector<Case> cases = {
        {"no instance", [](InstancedMeshRenderer& r) { r.Clear(); }},
        {"no mesh", [](InstancedMeshRenderer& r) { r.mesh = nullptr; }},
        {"no material", [](InstancedMeshRenderer& r) { r.material = nullptr; }},
        {"a material without a shader", [](InstancedMeshRenderer& r) { r.material = std::make_shared<Material>(); }},
        {"not initialised", [](InstancedMeshRenderer& r) { r.Term(); }},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        InstancedMeshRenderer renderer(f.material, f.mesh);
        renderer.Init(f.scene);
        int32_t handle;
        renderer.EmplaceBackOutIndex(handle, Instance(At(0.0f, 0.0f, 0.0f), Color()));
        c.change(renderer);
        CHECK(f.DrawOnce(renderer, camera).empty());
        // The staging bytes survive a successful draw, so this check needs the new renderer built
        // for each case. Being empty here, they show that Draw gave up before packing any record.
        CHECK(renderer.indexedVertexBufferMemory.empty()); // the buffer was not updated
    }
}

TEST_CASE("Frustum culling of instanced renderers with a scaled, off-centre mesh sphere", "[animation]")
{
    Fixture f;
    const ManualCamera camera = ForwardCamera();
    // The mesh sphere sits 10 ahead of each instance; scaled by 2 it is 20 ahead, radius 2.
    struct Case
    {
        const char* what;
        std::vector<qx::Vector3> translations;
        // In the order the instances were added, because the survivors are packed to the front of
        // the upload without reordering.
        std::vector<float> drawnX; // translations x of the instances submitted
        uint32_t firstIndex;
    };
    // Adding 20 to each z gives the sphere centres. First case: -20 and -15, both behind the
    // camera. Second: (0, 0, 10) is seen, but (300, 0, 10) is far beyond the half width of about
    // 5.8 at that depth, so their combined sphere is only partly inside. Third: x = -1 and 1 at
    // depth 20, where the half width is about 11.5, so the combined sphere of radius 3 fits
    // wholly.
    const std::vector<Case> cases = {
        {"wholly outside: every sphere is behind the camera", {{0, 0, -40}, {3, 0, -35}}, {}, 0},
        // The first instance stands behind the camera but its sphere is 10 ahead; the second is far to the side.
        {"straddling: only the instances whose own spheres are seen, at the finest LOD", {{0, 0, -10}, {300, 0, -10}}, {0}, 0},
        {"wholly inside: all instances at LOD 4", {{-1, 0, 0}, {1, 0, 0}}, {-1, 1}, 12},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        InstancedMeshRenderer renderer(f.material, f.mesh);
        renderer.SetFrustumCullingEnabled(true);
        renderer.Init(f.scene);
        int32_t handle;
        for (const qx::Vector3& t : c.translations)
            renderer.EmplaceBackOutIndex(handle, Instance(At(t.x, t.y, t.z, 2.0f), Color()));
        const std::vector<gfx::RecordedDraw> draws = f.DrawOnce(renderer, camera);
        // firstIndex means nothing for a case that draws nothing. Skipping Term is fine here,
        // since the renderer's destructor also takes it off the scene's list.
        if (c.drawnX.empty())
        {
            CHECK(draws.empty());
            continue;
        }
        REQUIRE(draws.size() == 1);
        CHECK(draws[0].numInstances == c.drawnX.size());
        CHECK(draws[0].firstIndex == c.firstIndex);
        // 48 bytes per record, as the renderer uploads transforms without colours unless hasColor
        // is set.
        REQUIRE(draws[0].instanceBytes.size() == c.drawnX.size() * 48);
        for (size_t i = 0; i < c.drawnX.size(); ++i)
        {
            float x;
            // Skips the three scale and rotation floats of the first row, 3 * 4 = 12 bytes, to
            // reach its translation x.
            std::memcpy(&x, draws[0].instanceBytes.data() + i * 48 + 12, sizeof(float));
            CHECK(x == c.drawnX[i]);
        }
        CHECK(renderer.isBoundingSphereValid);
        renderer.Term();
    }
}

TEST_CASE("Instanced renderers on the scene's list: Term, copies and the component", "[animation]")
{
    Fixture f;
    // Taken before the renderers exist, so the later counts are relative to whatever the fixture
    // itself created.
    const uint16_t buffersBefore = LiveDynamicBuffers();
    // Held by pointer so that a section can destroy it in the middle of the test.
    auto renderer = std::make_unique<InstancedMeshRenderer>(f.material, f.mesh);
    InstancedMeshRenderer other(f.material, f.mesh);
    // Initialised before the other one although declared after it: the list follows the order of
    // the Init calls, and each Init creates one dynamic vertex buffer.
    other.Init(f.scene);
    renderer->Init(f.scene);
    CHECK(f.scene->enabledInstancedMeshRenderers == std::vector<InstancedMeshRenderer*>{&other, renderer.get()});
    CHECK(LiveDynamicBuffers() == buffersBefore + 2);

    SECTION("Term twice destroys once and leaves the list by swap")
    {
        qxtest::LogCapture log;
        // This one stands first in the list, so the last entry is swapped into its place. The
        // second Term below must find nothing left to do and log no error.
        other.Term();
        CHECK(f.scene->enabledInstancedMeshRenderers == std::vector<InstancedMeshRenderer*>{renderer.get()});
        CHECK(LiveDynamicBuffers() == buffersBefore + 1);
        other.Term();
        CHECK(LiveDynamicBuffers() == buffersBefore + 1);
        CHECK(f.scene->enabledInstancedMeshRenderers == std::vector<InstancedMeshRenderer*>{renderer.get()});
        CHECK(log.Count(LogLevel::Error) == 0);
    }
    SECTION("a copy keeps the instances but is idle; the destructor leaves the list")
    {
        int32_t handle;
        renderer->EmplaceBackOutIndex(handle, Tagged(3));
        // The copy takes the instances and the handle tables, so the same handle works on it, but
        // neither the scene, a buffer nor a place on the list.
        InstancedMeshRenderer copy(*renderer);
        CHECK_FALSE(copy.IsInitialized());
        CHECK(copy.scene.expired());
        REQUIRE(copy.instances.size() == 1);
        CHECK(copy.GetInstanceByIndex(handle).color.r == 3.0f);
        InstancedMeshRenderer assigned;
        // Brings the list to three entries; the assignment has to take this one off again, which
        // is why two are expected afterwards.
        assigned.Init(f.scene);
        assigned = *renderer; // terms what it was, then copies
        CHECK_FALSE(assigned.IsInitialized());
        CHECK(f.scene->enabledInstancedMeshRenderers.size() == 2);
        // Destroyed without a call to Term. Just the buffer of the other renderer remains, as
        // neither the copy nor the assigned one owns any.
        renderer.reset();
        CHECK(f.scene->enabledInstancedMeshRenderers == std::vector<InstancedMeshRenderer*>{&other});
        CHECK(LiveDynamicBuffers() == buffersBefore + 1);
    }
    SECTION("Term after the scene is gone destroys the buffer and touches no list")
    {
        f.scene->Term();
        f.scene.reset();
        // Counted once the scene is gone, so the difference of 2 comes from the two Term calls
        // alone, whatever ending the scene released.
        const uint16_t withoutScene = LiveDynamicBuffers();
        other.Term();
        renderer->Term();
        CHECK(LiveDynamicBuffers() == withoutScene - 2);
    }
    SECTION("the component initialises its renderer while enabled")
    {
        auto go = scene_tests::MakeObject("instances");
        auto component = go->AddComponent<InstancedMeshRendererComponent>();
        // Adding the object to the scene starts its enabled component, whose renderer joins the
        // end of the list behind the two from the set-up. Disabling the component terminates that
        // renderer again.
        f.scene->AddGameObject(go);
        CHECK(f.scene->enabledInstancedMeshRenderers.size() == 3);
        CHECK(f.scene->enabledInstancedMeshRenderers.back() == &component->renderer);
        CHECK(component->renderer.IsInitialized());
        component->SetEnabled(false);
        CHECK(f.scene->enabledInstancedMeshRenderers.size() == 2);
        CHECK_FALSE(component->renderer.IsInitialized());
        CHECK(std::string(InstancedMeshRendererComponent::TypeOf()->GetName()) == "InstancedMeshRendererComponent");
        CHECK(InstancedMeshRendererComponent::TypeOf()->fields.size() == 0);
    }
}

TEST_CASE("A material draw after a coloured instanced draw reads the mesh renderers' record", "[animation]")
{
    Fixture f;
    Render render; // the uniform cache of the running render system
    const ManualCamera camera = ForwardCamera();
    InstancedMeshRenderer renderer(f.material, f.mesh);
    renderer.hasColor = true;
    renderer.Init(f.scene);
    int32_t handle;
    renderer.EmplaceBackOutIndex(handle, Instance(At(0.0f, 0.0f, 0.0f), Color(0.0f, 1.0f, 0.0f, 1.0f)));

    gfx::setViewRect(1, 0, 0, 64, 64);
    // Called directly and not through DrawOnce, which would end the frame: both draws have to be
    // in one frame to show whether the first one's record carries over into the second.
    renderer.Draw(1, camera, nullptr, RenderDebugDrawType::None, true, false);
    // What mesh drawing submits next with the same program: the material, then the mesh.
    Render::ApplyMaterialProperties(f.material.get(), false, false);
    // Binds level 0. The material and the mesh are both set before the submit, which turns what is
    // bound into the second draw.
    f.mesh->SetToBgfx(0);
    gfx::submit(1, f.material->shader->GetProgram(0));
    gfx::frame();
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame);
    const gfx::RecordedView* view = nullptr;
    for (const gfx::RecordedView& v : frame->views)
        if (v.id == 1)
            view = &v;
    REQUIRE(view);
    REQUIRE(view->draws.size() == 2);
    const gfx::RecordedUniform* instanced = FindUniform(view->draws[0], InstancedMeshRenderer::kRecordUniformName);
    const gfx::RecordedUniform* mesh = FindUniform(view->draws[1], InstancedMeshRenderer::kRecordUniformName);
    REQUIRE(instanced);
    REQUIRE(mesh);
    CHECK(instanced->values == std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f});
    // Without a reset by the material's properties the second draw could keep the 1, 1, 1, 0 of
    // the instanced draw, and the shared program would then expect instance data that a plain mesh
    // does not supply.
    CHECK(mesh->values == std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f});
    renderer.Term();
}

TEST_CASE("VertexLayoutSystem installs the instanced renderers' answers to mesh drawing while it runs", "[animation]")
{
    // Requires that no VertexLayoutSystem is running from an earlier test; otherwise the check
    // after Init would prove nothing.
    REQUIRE(RenderInstancedMeshes::Get() == nullptr);
    {
        VertexLayoutSystem system;
        REQUIRE(system.Init());
        CHECK(RenderInstancedMeshes::Get() == &instanced_mesh_render::Access());
        // Not initialised on purpose: asking about shadows and bounds needs neither a scene nor a
        // buffer.
        InstancedMeshRenderer renderer;
        renderer.SetCastShadowsEnabled(false);
        CHECK_FALSE(RenderInstancedMeshes::Get()->CastsShadows(renderer));
        renderer.mesh = std::make_shared<Mesh>();
        renderer.mesh->aabb = AABB(qx::Vector3(-1.0f, -1.0f, -1.0f), qx::Vector3(1.0f, 1.0f, 1.0f));
        int32_t handle;
        renderer.EmplaceBackOutIndex(handle, Instance(At(10.0f, 0.0f, 0.0f), Color()));
        AABB box;
        RenderInstancedMeshes::Get()->ExpandBoundingBox(renderer, box);
        // The mesh box reaches x = 1 and the instance moves it by 10.
        CHECK(box.max.x == Approx(11.0f));
        system.Term();
        CHECK(RenderInstancedMeshes::Get() == nullptr);
    }
}

TEST_CASE("Instanced draws into multisampled targets carry the multisample bit, others do not", "[animation]")
{
    Fixture f;
    // A renderer that was not started: its main render data is the one the draws go into.
    Render render;
    // Constructing the object is enough to make it the current one, which the draws below depend
    // on.
    REQUIRE(Render::Get() == &render);
    InstancedMeshRenderer renderer(f.material, f.mesh);
    renderer.Init(f.scene);
    int32_t handle;
    renderer.EmplaceBackOutIndex(handle, Instance(At(1.0f, 2.0f, 3.0f), Color(1.0f, 1.0f, 1.0f, 1.0f)));
    for (MsaaType msaa : {MsaaType::None, MsaaType::x4, MsaaType::x16})
    {
        INFO("MSAA " << int(msaa));
        // Changed between draws without a new Init, so the state has to be worked out anew for
        // each draw.
        render.m_renderData.msaa = msaa;
        const std::vector<gfx::RecordedDraw> draws = f.DrawOnce(renderer, ForwardCamera());
        REQUIRE(draws.size() == 1);
        CHECK(((draws[0].state & gfx::GFX_STATE_MSAA) != 0) == (msaa != MsaaType::None));
        // With the multisample bit masked out, the rest must equal the plain state word: StateFor
        // leaves that bit to the draw.
        CHECK((draws[0].state & ~gfx::GFX_STATE_MSAA) == InstancedMeshRenderer::StateFor(true, false, RenderDebugDrawType::None));
    }
    renderer.Term();
}
