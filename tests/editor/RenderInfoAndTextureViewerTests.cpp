// The "Render Info" window on a bare ImGui context with caps and stats made by hand (vendor
// names, header lines, resource bars with unreported limits, the frame-time ring and when it
// advances, the first size), and the texture viewer's choice of a handle for its name as
// textures come and go.

#include "UiTestSupport.h"
#include "editor/RenderInfoWindow.h"
#include "editor/TextureViewerSystem.h"

#include <catch2/catch.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/EngineTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
/// Opens the tree node or header path (labels inside one another) of the "Render Info" window
/// for the frames that follow.
void OpenInRenderInfo(const std::vector<const char*>& path)
{
    // Begin makes the window current, so the state storage and the ID stack used below are the
    // window's own. It can be begun again later in the same frame, and that adds to the same
    // window.
    ImGui::Begin("Render Info");
    for (size_t i = 0; i < path.size(); ++i)
    {
        // ImGui keeps a node's open flag under an ID hashed from its label and the IDs pushed
        // around it. For {"Stats", "Resources"} the first pass opens "Stats" and pushes it, and
        // the second opens "Resources" inside it. A different stack here would set a flag that no
        // header reads.
        ImGui::GetStateStorage()->SetInt(ImGui::GetID(path[i]), 1);
        if (i + 1 < path.size())
            ImGui::PushID(path[i]);
    }
    // Starts at 1 because the last label is never pushed: a path of n labels needs n - 1 pops.
    for (size_t i = 1; i < path.size(); ++i)
        ImGui::PopID();
    ImGui::End();
}

// Runs one whole ImGui frame. Render also ends the frame, so the window's size and draw list can
// be read afterwards.
void Frame(RenderInfoWindow& window, const gfx::Caps& caps, const gfx::Stats& stats)
{
    ImGui::NewFrame();
    window.DrawContents(caps, stats);
    ImGui::Render();
}
} // namespace

TEST_CASE("Render Info: vendor names, header lines and resource bars, limits of 0 included", "[editor]")
{
    // The last entry is an id outside the known ones and checks the fallback name.
    const std::pair<uint16_t, const char*> vendors[] = {
        {0x0000, "Auto"}, {0x0001, "Software"}, {0x1002, "AMD"},     {0x106B, "Apple"}, {0x13B5, "Arm"},
        {0x1414, "Microsoft"}, {0x8086, "Intel"}, {0x10DE, "nVidia"}, {0x1234, "Unknown"},
    };
    for (const auto& [id, name] : vendors)
        CHECK(std::string(RenderInfoWindow::VendorName(id)) == name);

    gfx::Caps caps;
    caps.rendererType = gfx::RendererType::OpenGL;
    caps.vendorId = 0x0001;
    caps.deviceId = 0x00ab;
    caps.originBottomLeft = true;
    // Ids are expected as four lower-case hex digits padded with zeros, so 0x00ab reads 00ab.
    CHECK(RenderInfoWindow::HeaderLines(caps) ==
          "rendererType: OpenGL\nhomogeneousDepth: false\noriginBottomLeft: true\n"
          "Device id: 00ab. Vendor id: 0001. Vendor name: Software");

    struct Case
    {
        uint32_t num, max;
        float fraction, width;
    };
    // Half of 4096 gives 0.5 and 0.5 * 90 = 45. An empty bar is still 1 wide, not 0. A limit of 0
    // must give fraction 0, where a plain division would give infinity for 5 / 0 and NaN for 0 /
    // 0.
    for (const Case& c : {Case{2048, 4096, 0.5f, 45.0f}, Case{0, 4096, 0.0f, 1.0f}, Case{4096, 4096, 1.0f, 90.0f},
                          Case{5, 0, 0.0f, 1.0f}, Case{0, 0, 0.0f, 1.0f}})
    {
        INFO(c.num << " of " << c.max);
        CHECK(RenderInfoWindow::ResourceFraction(c.num, c.max) == c.fraction);
        CHECK(RenderInfoWindow::ResourceBarWidth(c.num, c.max, 90.0f) == c.width);
    }
}

TEST_CASE("Render Info: the frame-time ring, which advances only while Stats is open; the first size", "[editor]")
{
    RenderInfoWindow::SampleData ring;
    for (int i = 0; i < 10; ++i)
        ring.PushSample(float(i + 1));
    // Ninety zeros of the new ring still count.
    CHECK(ring.m_offset == 10);
    CHECK(ring.m_min == 0.0f);
    CHECK(ring.m_max == 10.0f);
    // 1 + 2 + ... + 10 = 55, divided by all 100 slots and not by the ten written.
    CHECK(ring.m_avg == Approx(55.0f / 100.0f));
    for (int i = 0; i < 100; ++i)
        ring.PushSample(i % 2 == 0 ? 20.0f : 10.0f);
    // A hundred pushes replace every slot and bring the offset round to where it was, 10. Fifty
    // values of 20 and fifty of 10 average 15.
    CHECK(ring.m_offset == 10);
    CHECK(ring.m_min == 10.0f);
    CHECK(ring.m_max == 20.0f);
    CHECK(ring.m_avg == Approx(15.0f));

    qxtest::BareContext context(ImVec2(1280.0f, 720.0f));
    RenderInfoWindow window;
    gfx::Caps caps;
    caps.limits.maxTextures = 0; // an unreported limit must not give NaN sizes
    gfx::Stats stats;
    stats.cpuTimerFreq = 1000;
    stats.cpuTimeFrame = 16; // 16 ms
    stats.numTextures = 3;
    Frame(window, caps, stats);
    const ImGuiWindow* imguiWindow = ImGui::FindWindowByName("Render Info");
    REQUIRE(imguiWindow != nullptr);
    CHECK(imguiWindow->Size.x == 500.0f);
    CHECK(imguiWindow->Size.y == 600.0f);
    Frame(window, caps, stats);
    CHECK(window.s_frameTime.m_offset == 0); // "Stats" closed: no sample

    // The frame is written out here because the headers must be opened after NewFrame and before
    // DrawContents reads their flags.
    ImGui::NewFrame();
    OpenInRenderInfo({"Stats"});
    OpenInRenderInfo({"Stats", "Resources"});
    OpenInRenderInfo({"Stats", "Profiler"});
    window.DrawContents(caps, stats);
    ImGui::Render();
    CHECK(window.s_frameTime.m_offset == 1);
    CHECK(window.s_frameTime.m_max == 16.0f);
    // Kept as a number because the window's draw list is rebuilt in each frame; the last check
    // compares against it.
    const int withHeaders = ImGui::FindWindowByName("Render Info")->DrawList->VtxBuffer.Size;
    Frame(window, caps, stats);
    // The open flags outlive the frame, so "Stats" takes a second sample without being opened
    // again.
    CHECK(window.s_frameTime.m_offset == 2);
    // Every vertex the window drew is finite, the resource bar of the 0 limit included.
    const ImDrawList* list = ImGui::FindWindowByName("Render Info")->DrawList;
    bool finite = true;
    for (const ImDrawVert& vertex : list->VtxBuffer)
        finite = finite && std::isfinite(vertex.pos.x) && std::isfinite(vertex.pos.y);
    CHECK(finite);
    // The two headers were open: eleven resource lines and the profiler's text drawn.
    ImGui::NewFrame();
    OpenInRenderInfo({"Stats"});
    ImGui::Begin("Render Info");
    // Puts "Stats" on the ID stack so that the two IDs match the nested headers. "Stats" itself
    // stays open, so the drop in vertices comes from closing these two.
    ImGui::PushID("Stats");
    ImGui::GetStateStorage()->SetInt(ImGui::GetID("Resources"), 0);
    ImGui::GetStateStorage()->SetInt(ImGui::GetID("Profiler"), 0);
    ImGui::PopID();
    ImGui::End();
    window.DrawContents(caps, stats);
    ImGui::Render();
    CHECK(ImGui::FindWindowByName("Render Info")->DrawList->VtxBuffer.Size < withHeaders);
}

// Each ChooseTexture call stands for one frame. The result depends on the handle remembered in
// prevTexture by the call before, so the order of calls within a section matters.
TEST_CASE("Texture viewer: the handle shown for its name as textures are registered, released and made again", "[editor]")
{
    using Registry = std::vector<std::pair<gfx::TextureHandle, std::string>>;
    const auto handle = [](uint16_t idx) { return gfx::TextureHandle{idx}; };
    TextureViewerSystem viewer;
    CHECK(viewer.currentTextureName == "shadowmap");

    SECTION("empty registry: nothing, and the remembered handle is forgotten")
    {
        CHECK_FALSE(gfx::isValid(viewer.ChooseTexture({})));
        // A new viewer remembers index 0, so an invalid handle here shows that the call cleared
        // it.
        CHECK_FALSE(gfx::isValid(viewer.prevTexture));
    }
    SECTION("the start remembers index 0: the shadow map shows from the second frame, at once when it is index 0")
    {
        const Registry registry = {{handle(4), "Texture packer"}, {handle(5), "shadowmap"}};
        // Index 0 is not registered, so this call shows nothing and drops it; the next one is then
        // free to look up the name and finds 5.
        CHECK_FALSE(gfx::isValid(viewer.ChooseTexture(registry)));
        CHECK(viewer.ChooseTexture(registry).idx == 5);
        TextureViewerSystem other;
        CHECK(other.ChooseTexture({{handle(0), "shadowmap"}}).idx == 0);
    }
    SECTION("a name not registered shows nothing; the last entry of a name wins")
    {
        // With nothing remembered, the name is looked up in the first call, without the empty
        // frame that the starting index 0 would cost.
        viewer.prevTexture = handle(gfx::kInvalidHandle);
        viewer.currentTextureName = "gone";
        CHECK_FALSE(gfx::isValid(viewer.ChooseTexture({{handle(1), "shadowmap"}})));
        viewer.currentTextureName = "twice";
        // Also leaves index 3 remembered, which the next check relies on.
        CHECK(viewer.ChooseTexture({{handle(2), "twice"}, {handle(3), "twice"}}).idx == 3);
        // While the remembered one stays registered, it stays shown.
        CHECK(viewer.ChooseTexture({{handle(2), "twice"}, {handle(3), "twice"}, {handle(9), "twice"}}).idx == 3);
    }
    SECTION("made again under its name: nothing for one frame, then the new texture")
    {
        viewer.prevTexture = handle(gfx::kInvalidHandle);
        CHECK(viewer.ChooseTexture({{handle(6), "shadowmap"}}).idx == 6);
        // Index 6 is gone, so the frame stays empty even though 8 already has the name.
        CHECK_FALSE(gfx::isValid(viewer.ChooseTexture({{handle(8), "shadowmap"}})));
        CHECK(viewer.ChooseTexture({{handle(8), "shadowmap"}}).idx == 8);
    }
    SECTION("a choice in the combo is shown in the same frame")
    {
        viewer.currentTextureName = "Texture packer";
        // Name and remembered handle are set together. With index 0 still remembered, the first
        // call would show nothing, as in the section on the start.
        viewer.prevTexture = handle(4);
        CHECK(viewer.ChooseTexture({{handle(4), "Texture packer"}, {handle(5), "shadowmap"}}).idx == 4);
    }
}

TEST_CASE("Render Info on llvmpipe names the renderer OpenGL and the vendor Software", "[editor][gl]")
{
    const char* display = std::getenv("DISPLAY");
    // Without a display the test ends early with a warning and does not fail.
    if (!display || !*display)
    {
        WARN("no X display here: skipped");
        return;
    }
    // Declared before the run, so it is destroyed after it and the folder outlasts the engine.
    engine_tests::ScratchWorkingFolder folder("editor", engine_tests::fs::path(QX_TEST_DATA_DIR) / "engine", "render-info-gl");
    engine_tests::EngineRun run({"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11", "forcedInitialScreenWidth=320",
                                 "forcedInitialScreenHeight=240"});
    REQUIRE(run.Initialize());
    // Must hold before the pointer is dereferenced below.
    REQUIRE(gfx::getCaps() != nullptr);
    const std::string lines = RenderInfoWindow::HeaderLines(*gfx::getCaps());
    INFO(lines);
    // Position 0 means that the text starts with this line, not just that it contains it.
    CHECK(lines.find("rendererType: OpenGL\n") == 0);
    CHECK(lines.find("Vendor name: Software") != std::string::npos);
    run.Terminate();
}
