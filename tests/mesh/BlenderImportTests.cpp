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
