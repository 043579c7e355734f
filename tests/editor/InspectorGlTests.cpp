// The inspector drawn by the OpenGL device: a TestObject whose rows not stored in its entry are
// drawn half as bright as the stored ones, a colour curve's gradient bar blending its keys'
// colours, "Edit Curve" drawing a two-key curve's line between its projected keys, and a
// material's parameters on the engine's mesh shader: five uniform rows, the tint's swatch.

#include <catch2/catch.hpp>

#include "../render/ImGuiGlueTestSupport.h"
#include "TestGl.h"
#include "TestLogCapture.h"

#include "builtin/TempTests.h"
#include "editor/InspectorUtils.h"
#include "lighting/ParticleCurves.h"
#include "mesh/Material.h"
#include "render/ShaderAssetTestSupport.h"
#include "render/ShaderParameters.h"
#include "serialization/TextSerializer.h"

#include <qx/curveedit/CurveEdit.h>
#include <qx/uitest/UiTest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
// The start position is off the screen, so nothing is hovered until a test moves the mouse.
struct Mouse
{
    ImVec2 pos{-1.0f, -1.0f};
    bool down = false;
};

// Runs as a frame hook with the test's Mouse as user data and copies it into ImGui's input. The
// Mouse has to outlive the hook, so the test removes the hook before returning.
void ApplyMouse(void* user)
{
    const Mouse& mouse = *static_cast<const Mouse*>(user);
    ImGui::GetIO().MousePos = mouse.pos;
    ImGui::GetIO().MouseDown[0] = mouse.down;
}

// The cast keeps the low eight bits after the shift. Pixels hold red in the top byte: for
// 0x3366ccff, shift 24 gives 0x33, 16 gives 0x66 and 8 gives 0xcc.
uint8_t Channel(uint32_t rgba, int shift) { return uint8_t(rgba >> shift); }

/// A 1280 × 720 device with ImGui's own pixel font and square, borderless windows.
gfx::Init WindowInit(render_tests::Capture& capture)
{
    gfx::Init init;
    init.type = gfx::RendererType::OpenGL;
    init.resolution.width = 1280;
    init.resolution.height = 720;
    // The device keeps a pointer to the capture, so the capture must live at least as long as the
    // device.
    init.callback = &capture;
    return init;
}

/// The device and ImGui for one test (ImGui's own pixel font), a black screen, windows with
/// padding, no ini file, and the items' rectangles recorded while it lives.
struct Screen
{
    Screen()
        : run(WindowInit(capture), 13.0f, {}, "/nonexistent-font-folder/")
    {
        // Without a device the set-up stops here, and each test has to look at run.ok before it
        // draws.
        if (!run.ok)
            return;
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetStyle().WindowPadding = ImVec2(8.0f, 8.0f);
        gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
        gfx::setViewRect(0, 0, 0, 1280, 720);
        qx::uitest::SetItemRecording(true);
    }
    ~Screen() { qx::uitest::SetItemRecording(false); }
    // A copy would hold a device whose callback points at the capture of the original.
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The order of these members matters: capture and fontWarnings are built before run and
    // destroyed after it, so the callback and the log capture cover the device's whole life.
    render_tests::Capture capture;
    qxtest::LogCapture fontWarnings;
    render_tests::GlueRun run;
};
} // namespace

// Brightness must follow what the parsed entry lists and not the values: intField2 is set to 40
// but missing from the entry, so its label has to be dim.
TEST_CASE("Inspector on screen: a TestObject's rows not stored in its entry are half as bright as stored ones", "[editor][gl]")
{
    Screen screen;
    if (!screen.run.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    const render_tests::Capture& capture = screen.capture;

    // The stored entry lists intField and, of childStructField, its intField only.
    qx::yaml::Tree entry;
    // The nested field named intField is listed while its siblings are not, so stored and unstored
    // rows are compared inside the struct as well.
    REQUIRE(qx::yaml::Parse(entry, "intField: 42\nchildStructField:\n  intField: 7\n"));
    const auto object = std::make_shared<TestObject>();
    object->intField = 42;
    object->intField2 = 40;
    object->childStructField.intField = 7;
    object->childStructField.floatVectorField = {4.2f, 2.4f};
    const editor_utils::VarInfo root(object, nullptr);
    for (int frame = 0; frame < 3; ++frame)
    {
        gfx::touch(0);
        ImGuiGlue::BeginFrame(1280, 720, 1.0f / 60.0f);
        ImGui::SetNextWindowPos(ImVec2(700.0f, 0.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(500.0f, 700.0f), ImGuiCond_Always);
        ImGui::Begin("Inspector");
        InspectorUtils::DrawInspector(object.get(), TestObject::TypeOf(), nullptr, root, SkipSerializationHelper(false, entry.Root()), true,
                                      {});
        ImGui::End();
        ImGuiGlue::EndFrame();
        // The shot is requested before gfx::frame() of the last round, after two frames in which
        // the layout could settle.
        if (frame == 2)
            gfx::requestScreenShot(gfx::FrameBufferHandle{}, QX_TEST_SCRATCH_DIR "/editor-inspector-test-object");
        gfx::frame();
    }
    // The capture has this width only once the screenshot has arrived, so a missing shot stops the
    // test before any pixel is read.
    REQUIRE(capture.w == 1280);

    // The brightest pixel of a row's label: left of its value widget, over the row's height.
    const auto brightestLabel = [&](std::string_view widget) {
        qx::uitest::ItemRef ref;
        REQUIRE(qx::uitest::ParseRef(widget, ref));
        const std::vector<ImGuiID> ids = qx::uitest::ResolveRef(ref);
        REQUIRE_FALSE(ids.empty());
        const qx::uitest::ItemInfo* item = qx::uitest::FindRecordedItem(ids.back());
        REQUIRE(item);
        // The scan starts at x = 708, the window's left edge at 700 plus 8 of padding, and ends
        // two pixels short of the widget. The maximum is taken because glyphs cover few of the
        // pixels; only red is read.
        int brightest = 0;
        for (uint32_t y = uint32_t(item->min.y); y < uint32_t(item->max.y); ++y)
            for (uint32_t x = 708; x < uint32_t(item->min.x) - 2; ++x)
                brightest = std::max(brightest, int(Channel(capture.At(x, y), 24)));
        return brightest;
    };
    const int stored = brightestLabel("Inspector/TestObject/##intField/$$0");
    const int defaulted = brightestLabel("Inspector/TestObject/##intField2/$$0");
    const int nestedStored = brightestLabel("Inspector/TestObject/childStructField/##intField/$$0");
    const int nestedDefaulted = brightestLabel("Inspector/TestObject/childStructField/##floatField/$$0");
    CAPTURE(stored, defaulted, nestedStored, nestedDefaulted);
    CHECK(stored == 255);
    CHECK(nestedStored == 255);
    // A stored label of 255 allows a dim one from 113 to 142, which is 0.5 give or take 0.06.
    CHECK(float(defaulted) / float(stored) == Approx(0.5f).margin(0.06f));
    CHECK(float(nestedDefaulted) / float(nestedStored) == Approx(0.5f).margin(0.06f));
}

TEST_CASE("Curve rows on screen: the gradient blends red, green and blue; Edit Curve draws the curve's line", "[editor][gl]")
{
    constexpr uint32_t kWidth = 1280;
    constexpr uint32_t kHeight = 720;
    Screen screen;
    if (!screen.run.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    const render_tests::Capture& capture = screen.capture;

    ColorCurve gradient;
    // With keys at 0, 0.5 and 1, each half of the bar mixes just two of the channels, so the third
    // has to stay near zero there.
    gradient.keyValues = {{0.0f, Color(1.0f, 0.0f, 0.0f, 1.0f)}, {0.5f, Color(0.0f, 1.0f, 0.0f, 1.0f)}, {1.0f, Color(0.0f, 0.0f, 1.0f, 1.0f)}};
    FloatCurve curve(0.0f, 1.0f);
    Mouse mouse;
    // The hook receives the address of a local variable and is cleared after the loop, before that
    // variable goes out of scope.
    ImGuiGlue::SetFrameHooks(&ApplyMouse, nullptr, &mouse);
    ImRect bar;
    ImRect plot;
    ImGuiID curveId = 0;
    // Frame 0 lays out the plot, frames 1 and 2 click it, frame 3 moves the mouse away and frame 5
    // takes the shot. Each step relies on the frame before it.
    for (int frame = 0; frame < 6; ++frame)
    {
        // Frame 1 presses on the plot, frame 2 releases: "Edit Curve" opens at the mouse.
        if (frame == 1)
            mouse = {plot.GetCenter(), true};
        // The position stays as it was, so press and release hit the same item and count as a
        // click.
        if (frame == 2)
            mouse.down = false;
        // Takes the mouse off the curve so that no hover effect changes the pixels read later.
        if (frame == 3)
            mouse.pos = ImVec2(5.0f, 700.0f);
        gfx::touch(0);
        ImGuiGlue::BeginFrame(int(kWidth), int(kHeight), 1.0f / 60.0f);
        ImGui::SetNextWindowPos(ImVec2(600.0f, 10.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(660.0f, 200.0f), ImGuiCond_Always);
        ImGui::Begin("Curves");
        ImGui::SetNextItemWidth(400.0f);
        InspectorUtils::DrawGradient("##gradient", gradient);
        // ImGui reports the rectangle of the last item, so it has to be read before anything else
        // is drawn.
        bar = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        // GetID hashes with the window's id stack, so it is called between Begin and End. The
        // curve's address gives the id under which the opened editor's area is looked up after the
        // loop.
        curveId = ImGui::GetID(&curve);
        InspectorUtils::DrawInspectorFloatCurve(curve, "curve", editor_utils::VarInfo(), nullptr, SkipSerializationHelper(false));
        plot = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::End();
        ImGuiGlue::EndFrame();
        if (frame == 5)
            gfx::requestScreenShot(gfx::FrameBufferHandle{}, QX_TEST_SCRATCH_DIR "/editor-inspector-curves");
        gfx::frame();
    }
    ImGuiGlue::SetFrameHooks(nullptr, nullptr, nullptr);
    const qx::uitest::ItemInfo* recorded = qx::uitest::FindRecordedItem(curveId);
    // If the editor did not open, the area stays empty and the checks of the gradient bar still
    // run; the curve part then stops at its own REQUIRE.
    const ImRect area = recorded ? ImRect(recorded->min, recorded->max) : ImRect();
    REQUIRE(capture.w == kWidth);
    REQUIRE(bar.GetWidth() == 400.0f);

    // The bar: red at its left, green in the middle, blue at its right, red and green at a quarter.
    const uint32_t top = uint32_t(bar.GetCenter().y);
    const uint32_t left = capture.At(uint32_t(bar.Min.x), top);
    const uint32_t middle = capture.At(uint32_t(bar.GetCenter().x), top);
    // The rectangle's right edge is exclusive, so its last pixel is one to the left.
    const uint32_t right = capture.At(uint32_t(bar.Max.x) - 1, top);
    const uint32_t quarter = capture.At(uint32_t(bar.Min.x + bar.GetWidth() * 0.25f), top);
    CAPTURE(left, middle, right, quarter);
    CHECK(Channel(left, 24) > 240);
    CHECK(Channel(left, 16) < 10);
    CHECK(Channel(left, 8) < 10);
    CHECK(Channel(middle, 24) < 10);
    CHECK(Channel(middle, 16) > 240);
    CHECK(Channel(middle, 8) < 10);
    CHECK(Channel(right, 24) < 10);
    CHECK(Channel(right, 16) < 10);
    CHECK(Channel(right, 8) > 240);
    // A quarter of the bar is halfway between the red and green keys, so both channels should be
    // about 127; 101 to 154 is accepted.
    CHECK(Channel(quarter, 24) > 100);
    CHECK(Channel(quarter, 24) < 155);
    CHECK(Channel(quarter, 16) > 100);
    CHECK(Channel(quarter, 16) < 155);
    CHECK(Channel(quarter, 8) < 10);

    // "Edit Curve": the line's pixels between the keys (0, 0) and (1, 1), background beside it.
    REQUIRE(recorded);
    REQUIRE(area.GetWidth() > 300.0f);
    // Uses the view range of the editor itself, so the keys are projected with the same scale as
    // the drawn line.
    const InspectorUtils::CurveEditContext view = InspectorUtils::CurveEditView(curve, nullptr);
    const ImVec2 p0 = qx::curveedit::PointToScreen(ImVec2(0.0f, 0.0f), view.min, view.max, area.Min, area.Max);
    const ImVec2 p1 = qx::curveedit::PointToScreen(ImVec2(1.0f, 1.0f), view.min, view.max, area.Min, area.Max);
    // Searches three by three pixels, since a thin line's brightest pixel may be one off from the
    // rounded point.
    const auto brightNear = [&](ImVec2 at) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const uint32_t pixel = capture.At(uint32_t(std::lround(at.x) + dx), uint32_t(std::lround(at.y) + dy));
                if (Channel(pixel, 24) > 200 && Channel(pixel, 16) > 200 && Channel(pixel, 8) > 200)
                    return true;
            }
        return false;
    };
    // The samples keep away from both ends, so it is the line that is found and not something
    // drawn at a key.
    for (const float t : {0.2f, 0.35f, 0.5f, 0.65f, 0.8f})
    {
        CAPTURE(t);
        CHECK(brightNear(ImVec2(p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t)));
    }
    // At 0.7 of the way across but 0.3 of the way up, this point is well off the diagonal. It
    // shows that the bright pixels belong to a line and not to a bright background.
    const uint32_t beside = capture.At(uint32_t(p0.x + (p1.x - p0.x) * 0.7f), uint32_t(p0.y + (p1.y - p0.y) * 0.3f));
    CAPTURE(beside);
    CHECK(Channel(beside, 24) < 0x90);
    CHECK(Channel(beside, 16) < 0x90);
    CHECK(Channel(beside, 8) < 0x90);
}

TEST_CASE("Shader parameters on screen: the mesh shader's five rows, the tint swatch in the material's tint", "[editor][gl]")
{
    Screen screen;
    if (!screen.run.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    const render_tests::Capture& capture = screen.capture;

    shader_asset_test::WorkspaceOptions options;
    options.targets = {gfx::RendererType::OpenGL};
    shader_asset_test::ShaderWorkspace w("inspector-params-gl", options);
    const auto material = std::make_shared<Material>();
    material->shader = w.Load("engine/shaders/mesh.asset");
    REQUIRE(material->shader);
    // Stops early if the shader has no valid fragment program for OpenGL, since the rows expected
    // below depend on the shader.
    REQUIRE(gfx::isValid(material->shader->GetCompiledVariant(0).fsHandle));
    // Only the tint is stored in the material, yet five uniform rows are expected, so the others
    // must come from the shader's own parameters.
    material->params.vectors = {{"uparam_albedoTint", qx::Vector4(0.2f, 0.4f, 0.8f, 1.0f)}};

    std::vector<InspectorUtils::InspectorRow> rows;
    for (int frame = 0; frame < 3; ++frame)
    {
        gfx::touch(0);
        ImGuiGlue::BeginFrame(1280, 720, 1.0f / 60.0f);
        ImGui::SetNextWindowPos(ImVec2(700.0f, 0.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(500.0f, 700.0f), ImGuiCond_Always);
        ImGui::Begin("Inspector");
        // Recording is switched on just before the draw, and the rows are copied before it is
        // switched off, so rows ends up with those of the last frame.
        InspectorUtils::SetDispatchRecording(true);
        InspectorUtils::DrawInspector(&material->params, ShaderParameters::TypeOf(), nullptr,
                                      editor_utils::VarInfo(material, nullptr).Child("params"), SkipSerializationHelper(false), true, {});
        rows = InspectorUtils::GetRecordedRows();
        InspectorUtils::SetDispatchRecording(false);
        ImGui::End();
        ImGuiGlue::EndFrame();
        if (frame == 2)
            gfx::requestScreenShot(gfx::FrameBufferHandle{}, QX_TEST_SCRATCH_DIR "/editor-inspector-shader-params");
        gfx::frame();
    }
    REQUIRE(capture.w == 1280);

    // Two colours (tint, emissive), one 4-vector and two textures; "raw" keeps its lists closed.
    using InspectorUtils::InspectorRow;
    const auto count = [&](InspectorRow row) { return std::count(rows.begin(), rows.end(), row); };
    CHECK(count(InspectorRow::Color) == 2);
    CHECK(count(InspectorRow::Vector4) == 1);
    CHECK(count(InspectorRow::SharedPointer) == 2);

    qx::uitest::ItemRef ref;
    REQUIRE(qx::uitest::ParseRef("Inspector/params/##uparam_albedoTint/##ColorButton", ref));
    const std::vector<ImGuiID> ids = qx::uitest::ResolveRef(ref);
    REQUIRE_FALSE(ids.empty());
    const qx::uitest::ItemInfo* swatch = qx::uitest::FindRecordedItem(ids.back());
    REQUIRE(swatch);
    const uint32_t pixel = capture.At(uint32_t((swatch->min.x + swatch->max.x) * 0.5f), uint32_t((swatch->min.y + swatch->max.y) * 0.5f));
    CAPTURE(pixel);
    // The stored tint 0.2, 0.4, 0.8 times 255 is 51, 102, 204, or 0x33, 0x66, 0xcc; one level of
    // rounding is allowed.
    CHECK(std::abs(int(pixel >> 24) - 0x33) <= 1);
    CHECK(std::abs(int((pixel >> 16) & 0xff) - 0x66) <= 1);
    CHECK(std::abs(int((pixel >> 8) & 0xff) - 0xcc) <= 1);
}
