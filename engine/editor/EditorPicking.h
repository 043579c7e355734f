#pragma once
// EditorPicking: how large a game object is and what lies under the mouse cursor in a game
// view. GetSphere gives one sphere around everything an object and its descendants show
// (meshes, point lights, instanced renderers, particle emitters); GetOBB and GetAABB give its
// boxes (meshes, decals' unit cubes, emitters' largest extent). GetObjectsUnderCursor casts a
// ray from the scene's main camera through the cursor (in the main game view, or in the editor
// game view that shows the scene) and returns the objects it hits, those with a complete mesh
// renderer first, then nearest first:
//
//     const std::vector<std::shared_ptr<GameObject>> items = GetObjectsUnderCursor(scene);
//     if (!items.empty()) editor->SetSelectedObject(items[0]);
//
// A mesh is hit exactly through its collision shape when the mesh collider store has one, by
// its bounding sphere otherwise; lights and emitters by their spheres. Nothing is cached: every
// call walks the scene and the components again.

#include "math/AABB.h"
#include "math/OBB.h"
#include "math/Ray.h"
#include "math/Sphere.h"

#include <memory>
#include <optional>
#include <vector>

class Camera;
class GameObject;
class Object;
class Scene;

/// The sphere around go and its descendants into outSphere ({origin, 0} first); false for a
/// null object, and for one without a Transform none of whose descendants gives a sphere.
bool GetSphere(Sphere& outSphere, const std::shared_ptr<GameObject>& go);
/// The world box of go's own bounds, with its descendants' when recursive; empty without any.
std::optional<OBB> GetOBB(const std::shared_ptr<GameObject>& go, bool recursive);
/// The axis-aligned box of GetOBB(go, true); the point box at the origin without bounds.
AABB GetAABB(const std::shared_ptr<GameObject>& go);
/// True when ray hits go's own renderable parts; outDistance is then the distance along the
/// ray (to the hit point, or to the point nearest a sphere's centre).
bool RaycastExact(const std::shared_ptr<GameObject>& go, Ray ray, float& outDistance);
/// The ray from camera through the mouse in the view that shows scene (the main game view, or
/// the editor game view of a secondary scene).
Ray GetMouseRay(const std::shared_ptr<Scene>& scene, const Camera& camera);
/// The shown and active objects of scene under the mouse, best candidate first; empty without
/// a main camera.
std::vector<std::shared_ptr<GameObject>> GetObjectsUnderCursor(const std::shared_ptr<Scene>& scene);
/// The game object object is or belongs to (a component's); null for anything else.
std::shared_ptr<GameObject> GetGameObject(const std::shared_ptr<Object>& object);
