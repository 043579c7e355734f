// The headless Dear ImGui context and frame.

#include "render/ImGuiGlue.h"

#include <SDL_scancode.h>
#include <algorithm>
#include <imgui.h>
#include <utility>

namespace
{
ImGuiContext* g_context = nullptr;
bool g_inFrame = false;
} // namespace

namespace ImGuiGlue
{
bool Create()
{
    if (g_context)
        return true;
    IMGUI_CHECKVERSION();
    g_context = ImGui::CreateContext();
    ImGui::SetCurrentContext(g_context);
    ImGuiIO& io = ImGui::GetIO();
    // Layout files belong to the editor, which names its own.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1.0f, 1.0f);
    // Keys are SDL scancodes, as the SDL platform backend reports them; keyboard navigation
    // needs the map even before a backend exists.
    const std::pair<ImGuiKey, SDL_Scancode> keys[] = {
        {ImGuiKey_Tab, SDL_SCANCODE_TAB},         {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
        {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
        {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
        {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
        {ImGuiKey_End, SDL_SCANCODE_END},         {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
        {ImGuiKey_Delete, SDL_SCANCODE_DELETE},   {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
        {ImGuiKey_Space, SDL_SCANCODE_SPACE},     {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
        {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},   {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
        {ImGuiKey_A, SDL_SCANCODE_A},             {ImGuiKey_C, SDL_SCANCODE_C},
        {ImGuiKey_V, SDL_SCANCODE_V},             {ImGuiKey_X, SDL_SCANCODE_X},
        {ImGuiKey_Y, SDL_SCANCODE_Y},             {ImGuiKey_Z, SDL_SCANCODE_Z},
    };
    for (const auto& [key, scancode] : keys)
        io.KeyMap[key] = scancode;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    g_inFrame = false;
    return true;
}

void Destroy()
{
    if (!g_context)
        return;
    if (g_inFrame)
        ImGui::EndFrame();
    ImGui::DestroyContext(g_context);
    g_context = nullptr;
    g_inFrame = false;
}

bool IsCreated()
{
    return g_context != nullptr;
}

void BeginFrame(int width, int height, float deltaTime)
{
    if (!g_context || g_inFrame)
        return;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(std::max(width, 0)), static_cast<float>(std::max(height, 0)));
    // ImGui rejects a frame that took no time.
    io.DeltaTime = std::max(deltaTime, 1.0e-6f);
    io.MousePos = ImVec2(0.0f, 0.0f);
    ImGui::NewFrame();
    g_inFrame = true;
}

void EndFrame()
{
    if (!g_context || !g_inFrame)
        return;
    ImGui::Render();
    g_inFrame = false;
}
} // namespace ImGuiGlue
