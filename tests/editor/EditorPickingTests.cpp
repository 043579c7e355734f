// Bounds and picking in an edit-mode scene with its physics world: the bounding spheres and
// boxes of hierarchies of meshes, lights, instanced renderers, emitters and decals, and the
// objects under the cursor (complete meshes first, nearest first; never hidden, inactive or
// behind the camera; meshes hit exactly through their collision shape when there is one).

#include "physics/MeshPhysicsTestSupport.h"
#include "physics/PhysicsTestSupport.h"

#include "editor/EditorPicking.h"
#include "editor/EditorUIImpl.h"
#include "lighting/Decal.h"
#include "lighting/Light.h"
#include "lighting/ParticleEmitter.h"
#include "math/GeomUtils.h"
#include "mesh/InstancedMeshRenderer.h"
#include "mesh/Material.h"
#include "mesh/MeshRenderer.h"
#include "physics/MeshColliderStorageSystem.h"
#include "render/Camera.h"

#include <catch2/catch.hpp>

#include <cmath>
#include <functional>

using namespace physics_tests;

namespace
{
// Half the space diagonal of a unit cube: the square root of 0.5² + 0.5² + 0.5², about 0.866.
const float kCubeRadius = std::sqrt(0.75f);

/// A unit cube mesh (edge 1) with its bounding sphere.
std::shared_ptr<Mesh> Cube(const std::string& name, float sphereRadius = kCubeRadius)
{
    auto mesh = MakeCubeMesh(name);
    // The sphere is set by hand and apart from the triangles, so a test can give a cube a sphere
    // larger than it needs and tell a sphere hit from a surface hit.
    mesh->boundingSphere = Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), sphereRadius);
    return mesh;
}

// Returns the object it was given, so the helpers can be nested in one expression. The default
// mesh is built anew at each call that omits it, so such objects do not share a mesh. Without a
// material the renderer counts as incomplete for the picking order.
std::shared_ptr<GameObject> WithMesh(std::shared_ptr<GameObject> go, bool withMaterial = true,
                                     std::shared_ptr<Mesh> mesh = Cube("cube"))
{
    auto renderer = go->AddComponent<MeshRenderer>();
    renderer->mesh = std::move(mesh);
    if (withMaterial)
        renderer->material = std::make_shared<Material>();
    return go;
}

std::shared_ptr<GameObject> WithPointLight(std::shared_ptr<GameObject> go, float radius)
{
    go->AddComponent<PointLight>()->radius = radius;
    return go;
}

/// A detached object without a Transform.
std::shared_ptr<GameObject> Bare(const std::string& tag)
{
    auto go = std::make_shared<GameObject>();
    go->tag = tag;
    return go;
}

// Returns the parent and not the child, so the result is the top of the hierarchy, ready to be
// added to a scene.
std::shared_ptr<GameObject> Child(std::shared_ptr<GameObject> parent, std::shared_ptr<GameObject> child)
{
    child->SetParent(parent);
    return parent;
}

bool Near(const qx::Vector3& a, const qx::Vector3& b, float tolerance = 1e-4f)
{
    return qx::Vector3::Distance(a, b) <= tolerance;
}

/// An edit-mode scene with its physics world, the mesh shape store and a camera at the origin
/// looking along +z (with no game view, every cursor position gives the camera's forward ray).
struct PickingWorkspace
{
    // Without the shape store, storage stays null and meshes are tested by their bounding spheres;
    // the tests choose between the two ways of picking through this flag.
    explicit PickingWorkspace(bool withShapeStore = true)
        : w(DefaultLayers(), true)
    {
        if (withShapeStore)
        {
            storage = std::make_unique<MeshColliderStorageSystem>();
            storage->Init();
        }
        camera = MakePlaced("camera", qx::Vector3(0.0f, 0.0f, 0.0f));
        camera->AddComponent<Camera>();
        w.scene->AddGameObject(camera);
    }
    // A destructor's body runs before the members are destroyed, so the store is ended while the
    // physics world in w still exists.
    ~PickingWorkspace()
    {
        if (storage)
            storage->Term();
    }
    std::shared_ptr<GameObject> Add(std::shared_ptr<GameObject> go)
    {
        w.scene->AddGameObject(go);
        return go;
    }
    std::vector<std::shared_ptr<GameObject>> Picked() const { return GetObjectsUnderCursor(w.scene); }

    // Declared first and therefore destroyed last, after the shape store and the camera.
    PhysicsWorkspace w;
    std::unique_ptr<MeshColliderStorageSystem> storage;
    std::shared_ptr<GameObject> camera;
};
} // namespace

TEST_CASE("Bounds: spheres and boxes of hierarchies of meshes, lights, instanced renderers, emitters and decals",
          "[editor]")
{
    PhysicsWorkspace w(DefaultLayers(), true);
    const auto emitterAt = [](const qx::Vector3& position) {
        auto go = MakePlaced("emitter", position);
        auto emitter = go->AddComponent<ParticleEmitter>();
        // The source is a 4 x 2 rectangle, which gives the box test further down a known least
        // size.
        emitter->sourceType = ParticleEmitterSourceType::Rectangle;
        emitter->sourceSizeA = 4.0f;
        emitter->sourceSizeB = 2.0f;
        return go;
    };
    const auto instanced = [] {
        auto go = MakePlaced("instanced", qx::Vector3(0.0f, 0.0f, 0.0f));
        auto component = go->AddComponent<InstancedMeshRendererComponent>();
        component->renderer.mesh = Cube("instance");
        std::vector<InstancedMeshRenderer::InstanceInfo> instances(2);
        // The first instance keeps its default transform and the second is moved ten units along
        // x. With a radius of 0.866 around each, the joint sphere is centred at 5 and has a radius
        // of 5.866.
        instances[1].transform = qx::Matrix4::ToAffineTransform(qx::Matrix4::Transform(
            qx::Vector3(10.0f, 0.0f, 0.0f), qx::Matrix3(), qx::Vector3(1.0f, 1.0f, 1.0f)));
        component->renderer.instances = std::move(instances);
        return go;
    };

    struct Case
    {
        // The expected sphere counts just when found is true; otherwise the loop checks for a
        // zeroed sphere, and the rows leave theirs empty.
        const char* what;
        std::function<std::shared_ptr<GameObject>()> build;
        bool found;
        Sphere sphere;
    };
    const Case cases[] = {
        {"null object", [] { return std::shared_ptr<GameObject>(); }, false, {}},
        {"no transform, nothing below", [] { return Bare("bare"); }, false, {}},
        {"an empty object: a point at its place", [] { return MakePlaced("empty", qx::Vector3(4.0f, 5.0f, 6.0f)); }, true,
         Sphere(qx::Vector3(4.0f, 5.0f, 6.0f), 0.0f)},
        {"a mesh", [] { return WithMesh(MakePlaced("mesh", qx::Vector3(2.0f, 0.0f, 0.0f))); }, true,
         Sphere(qx::Vector3(2.0f, 0.0f, 0.0f), kCubeRadius)},
        {"a mesh renderer without a mesh: a point",
         [] {
             // A renderer with a null mesh must be passed over without a crash and leave the point
             // that a bare transform gives.
             auto go = MakePlaced("no mesh", qx::Vector3(1.0f, 0.0f, 0.0f));
             go->AddComponent<MeshRenderer>();
             return go;
         },
         true, Sphere(qx::Vector3(1.0f, 0.0f, 0.0f), 0.0f)},
        {"a point light", [] { return WithPointLight(MakePlaced("light", qx::Vector3(0.0f, 1.0f, 0.0f)), 3.0f); }, true,
         Sphere(qx::Vector3(0.0f, 1.0f, 0.0f), 3.0f)},
        {"a spot light adds nothing",
         [] {
             auto go = MakePlaced("spot", qx::Vector3(0.0f, 2.0f, 0.0f));
             // The large radius makes a mistake plain: if spot lights were counted, the sphere
             // would have a radius of 9 instead of 0.
             go->AddComponent<SpotLight>()->radius = 9.0f;
             return go;
         },
         true, Sphere(qx::Vector3(0.0f, 2.0f, 0.0f), 0.0f)},
        {"no transform, a mesh below", [] { return Child(Bare("bare"), WithMesh(MakePlaced("mesh", {2.0f, 0.0f, 0.0f}))); },
         true, Sphere(qx::Vector3(2.0f, 0.0f, 0.0f), kCubeRadius)},
        {"a mesh with a light below (two units along the parent's x, so at the origin)",
         [] {
             // The mesh covers -2.866 to -1.134 on x and the light, at world 0, covers -1 to 1.
             // The smallest sphere around both runs from -2.866 to 1, so its centre is at -0.933
             // and its radius is 1.933.
             return Child(WithMesh(MakePlaced("mesh", {-2.0f, 0.0f, 0.0f})), WithPointLight(MakePlaced("light", {2.0f, 0.0f, 0.0f}), 1.0f));
         },
         true, Sphere(qx::Vector3((1.0f - 2.0f - kCubeRadius) * 0.5f, 0.0f, 0.0f), (3.0f + kCubeRadius) * 0.5f)},
        {"two instances ten apart", instanced, true, Sphere(qx::Vector3(5.0f, 0.0f, 0.0f), 5.0f + kCubeRadius)},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        const std::shared_ptr<GameObject> go = c.build();
        if (go)
            w.scene->AddGameObject(go);
        // Filled with values that no row expects, so a call that returns false without resetting
        // its output is caught by the zero checks below.
        Sphere sphere(qx::Vector3(9.0f, 9.0f, 9.0f), 9.0f);
        CHECK(GetSphere(sphere, go) == c.found);
        if (c.found)
        {
            CHECK(Near(sphere.pos, c.sphere.pos));
            // Approx compares relative to the value by default, which leaves almost no room around
            // an expected radius of 0, so an absolute margin is added.
            CHECK(sphere.radius == Approx(c.sphere.radius).margin(1e-4));
        }
        else
        {
            CHECK(sphere.pos == qx::Vector3(0.0f, 0.0f, 0.0f));
            CHECK(sphere.radius == 0.0f);
        }
    }

    SECTION("boxes: children in the parent's space, a decal's unit cube, a point box without bounds")
    {
        // A turned parent with no bounds of its own and a cube two units along its own x.
        auto parent = MakePlaced("parent", qx::Vector3(5.0f, 0.0f, 0.0f));
        // The quarter turn swings the child's offset from the x axis onto the z axis. A box
        // computed without the parent's turn would therefore lie two units along x, clearly in the
        // wrong place.
        parent->transform()->SetRotation(qx::Quaternion::FromAngleAxis(3.14159265f * 0.5f, qx::Vector3(0.0f, 1.0f, 0.0f)));
        auto child = WithMesh(MakePlaced("child", qx::Vector3(0.0f, 0.0f, 0.0f)));
        child->SetParent(parent);
        // Set after SetParent, so the two units are measured in the turned parent's space.
        child->transform()->SetLocalPosition(qx::Vector3(2.0f, 0.0f, 0.0f));
        w.scene->AddGameObject(parent);
        // The flag says whether children count. The parent has no bounds of its own, so there is
        // no box without them, and with them the box is the child's.
        CHECK_FALSE(GetOBB(parent, false));
        const std::optional<OBB> box = GetOBB(parent, true);
        REQUIRE(box);
        const AABB aabb = GetAABB(parent);
        // Taken from the child's own transform, so the test does not depend on which way along z
        // the turn leads.
        const qx::Vector3 childAt = child->transform()->GetPosition();
        CHECK(Near(aabb.GetCenter(), childAt));
        // A quarter turn maps the cube's axes onto the world axes, so the box keeps its edge of 1.
        // At an eighth of a turn it would grow to about 1.41 in x and z.
        CHECK(Near(aabb.GetSize(), qx::Vector3(1.0f, 1.0f, 1.0f)));
        CHECK(Near(box->GetCenter(), childAt));

        auto decal = MakePlaced("decal", qx::Vector3(0.0f, 0.0f, 1.0f));
        decal->transform()->SetScale(qx::Vector3(2.0f, 2.0f, 2.0f));
        decal->AddComponent<Decal>();
        w.scene->AddGameObject(decal);
        const AABB decalBox = GetAABB(decal);
        // The decal's cube runs from -0.5 to 0.5, and scale 2 makes that -1 to 1. Moved to z = 1,
        // it covers 0 to 2 on that axis.
        CHECK(Near(decalBox.min, qx::Vector3(-1.0f, -1.0f, 0.0f)));
        CHECK(Near(decalBox.max, qx::Vector3(1.0f, 1.0f, 2.0f)));

        // Without a transform the unit cube stays where it is.
        auto bare = Bare("bare decal");
        bare->AddComponent<Decal>();
        CHECK(Near(GetAABB(bare).min, qx::Vector3(-0.5f, -0.5f, -0.5f)));
        CHECK(Near(GetAABB(bare).max, qx::Vector3(0.5f, 0.5f, 0.5f)));

        // No bounds at all: the point box at the origin, wherever the object is.
        auto empty = MakePlaced("empty", qx::Vector3(3.0f, 3.0f, 3.0f));
        w.scene->AddGameObject(empty);
        // GetOBB reports the lack of bounds with an empty optional, but GetAABB can return just a
        // box, so it falls back to zeros. GetSphere differs: for such an object it gives a point
        // at the object's place, as in the table above.
        CHECK_FALSE(GetOBB(empty, true));
        CHECK(GetAABB(empty).min == qx::Vector3(0.0f, 0.0f, 0.0f));
        CHECK(GetAABB(empty).max == qx::Vector3(0.0f, 0.0f, 0.0f));

        // An emitter's box and sphere are its largest extent placed by its transform.
        auto emitter = emitterAt(qx::Vector3(0.0f, 3.0f, 0.0f));
        w.scene->AddGameObject(emitter);
        const AABB local = emitter->GetComponent<ParticleEmitter>()->ComputeMaximumLocalAABB();
        // The source rectangle, 4 x 2, at least.
        REQUIRE(local.GetSize().x >= 4.0f);
        REQUIRE(local.GetSize().z >= 2.0f);
        const qx::Vector3 at(0.0f, 3.0f, 0.0f);
        const AABB emitterBox = GetAABB(emitter);
        // The emitter is neither turned nor scaled, so placing its local box means adding the
        // position to both corners.
        CHECK(Near(emitterBox.min, at + local.min));
        CHECK(Near(emitterBox.max, at + local.max));
        Sphere sphere;
        REQUIRE(GetSphere(sphere, emitter));
        CHECK(Near(sphere.pos, at + local.GetCenter()));
        // The sphere encloses the whole box, so its radius is half the box's diagonal and not half
        // its longest side.
        CHECK(sphere.radius == Approx(0.5f * local.GetSize().Length()));
    }
}

TEST_CASE("Picking: complete meshes first, nearest first; hidden, inactive and behind the camera never", "[editor]")
{
    SECTION("an empty scene and a scene without a camera give nothing")
    {
        // The workspace already holds a camera, so this also shows that the camera does not pick
        // itself.
        PickingWorkspace p;
        CHECK(p.Picked().empty());
        CHECK(GetObjectsUnderCursor(nullptr).empty());
        PhysicsWorkspace noCamera(DefaultLayers(), true);
        // The mesh stands where a camera at the origin would see it, so the empty result is due to
        // the missing camera and not to an empty scene.
        noCamera.scene->AddGameObject(WithMesh(MakePlaced("mesh", qx::Vector3(0.0f, 0.0f, 3.0f))));
        CHECK(GetObjectsUnderCursor(noCamera.scene).empty());
    }
    SECTION("an object with only a transform is never under the cursor, though it has a sphere")
    {
        PickingWorkspace p;
        // Right on the ray, so its point sphere would be crossed. It is left out because it has
        // nothing to show, not because the ray misses.
        p.Add(MakePlaced("empty", qx::Vector3(0.0f, 0.0f, 3.0f)));
        CHECK(p.Picked().empty());
    }
    SECTION("a complete mesh renderer goes before a nearer light and a nearer mesh without a material")
    {
        PickingWorkspace p;
        // Added out of order on purpose, the far mesh before the near one, so insertion order
        // cannot pass for sorting. The meshes at 8 and 12 come first although the light at 2 and
        // the bare mesh at 4 are nearer; within each group the distance decides.
        auto light = p.Add(WithPointLight(MakePlaced("light", qx::Vector3(0.0f, 0.0f, 2.0f)), 1.0f));
        auto bare = p.Add(WithMesh(MakePlaced("no material", qx::Vector3(0.0f, 0.0f, 4.0f)), false));
        auto farMesh = p.Add(WithMesh(MakePlaced("far mesh", qx::Vector3(0.0f, 0.0f, 12.0f))));
        auto nearMesh = p.Add(WithMesh(MakePlaced("near mesh", qx::Vector3(0.0f, 0.0f, 8.0f))));
        CHECK(p.Picked() == std::vector<std::shared_ptr<GameObject>>{nearMesh, farMesh, light, bare});
    }
    SECTION("hidden, inactive and aside objects are never candidates")
    {
        PickingWorkspace p;
        // The hidden and inactive meshes stand at 3 and 4, in front of the shown one at 5, so if
        // either were let through it would come first in the list.
        auto hidden = p.Add(WithMesh(MakePlaced("hidden", qx::Vector3(0.0f, 0.0f, 3.0f))));
        hidden->SetRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector, true);
        auto inactive = p.Add(WithMesh(MakePlaced("inactive", qx::Vector3(0.0f, 0.0f, 4.0f))));
        inactive->SetActive(false);
        // Three units beside the ray with a sphere of radius 0.866, so the ray misses it
        // altogether.
        p.Add(WithMesh(MakePlaced("aside", qx::Vector3(3.0f, 0.0f, 4.0f))));
        auto shown = p.Add(WithMesh(MakePlaced("shown", qx::Vector3(0.0f, 0.0f, 5.0f))));
        CHECK(p.Picked() == std::vector<std::shared_ptr<GameObject>>{shown});
    }
    SECTION("behind the camera: a light is never picked, nor a mesh")
    {
        PickingWorkspace p;
        // The light's sphere covers z from -5 to -1 and lies wholly behind the camera. An endless
        // line along the view axis would cross it, so the test fails if the ray is treated as one.
        p.Add(WithPointLight(MakePlaced("light behind", qx::Vector3(0.0f, 0.0f, -3.0f)), 2.0f));
        p.Add(WithMesh(MakePlaced("mesh behind", qx::Vector3(0.0f, 0.0f, -3.0f))));
        auto shapeless = Cube("shapeless");
        PickingWorkspace noShapes(false);
        noShapes.Add(WithMesh(MakePlaced("shapeless behind", qx::Vector3(0.0f, 0.0f, -3.0f)), true, shapeless));
        CHECK(p.Picked().empty());
        CHECK(noShapes.Picked().empty());
    }
}

TEST_CASE("Picking a mesh: exactly through its stored shape, by its bounding sphere without one", "[editor]")
{
    // A cube just beside the ray: its triangles are missed, its generous sphere is crossed.
    const auto beside = [] { return WithMesh(MakePlaced("beside", qx::Vector3(0.9f, 0.0f, 5.0f)), true, Cube("beside", 1.0f)); };
    const auto ahead = [] { return WithMesh(MakePlaced("ahead", qx::Vector3(0.0f, 0.0f, 5.0f))); };
    // The same ray as the workspace camera's forward view, so the direct RaycastExact results and
    // the Picked lists can be compared.
    const Ray ray(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 1.0f));

    SECTION("with the shape store: the surface is hit at its distance, the sphere alone is not enough")
    {
        PickingWorkspace p;
        auto hit = p.Add(ahead());
        auto missed = p.Add(beside());
        // Counted after both cubes are in the scene, so any difference after the casts comes from
        // the casts themselves.
        const size_t objects = p.w.scene->GetAllGameObjects().size();
        const size_t bodies = p.w.world->GetBodyCount();
        float distance = -1.0f;
        REQUIRE(RaycastExact(hit, ray, distance));
        // The distance to the surface: the cube is centred at 5 and its front face is half an edge
        // nearer.
        CHECK(distance == Approx(4.5f).margin(1e-3));
        // The cube covers x from 0.4 to 1.4, so the ray at x = 0 passes it by. Its sphere of
        // radius 1 around x = 0.9 does reach the ray; the usual radius of 0.866 would not, and the
        // test would then prove nothing.
        CHECK_FALSE(RaycastExact(missed, ray, distance));
        CHECK(p.Picked() == std::vector<std::shared_ptr<GameObject>>{hit});
        // The probe body came and went within the call.
        CHECK(p.w.scene->GetAllGameObjects().size() == objects);
        CHECK(p.w.world->GetBodyCount() == bodies);
        // Unlike the probe body, the mesh's shape stays in the store after the cast, where later
        // picks can find it.
        CHECK(p.storage->GetStored(hit->GetComponent<MeshRenderer>()->mesh));
    }
    SECTION("without a shape: the bounding sphere, at the distance of its centre")
    {
        PickingWorkspace p(false);
        auto hit = p.Add(ahead());
        auto crossed = p.Add(beside());
        float distance = -1.0f;
        REQUIRE(RaycastExact(hit, ray, distance));
        // Not the point where the ray enters the sphere, which would be 5 - 0.866 = 4.134, but the
        // distance along the ray to the point nearest the centre.
        CHECK(distance == Approx(5.0f));
        REQUIRE(RaycastExact(crossed, ray, distance));
        // The centre at (0.9, 0, 5) is about 5.08 away from the origin in a straight line. The
        // result is 5 because the distance is measured along the ray.
        CHECK(distance == Approx(5.0f));
        CHECK(p.Picked().size() == 2);
    }
    SECTION("lights and emitters by their spheres")
    {
        PickingWorkspace p;
        // A spot light adds nothing to the object's sphere, yet its own sphere is hit off centre.
        auto spot = MakePlaced("spot", qx::Vector3(0.5f, 0.0f, 7.0f));
        // The light is 0.5 off the ray and has a radius of 1, so it is hit. The object's sphere
        // from GetSphere has radius 0 here and would be missed, so picking cannot rely on that
        // sphere alone.
        spot->AddComponent<SpotLight>()->radius = 1.0f;
        p.Add(spot);
        float distance = -1.0f;
        REQUIRE(RaycastExact(spot, ray, distance));
        CHECK(distance == Approx(7.0f));
        // An emitter without particles has a point box: a sphere of radius 0 that a ray
        // through its centre still crosses.
        auto emitter = MakePlaced("emitter", qx::Vector3(0.0f, 0.0f, 3.0f));
        // The emitter keeps its default source, so the box has no extent; the test against the
        // sphere must count touching as a hit, or emitters like this one could not be picked.
        emitter->AddComponent<ParticleEmitter>();
        p.Add(emitter);
        REQUIRE(RaycastExact(emitter, ray, distance));
        CHECK(distance == Approx(3.0f));
        // A decal and a camera are never hit.
        auto decal = MakePlaced("decal", qx::Vector3(0.0f, 0.0f, 2.0f));
        decal->AddComponent<Decal>();
        p.Add(decal);
        // The ray does run through the decal's unit cube, from 1.5 to 2.5, yet a decal's box
        // serves for bounds and not for picking.
        CHECK_FALSE(RaycastExact(decal, ray, distance));
        CHECK_FALSE(RaycastExact(p.camera, ray, distance));
    }
}

TEST_CASE("GetGameObject: a component's object, an object itself, nothing for anything else", "[editor]")
{
    PhysicsWorkspace w(DefaultLayers(), true);
    auto go = MakePlaced("owner", qx::Vector3(0.0f, 0.0f, 0.0f));
    CHECK(GetGameObject(go) == go);
    CHECK(GetGameObject(go->transform()) == go);
    CHECK(GetGameObject(nullptr) == nullptr);
    // A Material is a valid object but neither a game object nor a component of one, so the answer
    // is null and not a failure.
    CHECK(GetGameObject(std::make_shared<Material>()) == nullptr);
    // A component that was never added to an object has no owner, and asking for one must give
    // null.
    auto detached = std::make_shared<PointLight>();
    CHECK(GetGameObject(detached) == nullptr);
}

TEST_CASE("Picking 10,000 objects against a plain loop of ray-sphere tests over their spheres", "[editor][!benchmark]")
{
    PickingWorkspace p;
    // A 100 x 100 wall of cubes three units apart, 20 ahead: the ray meets one of them.
    const std::shared_ptr<Mesh> mesh = Cube("wall");
    const std::shared_ptr<Material> material = std::make_shared<Material>();
    std::vector<Sphere> spheres;
    for (int y = 0; y < 100; ++y)
    {
        for (int x = 0; x < 100; ++x)
        {
            // The indices run from -50 to 49, so the brick at x = 50, y = 50 stands at (0, 0, 20),
            // right on the ray. Its neighbours are 3 units off with a radius of 0.866, so none of
            // them is crossed.
            auto go = MakePlaced("brick", qx::Vector3(float(x - 50) * 3.0f, float(y - 50) * 3.0f, 20.0f));
            auto renderer = go->AddComponent<MeshRenderer>();
            renderer->mesh = mesh;
            renderer->material = material;
            p.Add(go);
            // Taken once the brick is in place, so the plain loop below pays for the intersection
            // tests and nothing else.
            spheres.push_back(renderer->GetBoundingSphere());
        }
    }
    // Confirms the layout before anything is timed, and runs one full pick first, so that work
    // done on first use stays out of the figures.
    REQUIRE(p.Picked().size() == 1);
    const Ray ray(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 1.0f));

    BENCHMARK("GetObjectsUnderCursor, 10,000 objects")
    {
        return GetObjectsUnderCursor(p.w.scene).size();
    };
    BENCHMARK("ray-sphere loop, 10,000 precomputed spheres")
    {
        size_t crossed = 0;
        for (const Sphere& sphere : spheres)
            crossed += GeomUtils::IsOverlapping(sphere, ray) ? 1 : 0;
        // Returned so that the compiler cannot drop the loop as having no effect; the picking
        // benchmark returns its size for the same reason.
        return crossed;
    };
}

TEST_CASE("Drop placement: the exact hit under the cursor, else the ground or the next whole-unit level, never infinity",
          "[editor]")
{
    constexpr float kQuarterTurn = 3.14159265f * 0.5f;
    const qx::Vector3 xAxis(1.0f, 0.0f, 0.0f);
    struct Case
    {
        // The flag for the shape store and the one for the cube together choose between an exact
        // surface hit, a sphere hit and no hit at all, in which case the camera's height and pitch
        // decide the place.
        const char* what;
        bool withShapeStore;
        qx::Vector3 camera;
        float pitch; // about x: a quarter turn looks down, minus a quarter turn up
        bool withCube;
        qx::Vector3 expected;
    };
    // The expected levels fit rounding the camera's height and then going one unit on in the view
    // direction: 2.4 gives 2 and then 3, -1.6 gives -2 and then -3, and 2.5 gives 3 and then 4. A
    // level view never meets a horizontal plane, so the place is one unit ahead instead. The cube
    // at 5 gives 4.5 by its surface and 5 by its sphere.
    const Case cases[] = {
        {"above the ground looking down: the ground under the cursor", true, {2.0f, 5.0f, 3.0f}, kQuarterTurn, false, {2.0f, 0.0f, 3.0f}},
        {"at 2.4 looking up: the level at 3", true, {0.0f, 2.4f, 0.0f}, -kQuarterTurn, false, {0.0f, 3.0f, 0.0f}},
        {"at -1.6 looking down: the level at -3", true, {0.0f, -1.6f, 0.0f}, kQuarterTurn, false, {0.0f, -3.0f, 0.0f}},
        {"at 2.5 looking up: halves round away from zero, the level at 4", true, {0.0f, 2.5f, 0.0f}, -kQuarterTurn, false,
         {0.0f, 4.0f, 0.0f}},
        {"below the ground looking up: the ground", true, {1.0f, -1.5f, 0.0f}, -kQuarterTurn, false, {1.0f, 0.0f, 0.0f}},
        {"level above the ground: one unit ahead", true, {0.0f, 2.0f, 0.0f}, 0.0f, false, {0.0f, 2.0f, 1.0f}},
        {"level below the ground, parallel to its level: one unit ahead", true, {0.0f, -1.6f, 0.0f}, 0.0f, false, {0.0f, -1.6f, 1.0f}},
        {"a mesh with a stored shape: its surface", true, {0.0f, 0.0f, 0.0f}, 0.0f, true, {0.0f, 0.0f, 4.5f}},
        {"a mesh without one: the point nearest its sphere's centre", false, {0.0f, 0.0f, 0.0f}, 0.0f, true, {0.0f, 0.0f, 5.0f}},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        // Built anew for each row, so a cube or a turned camera from one row cannot affect the
        // next.
        PickingWorkspace p(c.withShapeStore);
        EditorUIImpl ui;
        p.camera->transform()->SetPosition(c.camera);
        // A positive angle about x tips the +z view down towards -y, which is why the rows looking
        // down use the plain quarter turn and those looking up its negative.
        p.camera->transform()->SetRotation(qx::Quaternion::FromAngleAxis(c.pitch, xAxis));
        if (c.withCube)
            p.Add(WithMesh(MakePlaced("cube", qx::Vector3(0.0f, 0.0f, 5.0f))));
        const qx::Vector3 placed = ui.GetBestPlacementPosUnderCursor(p.w.scene);
        CAPTURE(placed.x, placed.y, placed.z);
        // A view parallel to the plane would divide by zero and give an infinite or undefined
        // coordinate. Checking the axes one by one shows which of them went wrong.
        CHECK(std::isfinite(placed.x));
        CHECK(std::isfinite(placed.y));
        CHECK(std::isfinite(placed.z));
        // Looser than the default tolerance, since the quarter turn is a rounded number and the
        // surface hit comes from the physics engine.
        CHECK(Near(placed, c.expected, 1e-3f));
    }

    SECTION("no scene or no camera: the origin")
    {
        EditorUIImpl ui;
        // Compared exactly, since without a scene or a camera there is no ray and the origin is a
        // fixed answer, not a computed one.
        CHECK(ui.GetBestPlacementPosUnderCursor(nullptr) == qx::Vector3(0.0f, 0.0f, 0.0f));
        PhysicsWorkspace w(DefaultLayers(), true);
        CHECK(ui.GetBestPlacementPosUnderCursor(w.scene) == qx::Vector3(0.0f, 0.0f, 0.0f));
    }
}
