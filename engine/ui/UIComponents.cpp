// The UI components: the rectangle rule, the linear layout cursor, the buttons' fixed-tick
// state and tint, and their type objects.

#include "ui/UIComponents.h"

#include "scene/CustomInspectorAttribute.h"
#include "scene/GameObject.h"
#include "scene/RequireComponentAttribute.h"
#include "ui/UISystem.h"

#include <algorithm>

// The offsets point inwards: offsetMin is added and offsetMax subtracted, so positive values
// shrink the rect. With a parent from x 100 to 300, pivotMin.x 0.5, pivotMax.x 1, offsetMin.x 10
// and offsetMax.x 20, the result runs from 210 to 280. Nothing is clamped, so large offsets can
// put max below min.
Rect UITransform::CalcRect(Rect parent) const
{
    const qx::Vector2 size{parent.max.x - parent.min.x, parent.max.y - parent.min.y};
    Rect r;
    r.min = {parent.min.x + size.x * pivotMin.x + offsetMin.x, parent.min.y + size.y * pivotMin.y + offsetMin.y};
    r.max = {parent.min.x + size.x * pivotMax.x - offsetMax.x, parent.min.y + size.y * pivotMax.y - offsetMax.y};
    return r;
}

Rect UITransform::CalcRectWithoutOffset(Rect parent) const
{
    const qx::Vector2 size{parent.max.x - parent.min.x, parent.max.y - parent.min.y};
    Rect r;
    r.min = {parent.min.x + size.x * pivotMin.x, parent.min.y + size.y * pivotMin.y};
    r.max = {parent.min.x + size.x * pivotMax.x, parent.min.y + size.y * pivotMax.y};
    return r;
}

void UICanvas::OnEnable()
{
    // The lookup may give null, and then the canvas simply stays unregistered.
    if (UISystem* system = SceneSystem<UISystem>::Get(this))
        system->RegisterCanvas(this);
}

void UICanvas::OnDisable()
{
    if (UISystem* system = SceneSystem<UISystem>::Get(this))
        system->UnregisterCanvas(this);
}

// Only sets latches, never clears them, so several render ticks between two fixed ticks add up
// until Update consumes them.
void UIButton::ApplyHit(bool buttonDown, bool buttonHeld)
{
    isHoveredInternal = true;
    // isHeld is the state published by the last Update. A button already down continues a hold but
    // cannot start one, so dragging onto the button does nothing. With the button up, a published
    // hold becomes a press: the click comes on release over the element.
    if (buttonDown)
        isHeldInternal = true;
    else if (buttonHeld)
        isHeldInternal = isHeldInternal || isHeld;
    else
        isPressedInternal = isPressedInternal || isHeld;
}

// With no hit since the last tick all three flags become false, so moving off the button ends the
// hold without a click.
void UIButton::Update()
{
    isHovered = isHoveredInternal;
    isHeld = isHeldInternal;
    isPressed = isPressedInternal;
    // Runs after the public flags are set, so listeners see this tick's state.
    if (isPressed)
        onClick.Invoke();
    isHoveredInternal = false;
    isHeldInternal = false;
    isPressedInternal = false;
}

void UISimpleButtonColors::Update()
{
    const std::shared_ptr<GameObject> owner = gameObject();
    if (!owner)
        return;
    const std::shared_ptr<UIButton> button = owner->GetComponent<UIButton>();
    const std::shared_ptr<UIImage> image = owner->GetComponent<UIImage>();
    if (!button || !image)
        return;
    // isPressed is tested too, so the held tint also covers the tick of the click.
    if (button->isPressed || button->isHeld)
        image->tint = heldTint;
    else if (button->isHovered)
        image->tint = hoveredTint;
    else
        image->tint = defaultTint;
}

// layout is kept as a bare pointer and must outlive the cursor.
UILayoutCursor::UILayoutCursor(const Rect& own, const UILinearLayout* layout)
    : m_own(own)
    , m_cursor(own)
    , m_layout(layout)
{
}

void UILayoutCursor::Advance(const Rect& child)
{
    if (!m_layout || child.IsEmpty())
        return;
    // y points up, so stacking downwards lowers the cursor's top edge. With padding 5, a child
    // spanning y 70 to 100 leaves the next one a top of 65.
    if (m_layout->isVertical)
        m_cursor.max.y = child.min.y - m_layout->padding;
    else
        m_cursor.min.x = child.max.x + m_layout->padding;
    // The first child replaces m_fitted instead of joining it, so the union covers nothing but
    // children.
    if (!m_anyChild)
        m_fitted = child;
    else
    {
        m_fitted.min = {std::min(m_fitted.min.x, child.min.x), std::min(m_fitted.min.y, child.min.y)};
        m_fitted.max = {std::max(m_fitted.max.x, child.max.x), std::max(m_fitted.max.y, child.max.y)};
    }
    m_anyChild = true;
}

Rect UILayoutCursor::Reported() const
{
    // Without a non-empty child there is no union to report, so the own rect is used.
    if (m_layout && m_layout->fitChildrenSize && m_anyChild)
        return m_fitted;
    return m_own;
}

void UITransformInspector(CustomInspectorArgs args) { CustomInspector::DrawDefault(args); }

REFLECT_BEGIN(UITransform)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(CustomInspectorAttribute(&UITransformInspector));
REFLECT_FIELD(pivotMin);
REFLECT_FIELD(pivotMax);
REFLECT_FIELD(offsetMin);
REFLECT_FIELD(offsetMax);
REFLECT_END()

REFLECT_BEGIN(UICanvas)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_FIELD(scale);
REFLECT_END()

REFLECT_BEGIN(UICanvas3DPivot)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(size);
REFLECT_FIELD(pivot);
REFLECT_FIELD(pixelsPerMeter);
REFLECT_END()

REFLECT_BEGIN(UIText)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(RequireComponentAttribute(UITransform::TypeOf()));
REFLECT_FIELD(size);
REFLECT_FIELD(color);
REFLECT_FIELD(text);
REFLECT_FIELD(horizontalAlign);
REFLECT_FIELD(verticalAlign);
REFLECT_END()

REFLECT_BEGIN(UIImage)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_CLASS_ATTRIBUTE(RequireComponentAttribute(UITransform::TypeOf()));
REFLECT_FIELD(sprite);
REFLECT_FIELD(tint);
REFLECT_FIELD(keepAspectRatio);
REFLECT_END()

REFLECT_BEGIN(UILinearLayout)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(RequireComponentAttribute(UITransform::TypeOf()));
REFLECT_FIELD(isVertical);
REFLECT_FIELD(padding);
REFLECT_FIELD(fitChildrenSize);
REFLECT_END()

REFLECT_BEGIN(UIButton)
REFLECT_COMPONENT_ATTRIBUTE();
// The latches, isHovered and isHeld are not registered; Update rebuilds them every tick.
REFLECT_FIELD(isPressed);
REFLECT_END()

REFLECT_BEGIN(UISimpleButtonColors)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(defaultTint);
REFLECT_FIELD(hoveredTint);
REFLECT_FIELD(heldTint);
REFLECT_END()

REGISTER_REFLECTED_TYPE(TextAlignHorizontal)
REGISTER_REFLECTED_TYPE(TextAlignVertical)
