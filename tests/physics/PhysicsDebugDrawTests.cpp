// The physics debug drawing: nothing while the variable is off, one pooled object and one
// mesh per shape across frames, wireframe and solid materials and shadows, the scene passes'
// layer rule, drawing one body, and a steady frame that allocates nothing.

#include <catch2/catch.hpp>

#include "AllocationCounter.h"
#include "PhysicsTestSupport.h"

#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "physics/PhysicsDebugRenderer.h"
#include "render/Camera.h"
#include "render/RenderInterfaces.h"
#include "render/RenderSystemTestSupport.h"
#include "serialization/DbgVars.h"

using namespace physics_tests;

namespace
{
/// The debug variable on for a scope.
struct DrawShapesOn
{
    // The old value is saved before the body overwrites it, so the destructor can put it back even
    // when a test has since changed the variable by hand. Pass false to hold the drawing off,
    // whatever the value was before.
    explicit DrawShapesOn(bool on = true)
        : before(dbg_drawPhysShapes)
    {
        dbg_drawPhysShapes = on;
    }
    ~DrawShapesOn() { dbg_drawPhysShapes = before; }
    bool before;
};

// Drawing happens inside the scene's render update, so this is the whole path a test needs. It
// calls no physics tick, which is why the ball can still be expected at y = 2 after several
// frames.
void RenderFrame(PhysicsWorkspace& w)
{
    Time::BeginRenderFrame(0.1);
    w.scene->RenderUpdate();
}

// The renderer's lent list is not tied to one scene, so the objects are filtered by the scene they
// are in now. Objects that were handed back to the pool do not appear.
std::vector<std::shared_ptr<GameObject>> DrawingObjectsIn(const Scene& scene, const PhysicsDebugRenderer& renderer)
{
    std::vector<std::shared_ptr<GameObject>> found;
    for (const auto& go : renderer.objects->lent)
        if (go->GetScene().get() == &scene)
            found.push_back(go);
    return found;
}

// The collider and the body are attached before the object joins the scene, and the body is
// returned so that a test can draw or disable it later.
std::shared_ptr<RigidBody> AddBall(PhysicsWorkspace& w, const qx::Vector3& at)
{
    auto go = MakePlaced("ball", at);
    AddSphere(go, 0.5f);
    auto rb = AddBody(go);
    w.scene->AddGameObject(go);
    return rb;
}
} // namespace

TEST_CASE("Physics debug drawing of a world", "[physics]")
{
    PhysicsWorkspace w;
    // Catch2 runs the test case from the top for each section, so every section starts with a new
    // workspace and one ball that has not been drawn yet.
    PhysicsDebugRenderer& renderer = *w.physics.debugRenderer;
    AddBall(w, qx::Vector3(0.0f, 2.0f, 0.0f));

    SECTION("with the variable off nothing is drawn and the camera keeps its layers")
    {
        DrawShapesOn off(false);
        RenderFrame(w);
        RenderFrame(w);
        CHECK(renderer.objects->lent.empty());
        CHECK(renderer.objects->pool.empty());
        CHECK(renderer.meshes.empty());
        // With the variable off this must be false whatever the shape settings say, otherwise the
        // scene's own layers would be hidden while no shapes are drawn.
        CHECK_FALSE(RenderInterfaces::ShowsOnlyPhysicsShapes());
    }
    SECTION("one shape over several frames: one pooled object, one mesh, on layer 63")
    {
        DrawShapesOn on;
        std::shared_ptr<GameObject> first;
        for (int frame = 0; frame < 4; ++frame)
        {
            RenderFrame(w);
            const auto drawn = DrawingObjectsIn(*w.scene, renderer);
            REQUIRE(drawn.size() == 1);
            if (!first)
                first = drawn[0];
            CHECK(drawn[0] == first);
            // One lent object and an empty pool mean that only one object exists: a second one
            // made in a later frame would show up in one of the two lists.
            CHECK(renderer.objects->pool.empty());
            CHECK(renderer.meshes.size() == 1);
        }
        CHECK(first->GetLayer() == GameObject::Layer::ReservedPhysics);
        CHECK(first->HasRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector));
        CHECK(first->HasRuntimeFlag(GameObject::RuntimeFlags::DontSerialize));
        const auto meshRenderer = first->GetComponent<MeshRenderer>();
        REQUIRE(meshRenderer->mesh);
        // A sphere of radius 0.5 drawn at the ball.
        CHECK(meshRenderer->mesh->aabb.max.x == Approx(0.5f).margin(1e-4));
        CHECK(first->transform()->GetPosition().y == Approx(2.0f));

        // Switched off, the last object leaves the scene at its next render update.
        dbg_drawPhysShapes = false;
        // Clearing the variable does not touch the scene by itself. The object is taken back
        // during this render update, moving from the lent list to the pool, so the checks below
        // need the extra frame.
        RenderFrame(w);
        CHECK(DrawingObjectsIn(*w.scene, renderer).empty());
        CHECK(renderer.objects->pool.size() == 1);
        CHECK_FALSE(first->GetScene());
    }
    SECTION("solid shapes cast shadows and are seen alone; wireframes cast none beside the scene")
    {
        DrawShapesOn on;
        // Solid comes twice so that the change is tested in both directions: the object is reused,
        // and a wireframe flag or a disabled shadow left over from the second pass would fail the
        // third.
        for (const bool wireframe : {false, true, false})
        {
            INFO((wireframe ? "wireframe" : "solid"));
            w.physics.settings->debugDrawSettings.mDrawShapeWireframe = wireframe;
            RenderFrame(w);
            const auto drawn = DrawingObjectsIn(*w.scene, renderer);
            REQUIRE(drawn.size() == 1);
            const auto meshRenderer = drawn[0]->GetComponent<MeshRenderer>();
            CHECK(meshRenderer->material->params.isWireframe == wireframe);
            CHECK(meshRenderer->castsShadows == !wireframe);
            CHECK(RenderInterfaces::ShowsOnlyPhysicsShapes() == !wireframe);
        }
        w.physics.settings->debugDrawSettings.mDrawShape = false;
        // The loop ended on solid, where the answer was true. No frame is rendered after
        // mDrawShape is cleared, so the answer has to follow the settings directly and not the
        // last drawing.
        CHECK_FALSE(RenderInterfaces::ShowsOnlyPhysicsShapes());
    }
    SECTION("colour modes tint the drawing object's material")
    {
        DrawShapesOn on;
        auto& draw = w.physics.settings->debugDrawSettings;
        // A frame is rendered first because a changed colour mode reaches the material only when
        // the shape is drawn again. FAIL leaves the test by throwing, so the return after it only
        // completes the lambda.
        auto tint = [&]() {
            RenderFrame(w);
            const auto drawn = DrawingObjectsIn(*w.scene, renderer);
            REQUIRE(drawn.size() == 1);
            for (const auto& v : drawn[0]->GetComponent<MeshRenderer>()->material->params.vectors)
                if (v.name == "uparam_albedoTint")
                    return Color(v.value.x, v.value.y, v.value.z, v.value.w);
            FAIL("no tint");
            return Color();
        };
        // The comparison is exact on purpose: the tint is expected to be the table's colour passed
        // through unchanged, with no blending or conversion.
        auto same = [](const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
        draw.mDrawShapeColor = PhysicsDebugDrawSettings_EShapeColor::ShapeTypeColor;
        CHECK(same(tint(), PhysicsDebugColors::kShapeTypes[0]));
        draw.mDrawShapeColor = PhysicsDebugDrawSettings_EShapeColor::SleepColor;
        CHECK(same(tint(), PhysicsDebugColors::kAwake));
        draw.mDrawShapeColor = PhysicsDebugDrawSettings_EShapeColor::MaterialColor;
        CHECK(same(tint(), PhysicsDebugColors::kMaterial));
        draw.mDrawShapeColor = PhysicsDebugDrawSettings_EShapeColor::InstanceColor;
        CHECK(same(tint(), PhysicsDebugColors::kPalette[1])); // the ball is body 1
    }
    SECTION("objects of a scene that went away are used again")
    {
        DrawShapesOn on;
        RenderFrame(w);
        REQUIRE(renderer.objects->lent.size() == 1);
        // Holding the pointer keeps the object alive across the change of scene, so the later
        // comparison cannot succeed merely because a new object got the same address.
        const std::shared_ptr<GameObject> drawn = renderer.objects->lent[0];
        w.scene->Term();
        w.scene = std::make_shared<Scene>();
        w.scene->Init(false);
        // The world belongs to the scene, so the pointer has to be fetched again after the scene
        // is replaced. AddBall and RenderFrame then work on the new scene through w.
        w.world = w.scene->GetSystem<PhysicsWorld>();
        AddBall(w, qx::Vector3(0.0f, 2.0f, 0.0f));
        RenderFrame(w);
        REQUIRE(renderer.objects->lent.size() == 1);
        CHECK(renderer.objects->lent[0] == drawn);
        CHECK(renderer.objects->pool.empty());
        CHECK(drawn->GetScene() == w.scene);
    }
    SECTION("a steady frame allocates nothing")
    {
        DrawShapesOn on;
        AddBall(w, qx::Vector3(3.0f, 2.0f, 0.0f));
        AddGround(*w.scene);
        // These frames are the warm-up: objects, meshes and list capacity for the three shapes may
        // be allocated here, before counting starts.
        for (int frame = 0; frame < 5; ++frame)
            RenderFrame(w);
        if (qxtest::AllocationsCounted())
        {
            // The counter itself sees an allocation.
            qxtest::AllocationScope probe;
            auto value = std::make_unique<int>(1);
            CHECK(probe.Count() == 1);
        }
        // This scope opens after the probe block has ended, so the probe's own allocation is not
        // part of the count.
        qxtest::AllocationScope allocations;
        for (int frame = 0; frame < 5; ++frame)
            RenderFrame(w);
        // The count must be read before DrawingObjectsIn is called, because the vector it returns
        // allocates.
        if (qxtest::AllocationsCounted())
            CHECK(allocations.Count() == 0);
        // Two balls and the ground. Without this check, frames that drew nothing would also pass
        // the allocation test.
        CHECK(DrawingObjectsIn(*w.scene, renderer).size() == 3);
    }
}

TEST_CASE("Drawing one body", "[physics]")
{
    PhysicsWorkspace w;
    PhysicsDebugRenderer& renderer = *w.physics.debugRenderer;
    auto ball = AddBall(w, qx::Vector3(0.0f, 2.0f, 0.0f));
    AddBall(w, qx::Vector3(3.0f, 2.0f, 0.0f));
    Time::BeginRenderFrame(0.1);
    // Neither the debug variable nor a render update is involved here: the call itself has to put
    // the object into the scene. Only one of the two balls is asked for, so one object is
    // expected.
    w.world->DebugDrawBody(ball);
    CHECK(DrawingObjectsIn(*w.scene, renderer).size() == 1);

    // A rigid body without a live body draws nothing.
    auto loose = std::make_shared<RigidBody>();
    w.world->DebugDrawBody(loose);
    CHECK(DrawingObjectsIn(*w.scene, renderer).size() == 1);

    // Its mesh goes with its shape.
    ball->SetEnabled(false);
    // The second ball was never drawn, so the first ball's mesh was the only one, and disabling
    // its body has to leave the list empty.
    CHECK(renderer.meshes.empty());
}

namespace
{
/// A camera that notes the layers it is asked to see when a draw begins.
class MaskProbeCamera final : public ManualCamera
{
public:
    // The mask is noted before the base class runs. It is put back by the time the draw returns,
    // so this is where the test can see the value used for the passes.
    void OnBeforeRender(const qx::Vector2Int& viewSize) override
    {
        seen.push_back(layerMask);
        ManualCamera::OnBeforeRender(viewSize);
    }
    std::vector<GameObject::LayerMask::Enum> seen;
};
} // namespace

TEST_CASE("The scene passes see layer 63 alone while solid physics shapes are drawn", "[physics]")
{
    render_system_tests::RenderRun run("physics-layer-rule");
    REQUIRE(run.deviceOk);
    run.Start();
    Time time;
    time.Init();
    PhysicsSystem physics;
    physics.Init();
    MaskProbeCamera camera;
    camera.viewMatrix = qx::Matrix4::Identity();
    camera.projectionMatrix = qx::Matrix4::Identity();
    Render::DrawSceneParams params;
    params.scene = std::make_shared<Scene>();
    params.camera = &camera;
    // Draws one whole frame and returns the mask noted last. The list grows over the calls, so
    // back() is the latest draw, and the REQUIRE before it guards against a camera that was never
    // asked.
    auto draw = [&]() {
        run.render->BeginFrame();
        run.render->DrawSceneToTexture(run.render->m_renderData, params);
        run.render->SubmitFrame();
        REQUIRE_FALSE(camera.seen.empty());
        const GameObject::LayerMask::Enum seen = camera.seen.back();
        CHECK(camera.layerMask == GameObject::LayerMask::All); // restored after the draw
        return seen;
    };
    const auto onlyPhysics = GameObject::LayerMask::FromLayer(GameObject::Layer::ReservedPhysics);
    // A reference, so each change below applies to the next draw without handing the settings over
    // again.
    PhysicsDebugDrawSettings& settings = physics.settings->debugDrawSettings;
    {
        // The inner block ends this scope before the next one begins, so the two saved values are
        // restored in the right order.
        DrawShapesOn off(false);
        CHECK(draw() == GameObject::LayerMask::All);
    }
    DrawShapesOn on;
    settings.mDrawShape = true;
    settings.mDrawShapeWireframe = false;
    CHECK(draw() == onlyPhysics);
    settings.mDrawShapeWireframe = true;
    CHECK(draw() == GameObject::LayerMask::All);
    settings.mDrawShapeWireframe = false;
    // Solid mode alone is not enough: with mDrawShape off there are no shapes to show, so the
    // camera must see all layers again.
    settings.mDrawShape = false;
    CHECK(draw() == GameObject::LayerMask::All);
    physics.Term();
}
