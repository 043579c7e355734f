// The "Logs" window drawn by the OpenGL device: each line's glyphs in its level's colour.

#include <catch2/catch.hpp>

#include "../render/ImGuiGlueTestSupport.h"
#include "editor/OnScreenLogSystem.h"
#include "TestGl.h"
#include "TestLogCapture.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

// Logs three lines of known levels, draws them in a 640 x 360 frame and counts pixels of exact
// colours in each row of the screenshot. The store takes the lines, the window lists and draws
// them, and the renderer's callback receives the image. Row positions come from ImGui's own record
// of the list window, so its context has to live until the counting ends. Without a GL context the
// case reports that and returns.
TEST_CASE("Logs window on screen: Warning lines in (1, 1, 0.2), Error lines in (1, 0.2, 0.2)", "[editor][gl]")
{
    constexpr uint32_t kWidth = 640;
    constexpr uint32_t kHeight = 360;
    // Declared before run, so it is destroyed after it: the renderer is given its address as the
    // callback.
    render_tests::Capture capture;
    gfx::Init init;
    init.type = gfx::RendererType::OpenGL;
    init.resolution.width = kWidth;
    init.resolution.height = kHeight;
    init.callback = &capture;
    // No font files there: ImGui's own pixel font, whose glyph pixels are fully covered.
    qxtest::LogCapture fontWarnings;
    render_tests::GlueRun run(init, 13.0f, {}, "/nonexistent-font-folder/");
    if (!run.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    // No settings file, so no saved window layout can move the rows and none is written.
    ImGui::GetIO().IniFilename = nullptr;
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
    gfx::setViewRect(0, 0, 0, uint16_t(kWidth), uint16_t(kHeight));

    OnScreenLogSystem store;
    OnScreenLogWindow window;
    REQUIRE(store.Init());
    LOG("Info line");
    LOG_WARNING("Warning line");
    LOG_ERROR("Error line");
    for (int i = 0; i < 2; ++i)
    {
        gfx::touch(0);
        ImGuiGlue::BeginFrame(int(kWidth), int(kHeight), 1.0f / 60.0f);
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
        window.Draw();
        ImGuiGlue::EndFrame();
        // Only the second frame is captured, when the windows made in the first have their layout.
        // The request has to come before gfx::frame() submits that frame.
        if (i == 1)
            gfx::requestScreenShot(gfx::FrameBufferHandle{}, QX_TEST_SCRATCH_DIR "/editor-logs-window");
        gfx::frame();
    }
    store.Term();
    REQUIRE(capture.w == kWidth);
    REQUIRE(window.lastLogsFiltered.size() == 3);

    // The list's rows, from the child window's first line on.
    const ImGuiWindow* list = nullptr;
    for (const ImGuiWindow* w : GImGui->Windows)
    {
        // ImGui names a child window after its parent and adds an id at the end, so only the start
        // of the name can be compared.
        if (std::string_view(w->Name).rfind("Logs/logs with scroll", 0) == 0)
            list = w;
    }
    REQUIRE(list);
    const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
    const auto count = [&](int row, uint32_t rgba) {
        int pixels = 0;
        const uint32_t top = uint32_t(list->DC.CursorStartPos.y + rowHeight * float(row));
        const uint32_t left = uint32_t(list->DC.CursorStartPos.x);
        for (uint32_t y = top; y < top + uint32_t(rowHeight); ++y)
            for (uint32_t x = left; x < left + 120; ++x)
                pixels += capture.At(x, y) == rgba ? 1 : 0;
        return pixels;
    };
    // Packed as RGBA bytes: 0.2 * 255 = 51 = 0x33, so (1, 1, 0.2) becomes ffff33ff and (1, 0.2,
    // 0.2) becomes ff3333ff.
    const uint32_t white = 0xffffffff, yellow = 0xffff33ff, red = 0xff3333ff;
    struct Row
    {
        const char* text;
        uint32_t colour;
    };
    const Row rows[] = {{"Info line", white}, {"Warning line", yellow}, {"Error line", red}};
    for (int row = 0; row < 3; ++row)
    {
        CAPTURE(rows[row].text);
        // A lower bound instead of an exact count, so the check does not depend on the shapes of
        // the glyphs.
        CHECK(count(row, rows[row].colour) > 20);
        for (const Row& other : rows)
        {
            if (other.colour != rows[row].colour)
                CHECK(count(row, other.colour) == 0);
        }
    }
}
