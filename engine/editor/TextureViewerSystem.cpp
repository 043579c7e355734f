// The texture viewer: the name combo, the choice of a handle for the name and the image.

#include "editor/TextureViewerSystem.h"

#include "render/ImGuiGlue.h"
#include "render/Render.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

REFLECT_BEGIN(TextureViewerSystem)
REFLECT_END()

static SystemRegistrator<TextureViewerSystem> textureViewerSystemRegistrator("TextureViewerSystem");

bool TextureViewerSystem::Init()
{
    EditorWindows::Register(this);
    return true;
}

void TextureViewerSystem::Term()
{
    EditorWindows::Unregister(this);
}

gfx::TextureHandle TextureViewerSystem::ChooseTexture(const std::vector<std::pair<gfx::TextureHandle, std::string>>& registry)
{
    // With a remembered handle still registered under the name, stay on it; with none, the
    // last entry of the name wins. A handle made again under the name is therefore shown from
    // the frame after the one that finds the old handle gone.
    gfx::TextureHandle choice = {gfx::kInvalidHandle};
    for (const auto& [handle, name] : registry)
    {
        if (name != currentTextureName)
            continue;
        if (!gfx::isValid(prevTexture))
            choice = handle;
        else if (handle.idx == prevTexture.idx)
            choice = prevTexture;
    }
    prevTexture = choice;
    return choice;
}

void TextureViewerSystem::Draw()
{
    static const std::vector<std::pair<gfx::TextureHandle, std::string>> kNone;
    const Render* render = Render::Get();
    const auto& registry = render ? render->DbgGetAllRegisteredTextures() : kNone;

    ImGui::SetNextWindowSize(ImVec2(512.0f, 512.0f), ImGuiCond_FirstUseEver);
    ImGui::Begin("TextureViewer");
    if (ImGui::BeginCombo("texture", currentTextureName.c_str()))
    {
        for (size_t i = 0; i < registry.size(); ++i)
        {
            const auto& [handle, name] = registry[i];
            ImGui::PushID(static_cast<int>(i));
            char label[320];
            std::snprintf(label, sizeof(label), "%s %d", name.c_str(), int(handle.idx));
            if (ImGui::Selectable(label, name == currentTextureName))
            {
                currentTextureName = name;
                prevTexture = handle;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    const gfx::TextureHandle shown = ChooseTexture(render ? render->DbgGetAllRegisteredTextures() : kNone);
    if (gfx::isValid(shown))
    {
        const ImVec2 regionMax = ImGui::GetWindowContentRegionMax();
        const ImVec2 padding = ImGui::GetStyle().WindowPadding;
        const float side = std::max(0.0f, std::min(regionMax.x - padding.x, regionMax.y - padding.y));
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(ImGuiGlue::MakeTextureId(shown, false, 0))),
                     ImVec2(side, side), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), ImVec4(1.0f, 1.0f, 1.0f, 1.0f),
                     ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    }
    ImGui::End();
}
