// The shader parameters page on the OpenGL device: a material on the engine's mesh shader
// shows one row per public fragment uniform, and the tint's swatch shows the stored tint.

#include <catch2/catch.hpp>

#include "../render/ImGuiGlueTestSupport.h"
#include "TestGl.h"
#include "TestLogCapture.h"

#include "editor/InspectorUtils.h"
#include "mesh/Material.h"
#include "render/ShaderAssetTestSupport.h"
#include "render/ShaderParameters.h"
#include "serialization/TextSerializer.h"

#include <qx/uitest/UiTest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

// Draws a material's shader parameters in an ImGui window for three frames, then checks the last
// one in two ways: by the kinds of row the inspector recorded and by a pixel of the screenshot.
// The swatch's recorded rectangle links the two, since its centre gives the position to read in
// the captured image. Item and row recording must be on before the drawing they observe, and the
// capture must have arrived before a pixel is read. With no GL context the test reports that and
// returns early.
TEST_CASE("Shader parameters on screen: the mesh shader's five rows, the tint swatch in the material's tint", "[editor][gl]")
{
    render_tests::Capture capture;
    gfx::Init init;
    init.type = gfx::RendererType::OpenGL;
    init.resolution.width = 1280;
    init.resolution.height = 720;
    init.callback = &capture;
    qxtest::LogCapture fontWarnings;
    render_tests::GlueRun run(init, 13.0f, {}, "/nonexistent-font-folder/");
    if (!run.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetStyle().WindowPadding = ImVec2(8.0f, 8.0f);
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
    gfx::setViewRect(0, 0, 0, 1280, 720);
    qx::uitest::SetItemRecording(true);

    shader_asset_test::WorkspaceOptions options;
    options.targets = {gfx::RendererType::OpenGL};
    shader_asset_test::ShaderWorkspace w("inspector-params-gl", options);
    const auto material = std::make_shared<Material>();
    material->shader = w.Load("engine/shaders/mesh.asset");
    REQUIRE(material->shader);
    // A loaded asset alone does not prove that the device has a fragment shader, so variant 0's
    // handle is checked too.
    REQUIRE(gfx::isValid(material->shader->GetCompiledVariant(0).fsHandle));
    material->params.vectors = {{"uparam_albedoTint", qx::Vector4(0.2f, 0.4f, 0.8f, 1.0f)}};

    std::vector<InspectorUtils::InspectorRow> rows;
    for (int frame = 0; frame < 3; ++frame)
    {
        gfx::touch(0);
        ImGuiGlue::BeginFrame(1280, 720, 1.0f / 60.0f);
        ImGui::SetNextWindowPos(ImVec2(700.0f, 0.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(500.0f, 700.0f), ImGuiCond_Always);
        ImGui::Begin("Inspector");
        InspectorUtils::SetDispatchRecording(true);
        InspectorUtils::DrawInspector(&material->params, ShaderParameters::TypeOf(), nullptr,
                                      editor_utils::VarInfo(material, nullptr).Child("params"), SkipSerializationHelper(false), true, {});
        // Reassigned on each pass, so after the loop it holds the rows read in frame 2, the frame
        // that is also captured.
        rows = InspectorUtils::GetRecordedRows();
        InspectorUtils::SetDispatchRecording(false);
        ImGui::End();
        ImGuiGlue::EndFrame();
        // The request has to come before gfx::frame(), which submits the frame to be captured.
        if (frame == 2)
            gfx::requestScreenShot(gfx::FrameBufferHandle{}, QX_TEST_SCRATCH_DIR "/editor-inspector-shader-params");
        gfx::frame();
    }
    // A width equal to the init resolution shows the image arrived and lets window coordinates
    // serve as pixel coordinates unscaled.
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
    // Red sits in the top byte: 0.2 * 255 = 51 = 0x33, then green 0.4 gives 0x66 and blue 0.8
    // gives 0xcc. One step of rounding is allowed, and the lowest byte is not compared.
    CHECK(std::abs(int(pixel >> 24) - 0x33) <= 1);
    CHECK(std::abs(int((pixel >> 16) & 0xff) - 0x66) <= 1);
    CHECK(std::abs(int((pixel >> 8) & 0xff) - 0xcc) <= 1);
    qx::uitest::SetItemRecording(false);
}
