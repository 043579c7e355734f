#pragma once
// ImGuiCompat: the newer Dear ImGui names the editor is written with, for the ImGui 1.86 it is
// built against. Each shim maps one newer name onto what 1.86 offers; include this header
// instead of spelling the old name in editor code.

#include <imgui.h>

#if IMGUI_VERSION_NUM < 18990
/// A tree node or selectable that later items on its row may overlap (1.86's AllowItemOverlap).
inline constexpr ImGuiTreeNodeFlags ImGuiTreeNodeFlags_AllowOverlap = ImGuiTreeNodeFlags_AllowItemOverlap;
#endif

// The toolbar's and menus' shims:
//
//     ImGui::SetItemTooltip("Play(F4)");               // also over a disabled item
//     ImGui::ImageButton("Select", texture, size);      // id form: PushID + ImageButton + PopID
//     ImGuiCompat::SetNextItemWidthFitPreview("gizmos"); ImGui::BeginCombo("##gizmos", "gizmos");
//     ImGui::Selectable("Grid", on, ImGuiSelectableFlags_NoAutoClosePopups);
//
// BeginDragDropTargetCustom is in 1.86's imgui_internal.h.

#include <cstdarg>

#if IMGUI_VERSION_NUM < 18990

/// A selectable that leaves its popup open when clicked (1.86's DontClosePopups).
constexpr ImGuiSelectableFlags ImGuiSelectableFlags_NoAutoClosePopups = ImGuiSelectableFlags_DontClosePopups;

namespace ImGui
{
/// The tooltip of the last item while it is hovered, disabled or not (printf-style).
inline void SetItemTooltip(const char* format, ...) IM_FMTARGS(1);
inline void SetItemTooltip(const char* format, ...)
{
    if (!IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        return;
    va_list args;
    va_start(args, format);
    SetTooltipV(format, args);
    va_end(args);
}

/// An image button whose identity is strId rather than the texture; true when pressed.
inline bool ImageButton(const char* strId, ImTextureID texture, const ImVec2& size, const ImVec2& uv0 = ImVec2(0, 0),
                        const ImVec2& uv1 = ImVec2(1, 1), const ImVec4& background = ImVec4(0, 0, 0, 0),
                        const ImVec4& tint = ImVec4(1, 1, 1, 1))
{
    PushID(strId);
    const bool pressed = ImageButton(texture, size, uv0, uv1, -1, background, tint);
    PopID();
    return pressed;
}
} // namespace ImGui

#endif

namespace ImGuiCompat
{
/// What the newer ImGuiComboFlags_WidthFitPreview does: the next combo is as wide as its
/// preview text, its arrow button and the frame padding. Call right before BeginCombo.
inline void SetNextItemWidthFitPreview(const char* preview)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextItemWidth(ImGui::CalcTextSize(preview, nullptr, true).x + ImGui::GetFrameHeight() + style.FramePadding.x * 2.0f);
}
} // namespace ImGuiCompat
