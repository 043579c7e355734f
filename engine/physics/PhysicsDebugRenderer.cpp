// The physics debug drawing: shape tessellation, the pooled drawing objects, the colour modes
// and the line drawings of bounds, frames, velocities, inertia and sleep state.

#include "physics/PhysicsDebugRenderer.h"

#include "core/TinyProfiler.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "physics/BulletInternals.h"
#include "physics/RigidBody.h"
#include "render/Dbg.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

using qx::physics::FromBt;

namespace
{
// kRingSegments is the number of steps round the Y axis. kRings is the number of steps from pole
// to pole, so 8 gives 22.5 degrees each. HemisphereProfile divides by kRings / 2, so kRings must
// be at least 2.
constexpr int kRingSegments = 16;
constexpr int kRings = 8;
constexpr float kPi = 3.14159265f;

// Gathers one triangle list from several sources. Add hands out the index of each new vertex, and
// Triangle and Lathe append to what is already there, so one builder can take many pieces before
// the mesh is made.
struct MeshBuilder
{
    std::vector<RawVertexData> vertices;
    std::vector<uint32_t> indices;

    // Appends one vertex and returns its index. The normal may have any length, and one too short
    // to normalise, such as that of a degenerate triangle, becomes straight up so that no division
    // by zero reaches the mesh.
    uint32_t Add(const btVector3& p, const btVector3& n)
    {
        RawVertexData v;
        v.pos = FromBt(p);
        v.normal = FromBt(n.fuzzyZero() ? btVector3(0, 1, 0) : n.normalized());
        // The tangent from the normal: across world up, or across X for a normal along up.
        qx::Vector3 t = qx::Vector3::CrossProduct(v.normal, qx::Vector3(0.0f, 1.0f, 0.0f));
        // For a unit normal this squared length is the squared sine of its angle to world up, so
        // 0.01 catches normals within about 5.7 degrees of vertical, where the cross product gets
        // too short to give a steady direction.
        if (t.LengthSquared() <= 0.01f)
            t = qx::Vector3::CrossProduct(v.normal, qx::Vector3(1.0f, 0.0f, 0.0f));
        t = t.Normalized();
        v.tangent = qx::Vector4(t.x, t.y, t.z, 1.0f);
        vertices.push_back(v);
        return static_cast<uint32_t>(vertices.size() - 1);
    }
    // Gives the three corners vertices of their own with the face normal, so neighbouring faces
    // share none and the shading stays flat. The normal's side follows from the order of a, b and
    // c.
    void Triangle(const btVector3& a, const btVector3& b, const btVector3& c)
    {
        const btVector3 n = (b - a).cross(c - a);
        indices.push_back(Add(a, n));
        indices.push_back(Add(b, n));
        indices.push_back(Add(c, n));
    }
    /// A surface of revolution about Y: profile points (radius, height, normal radius, normal height).
    void Lathe(const std::vector<btVector4>& profile)
    {
        // Indices count from the vertices already present. The cylinder calls Lathe three times on
        // one builder, and without this offset its later parts would index the first one.
        const uint32_t first = static_cast<uint32_t>(vertices.size());
        for (const btVector4& p : profile)
            for (int s = 0; s <= kRingSegments; ++s)
            {
                // The loop includes s == kRingSegments, which repeats the position of s == 0. Each
                // row thus holds 17 vertices for 16 quads, and the last quad needs no wrap to the
                // row's start.
                const float a = 2.0f * kPi * float(s) / float(kRingSegments);
                const float c = std::cos(a), sn = std::sin(a);
                Add(btVector3(p.x() * c, p.y(), p.x() * sn), btVector3(p.z() * c, p.w(), p.z() * sn));
            }
        const uint32_t row = kRingSegments + 1;
        // Adding 1 to r rather than subtracting 1 from the size keeps an empty profile from
        // wrapping round the unsigned size; a profile of fewer than two points yields no
        // triangles.
        for (size_t r = 0; r + 1 < profile.size(); ++r)
            for (uint32_t s = 0; s < uint32_t(kRingSegments); ++s)
            {
                // i0 and i1 are neighbours on one row, i2 and i3 the same steps on the next. With
                // first 0, r 1 and s 2 they are 19, 20, 36 and 37.
                const uint32_t i0 = first + uint32_t(r) * row + s, i1 = i0 + 1, i2 = i0 + row, i3 = i2 + 1;
                indices.insert(indices.end(), {i0, i1, i2, i1, i3, i2});
            }
    }
    /// A hemisphere ring set of radius r about height y, upper (sign 1) or lower (-1), from the equator.
    void HemisphereProfile(std::vector<btVector4>& out, float r, float y, float sign) const
    {
        // Appends kRings / 2 + 1 points, five here, ending at the pole. The normal is the
        // direction from the hemisphere's centre, so its height takes the sign too.
        for (int i = 0; i <= kRings / 2; ++i)
        {
            const float a = kPi * 0.5f * float(i) / float(kRings / 2);
            const float c = std::cos(a), s = std::sin(a);
            out.emplace_back(r * c, y + sign * r * s, c, sign * s);
        }
    }
};

// Passes the triangles that Bullet reports on to a builder. It holds the builder by reference, so
// the builder must outlive it.
struct TriangleCollector final : public btTriangleCallback
{
    explicit TriangleCollector(MeshBuilder& inBuilder)
        : builder(inBuilder)
    {
    }
    void processTriangle(btVector3* triangle, int, int) override { builder.Triangle(triangle[0], triangle[1], triangle[2]); }
    MeshBuilder& builder;
};

// Adds the six faces of a box with half sizes h, centred on the origin, with four corners for each
// axis and side.
void Box(MeshBuilder& b, const btVector3& h)
{
    for (int axis = 0; axis < 3; ++axis)
        for (const float sign : {-1.0f, 1.0f})
        {
            // Taking u and v in cyclic order makes u cross v point along +axis: for axis 1 (Y)
            // they are Z and X.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            btVector3 c[4];
            for (int k = 0; k < 4; ++k)
            {
                c[k][axis] = sign * h[axis];
                // Corners 0 to 3 go round the face as (-,-), (+,-), (+,+), (-,+) in u and v.
                c[k][u] = (k == 1 || k == 2 ? 1.0f : -1.0f) * h[u];
                c[k][v] = (k >= 2 ? 1.0f : -1.0f) * h[v];
            }
            // Triangle derives the normal from the corner order, so the negative side swaps two
            // corners to make its normal point out of the box as well.
            if (sign > 0)
            {
                b.Triangle(c[0], c[1], c[2]);
                b.Triangle(c[0], c[2], c[3]);
            }
            else
            {
                b.Triangle(c[0], c[2], c[1]);
                b.Triangle(c[0], c[3], c[2]);
            }
        }
}

// Rebuilds the faces of a convex hull, since the shape stores just its points, and adds them as
// triangle fans pushed out by the collision margin.
void Hull(MeshBuilder& b, const btConvexHullShape& shape)
{
    std::vector<float> points;
    const btVector3& scale = shape.getLocalScaling();
    for (int i = 0; i < shape.getNumPoints(); ++i)
    {
        // The points are stored without the local scaling, so it is applied here. They are copied
        // as plain floats because the stride passed to compute counts three floats, whatever
        // btScalar is.
        const btVector3 p = shape.getUnscaledPoints()[i] * scale;
        points.insert(points.end(), {float(p.x()), float(p.y()), float(p.z())});
    }
    btConvexHullComputer hull;
    // The two zeros are the shrink amount and its clamp: the hull is taken at full size, and the
    // margin is added by hand below.
    hull.compute(points.data(), 3 * sizeof(float), shape.getNumPoints(), 0, 0);
    const btScalar margin = shape.getMargin();
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        std::vector<btVector3> polygon;
        const btConvexHullComputer::Edge* edge = first;
        // Follows the face's edges until the first one comes round again. The size check ends the
        // walk if that never happens, as a face cannot have more corners than the hull has edges.
        do
        {
            polygon.push_back(hull.vertices[edge->getSourceVertex()]);
            edge = edge->getNextEdgeOfFace();
        } while (edge != first && polygon.size() <= size_t(hull.edges.size()));
        if (polygon.size() < 3)
            continue;
        // The surface lies the margin outside the hull's faces.
        btVector3 n = (polygon[1] - polygon[0]).cross(polygon[2] - polygon[0]);
        // Without a usable normal there is no direction to move the face in, and normalising would
        // divide by zero.
        if (n.fuzzyZero())
            continue;
        n.normalize();
        for (btVector3& p : polygon)
            p += n * margin;
        // A face of a convex hull is convex, so a fan from corner 0 covers it: five corners give
        // the triangles 0-1-2, 0-2-3 and 0-3-4.
        for (size_t i = 1; i + 1 < polygon.size(); ++i)
            b.Triangle(polygon[0], polygon[i], polygon[i + 1]);
    }
}

// Copies the rotation into the upper 3x3 and the origin into the last column. The bottom row stays
// that of the identity.
qx::Matrix4 ToMatrix(const btTransform& t)
{
    qx::Matrix4 m(1.0f);
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            m(r, c) = t.getBasis()[r][c];
        m(r, 3) = t.getOrigin()[r];
    }
    return m;
}

// Draws the frame t as red X, green Y and blue Z lines. The basis columns are the local axes seen
// in world space, whereas its rows would give the inverse rotation.
void DrawAxes(const btTransform& t, float length)
{
    const qx::Vector3 o = FromBt(t.getOrigin());
    const Color axes[3] = {Color(1.0f, 0.0f, 0.0f, 1.0f), Color(0.0f, 1.0f, 0.0f, 1.0f), Color(0.0f, 0.0f, 1.0f, 1.0f)};
    for (int i = 0; i < 3; ++i)
        Dbg::DrawLine(o, o + FromBt(t.getBasis().getColumn(i)) * length, axes[i]);
}

/// The 12 edges of the box of half sizes h at t.
void DrawBoxLines(const btTransform& t, const btVector3& h, const Color& color)
{
    // Bits 0, 1 and 2 of the corner number choose the positive side on X, Y and Z; corner 5 is
    // (+x, -y, +z).
    auto corner = [&](int i) {
        return FromBt(t * btVector3(i & 1 ? h.x() : -h.x(), i & 2 ? h.y() : -h.y(), i & 4 ? h.z() : -h.z()));
    };
    // Two corners share an edge when they differ in one bit. Drawing just from the corner with
    // that bit clear gives each edge once: corner 5 draws to 7 alone, and corner 7 draws nothing.
    for (int i = 0; i < 8; ++i)
        for (const int bit : {1, 2, 4})
            if (!(i & bit))
                Dbg::DrawLine(corner(i), corner(i | bit), color);
}

// The result indexes PhysicsDebugColors::kShapeTypes, so the cases and that table must keep the
// same order. A null shape becomes -1, matches no case and gets the last entry.
int ShapeTypeIndex(const btCollisionShape* shape)
{
    switch (shape ? shape->getShapeType() : -1)
    {
    case SPHERE_SHAPE_PROXYTYPE:
        return 0;
    case BOX_SHAPE_PROXYTYPE:
        return 1;
    case CAPSULE_SHAPE_PROXYTYPE:
        return 2;
    case CYLINDER_SHAPE_PROXYTYPE:
        return 3;
    case CONVEX_HULL_SHAPE_PROXYTYPE:
        return 4;
    case SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE:
    case TRIANGLE_MESH_SHAPE_PROXYTYPE:
        return 5;
    default:
        return 6;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Drawing objects

void PhysicsDebugObjects::GiveBack(const std::shared_ptr<GameObject>& obj)
{
    // obj must not be a reference into lent: the swap below would change it before it is pooled.
    // The callers here pass a copy of their own. An object that is not lent is left alone, so
    // returning one twice does no harm.
    const auto it = std::find(lent.begin(), lent.end(), obj);
    if (it == lent.end())
        return;
    *it = std::move(lent.back());
    // Both lists are updated before the object leaves its scene, so a nested call for the same
    // object would find it no longer lent and return.
    lent.pop_back();
    pool.push_back(obj);
    if (const std::shared_ptr<Scene> scene = obj->GetScene())
        scene->RemoveGameObject(obj);
}

// Sends the object back once a render frame other than the one it was drawn in comes round. Until
// then drawnInFrame matches and it stays visible.
void RemoveOnRenderUpdate::RenderUpdate()
{
    if (drawnInFrame == Time::renderFramesCount())
        return;
    // This reference keeps the object, and with it this component, alive while it is taken out of
    // the scene.
    const std::shared_ptr<GameObject> owner = gameObject();
    if (!owner)
        return;
    // If the renderer and its pool are gone there is nowhere to return to, and the object just
    // leaves its scene.
    if (const std::shared_ptr<PhysicsDebugObjects> objects = pool.lock())
        objects->GiveBack(owner);
    else if (const std::shared_ptr<Scene> scene = owner->GetScene())
        scene->RemoveGameObject(owner);
}

PhysicsDebugRenderer::PhysicsDebugRenderer()
    : objects(std::make_shared<PhysicsDebugObjects>())
{
}

PhysicsDebugRenderer::~PhysicsDebugRenderer()
{
    // Objects still in a scene leave it; their components then point at nothing.
    const std::vector<std::shared_ptr<GameObject>> lent = objects->lent;
    // The loop runs over a copy because GiveBack removes entries from objects->lent.
    for (const std::shared_ptr<GameObject>& obj : lent)
        objects->GiveBack(obj);
}

void PhysicsDebugRenderer::ReclaimStale(Scene& scene)
{
    const uint64_t frame = Time::renderFramesCount();
    // Walks backwards because GiveBack moves the last entry into the freed place. With A, B, C
    // lent and B returned at index 1, C lands there, but it was already looked at, so none is
    // skipped.
    for (size_t i = objects->lent.size(); i-- > 0;)
    {
        const std::shared_ptr<GameObject> obj = objects->lent[i];
        const auto remover = obj->GetComponent<RemoveOnRenderUpdate>();
        const std::shared_ptr<Scene> in = obj->GetScene();
        // Objects of a scene that went away come back too.
        if (!in || (in.get() == &scene && remover && remover->drawnInFrame != frame))
            objects->GiveBack(obj);
    }
}

// Takes an object from the pool, building one if none is free, sets it up for this draw and adds
// it to the scene. The pool thus grows to the largest number shown at once.
void PhysicsDebugRenderer::DrawGeometry(Scene& scene, const qx::Matrix4& model, const Color& color,
                                        const std::shared_ptr<Mesh>& mesh, bool wireframe)
{
    if (!mesh)
        return;
    if (objects->pool.empty())
    {
        auto go = std::make_shared<GameObject>();
        go->tag = "PhysicsDebugShape";
        go->SetRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector, true);
        go->SetRuntimeFlag(GameObject::RuntimeFlags::DontSerialize, true);
        go->SetLayer(GameObject::Layer::ReservedPhysics);
        go->AddComponent(std::make_shared<Transform>());
        auto renderer = std::make_shared<MeshRenderer>();
        const Render* render = Render::Get();
        const std::shared_ptr<DefaultRenderAssets> assets = render ? render->GetDefaultAssets() : nullptr;
        // Each object gets its own copy of the material, since the tint and wireframe flag set
        // below would otherwise show on all users of the default one.
        renderer->material = assets && assets->defaultMaterial ? std::make_shared<Material>(*assets->defaultMaterial)
                                                               : std::make_shared<Material>();
        go->AddComponent(renderer);
        auto remover = std::make_shared<RemoveOnRenderUpdate>();
        // The component refers weakly to the pool. A strong reference would make a cycle of pool,
        // object and component that is never freed.
        remover->pool = objects;
        go->AddComponent(remover);
        objects->pool.push_back(std::move(go));
    }
    std::shared_ptr<GameObject> go = std::move(objects->pool.back());
    objects->pool.pop_back();
    const auto renderer = go->GetComponent<MeshRenderer>();
    // Pooled objects keep the state of their last use, so each setting is compared and changed
    // where it differs.
    if (renderer->material->params.isWireframe != wireframe)
    {
        renderer->material->params.isWireframe = wireframe;
        renderer->material->MarkParametersChanged();
    }
    renderer->material->SetColor("uparam_albedoTint", color);
    if (renderer->mesh != mesh)
        renderer->SetMesh(mesh);
    // Solid shapes cast shadows and wireframes do not, so equal flags mean the shadow setting is
    // the wrong way round.
    if (renderer->castsShadows == wireframe)
        renderer->SetCastShadows(!wireframe);
    go->transform()->SetMatrix(model);
    // The frame is stamped before the object enters the scene; with the old number still in place,
    // RenderUpdate or ReclaimStale could take it back at once.
    go->GetComponent<RemoveOnRenderUpdate>()->drawnInFrame = Time::renderFramesCount();
    objects->lent.push_back(go);
    scene.AddGameObject(go);
}

// ---------------------------------------------------------------------------------------------
// Shapes

std::shared_ptr<Mesh> PhysicsDebugRenderer::GetShapeMesh(const btCollisionShape* shape)
{
    if (!shape)
        return nullptr;
    // The key is the shape's address, so a shape resized in place keeps its old mesh until
    // ForgetShape, and a shape must be forgotten before another can take its address.
    if (const auto it = meshes.find(shape); it != meshes.end())
        return it->second;
    QX_PROFILE_SCOPE("PhysicsDebugRenderer::GetShapeMesh");
    MeshBuilder b;
    switch (shape->getShapeType())
    {
    case SPHERE_SHAPE_PROXYTYPE: {
        const float r = static_cast<const btSphereShape*>(shape)->getRadius();
        std::vector<btVector4> profile;
        for (int i = 0; i <= kRings; ++i)
        {
            // The angle runs from -90 to +90 degrees, south pole to north, in nine points. At i ==
            // 4 it is 0, which gives the equator: radius r, height 0, normal straight out.
            const float a = -kPi * 0.5f + kPi * float(i) / float(kRings);
            profile.emplace_back(r * std::cos(a), r * std::sin(a), std::cos(a), std::sin(a));
        }
        b.Lathe(profile);
        break;
    }
    case BOX_SHAPE_PROXYTYPE:
        Box(b, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin());
        break;
    case CAPSULE_SHAPE_PROXYTYPE: {
        const auto* capsule = static_cast<const btCapsuleShape*>(shape);
        const float r = capsule->getRadius(), hh = capsule->getHalfHeight();
        std::vector<btVector4> lower, profile;
        b.HemisphereProfile(lower, r, -hh, -1.0f);
        // The lower half is built from equator to pole, so it is reversed to make the profile rise
        // from bottom to top. The two equator rows then meet in the middle, and the band between
        // them is the straight side.
        profile.assign(lower.rbegin(), lower.rend());
        b.HemisphereProfile(profile, r, hh, 1.0f);
        b.Lathe(profile);
        break;
    }
    case CYLINDER_SHAPE_PROXYTYPE: {
        const btVector3 h = static_cast<const btCylinderShape*>(shape)->getHalfExtentsWithMargin();
        const float r = h.x(), hh = h.y();
        // Bottom, side and top are lathed apart so that the rim has one vertex with a cap normal
        // and one with a side normal, which keeps the edge sharp.
        b.Lathe({btVector4(0, -hh, 0, -1), btVector4(r, -hh, 0, -1)});
        b.Lathe({btVector4(r, -hh, 1, 0), btVector4(r, hh, 1, 0)});
        b.Lathe({btVector4(r, hh, 0, 1), btVector4(0, hh, 0, 1)});
        break;
    }
    case CONVEX_HULL_SHAPE_PROXYTYPE:
        Hull(b, *static_cast<const btConvexHullShape*>(shape));
        break;
    case SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE: {
        TriangleCollector collector(b);
        // Bounds this large let every triangle of the mesh through to the collector.
        const btVector3 big(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
        static_cast<const btConcaveShape*>(shape)->processAllTriangles(&collector, -big, big);
        break;
    }
    default:
        break;
    }
    std::shared_ptr<Mesh> mesh;
    if (!b.indices.empty())
    {
        mesh = Mesh::CreateFromRaw(b.vertices, b.indices);
        mesh->name = "PhysicsDebugShape";
    }
    // A null mesh is stored as well, so a shape with no triangles is not tried again at each draw.
    meshes.emplace(shape, mesh);
    return mesh;
}

// bodyId matters to the instance and motion type colours, and shape to the shape type colour
// alone. The palette index wraps at 8, so body 11 gets entry 3.
Color PhysicsDebugRenderer::ShapeColor(PhysicsDebugDrawSettings_EShapeColor mode, const btRigidBody& body, uint32_t bodyId,
                                       const btCollisionShape* shape)
{
    using namespace PhysicsDebugColors;
    switch (mode)
    {
    case PhysicsDebugDrawSettings_EShapeColor::InstanceColor:
        return kPalette[bodyId % 8];
    case PhysicsDebugDrawSettings_EShapeColor::ShapeTypeColor:
        return kShapeTypes[ShapeTypeIndex(shape)];
    case PhysicsDebugDrawSettings_EShapeColor::MotionTypeColor:
        if (body.isStaticObject())
            return kStatic;
        if (body.isKinematicObject())
            return kKinematic;
        return kPalette[bodyId % 8];
    case PhysicsDebugDrawSettings_EShapeColor::SleepColor:
        if (body.isStaticObject())
            return kStatic;
        if (body.isKinematicObject())
            return kKinematic;
        // Bullet also counts a body with its simulation disabled as not active, so it shows as
        // sleeping.
        return body.isActive() ? kAwake : kSleeping;
    case PhysicsDebugDrawSettings_EShapeColor::IslandColor:
        if (body.isStaticObject())
            return kStatic;
        // A body outside the islands has the tag -1, which is raised to 0, so it shares entry 0
        // with islands 0, 8 and so on.
        return kPalette[static_cast<uint32_t>(std::max(body.getIslandTag(), 0)) % 8];
    case PhysicsDebugDrawSettings_EShapeColor::MaterialColor:
    default:
        return kMaterial;
    }
}

void PhysicsDebugRenderer::DrawBody(const btRigidBody& body, uint32_t bodyId, const PhysicsDebugDrawSettings& settings,
                                    Scene& scene)
{
    // Bullet's world transform is the frame of the centre of mass, and the shapes are placed
    // relative to it.
    const btTransform& pose = body.getWorldTransform();
    const btCollisionShape* root = body.getCollisionShape();
    if (settings.mDrawShape && root)
    {
        const bool wireframe = settings.mDrawShapeWireframe;
        auto drawPart = [&](const btCollisionShape* part, const btTransform& at) {
            const Color color = ShapeColor(settings.mDrawShapeColor, body, bodyId, part);
            DrawGeometry(scene, ToMatrix(at), color, GetShapeMesh(part), wireframe);
        };
        // A compound has no mesh of its own. Its children are drawn one by one, each with its own
        // cached mesh and, in the shape type mode, its own colour.
        if (root->getShapeType() == COMPOUND_SHAPE_PROXYTYPE)
        {
            const auto* compound = static_cast<const btCompoundShape*>(root);
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                drawPart(compound->getChildShape(i), pose * compound->getChildTransform(i));
        }
        else
            drawPart(root, pose);
    }
    if (settings.mDrawBoundingBox)
    {
        btVector3 lo, hi;
        body.getAabb(lo, hi);
        // The bounds are aligned to the world axes, so the box takes no rotation from the body.
        // For lo (0,0,0) and hi (2,4,6) both the centre and the half sizes are (1,2,3).
        btTransform centre = btTransform::getIdentity();
        centre.setOrigin((lo + hi) * btScalar(0.5));
        DrawBoxLines(centre, (hi - lo) * btScalar(0.5), Color(1.0f, 0.0f, 1.0f, 1.0f));
    }
    if (settings.mDrawCenterOfMassTransform)
        DrawAxes(pose, 0.3f);
    if (settings.mDrawWorldTransform)
    {
        // The cast is unchecked: the user pointer must be null or point to a RigidBody. With no
        // Bullet state to give the offset, the frame falls back to the centre of mass.
        const auto* rb = static_cast<const RigidBody*>(body.getUserPointer());
        const RigidBodyBulletState* state = rb ? rb->GetBulletState() : nullptr;
        DrawAxes(state ? pose * state->offsetInverse : pose, 0.5f);
    }
    if (settings.mDrawVelocity)
    {
        const qx::Vector3 c = FromBt(pose.getOrigin());
        // The line ends where the centre would be after one second at this velocity. The angular
        // line lies along the spin axis, its length being the rate in radians per second.
        Dbg::DrawLine(c, c + FromBt(body.getLinearVelocity()), Color(0.0f, 1.0f, 1.0f, 1.0f));
        Dbg::DrawLine(c, c + FromBt(body.getAngularVelocity()), Color(1.0f, 0.5f, 0.0f, 1.0f));
    }
    // Static and kinematic bodies have an inverse mass of zero, which the division below could not
    // take.
    if (settings.mDrawMassAndInertia && body.getInvMass() > 0)
    {
        // The box of the body's mass with the same inertia on the principal axes.
        const btScalar m = 1 / body.getInvMass();
        const btVector3 inv = body.getInvInertiaDiagLocal();
        // A zero inverse marks an axis the body cannot turn about; it becomes 0 here instead of a
        // division by zero.
        const btVector3 i(inv.x() > 0 ? 1 / inv.x() : 0, inv.y() > 0 ? 1 / inv.y() : 0, inv.z() > 0 ? 1 / inv.z() : 0);
        // A solid box has a = m (y² + z²) / 12 and likewise for b and c, so b + c - a = m x² / 6.
        // With mass 12 and inertia 52, 40, 20, the X side is sqrt(6 * 8 / 12) = 2, and half of it
        // is 1. The clamp covers inertias that no box could have.
        auto side = [m](btScalar a, btScalar b, btScalar c) { return std::sqrt(std::max(btScalar(0), 6 * (b + c - a) / m)) * btScalar(0.5); };
        DrawBoxLines(pose, btVector3(side(i.x(), i.y(), i.z()), side(i.y(), i.z(), i.x()), side(i.z(), i.x(), i.y())),
                     Color(1.0f, 1.0f, 1.0f, 1.0f));
    }
    if (settings.mDrawSleepStats && !body.isStaticObject())
    {
        // A small marker at the centre of mass, 0.1 on a side and not turned with the body.
        btTransform at = btTransform::getIdentity();
        at.setOrigin(pose.getOrigin());
        DrawBoxLines(at, btVector3(0.05f, 0.05f, 0.05f), body.isActive() ? PhysicsDebugColors::kAwake : PhysicsDebugColors::kSleeping);
    }
    // The support-function, supporting-face and soft-body switches show insides this library
    // has no form of: they are kept in the settings and draw nothing.
}

REFLECT_BEGIN(RemoveOnRenderUpdate)
REFLECT_COMPONENT_ATTRIBUTE();
// Lets the component run in edit mode too, so that shapes drawn there also go back to the pool
// through RenderUpdate.
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_END()
