#pragma once
// Shared helpers of the shader compiler tests: a scratch folder, the tool's path in the build
// tree, running it as a child process, and a fixture of stage sources with nested includes
// shaped like the engine's own (an include folder of the engine, one of the game, a varying
// definition file).

#include "core/ExternalProgram.h"

#include <gfx/ShaderBinary.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace shadercompilertest
{
namespace fs = std::filesystem;

/// An empty folder of its own under the build tree's scratch folder.
struct Scratch
{
    fs::path path;
    explicit Scratch(const std::string& name) : path(fs::path(QX_TEST_SCRATCH_DIR) / "shaderc" / name)
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    std::string operator/(const std::string& relative) const { return (path / relative).string(); }
};

inline void WriteText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::string ToolPath() { return std::string(QX_TEST_TOOLS_DIR) + "/x86_linux/shaderc"; }

/// What one run of the tool printed and how it ended.
struct ToolRun
{
    ExternalProgram::RunResult result;
    std::string output;
    bool Succeeded() const { return result.Succeeded(); }
    bool Failed() const { return result.end == ExternalProgram::RunResult::End::Exited && result.code != 0; }
};

inline ToolRun RunTool(const std::vector<std::string>& args)
{
    ToolRun run;
    run.result = ExternalProgram::Run(ToolPath(), args, run.output);
    return run;
}

/// A read shader binary.
struct Binary
{
    bool ok = false;
    gfx::ShaderStage stage = gfx::ShaderStage::Compute;
    std::vector<gfx::ShaderUniformDesc> uniforms;
    std::string text;
};

inline Binary ReadBinary(const std::string& path)
{
    const std::string bytes = ReadText(path);
    Binary b;
    b.ok = gfx::readShaderBinary(bytes.data(), uint32_t(bytes.size()), b.stage, b.uniforms, b.text);
    return b;
}

/// Stage sources with nested includes: engineInc/common.sh includes lighting.sh (found in
/// gameInc) which includes common.sh again; the stages include both, so each include
/// appears twice but is expanded once.
struct StageFixture
{
    Scratch scratch;
    std::string engineInc, gameInc, varying, vs, fs;

    explicit StageFixture(const std::string& name) : scratch(name)
    {
        engineInc = scratch / "engine inc";
        gameInc = scratch / "gameInc";
        varying = scratch / "varying.def.sc";
        vs = scratch / "quad.vs";
        fs = scratch / "quad.fs";
        WriteText(varying, "vec4 v_color0    : COLOR0    = vec4(1.0, 0.0, 0.0, 1.0);\n"
                           "vec2 v_texcoord0 : TEXCOORD0 = vec2(0.0, 0.0); // unused by the quad\n"
                           "flat ivec4 v_ids : TEXCOORD1;\n"
                           "\n"
                           "vec3 a_position  : POSITION;\n"
                           "vec4 a_color0    : COLOR0;\n");
        WriteText(engineInc + "/common.sh", "#pragma once\n"
                                            "#include \"lighting.sh\"\n"
                                            "uniform vec4 u_tint;\n"
                                            "vec4 Tinted(vec4 c) { return c * u_tint; }\n");
        WriteText(gameInc + "/lighting.sh", "#include \"common.sh\"\n"
                                            "uniform vec4 u_light;\n"
                                            "vec4 Lit(vec4 c) { return c * u_light.w; }\n");
        // Declared u_scale, u_offset, u_xform; used in the other order.
        WriteText(vs, "#include \"common.sh\"\n"
                      "#include \"lighting.sh\"\n"
                      "uniform vec4 u_scale;\n"
                      "uniform vec4 u_offset;\n"
                      "uniform mat4 u_xform[2];\n"
                      "void main()\n"
                      "{\n"
                      "    vec4 p = u_xform[1] * vec4(a_position, 1.0);\n"
                      "    p += u_offset * 0.0;\n"
                      "    gl_Position = u_modelViewProj * (p * u_scale);\n"
                      "    v_color0 = a_color0;\n"
                      "}\n");
        WriteText(fs, "#include \"lighting.sh\"\n"
                      "uniform sampler2D s_unused;\n"
                      "uniform mat3 u_colorMatrix;\n"
                      "layout(location = 0) out vec4 o_color;\n"
                      "void main()\n"
                      "{\n"
                      "#if SHADER_QUALITY >= 3 && BIAS == -2\n"
                      "    o_color = Lit(Tinted(vec4(u_colorMatrix * v_color0.rgb, v_color0.a)));\n"
                      "#else\n"
                      "    o_color = vec4(1.0, 0.0, 1.0, 1.0);\n"
                      "#endif\n"
                      "}\n");
    }

    /// The tool's arguments for one stage, as the engine passes them.
    std::vector<std::string> Args(bool isVertex, const std::string& output, const std::string& profile = "430",
                                  const std::string& defines = "SHADER_QUALITY=3;BIAS=-2") const
    {
        std::vector<std::string> args = {"-f", isVertex ? vs : fs, "-o", output, "--type", isVertex ? "v" : "f", "--platform", "linux",
                                         "-i", engineInc, "-i", gameInc, "-p", profile, "--depends"};
        if (!defines.empty())
        {
            args.push_back("--define");
            args.push_back(defines);
        }
        args.insert(args.end(), {"-O", "3", "--varyingdef", varying});
        return args;
    }
};
} // namespace shadercompilertest
