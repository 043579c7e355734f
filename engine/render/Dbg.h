#pragma once
// Dbg: immediate-mode debug drawing. Any code (components, gizmos, the physics debug
// renderer, scripts) queues segments, point spheres, cones, boxes, frusta, axes and text lines
// during an update or render update; the renderer draws a scene's queue in one extra view
// over that scene's image, in two passes (faint through geometry, then depth-tested), and
// empties it. Queues belong to scenes: each scene has a SceneDbgInstance, and the process-wide
// Dbg::staticInstance takes the calls made outside any scene.
//
//     Dbg::DrawLine(from, to, Colors::red);
//     Dbg::Draw(target, 0.25f).SetColor(Colors::green);
//
// Text lines are also handed to the on-screen debug text of the UI through IDbgTextSystem,
// which the UI registers; without one they are only kept in the queue.

#include "core/System.h"
#include "math/Color.h"
#include "math/Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct AABB;
struct Frustum;
struct OBB;
struct Ray;
struct Sphere;
class Scene;
class SceneDbgInstance;
namespace qx
{
struct Matrix4;
}

/// Queued segments: two points per segment in startEnd (start, end), one colour per segment.
struct VectorOfRays
{
    std::vector<qx::Vector3> startEnd;
    std::vector<Color> color;

    /// Number of queued segments.
    size_t Size() const { return color.size(); }
    /// Empties both arrays, keeping their capacity.
    void Clear()
    {
        startEnd.clear();
        color.clear();
    }
};

/// A queued shape that can be recoloured right after it was queued.
struct DbgDrawHandle
{
    REFLECTED_STRUCT(DbgDrawHandle)

    Color color = Colors::white;

    /// Sets the shape's colour and returns the shape.
    DbgDrawHandle& SetColor(const Color& inColor)
    {
        color = inColor;
        return *this;
    }
};

/// What a script keeps of a point it queued. Unlike the reference that Dbg::Draw returns, it
/// names the point by its instance, index and queue generation, so it stays safe to use after
/// later appends (which move the array) and after the queue was drawn or cleared.
struct DbgPointHandle
{
    REFLECTED_STRUCT(DbgPointHandle)

    /// Recolours the point while it is still queued; false (and nothing changed) once its queue
    /// was drawn or cleared, or its instance is gone.
    bool SetColor(const Color& color) const;
    /// True while the point is still queued.
    bool IsQueued() const;

    uint64_t instanceId = 0;
    uint64_t generation = 0;
    uint32_t index = 0;
};

/// Where Dbg::Text hands its lines: the UI's on-screen debug text (UIDebugTextSystem)
/// registers itself with Dbg::RegisterTextSystem when it starts and removes itself with
/// Dbg::UnregisterTextSystem when it stops, so no engine run sees the one of an earlier run.
class IDbgTextSystem
{
public:
    virtual ~IDbgTextSystem() = default;
    /// Keeps a copy of one line for the on-screen overlay.
    virtual void AddText(std::string_view text) = 0;
};

/// The debug-draw operations, all static.
class Dbg
{
    REFLECTED_STRUCT(Dbg)

public:
    /// A point sphere: three circles of radius around pos.
    struct Point : DbgDrawHandle
    {
        qx::Vector3 pos;
        float radius = 0.0f;
    };
    /// A cone with its base of radius at from and its tip at to.
    struct Cone : DbgDrawHandle
    {
        qx::Vector3 from;
        qx::Vector3 to;
        float radius = 0.0f;
    };

    /// Makes scene's instance current (the static instance when the scene has none); a null
    /// scene selects the static instance only when no instance is current.
    static void SetCurrentScene(const std::shared_ptr<Scene>& scene);
    /// True: line calls go to the see-through list (rays); false: to raysNoDepth.
    static void SetSeeThroughEnabled(bool enabled);

    /// Appends one segment to the current list.
    static void DrawLine(const qx::Vector3& from, const qx::Vector3& to, const Color& color);
    /// The segment from the ray's origin along its direction for length.
    static void Draw(const Ray& ray, float length, const Color& color);
    /// The three edges of a triangle.
    static void DrawTriangle(const qx::Vector3& a, const qx::Vector3& b, const qx::Vector3& c, const Color& color);
    /// Appends a white point sphere; the reference is valid until the next point is queued.
    static DbgDrawHandle& Draw(const qx::Vector3& position, float radius);
    /// Draw(sphere.pos, sphere.radius).
    static DbgDrawHandle& Draw(const Sphere& sphere);
    /// Appends a white cone; the reference is valid until the next cone is queued.
    static DbgDrawHandle& DrawCone(const qx::Vector3& from, const qx::Vector3& to, float radius);
    /// The outline of the box, as Draw(box.ToOBB()).
    static void Draw(const AABB& box);
    /// The outline of the box: the four edges of each of its six faces, white (24 segments).
    static void Draw(const OBB& box);
    /// The outline of the view volume: the clip-space box through the inverse of the
    /// frustum's matrix, white (24 segments); nothing for a singular matrix.
    static void Draw(const Frustum& frustum);
    /// The axes of a frame: up green, right red, forward blue, each of length, from its
    /// position; the scale is divided out. A frame with a zero-length axis draws nothing.
    static void Draw(const qx::Matrix4& frame, float length);
    /// Keeps a copy of the line in the current instance and hands it to the text system.
    static void Text(std::string_view text);

    /// The point queued by a script: Draw(position, radius), answered with a value handle.
    static DbgPointHandle DrawPoint(const qx::Vector3& position, float radius);

    /// Starts the debug-draw module of the render device.
    static void Init();
    /// Empties the queues and shuts the module down.
    static void Term();
    /// Empties every list of the current instance.
    static void ClearAll();
    /// Draws the current instance into the view (see-through pass, then depth-tested pass)
    /// and empties it.
    static void DrawAll(int viewId);

    /// Registers the text system that Text hands its lines to (one at a time).
    static void RegisterTextSystem(IDbgTextSystem* system);
    /// Removes system when it is the registered one.
    static void UnregisterTextSystem(IDbgTextSystem* system);
    /// The registered text system, or null.
    static IDbgTextSystem* GetTextSystem();

    /// The instance without a scene.
    static SceneDbgInstance staticInstance;
    /// The instance every queue call uses.
    static SceneDbgInstance* currentInstance;
};

/// One scene's debug-draw queue. Its Update and RenderUpdate make it current, so what the
/// scene's later systems and components queue lands here; Term hands back to the static one.
class SceneDbgInstance : public SceneSystem<SceneDbgInstance>
{
    REFLECTED_CLASS(SceneDbgInstance)

public:
    static constexpr int32_t updateOrder = -850;

    SceneDbgInstance();
    /// Copies the lists and selects its own list of the kind the source's current one is.
    SceneDbgInstance(const SceneDbgInstance& other);
    SceneDbgInstance& operator=(const SceneDbgInstance& other);
    ~SceneDbgInstance() override;

    /// Makes this instance current.
    void RenderUpdate() override;
    /// Makes this instance current.
    void Update() override;
    /// Hands the current role back to the static instance when this one holds it.
    void Term() override;

    /// Empties every list, keeping capacity; points queued before can no longer be recoloured
    /// through their value handles.
    void Clear();
    /// True when nothing is queued (texts aside).
    bool IsEmpty() const;

    VectorOfRays rays;
    VectorOfRays raysNoDepth;
    VectorOfRays* currentRays = &rays;
    std::vector<Dbg::Point> points;
    std::vector<Dbg::Cone> cones;
    std::vector<std::string> texts;

    /// Unique per instance of the process; names the instance in value handles.
    uint64_t instanceId = 0;
    /// Changes at every Clear; a value handle of an older generation is stale.
    uint64_t generation = 0;
};
