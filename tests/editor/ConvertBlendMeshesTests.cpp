// ConvertAllBlendMeshes with the model importer's stand-in Blender: every Blender file of the
// assets folder is converted again, into the assets folder, and no other file is imported.

#include "EditorTestSupport.h"

#include "mesh/ModelImportTestSupport.h"

using namespace editor_tests;

TEST_CASE("ConvertAllBlendMeshes converts every Blender file again and nothing else", "[editor]")
{
    model_tests::FakeBlender blender;
    gltf_tests::ModelBuilder made;
    model_tests::TriangleModel(made, "FromBlender");
    blender.Succeed(made);
    gltf_tests::ModelBuilder crate;
    model_tests::TriangleModel(crate, "Crate");

    EditorRun e("convert-blend", {"assetConvertionEnabled=true", std::string("toolsDir=") + QX_TEST_TOOLS_DIR});
    e.folder.WriteFile("game/models/ship.blend", "BLENDER-v304 (a stand-in reads nothing)");
    crate.Write((e.folder.Path() / "game/models/crate.glb").string(), true);
    e.StartWithScene();
    qxtest::LogCapture log;

    e.editor().ConvertAllBlendMeshes();
    std::vector<model_tests::FakeBlender::Run> runs = blender.Runs();
    REQUIRE(runs.size() == 1);
    REQUIRE(runs[0].args.size() == 4);
    CHECK(runs[0].args[1] == fs::absolute(e.folder.Path() / "game/models/ship.blend").string());
    // Converted into the assets folder, beside the source.
    CHECK(runs[0].out == fs::absolute(e.folder.Path() / "game/models/ship.glb").string());
    CHECK(fs::exists(e.folder.Path() / "game/models/ship.glb"));
    CHECK(log.Count(LogLevel::Info, "Converted mesh") == 1);
    CHECK(log.Contains("ship.blend"));
    CHECK_FALSE(log.Contains("crate.glb"));

    // A second run converts again although the library is current.
    e.editor().ConvertAllBlendMeshes();
    CHECK(blender.Runs().size() == 2);
    CHECK(log.Count(LogLevel::Info, "Converted mesh") == 2);
    // The engine's own database goes on working.
    CHECK(e.database().Load<Scene>("levels/a.asset"));
}
