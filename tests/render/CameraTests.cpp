/*
 * Tests the cameras: reflection and YAML of Camera, choosing a scene's main camera, building view
 * and projection, LOD and visibility of spheres and mesh renderers, and conversion between world
 * and screen points. Most cases set up a scene, add cameras, change their fields or transform,
 * call OnBeforeRender to rebuild the matrices, and then read results back. ManualCamera serves
 * where a test supplies the matrices itself. The LOD debug variables are shared globals, so tests
 * that change them restore the defaults through a scope object.
 */
#include <catch2/catch.hpp>

#include "RenderTypesTestSupport.h"
#include "editor/Editor.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "render/Camera.h"
#include "render/GameplayRenderData.h"
#include "render/Render.h"
#include "render/RenderEvents.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

#include <gfx/gfx.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace render_tests;

namespace
{
/// Puts the LOD debug variables back to their defaults after a test.
struct LodVarsScope
{
    // Runs even when a failed REQUIRE leaves the test by exception, so a changed global cannot
    // leak into the next test.
    ~LodVarsScope()
    {
        dbg_meshLodOffset = 0.0f;
        dbg_meshLodScreenSizeScale = 1.0f;
        dbg_lodUseScreenCoverage = true;
    }
};

/// A running Noop device reporting the given depth convention.
struct NoopDevice
{
    // The convention is forced through the Noop capabilities, which lets one test cover both depth
    // ranges without a real graphics device.
    explicit NoopDevice(bool homogeneousDepth)
    {
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        init.resolution.width = 64;
        init.resolution.height = 64;
        init.noopCaps.homogeneousDepth = homogeneousDepth;
        ok = gfx::init(init);
    }
    // Shuts down only what was started; after a failed init there is nothing to undo.
    ~NoopDevice()
    {
        if (ok)
            gfx::shutdown();
    }
    // A copy would call shutdown a second time for the same device.
    NoopDevice(const NoopDevice&) = delete;
    NoopDevice& operator=(const NoopDevice&) = delete;
    bool ok = false;
};

/// A mesh renderer with a given local bounding sphere.
class SphereRenderer : public MeshRenderer
{
public:
    Sphere GetLocalBoundingSphere() const override { return local; }
    Sphere local = Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 1.0f);
};

// False as soon as one of the 16 elements is NaN or infinite.
bool Finite(const qx::Matrix4& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m(i)))
            return false;
    return true;
}

// The comparison is written as a negated <= so that a NaN element counts as different; a plain >
// would let it through.
bool Near(const qx::Matrix4& a, const qx::Matrix4& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a(i) - b(i)) <= tolerance))
            return false;
    return true;
}

/// The vertical angle in degrees that a left-handed projection was built with.
float VerticalFovOf(const qx::Matrix4& projection)
{
    // Element (1, 1) is 1 / tan(angle / 2), so the formula inverts it: a value of 1 gives 90
    // degrees, a value of 2 about 53.13.
    return 2.0f * std::atan(1.0f / projection(1, 1)) * 180.0f / 3.1415927f;
}

/// The distance from point to the line of ray.
float DistanceToRay(const Ray& ray, const qx::Vector3& point)
{
    // Removes the part of the offset that lies along the ray and measures what is left. This needs
    // a ray direction of unit length. Points behind the origin count too, since the distance is to
    // the whole line.
    const qx::Vector3 toPoint = point - ray.origin;
    const float along = toPoint.x * ray.dir.x + toPoint.y * ray.dir.y + toPoint.z * ray.dir.z;
    return (toPoint - ray.dir * along).Length();
}
} // namespace

TEST_CASE("Camera is reflected with its keys in order, edit-mode execution and two bound methods", "[render]")
{
    const Camera camera;
    CHECK(TopLevelKeys(WriteYaml(Camera::TypeOf(), &camera)) ==
          std::vector<std::string>{"clearColor", "fov", "fovType", "nearPlane", "farPlane", "layerMask"});
    CHECK(Camera::TypeOf()->GetParentType() == Component::TypeOf());
    CHECK(Camera::TypeOf()->FindAttribute(ExecuteInEditModeAttribute::TypeOf()));
    CHECK(Camera::TypeOf()->FindAttribute(ComponentAttribute::TypeOf()));
    std::vector<std::string> methods;
    // Only the first two methods are pinned down, in order; further ones may follow without
    // breaking the test.
    for (const ReflectedMethod& method : Camera::TypeOf()->GetMethods())
        methods.push_back(method.name);
    REQUIRE(methods.size() >= 2);
    CHECK(methods[0] == "WorldPointToScreen");
    CHECK(methods[1] == "GetMain");
    CHECK(std::string(Camera::editorCameraTag) == "EditorCamera");

    // Defaults.
    CHECK(camera.fovType == CameraFovType::Vertical);
    CHECK(camera.fov == 60.0f);
    CHECK(camera.nearPlane == 0.1f);
    CHECK(camera.farPlane == 100.0f);
    CHECK(camera.layerMask == GameObject::LayerMask::All);
    // Both matrices stay zero until the first OnBeforeRender, so anything derived from them before
    // that is meaningless.
    CHECK(camera.viewMatrix == qx::Matrix4::Zero());
    CHECK(camera.projectionMatrix == qx::Matrix4::Zero());
    CHECK(camera.GetPos() == qx::Vector3(0.0f, 0.0f, 0.0f));

    // layerMask lives in the second base: reading it lands in the camera's own member.
    Camera read;
    // Keys missing from the text leave their fields alone: nearPlane is not mentioned and keeps
    // its default of 0.1.
    ReadYaml(Camera::TypeOf(), "fov: 75\nfovType: AspectMin\nlayerMask: 5\nfarPlane: 250\n", &read);
    CHECK(read.layerMask == static_cast<GameObject::LayerMask::Enum>(5));
    CHECK(read.fov == 75.0f);
    CHECK(read.fovType == CameraFovType::AspectMin);
    CHECK(read.farPlane == 250.0f);
    CHECK(read.nearPlane == 0.1f);
    // An unknown enum name is ignored and the value read before, AspectMin, survives.
    ReadYaml(Camera::TypeOf(), "fovType: Diagonal\n", &read);
    CHECK(read.fovType == CameraFovType::AspectMin);
}

TEST_CASE("GetMain and GetMainNonEditor follow the mode, the editor's choice, tags and list order", "[render]")
{
    CHECK(Camera::GetMain(nullptr) == nullptr);
    CHECK(Camera::GetMainNonEditor(nullptr) == nullptr);

    struct Row
    {
        const char* name;
        bool editMode;
        bool withEditor;
        EditorCameraType choice;
        std::vector<std::string> tags;
        int main;      ///< index into tags, -1 for null
        int nonEditor; ///< index into tags, -1 for null
    };
    // GetMain wants the camera tagged EditorCamera in edit mode or when the editor chose it, and
    // otherwise the first with another tag. GetMainNonEditor always wants the latter. When no
    // camera fits, both fall back to the first in the list, and an empty list gives null.
    const Row rows[] = {
        {"empty play scene", false, false, EditorCameraType::GameCamera, {}, -1, -1},
        {"empty edit scene", true, true, EditorCameraType::EditorCamera, {}, -1, -1},
        {"play: game camera", false, false, EditorCameraType::GameCamera, {"Player", "EditorCamera"}, 0, 0},
        {"play: game camera listed second", false, false, EditorCameraType::GameCamera, {"EditorCamera", "Player"}, 1, 1},
        {"play: only an editor camera falls back to it", false, false, EditorCameraType::GameCamera, {"EditorCamera"}, 0, 0},
        {"edit mode picks the editor camera", true, false, EditorCameraType::GameCamera, {"Player", "EditorCamera"}, 1, 0},
        {"edit mode without editor camera falls back to the first", true, false, EditorCameraType::GameCamera, {"A", "B"}, 0, 0},
        {"play with the editor's camera chosen", false, true, EditorCameraType::EditorCamera, {"Player", "EditorCamera"}, 1, 0},
        {"play with an editor that chose the game camera", false, true, EditorCameraType::GameCamera, {"Player", "EditorCamera"}, 0, 0},
        {"two editor cameras: the first", true, false, EditorCameraType::GameCamera, {"A", "EditorCamera", "EditorCamera"}, 1, 0},
    };
    for (const Row& row : rows)
    {
        INFO(row.name);
        // Declared ahead of the scene and cameras so that it is destroyed after them at the end of
        // each row.
        std::unique_ptr<Editor> editor;
        if (row.withEditor)
        {
            editor = std::make_unique<Editor>();
            // GetMain is not handed the editor; it learns this choice through shared state, which
            // is why the check after the loop makes sure the state is reset.
            editor->inGameCameraType = row.choice;
        }
        auto scene = std::make_shared<Scene>();
        scene->Init(row.editMode);
        std::vector<std::shared_ptr<Camera>> cameras;
        for (const std::string& tag : row.tags)
            cameras.push_back(AddCameraObject(scene, tag));
        // Compares pointers, so a row's index names one exact camera even where two share a tag.
        CHECK(Camera::GetMain(scene) == (row.main < 0 ? nullptr : cameras[static_cast<size_t>(row.main)]));
        CHECK(Camera::GetMainNonEditor(scene) == (row.nonEditor < 0 ? nullptr : cameras[static_cast<size_t>(row.nonEditor)]));
        scene->Term();
    }
    // Once the editor is gone, its choice is too.
    CHECK(InGameCameraChoice::Get() == EditorCameraType::GameCamera);
}

TEST_CASE("Cameras join their scene's list while enabled and leave it keeping the others' order", "[render]")
{
    auto scene = std::make_shared<Scene>();
    scene->Init(false);
    auto a = AddCameraObject(scene, "a");
    auto b = AddCameraObject(scene, "b");
    auto c = AddCameraObject(scene, "c");
    CHECK(scene->cameras == std::vector<Camera*>{a.get(), b.get(), c.get()});
    CHECK(Camera::GetMain(scene) == a);

    // Disabling takes the camera out of the list but leaves it on its object, so the next in line
    // becomes the main camera.
    a->SetEnabled(false);
    CHECK(scene->cameras == std::vector<Camera*>{b.get(), c.get()});
    CHECK(Camera::GetMain(scene) == b);
    a->SetEnabled(true);
    // Enabling again appends at the end instead of restoring the old place, so b stays ahead of a.
    CHECK(scene->cameras == std::vector<Camera*>{b.get(), c.get(), a.get()});

    // The local pointer c still keeps this camera alive, so it leaves the list because its object
    // was removed, not because it was destroyed.
    scene->RemoveGameObject(c->gameObject());
    CHECK(scene->cameras == std::vector<Camera*>{b.get(), a.get()});
    scene->Term();
    // Term must empty the raw pointer list even though a and b are still alive here.
    CHECK(scene->cameras.empty());
}

TEST_CASE("The field of view type decides the vertical angle of the projection", "[render]")
{
    struct Row
    {
        CameraFovType type;
        float fov;
        qx::Vector2Int size;
        float vertical;
    };
    const float twoAtanHalf = 2.0f * std::atan(0.5f) * 180.0f / 3.1415927f; // 53.13°
    const float twoAtanTwo = 2.0f * std::atan(2.0f) * 180.0f / 3.1415927f;  // 126.87°
    // AspectMax applies the angle to the longer side and AspectMin to the shorter. For 90 degrees
    // at 200x100, the vertical half angle under AspectMax has tangent tan(45°) / 2 = 0.5, giving
    // 53.13 degrees; at 100x200, AspectMin gives tangent 2 and 126.87.
    const Row rows[] = {
        {CameraFovType::Vertical, 60.0f, {200, 100}, 60.0f},
        {CameraFovType::Horizontal, 90.0f, {200, 100}, twoAtanHalf},
        {CameraFovType::Horizontal, 90.0f, {100, 100}, 90.0f},
        {CameraFovType::AspectMax, 70.0f, {100, 100}, 70.0f},
        {CameraFovType::AspectMax, 90.0f, {200, 100}, twoAtanHalf},
        {CameraFovType::AspectMax, 90.0f, {100, 200}, 90.0f},
        {CameraFovType::AspectMin, 90.0f, {100, 200}, twoAtanTwo},
        {CameraFovType::AspectMin, 90.0f, {200, 100}, 90.0f},
        {CameraFovType::AspectMin, 70.0f, {100, 100}, 70.0f},
    };
    CHECK(twoAtanHalf == Approx(53.13f).margin(0.01f));
    auto scene = std::make_shared<Scene>();
    scene->Init(false);
    auto camera = AddCameraObject(scene, "cam");
    for (const Row& row : rows)
    {
        INFO("type " << static_cast<int>(row.type) << " fov " << row.fov << " size " << row.size.x << "x" << row.size.y);
        camera->fovType = row.type;
        camera->fov = row.fov;
        // Changing fov or fovType does not touch the matrices; this call rebuilds them for the
        // given view size.
        camera->OnBeforeRender(row.size);
        CHECK(VerticalFovOf(camera->GetProjectionMatrix()) == Approx(row.vertical).margin(1e-3));
        const float aspect = static_cast<float>(row.size.x) / static_cast<float>(row.size.y);
        // The ratio of the vertical to the horizontal scale is width over height: 2 for a 200x100
        // view.
        CHECK(camera->GetProjectionMatrix()(1, 1) / camera->GetProjectionMatrix()(0, 0) == Approx(aspect));
    }
    // An empty view has no aspect: the projection stays finite.
    camera->OnBeforeRender({0, 0});
    // Width over height would be 0 / 0 here, and the resulting NaN would spread through the
    // matrix.
    CHECK(Finite(camera->GetProjectionMatrix()));
    scene->Term();
}

TEST_CASE("A camera's view ignores its object's scale, and a zero scale still gives a finite view", "[render]")
{
    auto scene = std::make_shared<Scene>();
    scene->Init(false);
    auto camera = AddCameraObject(scene, "cam");
    const std::shared_ptr<Transform> transform = camera->gameObject()->transform();
    transform->SetLocalPosition(qx::Vector3(3.0f, -2.0f, 5.0f));
    transform->SetLocalRotation(qx::Quaternion::FromEulerAngles(qx::Vector3(0.3f, 1.1f, -0.4f)));

    camera->OnBeforeRender({160, 90});
    // Taken at scale 1, this is the reference for the scaled cases below; position and rotation do
    // not change again.
    const qx::Matrix4 unscaled = camera->GetViewMatrix();
    CHECK(Finite(unscaled));
    // The view maps the camera's position to the origin.
    const qx::Vector3 origin = unscaled * qx::Vector3(3.0f, -2.0f, 5.0f);
    // Uses a margin because a relative tolerance is useless around zero.
    CHECK(origin.Length() == Approx(0.0f).margin(1e-5));
    CHECK(camera->GetPos().x == Approx(3.0f));
    CHECK(camera->GetPos().y == Approx(-2.0f));
    CHECK(camera->GetPos().z == Approx(5.0f));

    transform->SetScale(qx::Vector3(2.0f, 2.0f, 2.0f));
    camera->OnBeforeRender({160, 90});
    CHECK(Near(camera->GetViewMatrix(), unscaled, 1e-5f));

    // An uneven scale combined with a rotation would distort the view if it leaked in, which an
    // equal scale on all axes cannot show.
    transform->SetScale(qx::Vector3(2.0f, 0.5f, 3.0f));
    camera->OnBeforeRender({160, 90});
    CHECK(Near(camera->GetViewMatrix(), unscaled, 1e-5f));

    // Flattening a single axis is enough to make the world matrix singular, so a view computed by
    // plainly inverting it would not be finite.
    for (const qx::Vector3 zero : {qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(1.0f, 0.0f, 1.0f)})
    {
        INFO("scale " << zero.x << ", " << zero.y << ", " << zero.z);
        transform->SetScale(zero);
        camera->OnBeforeRender({160, 90});
        CHECK(Finite(camera->GetViewMatrix()));
        CHECK(Finite(camera->GetViewProjectionMatrix()));
        CHECK(camera->GetPos().x == Approx(3.0f));
        const Ray ray = camera->ScreenPointToRay(qx::Vector2(10.0f, 10.0f));
        // Adding the six components is a short test of them all: one NaN or infinity makes the sum
        // non-finite, and opposite infinities give NaN.
        CHECK(std::isfinite(ray.dir.x + ray.dir.y + ray.dir.z + ray.origin.x + ray.origin.y + ray.origin.z));
    }
    scene->Term();
}

TEST_CASE("Near and far planes read back from the projection in both depth conventions", "[render]")
{
    for (const bool homogeneous : {true, false})
    {
        INFO("homogeneous depth " << homogeneous);
        // Must be created before the camera builds its projection, and by its place here it
        // outlives the scene and camera of this round.
        NoopDevice device(homogeneous);
        REQUIRE(device.ok);
        // Confirms that the forced convention took effect; otherwise both rounds could test the
        // same one unnoticed.
        REQUIRE(gfx::getCaps()->homogeneousDepth == homogeneous);
        auto scene = std::make_shared<Scene>();
        scene->Init(false);
        auto camera = AddCameraObject(scene, "cam");
        camera->nearPlane = 0.5f;
        camera->farPlane = 300.0f;
        camera->OnBeforeRender({640, 480});
        CHECK(camera->GetNearPlane() == Approx(0.5f).epsilon(1e-4));
        // The far plane gets a wider tolerance than the near one: with planes at 0.5 and 300 the
        // depth scale is very close to 1, and working the far distance back out of it loses
        // digits.
        CHECK(camera->GetFarPlane() == Approx(300.0f).epsilon(1e-3));
        // A point on the near plane lands on the convention's near depth.
        const qx::Vector3 onNear = camera->GetViewProjectionMatrix() * qx::Vector3(0.0f, 0.0f, 0.5f);
        // The unrotated camera at the origin looks along +z, so z = 0.5 is on the near plane. That
        // is depth -1 with homogeneous depth and 0 without.
        CHECK(onNear.z == Approx(homogeneous ? -1.0f : 0.0f).margin(1e-4));

        // Planes are read straight from the projection matrix, so no OnBeforeRender is needed, and
        // replacing the matrix below changes the answers at once.
        ManualCamera manual;
        float projection[16];
        gfx::mtxProj(projection, 45.0f, 1.5f, 2.0f, 40.0f, homogeneous);
        manual.projectionMatrix = qx::Matrix4(projection);
        CHECK(manual.GetNearPlane() == Approx(2.0f).epsilon(1e-4));
        CHECK(manual.GetFarPlane() == Approx(40.0f).epsilon(1e-4));

        // An orthographic projection keeps w at 1: its planes are where depth reaches the
        // convention's near and far values, not the perspective formula's.
        gfx::mtxOrtho(projection, -4.0f, 4.0f, -3.0f, 3.0f, 1.5f, 60.0f, 0.0f, homogeneous, gfx::Handedness::Left);
        manual.projectionMatrix = qx::Matrix4(projection);
        CHECK(manual.GetNearPlane() == Approx(1.5f).epsilon(1e-4));
        CHECK(manual.GetFarPlane() == Approx(60.0f).epsilon(1e-4));
        scene->Term();
    }
    // An unset projection has no planes (zero, not NaN).
    ManualCamera unset;
    CHECK(unset.GetNearPlane() == 0.0f);
    CHECK(unset.GetFarPlane() == 0.0f);
}

TEST_CASE("Screen coverage maps to the level of detail", "[render]")
{
    LodVarsScope restore;
    struct Row
    {
        float coverage;
        float lod;
        int lodInt;
    };
    // Coverages 1, 9e-4, 4e-4, 1e-4, 3.6e-5 and 9e-6 are where LODs 0 to 5 begin, with straight
    // lines between them: 2.5e-4 is halfway from 4e-4 to 1e-4 and gives 2.5. Values outside are
    // held at 0 or 5, NaN counts as LOD 0, and the integer form drops the fraction.
    const Row rows[] = {
        {2.0f, 0.0f, 0},       {1.0f, 0.0f, 0},   {9e-4f, 1.0f, 1},   {4e-4f, 2.0f, 2},   {2.5e-4f, 2.5f, 2},
        {1e-4f, 3.0f, 3},      {3.6e-5f, 4.0f, 4}, {9e-6f, 5.0f, 5},   {1e-6f, 5.0f, 5},   {0.0f, 5.0f, 5},
        {0.5f, 0.5f / (1.0f - 9e-4f), 0}, {std::nanf(""), 0.0f, 0},
    };
    for (const Row& row : rows)
    {
        INFO("coverage " << row.coverage);
        CHECK(ICamera::ScreenCoverageToMeshLodFloat(row.coverage) == Approx(row.lod).margin(1e-4));
        CHECK(ICamera::ScreenCoverageToMeshLod(row.coverage) == row.lodInt);
    }
    // The sum is capped at 5, so with this offset even full coverage and NaN give the last LOD.
    dbg_meshLodOffset = 5.0f;
    for (const Row& row : rows)
    {
        INFO("offset 5, coverage " << row.coverage);
        CHECK(ICamera::ScreenCoverageToMeshLodFloat(row.coverage) == 5.0f);
        CHECK(ICamera::ScreenCoverageToMeshLod(row.coverage) == 5);
    }
    dbg_meshLodOffset = 1.5f;
    CHECK(ICamera::ScreenCoverageToMeshLodFloat(1.0f) == 1.5f);
    CHECK(ICamera::ScreenCoverageToMeshLodFloat(4e-4f) == Approx(3.5f));
    // The offset is added before the fraction is dropped: 3 + 1.5 = 4.5, which becomes 4.
    CHECK(ICamera::ScreenCoverageToMeshLod(1e-4f) == 4);
}

TEST_CASE("Sphere coverage, and the zero-denominator cases count as full coverage", "[render]")
{
    LodVarsScope restore;
    const float pi = 3.1415927f;
    // π·r² / |d − r²| · s².
    CHECK(ICamera::GetSphereScreenCoverage(101.0f, 1.0f) == Approx(pi / 100.0f));
    // The first argument is a squared distance, so this is half a unit from the centre of a unit
    // sphere: 0.25 - 1 = -0.75, and the absolute value keeps the coverage positive.
    CHECK(ICamera::GetSphereScreenCoverage(0.25f, 1.0f) == Approx(pi / 0.75f)); // camera inside
    dbg_meshLodScreenSizeScale = 0.5f;
    // The scale enters squared: 0.5 gives a quarter of the coverage.
    CHECK(ICamera::GetSphereScreenCoverage(101.0f, 1.0f) == Approx(pi / 100.0f * 0.25f));
    // The rows below expect the default scale, and the scope object resets it only at the end of
    // the test.
    dbg_meshLodScreenSizeScale = 1.0f;

    struct Row
    {
        const char* name;
        Sphere sphere;
        qx::Vector3 cameraPos;
    };
    // Each row makes the plain formula break down: 4 - 4 gives a zero denominator, a zero sphere
    // at the camera gives 0 / 0, and an infinite radius gives infinity over infinity.
    const Row rows[] = {
        {"camera on the surface", Sphere(qx::Vector3(0.0f, 0.0f, 2.0f), 2.0f), qx::Vector3(0.0f, 0.0f, 0.0f)},
        {"zero sphere at the camera", Sphere(qx::Vector3(1.0f, 2.0f, 3.0f), 0.0f), qx::Vector3(1.0f, 2.0f, 3.0f)},
        {"infinite radius", Sphere(qx::Vector3(1.0f, 0.0f, 0.0f), INFINITY), qx::Vector3(0.0f, 0.0f, 0.0f)},
    };
    for (const Row& row : rows)
    {
        INFO(row.name);
        const float d = (row.sphere.pos - row.cameraPos).LengthSquared();
        CHECK(ICamera::GetSphereScreenCoverage(d, row.sphere.radius) == 1.0f);
        CHECK(ICamera::CalcSphereCoverage(d, row.sphere.radius) == 1.0f);
        // Starts at a value no LOD can have, so the check proves that the output was written.
        float lodFloat = -1.0f;
        CHECK(ICamera::CalcLod(row.sphere, row.cameraPos, 1.0f, &lodFloat) == 0);
        CHECK(lodFloat == 0.0f);
        ManualCamera camera;
        camera.cameraPos = row.cameraPos;
        int lod = -1;
        // The last argument skips the frustum test, which matters because this camera was given no
        // matrices.
        CHECK(camera.IsVisible(row.sphere, &lod, true));
        CHECK(lod == 0);
    }
}

TEST_CASE("Visibility tests of mesh renderers: layers, detached renderers, LOD with the mesh's coverage", "[render]")
{
    LodVarsScope restore;
    auto scene = std::make_shared<Scene>();
    scene->Init(false);
    auto go = MakeObjectWithTransform("renderer");
    auto renderer = std::make_shared<SphereRenderer>();
    // Radius 1 at distance 10 makes the numbers easy to follow: squared distance 100 less squared
    // radius 1 is the 99 in the expected coverages.
    renderer->local = Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    renderer->mesh = std::make_shared<Mesh>();
    go->AddComponent(renderer);
    go->SetLayer(static_cast<GameObject::Layer::Enum>(3));
    go->transform()->SetLocalPosition(qx::Vector3(0.0f, 0.0f, 10.0f));
    scene->AddGameObject(go);

    ManualCamera camera;
    float projection[16];
    gfx::mtxProj(projection, 60.0f, 1.0f, 0.1f, 100.0f, true);
    camera.projectionMatrix = qx::Matrix4(projection);
    camera.viewMatrix = qx::Matrix4::Identity();
    camera.OnBeforeRender({100, 100});

    // Coverage π/99 ≈ 0.0317: between 1 and 9e-4, LOD 0 (fractional 0.97).
    int lod = -1;
    CHECK(camera.IsVisible(*renderer, &lod));
    CHECK(lod == 0);
    CHECK(camera.CalcApproxScreenCoverage(*renderer) == Approx(3.1415927f / 99.0f));
    lod = -1;
    CHECK(camera.IsVisibleNoFrustumCheck(*renderer, lod));
    CHECK(lod == 0);

    // The mesh's coverage factor lowers the coverage: π/99 · 0.01 ≈ 3.2e-4 lies between LODs 2 and 3.
    renderer->mesh->boundingSphereCoverage = 0.01f;
    CHECK(camera.IsVisibleNoFrustumCheck(*renderer, lod));
    // 3.2e-4 is about a quarter of the way from 4e-4 to 1e-4, so the fractional LOD is near 2.3
    // and is cut to 2.
    CHECK(lod == 2);
    CHECK(camera.CalcApproxScreenCoverage(*renderer) == Approx(3.1415927f / 99.0f * 0.01f));
    // The general test uses factor 1.
    CHECK(camera.IsVisible(*renderer, &lod));
    // The same renderer therefore gets LOD 0 here and LOD 2 from IsVisibleNoFrustumCheck; the two
    // are not interchangeable.
    CHECK(lod == 0);

    // Catch runs the test case from the top for each section, so every section starts with a new
    // scene and with the coverage factor at 0.01.
    SECTION("layer masks")
    {
        struct Row
        {
            const char* name;
            uint64_t mask;
            bool seen;
        };
        // Bit n of the mask stands for layer n; the renderer is on layer 3, so only masks
        // containing 1 << 3 see it.
        const Row rows[] = {{"all", ~0ull, true}, {"none", 0ull, false}, {"layer 3 only", 1ull << 3, true}, {"layer 2 only", 1ull << 2, false}};
        for (const Row& row : rows)
        {
            INFO(row.name);
            camera.layerMask = static_cast<GameObject::LayerMask::Enum>(row.mask);
            // The -7 marks an output that was not written: a renderer rejected by its layer must
            // leave the caller's LOD alone.
            int a = -7, b = -7;
            CHECK(camera.IsVisible(*renderer, &a) == row.seen);
            CHECK(camera.IsVisible(*renderer, &b, true) == row.seen);
            int c = -7;
            CHECK(camera.IsVisibleNoFrustumCheck(*renderer, c) == row.seen);
            if (!row.seen)
                CHECK((a == -7 && b == -7 && c == -7));
        }
    }
    SECTION("outside the frustum only the frustum test fails")
    {
        // Moves the sphere behind the camera at the same distance, so coverage and LOD are as
        // before and only the frustum test can reject it.
        go->transform()->SetLocalPosition(qx::Vector3(0.0f, 0.0f, -10.0f));
        CHECK_FALSE(camera.IsVisible(*renderer, &lod));
        CHECK(camera.IsVisible(*renderer, &lod, true));
        CHECK(camera.IsVisibleNoFrustumCheck(*renderer, lod));
        CHECK_FALSE(camera.IsVisible(renderer->GetBoundingSphere().ToAABB()));
        CHECK(camera.IsVisible(AABB(qx::Vector3(-1.0f, -1.0f, 5.0f), qx::Vector3(1.0f, 1.0f, 6.0f))));
    }
    SECTION("screen coverage off: every LOD is the offset")
    {
        // Coverage then counts as 1, which maps to LOD 0, and the offset of 2 is all that remains,
        // for both visibility functions.
        dbg_lodUseScreenCoverage = false;
        dbg_meshLodOffset = 2.0f;
        CHECK(ICamera::GetSphereScreenCoverage(101.0f, 1.0f) == 1.0f);
        CHECK(camera.IsVisibleNoFrustumCheck(*renderer, lod));
        CHECK(lod == 2);
        CHECK(camera.IsVisible(*renderer, &lod));
        CHECK(lod == 2);
        // The coverage functions themselves are unchanged.
        CHECK(camera.CalcApproxScreenCoverage(*renderer) == Approx(3.1415927f / 99.0f * 0.01f));
        // The mapping still adds the offset: 2.5 + 2 = 4.5.
        CHECK(ICamera::ScreenCoverageToMeshLodFloat(2.5e-4f) == Approx(4.5f));
    }
    SECTION("a renderer whose game object is gone, one never attached, one without a mesh")
    {
        auto doomed = MakeObjectWithTransform("doomed");
        auto orphan = std::make_shared<SphereRenderer>();
        orphan->mesh = std::make_shared<Mesh>();
        doomed->AddComponent(orphan);
        scene->AddGameObject(doomed);
        // The scene lets go of the object here and the reset below drops the last reference. The
        // renderer survives through orphan, but its link back to the object is now empty.
        scene->RemoveGameObject(doomed);
        doomed.reset();
        REQUIRE_FALSE(orphan->gameObject());
        int untouched = -7;
        CHECK_FALSE(camera.IsVisible(*orphan, &untouched));
        CHECK_FALSE(camera.IsVisibleNoFrustumCheck(*orphan, untouched));
        CHECK(untouched == -7);

        // Sits on the stack and was never added to an object, so there is no transform to place
        // its sphere and no layer to test.
        SphereRenderer never;
        CHECK_FALSE(camera.IsVisible(never, &untouched));
        CHECK_FALSE(camera.IsVisibleNoFrustumCheck(never, untouched));
        CHECK(untouched == -7);
        CHECK(std::isfinite(camera.CalcApproxScreenCoverage(never)));

        renderer->mesh = nullptr;
        // The general test needs no mesh and still reports LOD 0, while IsVisibleNoFrustumCheck
        // rejects a renderer without one and leaves the output alone.
        CHECK(camera.IsVisible(*renderer, &untouched));
        CHECK(untouched == 0);
        untouched = -7;
        CHECK_FALSE(camera.IsVisibleNoFrustumCheck(*renderer, untouched));
        CHECK(untouched == -7);
        // Without a mesh the coverage factor is 1.
        CHECK(camera.CalcApproxScreenCoverage(*renderer) == Approx(3.1415927f / 99.0f));
    }
    scene->Term();
}

TEST_CASE("OnBeforeRender prepares the view and raises onBeforeCameraRender with the camera", "[render]")
{
    // Nothing hands this object to the camera, so it has to exist before OnBeforeRender for the
    // event to be raised on it.
    RenderEvents events;
    std::vector<ICamera*> seen;
    std::vector<qx::Matrix4> viewProjections;
    events.onBeforeCameraRender.Subscribe([&](ICamera& camera) {
        seen.push_back(&camera);
        // Copies the matrix inside the callback; reading it after OnBeforeRender returned would
        // not show whether it was ready when the event fired.
        viewProjections.push_back(camera.GetViewProjectionMatrix());
    });
    auto scene = std::make_shared<Scene>();
    scene->Init(false);
    auto camera = AddCameraObject(scene, "cam");
    camera->gameObject()->transform()->SetLocalPosition(qx::Vector3(0.0f, 5.0f, 0.0f));
    camera->OnBeforeRender({320, 200});
    REQUIRE(seen.size() == 1);
    // Camera has more than one base, so the pointer is converted to ICamera before it is compared
    // with the one received.
    CHECK(seen[0] == static_cast<ICamera*>(camera.get()));
    // Raised after the matrices are set.
    CHECK(viewProjections[0] == camera->GetProjectionMatrix() * camera->GetViewMatrix());
    CHECK(camera->GetFrustum().GetMatrix() == camera->GetViewProjectionMatrix());
    CHECK(camera->GetPos().y == Approx(5.0f));
    scene->Term();
}

TEST_CASE("WorldPointToScreen and ScreenPointToRay agree on the game view", "[render]")
{
    // Constructing it makes it the instance that Render::Get returns, which is how the game view
    // rectangle below becomes known to the scene's systems.
    Render render;
    REQUIRE(Render::Get() == &render);
    // A 640x480 view that does not start at the window's origin, so a conversion that forgets the
    // offset fails.
    render.gameViewMin = {100, 50};
    render.gameViewMax = {740, 530};
    auto scene = std::make_shared<Scene>();
    scene->Init(false);
    GameplayRenderData* data = scene->GetSystem<GameplayRenderData>();
    REQUIRE(data);
    auto camera = AddCameraObject(scene, "cam");
    const std::shared_ptr<Transform> transform = camera->gameObject()->transform();

    // Update has not run, so the view has no size to divide by and the pixel is ignored. A quarter
    // turn about y takes the forward axis from +z to +x.
    SECTION("before the first update the game view is empty: the forward ray")
    {
        transform->SetLocalRotation(qx::Quaternion::FromEulerAngles(qx::Vector3(0.0f, 1.5707964f, 0.0f)));
        const Ray ray = camera->ScreenPointToRay(qx::Vector2(300.0f, 200.0f));
        CHECK(ray.dir.x == Approx(1.0f));
        CHECK(ray.dir.z == Approx(0.0f).margin(1e-5));
        CHECK(ray.origin == qx::Vector3(0.0f, 0.0f, 0.0f));
    }
    SECTION("through the prepared view")
    {
        // Takes the rectangle over from Render; the conversions below depend on it.
        data->Update();
        REQUIRE(data->GetWindowRect() == RectInt({100, 50}, {740, 530}));
        transform->SetLocalPosition(qx::Vector3(2.0f, 3.0f, -8.0f));
        transform->SetLocalRotation(qx::Quaternion::FromEulerAngles(qx::Vector3(0.2f, -0.3f, 0.1f)));
        // The size equals the game view's, 740 - 100 by 530 - 50, so the projection's aspect
        // matches the rectangle.
        camera->OnBeforeRender({640, 480});

        const qx::Vector3 forward = transform->GetRotation() * qx::Vector3(0.0f, 0.0f, 1.0f);
        // The middle of the view in window pixels: (100 + 740) / 2 = 420 and (50 + 530) / 2 = 290.
        const Ray centre = camera->ScreenPointToRay(qx::Vector2(420.0f, 290.0f));
        CHECK(centre.origin.x == Approx(2.0f));
        CHECK(centre.dir.x == Approx(forward.x).margin(1e-4));
        CHECK(centre.dir.y == Approx(forward.y).margin(1e-4));
        CHECK(centre.dir.z == Approx(forward.z).margin(1e-4));
        // The centre of the view is the screen point of any point on the forward axis.
        const qx::Vector2 onAxis = camera->WorldPointToScreen(qx::Vector3(2.0f, 3.0f, -8.0f) + forward * 20.0f);
        CHECK(onAxis.x == Approx(420.0f).margin(1e-2));
        CHECK(onAxis.y == Approx(290.0f).margin(1e-2));

        const qx::Vector3 points[] = {{0.0f, 0.0f, 0.0f}, {5.0f, 4.0f, 3.0f}, {-3.0f, 1.0f, 10.0f}, {2.5f, 3.5f, -6.0f}};
        for (const qx::Vector3& point : points)
        {
            INFO("point " << point.x << ", " << point.y << ", " << point.z);
            const qx::Vector2 pixel = camera->WorldPointToScreen(point);
            const Ray ray = camera->ScreenPointToRay(pixel);
            CHECK(ray.dir.Length() == Approx(1.0f));
            // A round trip: the ray through a point's pixel must pass through the point again. The
            // margin grows with distance because a small error in angle moves the ray further off
            // the farther away the point is.
            CHECK(DistanceToRay(ray, point) == Approx(0.0f).margin(1e-3 * (point - ray.origin).Length()));
        }
        // Window y grows downwards: a point above the axis has a smaller y.
        const qx::Vector3 up = transform->GetRotation() * qx::Vector3(0.0f, 1.0f, 0.0f);
        CHECK(camera->WorldPointToScreen(qx::Vector3(2.0f, 3.0f, -8.0f) + forward * 20.0f + up * 2.0f).y < 290.0f);
    }
    scene->Term();
}

TEST_CASE("The fixed-tick conversions use the current transform and the game view, with no view prepared", "[render]")
{
    Render render;
    render.gameViewMin = {100, 50};
    render.gameViewMax = {740, 530};
    auto scene = std::make_shared<Scene>();
    scene->Init(false);
    scene->GetSystem<GameplayRenderData>()->Update();
    auto camera = AddCameraObject(scene, "cam");
    const std::shared_ptr<Transform> transform = camera->gameObject()->transform();
    transform->SetLocalPosition(qx::Vector3(2.0f, 3.0f, -8.0f));
    transform->SetLocalRotation(qx::Quaternion::FromEulerAngles(qx::Vector3(0.2f, -0.3f, 0.1f)));
    transform->SetLocalScale(qx::Vector3(2.0f, 2.0f, 2.0f)); // the view never carries the scale

    // Reads the transform each time it is called, so it can check the pose again after a section
    // has turned the camera.
    const auto checkAgainstPose = [&] {
        const qx::Vector3 forward = transform->GetRotation() * qx::Vector3(0.0f, 0.0f, 1.0f);
        const Ray centre = camera->FixedScreenPointToRay(qx::Vector2(420.0f, 290.0f));
        CHECK(centre.origin.x == Approx(transform->GetPosition().x));
        CHECK(centre.dir.x == Approx(forward.x).margin(1e-4));
        CHECK(centre.dir.y == Approx(forward.y).margin(1e-4));
        CHECK(centre.dir.z == Approx(forward.z).margin(1e-4));
        for (const qx::Vector3& point : {qx::Vector3(5.0f, 4.0f, 3.0f), qx::Vector3(-3.0f, 1.0f, 10.0f)})
        {
            const qx::Vector2 pixel = camera->FixedWorldPointToScreen(point);
            // Uses the fixed-tick functions in both directions, so no matrices from OnBeforeRender
            // are involved.
            CHECK(DistanceToRay(camera->FixedScreenPointToRay(pixel), point) == Approx(0.0f).margin(1e-3 * (point - centre.origin).Length()));
        }
    };
    SECTION("headless: nothing was ever drawn")
    {
        checkAgainstPose();
    }
    SECTION("the last drawn view is stale: the fixed-tick ones follow the transform, the render-time one does not")
    {
        camera->OnBeforeRender({640, 480});
        const qx::Vector2 drawn = camera->WorldPointToScreen(qx::Vector3(5.0f, 4.0f, 3.0f));
        // As long as the transform has not moved since OnBeforeRender, both kinds of conversion
        // agree.
        CHECK(camera->FixedWorldPointToScreen(qx::Vector3(5.0f, 4.0f, 3.0f)).x == Approx(drawn.x).margin(1e-2));
        // OnBeforeRender is left out on purpose after this turn, so the stored matrices still
        // describe the earlier pose.
        transform->SetLocalRotation(qx::Quaternion::FromEulerAngles(qx::Vector3(0.1f, 0.4f, 0.0f)));
        checkAgainstPose();
        CHECK(camera->WorldPointToScreen(qx::Vector3(5.0f, 4.0f, 3.0f)).x == Approx(drawn.x));
        // Asks for a gap of more than 10 pixels so that rounding cannot pass for the effect of the
        // turn.
        CHECK(std::fabs(camera->FixedWorldPointToScreen(qx::Vector3(5.0f, 4.0f, 3.0f)).x - drawn.x) > 10.0f);
    }
    scene->Term();
}

TEST_CASE("A camera's copy keeps its fields, the layer mask of its second base included", "[render]")
{
    TypeRegistryScope registry;
    auto camera = std::make_shared<Camera>();
    camera->fov = 35.0f;
    camera->fovType = CameraFovType::Horizontal;
    // Sets the highest bit together with bits 0 and 2, so a copy that kept only 32 bits of the
    // mask would be noticed.
    camera->layerMask = static_cast<GameObject::LayerMask::Enum>(0x8000000000000005ull);
    camera->clearColor = Color(0.25f, 0.5f, 0.75f, 1.0f);
    const std::shared_ptr<Camera> copy = Object::Instantiate(camera);
    REQUIRE(copy);
    // Rules out that the same object was handed back, which would make the checks below pass
    // trivially.
    REQUIRE(copy != camera);
    CHECK(copy->layerMask == camera->layerMask);
    CHECK(copy->fov == 35.0f);
    CHECK(copy->fovType == CameraFovType::Horizontal);
    CHECK(copy->clearColor.b == 0.75f);
    CHECK(copy->farPlane == 100.0f);
}
