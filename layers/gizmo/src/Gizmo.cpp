// The gizmo layer: screen geometry of the handles, picking by distance in pixels, drags in
// world space from the mouse ray, and drawing on an ImGui draw list.

#include <qx/gizmo/Gizmo.h>

#include <gfx/gfx.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace qx::gizmo
{
namespace
{
using M4 = std::array<float, 16>;

constexpr M4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

/// The handles' length in pixels, as a share of the view's height.
constexpr float kSizeShare = 0.12f;
/// How close (pixels) the mouse must come to a line handle to pick it.
constexpr float kPickDistance = 6.0f;
/// A projected axis shorter than this share of the handle length is seen end-on.
constexpr float kEndOnShare = 0.2f;
/// The smallest scale ratio a drag gives.
constexpr float kMinScaleRatio = 1e-3f;
constexpr int kRingSegments = 64;

struct V3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(V3 a) { return std::sqrt(Dot(a, a)); }
V3 Normalized(V3 a, V3 fallback)
{
    const float length = Length(a);
    return length > 1e-12f ? a * (1.0f / length) : fallback;
}

ImVec2 Add(ImVec2 a, ImVec2 b) { return {a.x + b.x, a.y + b.y}; }
ImVec2 Sub(ImVec2 a, ImVec2 b) { return {a.x - b.x, a.y - b.y}; }
ImVec2 Mul(ImVec2 a, float s) { return {a.x * s, a.y * s}; }
float Dot2(ImVec2 a, ImVec2 b) { return a.x * b.x + a.y * b.y; }
float Length2(ImVec2 a) { return std::sqrt(Dot2(a, a)); }

/// Distance from p to the segment a–b.
float SegmentDistance(ImVec2 p, ImVec2 a, ImVec2 b)
{
    const ImVec2 ab = Sub(b, a);
    const float lengthSquared = Dot2(ab, ab);
    const float t = lengthSquared > 0.0f ? std::clamp(Dot2(Sub(p, a), ab) / lengthSquared, 0.0f, 1.0f) : 0.0f;
    return Length2(Sub(p, Add(a, Mul(ab, t))));
}

/// True when p lies inside the convex quad (either winding).
bool InsideQuad(ImVec2 p, const ImVec2 (&quad)[4])
{
    int positive = 0, negative = 0;
    for (int i = 0; i < 4; ++i)
    {
        const ImVec2 edge = Sub(quad[(i + 1) % 4], quad[i]);
        const ImVec2 toPoint = Sub(p, quad[i]);
        const float cross = edge.x * toPoint.y - edge.y * toPoint.x;
        positive += cross > 0.0f ? 1 : 0;
        negative += cross < 0.0f ? 1 : 0;
    }
    return positive == 0 || negative == 0;
}

float QuadArea(const ImVec2 (&quad)[4])
{
    float twice = 0.0f;
    for (int i = 0; i < 4; ++i)
        twice += quad[i].x * quad[(i + 1) % 4].y - quad[(i + 1) % 4].x * quad[i].y;
    return std::fabs(twice) * 0.5f;
}

/// a · b (b applied first).
M4 MulM(const M4& a, const M4& b)
{
    M4 r;
    // The render layer's product applies its first operand first.
    gfx::mtxMul(r.data(), b.data(), a.data());
    return r;
}

/// The inverse of m; false (out untouched) when m is singular, which the render layer answers
/// with the identity.
bool Inverse(const M4& m, M4& out)
{
    M4 inverse;
    gfx::mtxInverse(inverse.data(), m.data());
    if (inverse == kIdentity && m != kIdentity)
        return false;
    for (const float v : inverse)
        if (!std::isfinite(v))
            return false;
    out = inverse;
    return true;
}

M4 Load(const float* p)
{
    M4 m;
    std::copy(p, p + 16, m.begin());
    return m;
}

V3 Column(const M4& m, int col) { return {m[4 * col], m[4 * col + 1], m[4 * col + 2]}; }
void SetColumn(M4& m, int col, V3 v)
{
    m[4 * col] = v.x;
    m[4 * col + 1] = v.y;
    m[4 * col + 2] = v.z;
}

/// v turned by angle (radians) about the unit axis n (Rodrigues).
V3 Turned(V3 v, V3 n, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + Cross(n, v) * s + n * (Dot(n, v) * (1.0f - c));
}

/// The view's projection into the rectangle, and the mouse ray back out of it.
struct Viewport
{
    M4 viewProjection;
    M4 inverseViewProjection;
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;

    /// The pixel of p; false behind the eye.
    bool Project(V3 p, ImVec2& out) const
    {
        const M4& m = viewProjection;
        const float cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        const float cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        const float cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        if (!(cw > 1e-6f))
            return false;
        out = ImVec2(x + (cx / cw * 0.5f + 0.5f) * width, y + (0.5f - cy / cw * 0.5f) * height);
        return true;
    }
    /// The clip-space w of p (its depth for a perspective projection, 1 for an orthographic one).
    float ClipW(V3 p) const
    {
        const M4& m = viewProjection;
        return m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    }
    V3 Unproject(float nx, float ny, float nz) const
    {
        const M4& m = inverseViewProjection;
        const float px = m[0] * nx + m[4] * ny + m[8] * nz + m[12];
        const float py = m[1] * nx + m[5] * ny + m[9] * nz + m[13];
        const float pz = m[2] * nx + m[6] * ny + m[10] * nz + m[14];
        const float pw = m[3] * nx + m[7] * ny + m[11] * nz + m[15];
        const float inv = std::fabs(pw) > 1e-30f ? 1.0f / pw : 0.0f;
        return {px * inv, py * inv, pz * inv};
    }
    /// The ray through pixel p: two points of depth 0 and 0.5 in normalised device
    /// coordinates, which lie in front of the eye for either depth convention.
    void MouseRay(ImVec2 p, V3& origin, V3& direction) const
    {
        const float nx = (p.x - x) / width * 2.0f - 1.0f;
        const float ny = 1.0f - (p.y - y) / height * 2.0f;
        origin = Unproject(nx, ny, 0.0f);
        direction = Normalized(Unproject(nx, ny, 0.5f) - origin, V3{0.0f, 0.0f, 1.0f});
    }
};

/// Handle indices: translate axes 0–2 and planes 3–5 (plane 3 + k has normal axis k); rotate
/// rings 0–2; scale axes 0–2 and the centre box 3.
constexpr int kNone = -1;
constexpr int kScaleCentre = 3;

/// What one Manipulate call sees: the view, the gizmo's centre and axes in world space and
/// their projections.
struct Geometry
{
    Viewport viewport;
    V3 origin;
    V3 axes[3];
    /// World length of a handle (its pixel size at the origin's depth).
    float worldLength = 1.0f;
    float pixelLength = 1.0f;
    ImVec2 originPx;
    bool originVisible = false;
    ImVec2 axisEndPx[3];
    bool axisVisible[3] = {false, false, false};
    ImVec2 planePx[3][4];
    bool planeVisible[3] = {false, false, false};
    ImVec2 ringPx[3][kRingSegments];
    bool ringVisible[3] = {false, false, false};
};

struct State
{
    ImGuiContext* context = nullptr;
    ImDrawList* drawList = nullptr;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    bool orthographic = false;
    bool over = false;

    // The drag.
    bool dragging = false;
    int lastFrame = -1;
    Operation operation = Translate;
    int handle = kNone;
    M4 start = kIdentity;
    V3 startOrigin;
    V3 axis;
    /// Translate: the axis parameter or the plane point under the mouse at the press.
    float startAxisT = 0.0f;
    V3 startPlanePoint;
    /// Rotate: the last vector from the centre to the mouse on the ring's plane, and the angle
    /// swept so far.
    V3 lastRingVector;
    float angle = 0.0f;
    /// Scale: the axis on screen (unit) and the mouse's distance along it at the press.
    ImVec2 screenAxis;
    float startScreenDistance = 0.0f;
    ImVec2 pressMouse;
    ImVec2 lastMouse;
};

State& GetState()
{
    static State state;
    return state;
}

/// A drag belongs to its context and to consecutive frames; anything else ends it unreported.
void ForgetStaleDrag(State& s)
{
    ImGuiContext* context = ImGui::GetCurrentContext();
    const int frame = context ? ImGui::GetFrameCount() : -1;
    if (s.context != context || (s.dragging && (frame < s.lastFrame || frame > s.lastFrame + 1)))
    {
        s = State();
        s.context = context;
    }
}

bool BuildGeometry(const State& s, const float* view, const float* projection, Operation operation, Mode mode,
                   const M4& matrix, Geometry& g)
{
    g.viewport.x = s.x;
    g.viewport.y = s.y;
    g.viewport.width = std::max(s.width, 1.0f);
    g.viewport.height = std::max(s.height, 1.0f);
    const M4 viewMatrix = Load(view);
    g.viewport.viewProjection = MulM(Load(projection), viewMatrix);
    if (!Inverse(g.viewport.viewProjection, g.viewport.inverseViewProjection))
        return false;
    M4 inverseView;
    if (!Inverse(viewMatrix, inverseView))
        return false;

    g.origin = Column(matrix, 3);
    static const V3 kWorldAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const bool local = mode == Local || operation == Scale;
    for (int i = 0; i < 3; ++i)
        g.axes[i] = local ? Normalized(Column(matrix, i), kWorldAxes[i]) : kWorldAxes[i];

    g.originVisible = g.viewport.Project(g.origin, g.originPx);
    if (!g.originVisible)
        return true;
    // Pixels per world unit at the origin's depth, measured along the camera's right.
    const float step = 0.05f * std::max(g.viewport.ClipW(g.origin), 1e-4f);
    const V3 right = Normalized(Column(inverseView, 0), kWorldAxes[0]);
    ImVec2 stepPx;
    if (!g.viewport.Project(g.origin + right * step, stepPx))
        return true;
    const float pixelsPerUnit = Length2(Sub(stepPx, g.originPx)) / step;
    if (!(pixelsPerUnit > 1e-12f))
        return true;
    g.pixelLength = kSizeShare * g.viewport.height;
    g.worldLength = g.pixelLength / pixelsPerUnit;

    // The view direction at the origin, for the edge-on test of rings.
    const V3 eye = Column(inverseView, 3);
    const V3 viewDirection = s.orthographic ? Normalized(Column(inverseView, 2), kWorldAxes[2])
                                            : Normalized(g.origin - eye, kWorldAxes[2]);
    const float L = g.worldLength;
    for (int i = 0; i < 3; ++i)
    {
        ImVec2 end;
        g.axisVisible[i] = g.viewport.Project(g.origin + g.axes[i] * L, end) &&
                           Length2(Sub(end, g.originPx)) >= kEndOnShare * g.pixelLength;
        g.axisEndPx[i] = end;
    }
    if (operation == Translate)
        for (int k = 0; k < 3; ++k)
        {
            const V3 a = g.axes[(k + 1) % 3], b = g.axes[(k + 2) % 3];
            const float near = 0.25f * L, far = 0.5f * L;
            const V3 corners[4] = {g.origin + a * near + b * near, g.origin + a * far + b * near, g.origin + a * far + b * far,
                                   g.origin + a * near + b * far};
            bool visible = true;
            for (int c = 0; c < 4; ++c)
                visible = g.viewport.Project(corners[c], g.planePx[k][c]) && visible;
            const float side = 0.25f * g.pixelLength;
            g.planeVisible[k] = visible && QuadArea(g.planePx[k]) >= 0.1f * side * side;
        }
    if (operation == Rotate)
        for (int i = 0; i < 3; ++i)
        {
            const V3 n = g.axes[i];
            const V3 u = g.axes[(i + 1) % 3], v = g.axes[(i + 2) % 3];
            bool visible = std::fabs(Dot(viewDirection, n)) >= 0.1f;
            for (int k = 0; k < kRingSegments && visible; ++k)
            {
                const float t = 6.2831853f * float(k) / float(kRingSegments);
                visible = g.viewport.Project(g.origin + (u * std::cos(t) + v * std::sin(t)) * L, g.ringPx[i][k]);
            }
            g.ringVisible[i] = visible;
        }
    return true;
}

/// The handle under p, or kNone.
int Pick(const Geometry& g, Operation operation, ImVec2 p)
{
    if (!g.originVisible)
        return kNone;
    int best = kNone;
    float bestDistance = kPickDistance;
    const auto consider = [&](int handle, float distance) {
        if (distance <= bestDistance)
        {
            best = handle;
            bestDistance = distance;
        }
    };
    switch (operation)
    {
    case Translate:
        for (int k = 0; k < 3; ++k)
            if (g.planeVisible[k] && InsideQuad(p, g.planePx[k]))
                return 3 + k;
        for (int i = 0; i < 3; ++i)
            if (g.axisVisible[i])
            {
                const ImVec2 along = Sub(g.axisEndPx[i], g.originPx);
                const ImVec2 tip = Add(g.axisEndPx[i], Mul(along, 10.0f / std::max(Length2(along), 1.0f)));
                consider(i, SegmentDistance(p, Add(g.originPx, Mul(along, 0.15f)), tip));
            }
        break;
    case Rotate:
        for (int i = 0; i < 3; ++i)
            if (g.ringVisible[i])
                for (int k = 0; k < kRingSegments; ++k)
                    consider(i, SegmentDistance(p, g.ringPx[i][k], g.ringPx[i][(k + 1) % kRingSegments]));
        break;
    case Scale:
        if (Length2(Sub(p, g.originPx)) <= 8.0f)
            return kScaleCentre;
        for (int i = 0; i < 3; ++i)
            if (g.axisVisible[i])
            {
                const ImVec2 along = Sub(g.axisEndPx[i], g.originPx);
                consider(i, SegmentDistance(p, Add(g.originPx, Mul(along, 0.15f)), g.axisEndPx[i]));
            }
        break;
    }
    return best;
}

/// The parameter along the line origin + axis·t closest to the ray; false when they are parallel.
bool ClosestAxisParameter(V3 origin, V3 axis, V3 rayOrigin, V3 rayDirection, float& t)
{
    const V3 w0 = origin - rayOrigin;
    const float a = Dot(axis, axis), b = Dot(axis, rayDirection), c = Dot(rayDirection, rayDirection);
    const float d = Dot(axis, w0), e = Dot(rayDirection, w0);
    const float denominator = a * c - b * b;
    if (std::fabs(denominator) < 1e-8f)
        return false;
    t = (b * e - c * d) / denominator;
    return std::isfinite(t);
}

/// Where the ray meets the plane through origin with normal n; false when parallel.
bool PlanePoint(V3 origin, V3 n, V3 rayOrigin, V3 rayDirection, V3& point)
{
    const float along = Dot(rayDirection, n);
    if (std::fabs(along) < 1e-6f)
        return false;
    const float t = Dot(origin - rayOrigin, n) / along;
    point = rayOrigin + rayDirection * t;
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

void StartDrag(State& s, const Geometry& g, Operation operation, int handle, const M4& matrix, ImVec2 mouse)
{
    V3 rayOrigin, rayDirection;
    g.viewport.MouseRay(mouse, rayOrigin, rayDirection);
    s.operation = operation;
    s.handle = handle;
    s.start = matrix;
    s.startOrigin = g.origin;
    s.pressMouse = mouse;
    s.lastMouse = mouse;
    bool ok = true;
    if (operation == Translate && handle < 3)
    {
        s.axis = g.axes[handle];
        ok = ClosestAxisParameter(g.origin, s.axis, rayOrigin, rayDirection, s.startAxisT);
    }
    else if (operation == Translate)
    {
        s.axis = g.axes[handle - 3];
        ok = PlanePoint(g.origin, s.axis, rayOrigin, rayDirection, s.startPlanePoint);
    }
    else if (operation == Rotate)
    {
        s.axis = g.axes[handle];
        V3 point;
        ok = PlanePoint(g.origin, s.axis, rayOrigin, rayDirection, point);
        s.lastRingVector = point - g.origin;
        s.angle = 0.0f;
    }
    else if (handle < 3)
    {
        const ImVec2 along = Sub(g.axisEndPx[handle], g.originPx);
        const float length = Length2(along);
        ok = length > 1e-3f;
        s.screenAxis = Mul(along, 1.0f / std::max(length, 1e-3f));
        s.startScreenDistance = Dot2(Sub(mouse, g.originPx), s.screenAxis);
        ok = ok && s.startScreenDistance > 1.0f;
    }
    s.dragging = ok;
}

/// The matrix the drag gives for the mouse at p; false when the mouse gives no position.
bool DragMatrix(State& s, const Geometry& g, ImVec2 p, M4& out)
{
    V3 rayOrigin, rayDirection;
    g.viewport.MouseRay(p, rayOrigin, rayDirection);
    out = s.start;
    if (s.operation == Translate)
    {
        V3 offset;
        if (s.handle < 3)
        {
            float t = 0.0f;
            if (!ClosestAxisParameter(s.startOrigin, s.axis, rayOrigin, rayDirection, t))
                return false;
            offset = s.axis * (t - s.startAxisT);
        }
        else
        {
            V3 point;
            if (!PlanePoint(s.startOrigin, s.axis, rayOrigin, rayDirection, point))
                return false;
            offset = point - s.startPlanePoint;
        }
        SetColumn(out, 3, s.startOrigin + offset);
        return true;
    }
    if (s.operation == Rotate)
    {
        V3 point;
        if (!PlanePoint(s.startOrigin, s.axis, rayOrigin, rayDirection, point))
            return false;
        const V3 v = point - s.startOrigin;
        // Swept in steps, so that turns past half a circle keep counting.
        s.angle += std::atan2(Dot(Cross(s.lastRingVector, v), s.axis), Dot(s.lastRingVector, v));
        s.lastRingVector = v;
        for (int i = 0; i < 3; ++i)
            SetColumn(out, i, Turned(Column(s.start, i), s.axis, s.angle));
        return true;
    }
    float ratio = 1.0f;
    if (s.handle == kScaleCentre)
        ratio = 1.0f + ((p.x - s.pressMouse.x) - (p.y - s.pressMouse.y)) / std::max(g.pixelLength, 1.0f);
    else
        ratio = Dot2(Sub(p, g.originPx), s.screenAxis) / s.startScreenDistance;
    ratio = std::max(ratio, kMinScaleRatio);
    for (int i = 0; i < 3; ++i)
        if (s.handle == kScaleCentre || s.handle == i)
            SetColumn(out, i, Column(s.start, i) * ratio);
    return true;
}

ImU32 AxisColour(int i, bool highlighted, int alpha = 255)
{
    if (highlighted)
        return IM_COL32(255, 215, 40, alpha);
    static constexpr ImU32 kRgb[3][3] = {{230, 50, 50}, {60, 200, 60}, {60, 100, 240}};
    return IM_COL32(kRgb[i][0], kRgb[i][1], kRgb[i][2], alpha);
}

void Draw(ImDrawList* list, const Geometry& g, Operation operation, int highlighted)
{
    if (!list || !g.originVisible)
        return;
    const float thickness = 2.0f;
    for (int i = 0; i < 3; ++i)
    {
        const bool lit = highlighted == i;
        if (operation == Rotate)
        {
            if (g.ringVisible[i])
                list->AddPolyline(g.ringPx[i], kRingSegments, AxisColour(i, lit), ImDrawFlags_Closed, lit ? 3.0f : thickness);
            continue;
        }
        if (!g.axisVisible[i])
            continue;
        const ImVec2 end = g.axisEndPx[i];
        list->AddLine(g.originPx, end, AxisColour(i, lit), lit ? 3.0f : thickness);
        const ImVec2 along = Sub(end, g.originPx);
        const ImVec2 unit = Mul(along, 1.0f / std::max(Length2(along), 1.0f));
        const ImVec2 side(-unit.y, unit.x);
        if (operation == Translate)
            list->AddTriangleFilled(Add(end, Mul(unit, 10.0f)), Add(end, Mul(side, 5.0f)), Sub(end, Mul(side, 5.0f)),
                                    AxisColour(i, lit));
        else
            list->AddRectFilled(ImVec2(end.x - 4.0f, end.y - 4.0f), ImVec2(end.x + 4.0f, end.y + 4.0f), AxisColour(i, lit));
    }
    if (operation == Translate)
        for (int k = 0; k < 3; ++k)
            if (g.planeVisible[k])
            {
                const bool lit = highlighted == 3 + k;
                list->AddConvexPolyFilled(g.planePx[k], 4, AxisColour(k, lit, 90));
                list->AddPolyline(g.planePx[k], 4, AxisColour(k, lit), ImDrawFlags_Closed, 1.0f);
            }
    if (operation == Scale)
    {
        const ImU32 colour = highlighted == kScaleCentre ? IM_COL32(255, 215, 40, 255) : IM_COL32(235, 235, 235, 255);
        list->AddRectFilled(ImVec2(g.originPx.x - 5.0f, g.originPx.y - 5.0f), ImVec2(g.originPx.x + 5.0f, g.originPx.y + 5.0f), colour);
    }
}

void WriteIdentity(float* deltaMatrix)
{
    if (deltaMatrix)
        std::copy(kIdentity.begin(), kIdentity.end(), deltaMatrix);
}
} // namespace

void BeginFrame()
{
    State& s = GetState();
    ForgetStaleDrag(s);
    s.over = false;
    s.drawList = nullptr;
}

void SetDrawlist(ImDrawList* drawList)
{
    GetState().drawList = drawList ? drawList : (ImGui::GetCurrentContext() ? ImGui::GetWindowDrawList() : nullptr);
}

void SetRect(float x, float y, float width, float height)
{
    State& s = GetState();
    s.x = x;
    s.y = y;
    s.width = width;
    s.height = height;
}

void SetOrthographic(bool isOrthographic) { GetState().orthographic = isOrthographic; }

bool Manipulate(const float* view, const float* projection, Operation operation, Mode mode, float* matrix, float* deltaMatrix)
{
    WriteIdentity(deltaMatrix);
    State& s = GetState();
    ForgetStaleDrag(s);
    if (!s.context || !view || !projection || !matrix)
        return false;
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = io.MousePos;
    const M4 current = Load(matrix);
    Geometry g;
    const bool built = BuildGeometry(s, view, projection, operation, mode, current, g);
    ImDrawList* list = s.drawList ? s.drawList : ImGui::GetWindowDrawList();

    if (s.dragging)
    {
        s.lastFrame = ImGui::GetFrameCount();
        if (!io.MouseDown[0] || s.operation != operation || !built)
        {
            s.dragging = false;
            s.handle = kNone;
            if (built)
                Draw(list, g, operation, kNone);
            return false;
        }
        bool moved = false;
        if (mouse.x != s.lastMouse.x || mouse.y != s.lastMouse.y)
        {
            s.lastMouse = mouse;
            M4 next;
            if (DragMatrix(s, g, mouse, next) && next != current)
            {
                M4 inverseCurrent;
                if (deltaMatrix && Inverse(current, inverseCurrent))
                {
                    const M4 delta = MulM(next, inverseCurrent);
                    std::copy(delta.begin(), delta.end(), deltaMatrix);
                }
                std::copy(next.begin(), next.end(), matrix);
                moved = true;
            }
        }
        Geometry drawn;
        Draw(list, moved && BuildGeometry(s, view, projection, operation, mode, Load(matrix), drawn) ? drawn : g, operation,
             s.handle);
        return moved;
    }

    if (!built)
        return false;
    const bool inside = mouse.x >= s.x && mouse.y >= s.y && mouse.x <= s.x + s.width && mouse.y <= s.y + s.height;
    const int hovered = inside ? Pick(g, operation, mouse) : kNone;
    s.over = s.over || hovered != kNone;
    if (hovered != kNone && io.MouseClicked[0])
    {
        StartDrag(s, g, operation, hovered, current, mouse);
        s.lastFrame = ImGui::GetFrameCount();
    }
    Draw(list, g, operation, hovered);
    return false;
}

bool IsUsing() { return GetState().dragging && GetState().context == ImGui::GetCurrentContext(); }

bool IsOver() { return IsUsing() || (GetState().over && GetState().context == ImGui::GetCurrentContext()); }
} // namespace qx::gizmo
