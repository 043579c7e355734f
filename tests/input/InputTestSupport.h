#pragma once
// Fixtures of the input tests: a running Input system fed with SDL_PushEvent, the render and
// fixed ticks it sees, the copy its queries answer from, and SDL's virtual game controller.

#include "TestLogCapture.h"
#include "input/Input.h"
#include "input/InputSettings.h"

#include <SDL.h>
#include <catch2/catch.hpp>

#include <cstring>
#include <string>

namespace input_tests
{
/// Makes the queries of Input answer from the render copy while renderTick is set.
class ScopedRenderQuery
{
public:
    ScopedRenderQuery()
        : m_previous(Input::GetRenderUpdateQuery())
    {
        Input::SetRenderUpdateQuery(&Query);
        renderTick = false;
    }
    ~ScopedRenderQuery()
    {
        Input::SetRenderUpdateQuery(m_previous);
        renderTick = false;
    }
    ScopedRenderQuery(const ScopedRenderQuery&) = delete;
    ScopedRenderQuery& operator=(const ScopedRenderQuery&) = delete;

    static inline bool renderTick = false;

private:
    static bool Query() { return renderTick; }
    Input::RenderUpdateQuery m_previous;
};

/// A started Input system without an engine; the settings object is the shared detached one.
struct InputFixture
{
    InputFixture()
    {
        REQUIRE(input.Init());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        settings().buttons.clear();
        settings().axis.clear();
        settings().forceTouchMode = false;
    }
    ~InputFixture()
    {
        settings().buttons.clear();
        settings().axis.clear();
        settings().forceTouchMode = false;
        input.Term();
    }
    InputFixture(const InputFixture&) = delete;
    InputFixture& operator=(const InputFixture&) = delete;

    InputSettings& settings() { return *input.settings; }

    /// One render frame: the queries answer from the render copy while it runs.
    void RenderFrame()
    {
        ScopedRenderQuery::renderTick = true;
        input.RenderUpdate();
        ScopedRenderQuery::renderTick = false;
    }
    /// One fixed tick.
    void FixedTick() { input.Update(); }

    static void Push(SDL_Event event) { REQUIRE(SDL_PushEvent(&event) == 1); }
    static void Key(SDL_Scancode key, bool down, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = key;
        Push(event);
    }
    static void MouseButton(uint8_t button, bool down, int x = 0, int y = 0)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        Push(event);
    }
    static void Motion(int x, int y, int dx, int dy)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        Push(event);
    }
    static void Wheel(float y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = int(y);
        event.wheel.preciseY = y;
        Push(event);
    }

    ScopedRenderQuery query;
    Input input;
};

/// SDL's virtual joystick of the game-controller type, its values set through an opened joystick.
class VirtualPad
{
public:
    VirtualPad()
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Quorvex test pad";
        m_deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
        REQUIRE(m_deviceIndex >= 0);
        m_joystick = SDL_JoystickOpen(m_deviceIndex);
        REQUIRE(m_joystick);
    }
    ~VirtualPad() { Detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void Button(SDL_GameControllerButton button, bool held)
    {
        REQUIRE(SDL_JoystickSetVirtualButton(m_joystick, button, held ? 1 : 0) == 0);
    }
    void Axis(SDL_GameControllerAxis axis, int16_t value)
    {
        REQUIRE(SDL_JoystickSetVirtualAxis(m_joystick, axis, value) == 0);
    }
    /// Unplugs the pad.
    void Detach()
    {
        if (!m_joystick)
            return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == id)
            {
                SDL_JoystickDetachVirtual(index);
                break;
            }
    }

private:
    int m_deviceIndex = -1;
    SDL_Joystick* m_joystick = nullptr;
};
} // namespace input_tests
