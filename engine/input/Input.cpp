// The input system: SDL's event drain, the gamepad, the mouse and touch, the named mappings
// and the edge protocol of the fixed-update copy.

#include "input/Input.h"

#include "core/EngineClock.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "core/StringsStorage.h"
#include "core/TinyProfiler.h"
#include "reflection/Reflection.h"
#include "render/ImGuiGlue.h"
#include "render/RenderBackend.h"
#include "render/RenderInterfaces.h"

#include <SDL.h>

#include <algorithm>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

REFLECT_BEGIN(Input)
REFLECT_METHOD(GetButtonDown, "buttonName");
REFLECT_METHOD(GetButton, "buttonName");
REFLECT_METHOD(GetButtonUp, "buttonName");
REFLECT_METHOD(GetAxis, "axisName");
REFLECT_METHOD(GetMousePosition);
REFLECT_METHOD(GetKeyDown, "key");
REFLECT_METHOD(GetKeyUp, "key");
REFLECT_METHOD(GetKey, "key");
REFLECT_METHOD(GetGamepadKeyDown, "key");
REFLECT_METHOD(GetGamepadKeyUp, "key");
REFLECT_METHOD(GetGamepadKey, "key");
REFLECT_END()

REGISTER_REFLECTED_TYPE(InputSettings)

static SystemRegistrator<Input> inputRegistrator("Input");

namespace
{
// Init and Term pass this same mask, which keeps SDL's own count of starts and stops per subsystem
// balanced.
constexpr uint32_t kSdlFlags = SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER;
// How often joysticks are looked for while none is plugged in.
constexpr uint64_t kJoystickScanIntervalMs = 100;

// Records an edge only on the change from released to held, so the repeated key-down events of a
// key kept down set justPressed once. A slot pressed and released within one frame ends with both
// edges set and pressed false, and a query still sees the tap.
void Press(InputsState& state, int slot)
{
    if (!state.pressed[size_t(slot)])
        state.justPressed[size_t(slot)] = true;
    state.pressed[size_t(slot)] = true;
}

// A slot that is already released gets no edge. SampleGamepad relies on this, since it calls
// Release each frame for every button that is not held.
void Release(InputsState& state, int slot)
{
    if (state.pressed[size_t(slot)])
        state.justReleased[size_t(slot)] = true;
    state.pressed[size_t(slot)] = false;
}

// Turns a held or released reading into edges by comparing it with the last one stored under the
// name. It only ever sets edges; ClearEdges is what ends them, so a press and a later release can
// both pile up in the fixed copy.
void UpdateButton(ButtonStatesTable& table, const std::string& name, bool isPressed)
{
    auto it = table.find(std::string_view(name));
    // The first sight of a name inserts it as released, so a button already held at that moment
    // still gets its justPressed. The key comes from StringsStorage and not from the mapping's own
    // string, which goes away when the settings are released or reloaded.
    if (it == table.end())
        it = table.emplace(StringsStorage::GetView(name), ButtonState{}).first;
    ButtonState& state = it.value();
    if (isPressed && !state.isPressed)
        state.justPressed = true;
    if (!isPressed && state.isPressed)
        state.justReleased = true;
    state.isPressed = isPressed;
}

// An axis has no edges, so the new value simply replaces the old one. When two mappings share a
// name, the later one in the list decides.
void UpdateAxis(AxisStatesTable& table, const std::string& name, float value)
{
    auto it = table.find(std::string_view(name));
    if (it == table.end())
        table.emplace(StringsStorage::GetView(name), value);
    else
        it.value() = value;
}

// A keyboard slot is the scancode itself. outSlot is written even when the answer is false, so
// callers must test the result before they index with it.
bool KeySlot(SDL_Scancode key, int& outSlot)
{
    outSlot = int(key);
    return outSlot >= 0 && outSlot < input_slots::kKeyboardCount;
}

// The range test is made on the button and not on the slot, because keyboard and gamepad share one
// array and a bad button could otherwise land on a key's slot.
bool PadSlot(SDL_GamepadButton button, int& outSlot)
{
    outSlot = input_slots::Gamepad(int(button));
    return int(button) >= 0 && int(button) < input_slots::kGamepadCount;
}
} // namespace

// Covers an object destroyed without Term. After Term the pointer is already null, so nothing is
// closed twice.
Input::~Input()
{
    CloseGamepad();
}

namespace
{
// The renderer's keys (the full-screen toggle) and touch mode, asked through its interface.
class RenderInputAnswers final : public IRenderInput
{
public:
    bool GetKeyDown(int scancode) const override { return Input::GetKeyDown(SDL_Scancode(scancode)); }
    bool GetKey(int scancode) const override { return Input::GetKey(SDL_Scancode(scancode)); }
    bool IsTouchModeActive() const override { return Input::IsTouchModeActive(); }
};
// Init hands out this object's address and Term compares against it, so it needs static storage
// and must stay a single object.
RenderInputAnswers s_renderInputAnswers;
} // namespace

// May run again on a live system, as RenderUpdate calls it whenever no settings are held.
// Everything but the SDL start is then reset; m_sdlStarted guards that start, because Term undoes
// it only once.
bool Input::Init()
{
    // Buttons by position (south, east, ...), as the stored names say, not by their labels.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // Joysticks are updated by GatherEvents, not by every pump of SDL's events.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    m_lastJoystickScan = 0;
    // Makes the next UpdateJoysticks look for devices at once instead of waiting out the interval.
    m_joysticksScanned = false;
    if (!m_sdlStarted)
    {
        // On failure the settings are still unloaded, so the next RenderUpdate tries the whole
        // start again.
        if (SDL_InitSubSystem(kSdlFlags) != 0)
        {
            LOG_ERROR("Failed to init SDL events and game controllers: %s", SDL_GetError());
            return false;
        }
        m_sdlStarted = true;
    }
    settings = SettingsManager::Load<InputSettings>();
    s_inputState = InputsState();
    s_inputRenderState = InputsState();
    m_liveMouseMask = 0;
    m_downThisFrame = 0;
    m_liveMousePos = {0.0f, 0.0f};
    m_axisReadings.fill(0);
    // Matches neither 0 nor 1, so the first SampleTouch always hands its hint to SDL.
    m_touchHint = -1;
    DropGatheredEvents();
    // A frame's events fit without growing, however long the run.
    m_events.reserve(256);
    m_refusedNames.clear();
    // Every named button and axis exists, released and at 0, before the first render update
    // reads the devices: a scene's first fixed tick may come before it.
    if (settings)
        EvaluateMappings();
    RenderInterfaces::SetInput(&s_renderInputAnswers);
    return true;
}

void Input::Term()
{
    // Takes back only this system's own registration; another object set in the meantime stays.
    if (RenderInterfaces::GetInput() == &s_renderInputAnswers)
        RenderInterfaces::SetInput(nullptr);
    s_inputState = InputsState();
    s_inputRenderState = InputsState();
    // The gamepad has to be closed while the game-controller subsystem is still running, hence
    // before the quit below.
    CloseGamepad();
    DropGatheredEvents();
    settings.reset();
    // Termination also reaches a system whose Init never ran or failed.
    if (m_sdlStarted)
    {
        SDL_QuitSubSystem(kSdlFlags);
        // The last user of SDL takes its global state (hints included) down with it.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }
    m_sdlStarted = false;
}

// Clearing the pointer makes repeated calls harmless and tells SampleGamepad to look for another
// controller.
void Input::CloseGamepad()
{
    if (gGameController)
        SDL_GameControllerClose(gGameController);
    gGameController = nullptr;
}

// Hands the edges to exactly one fixed update. Say a render frame records a press, then two fixed
// updates run: the first finds consumed false, keeps the edge and sets the flag; the second finds
// it true and clears the edge. If no fixed update runs between two render frames, consumed stays
// false and the next frame adds its edges to those already waiting.
void Input::Update()
{
    if (s_inputState.consumed)
        s_inputState.ClearEdges();
    s_inputState.consumed = true;
}

void Input::RenderUpdate()
{
    QX_PROFILE_FUNCTION();
    if (!settings && !Init())
        return;

    // The fixed copy is emptied only once a fixed update has seen it. Clearing it every frame
    // would lose key presses whenever rendering runs faster than the fixed step.
    if (s_inputState.consumed)
    {
        s_inputState.ClearEdges();
        s_inputState.consumed = false;
        s_inputState.quitPressed = false;
    }
    // The render copy is cleared without asking, as its edges belong to a single frame.
    s_inputRenderState.ClearEdges();
    s_inputRenderState.quitPressed = false;
    s_inputRenderState.isDragNDroppingFinished = false;

    // Normally the main loop has gathered already. This fallback keeps input alive for callers
    // that run the render update alone.
    if (!m_eventsGathered)
        GatherEvents();
    // The order matters: EvaluateMappings reads the held keys, the mouse mask and the axis
    // readings that the three calls before it write. Moved ahead of them, it would make every
    // named button and axis lag one frame behind its device.
    ApplyEvents();
    SampleGamepad();
    SampleMouse();
    EvaluateMappings();
    SampleTouch();
}

void Input::GatherEvents()
{
    // Dear ImGui's SDL binding takes every event while it runs, that is while a window exists.
    // It reads the modifiers from SDL with each key event, and a frame whose modifiers change
    // between its start and its end fails ImGui's checks: events reach it between frames only.
    const bool toImGui = RenderBackend::GetWindow() && ImGuiGlue::IsCreated() && !ImGuiGlue::IsInFrame() &&
                         ImGui::GetIO().BackendPlatformUserData != nullptr;
    // Runs before the poll so that the events SDL raises for joysticks are picked up by the loop
    // below and not a frame later.
    UpdateJoysticks();
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (toImGui)
            ImGui_ImplSDL2_ProcessEvent(&event);
        // The copied event takes over the text that a drop event owns, so each one must later pass
        // through ApplyEvents or DropGatheredEvents to be freed. A second gather before the render
        // update appends and keeps the order.
        m_events.push_back(event);
    }
    // Set even when the queue was empty; otherwise RenderUpdate would gather again, possibly
    // inside an ImGui frame.
    m_eventsGathered = true;
}

void Input::UpdateJoysticks()
{
    // SDL's update reads the plugged-in joysticks and looks for new ones, which costs system
    // calls every time: with none plugged in, looking ten times a second is soon enough.
    const uint64_t now = EngineClock::GetTicks();
    // With the last scan at 1000, a call at 1060 is skipped and one at 1100 scans. The test that
    // now is not below the last scan protects the unsigned subtraction: after a clock that went
    // back, the scan runs at once.
    if (SDL_NumJoysticks() == 0 && m_joysticksScanned && now >= m_lastJoystickScan && now - m_lastJoystickScan < kJoystickScanIntervalMs)
        return;
    m_lastJoystickScan = now;
    m_joysticksScanned = true;
    SDL_JoystickUpdate();
}

// Discards events without applying them, for Init and Term. File and text drops own memory
// allocated by SDL, which clearing the vector alone would leak.
void Input::DropGatheredEvents()
{
    for (SDL_Event& event : m_events)
    {
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
            SDL_free(event.drop.file);
    }
    m_events.clear();
    m_eventsGathered = false;
}

void Input::ApplyEvents()
{
    // Must be emptied before the events are applied, as SampleMouse adds this mask to the live
    // one. A leftover bit would keep a released button held.
    m_downThisFrame = 0;
    for (SDL_Event& event : m_events)
    {
        switch (event.type)
        {
        case SDL_QUIT:
            s_inputRenderState.quitPressed = true;
            s_inputState.quitPressed = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        {
            int slot = 0;
            // Leaves the switch only, so one key without a slot does not stop the remaining
            // events.
            if (!KeySlot(event.key.keysym.scancode, slot))
                break;
            if (event.type == SDL_KEYDOWN)
            {
                Press(s_inputRenderState, slot);
                Press(s_inputState, slot);
            }
            else
            {
                Release(s_inputRenderState, slot);
                Release(s_inputState, slot);
            }
            break;
        }
        case SDL_MOUSEMOTION:
        {
            // Several motions can arrive in one frame, so the deltas are summed while the position
            // keeps the last: moves of 3 and 4 give a delta of 7.
            const qx::Vector2 delta{float(event.motion.xrel), float(event.motion.yrel)};
            s_inputRenderState.mouseDeltaPos = s_inputRenderState.mouseDeltaPos + delta;
            s_inputState.mouseDeltaPos = s_inputState.mouseDeltaPos + delta;
            m_liveMousePos = {float(event.motion.x), float(event.motion.y)};
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        {
            // SDL counts buttons from 1 and SDL_BUTTON shifts by one less: left 1 gives bit value
            // 1, middle 2 gives 2, right 3 gives 4. A number outside 1 to 32 would be an invalid
            // shift; its bit is 0 and changes neither mask.
            const uint32_t bit = event.button.button >= 1 && event.button.button <= 32 ? SDL_BUTTON(event.button.button) : 0u;
            if (event.type == SDL_MOUSEBUTTONDOWN)
            {
                m_liveMouseMask |= bit;
                m_downThisFrame |= bit;
            }
            else
                m_liveMouseMask &= ~bit;
            m_liveMousePos = {float(event.button.x), float(event.button.y)};
            break;
        }
        case SDL_MOUSEWHEEL:
            // Added up like the motion; preciseY keeps the fractions of a notch that smooth wheels
            // and touchpads report.
            s_inputRenderState.mouseScrollY += event.wheel.preciseY;
            s_inputState.mouseScrollY += event.wheel.preciseY;
            break;
        // The drop state goes to the render copy alone. It spans several events: begin, one event
        // per file, then complete.
        case SDL_DROPBEGIN:
            s_inputRenderState.isDragNDropping = true;
            break;
        case SDL_DROPFILE:
            // When several files are dropped together, the last path is the one that remains.
            if (event.drop.file)
                s_inputRenderState.dragNDroppedFilePath = event.drop.file;
            SDL_free(event.drop.file);
            // The event stays in m_events until the loop ends, so its pointer is cleared to rule
            // out a second free.
            event.drop.file = nullptr;
            break;
        // Dropped text is not used, but its memory is still owned here and has to be freed.
        case SDL_DROPTEXT:
            SDL_free(event.drop.file);
            event.drop.file = nullptr;
            break;
        case SDL_DROPCOMPLETE:
            s_inputRenderState.isDragNDropping = false;
            // RenderUpdate resets this flag at its start, so it lasts for one render frame.
            s_inputRenderState.isDragNDroppingFinished = true;
            break;
        default:
            break;
        }
    }
    m_events.clear();
    m_eventsGathered = false;
}

void Input::SampleGamepad()
{
    // A pulled-out gamepad is let go first, so that another one can be opened in this same call.
    if (gGameController && !SDL_GameControllerGetAttached(gGameController))
        CloseGamepad();
    if (!gGameController)
    {
        // The first device that SDL knows as a game controller and manages to open is used; one
        // that fails to open is passed over.
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index)
        {
            if (!SDL_IsGameController(index))
                continue;
            gGameController = SDL_GameControllerOpen(index);
            if (gGameController)
                break;
        }
    }
    // The buttons are read as levels, and Press and Release find the edges. When the gamepad
    // disappears, every held button therefore reads released and gets its justReleased, and the
    // axes below go to 0.
    for (int button = 0; button < input_slots::kGamepadCount; ++button)
    {
        // SDL2 has buttons 0-20 of the 26; the rest read released.
        const bool held = gGameController && button < SDL_CONTROLLER_BUTTON_MAX &&
                          SDL_GameControllerGetButton(gGameController, SDL_GameControllerButton(button)) != 0;
        const int slot = input_slots::Gamepad(button);
        if (held)
        {
            Press(s_inputRenderState, slot);
            Press(s_inputState, slot);
        }
        else
        {
            Release(s_inputRenderState, slot);
            Release(s_inputState, slot);
        }
    }
    for (int axis = 0; axis < SDL_GAMEPAD_AXIS_COUNT; ++axis)
        m_axisReadings[size_t(axis)] =
            gGameController ? SDL_GameControllerGetAxis(gGameController, SDL_GameControllerAxis(axis)) : int16_t(0);
}

void Input::SampleMouse()
{
    // A button that went down and up within this frame reads held now and released next frame.
    const uint32_t mask = m_liveMouseMask | m_downThisFrame;
    s_inputRenderState.mouseState = mask;
    s_inputState.mouseState = mask;
    s_inputRenderState.mousePos = m_liveMousePos;
    s_inputState.mousePos = m_liveMousePos;
}

bool Input::IsUsableName(const std::string& name, const char* what)
{
    if (qx::string_utils::IsUtf8(name))
        return true;
    // The mappings are evaluated every frame, so without this list the warning would repeat as
    // often. Init empties it, and a restart warns again.
    if (std::find(m_refusedNames.begin(), m_refusedNames.end(), name) == m_refusedNames.end())
    {
        m_refusedNames.push_back(name);
        LOG_WARNING("Input settings: the %s name '%s' is not UTF-8, which an input recording cannot carry; the %s is ignored", what,
                    name.c_str(), what);
    }
    return false;
}

void Input::EvaluateMappings()
{
    const InputSettings& mappings = *settings;
    for (const InputButtonMapping& mapping : mappings.buttons)
    {
        if (!IsUsableName(mapping.name, "button"))
            continue;
        // Both copies take their value from the render copy, whose held state is up to date at
        // this point. Only the edges differ, since each table compares with its own past.
        const bool isPressed = input_mapping::IsButtonPressed(mapping, s_inputRenderState, m_axisReadings);
        UpdateButton(s_inputState.buttonStates, mapping.name, isPressed);
        UpdateButton(s_inputRenderState.buttonStates, mapping.name, isPressed);
    }
    for (const InputAxisMapping& mapping : mappings.axis)
    {
        if (!IsUsableName(mapping.name, "axis"))
            continue;
        const float value = input_mapping::AxisValue(mapping, s_inputRenderState, m_axisReadings);
        UpdateAxis(s_inputState.axisStates, mapping.name, value);
        UpdateAxis(s_inputRenderState.axisStates, mapping.name, value);
    }
}

void Input::SampleTouch()
{
    bool direct = false;
    const int count = SDL_GetNumTouchDevices();
    for (int index = 0; index < count && !direct; ++index)
        direct = SDL_GetTouchDeviceType(SDL_GetTouchDevice(index)) == SDL_TOUCH_DEVICE_DIRECT;
    // The hint makes SDL produce touch events from the mouse. It is set only when the setting
    // changed, which lets forceTouchMode be switched while running.
    const int wanted = settings->forceTouchMode ? 1 : 0;
    if (wanted != m_touchHint)
    {
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, wanted ? "true" : "false");
        m_touchHint = wanted;
    }
    // One direct touch device turns touch mode on, and nothing here turns it off again; only the
    // reset of the copies in Init and Term does.
    if (direct)
    {
        s_inputRenderState.isTouchModeActive = true;
        s_inputState.isTouchModeActive = true;
    }
}

// --- Queries ---------------------------------------------------------------------------

InputsState& Input::Current()
{
    // Chosen anew on each query, so the same call can answer differently inside and outside the
    // render tick. Without an installed query the fixed copy answers.
    return s_renderUpdateQuery && s_renderUpdateQuery() ? s_inputRenderState : s_inputState;
}

bool Input::GetKeyDown(SDL_Scancode key)
{
    int slot = 0;
    // The slot check must stay on the left: it keeps a bad code from ever being used as an index.
    return KeySlot(key, slot) && Current().justPressed[size_t(slot)];
}

bool Input::GetKey(SDL_Scancode key)
{
    int slot = 0;
    return KeySlot(key, slot) && Current().pressed[size_t(slot)];
}

bool Input::GetKeyUp(SDL_Scancode key)
{
    int slot = 0;
    return KeySlot(key, slot) && Current().justReleased[size_t(slot)];
}

bool Input::GetGamepadKeyDown(SDL_GamepadButton key)
{
    int slot = 0;
    return PadSlot(key, slot) && Current().justPressed[size_t(slot)];
}

bool Input::GetGamepadKey(SDL_GamepadButton key)
{
    int slot = 0;
    return PadSlot(key, slot) && Current().pressed[size_t(slot)];
}

bool Input::GetGamepadKeyUp(SDL_GamepadButton key)
{
    int slot = 0;
    return PadSlot(key, slot) && Current().justReleased[size_t(slot)];
}

bool Input::GetButtonDown(std::string_view buttonName)
{
    // Named buttons come from the table filled by EvaluateMappings, so their edges follow the
    // combined mapping: pressing a second key of a button already held gives no new press.
    return GetButtonStateWithChecks(Current(), buttonName).justPressed;
}

bool Input::GetButton(std::string_view buttonName)
{
    return GetButtonStateWithChecks(Current(), buttonName).isPressed;
}

bool Input::GetButtonUp(std::string_view buttonName)
{
    return GetButtonStateWithChecks(Current(), buttonName).justReleased;
}

float Input::GetAxis(std::string_view axisName)
{
    return GetAxisWithChecks(Current(), axisName);
}

bool Input::GetMouseButton(int button)
{
    return input_mouse::Held(Current(), button);
}

bool Input::GetMouseButtonDown(int button)
{
    return input_mouse::Down(Current(), button);
}

bool Input::GetMouseButtonUp(int button)
{
    return input_mouse::Up(Current(), button);
}

float Input::GetMouseScrollY()
{
    return Current().mouseScrollY;
}

qx::Vector2 Input::GetMousePosition()
{
    return Current().mousePos;
}

qx::Vector2 Input::GetMouseDeltaPosition()
{
    return Current().mouseDeltaPos;
}

bool Input::IsTouchModeActive()
{
    return Current().isTouchModeActive;
}

// ApplyEvents writes the drag and drop fields of the render copy only, so this query and the two
// after it belong inside the render tick.
bool Input::IsDragNDropping()
{
    return Current().isDragNDropping;
}

bool Input::IsDragNDroppingFinished()
{
    return Current().isDragNDroppingFinished;
}

std::string Input::GetDragNDroppedFilePath()
{
    return Current().dragNDroppedFilePath;
}

bool Input::GetQuit()
{
    return Current().quitPressed;
}

// The pointer leads to one of the two live copies, which later updates rewrite. Ask again in each
// tick rather than keep it.
const InputsState* Input::GetInputState()
{
    return &Current();
}
