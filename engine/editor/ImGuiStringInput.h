#pragma once
// Dear ImGui text boxes that edit a std::string in place. ImGui types into the string's own
// buffer; when the text outgrows it, the string is resized to the new length (so its length
// always equals the text shown) and ImGui is handed the new buffer. A caller's callback and
// user data are passed on for every other callback event:
//
//     ImGui::InputText("##name", object->name);
//     ImGui::InputTextWithHint("##filter", "filter", filterText, 0, &FilterCallback, &state);
//
// They take the string by reference, so they never collide with the std::string* overloads of
// the imgui_stdlib that Debian's libimgui ships.

#include <imgui.h>

#include <string>

namespace ImGui
{
/// A one-line text box on str; what ImGui::InputText returns (see ImGuiInputTextFlags_EnterReturnsTrue).
bool InputText(const char* label, std::string& str, ImGuiInputTextFlags flags = 0, ImGuiInputTextCallback callback = nullptr,
               void* user_data = nullptr);
/// A multi-line text box of size on str; what ImGui::InputTextMultiline returns.
bool InputTextMultiline(const char* label, std::string& str, const ImVec2& size = ImVec2(0, 0), ImGuiInputTextFlags flags = 0,
                        ImGuiInputTextCallback callback = nullptr, void* user_data = nullptr);
/// A one-line text box on str showing hint while empty; what ImGui::InputTextWithHint returns.
bool InputTextWithHint(const char* label, const char* hint, std::string& str, ImGuiInputTextFlags flags = 0,
                       ImGuiInputTextCallback callback = nullptr, void* user_data = nullptr);
} // namespace ImGui
