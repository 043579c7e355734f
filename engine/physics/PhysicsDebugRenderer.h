#pragma once
// PhysicsDebugRenderer: draws physics bodies by PhysicsDebugDrawSettings. Each shape is
// tessellated once into an engine mesh (cached per shape, dropped when the shape goes) and
// shown by a pooled, hidden game object on layer 63 with a mesh renderer and its own copy of
// the default material, which leaves the scene again at its next render update; bounds,
// frames and velocities are debug lines. The physics system owns the one renderer; worlds draw
// through it while "Physics/draw phys shapes" is on, and rigid bodies for their gizmos.

#include "math/Color.h"
#include "math/Matrix4.h"
#include "physics/PhysicsSettings.h"
#include "physics/RemoveOnRenderUpdate.h"

#include <tsl/robin_map.h>

#include <memory>

class btCollisionShape;
class btRigidBody;
class Mesh;
class Scene;

/// The colours of the shape colour modes.
namespace PhysicsDebugColors
{
inline const Color kStatic = Color(0.5f, 0.5f, 0.5f, 1.0f);
inline const Color kKinematic = Color(0.0f, 1.0f, 0.0f, 1.0f);
inline const Color kAwake = Color(1.0f, 1.0f, 0.0f, 1.0f);
inline const Color kSleeping = Color(1.0f, 0.0f, 0.0f, 1.0f);
inline const Color kMaterial = Color(1.0f, 1.0f, 1.0f, 1.0f);
/// Instance and island colours cycle through these.
inline const Color kPalette[8] = {Color(0.90f, 0.30f, 0.30f, 1.0f), Color(0.30f, 0.75f, 0.30f, 1.0f),
                                  Color(0.30f, 0.45f, 0.95f, 1.0f), Color(0.95f, 0.75f, 0.20f, 1.0f),
                                  Color(0.75f, 0.35f, 0.90f, 1.0f), Color(0.25f, 0.85f, 0.85f, 1.0f),
                                  Color(0.95f, 0.55f, 0.25f, 1.0f), Color(0.60f, 0.60f, 0.95f, 1.0f)};
/// By shape: sphere, box, capsule, cylinder, convex hull, triangle mesh, anything else.
inline const Color kShapeTypes[7] = {Color(0.20f, 0.60f, 1.00f, 1.0f), Color(1.00f, 0.50f, 0.20f, 1.0f),
                                     Color(0.40f, 0.90f, 0.40f, 1.0f), Color(0.90f, 0.90f, 0.30f, 1.0f),
                                     Color(0.80f, 0.40f, 0.90f, 1.0f), Color(0.70f, 0.70f, 0.70f, 1.0f),
                                     Color(1.00f, 1.00f, 1.00f, 1.0f)};
} // namespace PhysicsDebugColors

class PhysicsDebugRenderer
{
public:
    PhysicsDebugRenderer();
    ~PhysicsDebugRenderer();

    /// Draws one body into scene by settings; bodyId picks its instance colour.
    void DrawBody(const btRigidBody& body, uint32_t bodyId, const PhysicsDebugDrawSettings& settings, Scene& scene);
    /// Shows mesh at model in colour for one frame in scene, solid or as wireframe.
    void DrawGeometry(Scene& scene, const qx::Matrix4& model, const Color& color, const std::shared_ptr<Mesh>& mesh,
                      bool wireframe);
    /// Returns every object lent to scene in an earlier render frame, and every object whose
    /// scene is gone, to the pool.
    void ReclaimStale(Scene& scene);
    /// The mesh of shape, made on first use; null for shapes without a tessellation.
    std::shared_ptr<Mesh> GetShapeMesh(const btCollisionShape* shape);
    /// Forgets the mesh of a shape that goes away.
    void ForgetShape(const btCollisionShape* shape) { meshes.erase(shape); }
    /// The colour of a body by the colour mode.
    static Color ShapeColor(PhysicsDebugDrawSettings_EShapeColor mode, const btRigidBody& body, uint32_t bodyId,
                            const btCollisionShape* shape);

    std::shared_ptr<PhysicsDebugObjects> objects;
    tsl::robin_map<const btCollisionShape*, std::shared_ptr<Mesh>> meshes;
};
