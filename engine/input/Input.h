#pragma once
// Input: the global system that owns every device the engine reads: SDL's event queue (the
// one place it is drained), the keyboard, the mouse, one gamepad and the touch devices. Once
// per render frame it drains the queue, samples the gamepad, evaluates the named buttons and
// axes of InputSettings and writes two snapshots: the fixed-update copy, whose press and
// release edges accumulate across render frames until a fixed update has consumed them, and
// the render-update copy, which holds only the current frame's edges. Every query is static
// and answers from the render copy inside the render tick, from the fixed copy elsewhere.
// The main loop takes the events off SDL's queue between two Dear ImGui frames
// (GatherEvents), so that ImGui's SDL binding never sees a key or a modifier change inside
// a frame; the render update then applies them to both copies.
//
//     if (Input::GetKeyDown(SDL_SCANCODE_F5)) ToggleSomething();
//
// Gameplay reads its scene's copy (SceneInput) instead, so that it can be recorded and
// replayed. Starting the system starts SDL's event and game-controller subsystems (SDL then
// turns SIGINT and SIGTERM into its quit event); Term stops them again.

#include "core/System.h"
#include "input/InputSettings.h"
#include "input/InputsState.h"

#include <SDL_events.h>
#include <SDL_scancode.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <string_view>
#include <vector>

typedef struct _SDL_GameController SDL_GameController;

class Input : public System<Input>
{
    REFLECTED_CLASS(Input, SystemBase)

public:
    static constexpr int32_t updateOrder = 0;

    ~Input() override;

    /// Starts SDL's events and game controllers, loads the settings and clears both copies;
    /// false (with a log line) when SDL refuses.
    bool Init() override;
    /// Applies the gathered events (gathering them first when nothing did this frame) and
    /// updates both copies (see the header comment).
    void RenderUpdate() override;
    /// The fixed copy's edge step: clears a consumed copy's edges, then marks it consumed.
    void Update() override;
    /// Clears both copies, closes the gamepad and stops what Init started of SDL.
    void Term() override;

    /// Takes the pending events off SDL's queue for the next RenderUpdate, handing each to
    /// Dear ImGui's SDL binding while no ImGui frame is open. The main loop calls it before
    /// it begins the ImGui frame.
    void GatherEvents();

    // Queries of the current copy (render copy inside the render tick, else fixed copy).
    // Codes outside the 538 slots answer false.
    static bool GetKeyDown(SDL_Scancode key);
    static bool GetKey(SDL_Scancode key);
    static bool GetKeyUp(SDL_Scancode key);
    static bool GetGamepadKeyDown(SDL_GamepadButton key);
    static bool GetGamepadKey(SDL_GamepadButton key);
    static bool GetGamepadKeyUp(SDL_GamepadButton key);
    static bool GetButtonDown(std::string_view buttonName);
    static bool GetButton(std::string_view buttonName);
    static bool GetButtonUp(std::string_view buttonName);
    static float GetAxis(std::string_view axisName);
    /// 0 left, 1 right, 2 middle.
    static bool GetMouseButton(int button);
    /// Buttons 0 and 1 only.
    static bool GetMouseButtonDown(int button);
    /// Buttons 0 and 1 only.
    static bool GetMouseButtonUp(int button);
    static float GetMouseScrollY();
    static qx::Vector2 GetMousePosition();
    static qx::Vector2 GetMouseDeltaPosition();
    static bool IsTouchModeActive();
    static bool IsDragNDropping();
    static bool IsDragNDroppingFinished();
    static std::string GetDragNDroppedFilePath();
    /// A quit event (window close, SIGINT, SIGTERM) arrived.
    static bool GetQuit();
    /// The current copy; never null.
    static const InputsState* GetInputState();

    /// The fixed-update copy.
    static InputsState& FixedState() { return s_inputState; }
    /// The render-update copy.
    static InputsState& RenderState() { return s_inputRenderState; }

    /// How the queries learn whether the render tick runs; the engine installs its own
    /// (null: never, so the fixed copy answers).
    using RenderUpdateQuery = bool (*)();
    static void SetRenderUpdateQuery(RenderUpdateQuery query) { s_renderUpdateQuery = query; }
    static RenderUpdateQuery GetRenderUpdateQuery() { return s_renderUpdateQuery; }

    /// The settings in use (null before Init).
    std::shared_ptr<InputSettings> settings;
    /// The open gamepad, or null.
    SDL_GameController* gGameController = nullptr;

private:
    void ApplyEvents();
    /// SDL's joystick update: every call while a joystick is plugged in, else now and then.
    void UpdateJoysticks();
    void DropGatheredEvents();
    void SampleGamepad();
    void SampleMouse();
    void EvaluateMappings();
    /// False (with one warning per name) for a mapping name that is not UTF-8: a recording
    /// cannot carry it, so its value would be lost on replay.
    bool IsUsableName(const std::string& name, const char* what);
    void SampleTouch();
    void CloseGamepad();

    static InputsState& Current();

    static inline InputsState s_inputState;
    static inline InputsState s_inputRenderState;
    static inline constinit RenderUpdateQuery s_renderUpdateQuery = nullptr;

    bool m_sdlStarted = false;
    /// The events gathered since the last render update, and whether anything gathered them.
    std::vector<SDL_Event> m_events;
    bool m_eventsGathered = false;
    /// When joysticks were last updated (EngineClock milliseconds), and whether they ever were.
    uint64_t m_lastJoystickScan = 0;
    bool m_joysticksScanned = false;
    /// The mouse as the drained events left it, and the buttons that went down this frame.
    uint32_t m_liveMouseMask = 0;
    uint32_t m_downThisFrame = 0;
    qx::Vector2 m_liveMousePos{0.0f, 0.0f};
    /// The last readings of the gamepad's axes.
    GamepadAxisReadings m_axisReadings{};
    /// The "SDL_MOUSE_TOUCH_EVENTS" value last given to SDL (-1: none yet).
    int m_touchHint = -1;
    std::vector<std::string> m_refusedNames; ///< mapping names already warned about
};
