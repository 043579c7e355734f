// The shader parameters page on the Noop device (which answers uniform queries from the shader
// binaries' tables): one row per public single uniform of the fragment stage, typed by its
// kind and name, the shader's default until the first edit appends one entry as one step, the
// last of two same-named entries edited, and the stored lists under "raw".

#include "UiTestSupport.h"

#include "editor/Editor.h"
#include "editor/InspectorUtils.h"
#include "editor/UndoSystem.h"
#include "mesh/Material.h"
#include "render/ShaderAssetTestSupport.h"
#include "render/ShaderParameters.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace inspector_shader_params_tests
{
using namespace shader_asset_test;

// Builds a material on a shader compiled at test time and draws its parameter block in an ImGui
// window, so that rows, edits and undo steps can be checked together. ParamsRows writes the shader
// files, loads them and installs the draw callback, and a frame or a UI script then runs that
// callback. Edits go through the widgets into the material's parameter lists, which the tests read
// back directly. The step count comes from the undo system the fixture owns. The first test needs
// none of this and checks the uniform filter alone.
const char* const kVs = "#include \"common.sh\"\nvoid main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0); }\n";
// The uniforms cover the accepted and the refused kinds: 4-vectors and a sampler with the public
// prefixes, then an array, a matrix and a name without the prefix. The sum in main reads each of
// them, because a shader compiler may drop a uniform that is not used, and its check would then
// prove nothing.
const char* const kFs = "#include \"common.sh\"\n"
                        "uniform vec4 uparam_albedoTint;\n"
                        "uniform vec4 uparam_emissiveColor;\n"
                        "uniform vec4 uparam_metallicRoughnessMult;\n"
                        "uniform vec4 uparam_list[2];\n"
                        "uniform mat4 uparam_matrix;\n"
                        "uniform vec4 u_private;\n"
                        "uniform sampler2D sparam_albedoTexture;\n"
                        "void main() { o_color = uparam_albedoTint + uparam_emissiveColor + uparam_metallicRoughnessMult"
                        " + uparam_list[0] + uparam_list[1] + uparam_matrix[0] + u_private"
                        " + texture(sparam_albedoTexture, vec2(0.5)); }\n";

/// A material on a compiled shader whose default tint is (0.2, 0.4, 0.8, 1), its "params"
/// drawn in the window "Inspector", with the undo system and the editor's host.
struct ParamsRows
{
    ParamsRows()
        : w("inspector-shader-params")
    {
        REQUIRE(device.ok);
        w.WriteGame("params.vs", kVs);
        w.WriteGame("params.fs", kFs);
        w.WriteGame("params.asset", ShaderAssetText("params.vs", "params.fs",
                                                    "  defaultParameters:\n    vectors:\n"
                                                    "      - name: uparam_albedoTint\n        value: {x: 0.2, y: 0.4, z: 0.8, w: 1}\n"));
        // Loading comes after the three files are written, since the asset's text names both
        // sources.
        shader = w.Load("params.asset");
        REQUIRE(shader);
        // The rows come from the uniforms of the fragment stage, so without a valid handle here
        // later checks would fail for an unrelated reason.
        REQUIRE(gfx::isValid(shader->GetCompiledVariant(0).fsHandle));
        material->shader = shader;
        // The callback keeps the address of this fixture, so a ParamsRows must not be copied or
        // moved once it is built.
        ui.draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
            ImGui::SetNextWindowSize(ImVec2(560.0f, 560.0f));
            ImGui::Begin("Inspector");
            // The scope is declared after the window's setup and lives to the end of the callback,
            // so it closes after the window has ended.
            UndoSystem::AtomicActionScope step;
            // The path starts at the material and descends to "params", which is also the name
            // under which the UI scripts find the rows.
            InspectorUtils::DrawInspector(&material->params, ShaderParameters::TypeOf(), nullptr,
                                          editor_utils::VarInfo(material, nullptr).Child("params"), SkipSerializationHelper(false), true,
                                          {});
            ImGui::End();
        };
    }
    /// The rows one frame draws through the dispatch, the page's own first.
    std::vector<InspectorUtils::InspectorRow> Rows()
    {
        // Recording is on for this one frame only, and the rows are copied out before it is
        // switched off.
        InspectorUtils::SetDispatchRecording(true);
        ui.Frame();
        std::vector<InspectorUtils::InspectorRow> rows = InspectorUtils::GetRecordedRows();
        InspectorUtils::SetDispatchRecording(false);
        return rows;
    }
    /// Pastes the colour (r, g, b, a) into the row of a colour uniform through its menu.
    qx::uitest::TestStatus PasteColor(const std::string& uniform, const char* color)
    {
        // The clipboard is filled before the script runs, as the menu's paste item takes its value
        // from there.
        ImGui::SetClipboardText((std::string("Color: ") + color + "\n").c_str());
        return ui.Run([uniform](qx::uitest::TestContext& ctx) {
            // Button 1 is the right mouse button, which opens the row's menu instead of the colour
            // picker.
            ctx.ItemClick("Inspector/params/##" + uniform + "/##ColorButton", 1);
            const ImGuiContext* g = GImGui;
            // An entry of the popup stack can exist before its window does, so both are checked
            // before the name is read.
            if (g->OpenPopupStack.Size == 0 || !g->OpenPopupStack.back().Window)
                ctx.Fail("no menu");
            // The popup's window name is taken from ImGui at run time, so the item's path is built
            // from it.
            ctx.ItemClick(std::string(g->OpenPopupStack.back().Window->Name) + "/paste");
        });
    }
    // The undo system holds the index of the last step, so one more is the count: index 0 means
    // one step, and -1 gives 0.
    size_t Steps() const { return static_cast<size_t>(undo.lastDoneAction + 1); }

    Device device;
    ShaderWorkspace w;
    UndoSystem undo;
    Editor editor;
    std::shared_ptr<Shader> shader;
    std::shared_ptr<Material> material = std::make_shared<Material>();
    // Members are destroyed in reverse order, so the UI and its callback go before the material,
    // editor and device that drawing uses.
    qxtest::BareUi ui;
};
} // namespace inspector_shader_params_tests

using namespace inspector_shader_params_tests;
using InspectorUtils::InspectorRow;

TEST_CASE("Uniforms get a row when single, public and a sampler or a 4-vector", "[editor]")
{
    struct Case
    {
        const char* name;
        gfx::UniformType::Enum type;
        uint16_t num;
        bool shown;
    };
    // Each refused case breaks one condition: the list has two elements, the matrices have the
    // right prefix but the wrong type, and the last two have a fitting type but lack the public
    // prefix.
    const Case cases[] = {
        {"uparam_albedoTint", gfx::UniformType::Vec4, 1, true},
        {"sparam_albedoTexture", gfx::UniformType::Sampler, 1, true},
        {"uparam_list", gfx::UniformType::Vec4, 2, false},
        {"uparam_matrix", gfx::UniformType::Mat4, 1, false},
        {"uparam_normalMatrix", gfx::UniformType::Mat3, 1, false},
        {"u_private", gfx::UniformType::Vec4, 1, false},
        {"s_texColor", gfx::UniformType::Sampler, 1, false},
    };
    for (const Case& c : cases)
    {
        INFO(c.name);
        gfx::UniformInfo info;
        // The name is a fixed array inside the structure, so the copy is bounded by its size and
        // always ends in a zero.
        std::snprintf(info.name, sizeof(info.name), "%s", c.name);
        info.type = c.type;
        info.num = c.num;
        CHECK(InspectorUtils::UniformShouldBeExposedToInspector(info) == c.shown);
    }
}

TEST_CASE("A material's parameters show one typed row per public fragment uniform, and the first edit appends one entry", "[editor]")
{
    ParamsRows rows;
    const std::vector<InspectorRow> drawn = rows.Rows();
    REQUIRE_FALSE(drawn.empty());
    // The page itself is dispatched before the rows of its uniforms, so it must come first in the
    // list.
    CHECK(drawn.front() == InspectorRow::ShaderParams);
    // Three vectors (two colours, one 4-vector) and the texture, then "raw".
    CHECK(std::count(drawn.begin(), drawn.end(), InspectorRow::Color) == 2);
    CHECK(std::count(drawn.begin(), drawn.end(), InspectorRow::Vector4) == 1);
    // The counts are exact, so they also show that "raw" adds no second row of these kinds in this
    // state.
    CHECK(std::count(drawn.begin(), drawn.end(), InspectorRow::SharedPointer) == 1);
    rows.ui.Frame();
    CHECK(qxtest::ItemShown("Inspector/params/##uparam_albedoTint/##ColorButton"));
    CHECK(qxtest::ItemShown("Inspector/params/##uparam_emissiveColor/##ColorButton"));
    CHECK(qxtest::ItemShown("Inspector/params/##uparam_metallicRoughnessMult/$$0"));
    CHECK(qxtest::ItemShown("Inspector/params/raw"));
    // Both possible ids are tried, the colour button and the first component, so a hidden uniform
    // cannot slip through as the other kind of row.
    for (const char* hidden : {"uparam_list", "uparam_matrix", "u_private"})
    {
        INFO(hidden);
        CHECK_FALSE(qxtest::ItemShown(std::string("Inspector/params/##") + hidden + "/##ColorButton"));
        CHECK_FALSE(qxtest::ItemShown(std::string("Inspector/params/##") + hidden + "/$$0"));
    }
    // Drawing alone appends nothing.
    CHECK(rows.material->params.vectors.empty());
    CHECK(rows.material->params.textures.empty());

    // Each section runs the test from its start, so it gets a new fixture with empty lists and no
    // undo steps.
    SECTION("the tint's first edit appends exactly one entry, as one step")
    {
        CHECK(rows.PasteColor("uparam_albedoTint", "{r: 0.5, g: 0.25, b: 1, a: 1}") == qx::uitest::TestStatus::Success);
        REQUIRE(rows.material->params.vectors.size() == 1);
        const MaterialProperty_Vector& entry = rows.material->params.vectors[0];
        CHECK(entry.name == "uparam_albedoTint");
        // These numbers are exact in binary and differ from the default tint, so plain comparison
        // works and a leftover default would show.
        CHECK((entry.value.x == 0.5f && entry.value.y == 0.25f && entry.value.z == 1.0f && entry.value.w == 1.0f));
        CHECK(rows.Steps() == 1);
        // One more frame shows that the row now finds its entry and does not append another.
        rows.ui.Frame();
        CHECK(rows.material->params.vectors.size() == 1);
    }
    SECTION("a 4-vector's edit of its first component starts from the default")
    {
        CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Inspector/params/##uparam_metallicRoughnessMult/$$0", 3); }) ==
              qx::uitest::TestStatus::Success);
        REQUIRE(rows.material->params.vectors.size() == 1);
        CHECK(rows.material->params.vectors[0].name == "uparam_metallicRoughnessMult");
        CHECK(rows.material->params.vectors[0].value.x == 3.0f);
        // The asset gives this uniform no default, so the components that were not typed start at
        // zero.
        CHECK(rows.material->params.vectors[0].value.y == 0.0f);
        CHECK(rows.Steps() == 1);
    }
    SECTION("of two entries of a name the later one is edited; a stale one is listed only under raw")
    {
        // Entries 0 and 2 share a name but hold 1 and 2, so the result tells which of them was
        // edited.
        rows.material->params.vectors = {{"uparam_metallicRoughnessMult", qx::Vector4(1, 1, 1, 1)},
                                          {"uparam_gone", qx::Vector4(7, 7, 7, 7)},
                                          {"uparam_metallicRoughnessMult", qx::Vector4(2, 2, 2, 2)}};
        CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemClick("Inspector/params/raw/vectors"); }) ==
              qx::uitest::TestStatus::Success);
        // Index 1 is the entry whose name matches no uniform of the shader.
        CHECK(qxtest::ItemShown("Inspector/params/raw/vectors/1"));
        CHECK_FALSE(qxtest::ItemShown("Inspector/params/##uparam_gone/$$0"));
        CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Inspector/params/##uparam_metallicRoughnessMult/$$1", 5); }) ==
              qx::uitest::TestStatus::Success);
        REQUIRE(rows.material->params.vectors.size() == 3);
        CHECK(rows.material->params.vectors[0].value.y == 1.0f);
        CHECK(rows.material->params.vectors[2].value.y == 5.0f);
        // x is still 2, so the edit started from the last entry's own value and not from the
        // default or from entry 0.
        CHECK(rows.material->params.vectors[2].value.x == 2.0f);
    }
    SECTION("a material without a shader shows only raw")
    {
        // The rows are derived from the shader's uniforms, so with a null shader only the stored
        // lists are left to draw.
        rows.material->shader = nullptr;
        const std::vector<InspectorRow> bare = rows.Rows();
        CHECK(std::count(bare.begin(), bare.end(), InspectorRow::Color) == 0);
        CHECK(std::count(bare.begin(), bare.end(), InspectorRow::SharedPointer) == 0);
        rows.ui.Frame();
        CHECK(qxtest::ItemShown("Inspector/params/raw"));
        CHECK_FALSE(qxtest::ItemShown("Inspector/params/##uparam_albedoTint/##ColorButton"));
    }
}
