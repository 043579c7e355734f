// Path mapping between asset file paths, mounted paths and real paths.

#include "assets/AssetDatabase.h"

#include "AssetTestSupport.h"

#include <catch2/catch.hpp>

using assets_test::RequireFileSystemStopped;
using assets_test::ScratchWorkspace;
using assets_test::WriteFile;

// Checks how a database turns asset, temp and library names into real paths and system paths back
// into names. Each workspace writes its files before Init, because a mounted file that exists
// decides the answer; otherwise a path recorded for a new asset, a build's library folder or a
// default prefix does. The mounts belong to the process-wide PhysicsFS state, so each started
// database is ended with Term before the test requires the file system to be stopped.
TEST_CASE("Asset, temp and library files map to the real paths that provide them", "[assets]")
{
    ScratchWorkspace workspace("mapping", "mountAssets: [game/assets]\n"
                                          "mountData: [data]\n"
                                          "mountLibraries: [lib_real]\n");
    WriteFile("game/assets/a.asset", "a");
    WriteFile("game/assets/levels/l.asset", "l");
    WriteFile("data/assets/fromData.asset", "d");
    WriteFile("lib_real/tex/wall.png/meta", "m");
    {
        AssetDatabase database;
        REQUIRE(database.Init());

        struct Case
        {
            std::string mapped;
            const char* expected;
        };
        // The paths are worked out while this array is built, before any is recorded below; that
        // is why "b.asset" still gets the default "assets/" prefix.
        const Case cases[] = {
            {database.AssetFilePathToSystemPath("a.asset"), "game/assets/a.asset"},
            {database.AssetFilePathToSystemPath("levels/l.asset"), "game/assets/levels/l.asset"},
            {database.AssetFilePathToSystemPath("b.asset"), "assets/b.asset"},
            // A folder mounted at the root holds its assets below "assets/" itself.
            {database.AssetFilePathToSystemPath("fromData.asset"), "data/assets/fromData.asset"},
            // The temp folder is never mounted.
            {database.TempFilePathToSystemPath("x.glb"), "temp/x.glb"},
            {database.LibraryFilePathToSystemPath("tex/wall.png/meta"), "lib_real/tex/wall.png/meta"},
            {database.LibraryFilePathToSystemPath("tex/new.png/meta"), "library/tex/new.png/meta"},
        };
        for (const Case& c : cases)
            CHECK(c.mapped == c.expected);

        // A new asset goes where it was recorded to go, until the file exists in a mount.
        database.SetNonExistingAssetSystemPath("b.asset", "/home/user/picked/b.asset");
        CHECK(database.AssetFilePathToSystemPath("b.asset") == "/home/user/picked/b.asset");
        database.SetNonExistingAssetSystemPath("b.asset", "elsewhere/b.asset");
        // A second recording for the same asset replaces the first.
        CHECK(database.AssetFilePathToSystemPath("b.asset") == "elsewhere/b.asset");
        database.SetNonExistingAssetSystemPath("a.asset", "ignored/a.asset");
        // The file exists in a mount, so the recorded path has no effect.
        CHECK(database.AssetFilePathToSystemPath("a.asset") == "game/assets/a.asset");
        database.Term();
    }
    RequireFileSystemStopped();
}

TEST_CASE("A build's library folder is the fallback of library files that do not exist yet", "[assets]")
{
    ScratchWorkspace workspace("mapping_build");
    // With or without the closing slash, the result must have exactly one separator after
    // "library".
    for (const char* overridePath : {"out/library", "out/library/"})
    {
        CAPTURE(overridePath);
        AssetDatabaseConfig config;
        // The constructor takes the configuration, so the folder has to be set before the database
        // is made.
        config.overrideMountLibraryPathForBuild = overridePath;
        AssetDatabase database(config);
        REQUIRE(database.Init());
        CHECK(database.LibraryFilePathToSystemPath("tex/a.png/meta") == "out/library/tex/a.png/meta");
        database.Term();
    }
    RequireFileSystemStopped();
}

TEST_CASE("System paths map back to names relative to their mount at a separator boundary", "[assets]")
{
    ScratchWorkspace workspace("mapping_back", "mountAssets: [game/assets, other/]\n");
    WriteFile("game/assets/levels/l.asset", "l");
    // A bare prefix comparison would cut "game/assets" from this path and leave "2/x.asset".
    WriteFile("game/assets2/x.asset", "x");
    WriteFile("other/o.asset", "o");
    {
        AssetDatabase database;
        REQUIRE(database.Init());
        // Both kinds of slash end the mount's name, and those in the remainder are kept as they
        // are. The mount itself gives an empty name, while a path outside the mounts comes back
        // unchanged.
        const std::pair<const char*, const char*> cases[] = {
            {"game/assets/levels/l.asset", "levels/l.asset"},
            {"game/assets\\levels\\l.asset", "levels\\l.asset"},
            {"game/assets", ""},
            // Not inside game/assets, although the text starts with it.
            {"game/assets2/x.asset", "game/assets2/x.asset"},
            {"other/o.asset", "o.asset"},
            {"elsewhere/z.asset", "elsewhere/z.asset"},
            {"", ""},
        };
        for (const auto& [systemPath, expected] : cases)
        {
            CAPTURE(systemPath);
            CHECK(database.SystemPathToAssetFileName(systemPath) == expected);
        }
        database.Term();
    }
    RequireFileSystemStopped();
    // Without a file system nothing is mounted, so nothing maps.
    const AssetDatabase idle{AssetDatabaseConfig()};
    // The file is still on disk and the same path mapped to "levels/l.asset" above, so the answer
    // depends on the mounts alone.
    CHECK(idle.SystemPathToAssetFileName("game/assets/levels/l.asset") == "game/assets/levels/l.asset");
    CHECK(idle.AssetFilePathToSystemPath("a.asset") == "assets/a.asset");
}
