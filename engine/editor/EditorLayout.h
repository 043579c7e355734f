#pragma once
// EditorLayout: the editor's built-in window layout. This Dear ImGui has no docking, so the
// layout is a table of window rectangles for a 2880 x 1667 area below the menu bar, scaled
// to the actual window: the six main windows tile the area (asset browser on the left, the
// game view over the logs in the middle, the outliner and the inspector over the asset
// preview on the right), and the floating windows keep their size and are moved (or shrunk)
// into the window. The result is Dear ImGui settings text ("[Window][title]", Pos, Size),
// which the editor loads with ImGui::LoadIniSettingsFromMemory before the first frame and
// whenever the default layout is asked for.

#include <string>
#include <string_view>
#include <vector>

namespace EditorLayout
{
/// One window of the layout: its ImGui title and its rectangle in window pixels.
struct WindowRect
{
    std::string_view title;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The layout of a window of windowWidth x windowHeight pixels whose menu bar is
/// menuBarHeight pixels high: the six tiled windows first, then the floating ones.
std::vector<WindowRect> Compute(int windowWidth, int windowHeight, int menuBarHeight);
/// The Dear ImGui settings text of a layout.
std::string ToIni(const std::vector<WindowRect>& layout);
/// The height of Dear ImGui's main menu bar with the current font and style; 0 without a context.
int CurrentMenuBarHeight();
/// The settings text of the default layout for the window (Compute, then ToIni).
std::string BuildDefaultIni(int windowWidth, int windowHeight, int menuBarHeight);
} // namespace EditorLayout
