// The preprocessed-shader view with our compiler and a stand-in "code" on PATH: each stage
// opens its own file, starting with its stage's header and valid GLSL ES 3.00 to glslang; a
// source that does not compile, or an object no asset owns, opens nothing and leaves the
// previous file as it was.

#include <catch2/catch.hpp>

#include "core/ExternalProgram.h"
#include "render/ShaderPreprocessedView.h"
#include "scene/SceneEnvironment.h"

#include "ShaderCompilerTestSupport.h"

#include <cstdlib>

using namespace shader_compiler_test;

namespace
{
// Puts a folder in front of PATH while it lives.
class PathPrefix
{
public:
    explicit PathPrefix(const fs::path& folder)
    {
        const char* old = std::getenv("PATH");
        m_had = old != nullptr;
        m_old = old ? old : "";
        setenv("PATH", (folder.string() + ":" + m_old).c_str(), 1);
    }
    ~PathPrefix()
    {
        if (m_had)
            setenv("PATH", m_old.c_str(), 1);
        else
            unsetenv("PATH");
    }
    PathPrefix(const PathPrefix&) = delete;
    PathPrefix& operator=(const PathPrefix&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

bool ValidForGlslang(const std::string& path, std::string& outLog)
{
    return ExternalProgram::Run("glslangValidator", {path}, outLog).Succeeded();
}
} // namespace

TEST_CASE("The preprocessed view opens each stage's GLSL ES text and nothing for a source that fails", "[render]")
{
    ShaderWorkspace w("preprocessed-view", true);
    // "code" records how many arguments it got and the first one.
    MakeExecutable(w.Root() / "bin/code", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> code-calls.txt\n");
    PathPrefix path(w.Root() / "bin");

    WriteText("assets/engine/shaders/varying.def.sc", "vec4 v_color0 : COLOR0 = vec4(1.0, 0.0, 0.0, 1.0);\n"
                                                      "vec3 a_position : POSITION;\n"
                                                      "vec4 a_color0 : COLOR0;\n");
    // Include folder 1 is the engine root's, relative to the working folder.
    WriteText("engineRoot/assets/engine/shaders/include/common.sh", "uniform vec4 u_tint;\n"
                                                                    "vec4 Tinted(vec4 c) { return c * u_tint; }\n");
    WriteText("assets/shaders/quad.vs", "#include \"common.sh\"\n"
                                        "void main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0); v_color0 = Tinted(a_color0); }\n");
    WriteText("assets/shaders/quad.fs", "#include \"common.sh\"\n"
                                        "uniform sampler2D s_albedo;\n"
                                        "layout(location = 0) out vec4 o_color;\n"
                                        "void main() { o_color = Tinted(v_color0) * texture(s_albedo, vec2(0.5)); }\n");
    const auto vertex = std::make_shared<SceneEnvironment>();
    const auto fragment = std::make_shared<SceneEnvironment>();
    w.Database().AddRuntimeObject("shaders/quad.vs", vertex);
    w.Database().AddRuntimeObject("shaders/quad.fs", fragment);

    OpenPreprocessedShader(vertex.get(), true);
    CHECK(ReadText("code-calls.txt") == "1|temp/shaderPreprocess.vert\n");
    const std::string vertexText = ReadText("temp/shaderPreprocess.vert");
    CHECK(vertexText.starts_with(PreprocessedShaderHeader(true)));
    CHECK(vertexText.starts_with("#version 300 es\nprecision mediump float;\n"));
    CHECK(vertexText.find("Tinted(") != std::string::npos);
    CHECK_FALSE(fs::exists("temp/shaderPreprocess.disasm"));
    {
        std::string log;
        const bool valid = ValidForGlslang("temp/shaderPreprocess.vert", log);
        INFO(log);
        CHECK(valid);
    }

    OpenPreprocessedShader(fragment.get(), false);
    CHECK(ReadText("code-calls.txt") == "1|temp/shaderPreprocess.vert\n1|temp/shaderPreprocess.frag\n");
    const std::string fragmentText = ReadText("temp/shaderPreprocess.frag");
    CHECK(fragmentText.starts_with(PreprocessedShaderHeader(false)));
    CHECK(fragmentText.starts_with("#version 300 es\nprecision highp float;\n"));
    CHECK(fragmentText.find("s_albedo") != std::string::npos);
    {
        std::string log;
        const bool valid = ValidForGlslang("temp/shaderPreprocess.frag", log);
        INFO(log);
        CHECK(valid);
    }
    // The vertex file stays what the vertex stage showed.
    CHECK(ReadText("temp/shaderPreprocess.vert") == vertexText);

    // A source that does not compile: no new call, the previous file untouched.
    WriteText("assets/shaders/quad.vs", "void main() { gl_Position = undefinedThing; }\n");
    OpenPreprocessedShader(vertex.get(), true);
    CHECK(ReadText("code-calls.txt") == "1|temp/shaderPreprocess.vert\n1|temp/shaderPreprocess.frag\n");
    CHECK(ReadText("temp/shaderPreprocess.vert") == vertexText);

    // An object no asset owns, and no object at all, open nothing.
    const auto stray = std::make_shared<SceneEnvironment>();
    OpenPreprocessedShader(stray.get(), false);
    OpenPreprocessedShader(nullptr, false);
    CHECK(ReadText("code-calls.txt") == "1|temp/shaderPreprocess.vert\n1|temp/shaderPreprocess.frag\n");
    CHECK(ReadText("temp/shaderPreprocess.frag") == fragmentText);
}
