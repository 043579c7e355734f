// The hotkey text and the slot of the editor window registry.

#include "core/EditorWindow.h"

#include <SDL_keyboard.h>

namespace
{
IEditorWindowRegistry* g_registry = nullptr;
}

std::string Hotkey::ToString() const
{
    if (key == SDL_SCANCODE_UNKNOWN)
        return {};
    std::string text;
    if (withCtrl)
        text += "Ctrl+";
    if (withShift)
        text += "Shift+";
    text += SDL_GetScancodeName(key);
    return text;
}

namespace EditorWindows
{
void SetRegistry(IEditorWindowRegistry* registry)
{
    g_registry = registry;
}

IEditorWindowRegistry* GetRegistry()
{
    return g_registry;
}

void Register(IEditorWindow* window)
{
    if (g_registry)
        g_registry->RegisterWindow(window);
}

void Unregister(IEditorWindow* window)
{
    if (g_registry)
        g_registry->UnregisterWindow(window);
}
} // namespace EditorWindows
