#pragma once
// What GL tests that draw ImGui windows share: a device with the ImGui context and the glue's
// device side (a plain ImGui program, square and borderless windows), and a screenshot capture
// that keeps the pixels.

#include "render/ImGuiGlue.h"
#include "render/RenderBackend.h"

#include <gfx/gfx.h>
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace render_tests
{
const char* const kImGuiVs = R"(
in vec2 a_position;
in vec2 a_texcoord0;
in vec4 a_color0;
uniform mat4 u_viewProj;
out vec2 v_texcoord0;
out vec4 v_color0;
void main()
{
    gl_Position = u_viewProj * vec4(a_position, 0.0, 1.0);
    v_texcoord0 = a_texcoord0;
    v_color0 = a_color0;
}
)";
const char* const kImGuiFs = R"(
in vec2 v_texcoord0;
in vec4 v_color0;
uniform sampler2D s_tex;
uniform vec4 u_imageLodEnabled;
out vec4 o_color;
void main() { o_color = v_color0 * textureLod(s_tex, v_texcoord0, u_imageLodEnabled.x); }
)";

inline gfx::ShaderHandle Shader(gfx::ShaderStage stage, const char* glsl, const std::vector<gfx::ShaderUniformDesc>& uniforms)
{
    const std::vector<uint8_t> binary = gfx::writeShaderBinary(stage, uniforms, glsl);
    return gfx::createShader(gfx::copy(binary.data(), uint32_t(binary.size())));
}

inline gfx::ProgramHandle ImGuiProgram()
{
    return gfx::createProgram(Shader(gfx::ShaderStage::Vertex, kImGuiVs, {}),
                              Shader(gfx::ShaderStage::Fragment, kImGuiFs,
                                     {{"s_tex", gfx::UniformType::Sampler, 1}, {"u_imageLodEnabled", gfx::UniformType::Vec4, 1}}),
                              true);
}

/// A device, the ImGui context and the glue's device side for one test.
struct GlueRun
{
    bool ok = false;
    /// beforeGlue runs on the new device before the glue makes anything on it; fontFolder
    /// replaces the package's font folder.
    explicit GlueRun(gfx::Init init, float fontSize = 13.0f, const std::function<void()>& beforeGlue = {},
                     const char* fontFolder = nullptr)
    {
        ok = gfx::init(init);
        if (!ok)
            return;
        if (beforeGlue)
            beforeGlue();
        ImGuiGlue::Create();
        program = ImGuiProgram();
        ok = ImGuiGlue::imguiCreate(fontSize, program, fontFolder);
        ImGuiStyle& style = ImGui::GetStyle();
        style.WindowRounding = 0.0f;
        style.ChildRounding = 0.0f;
        style.WindowBorderSize = 0.0f;
        style.ChildBorderSize = 0.0f;
        style.WindowPadding = ImVec2(0.0f, 0.0f);
        style.AntiAliasedFill = false;
        style.AntiAliasedLines = false;
    }
    ~GlueRun()
    {
        ImGuiGlue::Destroy();
        if (gfx::isInitialized())
        {
            gfx::destroy(program);
            gfx::shutdown();
        }
    }
    GlueRun(const GlueRun&) = delete;
    GlueRun& operator=(const GlueRun&) = delete;

    gfx::ProgramHandle program;
};

/// Keeps the pixels of the last screenshot (RGBA8, delivered bottom row first).
class Capture final : public gfx::CallbackI
{
public:
    void screenShot(const char* path, uint32_t width, uint32_t height, uint32_t pitch, gfx::TextureFormat::Enum format,
                    const void* data, uint32_t size, bool yflip) override
    {
        // The engine's own callback writes the PNG file too, to look at.
        callbacksForBgfx.screenShot(path, width, height, pitch, format, data, size, yflip);
        w = width;
        h = height;
        pixels.assign(size_t(width) * height, 0);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (uint32_t y = 0; y < height; ++y)
        {
            const uint8_t* row = bytes + size_t(yflip ? height - 1 - y : y) * pitch;
            for (uint32_t x = 0; x < width; ++x)
                pixels[size_t(y) * width + x] = uint32_t(row[x * 4]) << 24 | uint32_t(row[x * 4 + 1]) << 16 |
                                                uint32_t(row[x * 4 + 2]) << 8 | row[x * 4 + 3];
        }
    }
    /// 0xRRGGBBAA at (x, y), y from the top.
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * w + x]; }

    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
};
} // namespace render_tests
