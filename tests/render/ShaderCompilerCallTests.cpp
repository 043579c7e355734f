// The engine's call of the shader compiler: the profile table, the argument list a stand-in
// tool records (one argument per line), the three log lines, and the results of a missing
// tool, a failing tool and a define name the list cannot carry.

#include <catch2/catch.hpp>

#include "render/BasicShaderAssetImporter.h"
#include "TestLogCapture.h"

#include "ShaderCompilerTestSupport.h"

#include <vector>

using namespace shader_compiler_test;

namespace
{
// Records its arguments one per line in "args.txt" of the working folder and exits with the
// number in "exit-status" (0 when there is none).
const char* const kRecordingCompiler = "#!/bin/sh\n"
                                       ": > args.txt\n"
                                       "for a in \"$@\"; do printf '%s\\n' \"$a\" >> args.txt; done\n"
                                       "if [ -f exit-status ]; then exit \"$(cat exit-status)\"; fi\n"
                                       "exit 0\n";

// An empty argument is recorded as an empty line, which getline returns as an empty string, so the
// list keeps its place. An argument that itself held a line break would come back as two entries.
std::vector<std::string> RecordedArgs()
{
    std::vector<std::string> lines;
    std::istringstream text(ReadText("args.txt"));
    std::string line;
    while (std::getline(text, line))
        lines.push_back(line);
    return lines;
}

// The separator depends on whether text is still empty, not on the argument being added. An empty
// argument in the middle therefore shows up as two blanks in a row: {"-p", "", "--depends"} gives
// "-p  --depends".
std::string Joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}
} // namespace

TEST_CASE("Renderer types map to their cache folder names and compiler profiles", "[render]")
{
    struct Case
    {
        // Held as an int so that the table can carry values outside the enumerators, such as -1
        // and 200; the cast to the enum happens at the call.
        int type;
        const char* folder;
        const char* profile;
    };
    const Case cases[] = {
        {gfx::RendererType::Noop, "noop", ""},         {gfx::RendererType::Agc, "???", ""},
        {gfx::RendererType::Direct3D11, "dx11", "s_5_0"}, {gfx::RendererType::Direct3D12, "dx12", "s_5_0"},
        {gfx::RendererType::Gnm, "pssl", ""},          {gfx::RendererType::Metal, "metal", ""},
        {gfx::RendererType::Nvn, "nvn", ""},           {gfx::RendererType::OpenGLES, "essl", "300_es"},
        {gfx::RendererType::OpenGL, "glsl", "430"},    {gfx::RendererType::Vulkan, "spirv", "spirv15-12"},
        {gfx::RendererType::WebGPU, "webgpu", "wgsl"}, {gfx::RendererType::Count, "???", ""},
        {-1, "???", ""},                               {200, "???", ""},
    };
    for (const Case& c : cases)
    {
        INFO("renderer type " << c.type);
        // Both start as null so that the REQUIRE lines prove the call set them. REQUIRE also ends
        // the test before a std::string is built from a null pointer, which is undefined
        // behaviour.
        const char* folder = nullptr;
        const char* profile = nullptr;
        BasicShaderAssetImporter::RenderTypeToCompilerProfile(gfx::RendererType::Enum(c.type), folder, profile);
        REQUIRE(folder != nullptr);
        REQUIRE(profile != nullptr);
        CHECK(std::string(folder) == c.folder);
        CHECK(std::string(profile) == c.profile);
    }
}

TEST_CASE("CallShaderc passes the tool one argument per value in the fixed order", "[render]")
{
    ShaderWorkspace w("call-args", false);
    MakeExecutable(w.StandInCompiler(), kRecordingCompiler);
    // The first include folder is expected exactly as this relative text, while the second is
    // expected as a canonical absolute path.
    const std::string include1 = "engineRoot/assets/engine/shaders/include";
    const fs::path include2 = w.Root() / "assets/engine/shaders/include";
    // Blanks, ';' and a command substitution: a shell would split it or run "touch".
    const std::string oddSource = (w.Work() / "my shaders; $(touch PWNED)/a b.vs").string();

    struct Case
    {
        const char* what;
        std::string input;
        gfx::RendererType::Enum type;
        bool isVertex, isDebug, disasm, secondInclude;
        std::vector<ShaderDefine> defines;
        // The placeholder is needed because fs::canonical fails on a path that doesn't exist, and
        // the second folder is created only once its case runs.
        std::vector<std::string> expected; // with "@2" where the second include folder goes
    };
    // Order and repeats count: HAS_DEBUG appears twice in one define list and both entries must
    // reach the tool, in the given order. Debug cases expect "--debug" before "-O 0", the others
    // "-O 3" alone. -2147483647 - 1 is the smallest 32-bit int, written so because 2147483648
    // doesn't fit that type.
    const Case cases[] = {
        {"no defines: no --define at all", "src/a.vs", gfx::RendererType::OpenGL, true, false, false, false, {},
         {"-f", "src/a.vs", "-o", "out/a", "--type", "v", "--platform", "linux", "-i", include1, "-p", "430", "--depends", "-O", "3",
          "--varyingdef", "var.def.sc"}},
        {"defines joined, negative value, debug then -O 0, disasm", "src/a.fs", gfx::RendererType::OpenGL, false, true, true, false,
         {{"HAS_DEBUG", 1}, {"SHADER_QUALITY", 3}, {"BIAS", -2}, {"HAS_DEBUG", 5}},
         {"-f", "src/a.fs", "-o", "out/a", "--type", "f", "--platform", "linux", "-i", include1, "-p", "430", "--depends", "--define",
          "HAS_DEBUG=1;SHADER_QUALITY=3;BIAS=-2;HAS_DEBUG=5", "--debug", "-O", "0", "--varyingdef", "var.def.sc", "--disasm"}},
        {"an empty profile is still passed; include folder 2 present", "src/a.vs", gfx::RendererType::Noop, true, false, false, true,
         {{"X", -2147483647 - 1}},
         {"-f", "src/a.vs", "-o", "out/a", "--type", "v", "--platform", "linux", "-i", include1, "-i", "@2", "-p", "", "--depends",
          "--define", "X=-2147483648", "-O", "3", "--varyingdef", "var.def.sc"}},
        {"OpenGL ES and an unsupported profile pass their names", "src/a.fs", gfx::RendererType::Vulkan, false, false, true, false, {},
         {"-f", "src/a.fs", "-o", "out/a", "--type", "f", "--platform", "linux", "-i", include1, "-p", "spirv15-12", "--depends", "-O",
          "3", "--varyingdef", "var.def.sc", "--disasm"}},
        {"a source path with blanks, ';' and $(...) is one argument", oddSource, gfx::RendererType::OpenGLES, true, false, false, false,
         {},
         {"-f", oddSource, "-o", "out/a", "--type", "v", "--platform", "linux", "-i", include1, "-p", "300_es", "--depends", "-O", "3",
          "--varyingdef", "var.def.sc"}},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        // Removes the folder an earlier case may have created. Without this, the cases after the
        // one with two includes would find it too and record a second "-i".
        fs::remove_all(w.Root() / "assets");
        if (c.secondInclude)
            fs::create_directories(include2);
        // A record left by the previous case must not be taken for the output of this one.
        fs::remove("args.txt");
        qxtest::LogCapture log;
        REQUIRE(BasicShaderAssetImporter::CallShaderc(c.input, "out/a", c.type, c.isVertex, c.isDebug, c.defines, "var.def.sc", c.disasm));
        std::vector<std::string> expected = c.expected;
        // The loop works on a copy, since the cases are const, and replaces the placeholder in
        // place through the reference.
        for (std::string& e : expected)
            if (e == "@2")
                e = fs::canonical(include2).string();
        CHECK(RecordedArgs() == expected);

        // The three lines: what is compiled, a title, the arguments with the define list quoted.
        std::vector<std::string> logged = expected;
        // Writing the bound as i + 1 < size keeps logged[i + 1] in range and avoids the unsigned
        // wrap of size() - 1 on an empty list. Only the logged text gains quotes, as in
        // "X=-2147483648" after --define; the recorded argument has none.
        for (size_t i = 0; i + 1 < logged.size(); ++i)
            if (logged[i] == "--define")
                logged[i + 1] = "\"" + logged[i + 1] + "\"";
        // The position of the first line anchors the other two: if it is found at 4, the title
        // must be at 5 and the arguments at 6, with nothing logged in between.
        const int compiling = log.Find("Compiling shader '" + c.input + "'...");
        CHECK(compiling >= 0);
        CHECK(log.Find("shaderc cmd:") == compiling + 1);
        CHECK(log.Find(Joined(logged)) == compiling + 2);
    }
    // A shell that ran the substitution would create the file in its own current folder, so both
    // candidate folders are checked, once after all cases.
    CHECK_FALSE(fs::exists(w.Work() / "PWNED"));
    CHECK_FALSE(fs::exists(w.Root() / "PWNED"));
}

TEST_CASE("CallShaderc is false when the tool is missing, fails, or a define name is not an identifier", "[render]")
{
    ShaderWorkspace w("call-failures", false);
    {
        // This call has to come before MakeExecutable below, while the tool is still absent.
        qxtest::LogCapture log;
        CHECK_FALSE(BasicShaderAssetImporter::CallShaderc("a.vs", "out", gfx::RendererType::OpenGL, true, false, {}, "v.def", false));
        CHECK(log.Count(LogLevel::Error) >= 1);
    }
    MakeExecutable(w.StandInCompiler(), kRecordingCompiler);
    // The same arguments succeed here, which ties the failures that follow to the exit status or
    // the define name alone.
    CHECK(BasicShaderAssetImporter::CallShaderc("a.vs", "out", gfx::RendererType::OpenGL, true, false, {}, "v.def", false));
    for (const char* status : {"1", "3", "255"})
    {
        INFO("exit status " << status);
        // The recording script reads this file on its next run and exits with the number; 255 is
        // the largest status a process can return this way.
        WriteText("exit-status", status);
        CHECK_FALSE(BasicShaderAssetImporter::CallShaderc("a.vs", "out", gfx::RendererType::OpenGL, true, false, {}, "v.def", false));
    }
    // If the file stayed, the tool would keep exiting with 255, and the calls below would return
    // false whatever the define name was.
    fs::remove("exit-status");

    // "A;B" would reach the tool as two defines, "A=B" as a define A with the value "B=1".
    for (const char* name : {"A;B", "A=B", "", "1X", "A B"})
    {
        INFO("define name '" << name << "'");
        // The calls above did start the tool and left a record, so it must go before its absence
        // can show that the tool was not run.
        fs::remove("args.txt");
        qxtest::LogCapture log;
        // A valid define comes first, so one bad name must reject the whole call instead of just
        // being dropped from the list.
        CHECK_FALSE(BasicShaderAssetImporter::CallShaderc("a.vs", "out", gfx::RendererType::OpenGL, true, false,
                                                          {{"GOOD", 1}, {name, 1}}, "v.def", false));
        CHECK_FALSE(fs::exists("args.txt"));
        // The name is quoted in the message, so even the empty one can be matched, as "Shader
        // define ''".
        CHECK(log.Count(LogLevel::Error, std::string("Shader define '") + name + "'") == 1);
    }
}
