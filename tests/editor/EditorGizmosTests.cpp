// The debug drawing of the selection, read back from the debug-draw queue: a point light's two
// range spheres and never a bounding box, a spot light's three cones, a mesh's box and sphere as
// the debug-draw flags ask.

#include "EditorViewsTestSupport.h"
#include "physics/MeshPhysicsTestSupport.h"

#include "lighting/Light.h"
#include "mesh/Material.h"
#include "mesh/MeshRenderer.h"
#include "render/Dbg.h"

using namespace editor_tests;

namespace
{
/// The queue the current scene's debug drawing goes to, emptied.
SceneDbgInstance& EmptyQueueOf(const std::shared_ptr<Scene>& scene)
{
    // The current scene is chosen first because currentInstance is what the code reads right after
    // it. The reference returned is to that shared queue, not a copy, so a later call empties what
    // an earlier caller still holds.
    Dbg::SetCurrentScene(scene);
    REQUIRE(Dbg::currentInstance);
    Dbg::currentInstance->Clear();
    return *Dbg::currentInstance;
}
} // namespace

// Catch runs the body anew for each section, so each one gets its own editor run, objects and
// flags, and nothing drawn in one is counted in another.
TEST_CASE("The selection's debug drawing: light ranges instead of bounds, bounds by the flags", "[editor]")
{
    EditorRun run("gizmos-selected");
    run.StartWithScene();
    EditorUIImpl& ui = RunningUI();
    const std::shared_ptr<Scene> scene = run.CurrentScene();
    REQUIRE(scene->IsInEditMode());
    // The flags are set through free functions and not on the run, so the old value is kept here
    // and written back after the section.
    const uint64_t flagsBefore = GetDebugDrawFlags();
    constexpr uint64_t kSpheres = 1u << int(DebugDrawOptions::BoundingSpheres);
    constexpr uint64_t kBoxes = 1u << int(DebugDrawOptions::BoundingBoxes);

    auto lamp = MakeObject("lamp", {1.0f, 2.0f, 3.0f});
    auto point = lamp->AddComponent<PointLight>();
    point->innerRadius = 0.5f;
    point->radius = 4.0f;
    auto spotObject = MakeObject("spot", {0.0f, 0.0f, 0.0f});
    auto spot = spotObject->AddComponent<SpotLight>();
    spot->radius = 10.0f;
    spot->innerRadius = 2.0f;
    // Both angles are full openings in degrees: the expected sizes below use their halves, 45 and
    // 30.
    spot->outerAngle = 90.0f;
    spot->innerAngle = 60.0f;
    auto cube = MakeObject("cube", {0.0f, 0.0f, 5.0f});
    auto renderer = cube->AddComponent<MeshRenderer>();
    renderer->mesh = physics_tests::MakeCubeMesh("cube");
    renderer->mesh->boundingSphere = Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.87f);
    renderer->material = std::make_shared<Material>();
    for (const auto& go : {lamp, spotObject, cube})
        scene->AddGameObject(go);
    run.Frame();

    SECTION("a point light: two spheres at its position, no bounds whatever the flags")
    {
        for (const uint64_t flags : {uint64_t(0), kSpheres | kBoxes})
        {
            SetDebugDrawFlags(flags);
            // Emptied right before the draw, so that the counts hold neither the frame run above
            // nor the previous pass of the loop.
            SceneDbgInstance& queue = EmptyQueueOf(scene);
            ui.DrawGizmosSelected(lamp);
            REQUIRE(queue.points.size() == 2);
            CHECK(queue.points[0].radius == 0.5f);
            CHECK(queue.points[0].color.a == 1.0f);
            CHECK(queue.points[1].radius == 4.0f);
            CHECK(queue.points[1].color.a == Approx(0.1f));
            CHECK(qx::Vector3::Distance(queue.points[0].pos, qx::Vector3(1.0f, 2.0f, 3.0f)) < 1e-5f);
            // A box would arrive as rays, with or without depth testing, so both lists are summed.
            CHECK(queue.rays.Size() + queue.raysNoDepth.Size() == 0);
        }
    }
    SECTION("a spot light: its outer range faint, inner cone and inner range opaque")
    {
        SetDebugDrawFlags(kSpheres | kBoxes);
        SceneDbgInstance& queue = EmptyQueueOf(scene);
        ui.DrawGizmosSelected(spotObject);
        REQUIRE(queue.cones.size() == 3);
        // The sine and the cosine of 45° alike, about 0.707.
        const float half45 = std::sqrt(0.5f);
        // The range is the slanted side of the cone, not its height: range 10 at a half angle of
        // 45° gives a radius and a depth of about 7.07 each.
        CHECK(queue.cones[0].radius == Approx(10.0f * half45));
        CHECK(queue.cones[0].to.z == Approx(10.0f * half45));
        CHECK(queue.cones[0].color.a == Approx(0.1f));
        // The inner angle at the full range: half of 60° gives 10 · sin 30° = 5 for the radius and
        // 10 · cos 30° ≈ 8.66 for the depth.
        CHECK(queue.cones[1].radius == Approx(5.0f));
        CHECK(queue.cones[1].to.z == Approx(10.0f * std::sqrt(0.75f)));
        // The inner range uses the outer angle: 2 · 0.707 ≈ 1.41.
        CHECK(queue.cones[2].radius == Approx(2.0f * half45));
        CHECK(queue.points.empty());
        CHECK(queue.rays.Size() + queue.raysNoDepth.Size() == 0);
    }
    SECTION("a mesh: its box with bit 1, its sphere with bit 0, nothing without either")
    {
        struct Row
        {
            uint64_t flags;
            bool box;
            bool sphere;
        };
        for (const Row row : {Row{0, false, false}, Row{kBoxes, true, false}, Row{kSpheres, false, true}, Row{kSpheres | kBoxes, true, true}})
        {
            CAPTURE(row.flags);
            SetDebugDrawFlags(row.flags);
            SceneDbgInstance& queue = EmptyQueueOf(scene);
            ui.DrawGizmosSelected(cube);
            // The box outline: four edges per face.
            CHECK((queue.rays.Size() + queue.raysNoDepth.Size() == 24) == row.box);
            // The bounding sphere lands in the same list as a light's range spheres; the cube has
            // no light, so an entry here can only be its bounds.
            CHECK(queue.points.size() == (row.sphere ? 1u : 0u));
        }
    }
    SECTION("an object outside every scene draws nothing")
    {
        SetDebugDrawFlags(kSpheres | kBoxes);
        // Never added to the scene. It carries a point light, which would queue two spheres if it
        // were in one, so an empty queue shows that the scene decides.
        auto loose = MakeObject("loose");
        loose->AddComponent<PointLight>();
        SceneDbgInstance& queue = EmptyQueueOf(scene);
        ui.DrawGizmosSelected(loose);
        ui.DrawGizmosSelected(nullptr);
        CHECK(queue.IsEmpty());
    }
    SetDebugDrawFlags(flagsBefore);
    run.Terminate();
}
