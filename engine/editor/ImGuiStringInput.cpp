// Text boxes bound to std::string: the resize callback and the hand-over to the caller's one.

#include "editor/ImGuiStringInput.h"

namespace
{
/// What one call hands its callback, on the caller's stack.
struct InputTextCallback_UserData
{
    std::string* Str = nullptr;
    ImGuiInputTextCallback ChainCallback = nullptr;
    void* ChainCallbackUserData = nullptr;
};

int InputTextCallback(ImGuiInputTextCallbackData* data)
{
    auto* userData = static_cast<InputTextCallback_UserData*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize)
    {
        // ImGui copies the new text into Buf right after this; the string only has to hold
        // that many bytes (resize zeroes the added ones and keeps the terminator after them).
        std::string& str = *userData->Str;
        str.resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = str.data();
        return 0;
    }
    if (userData->ChainCallback)
    {
        data->UserData = userData->ChainCallbackUserData;
        return userData->ChainCallback(data);
    }
    return 0;
}
} // namespace

namespace ImGui
{
bool InputText(const char* label, std::string& str, ImGuiInputTextFlags flags, ImGuiInputTextCallback callback, void* user_data)
{
    InputTextCallback_UserData userData{&str, callback, user_data};
    return InputText(label, str.data(), str.capacity() + 1, flags | ImGuiInputTextFlags_CallbackResize, InputTextCallback,
                     &userData);
}

bool InputTextMultiline(const char* label, std::string& str, const ImVec2& size, ImGuiInputTextFlags flags,
                        ImGuiInputTextCallback callback, void* user_data)
{
    InputTextCallback_UserData userData{&str, callback, user_data};
    return InputTextMultiline(label, str.data(), str.capacity() + 1, size, flags | ImGuiInputTextFlags_CallbackResize,
                              InputTextCallback, &userData);
}

bool InputTextWithHint(const char* label, const char* hint, std::string& str, ImGuiInputTextFlags flags,
                       ImGuiInputTextCallback callback, void* user_data)
{
    InputTextCallback_UserData userData{&str, callback, user_data};
    return InputTextWithHint(label, hint, str.data(), str.capacity() + 1, flags | ImGuiInputTextFlags_CallbackResize,
                             InputTextCallback, &userData);
}
} // namespace ImGui
