// The UI system: canvas order, layout, drawing and the buttons' hit test.

#include "ui/UISystem.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "input/Input.h"
#include "math/Quaternion.h"
#include "render/GameplayRenderData.h"
#include "render/Graphics.h"
#include "render/Render.h"
#include "render/ICamera.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "ui/UIDebugTextSystem.h"

#include <algorithm>
#include <cmath>

namespace
{
// Share of the free space that DrawText puts before the text, indexed by the numeric value of the
// align setting.
constexpr float kHAlignment[] = {0.0f, 0.5f, 1.0f};
// Baseline aligns like bottom.
constexpr float kVAlignment[] = {0.0f, 0.5f, 1.0f, 1.0f};

// Must stay the same test as the one for m_worldCanvas in DrawTo, or the sorting there would
// disagree with how canvases are drawn. A canvas whose object is gone counts as a screen canvas
// here and is skipped when drawing.
bool IsWorldCanvas(const UICanvas* canvas)
{
    const std::shared_ptr<GameObject> go = canvas->gameObject();
    return go && go->GetComponent<UICanvas3DPivot>() && go->transform();
}

// Maps pixels with the origin in the top-left corner and y pointing down, by passing size.y as the
// bottom and 0 as the top. The device's caps choose the depth range; without caps the homogeneous
// one is assumed.
qx::Matrix4 OverlayProjection(qx::Vector2 size)
{
    const gfx::Caps* caps = gfx::getCaps();
    qx::Matrix4 projection;
    gfx::mtxOrtho(&projection(0), 0.0f, size.x, size.y, 0.0f, 0.0f, 1000.0f, 0.0f, caps ? caps->homogeneousDepth : true,
                  gfx::Handedness::Left);
    return projection;
}

// A value outside the table, such as a bad number cast to the enum, aligns left or top instead of
// reading past the array.
float AlignAt(const float* table, size_t count, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < count ? table[index] : 0.0f;
}
} // namespace

// The list holds plain pointers that DrawTo dereferences, so a canvas has to be unregistered
// before it is destroyed. A null canvas is ignored.
void UISystemImpl::RegisterCanvas(UICanvas* canvas)
{
    if (canvas)
        canvases.push_back(canvas);
}

void UISystemImpl::UnregisterCanvas(UICanvas* canvas)
{
    const auto it = std::find(canvases.begin(), canvases.end(), canvas);
    if (it != canvases.end())
        canvases.erase(it);
    // Forgetting the warning as well lets a canvas registered again, or a new one at the same
    // address, be reported afresh.
    m_warnedBadScale.erase(std::remove(m_warnedBadScale.begin(), m_warnedBadScale.end(), canvas), m_warnedBadScale.end());
}

void UISystemImpl::SetGameView(qx::Vector2 offset, qx::Vector2 size)
{
    m_hasGameViewOverride = true;
    m_gameViewOffset = offset;
    m_gameViewSize = size;
}

// Takes the first source available: the override, the render system's game view, then the scene's
// window rectangle. Without any of them the size is zero, and MouseInLayout then finds no hit on
// world canvases.
qx::Vector2 UISystemImpl::GetGameViewSize() const
{
    if (m_hasGameViewOverride)
        return m_gameViewSize;
    if (Render::Get())
    {
        const qx::Vector2Int size = Graphics::GetGameViewSize();
        return {static_cast<float>(size.x), static_cast<float>(size.y)};
    }
    const GameplayRenderData* data = SceneSystem<GameplayRenderData>::Get(GetScene());
    if (!data)
        return {0.0f, 0.0f};
    const RectInt rect = data->GetWindowRect();
    return {static_cast<float>(rect.max.x - rect.min.x), static_cast<float>(rect.max.y - rect.min.y)};
}

// Used to turn the mouse position into one relative to the game view. Apart from the override it
// comes from the window rectangle only, whether or not the render system runs.
qx::Vector2 UISystemImpl::GetGameViewOffset() const
{
    if (m_hasGameViewOverride)
        return m_gameViewOffset;
    const GameplayRenderData* data = SceneSystem<GameplayRenderData>::Get(GetScene());
    if (!data)
        return {0.0f, 0.0f};
    const RectInt rect = data->GetWindowRect();
    return {static_cast<float>(rect.min.x), static_cast<float>(rect.min.y)};
}

// Pushes the matrix from canvas pixels, y down, to world space, placed so that the pivot lands on
// the transform's position. A null transform pushes the identity, so every call needs one
// PopCanvasTransform.
void UISystemImpl::PushCanvasTransform(int width, int height, const Transform* transform, qx::Vector2 pivot3d, float scale)
{
    if (!transform)
    {
        canvasTransformMatrices.push_back(qx::Matrix4::Identity());
        return;
    }
    const qx::Matrix4 m = transform->GetInterpolatedRenderMatrix(static_cast<float>(Time::getRenderInterpolationFactor()));
    const qx::Vector3 s = m.ScaleVector3D();
    qx::Matrix3 rotation = qx::Matrix4::ToRotationMatrix(m);
    const float sv[3] = {s.x, s.y, s.z};
    // Divides the scale out of each axis; an axis of scale 0 is left as it is, since dividing by
    // it would give infinities.
    for (int c = 0; c < 3; ++c)
        if (sv[c] > 0.0f)
            rotation.data_[c] = rotation.data_[c] * (1.0f / sv[c]);
    // A normalised quaternion can hold only a rotation, so any skew left in the axes is dropped
    // here.
    qx::Quaternion q = qx::Quaternion::FromMatrix(rotation);
    q.Normalize();
    const qx::Matrix3 r = q.ToMatrix();
    // World offset from the canvas's top-left corner to its pivot. For 200 x 100 pixels, scale
    // 100, pivot (0.5, 0.5) and unit transform scale it is (1, -0.5), so the origin lies 1 left of
    // the position and 0.5 above it.
    const qx::Vector3 v{s.x * pivot3d.x * static_cast<float>(width) / scale, -s.y * pivot3d.y * static_cast<float>(height) / scale, 0.0f};
    const qx::Vector3 rv = r.data_[0] * v.x + r.data_[1] * v.y + r.data_[2] * v.z;
    const qx::Vector3 origin = m.GetColumn(3).xyz() - rv;
    canvasTransformMatrices.push_back(qx::Matrix4::Transform(origin, r, {s.x / scale, -s.y / scale, s.z / scale}));
}

void UISystemImpl::PopCanvasTransform()
{
    if (!canvasTransformMatrices.empty())
        canvasTransformMatrices.pop_back();
}

// Gives the mouse in layout units with y up, the space of the rects in DrawRecursive. On a screen
// canvas, mouse (300, 150) with offset (100, 50), uiScale 2 and screenSizeY 300 becomes (100,
// 250). Returns false when there is no usable point, and out must not be read then.
bool UISystemImpl::MouseInLayout(float screenSizeY, float uiScale, qx::Vector2& out) const
{
    const qx::Vector2 mouse = Input::GetMousePosition();
    const qx::Vector2 offset = GetGameViewOffset();
    qx::Vector2 drawing{mouse.x - offset.x, mouse.y - offset.y};
    if (m_worldCanvas)
    {
        // Cast the mouse ray through the camera onto the canvas plane (z = 0 of the canvas's
        // model matrix, whose x and y are drawing pixels).
        if (!m_camera || canvasTransformMatrices.empty())
            return false;
        const qx::Vector2 view = GetGameViewSize();
        if (view.x <= 0.0f || view.y <= 0.0f)
            return false;
        // Pixels to clip coordinates, with y turned upwards: (200, 150) in an 800 x 600 view gives
        // (-0.5, 0.5).
        const float ndcX = 2.0f * drawing.x / view.x - 1.0f;
        const float ndcY = 1.0f - 2.0f * drawing.y / view.y;
        const qx::Matrix4 toCanvas =
            (m_camera->GetProjectionMatrix() * m_camera->GetViewMatrix() * canvasTransformMatrices.back()).Inverse();
        // Two points under the mouse at different depths fix the ray. Depths 0 and 0.5 lie inside
        // the clip range whether it starts at 0 or at -1.
        const qx::Vector4 a4 = toCanvas * qx::Vector4(ndcX, ndcY, 0.0f, 1.0f);
        const qx::Vector4 b4 = toCanvas * qx::Vector4(ndcX, ndcY, 0.5f, 1.0f);
        if (a4.w == 0.0f || b4.w == 0.0f)
            return false;
        const qx::Vector3 a = a4.xyz() * (1.0f / a4.w);
        const qx::Vector3 b = b4.xyz() * (1.0f / b4.w);
        const float dz = b.z - a.z;
        // The ray runs parallel to the canvas plane, or nearly so, and the division below would
        // blow up.
        if (std::fabs(dz) < 1e-12f)
            return false;
        // The plane may lie beyond b, so t can exceed 1: a.z = -2 and b.z = -1 give t = 2.
        const float t = -a.z / dz;
        drawing = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    out = {drawing.x / uiScale, screenSizeY - drawing.y / uiScale};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// Draws an object, then its children over it, and tests its button last. The returned rect tells
// the caller's layout cursor how to go on; it is empty for an inactive object, whose whole subtree
// is skipped. Without a UITransform the object takes over its parent's rect.
Rect UISystemImpl::DrawRecursive(const std::shared_ptr<GameObject>& go, const qx::Vector2& parentRectMin, const qx::Vector2& parentRectMax,
                                 float screenSizeY, float uiScale, bool& hasHovered)
{
    if (!go || !go->IsActiveInHierarchy())
        return Rect{};
    const Rect parent{parentRectMin, parentRectMax};
    Rect rect = parent;
    bool hasSomeUI = false;
    if (const std::shared_ptr<UITransform> transform = go->GetComponent<UITransform>())
    {
        transform->parentRect = parent;
        rect = transform->CalcRect(parent);
        hasSomeUI = true;
    }
    // Layout has y up and drawing has y down, so min and max swap roles: with screenSizeY 300,
    // layout y from 250 to 290 becomes 10 to 50.
    const Rect drawing{{rect.min.x, screenSizeY - rect.max.y}, {rect.max.x, screenSizeY - rect.min.y}};
    const auto scaled = [uiScale](const Rect& r) {
        return Rect{{r.min.x * uiScale, r.min.y * uiScale}, {r.max.x * uiScale, r.max.y * uiScale}};
    };

    if (const std::shared_ptr<UIImage> image = go->GetComponent<UIImage>())
    {
        hasSomeUI = true;
        if (image->sprite.GetTexture())
        {
            Rect target = drawing;
            if (image->keepAspectRatio)
            {
                const qx::Vector2 uvMin = image->sprite.GetUVMin();
                const qx::Vector2 uvMax = image->sprite.GetUVMax();
                // The ratio kept is that of the sprite's UV extents. Absolute values allow
                // mirrored UVs, and the lower bound avoids dividing by zero. Equal extents in a
                // 200 x 100 rect take the first branch below, giving a centred 100 x 100 square.
                const float uw = std::max(std::fabs(uvMax.x - uvMin.x), 0.0001f);
                const float uh = std::max(std::fabs(uvMax.y - uvMin.y), 0.0001f);
                float dw = drawing.max.x - drawing.min.x;
                float dh = drawing.max.y - drawing.min.y;
                const float cx = (drawing.min.x + drawing.max.x) * 0.5f;
                const float cy = (drawing.min.y + drawing.max.y) * 0.5f;
                if (dw * uh / uw > dh)
                    dw = uw * dh / uh;
                else
                    dh = uh * dw / uw;
                target = Rect{{cx - dw * 0.5f, cy - dh * 0.5f}, {cx + dw * 0.5f, cy + dh * 0.5f}};
            }
            renderer.DrawRect(scaled(target), image->sprite, image->tint);
        }
    }
    if (const std::shared_ptr<UIText> text = go->GetComponent<UIText>())
    {
        hasSomeUI = true;
        const qx::Vector2 align{AlignAt(kHAlignment, 3, static_cast<int32_t>(text->horizontalAlign)),
                                AlignAt(kVAlignment, 4, static_cast<int32_t>(text->verticalAlign))};
        renderer.DrawText(text->text.c_str(), scaled(drawing), text->size, align, text->color);
    }

    const std::shared_ptr<UILinearLayout> layoutComponent = go->GetComponent<UILinearLayout>();
    // Each child gets the cursor's current area as its parent rect, and the rect it returns
    // advances the cursor, so the order of the children matters.
    UILayoutCursor cursor(rect, layoutComponent.get());
    for (const std::shared_ptr<GameObject>& child : go->GetDirectChildren())
    {
        const Rect childRect = DrawRecursive(child, cursor.Cursor().min, cursor.Cursor().max, screenSizeY, uiScale, hasHovered);
        cursor.Advance(childRect);
    }

    // Children have been tested already, so a button inside another one takes the mouse first, and
    // at most one button per canvas gets ApplyHit.
    if (!hasHovered)
        if (const std::shared_ptr<UIButton> button = go->GetComponent<UIButton>())
        {
            qx::Vector2 mouse;
            // The area tested is the cursor's after all children have advanced it, not the
            // object's own rect.
            const Rect& area = cursor.Cursor();
            if (MouseInLayout(screenSizeY, uiScale, mouse) && area.min.x <= mouse.x && mouse.x <= area.max.x && area.min.y <= mouse.y &&
                mouse.y <= area.max.y)
            {
                hasHovered = true;
                button->ApplyHit(Input::GetMouseButtonDown(0), Input::GetMouseButton(0));
            }
        }

    // Only a UITransform, image or text counts as UI here. An object without them reports an empty
    // rect, even if its children have drawn something.
    if (!hasSomeUI)
        return Rect{};
    return cursor.Reported();
}

void UISystemImpl::DrawTo(int viewIdOverlay, int viewId3d, bool drawDebug, const ICamera& camera3d)
{
    QX_PROFILE_FUNCTION();
    renderer.EnsureCreated();
    renderer.BeginFrame();
    const gfx::ViewId overlay = static_cast<gfx::ViewId>(viewIdOverlay);
    const gfx::ViewId geometry = static_cast<gfx::ViewId>(viewId3d);
    if (gfx::isInitialized())
    {
        // Sequential mode keeps the order of submission, which blended quads and texts lying over
        // each other depend on.
        gfx::setViewMode(overlay, gfx::ViewMode::Sequential);
        gfx::setViewMode(geometry, gfx::ViewMode::Sequential);
    }
    const qx::Vector2 gameView = GetGameViewSize();
    // Keeps an identity matrix at the bottom of the stack; world canvases push theirs above it,
    // and the last line of this method removes it.
    PushCanvasTransform(0, 0, nullptr, {0.0f, 0.0f}, 1.0f);
    const qx::Matrix4 identity = qx::Matrix4::Identity();
    const qx::Matrix4 overlayProjection = OverlayProjection(gameView);

    // Screen-space canvases first; each kind keeps its enable order.
    std::stable_partition(canvases.begin(), canvases.end(), [](const UICanvas* canvas) { return !IsWorldCanvas(canvas); });

    // MouseInLayout reads m_camera and m_worldCanvas during the recursion. Both are reset after
    // the loop, so the pointer to the caller's camera is not kept.
    m_camera = &camera3d;
    for (UICanvas* canvas : canvases)
    {
        const std::shared_ptr<GameObject> go = canvas->gameObject();
        if (!go)
            continue;
        const float s = canvas->scale;
        // Written as a negation so that NaN fails too. The layout size is divided by this value
        // below, which rules out zero and infinity.
        if (!(s > 0.0f) || !std::isfinite(s))
        {
            if (std::find(m_warnedBadScale.begin(), m_warnedBadScale.end(), canvas) == m_warnedBadScale.end())
            {
                m_warnedBadScale.push_back(canvas);
                LOG_WARNING("UI: the canvas on \"%s\" has scale %g; it is not drawn until its scale is above 0", go->tag.c_str(),
                            static_cast<double>(s));
            }
            continue;
        }
        const std::shared_ptr<UICanvas3DPivot> pivot = go->GetComponent<UICanvas3DPivot>();
        const std::shared_ptr<Transform> transform = go->transform();
        m_worldCanvas = pivot && transform;
        qx::Vector2 size = gameView;
        if (m_worldCanvas)
        {
            const float ppm = static_cast<float>(pivot->pixelsPerMeter);
            size = {pivot->size.x * ppm, pivot->size.y * ppm};
            PushCanvasTransform(static_cast<int>(std::lround(size.x)), static_cast<int>(std::lround(size.y)), transform.get(), pivot->pivot,
                                ppm);
        }
        bool someButtonHovered = false;
        // Layout works in pixels divided by the scale: a 1920 x 1080 view at scale 2 is laid out
        // as 960 x 540 and enlarged again when drawn. The hover flag starts anew for each canvas,
        // so one canvas does not block the buttons of another.
        DrawRecursive(go, {0.0f, 0.0f}, {size.x / s, size.y / s}, size.y / s, s, someButtonHovered);
        if (m_worldCanvas)
        {
            // Flushed canvas by canvas because a flush applies a single model matrix to everything
            // recorded; the matrix must still be on the stack at this point.
            renderer.Flush(geometry, canvasTransformMatrices.back(), camera3d.GetViewMatrix(), camera3d.GetProjectionMatrix(), true);
            PopCanvasTransform();
        }
        else
            renderer.Flush(overlay, identity, identity, overlayProjection, false);
    }
    m_worldCanvas = false;
    m_camera = nullptr;

    if (drawDebug)
    {
        // Comes after all canvases in the sequential overlay view, so the debug text lies over the
        // screen-space UI.
        drawDebugWindow(overlay);
        renderer.Flush(overlay, identity, identity, overlayProjection, false);
    }
    PopCanvasTransform();
}

REFLECT_BEGIN(UISystem)
REFLECT_END()

REFLECT_BEGIN(UISystemImpl)
REFLECT_END()
