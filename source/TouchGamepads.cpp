// The touch sticks: fingers to view units, the two sticks' state, and their values written
// into the scene's input through the input recording.

#include "TouchGamepads.h"

#include "input/SceneInput.h"
#include "render/GameplayRenderData.h"
#include "render/Render.h"
#include "scene/GameObject.h"
#include "scene/GlobalInputsState.h"
#include "scene/Scene.h"
#include "ui/UIComponents.h"

#include <SDL_touch.h>

#include <algorithm>

namespace
{
void SetUIActive(const std::shared_ptr<UITransform>& ui, bool active)
{
    if (const std::shared_ptr<GameObject> go = ui ? ui->gameObject() : nullptr)
        go->SetActive(active);
}

/// The stick's value: the displacement, scaled by 5 up to full deflection, a unit vector past it.
qx::Vector2 StickValue(bool isTouching, const qx::Vector2& pos, const qx::Vector2& startPos)
{
    if (!isTouching)
        return {0.0f, 0.0f};
    const qx::Vector2 delta = pos - startPos;
    const float divisor = std::max(delta.Length(), TouchGamepads::fullDeflection);
    return {delta.x / divisor, delta.y / divisor};
}
} // namespace

void TouchGamepads::ReadSdlFingers(std::vector<TouchFinger>& outFingers)
{
    const int devices = SDL_GetNumTouchDevices();
    for (int i = 0; i < devices; ++i)
    {
        const SDL_TouchID device = SDL_GetTouchDevice(i);
        const int fingers = SDL_GetNumTouchFingers(device);
        for (int j = 0; j < fingers; ++j)
            // SDL owns the finger records.
            if (const SDL_Finger* finger = SDL_GetTouchFinger(device, j))
                outFingers.push_back({finger->x, finger->y, finger->pressure});
    }
}

void TouchGamepads::Update()
{
    if (firstFrame)
    {
        firstFrame = false;
        return;
    }
    hasLeftTouchNow = false;
    hasRightTouchNow = false;

    m_fingers.clear();
    if (fingerSource)
        fingerSource(m_fingers);
    else
        ReadSdlFingers(m_fingers);

    // Until the game view has a size (before its first update, or headless) a finger has no
    // place in it.
    const GameplayRenderData* renderData = SceneSystem<GameplayRenderData>::Get(this);
    const RectInt rect = renderData ? renderData->GetWindowRect() : RectInt({0, 0}, {0, 0});
    const Render* render = Render::Get();
    const bool hasView = render && rect.max.x != rect.min.x && rect.max.y != rect.min.y;
    if (hasView)
    {
        const float width = static_cast<float>(render->windowSize.x);
        const float height = static_cast<float>(render->windowSize.y);
        for (const TouchFinger& finger : m_fingers)
            if (finger.pressure > 0.0f)
                HandleTouch({finger.x * width, -(finger.y * height)});
    }

    SceneInput* input = SceneSystem<SceneInput>::Get(this);
    if (!input || !input->IsTouchModeActive())
    {
        SetUIActive(leftGamepad, false);
        SetUIActive(rightGamepad, false);
        return;
    }
    SetUIActive(leftGamepad, true);
    SetUIActive(rightGamepad, true);

    if (!hasLeftTouchNow)
        hasLeftTouch = false;
    if (!hasRightTouchNow)
        hasRightTouch = false;
    // Without a game view the devices' values stand.
    if (!hasView)
        return;
    TouchSticksValues values;
    values.move = StickValue(hasLeftTouchNow, leftTouchPos, leftTouchStartPos);
    values.look = StickValue(hasRightTouchNow, rightTouchPos, rightTouchStartPos);
    values.shoot = values.look.Length() > shootThreshold;

    // The scene input recorded its snapshot before the sticks wrote into it: the sticks' values
    // go into the same frame, and a replay takes them from there.
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Scene> scene = owner ? owner->GetScene() : nullptr;
    if (GlobalInputsState* recording = scene ? scene->GetSystem<GlobalInputsState>() : nullptr)
        recording->ReadOrWrite(kRecordingKey, &values, GetReflectedType<TouchSticksValues>());

    input->SetAxis("MoveX", values.move.x);
    input->SetAxis("MoveY", values.move.y);
    input->SetAxis("LookX", values.look.x);
    input->SetAxis("LookY", values.look.y);
    input->SetButton("Shoot", values.shoot);
}

void TouchGamepads::HandleTouch(qx::Vector2 pos)
{
    const GameplayRenderData* renderData = SceneSystem<GameplayRenderData>::Get(this);
    if (!renderData)
        return;
    const RectInt rect = renderData->GetWindowRect();
    const qx::Vector2 min(static_cast<float>(rect.min.x), static_cast<float>(rect.min.y));
    const qx::Vector2 max(static_cast<float>(rect.max.x), static_cast<float>(rect.max.y));
    const qx::Vector2 centre = (min + max) * 0.5f;
    const qx::Vector2 half = (max - min) * 0.5f;
    if (half.x == 0.0f || half.y == 0.0f)
        return;
    const qx::Vector2 p((pos.x - centre.x) / half.x, (pos.y - centre.y) / half.y);
    if (p.x < 0.0f)
    {
        hasLeftTouchNow = true;
        leftTouchPos = p;
        if (!hasLeftTouch)
        {
            hasLeftTouch = true;
            leftTouchStartPos = p;
        }
    }
    else
    {
        hasRightTouchNow = true;
        rightTouchPos = p;
        if (!hasRightTouch)
        {
            hasRightTouch = true;
            rightTouchStartPos = p;
        }
    }
}

REFLECT_BEGIN(TouchSticksValues)
REFLECT_FIELD(move);
REFLECT_FIELD(look);
REFLECT_FIELD(shoot);
REFLECT_END()

REFLECT_BEGIN(TouchGamepads)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(leftGamepad);
REFLECT_FIELD(rightGamepad);
REFLECT_END()
