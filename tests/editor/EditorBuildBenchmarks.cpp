// The packing of a warm build of the build tests' project (every file it lists written into
// shared.zip with AddToArchive at level 9, asset entries then library entries) against
// Debian's zip 3.0 ("zip -r -9 -D -X") of the same files staged in a folder, and the whole
// warm build. Skipped when zip is not installed. The archive sizes are printed beside the times.

#include "BuildProjectSupport.h"
#include "ZipTestSupport.h"

#include "core/ExternalProgram.h"
#include "editor/BuildArchive.h"

#include <iostream>

namespace fs = std::filesystem;

TEST_CASE("A warm build's packing against zip -r -9 -D -X of its files, and the whole warm build", "[editor][!benchmark]")
{
    editor_tests::BuildProject project("build-benchmark");
    project.Start();
    const BuildSettings settings = editor_tests::Settings("bench");
    qxtest::LogCapture log;
    editor_tests::RequireBuild(settings, log);

    // The build's files staged in a folder as the archive names them.
    const fs::path staged = project.folder.Path() / "staged";
    std::vector<editor_utils::build::Asset> assets;
    std::vector<editor_utils::build::Asset> library;
    for (const editor_tests::ReadEntry& entry : editor_tests::ReadArchive(project.Build("bench") / "shared.zip"))
    {
        const fs::path file = staged / entry.name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << entry.content;
        const bool isAsset = entry.name.starts_with("assets/");
        (isAsset ? assets : library).push_back({entry.name.substr(isAsset ? 7 : 8), file.string(), false});
    }
    const std::string ours = (project.folder.Path() / "ours.zip").string();
    const std::string theirs = (project.folder.Path() / "theirs.zip").string();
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
