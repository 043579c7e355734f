// Library paths of asset files, their checks before anything is written or deleted, the
// deletion of an asset's library folder, and tool paths.

#include "app/Engine.h"
#include "assets/AssetDatabase.h"

#include "AssetTestSupport.h"

#include <catch2/catch.hpp>

using assets_test::LogCapture;
using assets_test::RequireFileSystemStopped;
using assets_test::ScratchWorkspace;
using assets_test::WriteFile;

// The path is plain concatenation: nothing is normalised, so an empty id leaves the trailing '/'
// and a doubled slash in the asset path survives.
TEST_CASE("Library paths are the library root, the asset file path, '/' and the id", "[assets]")
{
    const AssetDatabase database{AssetDatabaseConfig()};
    LogCapture log;
    struct Case
    {
        const char* assetFilePath;
        const char* id;
        const char* expected;
    };
    // "..x" is an ordinary name, because only a whole ".." component climbs. The last row
    // therefore has to pass, while an id of ".." is refused in the next test.
    const Case cases[] = {
        {"textures/wall.png", "", "library/textures/wall.png/"},
        {"textures/wall.png", "meta", "library/textures/wall.png/meta"},
        {"a.glb", "mesh/0", "library/a.glb/mesh/0"},
        {"dir//x.png", "..x", "library/dir//x.png/..x"},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.assetFilePath, c.id);
        CHECK(database.GetLibraryPathFromId(c.assetFilePath, c.id) == c.expected);
    }
    // The handle wants a mutable database, hence the cast. It is bound to one asset file, so it
    // takes the id alone and must build the same path as the database does.
    AssetDatabase_BinaryImporterHandle handle(const_cast<AssetDatabase*>(&database), "textures/wall.png");
    CHECK(handle.GetLibraryPathFromId("meta") == "library/textures/wall.png/meta");
    CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("Library paths that would leave the asset's folder are refused with an error", "[assets]")
{
    const AssetDatabase database{AssetDatabaseConfig()};
    // Absolute paths are refused in slash, backslash and drive form. Climbing is judged by depth
    // and not by the mere presence of "..": "a/../../x.png" goes to 1, 0, then -1. "." is refused
    // too, since it names the library root and not an asset's folder.
    const std::pair<const char*, const char*> refused[] = {
        {"", ""},
        {"", "meta"},
        {"/etc/passwd", ""},
        {"\\share\\x.png", ""},
        {"C:/x.png", ""},
        {"..", ""},
        {"../x.png", "meta"},
        {"a/../../x.png", ""},
        {"a\\..\\..\\x.png", ""},
        {".", ""},
        {"x.png", ".."},
        {"x.png", "../../y"},
        {"x.png", "/tmp/y"},
    };
    for (const auto& [assetFilePath, id] : refused)
    {
        CAPTURE(assetFilePath, id);
        LogCapture log;
        CHECK(database.GetLibraryPathFromId(assetFilePath, id).empty());
        CHECK(database.GetLibrarySystemPathFromId(assetFilePath, id).empty());
        // Both calls above log their own refusal. The capture is created anew for each row, so the
        // count starts at zero.
        CHECK(log.Count(LogLevel::Error, "Refused library path") == 2);
    }
}

TEST_CASE("Deleting an asset's library folder uses the mapping library files are written through", "[assets]")
{
    // The mount sends library paths to lib_real, so the folder literally called "library" is an
    // unrelated one that must survive.
    ScratchWorkspace workspace("library_delete", "mountLibraries: [lib_real]\n");
    WriteFile("lib_real/tex/wall.png/meta", "m");
    WriteFile("lib_real/tex/wall.png/tex", "t");
    WriteFile("lib_real/tex/other.png/meta", "o");
    WriteFile("library/tex/wall.png/meta", "a folder of the same name that is not the library");
    WriteFile("precious/keep.txt", "k");
    {
        AssetDatabase database;
        REQUIRE(database.Init());
        AssetDatabase_BinaryImporterHandle handle(&database, "tex/wall.png");
        CHECK(handle.GetLibrarySystemPathFromId("meta") == "lib_real/tex/wall.png/meta");

        CHECK(database.DeleteLibraryFolder("tex/wall.png"));
        CHECK_FALSE(std::filesystem::exists("lib_real/tex/wall.png"));
        CHECK(std::filesystem::exists("lib_real/tex/other.png/meta"));
        CHECK(std::filesystem::exists("library/tex/wall.png/meta"));
        // Nothing left to delete is not a failure.
        CHECK(database.DeleteLibraryFolder("tex/never.png"));

        LogCapture log;
        // Joined to the library root, "../precious" would reach the folder holding keep.txt, and
        // "" or "." would name the whole library. Each of the six must return false and log one
        // error.
        for (const char* refused : {"", "..", "../precious", "tex/../..", "/tmp", "."})
        {
            CAPTURE(refused);
            CHECK_FALSE(database.DeleteLibraryFolder(refused));
        }
        CHECK(log.Count(LogLevel::Error, "Refused library path") == 6);
        CHECK(std::filesystem::exists("precious/keep.txt"));
        CHECK(std::filesystem::exists("lib_real/tex/other.png/meta"));
        database.Term();
    }
    // This stands outside the block so that the database is both terminated and destroyed before
    // the check.
    RequireFileSystemStopped();
}

TEST_CASE("Tool paths live under the tools folder with the platform's folder and suffix", "[assets]")
{
    REQUIRE(Engine::GetCurrentPlatform() == Platform::Linux);
    ScratchWorkspace workspace("tool_paths");
    struct Case
    {
        const char* config;
        const char* tool;
        const char* expected;
    };
    // A bare name, ".dll" or ".exe" gets the platform folder and the platform's suffix; other
    // names with a dot go straight under the tools folder, even when the dot is in a directory, as
    // in "dir.x/tool". Only the last suffix is replaced, so "a.b.exe" gives "a.b". toolsDir wins
    // over engineRootFolder and keeps its trailing slash.
    const Case cases[] = {
        {"{}", "shaderc", "engine/tools/x86_linux/shaderc"},
        {"{}", "BlenderToGlb.py", "engine/tools/BlenderToGlb.py"},
        {"{}", "foo.dll", "engine/tools/x86_linux/foo.so"},
        {"{}", "foo.exe", "engine/tools/x86_linux/foo"},
        {"{}", "a.b.exe", "engine/tools/x86_linux/a.b"},
        {"{}", "dir.x/tool", "engine/tools/dir.x/tool"},
        {"{}", "tool.", "engine/tools/x86_linux/tool."},
        {"toolsDir: /opt/tools\n", "shaderc", "/opt/tools/x86_linux/shaderc"},
        {"toolsDir: /opt/tools/\n", "shaderc", "/opt/tools//x86_linux/shaderc"},
        {"toolsDir: /opt/tools\nengineRootFolder: eng\n", "shaderc", "/opt/tools/x86_linux/shaderc"},
        {"engineRootFolder: eng\n", "shaderc", "eng/tools/x86_linux/shaderc"},
    };
    const AssetDatabase database{AssetDatabaseConfig()};
    for (const Case& c : cases)
    {
        CAPTURE(c.config, c.tool);
        // The config changes after the database was built, so GetToolPath has to consult the
        // current config on each call and not a value stored at construction.
        workspace.SetConfig(c.config);
        CHECK(database.GetToolPath(c.tool) == c.expected);
    }
}
