#pragma once
// ImGuiCompat: the newer Dear ImGui names the editor is written with, for the ImGui 1.86 it is
// built against. Each shim maps one newer name onto what 1.86 offers; include this header
// instead of spelling the old name in editor code.

#include <imgui.h>

#if IMGUI_VERSION_NUM < 18990
/// A tree node or selectable that later items on its row may overlap (1.86's AllowItemOverlap).
inline constexpr ImGuiTreeNodeFlags ImGuiTreeNodeFlags_AllowOverlap = ImGuiTreeNodeFlags_AllowItemOverlap;
#endif
