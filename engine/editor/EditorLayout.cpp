// The default window layout: the designed table, scaled to the window below the menu bar.

#include "editor/EditorLayout.h"

#include "render/ImGuiGlue.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace EditorLayout
{
namespace
{
// The area the table was designed for, below a menu bar of 27 pixels.
constexpr int kDesignWidth = 2880;
constexpr int kDesignHeight = 1667;

// The tiled windows in design pixels inside that area (2-pixel gaps between neighbours).
constexpr WindowRect kTiled[] = {
    {"AssetBrowser", 0, 0, 222, 1667},   {"GameView", 224, 0, 1949, 1286},   {"Logs", 224, 1288, 1949, 379},
    {"Outliner", 2175, 0, 328, 1667},    {"Inspector", 2505, 0, 375, 1141}, {"AssetPreview", 2505, 1143, 375, 524},
};

// The floating windows in window pixels, as designed for the full-size window.
constexpr WindowRect kFloating[] = {
    {"Debug##Default", 92, 19, 400, 187},     {"dbg vars", 603, 216, 500, 500},
    {"Scene selection", 60, 60, 367, 275},    {"Select Object", 768, 463, 461, 505},
    {"create asset window", 688, 501, 500, 50}, {"UI Tests", 1240, 244, 650, 520},
};

// A design coordinate on an axis of length design, scaled to one of length actual.
int Scale(int value, int design, int actual)
{
    return static_cast<int>(std::lround(static_cast<double>(value) * actual / design));
}

// Moves and, when larger than the window, shrinks a floating window into it.
void ClampInto(WindowRect& rect, int windowWidth, int windowHeight, int top)
{
    rect.width = std::min(rect.width, windowWidth);
    rect.height = std::min(rect.height, std::max(windowHeight - top, 0));
    rect.x = std::clamp(rect.x, 0, std::max(windowWidth - rect.width, 0));
    rect.y = std::clamp(rect.y, top, std::max(windowHeight - rect.height, top));
}
} // namespace

std::vector<WindowRect> Compute(int windowWidth, int windowHeight, int menuBarHeight)
{
    const int width = std::max(windowWidth, 1);
    const int top = std::clamp(menuBarHeight, 0, std::max(windowHeight - 1, 0));
    const int height = std::max(windowHeight - top, 1);

    std::vector<WindowRect> layout;
    layout.reserve(std::size(kTiled) + std::size(kFloating));
    for (const WindowRect& designed : kTiled)
    {
        // Edges are scaled, not sizes, so neighbours stay neighbours after rounding.
        WindowRect rect{designed.title};
        rect.x = Scale(designed.x, kDesignWidth, width);
        rect.y = top + Scale(designed.y, kDesignHeight, height);
        rect.width = Scale(designed.x + designed.width, kDesignWidth, width) - rect.x;
        rect.height = top + Scale(designed.y + designed.height, kDesignHeight, height) - rect.y;
        layout.push_back(rect);
    }
    for (const WindowRect& designed : kFloating)
    {
        WindowRect rect = designed;
        ClampInto(rect, width, windowHeight, top);
        layout.push_back(rect);
    }
    return layout;
}

std::string ToIni(const std::vector<WindowRect>& layout)
{
    std::string text;
    text.reserve(layout.size() * 64);
    for (const WindowRect& rect : layout)
    {
        text.append("[Window][").append(rect.title).append("]\n");
        text.append("Pos=").append(std::to_string(rect.x)).append(",").append(std::to_string(rect.y)).append("\n");
        text.append("Size=").append(std::to_string(rect.width)).append(",").append(std::to_string(rect.height)).append("\n");
        text.append("Collapsed=0\n\n");
    }
    return text;
}

int CurrentMenuBarHeight()
{
    if (!ImGuiGlue::IsCreated())
        return 0;
    // Before the first frame no font is current yet: the default font tells the height.
    const ImGuiIO& io = ImGui::GetIO();
    const ImFont* font = io.FontDefault ? io.FontDefault : (io.Fonts && io.Fonts->Fonts.Size > 0 ? io.Fonts->Fonts[0] : nullptr);
    const float fontSize = font ? font->FontSize : 13.0f;
    return static_cast<int>(fontSize + ImGui::GetStyle().FramePadding.y * 2.0f);
}

std::string BuildDefaultIni(int windowWidth, int windowHeight, int menuBarHeight)
{
    return ToIni(Compute(windowWidth, windowHeight, menuBarHeight));
}
} // namespace EditorLayout
