// Dbg: the queues of debug shapes and their drawing through the render device's debug-draw
// encoder. Segments are kept as flat arrays of points and colours; DrawAll hands them to the
// encoder in runs of one colour, and the encoder batches everything of one state into one
// submit with the colour per vertex, so a pass costs one line draw however many colours it has.

#include "render/Dbg.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "math/AABB.h"
#include "math/Frustum.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/OBB.h"
#include "math/Quaternion.h"
#include "math/Ray.h"
#include "math/Sphere.h"
#include "reflection/Reflection.h"
#include "scene/Scene.h"

#include <gfx/gfx.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
/// Every SceneDbgInstance alive, so value handles find theirs by id without holding a pointer.
std::vector<SceneDbgInstance*>& LiveInstances()
{
    // A function-local static is built on first use, so the list exists even when the constructor
    // of the namespace-scope Dbg::staticInstance is the first caller. Because it is complete
    // before that constructor ends, it is also destroyed after staticInstance, whose destructor
    // still erases itself from it.
    static std::vector<SceneDbgInstance*> instances;
    return instances;
}

/// Ids and generations come from one counter, so no two queues ever share a generation.
uint64_t NextSerial()
{
    static uint64_t serial = 0;
    // Pre-increment makes the first serial 1, so the zero ids of a default-constructed
    // DbgPointHandle match no instance.
    return ++serial;
}

SceneDbgInstance* FindLiveInstance(uint64_t instanceId)
{
    for (SceneDbgInstance* instance : LiveInstances())
        if (instance->instanceId == instanceId)
            return instance;
    return nullptr;
}

/// The encoder DrawAll reuses from frame to frame, so its vertex lists keep their capacity.
std::unique_ptr<gfx::DebugDrawEncoder> s_encoder;
IDbgTextSystem* s_textSystem = nullptr;

// Shortest axis that Draw(frame) still divides by; anything at or below it counts as zero length.
constexpr float kMinAxisLength = 1e-12f;
/// The render device has views 0 to 255.
constexpr int kLastView = 255;

// Scales only the alpha of a copy, so the queued colour stays intact for the second pass: alpha
// 1.0 is packed as 0.1 in the faint pass and as 1.0 in the other.
uint32_t PackWithAlpha(const Color& color, float alphaMultiplier)
{
    Color c = color;
    c.a *= alphaMultiplier;
    return c.ToIntABGR();
}

/// Queues the outline of a box given by its eight corners in the shared corner order.
void DrawBoxOutline(const std::array<qx::Vector3, 8>& corners)
{
    const std::array<uint16_t, 24>& quads = AABB::GetQuadIndices();
    // Each group of four indices is one face, and the modulo closes its loop: for face 4, edge 3
    // joins quads[7] back to quads[4]. Neighbouring faces share an edge, so the 12 edges of the
    // box are queued twice, giving 24 segments.
    for (size_t face = 0; face < quads.size(); face += 4)
    {
        for (size_t edge = 0; edge < 4; ++edge)
            Dbg::DrawLine(corners[quads[face + edge]], corners[quads[face + (edge + 1) % 4]], Colors::white);
    }
}

/// The segments of a list in runs of equal colour: one colour change and one line list per run.
void DrawRays(gfx::DebugDrawEncoder& dd, const VectorOfRays& list, float alphaMultiplier)
{
    constexpr size_t kChunk = 256; // vertices converted at a time
    std::array<gfx::DdVertex, kChunk> chunk;
    // Takes the shorter of the two arrays, so an unpaired point or a missing colour can't cause a
    // read past the end.
    const size_t count = std::min(list.color.size(), list.startEnd.size() / 2);
    size_t first = 0;
    while (first < count)
    {
        const Color& color = list.color[first];
        // Extends the run while the colour stays equal. Only neighbours are merged, which keeps
        // queue order: red, red, green, red gives three runs.
        size_t end = first + 1;
        while (end < count && list.color[end] == color)
            ++end;
        dd.setColor(PackWithAlpha(color, alphaMultiplier));
        for (size_t v = first * 2; v < end * 2;)
        {
            // Both the chunk size and the vertices left in a run are even, so n is even and no
            // segment is split between two line lists. A run of 300 segments has 600 vertices and
            // goes out as 256, 256 and 88.
            const size_t n = std::min(kChunk, end * 2 - v);
            for (size_t i = 0; i < n; ++i)
            {
                const qx::Vector3& p = list.startEnd[v + i];
                chunk[i] = gfx::DdVertex{p.x, p.y, p.z};
            }
            dd.drawLineList(uint32_t(n), chunk.data());
            v += n;
        }
        first = end;
    }
}

gfx::DdVertex ToDd(const qx::Vector3& v) { return gfx::DdVertex{v.x, v.y, v.z}; }

/// One pass over the current instance's shapes.
void DrawGizmos(gfx::DebugDrawEncoder& dd, const SceneDbgInstance& instance, float alphaMultiplier, bool seeThroughPass)
{
    dd.setWireframe(true);
    // Segments in raysNoDepth appear only in the depth-tested pass, so geometry hides them fully;
    // those in rays are drawn in both passes and stay faintly visible behind it.
    if (!seeThroughPass)
        DrawRays(dd, instance.raysNoDepth, alphaMultiplier);
    DrawRays(dd, instance.rays, alphaMultiplier);

    for (const Dbg::Point& point : instance.points)
    {
        dd.setColor(PackWithAlpha(point.color, alphaMultiplier));
        const gfx::DdVertex center = ToDd(point.pos);
        // One circle around each world axis, which reads as a sphere from any direction.
        dd.drawCircle({0.0f, 0.0f, 1.0f}, center, point.radius);
        dd.drawCircle({0.0f, 1.0f, 0.0f}, center, point.radius);
        dd.drawCircle({1.0f, 0.0f, 0.0f}, center, point.radius);
    }

    dd.setLod(3);
    for (const Dbg::Cone& cone : instance.cones)
    {
        dd.setColor(PackWithAlpha(cone.color, alphaMultiplier));
        dd.drawCone(ToDd(cone.from), ToDd(cone.to), cone.radius);
    }
    // The level of detail was raised for the cones only. The encoder carries on into the next
    // pass, so it is put back here.
    dd.setLod(0);
}

bool IsFinite(const qx::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

SceneDbgInstance Dbg::staticInstance;
// Taking the address needs no constructed object, so this pointer is set before any dynamic
// initialisation runs.
SceneDbgInstance* Dbg::currentInstance = &Dbg::staticInstance;

static SceneSystemRegistrator<SceneDbgInstance> s_sceneDbgInstanceRegistrator("SceneDbgInstance");

REFLECT_BEGIN(DbgDrawHandle)
REFLECT_END()

REFLECT_BEGIN(DbgPointHandle)
    REFLECT_METHOD(SetColor, "color");
    REFLECT_METHOD(IsQueued);
REFLECT_END()

REFLECT_BEGIN(SceneDbgInstance)
REFLECT_END()

REFLECT_BEGIN(Dbg)
    REFLECT_METHOD(DrawPoint, "position", "radius");
    REFLECT_METHOD(Text, "text");
REFLECT_END()

// ---------------------------------------------------------------------------------------------
// SceneDbgInstance

SceneDbgInstance::SceneDbgInstance()
    : instanceId(NextSerial())
    , generation(NextSerial())
{
    LiveInstances().push_back(this);
}

// The list pointer can't simply be copied, since it would aim into the source's lists and dangle
// once the source is gone. Fresh serials keep handles made for the source from reaching the copy.
SceneDbgInstance::SceneDbgInstance(const SceneDbgInstance& other)
    : SceneSystem<SceneDbgInstance>(other)
    , rays(other.rays)
    , raysNoDepth(other.raysNoDepth)
    , currentRays(other.currentRays == &other.raysNoDepth ? &raysNoDepth : &rays)
    , points(other.points)
    , cones(other.cones)
    , texts(other.texts)
    , instanceId(NextSerial())
    , generation(NextSerial())
{
    LiveInstances().push_back(this);
}

// The instance keeps its own instanceId, as it is still the same object; only its contents and
// generation change.
SceneDbgInstance& SceneDbgInstance::operator=(const SceneDbgInstance& other)
{
    if (this == &other)
        return *this;
    SceneSystem<SceneDbgInstance>::operator=(other);
    rays = other.rays;
    raysNoDepth = other.raysNoDepth;
    currentRays = other.currentRays == &other.raysNoDepth ? &raysNoDepth : &rays;
    points = other.points;
    cones = other.cones;
    texts = other.texts;
    generation = NextSerial(); // the points of before are gone
    return *this;
}

SceneDbgInstance::~SceneDbgInstance()
{
    // Moves the current role off the dying object. The static instance has nothing to fall back
    // on, so its own destruction leaves null.
    if (Dbg::currentInstance == this)
        Dbg::currentInstance = this == &Dbg::staticInstance ? nullptr : &Dbg::staticInstance;
    std::vector<SceneDbgInstance*>& live = LiveInstances();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void SceneDbgInstance::RenderUpdate() { Dbg::currentInstance = this; }

void SceneDbgInstance::Update() { Dbg::currentInstance = this; }

void SceneDbgInstance::Term()
{
    if (Dbg::currentInstance == this)
        Dbg::currentInstance = &Dbg::staticInstance;
}

void SceneDbgInstance::Clear()
{
    rays.Clear();
    raysNoDepth.Clear();
    points.clear();
    cones.clear();
    texts.clear();
    // Without a new generation, an old handle with index 2 would recolour an unrelated point as
    // soon as three new ones were queued.
    generation = NextSerial();
}

bool SceneDbgInstance::IsEmpty() const { return rays.Size() == 0 && raysNoDepth.Size() == 0 && points.empty() && cones.empty(); }

// ---------------------------------------------------------------------------------------------
// DbgPointHandle

bool DbgPointHandle::SetColor(const Color& color) const
{
    SceneDbgInstance* instance = FindLiveInstance(instanceId);
    // The checks run in this order because the generation and the point array can only be read
    // once the instance is known to be alive.
    if (!instance || instance->generation != generation || index >= instance->points.size())
        return false;
    instance->points[index].color = color;
    return true;
}

bool DbgPointHandle::IsQueued() const
{
    const SceneDbgInstance* instance = FindLiveInstance(instanceId);
    return instance && instance->generation == generation && index < instance->points.size();
}

// ---------------------------------------------------------------------------------------------
// Dbg

void Dbg::SetCurrentScene(const std::shared_ptr<Scene>& scene)
{
    if (!scene)
    {
        if (!currentInstance)
            currentInstance = &staticInstance;
        return;
    }
    SceneDbgInstance* instance = SceneDbgInstance::Get(scene);
    currentInstance = instance ? instance : &staticInstance;
}

void Dbg::SetSeeThroughEnabled(bool enabled)
{
    // The choice belongs to the current instance alone and survives Clear, so it holds for that
    // queue until the next call.
    currentInstance->currentRays = enabled ? &currentInstance->rays : &currentInstance->raysNoDepth;
}

void Dbg::DrawLine(const qx::Vector3& from, const qx::Vector3& to, const Color& color)
{
    VectorOfRays& list = *currentInstance->currentRays;
    list.startEnd.push_back(from);
    list.startEnd.push_back(to);
    list.color.push_back(color);
}

void Dbg::Draw(const Ray& ray, float length, const Color& color) { DrawLine(ray.origin, ray.origin + ray.dir * length, color); }

void Dbg::DrawTriangle(const qx::Vector3& a, const qx::Vector3& b, const qx::Vector3& c, const Color& color)
{
    DrawLine(a, b, color);
    DrawLine(b, c, color);
    DrawLine(c, a, color);
}

DbgDrawHandle& Dbg::Draw(const qx::Vector3& position, float radius)
{
    // Appending may reallocate the array, which is why the returned reference lasts only until the
    // next point.
    Point& point = currentInstance->points.emplace_back();
    point.pos = position;
    point.radius = radius;
    return point;
}

DbgDrawHandle& Dbg::Draw(const Sphere& sphere) { return Draw(sphere.pos, sphere.radius); }

DbgDrawHandle& Dbg::DrawCone(const qx::Vector3& from, const qx::Vector3& to, float radius)
{
    Cone& cone = currentInstance->cones.emplace_back();
    cone.from = from;
    cone.to = to;
    cone.radius = radius;
    return cone;
}

void Dbg::Draw(const AABB& box) { Draw(box.ToOBB()); }

void Dbg::Draw(const OBB& box) { DrawBoxOutline(box.GetVertices()); }

void Dbg::Draw(const Frustum& frustum)
{
    // The near plane of clip space lies at -1 or 0 depending on the graphics backend, so the box
    // has to start where the device's does.
    const float zNear = gfx::getCaps()->homogeneousDepth ? -1.0f : 0.0f;
    const qx::Matrix4 inverse = frustum.GetMatrix().Inverse();
    std::array<qx::Vector3, 8> corners = AABB(qx::Vector3(-1.0f, -1.0f, zNear), qx::Vector3(1.0f, 1.0f, 1.0f)).GetVertices();
    for (qx::Vector3& corner : corners)
    {
        corner = inverse * corner;
        // All eight corners are checked before anything is queued, so a bad matrix never leaves a
        // partial outline.
        if (!IsFinite(corner))
            return; // a singular view-projection has no volume to outline
    }
    DrawBoxOutline(corners);
}

void Dbg::Draw(const qx::Matrix4& frame, float length)
{
    const qx::Vector3 scale = frame.ScaleVector3D();
    // Written as a negated "greater than" so that NaN, which fails every comparison, is rejected
    // too; IsFinite then catches infinite scales.
    if (!(scale.x > kMinAxisLength && scale.y > kMinAxisLength && scale.z > kMinAxisLength) || !IsFinite(scale))
        return;
    qx::Matrix3 rotation = qx::Matrix4::ToRotationMatrix(frame);
    // Removes the scale so that the quaternion is built from a pure rotation: with scale.x = 2 the
    // first entry is halved, and the drawn axis still has the requested length.
    rotation.data_[0] = rotation.data_[0] / scale.x;
    rotation.data_[1] = rotation.data_[1] / scale.y;
    rotation.data_[2] = rotation.data_[2] / scale.z;
    qx::Quaternion q = qx::Quaternion::FromMatrix(rotation);
    q.Normalize();
    const qx::Vector3 position = frame.GetColumn(3).xyz();
    DrawLine(position, position + q * Vector3_up * length, Color(0.0f, 1.0f, 0.0f, 1.0f));
    DrawLine(position, position + q * Vector3_right * length, Color(1.0f, 0.0f, 0.0f, 1.0f));
    DrawLine(position, position + q * Vector3_forward * length, Color(0.0f, 0.0f, 1.0f, 1.0f));
}

void Dbg::Text(std::string_view text)
{
    currentInstance->texts.emplace_back(text);
    if (s_textSystem)
        s_textSystem->AddText(text);
}

DbgPointHandle Dbg::DrawPoint(const qx::Vector3& position, float radius)
{
    Draw(position, radius);
    DbgPointHandle handle;
    handle.instanceId = currentInstance->instanceId;
    handle.generation = currentInstance->generation;
    // Draw has just appended the point, so it is the last one: with three points queued, the index
    // is 2.
    handle.index = uint32_t(currentInstance->points.size() - 1);
    return handle;
}

void Dbg::Init() { gfx::ddInit(); }

void Dbg::Term()
{
    // The current instance may belong to a scene, so the static one is cleared separately below.
    ClearAll();
    // Nothing queued outside scenes in this run is drawn in the next one.
    staticInstance.Clear();
    currentInstance = &staticInstance;
    // The encoder is released while the debug-draw module is still running, before the shutdown
    // that follows.
    s_encoder.reset();
    gfx::ddShutdown();
}

void Dbg::ClearAll() { currentInstance->Clear(); }

void Dbg::DrawAll(int viewId)
{
    QX_PROFILE_FUNCTION();
    SceneDbgInstance& instance = *currentInstance;
    if (viewId < 0 || viewId > kLastView)
    {
        LOG_ERROR("Dbg::DrawAll: view %d is out of range", viewId);
        // The queue is dropped even when the view is rejected, so shapes don't pile up from call
        // to call.
        instance.Clear();
        return;
    }
    if (!instance.IsEmpty())
    {
        if (!s_encoder)
            s_encoder = std::make_unique<gfx::DebugDrawEncoder>();
        gfx::DebugDrawEncoder& dd = *s_encoder;
        dd.begin(gfx::ViewId(viewId), true, nullptr);
        dd.setState(false, false, true);
        // The faint pass runs first without a depth test; the full-strength pass then draws over
        // it wherever the shapes are not hidden.
        DrawGizmos(dd, instance, 0.1f, true);
        dd.setState(true, false, true);
        DrawGizmos(dd, instance, 1.0f, false);
        dd.setColor(Colors::white.ToIntABGR());
        dd.setWireframe(false);
        dd.end();
    }
    // Runs even when nothing was drawn, because IsEmpty ignores texts and these must be emptied as
    // well. Handles from DrawPoint go stale here.
    instance.Clear();
}

void Dbg::RegisterTextSystem(IDbgTextSystem* system) { s_textSystem = system; }

void Dbg::UnregisterTextSystem(IDbgTextSystem* system)
{
    // The comparison protects a successor: if A registers, then B, a late unregister from A leaves
    // B in place.
    if (s_textSystem == system)
        s_textSystem = nullptr;
}

IDbgTextSystem* Dbg::GetTextSystem() { return s_textSystem; }
