// Shader assets on the Noop device through the asset database: the compiler calls a load
// makes (counted by the wrapper tool), the freshness rules of the library cache, the ".d"
// parser, qualities and variants, target renderer types, the failures a shader reports, the
// shared ownership of copies, the global defines and the source importer.

#include <catch2/catch.hpp>

#include "render/BasicShaderAssetImporter.h"
#include "render/Shader.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/TextSerializer.h"

#include "ShaderAssetTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace shader_asset_test;

namespace
{
// Relative to the workspace's working folder, and mounted only when scratchEngineRoot is set.
// Tests that keep the default options still get the file written, but they load only b.asset,
// which does not include it.
const char* const kIncludePath = "engineRoot/assets/engine/shaders/include/testA.sh";

// Shader A includes testA.sh in both stages; shader B includes only the engine's common.sh.
void WriteTwoShaders(ShaderWorkspace& w, const std::string& aRest = "")
{
    WriteText(kIncludePath, "float TestScale() { return 1.0; }\n");
    // A fixed time, the same as WriteGame's default, so that a later SetTime with another value is
    // the one change a stage record can notice.
    w.SetTime(kIncludePath, 1700000000);
    w.WriteGame("a.vs", "#include \"testA.sh\"\n"
                        "void main() { gl_Position = u_modelViewProj * vec4(a_position * TestScale(), 1.0); }\n");
    w.WriteGame("a.fs", "#include \"common.sh\"\n#include \"testA.sh\"\n"
                        "void main() { o_color = vec4(TestScale()); }\n");
    w.WriteGame("b.vs", "#include \"common.sh\"\nvoid main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0); }\n");
    w.WriteGame("b.fs", "#include \"common.sh\"\nvoid main() { o_color = vec4(1.0); }\n");
    w.WriteGame("a.asset", ShaderAssetText("a.vs", "a.fs", aRest));
    w.WriteGame("b.asset", ShaderAssetText("b.vs", "b.fs"));
}

// Counts the logged compiler calls for one shader's sources. The closing dot keeps names apart:
// "a" matches game/a.vs and game/a.fs but not game/ab.vs. The log outlives Restart, so the count
// covers the whole life of the workspace.
int CallsFor(const ShaderWorkspace& w, const std::string& source)
{
    std::istringstream text(ReadText(w.Root() / "calls.log"));
    int count = 0;
    std::string line;
    while (std::getline(text, line))
        count += line.find("game/" + source + ".") != std::string::npos ? 1 : 0;
    return count;
}

// Accepts a null shader. It looks at variant 0 as selected for the Highest quality only, so tests
// with several combinations check variantsCompiled themselves.
bool HasProgram(const std::shared_ptr<Shader>& shader)
{
    return shader && gfx::isValid(shader->GetCompiledVariant(0, ShaderQuality::Highest).program);
}

// Removes a global define again when the test ends, however it ends.
struct GlobalDefineGuard
{
    explicit GlobalDefineGuard(std::string inName) : name(std::move(inName)) {}
    // Removing a name that is no longer in the list does nothing, so the guard also suits the test
    // case that removes the define itself.
    ~GlobalDefineGuard() { Shader::RemoveGlobalDefine(name); }
    std::string name;
};

// The indentation places the text under the "Shader:" key of ShaderAssetText. The list ends with
// its last item, so a test can append another "- name:" entry to it.
const char* const kDefinesXY = "  defines:\n    - name: X\n      intValue: 1\n    - name: Y\n      intValue: 2\n";
} // namespace

TEST_CASE("A first shader load compiles once per stage and combination and target renderer: the second compiles nothing", "[render]")
{
    // Both orders of the targets are tried, since the Noop device has to find its own binaries
    // whether they are built first or second.
    for (const bool noopFirst : {true, false})
    {
        INFO("Noop first: " << noopFirst);
        Device device;
        REQUIRE(device.ok);
        WorkspaceOptions options;
        options.targets = noopFirst ? std::vector{gfx::RendererType::Noop, gfx::RendererType::OpenGL}
                                    : std::vector{gfx::RendererType::OpenGL, gfx::RendererType::Noop};
        ShaderWorkspace w(noopFirst ? "count-noop-first" : "count-gl-first", options);
        w.WriteGame("q.vs", "void main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0); }\n");
        w.WriteGame("q.fs", "#include \"common.sh\"\nvoid main() { o_color = vec4(VALUE); }\n");
        w.WriteGame("q.asset", ShaderAssetText("q.vs", "q.fs",
                                               "  defines:\n    - name: VALUE\n      intValue: 1\n"
                                               "  variants:\n    - condition: Default\n    - condition: HasAlpha\n"
                                               "  shaderQualities: [Low, High]\n"));
        {
            const std::shared_ptr<Shader> shader = w.Load("q.asset");
            REQUIRE(shader);
            // 2 stages x 2 qualities x 2 variants x 2 renderer types.
            CHECK(w.Calls() == 16);
            // One entry per quality and variant, 2 x 2, not one per renderer type: the GLSL
            // binaries are built into the library, but the table holds only the running device's
            // programs.
            REQUIRE(shader->variantsCompiled.size() == 4);
            for (const ShaderVariantCompiled& entry : shader->variantsCompiled)
                CHECK(gfx::isValid(entry.program));
            CHECK(shader->GetDbgName() == "q.vs + q.fs");
        }
        const std::vector<std::string> ids = ShaderWorkspace::LibraryIds("q.asset");
        for (const char* prefix : {"noop", "glsl"})
        {
            // The number after "variant" is the position of the combination: quality position
            // times the number of variants, plus the variant. High (3) comes before Low (1)
            // although the asset lists Low first, so Low with HasAlpha is 1 * 2 + 1 = 3.
            for (const char* combination : {"_variant_0_quality_3", "_variant_1_quality_3", "_variant_2_quality_1", "_variant_3_quality_1"})
            {
                for (const char* stage : {"_vertex", "_fragment"})
                {
                    const std::string id = std::string(prefix) + combination + stage;
                    INFO(id);
                    CHECK(std::count(ids.begin(), ids.end(), id) == 1);
                    CHECK(std::count(ids.begin(), ids.end(), id + ".meta") == 1);
                    CHECK(std::count(ids.begin(), ids.end(), id + ".d") == 1);
                }
            }
        }

        // The new database has nothing loaded, so the second load has to be served from the
        // library folder. The call log is kept, and an unchanged total of 16 means no further
        // compiler run.
        w.Restart();
        const std::shared_ptr<Shader> again = w.Load("q.asset");
        CHECK(w.Calls() == 16);
        CHECK(HasProgram(again));
        CHECK(w.log.Count(LogLevel::Error) == 0);
    }
}

TEST_CASE("Freshness of cached shader stages: what rebuilds which stages", "[render]")
{
    struct Case
    {
        const char* name;
        // Text appended to a.asset before the first load; the change then starts from it.
        std::string aRestBefore;
        // Runs after Restart and before the second load, so w.database is the new, still empty
        // one.
        std::function<void(ShaderWorkspace&)> change;
        // Further compiler calls for shader A after the change: 2 means both stages, 1 a single
        // stage, 0 the cached binaries. expectedB is the same for shader B.
        int expectedA;
        int expectedB;
    };
    // A touched include rebuilds both stages of A, as both include it, while a touched a.fs
    // rebuilds the fragment stage alone. A deleted include expects 0: a file that is gone does not
    // make a cached stage stale. Global defines go into every stage, so changing or removing one
    // also rebuilds B.
    const std::vector<Case> cases = {
        {"nothing changed", kDefinesXY, [](ShaderWorkspace&) {}, 0, 0},
        {"record of version 10", kDefinesXY,
         [](ShaderWorkspace& w) {
             for (const char* stage : {"noop_variant_0_quality_0_vertex", "noop_variant_0_quality_0_fragment"})
             {
                 // Reads the valid record and writes it back with only the version changed.
                 // Sources, times and defines still match, so the version number alone must cause
                 // the rebuild of A's two stages.
                 ShaderLibraryMeta record;
                 REQUIRE(w.Record("a.asset", stage, record));
                 REQUIRE(record.importerVersion == 11);
                 record.importerVersion = 10;
                 AssetDatabase_BinaryImporterHandle handle(w.database.get(), "a.asset");
                 REQUIRE(handle.WriteLibraryMeta(&record, ShaderLibraryMeta::TypeOf(), std::string(stage) + ".meta"));
             }
         },
         2, 0},
        {"touched include", kDefinesXY, [](ShaderWorkspace& w) { w.SetTime(kIncludePath, 1700000500); }, 2, 0},
        {"deleted include", kDefinesXY, [](ShaderWorkspace&) { fs::remove(kIncludePath); }, 0, 0},
        {"touched source", kDefinesXY, [](ShaderWorkspace& w) { w.SetTime("game/a.fs", 1700000500); }, 1, 0},
        {"reordered defines", kDefinesXY,
         [](ShaderWorkspace& w) {
             // Same names and values in another order: the define list is compared without regard
             // to order, so nothing is rebuilt. WriteGame gives the asset file the same time as
             // before, here and in the next cases, which leaves the defines as the only
             // difference.
             w.WriteGame("a.asset", ShaderAssetText("a.vs", "a.fs", "  defines:\n    - name: Y\n      intValue: 2\n    - name: X\n      intValue: 1\n"));
         },
         0, 0},
        {"changed value", kDefinesXY,
         [](ShaderWorkspace& w) {
             w.WriteGame("a.asset", ShaderAssetText("a.vs", "a.fs", "  defines:\n    - name: X\n      intValue: 3\n    - name: Y\n      intValue: 2\n"));
         },
         2, 0},
        {"added define", kDefinesXY,
         [](ShaderWorkspace& w) {
             // Z with value 0 still counts as a change, although an #if reads an undefined name as
             // 0 too; #ifdef would tell them apart.
             w.WriteGame("a.asset", ShaderAssetText("a.vs", "a.fs", std::string(kDefinesXY) + "    - name: Z\n      intValue: 0\n"));
         },
         2, 0},
        {"removed define", kDefinesXY,
         [](ShaderWorkspace& w) { w.WriteGame("a.asset", ShaderAssetText("a.vs", "a.fs", "  defines:\n    - name: X\n      intValue: 1\n")); },
         2, 0},
        {"changed global define", kDefinesXY, [](ShaderWorkspace&) { Shader::AddGlobalDefine({"QX_TEST_GLOBAL", 2}); }, 2, 2},
        {"removed global define", kDefinesXY, [](ShaderWorkspace&) { Shader::RemoveGlobalDefine("QX_TEST_GLOBAL"); }, 2, 2},
    };
    for (const Case& c : cases)
    {
        INFO(c.name);
        // The global define list is shared by the whole process. The guard is set up before the
        // define is added and clears it at the end of each round, also when a REQUIRE throws, so
        // every case starts from value 1.
        GlobalDefineGuard guard("QX_TEST_GLOBAL");
        Shader::AddGlobalDefine({"QX_TEST_GLOBAL", 1});
        Device device;
        REQUIRE(device.ok);
        WorkspaceOptions options;
        options.scratchEngineRoot = true;
        // Each case uses the same folder name. The workspace constructor deletes the folder, so
        // the first loads below start without a library and make exactly two calls per shader.
        ShaderWorkspace w("fresh", options);
        WriteTwoShaders(w, c.aRestBefore);
        REQUIRE(HasProgram(w.Load("a.asset")));
        REQUIRE(HasProgram(w.Load("b.asset")));
        REQUIRE(CallsFor(w, "a") == 2);
        REQUIRE(CallsFor(w, "b") == 2);

        // The restart comes before the change: the case of the old record writes through the new
        // database, and SetTime has to clear the file times cached by the database that does the
        // next load.
        w.Restart();
        c.change(w);
        const std::shared_ptr<Shader> a = w.Load("a.asset");
        const std::shared_ptr<Shader> b = w.Load("b.asset");
        CHECK(CallsFor(w, "a") - 2 == c.expectedA);
        CHECK(CallsFor(w, "b") - 2 == c.expectedB);
        CHECK(HasProgram(a));
        CHECK(HasProgram(b));
        CHECK(w.log.Count(LogLevel::Error) == 0);
    }
}

TEST_CASE("A stage record lists its source and the includes as asset paths with their times and the full define list", "[render]")
{
    GlobalDefineGuard guard("QX_TEST_GLOBAL");
    Shader::AddGlobalDefine({"QX_TEST_GLOBAL", 7});
    Device device;
    WorkspaceOptions options;
    options.scratchEngineRoot = true;
    options.targetHasEditor = true;
    ShaderWorkspace w("record", options);
    // The variant brings a define of its own, with a negative value, to show where variant defines
    // stand in the list and that the sign is kept.
    WriteTwoShaders(w, std::string(kDefinesXY) + "  variants:\n    - condition: Default\n      defines:\n        - name: V\n          intValue: -4\n");
    std::shared_ptr<Shader> a = w.Load("a.asset");
    REQUIRE(HasProgram(a));

    ShaderLibraryMeta record;
    REQUIRE(w.Record("a.asset", "noop_variant_0_quality_0_fragment", record));
    CHECK(record.importerVersion == 11);
    // The source comes first and the includes follow in the order a.fs names them: common.sh, then
    // testA.sh. They are stored as asset paths and not as paths on disk.
    REQUIRE(record.modificationDates.size() == 3);
    CHECK(record.modificationDates[0].assetPath == "a.fs");
    CHECK(record.modificationDates[0].modificationDate == 1700000000);
    CHECK(record.modificationDates[1].assetPath == "engine/shaders/include/common.sh");
    // common.sh is a copy of the engine's file and its time is not set by the test, so only its
    // presence can be checked.
    CHECK(record.modificationDates[1].modificationDate != 0);
    CHECK(record.modificationDates[2].assetPath == "engine/shaders/include/testA.sh");
    CHECK(record.modificationDates[2].modificationDate == 1700000000);
    // The order is the shader's own defines, the global ones, the variant's, then HAS_DEBUG and
    // SHADER_QUALITY. The quality is 0 (Lowest) because the asset lists none.
    const std::vector<ShaderDefine> expected = {{"X", 1}, {"Y", 2}, {"QX_TEST_GLOBAL", 7}, {"V", -4}, {"HAS_DEBUG", 1}, {"SHADER_QUALITY", 0}};
    CHECK(record.defines == expected);
    // The compiler got the same list, in the same order.
    CHECK(ReadText(w.Root() / "calls.log").find("X=1;Y=2;QX_TEST_GLOBAL=7;V=-4;HAS_DEBUG=1;SHADER_QUALITY=0") != std::string::npos);
}

TEST_CASE("Conversion switched off: a cached binary loads without its record and a missing one fails", "[render]")
{
    Device device;
    SECTION("with a binary")
    {
        ShaderWorkspace w("conversion-off-binary");
        WriteTwoShaders(w);
        REQUIRE(HasProgram(w.Load("b.asset")));
        // SetConversion only rewrites the configuration; the database started by Restart is the
        // first to follow it.
        w.SetConversion(false);
        w.Restart();
        // The records are not read: damaged ones change nothing.
        for (const char* stage : {"noop_variant_0_quality_0_vertex.meta", "noop_variant_0_quality_0_fragment.meta"})
            WriteText(ShaderWorkspace::LibraryFolder("b.asset") / stage, "not: [a record");
        // A newer source would normally make the fragment stage stale. With conversion off no
        // freshness check is made, and the count stays at the two calls of the first load.
        w.SetTime("game/b.fs", 1800000000);
        const std::shared_ptr<Shader> b = w.Load("b.asset");
        CHECK(HasProgram(b));
        CHECK(w.Calls() == 2);
        CHECK(w.log.Count(LogLevel::Error) == 0);
    }
    SECTION("without a binary")
    {
        ShaderWorkspace w("conversion-off-none", WorkspaceOptions{.conversion = false});
        WriteTwoShaders(w);
        const std::shared_ptr<Shader> b = w.Load("b.asset");
        // The load still returns a shader object, only without programs, so callers have to check
        // the program and not just the pointer.
        REQUIRE(b);
        CHECK_FALSE(HasProgram(b));
        CHECK(w.Calls() == 0);
        // Each of the two stages reports its failed load, but the shader as a whole logs a single
        // line, which names the fragment stage.
        CHECK(w.log.Count(LogLevel::Error, "Failed to load shader 'b.asset': previous conversion failed") == 2);
        CHECK(w.log.Count(LogLevel::Error, "fs shader failed") == 1);
    }
}

TEST_CASE("forceReconvert rebuilds every stage on every load but fails every stage with conversion off", "[render]")
{
    Device device;
    SECTION("conversion allowed")
    {
        ShaderWorkspace w("force-on", WorkspaceOptions{.forceReconvert = true});
        WriteTwoShaders(w);
        CHECK(HasProgram(w.Load("b.asset")));
        w.Restart();
        CHECK(HasProgram(w.Load("b.asset")));
        // Two stages for each of the two loads; without the switch the second load would add
        // nothing.
        CHECK(w.Calls() == 4);
    }
    SECTION("conversion off")
    {
        // The first load runs with conversion on, so good binaries lie in the library. Forcing a
        // rebuild while conversion is off must then fail both stages rather than fall back to
        // those binaries.
        ShaderWorkspace w("force-off");
        WriteTwoShaders(w);
        REQUIRE(HasProgram(w.Load("b.asset")));
        w.SetConversion(false);
        w.SetForceReconvert(true);
        w.Restart();
        // Drops the lines of the first run, so the count of 2 below is one error per stage of the
        // forced load.
        w.log.Clear();
        CHECK_FALSE(HasProgram(w.Load("b.asset")));
        CHECK(w.Calls() == 2);
        CHECK(w.log.Count(LogLevel::Error, "previous conversion failed") == 2);
    }
}

TEST_CASE("A compiler that exits 0 without output fails the stage once and leaves no record", "[render]")
{
    Device device;
    ShaderWorkspace w("writes-nothing");
    WriteTwoShaders(w);
    // The wrapper still logs the call before it exits, so these fruitless runs count in Calls().
    w.SetCompilerWritesNothing(true);
    CHECK_FALSE(HasProgram(w.Load("b.asset")));
    CHECK(w.log.Count(LogLevel::Error, "Failed to convert shader 'b.asset'") == 2);
    ShaderLibraryMeta record;
    // A record left behind would make the failed stage look fresh to the next run. Without one,
    // the load after Restart compiles again.
    CHECK_FALSE(w.Record("b.asset", "noop_variant_0_quality_0_fragment", record));
    CHECK_FALSE(w.Record("b.asset", "noop_variant_0_quality_0_vertex", record));

    w.SetCompilerWritesNothing(false);
    w.Restart();
    w.log.Clear();
    CHECK(HasProgram(w.Load("b.asset")));
    // Two calls that wrote nothing and two that succeeded.
    CHECK(w.Calls() == 4);
    CHECK(w.log.Count(LogLevel::Error) == 0);
}

TEST_CASE("A stale compiler output left from an earlier build is not taken for the new one", "[render]")
{
    Device device;
    ShaderWorkspace w("stale-output");
    WriteTwoShaders(w);
    REQUIRE(HasProgram(w.Load("b.asset")));
    // The source changes, and the compiler then reports success without writing.
    w.Restart();
    // Only b.fs gets a new time, so the vertex stage stays fresh and the fragment stage must be
    // compiled again.
    w.SetTime("game/b.fs", 1700000900);
    w.SetCompilerWritesNothing(true);
    // The binary of the first build was good, so a load that picked it up would give a program
    // here. The exit code alone does not count as success; there must be new output. One error
    // follows, for the fragment stage.
    CHECK_FALSE(HasProgram(w.Load("b.asset")));
    CHECK(w.log.Count(LogLevel::Error, "Failed to convert shader 'b.asset'") == 1);
}

TEST_CASE("A cached binary the device format refuses is rebuilt", "[render]")
{
    Device device;
    ShaderWorkspace w("old-format");
    WriteTwoShaders(w);
    REQUIRE(HasProgram(w.Load("b.asset")));
    const fs::path binary = ShaderWorkspace::LibraryFolder("b.asset") / "noop_variant_0_quality_0_fragment";
    std::string bytes = ReadText(binary);
    // Makes sure that the byte changed next exists.
    REQUIRE(bytes.size() > 8);
    bytes[4] = char(0x7f); // another format version
    WriteText(binary, bytes);

    // The record was not touched and still says fresh. Only the device's refusal of the changed
    // binary can start the rebuild.
    w.Restart();
    CHECK(HasProgram(w.Load("b.asset")));
    // Two calls of the first load and one for the fragment stage; the vertex binary is still
    // accepted.
    CHECK(w.Calls() == 3);

    // With conversion off the refused binary is a failed conversion.
    WriteText(binary, bytes);
    // The rebuild replaced the damaged file, so it was written again just above. Now nothing may
    // be compiled, and the one refused stage ends in one error.
    w.SetConversion(false);
    w.Restart();
    w.log.Clear();
    CHECK_FALSE(HasProgram(w.Load("b.asset")));
    CHECK(w.log.Count(LogLevel::Error, "Failed to load shader 'b.asset': previous conversion failed") == 1);
}

TEST_CASE("The dependency file parser: the tool's files and every prefix of one and short lines", "[render]")
{
    using P = BasicShaderAssetImporter;
    SECTION("a file the tool wrote")
    {
        Device device;
        WorkspaceOptions options;
        options.scratchEngineRoot = true;
        ShaderWorkspace w("depfile");
        WriteTwoShaders(w);
        REQUIRE(HasProgram(w.Load("b.asset")));
        const std::string text = ReadText(ShaderWorkspace::LibraryFolder("b.asset") / "noop_variant_0_quality_0_fragment.d");
        const std::vector<std::string> names = P::ParseDependencyFile(text);
        // The file names the output and the source on its first line, and the parser leaves both
        // out, so common.sh is the only name.
        REQUIRE(names.size() == 1);
        CHECK(fs::path(names[0]).filename() == "common.sh");
        // Stage records keep asset paths, so a name from the compiler has to map back to the
        // mounted asset.
        CHECK(w.database->SystemPathToAssetFileName(names[0]).ends_with("engine/shaders/include/common.sh"));
        // Every prefix parses without reading past its end, into a prefix of the names.
        for (size_t n = 0; n <= text.size(); ++n)
        {
            // A view over the first n bytes, without a terminator at its end. A cut may drop a
            // name or shorten it, but must not invent one, hence the starts_with.
            const std::vector<std::string> part = P::ParseDependencyFile(std::string_view(text.data(), n));
            CHECK(part.size() <= names.size());
            for (size_t i = 0; i < part.size(); ++i)
                CHECK(names[i].starts_with(part[i]));
        }
    }
    SECTION("hand-made files")
    {
        struct Case
        {
            std::string text;
            std::vector<std::string> names;
        };
        // The first line never gives a name. Later lines lose their leading space and, except on
        // the last line, a closing space and backslash; empty results are skipped. A name counts
        // only once its line ends: " b.sh" without a newline is dropped and leaves a.sh alone. In
        // " a\" no space precedes the backslash, so it belongs to the name.
        const Case cases[] = {
            {"", {}},
            {"out : in.fs", {}},
            {"out : in.fs\n", {}},
            {"out : in.fs \\\n a.sh \\\n b.sh\n", {"a.sh", "b.sh"}},
            {"out : in.fs \\\n a.sh \\\n b.sh", {"a.sh"}},
            {"\n", {}},
            {"\n\n\n", {}},
            {"\n\\\n", {}},
            {"x\n \n \\\n\\\n", {}},
            {"x\n\n a.sh\n", {"a.sh"}},
            {"out \\\n \\\n c.sh\n", {"c.sh"}},
            // The last line has no continuation: a name ending in a backslash stays whole.
            {"out\n ab\\\n", {"ab\\"}},
            {"out : in.fs \\\n inc\\dir\\\n", {"inc\\dir\\"}},
            {"out : in.fs \\\n a b \\ \\\n c \\\n", {"a b \\", "c \\"}},
            {"out : in.fs \\\n a\\\n b\n", {"a\\", "b"}},
        };
        for (const Case& c : cases)
        {
            INFO(c.text);
            CHECK(P::ParseDependencyFile(c.text) == c.names);
        }
    }
}

TEST_CASE("Compiled qualities and variants: the entries kept and the quality each current one selects", "[render]")
{
    Device device;
    ShaderWorkspace w("qualities");
    w.WriteGame("q.vs", "void main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0); }\n");
    w.WriteGame("q.fs", "#include \"common.sh\"\nvoid main() { o_color = vec4(float(SHADER_QUALITY)); }\n");
    const std::string variants = "  variants:\n    - condition: Default\n    - condition: HasAlpha\n";

    SECTION("empty list: Lowest serves every quality")
    {
        // No shaderQualities key at all, which compiles Lowest alone: 2 stages x 2 variants make
        // the 4 calls checked below.
        w.WriteGame("q.asset", ShaderAssetText("q.vs", "q.fs", variants));
        const std::shared_ptr<Shader> s = w.Load("q.asset");
        REQUIRE(s);
        CHECK(s->GetCompiledShaderQualities() == std::vector<ShaderQuality>{ShaderQuality::Lowest});
        REQUIRE(s->variantsCompiled.size() == 2);
        // With one compiled quality there is nothing else to select, so each current quality must
        // lead to the same two entries.
        for (int q = 0; q < int(ShaderQuality::Count); ++q)
            for (int v = 0; v < 2; ++v)
                CHECK(s->GetCompiledVariant(v, ShaderQuality(q)).program.idx == s->variantsCompiled[size_t(v)].program.idx);
        CHECK(w.Calls() == 4);
    }
    SECTION("[Low, High, Low]: two compiled, 3 x V entries")
    {
        // The repeated Low is compiled once, so there are 2 stages x 2 qualities x 2 variants = 8
        // calls. The table is still sized by the list as written, 3 x 2 = 6 entries, and the two
        // at the end stay invalid.
        w.WriteGame("q.asset", ShaderAssetText("q.vs", "q.fs", variants + "  shaderQualities: [Low, High, Low]\n"));
        const std::shared_ptr<Shader> s = w.Load("q.asset");
        REQUIRE(s);
        CHECK(w.Calls() == 8);
        CHECK(s->GetCompiledShaderQualities() == std::vector<ShaderQuality>{ShaderQuality::High, ShaderQuality::Low});
        REQUIRE(s->variantsCompiled.size() == 6);
        for (size_t i = 0; i < 4; ++i)
            CHECK(gfx::isValid(s->variantsCompiled[i].program));
        for (size_t i = 4; i < 6; ++i)
        {
            CHECK_FALSE(gfx::isValid(s->variantsCompiled[i].program));
            CHECK_FALSE(gfx::isValid(s->variantsCompiled[i].vsHandle));
            CHECK_FALSE(gfx::isValid(s->variantsCompiled[i].fsHandle));
        }
        // The selected quality is the best compiled one that is not above the current one; below
        // the lowest compiled one, that lowest is taken. Medium therefore gets Low, and so does
        // Lowest.
        struct Pick
        {
            ShaderQuality current;
            size_t position; // of the selected compiled quality
        };
        const Pick picks[] = {{ShaderQuality::Highest, 0}, {ShaderQuality::High, 0}, {ShaderQuality::Medium, 1},
                              {ShaderQuality::Low, 1},     {ShaderQuality::Lowest, 1}};
        for (const Pick& p : picks)
        {
            for (int v = 0; v < 2; ++v)
            {
                INFO("current " << int(p.current) << " variant " << v);
                const ShaderVariantCompiled picked = s->GetCompiledVariant(v, p.current);
                // The table runs quality by quality with two variants each. Medium with variant 1
                // selects position 1 and so entry 1 * 2 + 1 = 3.
                const ShaderVariantCompiled& expected = s->variantsCompiled[p.position * 2 + size_t(v)];
                CHECK(picked.program.idx == expected.program.idx);
                CHECK(picked.vsHandle.idx == expected.vsHandle.idx);
                CHECK(picked.fsHandle.idx == expected.fsHandle.idx);
            }
        }
        // The index is checked against the number of variants and not the size of the table.
        // Without that check variant 2 of the first quality would land on entry 2, which is
        // variant 0 of Low.
        for (const int bad : {-1, 2})
            for (int q = 0; q < int(ShaderQuality::Count); ++q)
                CHECK_FALSE(gfx::isValid(s->GetCompiledVariant(bad, ShaderQuality(q)).program));
        // The library names the combinations by position and quality number.
        const std::vector<std::string> ids = ShaderWorkspace::LibraryIds("q.asset");
        for (const char* id : {"noop_variant_0_quality_3_fragment", "noop_variant_1_quality_3_fragment", "noop_variant_2_quality_1_fragment",
                               "noop_variant_3_quality_1_vertex"})
            CHECK(std::count(ids.begin(), ids.end(), std::string(id)) == 1);
    }
    SECTION("a failure of combination 0 leaves entries 1 to 3 under ids 1 to 3")
    {
        // The #error is reached only with quality 3 (High) and VARIANT_ID 0, which is combination
        // 0; the other three compile from the same source.
        w.WriteGame("q.fs", "#include \"common.sh\"\n"
                            "#if SHADER_QUALITY == 3 && VARIANT_ID == 0\n#error combination zero does not compile\n#endif\n"
                            "void main() { o_color = vec4(1.0); }\n");
        w.WriteGame("q.asset", ShaderAssetText("q.vs", "q.fs",
                                               "  variants:\n"
                                               "    - condition: Default\n      defines:\n        - name: VARIANT_ID\n          intValue: 0\n"
                                               "    - condition: HasAlpha\n      defines:\n        - name: VARIANT_ID\n          intValue: 1\n"
                                               "  shaderQualities: [High, Low]\n"));
        const std::shared_ptr<Shader> s = w.Load("q.asset");
        REQUIRE(s);
        REQUIRE(s->variantsCompiled.size() == 4);
        // The whole entry is invalid, including the vertex handle, although nothing in q.vs fails.
        // A combination has either all of its objects or none.
        CHECK_FALSE(gfx::isValid(s->variantsCompiled[0].program));
        CHECK_FALSE(gfx::isValid(s->variantsCompiled[0].fsHandle));
        CHECK_FALSE(gfx::isValid(s->variantsCompiled[0].vsHandle));
        // The entries after the failed one keep their positions. If the table closed the gap, the
        // lookup by quality and variant would return the wrong programs.
        for (size_t i = 1; i < 4; ++i)
            CHECK(gfx::isValid(s->variantsCompiled[i].program));
        // No fallback: the failed combination is what High selects for variant 0.
        CHECK_FALSE(gfx::isValid(s->GetCompiledVariant(0, ShaderQuality::High).program));
        CHECK(w.log.Count(LogLevel::Error, "fs shader failed") == 1);
        CHECK(w.log.Count(LogLevel::Error, "Failed to compile shader. See log for errors") == 1);
        const std::vector<std::string> ids = ShaderWorkspace::LibraryIds("q.asset");
        // The failed stage leaves no binary under its id, and the later ids are not renumbered.
        CHECK(std::count(ids.begin(), ids.end(), "noop_variant_0_quality_3_fragment") == 0);
        for (const char* id : {"noop_variant_1_quality_3_fragment", "noop_variant_2_quality_1_fragment", "noop_variant_3_quality_1_fragment"})
            CHECK(std::count(ids.begin(), ids.end(), std::string(id)) == 1);
        // Unloading keeps the table's shape, all invalid.
        s->Unload();
        // The second call finds nothing left to release and must change nothing.
        s->Unload();
        REQUIRE(s->variantsCompiled.size() == 4);
        for (const ShaderVariantCompiled& e : s->variantsCompiled)
            CHECK_FALSE(gfx::isValid(e.program));
        CHECK(s->GetDbgName() == "q.vs + q.fs");
    }
}

TEST_CASE("Shaders without programs: no importer handle and a missing stage and no running device", "[render]")
{
    SECTION("read outside the asset database: no programs, no log line")
    {
        Device device;
        qxtest::LogCapture log;
        Shader shader;
        // The text is read straight into the object, without the asset database, so there is no
        // importer to compile with. The fields are filled, and the table gets one invalid entry
        // for one quality and the single default variant.
        REQUIRE(TextSerializer::DeserializeFromString(Shader::TypeOf(), &shader,
                                                      "Shader:\n  vs: a.vs$shader\n  fs: a.fs$shader\n  shaderQualities: [High]\n"));
        CHECK(shader.shaderQualities == std::vector<ShaderQuality>{ShaderQuality::High});
        REQUIRE(shader.variantsCompiled.size() == 1);
        CHECK_FALSE(gfx::isValid(shader.GetProgram(0)));
        CHECK(log.Empty());
    }
    SECTION("a missing vs: \"no shader\"")
    {
        Device device;
        ShaderWorkspace w("no-vs");
        w.WriteGame("b.fs", "#include \"common.sh\"\nvoid main() { o_color = vec4(1.0); }\n");
        w.WriteGame("b.asset", "Shader:\n  fs: b.fs$shader\n");
        const std::shared_ptr<Shader> b = w.Load("b.asset");
        REQUIRE(b);
        CHECK(b->fs);
        CHECK_FALSE(b->vs);
        CHECK_FALSE(gfx::isValid(b->GetProgram(0)));
        CHECK(w.log.Count(LogLevel::Error, "no shader") == 1);
        // Without both stages nothing is compiled, not even the fragment source that is present.
        CHECK(w.Calls() == 0);
    }
    SECTION("no device: the library is brought up to date, no programs")
    {
        // No Device is created in this section. Compiling needs none, so both stages still reach
        // the library, and the absent programs are not reported as errors.
        ShaderWorkspace w("no-device");
        WriteTwoShaders(w);
        const std::shared_ptr<Shader> b = w.Load("b.asset");
        REQUIRE(b);
        CHECK(w.Calls() == 2);
        CHECK_FALSE(gfx::isValid(b->GetProgram(0)));
        CHECK(w.log.Count(LogLevel::Error) == 0);
    }
}

TEST_CASE("OpenInVsCode with vs unset opens only the fragment text", "[render]")
{
    Device device;
    ShaderWorkspace w("open-in-code");
    WriteText(w.Root() / "bin/code", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (w.Root() / "code-calls.txt").string() + "'\n");
    fs::permissions(w.Root() / "bin/code", fs::perms::owner_all, fs::perm_options::replace);
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The scratch folder goes in front, so the lookup finds the script before an installed editor.
    setenv("PATH", ((w.Root() / "bin").string() + ":" + oldPath).c_str(), 1);
    struct RestorePath
    {
        std::string path;
        ~RestorePath() { setenv("PATH", path.c_str(), 1); }
    } restore{oldPath};

    w.WriteGame("b.fs", "#include \"common.sh\"\nvoid main() { o_color = vec4(1.0); }\n");
    w.WriteGame("b.asset", "Shader:\n  fs: b.fs$shader\n");
    const std::shared_ptr<Shader> b = w.Load("b.asset");
    REQUIRE(b);
    b->OpenInVsCode();
    const std::string calls = ReadText(w.Root() / "code-calls.txt");
    // The whole text is compared, so a second call for a vertex file would fail here.
    CHECK(calls == "temp/shaderPreprocess.frag\n");
    CHECK(ReadText("temp/shaderPreprocess.frag").starts_with("#version 300 es\nprecision highp float;\n"));
    // The path lies in the working folder, which the workspace created empty, so the file cannot
    // be left over from an earlier run.
    CHECK_FALSE(fs::exists("temp/shaderPreprocess.vert"));
}

TEST_CASE("A copy of a shader shares its compiled objects: it still draws after the original is gone", "[render]")
{
    Device device;
    REQUIRE(device.ok);
    ShaderWorkspace w("copy");
    std::shared_ptr<Shader> loaded = w.Load("engine/shaders/blit.asset");
    REQUIRE(HasProgram(loaded));
    const uint16_t programs = LivePrograms();
    const uint16_t shaders = LiveShaders();
    // One combination of two stages: one program and two shaders. Each Live call runs a frame
    // first, so that pending destructions are counted.
    REQUIRE(programs == 1);
    REQUIRE(shaders == 2);

    // Goes through both the copy constructor and the copy assignment, then drops the copy in the
    // middle. Each step has to hand on shared ownership and not just the handle numbers.
    auto first = std::make_shared<Shader>(*loaded);
    auto copy = std::make_shared<Shader>();
    *copy = *first;
    CHECK(copy->GetProgram(0).idx == loaded->GetProgram(0).idx);
    CHECK(copy->fs == loaded->fs);
    CHECK(copy->GetDbgName() == loaded->GetDbgName());
    first.reset();
    // Gives up only this object's share: its own program becomes invalid, while the live counts
    // below must stay at 1 and 2.
    loaded->Unload();
    CHECK_FALSE(gfx::isValid(loaded->GetProgram(0)));
    CHECK(LivePrograms() == 1);
    CHECK(LiveShaders() == 2);

    gfx::VertexLayout layout;
    layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float).end();
    // Three vertices of five floats, position then texture coordinates, in the order of the
    // layout.
    const float vertices[15] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const gfx::VertexBufferHandle vb = gfx::createVertexBuffer(gfx::copy(vertices, sizeof(vertices)), layout);
    gfx::setViewRect(0, 0, 0, 64, 64);
    gfx::setVertexBuffer(0, vb);
    gfx::submit(0, copy->GetProgram(0));
    gfx::frame();
    // The Noop device draws nothing but records its frames, as Device turns recording on for it.
    // The search shows that the copy's program was accepted for a draw and not merely that its
    // handle looks valid.
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame);
    bool drawn = false;
    for (const gfx::RecordedView& view : frame->views)
        for (const gfx::RecordedDraw& draw : view.draws)
            drawn = drawn || (draw.drawn && draw.program.idx == copy->GetProgram(0).idx);
    CHECK(drawn);
    gfx::destroy(vb);

    // The last holder releases them, once.
    copy.reset();
    // loaded still exists but was unloaded, so the copy was the last holder. Both counts must now
    // reach zero.
    CHECK(LivePrograms() == 0);
    CHECK(LiveShaders() == 0);
}

TEST_CASE("Every engine shader asset loads with programs on the Noop device", "[render]")
{
    Device device;
    REQUIRE(device.ok);
    ShaderWorkspace w("engine-noop");
    for (const std::string& asset : EngineShaderAssets())
    {
        INFO(asset);
        const std::shared_ptr<Shader> shader = w.Load(asset);
        REQUIRE(shader);
        REQUIRE_FALSE(shader->variantsCompiled.empty());
        for (const ShaderVariantCompiled& entry : shader->variantsCompiled)
            CHECK(gfx::isValid(entry.program));
    }
    CHECK(w.log.Count(LogLevel::Error) == 0);
    const std::shared_ptr<Shader> mesh = w.Load("engine/shaders/mesh.asset");
    REQUIRE(mesh->variants.size() == 2);
    CHECK(mesh->variants[0].condition == ShaderVariant::Condition::Default);
    CHECK(mesh->variants[1].condition == ShaderVariant::Condition::HasAlpha);
    REQUIRE(mesh->depthOnlyShader);
    // Index 1 is the HasAlpha variant of mesh, which needs its counterpart in the depth-only
    // shader under the same index.
    CHECK(gfx::isValid(mesh->depthOnlyShader->GetProgram(1)));
    // The blit shader samples s_texColor; the ImGui one s_tex and u_imageLodEnabled.
    auto uniformNames = [](gfx::ShaderHandle handle) {
        // The call without an array returns the number of uniforms, which sizes the vector; the
        // second call fills it.
        std::vector<gfx::UniformHandle> handles(gfx::getShaderUniforms(handle));
        gfx::getShaderUniforms(handle, handles.data(), uint16_t(handles.size()));
        std::vector<std::string> names;
        for (gfx::UniformHandle u : handles)
        {
            gfx::UniformInfo info;
            gfx::getUniformInfo(u, info);
            names.emplace_back(info.name);
        }
        return names;
    };
    const std::vector<std::string> blit = uniformNames(w.Load("engine/shaders/blit.asset")->GetCompiledVariant(0).fsHandle);
    CHECK(std::count(blit.begin(), blit.end(), "s_texColor") == 1);
    const std::vector<std::string> imgui = uniformNames(w.Load("engine/shaders/imgui.asset")->GetCompiledVariant(0).fsHandle);
    CHECK(std::count(imgui.begin(), imgui.end(), "s_tex") == 1);
    CHECK(std::count(imgui.begin(), imgui.end(), "u_imageLodEnabled") == 1);
    const std::vector<std::string> meshFs = uniformNames(mesh->GetCompiledVariant(0).fsHandle);
    // These names carry the uparam_ and sparam_ prefixes that IsPublicShaderUniformName accepts.
    // The check asks only that they are present; other uniforms may be there too.
    for (const char* name : {"uparam_albedoTint", "uparam_metallicRoughnessMult", "sparam_albedoTexture", "sparam_normalTexture"})
        CHECK(std::count(meshFs.begin(), meshFs.end(), std::string(name)) == 1);
}

TEST_CASE("Public shader uniform names and the global define list", "[render]")
{
    struct Case
    {
        const char* name;
        bool isPublic;
    };
    // The prefix has to stand at the start and in lower case, but nothing needs to follow it:
    // "uparam_" alone is public, "x_uparam_tint" and "Uparam_tint" are not.
    const Case cases[] = {{"uparam_", true},          {"sparam_", true},      {"uparam_albedoTint", true}, {"sparam_albedoTexture", true},
                          {"upar", false},            {"", false},            {"u_color", false},          {"x_uparam_tint", false},
                          {"Uparam_tint", false},     {"s_sparam_", false}};
    for (const Case& c : cases)
    {
        INFO(c.name);
        CHECK(Shader::IsPublicShaderUniformName(c.name) == c.isPublic);
    }

    // The list is shared with the other tests of the process, so it is put aside here and restored
    // at the end.
    const std::vector<ShaderDefine> saved = g_globalShaderDefines;
    g_globalShaderDefines.clear();
    Shader::AddGlobalDefine({"A", 1});
    Shader::AddGlobalDefine({"B", 2});
    Shader::AddGlobalDefine({"C", 3});
    Shader::AddGlobalDefine({"B", 20});
    // Adding a name that is already there replaces its value in place, so B keeps its position and
    // no duplicate appears.
    CHECK(g_globalShaderDefines == std::vector<ShaderDefine>{{"A", 1}, {"B", 20}, {"C", 3}});
    Shader::RemoveGlobalDefine("A");
    // Removing moves the last define into the gap: A, B, C without A becomes C, B. The order of
    // the list can therefore change, which does not matter to the freshness check, as that ignores
    // order.
    CHECK(g_globalShaderDefines == std::vector<ShaderDefine>{{"C", 3}, {"B", 20}});
    Shader::RemoveGlobalDefine("missing");
    CHECK(g_globalShaderDefines.size() == 2);
    g_globalShaderDefines = saved;
}

TEST_CASE("The shader source importer: extensions - objects - registration", "[render]")
{
    BasicShaderAssetImporter importer;
    CHECK(importer.GetListOfAcceptableFileExtentions() == std::vector<std::string>{"vs", "fs", "sh"});
    CHECK(importer.GetMetaType() == nullptr);
    struct Case
    {
        const char* path;
        ReflectedTypeBase* type;
        const char* id;
    };
    const Case cases[] = {{"a/b.vs", VertexShader::TypeOf(), "shader"},
                          {"a/b.fs", PixelShader::TypeOf(), "shader"},
                          {"a/inc.sh", ShaderInclude::TypeOf(), "shaderInclude"},
                          {"a/b.vsh", nullptr, nullptr},
                          {"a/b.VS", nullptr, nullptr}};
    for (const Case& c : cases)
    {
        INFO(c.path);
        // The handle has no database; listing the objects needs only the path, and for a path with
        // another extension ImportAll does too.
        AssetDatabase_BinaryImporterHandle handle(nullptr, c.path);
        std::vector<AssetImporter::ObjectInfo> infos;
        importer.GetListOfObjectInfos(infos, handle);
        if (!c.type)
        {
            CHECK(infos.empty());
            // A file the importer does not know is not a failure: it lists no objects and still
            // reports success. Extensions are matched exactly, so .vsh and .VS both end here.
            CHECK(importer.ImportAll(handle));
            continue;
        }
        REQUIRE(infos.size() == 1);
        CHECK(infos[0].type == c.type);
        CHECK(infos[0].localId == c.id);
    }

    // Static registration order of the shader types.
    const std::vector<ReflectedTypeBase*>& registered = GameLibraryStaticStorage::Get().registeredTypes;
    // The types must appear in this relative order, with others allowed in between. The types
    // Shader is built from come first and Shader itself last.
    const ReflectedTypeBase* order[] = {GetReflectedType<ShaderVariant::Condition>(), AssetWithModificationDate::TypeOf(), ShaderDefine::TypeOf(),
                                        ShaderVariant::TypeOf(), ShaderLibraryMeta::TypeOf(), ShaderInclude::TypeOf(),
                                        VertexShader::TypeOf(), PixelShader::TypeOf(), Shader::TypeOf()};
    // Starts below index 0, so the first type may stand at the very front. The check is strict,
    // each type after the one before it.
    ptrdiff_t previous = -1;
    for (const ReflectedTypeBase* type : order)
    {
        INFO(type->GetName());
        const auto it = std::find(registered.begin(), registered.end(), type);
        REQUIRE(it != registered.end());
        CHECK(it - registered.begin() > previous);
        previous = it - registered.begin();
    }
}

TEST_CASE("A shader's text form: the keys in order and nothing of the compiled state", "[render]")
{
    Shader shader;
    shader.shaderQualities = {ShaderQuality::High};
    shader.defines = {{"X", -3}};
    shader.wireframe = true;
    shader.isAlphaBlending = true;
    const std::string text = TextSerializer::SerializeToString(Shader::TypeOf(), &shader, nullptr);
    INFO(text);
    size_t previous = 0;
    for (const char* key : {"depthOnlyShader", "fs", "vs", "isAlphaBlending", "disableCulling", "defaultParameters", "defines",
                            "variants", "shaderQualities"})
    {
        // The line break and the two spaces tie the search to keys directly under "Shader:", so
        // that a deeper key or a value with the same text is not found.
        const size_t at = text.find(std::string("\n  ") + key + ":");
        CHECK(at != std::string::npos);
        CHECK(at >= previous);
        previous = at;
    }
    // wireframe was set to true above and is still not written: it is state of the running engine
    // and not part of the asset.
    CHECK(text.find("wireframe") == std::string::npos);
    CHECK(text.find("variantsCompiled") == std::string::npos);
    CHECK(text.find("isWireframe") == std::string::npos);

    Shader back;
    REQUIRE(TextSerializer::DeserializeFromString(Shader::TypeOf(), &back, text));
    CHECK(back.defines == shader.defines);
    CHECK(back.isAlphaBlending);
    CHECK_FALSE(back.wireframe);
    CHECK(back.shaderQualities == shader.shaderQualities);
    // No variants were set on the original, yet the shader read back has one Default variant, so
    // there is an entry for variant 0.
    REQUIRE(back.variants.size() == 1);
    CHECK(back.variants[0].condition == ShaderVariant::Condition::Default);
}

TEST_CASE("Editing an include reloads the shaders that use it in place and only those", "[render]")
{
    Device device;
    REQUIRE(device.ok);
    WorkspaceOptions options;
    options.scratchEngineRoot = true;
    ShaderWorkspace w("hot-reload", options);
    WriteTwoShaders(w);
    const std::shared_ptr<Shader> a = w.Load("a.asset");
    const std::shared_ptr<Shader> b = w.Load("b.asset");
    REQUIRE(HasProgram(a));
    REQUIRE(HasProgram(b));
    REQUIRE(LivePrograms() == 2);
    // The handle number of B, kept to show later that its program was not made again.
    const uint16_t bProgram = b->GetProgram(0).idx;

    WriteText(kIncludePath, "float TestScale() { return 2.0; }\n");
    // SetTime also clears the cached file times. Without that the database could compare the
    // record with the old time and keep A as it is.
    w.SetTime(kIncludePath, 1700000700);
    // The include is not loaded as a shader itself; naming it has to reach the shaders that depend
    // on it. A compiles both stages again, from 2 calls to 4, and B none.
    w.database->ReDeserialize(std::string_view("engine/shaders/include/testA.sh"));
    CHECK(CallsFor(w, "a") == 4);
    CHECK(CallsFor(w, "b") == 2);
    // a is the pointer from before the edit. The reload fills the same object, so holders need not
    // load the shader again.
    CHECK(HasProgram(a));
    CHECK(b->GetProgram(0).idx == bProgram);
    // The old programs of A went with the reload.
    CHECK(LivePrograms() == 2);
    // Two shaders of two stages each. A higher count would mean that the old stages of A are still
    // alive.
    CHECK(LiveShaders() == 4);
    CHECK(w.log.Count(LogLevel::Error) == 0);

    // Editing a stage source reloads its shader too.
    w.WriteGame("b.fs", "#include \"common.sh\"\nvoid main() { o_color = vec4(0.5); }\n", 1700000800);
    w.database->ReDeserialize(std::string_view("b.fs"));
    // Only the fragment stage is compiled again, 2 + 1 calls; the vertex stage comes from the
    // library.
    CHECK(CallsFor(w, "b") == 3);
    CHECK(HasProgram(b));
    CHECK(LivePrograms() == 2);
}
