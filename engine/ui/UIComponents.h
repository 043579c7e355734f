#pragma once
// The in-game UI components. A UICanvas marks the root of a UI tree; the objects below it carry
// a UITransform (their rectangle inside the parent's), a UIImage, a UIText, a UILinearLayout
// (stacks the children), a UIButton (hover, hold, click) and a UISimpleButtonColors (tints the
// image from the button state). A UICanvas3DPivot beside the canvas puts it into the world.
//
// Layout space: a canvas runs from (0, 0) to (W / scale, H / scale), x right, y up. Drawing
// space (what the renderer gets): origin top-left, y down, view pixels.
//
// The UI system (UISystem.h) lays the trees out and writes the buttons' latches in render
// ticks; UIButton::Update and UISimpleButtonColors::Update turn them into public state in
// fixed ticks.

#include "core/GameEvent.h"
#include "math/Color.h"
#include "math/Vector2.h"
#include "reflection/Reflection.h"
#include "render/Texture.h"
#include "scene/Component.h"

#include <cstdint>
#include <string>

enum class TextAlignHorizontal : int32_t
{
    Left = 0,
    Center = 1,
    Right = 2,
};
REFLECT_ENUM(TextAlignHorizontal, "TextAlignHorizontal", Left, Center, Right)

enum class TextAlignVertical : int32_t
{
    Top = 0,
    Center = 1,
    Bottom = 2,
    Baseline = 3,
};
REFLECT_ENUM(TextAlignVertical, "TextAlignVertical", Top, Center, Bottom, Baseline)

/// An axis-aligned rectangle; the all-zero rect is the "empty" one of the layout.
struct Rect
{
    qx::Vector2 min;
    qx::Vector2 max;

    bool IsEmpty() const { return min.x == 0.0f && min.y == 0.0f && max.x == 0.0f && max.y == 0.0f; }
    bool operator==(const Rect& other) const
    {
        return min.x == other.min.x && min.y == other.min.y && max.x == other.max.x && max.y == other.max.y;
    }
};

/// The element's rectangle: anchors as fractions of the parent rect, offsets in layout units.
class UITransform : public Component
{
    REFLECTED_CLASS(UITransform, Component)

public:
    /// min = pMin + pSize * pivotMin + offsetMin; max = pMin + pSize * pivotMax - offsetMax.
    Rect CalcRect(Rect parent) const;
    /// The anchor rect alone (offsets ignored).
    Rect CalcRectWithoutOffset(Rect parent) const;

    qx::Vector2 pivotMin{0.0f, 0.0f};
    qx::Vector2 pivotMax{1.0f, 1.0f};
    qx::Vector2 offsetMin{0.0f, 0.0f};
    qx::Vector2 offsetMax{0.0f, 0.0f};
    /// The parent rect of the last draw (written by the UI system; read by the rect gizmo).
    Rect parentRect;
};

struct CustomInspectorArgs;
/// UITransform's inspector: the standard field rows (pivotMin, pivotMax, offsetMin, offsetMax)
/// through the editor's default drawer.
void UITransformInspector(CustomInspectorArgs args);

/// The root of a UI tree; drawn from its OnEnable to its OnDisable.
class UICanvas : public Component
{
    REFLECTED_CLASS(UICanvas, Component)

public:
    /// Joins the UI system of its scene.
    void OnEnable() override;
    /// Leaves the UI system of its scene.
    void OnDisable() override;

    float scale = 1.0f;
};

/// Places the canvas of the same object in the world.
class UICanvas3DPivot : public Component
{
    REFLECTED_CLASS(UICanvas3DPivot, Component)

public:
    /// Canvas size in world meters.
    qx::Vector2 size{1.0f, 1.0f};
    /// The canvas point (fractions, x from the left, y from the top) at the object's position.
    qx::Vector2 pivot{0.5f, 0.5f};
    int32_t pixelsPerMeter = 100;
};

class UIText : public Component
{
    REFLECTED_CLASS(UIText, Component)

public:
    /// Glyph size in view pixels (not scaled by the canvas).
    float size = 18.0f;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    std::string text;
    TextAlignHorizontal horizontalAlign = TextAlignHorizontal::Left;
    TextAlignVertical verticalAlign = TextAlignVertical::Baseline;
};

class UIImage : public Component
{
    REFLECTED_CLASS(UIImage, Component)

public:
    Sprite sprite;
    Color tint{1.0f, 1.0f, 1.0f, 1.0f};
    bool keepAspectRatio = false;
};

/// Stacks the children: downwards (vertical) or to the right, padding between them.
class UILinearLayout : public Component
{
    REFLECTED_CLASS(UILinearLayout, Component)

public:
    bool isVertical = true;
    float padding = 0.0f;
    /// Report the union of the children's rects instead of the own rect.
    bool fitChildrenSize = false;
};

/// A clickable element. The UI system ORs the latches in render ticks for the button under the
/// mouse; Update copies them into the public flags once per fixed tick and clicks.
class UIButton : public Component
{
    REFLECTED_CLASS(UIButton, Component)

public:
    UIButton() = default;
    UIButton(const UIButton&) = default;
    UIButton& operator=(const UIButton&) = default;

    void Update() override;
    /// The latches of one render-tick hit: buttonDown = the left button went down this frame,
    /// buttonHeld = it is down.
    void ApplyHit(bool buttonDown, bool buttonHeld);

    GameEvent<> onClick;
    bool isHoveredInternal = false;
    bool isHeldInternal = false;
    bool isPressedInternal = false;
    bool isHovered = false;
    bool isHeld = false;
    bool isPressed = false;
};

/// Tints the image of its object from the state of the object's button.
class UISimpleButtonColors : public Component
{
    REFLECTED_CLASS(UISimpleButtonColors, Component)

public:
    void Update() override;

    Color defaultTint{0.8f, 0.8f, 0.8f, 1.0f};
    Color hoveredTint{1.0f, 1.0f, 1.0f, 1.0f};
    Color heldTint{0.6f, 0.6f, 0.6f, 1.0f};
};

/// The linear layout rule: the cursor rect handed to each child, advanced past every child that
/// reported a non-empty rect, and the rect the element reports to its parent.
class UILayoutCursor
{
public:
    /// own: the element's rect; layout: its linear layout, or null (every child gets own).
    UILayoutCursor(const Rect& own, const UILinearLayout* layout);

    /// The parent rect of the next child.
    const Rect& Cursor() const { return m_cursor; }
    /// Moves past a child that reported rect (an empty rect moves nothing).
    void Advance(const Rect& childRect);
    /// The element's own rect, or with fitChildrenSize the union of its non-empty children.
    Rect Reported() const;

private:
    Rect m_own;
    Rect m_cursor;
    Rect m_fitted;
    const UILinearLayout* m_layout = nullptr;
    bool m_anyChild = false;
};
