#pragma once
// TouchGamepads: two on-screen sticks for touch screens. A finger on the left half of the game
// view is the move stick, a finger on the right half the look-and-shoot stick; a stick's
// deflection is the finger's displacement from where it first touched, full at 0.2 view units
// (halves of the view's width and height). Early in every fixed tick (after the scene input,
// before the gameplay components) it writes "MoveX", "MoveY", "LookX", "LookY" and "Shoot" into
// the scene's input, and while touch mode is active it shows the two stick UIs. The values also
// pass through the scene's input recording, so that a game played by touch replays alike.
//
// Fingers come from SDL's touch devices; tests hand the component a finger source of their own.

#include "math/Vector2.h"
#include "scene/Component.h"

#include <functional>
#include <memory>
#include <vector>

class UITransform;

/// One finger on a touch device: x and y from 0 to 1 of the window, pressure above 0 while down.
struct TouchFinger
{
    float x = 0.0f;
    float y = 0.0f;
    float pressure = 0.0f;
};

/// Fills outFingers (cleared by the caller) with every finger of every touch device.
using TouchFingerSource = std::function<void(std::vector<TouchFinger>& outFingers)>;

/// The sticks' results of one update, as the input recording holds them.
struct TouchSticksValues
{
    REFLECTED_STRUCT(TouchSticksValues)

    qx::Vector2 move = {0.0f, 0.0f};
    qx::Vector2 look = {0.0f, 0.0f};
    bool shoot = false;
};

class TouchGamepads : public Component
{
    REFLECTED_CLASS(TouchGamepads, Component)

public:
    static constexpr int32_t updateOrder = -99;
    /// The displacement, in view units, at which a stick is fully deflected.
    static constexpr float fullDeflection = 0.2f;
    /// The length of the look stick's value above which "Shoot" is pressed.
    static constexpr float shootThreshold = 0.5f;
    /// The key under which the sticks' values pass through the input recording.
    static constexpr const char* kRecordingKey = "touchGamepads";

    /// Reads the fingers and writes the sticks into the scene's input.
    void Update() override;
    /// Assigns one finger, in window pixels with y negated, to the stick of its half of the view.
    void HandleTouch(qx::Vector2 pos);

    /// Reads fingers from SDL's touch devices.
    static void ReadSdlFingers(std::vector<TouchFinger>& outFingers);

    std::shared_ptr<UITransform> leftGamepad;
    std::shared_ptr<UITransform> rightGamepad;
    bool hasLeftTouch = false;
    bool hasLeftTouchNow = false;
    qx::Vector2 leftTouchStartPos = {0.0f, 0.0f};
    qx::Vector2 leftTouchPos = {0.0f, 0.0f};
    bool hasRightTouch = false;
    bool hasRightTouchNow = false;
    qx::Vector2 rightTouchStartPos = {0.0f, 0.0f};
    qx::Vector2 rightTouchPos = {0.0f, 0.0f};
    bool firstFrame = true;

    /// Where the fingers come from; empty reads SDL.
    TouchFingerSource fingerSource;

private:
    /// The fingers of the current update, kept to avoid an allocation per tick.
    std::vector<TouchFinger> m_fingers;
};
