// Our tool against glslangValidator on stages sized like the engine's (a few hundred lines of
// includes behind each stage), both run as child processes with the same sources, include
// folders and defines. glslangValidator only validates; our tool also reflects, preprocesses
// and writes the binary and the ".d".

#include <catch2/catch.hpp>

#include "ShadercTestSupport.h"

using namespace shadercompilertest;

namespace
{
// An include file with guard and count small lighting-style functions.
std::string IncludeText(const std::string& guard, const std::string& prefix, int count, const std::string& nested)
{
    // The nested include goes inside the guard. The files below include each other, and for a
    // preprocessor that does not include once by itself the guard is what ends the cycle.
    std::string text = "#ifndef " + guard + "\n#define " + guard + "\n";
    if (!nested.empty())
        text += "#include \"" + nested + "\"\n";
    text += "uniform vec4 " + prefix + "_params;\n";
    for (int i = 0; i < count; ++i)
    {
        // The index becomes both the name suffix and part of the exponent: prefix "light" and
        // index 3 give light3 with pow(d, k + 3.0).
        const std::string n = std::to_string(i);
        // SHADER_QUALITY and BIAS are not defined here and must come from the command line. With a
        // quality of 3 the pow branch is kept, which is also the one that reads the params
        // uniform.
        text += "vec4 " + prefix + n + "(vec4 c, vec3 n, float k)\n{\n"
                "    float d = max(dot(normalize(n), vec3(0.3, 0.5, 0.8)), 0.0);\n"
                "#if SHADER_QUALITY >= 3\n"
                "    d = pow(d, k + " + n + ".0) * " + prefix + "_params.x;\n"
                "#else\n"
                "    d = d * k;\n"
                "#endif\n"
                "    return vec4(c.rgb * d + vec3(BIAS) * 0.01, c.a);\n}\n";
    }
    return text + "#endif\n";
}
} // namespace

// Runs each stage once through both programs as a check, then times the four combinations. Catch2
// hides tests tagged !benchmark, so this one has to be asked for.
TEST_CASE("shaderc against glslangValidator on engine-sized stages", "[shaderc][!benchmark]")
{
    StageFixture f("benchmark");
    // common.sh and lighting.sh include each other from different folders, so both programs must
    // search two include folders and cope with a cycle.
    WriteText(f.engineInc + "/common.sh", IncludeText("COMMON_SH", "common", 24, "lighting.sh"));
    WriteText(f.engineInc + "/shadows.sh", IncludeText("SHADOWS_SH", "shadow", 16, "common.sh"));
    WriteText(f.gameInc + "/lighting.sh", IncludeText("LIGHTING_SH", "light", 20, "common.sh"));
    // The numbered functions called here and in the fragment stage must stay below the counts
    // above: 24 for common, 16 for shadow and 20 for light.
    WriteText(f.vs, "#include \"common.sh\"\n#include \"shadows.sh\"\n"
                    "uniform mat4 u_bones[4];\n"
                    "void main()\n{\n"
                    "    vec4 p = u_bones[1] * vec4(a_position, 1.0);\n"
                    "    gl_Position = u_modelViewProj * p;\n"
                    "    v_color0 = light3(common5(a_color0, a_position, 2.0), a_position, 1.0);\n"
                    "    v_texcoord0 = shadow2(vec4(a_position, 1.0), a_position, 3.0).xy;\n}\n");
    WriteText(f.fs, "#include \"lighting.sh\"\n#include \"shadows.sh\"\n"
                    "uniform sampler2D s_albedo;\nuniform sampler2D s_shadowMap;\n"
                    "layout(location = 0) out vec4 o_color;\n"
                    "void main()\n{\n"
                    "    vec4 c = texture(s_albedo, v_texcoord0) * v_color0;\n"
                    "    c = light7(c, vec3(v_texcoord0, 1.0), 2.0) + shadow9(c, c.rgb, 1.0) * texture(s_shadowMap, v_texcoord0).r;\n"
                    "    o_color = common11(c, c.rgb, 0.5);\n}\n");

    // glslangValidator sees the same prelude the tool prepends, then includes the same source.
    const std::string prelude =
        "uniform vec4 u_viewRect;\nuniform vec4 u_viewTexel;\nuniform mat4 u_view;\nuniform mat4 u_invView;\nuniform mat4 u_proj;\n"
        "uniform mat4 u_invProj;\nuniform mat4 u_viewProj;\nuniform mat4 u_invViewProj;\nuniform mat4 u_model[256];\n"
        "uniform mat4 u_modelView;\nuniform mat4 u_modelViewProj;\nuniform vec4 u_alphaRef4;\n";
    // The varyings are written out by hand because glslangValidator does not read the definition
    // file. They follow the tool's rule: attributes and instance data only in the vertex entry, v_
    // names as out here and as in for the fragment entry.
    WriteText(f.scratch / "entry.vert", "#version 450 core\n#extension GL_GOOGLE_include_directive : require\n#define QX_SHADER_TYPE_VERTEX 1\n" +
                                            prelude + "in vec4 i_data0;\nin vec4 i_data1;\nin vec4 i_data2;\nin vec4 i_data3;\nin vec4 i_data4;\n"
                                            "out vec4 v_color0;\nout vec2 v_texcoord0;\nin vec3 a_position;\nin vec4 a_color0;\n"
                                            "#include \"quad.vs\"\n");
    WriteText(f.scratch / "entry.frag", "#version 450 core\n#extension GL_GOOGLE_include_directive : require\n#define QX_SHADER_TYPE_FRAGMENT 1\n" +
                                            prelude + "in vec4 v_color0;\nin vec2 v_texcoord0;\n#include \"quad.fs\"\n");
    auto validatorArgs = [&](bool isVertex) {
        // The two defines are needed by the generated includes: BIAS appears in every function
        // body, and SHADER_QUALITY selects the branch.
        return std::vector<std::string>{"-l", "-S", isVertex ? "vert" : "frag", "-DSHADER_QUALITY=3", "-DBIAS=-2", "-I" + f.scratch.path.string(),
                                        "-I" + f.engineInc, "-I" + f.gameInc, f.scratch / (isVertex ? "entry.vert" : "entry.frag")};
    };
    auto runValidator = [&](bool isVertex) {
        std::string output;
        // The output is captured but dropped; only success counts.
        const ExternalProgram::RunResult result = ExternalProgram::Run("glslangValidator", validatorArgs(isVertex), output);
        return result.Succeeded();
    };
    // Each stage has its own output path, and the timed runs write to these same paths over and
    // over.
    const std::string vsOut = f.scratch / "bench_vertex";
    const std::string fsOut = f.scratch / "bench_fragment";
    {
        // Checked before any timing, because a run that stops early on an error would look fast. A
        // failed REQUIRE ends the test here, and INFO then shows what the tool printed for both
        // stages.
        const ToolRun vs = RunTool(f.Args(true, vsOut));
        const ToolRun fs = RunTool(f.Args(false, fsOut));
        INFO(vs.output << fs.output);
        REQUIRE(vs.Succeeded());
        REQUIRE(fs.Succeeded());
        REQUIRE(runValidator(true));
        REQUIRE(runValidator(false));
    }

    // Building the arguments and starting the child process are part of the measured time, for the
    // validator as well, so the two sides compare like for like. Returning the result keeps the
    // work from being optimised away.
    BENCHMARK("shaderc vertex stage") { return RunTool(f.Args(true, vsOut)).Succeeded(); };
    BENCHMARK("glslangValidator vertex stage") { return runValidator(true); };
    BENCHMARK("shaderc fragment stage") { return RunTool(f.Args(false, fsOut)).Succeeded(); };
    BENCHMARK("glslangValidator fragment stage") { return runValidator(false); };
}
