#pragma once
// SceneInput: the scene system through which gameplay reads input. Each scene owns one
// InputsState; at the start of every fixed update (order -100) it is refreshed from the input
// system's fixed copy or, when the scene replays a recording, from the recorded frame, and
// passed through the scene's GlobalInputsState so that a recording holds it. Components query
// it, and on-screen controls inject named axis values and button states for the rest of the
// update:
//
//     SceneInput* input = SceneSystem<SceneInput>::Get(this);
//     const float moveX = input ? input->GetAxis("MoveX") : 0.0f;

#include "core/System.h"
#include "input/InputsState.h"

#include <SDL_scancode.h>

#include <memory>
#include <string_view>
#include <vector>

class SceneInput : public SceneSystem<SceneInput>
{
    REFLECTED_CLASS(SceneInput, SystemBase)

public:
    static constexpr int32_t updateOrder = -100;

    /// Clears the snapshot; true.
    bool Init() override;
    /// Refreshes the snapshot (live, recorded or replayed).
    void Update() override;

    bool GetKeyDown(SDL_Scancode key) const;
    bool GetKey(SDL_Scancode key) const;
    bool GetKeyUp(SDL_Scancode key) const;
    bool GetGamepadKeyDown(SDL_GamepadButton key) const;
    bool GetGamepadKey(SDL_GamepadButton key) const;
    bool GetGamepadKeyUp(SDL_GamepadButton key) const;
    bool GetButtonDown(std::string_view buttonName) const;
    bool GetButton(std::string_view buttonName) const;
    bool GetButtonUp(std::string_view buttonName) const;
    float GetAxis(std::string_view axisName) const;
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    float GetMouseScrollY() const { return inputsState->mouseScrollY; }
    qx::Vector2 GetMousePosition() const { return inputsState->mousePos; }
    qx::Vector2 GetMouseDeltaPosition() const { return inputsState->mouseDeltaPos; }
    bool IsTouchModeActive() const { return inputsState->isTouchModeActive; }
    /// Gameplay never quits through its scene's input: always false.
    bool GetQuit() const { return false; }

    /// Stores value unchanged as the named axis; an unknown name warns and changes nothing.
    void SetAxis(std::string_view name, float value);
    /// Presses or releases the named button, setting its edges; an unknown name warns and
    /// changes nothing.
    void SetButton(std::string_view name, bool isPressed);

    /// The snapshot.
    const InputsState& GetState() const { return *inputsState; }

    std::unique_ptr<InputsState> inputsState = std::make_unique<InputsState>();
    std::vector<int> tempJustPressedButtons;
    std::vector<int> tempJustReleasedButtons;
    std::vector<int> tempPressedButtons;
};
