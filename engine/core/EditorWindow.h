#pragma once
// EditorWindow: what an editor window is to the editor's window registry, and the slot the
// registry sits in. A system with a window implements IEditorWindow (or owns an object that
// does) and registers it in its Init and unregisters it in its Term:
//
//     bool MySystem::Init() { EditorWindows::Register(this); return true; }
//     void MySystem::Term() { EditorWindows::Unregister(this); }
//
// The editor UI installs itself as the registry while it runs, before any window owner
// initialises; without it registration does nothing, so game runs keep no windows. The
// registry decides whether a window is open and calls its Draw once per editor frame.

#include <SDL_scancode.h>

#include <string>

/// The key that toggles an editor window: a scancode (0 = none) and the exact Ctrl and Shift
/// state it needs (false means the modifier must not be held).
struct Hotkey
{
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    bool withCtrl = false;
    bool withShift = false;

    /// The text shown in the "Windows" menu ("Ctrl+P", "F2"); empty without a key.
    std::string ToString() const;
};

/// One editor window; it draws its own ImGui window, Begin and End included.
class IEditorWindow
{
public:
    virtual ~IEditorWindow() = default;

    /// Draws the window into the current ImGui frame.
    virtual void Draw() = 0;
    /// The window's name: its registry key, menu label and entry in "ClosedWindows".
    virtual const char* GetName() const = 0;
    /// Open when first registered.
    virtual bool ShownByDefault() const { return true; }
    /// Drawn even while the editor is hidden.
    virtual bool AllowedToDrawInFullScreen() const { return false; }
    /// The key that toggles the window; none by default.
    virtual Hotkey GetDefaultHotkey() const { return {}; }
};

/// What keeps the editor windows (the editor UI).
class IEditorWindowRegistry
{
public:
    virtual ~IEditorWindowRegistry() = default;
    /// Adds window, or binds it to the entry of its name.
    virtual void RegisterWindow(IEditorWindow* window) = 0;
    /// Detaches window from its entry; the entry and its open state stay.
    virtual void UnregisterWindow(IEditorWindow* window) = 0;
};

namespace EditorWindows
{
/// Installs (or with null removes) the registry.
void SetRegistry(IEditorWindowRegistry* registry);
/// The installed registry, or null.
IEditorWindowRegistry* GetRegistry();
/// Registers window with the installed registry; nothing without one.
void Register(IEditorWindow* window);
/// Unregisters window from the installed registry; nothing without one.
void Unregister(IEditorWindow* window);
} // namespace EditorWindows
