// Tests of the shader compiler tool through its command line, as the engine runs it: binaries
// with stage and uniform table, the ".d" line form, GLSL ES text, and every refusal with its
// message and untouched outputs.

#include <catch2/catch.hpp>

#include "ShadercTestSupport.h"

using namespace shadercompilertest;

namespace
{
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An expected row for CheckUniforms. num is the array length: 1 for a plain uniform, 2 for
// `u_xform[2]`.
struct Uniform
{
    std::string name;
    gfx::UniformType::Enum type;
    uint16_t num;
};

// Compares by position, so a table with the right uniforms in another order fails. The size is a
// REQUIRE because the loop indexes actual by expected's length; the CHECKs inside let one run
// report each differing field.
void CheckUniforms(const std::vector<gfx::ShaderUniformDesc>& actual, const std::vector<Uniform>& expected)
{
    REQUIRE(actual.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        INFO("uniform " << i);
        CHECK(actual[i].name == expected[i].name);
        CHECK(actual[i].type == expected[i].type);
        CHECK(actual[i].num == expected[i].num);
    }
}
} // namespace

// Runs the tool three times on one fixture: the vertex stage, the fragment stage with --disasm,
// then the fragment stage again without defines or profile into the same output path. Each binary
// is read back before the next run to that path replaces it.
TEST_CASE("Stages with nested includes compile into binaries with their stage, uniforms in declaration order and a .d", "[shaderc]")
{
    StageFixture f("compile");
    const std::string vsOut = f.scratch / "out/glsl_variant_0_quality_3_vertex";
    const std::string fsOut = f.scratch / "out/glsl_variant_0_quality_3_fragment";
    // The fixture creates only the scratch root and its include folders, so the outputs' subfolder
    // is made before the tool is asked to write there.
    fs::create_directories(f.scratch.path / "out");

    const ToolRun vsRun = RunTool(f.Args(true, vsOut));
    INFO(vsRun.output);
    REQUIRE(vsRun.Succeeded());
    const Binary vs = ReadBinary(vsOut);
    REQUIRE(vs.ok);
    CHECK(vs.stage == gfx::ShaderStage::Vertex);
    // Include order first (u_tint from common.sh, u_light from lighting.sh), then the stage's
    // own, whatever order main uses them in; the device's own uniforms are left out.
    CheckUniforms(vs.uniforms, {{"u_light", gfx::UniformType::Vec4, 1},
                                {"u_tint", gfx::UniformType::Vec4, 1},
                                {"u_scale", gfx::UniformType::Vec4, 1},
                                {"u_offset", gfx::UniformType::Vec4, 1},
                                {"u_xform", gfx::UniformType::Mat4, 2}});
    // The profile passed by default is "430", yet the text is expected to open with version 450
    // core.
    CHECK(vs.text.starts_with("#version 450 core\n"));
    CHECK(Contains(vs.text, "out vec4 v_color0;"));
    // The vertex source never writes v_ids; it must be declared because the varying definition
    // file lists it, with its flat qualifier kept.
    CHECK(Contains(vs.text, "flat out ivec4 v_ids;"));
    CHECK(Contains(vs.text, "in vec3 a_position;"));
    // i_data4 is in neither the source nor the varying definition file, so the tool has to add it
    // for vertex stages. The fragment text is checked below for having no such input.
    CHECK(Contains(vs.text, "in vec4 i_data4;"));
    CHECK_FALSE(Contains(vs.text, "#include"));
    // The .d: the output's line, then each include once as found through -i, " \" on all but the last.
    CHECK(ReadText(vsOut + ".d") == vsOut + " : " + f.vs + " \\\n " + f.engineInc + "/common.sh \\\n " + f.gameInc + "/lighting.sh\n");
    // This run had no --disasm, so the text must not appear as a file next to the binary.
    CHECK_FALSE(fs::exists(vsOut + ".disasm"));

    std::vector<std::string> fsArgs = f.Args(false, fsOut);
    fsArgs.push_back("--disasm");
    const ToolRun fsRun = RunTool(fsArgs);
    INFO(fsRun.output);
    REQUIRE(fsRun.Succeeded());
    const Binary fragment = ReadBinary(fsOut);
    REQUIRE(fragment.ok);
    CHECK(fragment.stage == gfx::ShaderStage::Fragment);
    // The order differs from the vertex stage because this source enters through lighting.sh,
    // whose first line pulls in common.sh: u_tint is declared before u_light. The vertex stage
    // enters through common.sh, which includes lighting.sh ahead of its own uniform, giving
    // u_light first. s_unused is listed although main never samples it.
    CheckUniforms(fragment.uniforms, {{"u_tint", gfx::UniformType::Vec4, 1},
                                      {"u_light", gfx::UniformType::Vec4, 1},
                                      {"s_unused", gfx::UniformType::Sampler, 1},
                                      {"u_colorMatrix", gfx::UniformType::Mat3, 1}});
    // The defines chose the branch (SHADER_QUALITY=3, BIAS=-2 with its minus sign).
    CHECK(Contains(fragment.text, "Lit(Tinted("));
    CHECK_FALSE(Contains(fragment.text, "vec4(1.0, 0.0, 1.0, 1.0)"));
    CHECK(Contains(fragment.text, "in vec4 v_color0;"));
    CHECK(Contains(fragment.text, "flat in ivec4 v_ids;"));
    CHECK_FALSE(Contains(fragment.text, "i_data0"));
    CHECK(ReadText(fsOut + ".disasm") == fragment.text);
    // Includes are listed in the order they are first reached, so lighting.sh precedes common.sh
    // here, the reverse of the vertex stage's file.
    CHECK(ReadText(fsOut + ".d") == fsOut + " : " + f.fs + " \\\n " + f.gameInc + "/lighting.sh \\\n " + f.engineInc + "/common.sh\n");

    // Without the defines the other branch is taken; an empty profile writes the same form.
    const ToolRun plain = RunTool(f.Args(false, fsOut, "", ""));
    // An empty defines string makes Args leave out --define altogether. SHADER_QUALITY is then
    // undefined and counts as 0 in the #if, so 0 >= 3 is false and the #else branch remains.
    REQUIRE(plain.Succeeded());
    const Binary other = ReadBinary(fsOut);
    REQUIRE(other.ok);
    CHECK(Contains(other.text, "vec4(1.0, 0.0, 1.0, 1.0)"));
    CHECK(other.text.starts_with("#version 450 core\n"));
    // The table is the same as before although this branch's main uses none of the uniforms: it
    // follows declarations, not use.
    CheckUniforms(other.uniforms, {{"u_tint", gfx::UniformType::Vec4, 1},
                                   {"u_light", gfx::UniformType::Vec4, 1},
                                   {"s_unused", gfx::UniformType::Sampler, 1},
                                   {"u_colorMatrix", gfx::UniformType::Mat3, 1}});
}

TEST_CASE("A stage without includes writes a .d of the output's line alone", "[shaderc]")
{
    StageFixture f("no-includes");
    // Replaces the fixture's vertex source, so it has to come after the fixture's construction and
    // before the run.
    WriteText(f.vs, "void main() { gl_Position = u_viewProj * vec4(a_position, 1.0); v_color0 = a_color0; }\n");
    const std::string out = f.scratch / "plain";
    const ToolRun run = RunTool(f.Args(true, out));
    INFO(run.output);
    REQUIRE(run.Succeeded());
    CHECK(ReadText(out + ".d") == out + " : " + f.vs + "\n");
    // u_viewProj is used without being declared in the source; as one of the device's own uniforms
    // it must not enter the table.
    CHECK(ReadBinary(out).uniforms.empty());
}

TEST_CASE("The 300_es profile writes GLSL ES 3.00 text without a #version line of its own", "[shaderc]")
{
    StageFixture f("essl");
    // A 3D sampler has no default precision in ES: plain text would not do.
    WriteText(f.fs, "#include \"lighting.sh\"\n"
                    "uniform sampler3D s_volume;\n"
                    "layout(location = 0) out vec4 o_color;\n"
                    "void main() { o_color = Lit(texture(s_volume, vec3(v_texcoord0, 0.5))) * v_color0; }\n");
    for (const bool isVertex : {true, false})
    {
        INFO((isVertex ? "vertex" : "fragment"));
        const std::string out = f.scratch / (isVertex ? "es_vs" : "es_fs");
        std::vector<std::string> args = f.Args(isVertex, out, "300_es");
        args.push_back("--disasm");
        const ToolRun run = RunTool(args);
        INFO(run.output);
        REQUIRE(run.Succeeded());
        const Binary binary = ReadBinary(out);
        REQUIRE(binary.ok);
        const std::string text = ReadText(out + ".disasm");
        CHECK(text == binary.text);
        CHECK_FALSE(Contains(text, "#version"));
        // glslangValidator itself judges it, under the header a reader puts in front.
        const std::string header = isVertex ? "#version 300 es\nprecision mediump float;\n" : "#version 300 es\nprecision highp float;\n";
        // glslangValidator picks the stage from the file extension, hence .vert and .frag.
        const std::string check = f.scratch / (isVertex ? "check.vert" : "check.frag");
        // GLSL wants #version ahead of everything else, which is why the emitted text must not
        // carry one: the header would no longer be the only one.
        WriteText(check, header + text);
        std::string validatorOutput;
        const ExternalProgram::RunResult validated = ExternalProgram::Run("glslangValidator", {check}, validatorOutput);
        INFO(validatorOutput);
        CHECK(validated.Succeeded());
        if (!isVertex)
            CHECK(Contains(text, "sampler3D s_volume"));
    }
}

TEST_CASE("A GLSL error in an include names that file and line and leaves earlier outputs untouched", "[shaderc]")
{
    StageFixture f("include-error");
    const std::string out = f.scratch / "stage";
    std::vector<std::string> args = f.Args(true, out);
    args.push_back("--disasm");
    // Old contents are planted in all three outputs before the run, so that any write or deletion
    // by the failing run shows up below.
    WriteText(out, "old binary");
    WriteText(out + ".d", "old d");
    WriteText(out + ".disasm", "old text");
    WriteText(f.gameInc + "/lighting.sh", "#include \"common.sh\"\n"
                                          "uniform vec4 u_light;\n"
                                          "vec4 Lit(vec4 c) { return c * undefinedThing; }\n");
    const ToolRun run = RunTool(args);
    INFO(run.output);
    CHECK(run.Failed());
    // The error sits on the third line of lighting.sh itself. Expanding common.sh at its first
    // line must not shift that number, and the path is the one found through -i.
    CHECK(Contains(run.output, f.gameInc + "/lighting.sh:3: error: 'undefinedThing' : undeclared identifier"));
    CHECK(ReadText(out) == "old binary");
    CHECK(ReadText(out + ".d") == "old d");
    CHECK(ReadText(out + ".disasm") == "old text");
    // The outputs lie directly in the scratch root, so a flat listing is enough to catch a
    // leftover temporary file.
    for (const auto& entry : fs::directory_iterator(f.scratch.path))
        CHECK(entry.path().filename().string().find(".tmp") == std::string::npos);
}

TEST_CASE("The tool refuses bad stages and bad command lines with a message and a non-zero exit", "[shaderc]")
{
    StageFixture f("refusals");
    const std::string out = f.scratch / "refused";
    struct Case
    {
        const char* what;
        std::string vsSource;                 // replaces the vertex source when not empty
        // Since these come last, the "-f" and "--varyingdef" cases rely on a repeated option's
        // later value winning, and "-i" ends the command line with nothing after it.
        std::vector<std::string> extraArgs;   // appended to the vertex stage's arguments
        std::string profile;
        std::string defines;
        // Matched as a substring, so source errors can start at "quad.vs:" without the scratch
        // folder's path.
        std::string expected;
    };
    // Defines are split at ';' and then at the first '=': "A=1;;B=2" has an empty middle piece,
    // and "A=B=1" gives name A with value "B=1".
    const Case cases[] = {
        {"float uniform", "uniform float u_f;\nvoid main() { gl_Position = vec4(u_f); }\n", {}, "430", "", "quad.vs:1: error: uniform 'u_f' has the type 'float'"},
        {"ivec4 uniform", "\nuniform ivec4 u_i;\nvoid main() { gl_Position = vec4(u_i); }\n", {}, "430", "", "quad.vs:2: error: uniform 'u_i' has the type 'ivec4'"},
        {"uniform block", "uniform Blk { vec4 x; } blk;\nvoid main() { gl_Position = blk.x; }\n", {}, "430", "", "quad.vs:1: error: uniform block 'Blk' is not supported"},
        {"missing include", "\n#include \"missing.sh\"\nvoid main() { gl_Position = vec4(0.0); }\n", {}, "430", "", "quad.vs:2: error: cannot find include 'missing.sh'"},
        {"unknown argument", "", {"--bogus"}, "430", "", "error: unknown argument '--bogus'\nusage: shaderc"},
        {"profile s_5_0", "", {}, "s_5_0", "", "error: profile 's_5_0' is not supported"},
        {"profile spirv15-12", "", {}, "spirv15-12", "", "error: profile 'spirv15-12' is not supported"},
        {"profile wgsl", "", {}, "wgsl", "", "error: profile 'wgsl' is not supported"},
        {"define name with a blank", "", {}, "430", "A B=1", "error: define name 'A B' is not an identifier"},
        {"define name starting with a digit", "", {}, "430", "OK=1;1X=2", "error: define name '1X' is not an identifier"},
        {"empty define name", "", {}, "430", "A=1;;B=2", "error: define name '' is not an identifier"},
        {"'=' inside a define name", "", {}, "430", "A=B=1", "error: define 'A' has the value 'B=1', which is not an integer"},
        {"missing varying file", "", {"--varyingdef", "/nonexistent/varying.def.sc"}, "430", "", "/nonexistent/varying.def.sc: error: cannot read the varying definition file"},
        {"missing source", "", {"-f", "/nonexistent/x.vs"}, "430", "", "/nonexistent/x.vs: error: cannot read the file"},
        {"bad optimization level", "", {"-O", "4"}, "430", "", "error: optimization level '4' is not one of 0, 1, 2, 3"},
        {"value missing", "", {"-i"}, "430", "", "error: argument '-i' needs a value"},
    };
    // Read before the loop, which overwrites the file in every round.
    const std::string original = ReadText(f.vs);
    for (const Case& c : cases)
    {
        INFO(c.what);
        // Rewritten for every case, so a bad source from one round cannot cause the refusal in the
        // next.
        WriteText(f.vs, c.vsSource.empty() ? original : c.vsSource);
        std::vector<std::string> args = f.Args(true, out, c.profile, c.defines);
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        const ToolRun run = RunTool(args);
        INFO(run.output);
        // Failed needs a normal exit with a non-zero code; a run that ended in another way does
        // not count as a refusal.
        CHECK(run.Failed());
        CHECK(Contains(run.output, c.expected));
        // All cases share one output path, so a file written by one would also fail the cases
        // after it.
        CHECK_FALSE(fs::exists(out));
        CHECK_FALSE(fs::exists(out + ".d"));
    }
    // The same stage compiles once the faults are gone, so every refusal above is its own.
    WriteText(f.vs, original);
    CHECK(RunTool(f.Args(true, out)).Succeeded());
}
