// Blender sources: the command line and environment Blender is run with (a stand-in "blender"
// on PATH records them and copies a prepared GLB to the output, or fails), the fallbacks of a
// failed or disallowed conversion, and, when Blender itself is installed, a real conversion of
// a saved cube scene (CTest entry "import-blender", skipped without Blender).

#include "ModelImportTestSupport.h"

#include "core/ExternalProgram.h"

#include <cstdlib>
#include <fstream>
#include <map>

using namespace model_tests;

namespace
{
/// A stand-in "blender" first on PATH while it lives. It appends its arguments and the two
/// converter variables to a record, then copies the prepared GLB (when there is one) to the
/// output file and exits 0, or exits 1.
class FakeBlender
{
public:
    FakeBlender()
        : m_folder(fs::path(QX_TEST_SCRATCH_DIR) / "model_fake_blender")
    {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        const fs::path script = m_folder / "blender";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "record='"
                              << RecordPath().string() << "'\nresult='" << ResultPath().string()
                              << "'\n"
                                 "for a in \"$@\"; do printf 'ARG %s\\n' \"$a\" >> \"$record\"; done\n"
                                 "printf 'DEFORM %s\\n' \"$QUORVEX_BLENDER_EXPORTER_ANIMATIONS_DEFORM_BONES_ONLY\" >> \"$record\"\n"
                                 "printf 'OUT %s\\n' \"$QUORVEX_BLENDER_EXPORTER_OUTPUT_FILE\" >> \"$record\"\n"
                                 "[ -f \"$result\" ] || exit 1\n"
                                 "mkdir -p \"$(dirname \"$QUORVEX_BLENDER_EXPORTER_OUTPUT_FILE\")\" || exit 1\n"
                                 "cp \"$result\" \"$QUORVEX_BLENDER_EXPORTER_OUTPUT_FILE\" || exit 1\n";
        fs::permissions(script, fs::perms::owner_all, fs::perm_options::add);
        const char* path = std::getenv("PATH");
        m_savedPath = path ? path : "";
        setenv("PATH", (m_folder.string() + ":" + m_savedPath).c_str(), 1);
    }
    ~FakeBlender() { setenv("PATH", m_savedPath.c_str(), 1); }
    FakeBlender(const FakeBlender&) = delete;
    FakeBlender& operator=(const FakeBlender&) = delete;

    /// Blender "succeeds" with this model from now on.
    void Succeed(gltf_tests::ModelBuilder& builder) { builder.Write(ResultPath().string(), true); }

    /// What the runs recorded: each argument, then the two variables, per run.
    struct Run
    {
        std::vector<std::string> args;
        std::string deform;
        std::string out;
    };
    std::vector<Run> Runs() const
    {
        std::vector<Run> runs(1);
        std::ifstream in(RecordPath());
        for (std::string line; std::getline(in, line);)
        {
            const size_t blank = line.find(' ');
            const std::string key = line.substr(0, blank), value = blank == std::string::npos ? "" : line.substr(blank + 1);
            if (key == "ARG")
                runs.back().args.push_back(value);
            else if (key == "DEFORM")
                runs.back().deform = value;
            else if (key == "OUT")
            {
                runs.back().out = value;
                runs.emplace_back();
            }
        }
        runs.pop_back();
        return runs;
    }

private:
    fs::path RecordPath() const { return m_folder / "record.txt"; }
    fs::path ResultPath() const { return m_folder / "result.glb"; }
    fs::path m_folder;
    std::string m_savedPath;
};

/// The model Blender (or the file beside the source) yields: one mesh named meshName.
gltf_tests::ModelBuilder Model(const std::string& meshName)
{
    gltf_tests::ModelBuilder b;
    TriangleModel(b, meshName);
    return b;
}
} // namespace

TEST_CASE("Blender sources: Blender gets one argument per path and the settings in its own environment", "[import]")
{
    FakeBlender blender;
    // Blanks, a double quote, a dollar sign and backquotes in the folder, a blank in the file name.
    Project p("model blender \"q\" $HOME `id`");
    p.WriteText("my model.blend", "BLENDER-v304 (a stand-in reads nothing)");
    gltf_tests::ModelBuilder made = Model("FromBlender");
    blender.Succeed(made);

    const std::shared_ptr<FullMeshAsset> asset = p.Load("my model.blend");
    REQUIRE(asset);
    REQUIRE(asset->meshes.size() == 1);
    CHECK(asset->meshes[0]->name == "FromBlender");
    CHECK(p.Conversions() == 1);

    const std::vector<FakeBlender::Run> runs = blender.Runs();
    REQUIRE(runs.size() == 1);
    REQUIRE(runs[0].args.size() == 4);
    CHECK(runs[0].args[0] == "-b");
    CHECK(runs[0].args[1] == fs::absolute(p.database->AssetFilePathToSystemPath("my model.blend")).string());
    CHECK(runs[0].args[1].find("/model blender \"q\" $HOME `id`/game/my model.blend") != std::string::npos);
    CHECK(runs[0].args[2] == "--python");
    CHECK(runs[0].args[3] == fs::absolute(std::string(QX_TEST_TOOLS_DIR) + "/BlenderToGlb.py").string());
    CHECK(fs::exists(runs[0].args[3]));
    CHECK(runs[0].deform == "True");
    // The temporary output, made absolute.
    CHECK(runs[0].out == fs::absolute(p.database->TempFilePathToSystemPath("blenderToGlb.glb")).string());
    CHECK(runs[0].out.front() == '/');
    // The engine's own environment is left alone.
    CHECK(std::getenv("QUORVEX_BLENDER_EXPORTER_OUTPUT_FILE") == nullptr);
    CHECK(std::getenv("QUORVEX_BLENDER_EXPORTER_ANIMATIONS_DEFORM_BONES_ONLY") == nullptr);

    // The flag follows the import settings; a relative output reaches Blender absolute.
    ModelMeta meta;
    meta.animations.deformBonesOnly = false;
    AssetDatabase_BinaryImporterHandle handle(p.database.get(), "my model.blend");
    CHECK(MeshAssetImporter::ConvertBlendToGlb(handle, "game/my model.blend", "temp/out $x.glb", meta));
    const std::vector<FakeBlender::Run> after = blender.Runs();
    REQUIRE(after.size() == 2);
    CHECK(after[1].deform == "False");
    CHECK(after[1].out == (fs::current_path() / "temp/out $x.glb").string());
    CHECK(after[1].args[1] == (fs::current_path() / "game/my model.blend").string());
    CHECK(fs::exists("temp/out $x.glb"));
}

TEST_CASE("Blender sources: a failed conversion reads the GLB beside the source unless conversions go into the asset folder",
          "[import]")
{
    FakeBlender blender;
    Project p("model_blender_fallback");
    p.WriteText("ship.blend", "BLENDER-v304");
    gltf_tests::ModelBuilder beside = Model("Beside");
    p.WriteModel("ship.glb", beside);
    const std::string besidePath = p.database->AssetFilePathToSystemPath("ship.glb");

    SECTION("Blender fails: the GLB beside the source is read")
    {
        const std::shared_ptr<FullMeshAsset> asset = p.Load("ship.blend");
        REQUIRE(asset);
        REQUIRE(asset->meshes.size() == 1);
        CHECK(asset->meshes[0]->name == "Beside");
        CHECK(blender.Runs().size() == 1);
        CHECK(p.log.Count(LogLevel::Error, "Failed to Convert Blend to Glb") == 1);
        CHECK(p.log.CountExact("Will try to load glb file at '" + besidePath + "' instead") == 1);
    }
    SECTION("Blender fails with conversions into the asset folder: the import fails")
    {
        AssetDatabaseConfig config;
        config.convertBlendFilesToAssetFolder = true;
        p.Restart(config);
        CHECK(p.Load("ship.blend") == nullptr);
        CHECK(p.log.Count(LogLevel::Error, "Failed to Convert Blend to Glb") == 1);
        CHECK(p.log.Count(LogLevel::Warning, "Will try to load glb file") == 0);
        CHECK_FALSE(fs::exists("library/ship.blend/meta"));
    }
    SECTION("Blender succeeds with conversions into the asset folder: it writes the GLB beside the source")
    {
        AssetDatabaseConfig config;
        config.convertBlendFilesToAssetFolder = true;
        p.Restart(config);
        gltf_tests::ModelBuilder made = Model("FromBlender");
        blender.Succeed(made);
        const std::shared_ptr<FullMeshAsset> asset = p.Load("ship.blend");
        REQUIRE(asset);
        CHECK(asset->meshes[0]->name == "FromBlender");
        REQUIRE(blender.Runs().size() == 1);
        CHECK(blender.Runs()[0].out == fs::absolute(besidePath).string());
    }
    SECTION("Blender conversion disallowed: Blender is not run and the GLB beside the source is read")
    {
        AssetDatabaseConfig config;
        config.allowBlendFilesConversion = false;
        p.Restart(config);
        gltf_tests::ModelBuilder made = Model("FromBlender");
        blender.Succeed(made);
        const std::shared_ptr<FullMeshAsset> asset = p.Load("ship.blend");
        REQUIRE(asset);
        CHECK(asset->meshes[0]->name == "Beside");
        CHECK(blender.Runs().empty());
        CHECK(p.log.CountExact("Conversion from blend files is not allowed in config. Will try to load glb file at '" + besidePath +
                               "' instead") == 1);
    }
}

TEST_CASE("Blender sources: Blender saves its cube scene and the model importer converts it", "[import-blender]")
{
    Project p("model_real_blender");
    // Blender's factory start-up scene holds a cube (mesh "Cube"), a camera and a light.
    const std::string target = (fs::current_path() / "game" / "cube scene.blend").string();
    REQUIRE(ExternalProgram::CallApp("blender", {"-b", "--factory-startup", "--python-expr",
                                                 "import bpy, sys\nbpy.ops.wm.save_as_mainfile(filepath=sys.argv[-1])\n", "--", target}));
    REQUIRE(fs::exists(target));
    p.SetTime("cube scene.blend", 1700000000);

    const std::shared_ptr<FullMeshAsset> asset = p.Load("cube scene.blend");
    REQUIRE(asset);
    REQUIRE(asset->meshes.size() == 1);
    CHECK(asset->meshes[0]->name == "Cube");
    CHECK(p.log.Count(LogLevel::Error, "Failed to Convert Blend to Glb") == 0);
    // A cube of edge 2 around the origin.
    CHECK(asset->meshes[0]->aabb.max.x == Approx(1.0f));
    CHECK(asset->meshes[0]->aabb.min.y == Approx(-1.0f));
}
