// The packing of a warm build (every file it lists written into shared.zip with AddToArchive at
// level 9, asset entries then library entries) against Debian's zip 3.0 ("zip -r -9 -D -X") of
// the same files staged in a folder, and the whole warm build: of the build tests' project, and
// of the shipped game (a scratch copy of the repository's assets, the engine's and the UI font).
// Skipped when zip is not installed. The archive sizes are printed beside the times.

#include "BuildProjectSupport.h"
#include "ZipTestSupport.h"

#include "core/ExternalProgram.h"
#include "editor/BuildArchive.h"

#include <iostream>

namespace
{
namespace fs = std::filesystem;

// Benchmarks packing the files of the build's shared.zip (staged below work) and the whole
// build of settings.
void ComparePacking(const fs::path& work, const fs::path& build, const BuildSettings& settings)
{
    const fs::path staged = work / "staged";
    fs::remove_all(staged);
    std::vector<editor_utils::build::Asset> assets;
    std::vector<editor_utils::build::Asset> library;
    for (const editor_tests::ReadEntry& entry : editor_tests::ReadArchive(build / "shared.zip"))
    {
        const fs::path file = staged / entry.name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << entry.content;
        const bool isAsset = entry.name.starts_with("assets/");
        (isAsset ? assets : library).push_back({entry.name.substr(isAsset ? 7 : 8), file.string(), false});
    }
    const std::string ours = (work / "ours.zip").string();
    const std::string theirs = (work / "theirs.zip").string();
    ExternalProgram::RunOptions inStaged;
    inStaged.workingDirectory = staged.string();
    std::string output;
    const std::vector<std::string> zipArgs = {"-q", "-r", "-9", "-D", "-X", theirs, "."};
    if (!ExternalProgram::Run("zip", zipArgs, output, inStaged).Succeeded())
    {
        WARN("zip is not installed: the comparison is skipped");
        return;
    }

    BENCHMARK("AddToArchive of a warm build's files, level 9")
    {
        fs::remove(ours);
        return editor_utils::AddToArchive(ours, assets, 9, "assets/", {}) && editor_utils::AddToArchive(ours, library, 9, "library/", {});
    };
    BENCHMARK("zip -r -9 -D -X of the same files")
    {
        fs::remove(theirs);
        return ExternalProgram::Run("zip", zipArgs, output, inStaged).Succeeded();
    };
    BENCHMARK("The whole warm build")
    {
        return Editor::MakeBuild(&settings);
    };
    std::cout << assets.size() + library.size() << " files; AddToArchive archive: " << fs::file_size(ours)
              << " bytes; zip archive: " << fs::file_size(theirs) << " bytes\n";
}
} // namespace

TEST_CASE("A warm build's packing against zip -r -9 -D -X of its files, and the whole warm build", "[editor][!benchmark]")
{
    editor_tests::BuildProject project("build-benchmark");
    project.Start();
    const BuildSettings settings = editor_tests::Settings("bench");
    qxtest::LogCapture log;
    editor_tests::RequireBuild(settings, log);
    ComparePacking(project.folder.Path(), project.Build("bench"), settings);
}

TEST_CASE("The shipped game's warm build: packing against zip -r -9 -D -X, and the whole build", "[editor][!benchmark]")
{
    const fs::path source = fs::path(QX_TEST_DATA_DIR) / ".." / "..";
    fs::remove_all(fs::path(QX_TEST_SCRATCH_DIR) / "editor" / "build-benchmark-game");
    engine_tests::ScratchWorkingFolder folder("editor", source / "assets", "build-benchmark-game/assets");
    const fs::path root = folder.Path().parent_path();
    fs::current_path(root);
    fs::create_directories(root / "engineRoot");
    fs::copy(source / "engineRoot" / "assets", root / "engineRoot" / "assets", fs::copy_options::recursive);
    fs::create_directories(root / "fonts" / "resources" / "fonts");
    fs::copy_file(QX_TEST_UI_FONT, root / "fonts" / "resources" / "fonts" / "visitor1.ttf");
    fs::copy_file(source / "config.yaml", root / "config.yaml", fs::copy_options::overwrite_existing);
    fs::copy_file(source / "settings.yaml", root / "settings.yaml", fs::copy_options::overwrite_existing);
    engine_tests::FakeClock clock;
    engine_tests::EngineRun run({"headless=true", "onlyLuaConsoleLogs=true", std::string("toolsDir=") + QX_TEST_TOOLS_DIR,
                                 "mountAssets=[engineRoot/assets, assets, fonts]"},
                                (fs::path(QX_TEST_SCRATCH_DIR) / ".." / "VarnholtEngineExe").string());
    REQUIRE(run.Initialize());
    const std::shared_ptr<BuildSettings> settings = Editor::LoadBuildSettings("editor_only/buildSettings.asset");
    REQUIRE(settings);
    qxtest::LogCapture log;
    editor_tests::RequireBuild(*settings, log);
    ComparePacking(root, root / "GameBuilds" / "duskwarren", *settings);
    run.Terminate();
}
