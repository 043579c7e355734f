// The virtual file system: start-up mounting and its lookup order, single mounts of folders,
// archives and memory images, the shared file system of several databases, scene archives,
// and the reads through it.

#include "assets/AssetDatabase.h"
#include "assets/AssetDatabase_AssetChangeListenerSystem.h"

#include "AssetTestSupport.h"

#include <catch2/catch.hpp>

#include <algorithm>

using assets_test::LogCapture;
using assets_test::ReadText;
using assets_test::RequireFileSystemStopped;
using assets_test::ScratchWorkspace;
using assets_test::SearchPath;
using assets_test::WriteFile;
using assets_test::WriteZip;

namespace
{
// Compares the whole text, so an entry has to be spelled exactly as it was mounted, including
// upper and lower case.
bool InSearchPath(std::string_view entry)
{
    // Kept in a local so that both iterators come from the same vector.
    const std::vector<std::string> path = SearchPath();
    return std::find(path.begin(), path.end(), entry) != path.end();
}
} // namespace

TEST_CASE("Mount builds the search path in its fixed order", "[assets]")
{
    // Two entries per list are needed to show that the later entry of a list is searched before
    // the earlier one.
    ScratchWorkspace workspace("vfs_order", "mountAssets: [a1, a2]\n"
                                            "mountData: [data.zip, data2]\n"
                                            "mountLibraries: [lib1, lib2]\n");
    // Every file name below is held by the layers named in its content; the lookup must
    // return the one searched first.
    WriteFile("a1/probe.txt", "a1");
    WriteFile("a2/probe.txt", "a2");
    WriteFile("a1/embeddedVsFolder.txt", "a1");
    WriteFile("a2/dataVsAssets.txt", "a2");
    // A data archive carries both trees, so its names start with assets/ or library/. Files in the
    // assets and library folders are written without that prefix: lib1/probe.txt is looked up as
    // library/probe.txt.
    WriteZip("data.zip", {{"assets/dataVsAssets.txt", "data.zip"},
                          {"assets/dataOrder.txt", "data.zip"},
                          {"library/probe.txt", "data.zip"},
                          {"library/libVsData.txt", "data.zip"},
                          {"library/dataVsEmbedded.txt", "data.zip"}});
    WriteFile("data2/assets/dataOrder.txt", "data2");
    WriteFile("lib1/probe.txt", "lib1");
    WriteFile("lib2/probe.txt", "lib2");
    WriteFile("lib1/libVsData.txt", "lib1");
    WriteZip("embedded_assets.zip", {{"probe.txt", "embedded assets"},
                                     {"embeddedVsFolder.txt", "embedded assets"},
                                     {"onlyEmbedded.txt", "embedded assets"}});
    WriteZip("embedded_library.zip", {{"probe.txt", "embedded library"}, {"dataVsEmbedded.txt", "embedded library"}});
    // The images are read outside the inner block, so their bytes outlive the database that mounts
    // them.
    const std::vector<uint8_t> embeddedAssets = assets_test::ReadFileBytes("embedded_assets.zip");
    const std::vector<uint8_t> embeddedLibrary = assets_test::ReadFileBytes("embedded_library.zip");
    REQUIRE(!embeddedAssets.empty());

    {
        // The listener is created before the database so that it is already there when Mount hands
        // over the folders to watch.
        AssetDatabase_AssetChangeListenerSystem listener;
        AssetDatabase database;
        REQUIRE(database.Mount(embeddedAssets.data(), embeddedAssets.size(), embeddedLibrary.data(),
                               embeddedLibrary.size()));

        // Each configured list appears in reverse. The embedded library comes after the data
        // entries but before the assets folders, and the embedded assets come last, so they serve
        // only names that no other layer holds.
        CHECK(SearchPath() == std::vector<std::string>{"lib2", "lib1", "data2", "data.zip", "embedded_library", "a2",
                                                       "a1", "embedded_assets"});
        // For example, library/dataVsEmbedded.txt is in data.zip and in the embedded library;
        // data.zip is the fourth entry of the search path and the embedded library the fifth, so
        // data.zip answers.
        const std::pair<const char*, const char*> lookups[] = {
            {"assets/probe.txt", "a2"},
            {"assets/embeddedVsFolder.txt", "a1"},
            {"assets/onlyEmbedded.txt", "embedded assets"},
            {"assets/dataVsAssets.txt", "data.zip"},
            {"assets/dataOrder.txt", "data2"},
            {"library/probe.txt", "lib2"},
            {"library/libVsData.txt", "lib1"},
            {"library/dataVsEmbedded.txt", "data.zip"},
        };
        for (const auto& [path, expected] : lookups)
        {
            // Adds the path to a failure message, since every lookup shares the same check.
            CAPTURE(path);
            CHECK(ReadText(database, path) == expected);
        }
        // Only the assets folders are handed to the change listener.
        CHECK(listener.GetDirsToWatch() == std::vector<std::string>{"a1", "a2"});
        database.Term();
    }
    // Checked after the block, when the database has been both terminated and destroyed.
    RequireFileSystemStopped();
}

TEST_CASE("Mount with no configuration mounts nothing and creates the temp folder", "[assets]")
{
    ScratchWorkspace workspace("vfs_empty");
    {
        AssetDatabase database;
        LogCapture log;
        REQUIRE(database.Init());
        CHECK(SearchPath().empty());
        CHECK(std::filesystem::is_directory("temp"));
        CHECK(log.Count(LogLevel::Info, "temp dir created (or already exists)") == 1);
        CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
        database.Term();
    }
    RequireFileSystemStopped();

    workspace.SetConfig("createTempFolder: false\n");
    // The first run left this folder behind; without removing it the check below would find the
    // old one.
    std::filesystem::remove_all("temp");
    {
        AssetDatabase database;
        REQUIRE(database.Init());
        CHECK_FALSE(std::filesystem::exists("temp"));
        database.Term();
    }
    RequireFileSystemStopped();
}

// Each section runs with a new workspace and sets its own configuration before creating the
// database, because Init reads it.
TEST_CASE("Library folders: created when named library or overridden, archives expected to exist", "[assets]")
{
    ScratchWorkspace workspace("vfs_library");
    SECTION("an entry spelled Library is created")
    {
        workspace.SetConfig("mountLibraries: [Library]\n");
        AssetDatabase database;
        REQUIRE(database.Init());
        CHECK(std::filesystem::is_directory("Library"));
        // The search path keeps the spelling of the configuration, with its capital letter.
        CHECK(InSearchPath("Library"));
        database.Term();
    }
    SECTION("a missing library archive fails the start-up")
    {
        workspace.SetConfig("mountLibraries: [prebuilt/library.zip]\n");
        AssetDatabase database;
        LogCapture log;
        int persistentRequests = 0;
        AssetDatabase::onLoadPersistentAssetsRequest.Subscribe([&](AssetDatabase*) { ++persistentRequests; });
        CHECK_FALSE(database.Init());
        CHECK(log.Count(LogLevel::Error, "Failed to mount physfs 'prebuilt/library.zip'") == 1);
        // Not even the parent folder of the archive is made: creation is for folders, and an
        // archive has to be there already.
        CHECK_FALSE(std::filesystem::exists("prebuilt"));
        // The start-up stops at the failed mount, before persistent assets are requested.
        CHECK(persistentRequests == 0);
        // Term is also called after a failed Init, and the check behind the sections expects the
        // file system to be stopped then too.
        database.Term();
    }
    SECTION("a build's library path replaces the configured list and is created")
    {
        // lib1 is configured but must not show up in the search path, which proves that the
        // override replaces the list instead of adding to it.
        workspace.SetConfig("mountLibraries: [lib1]\n");
        AssetDatabaseConfig config;
        config.overrideMountLibraryPathForBuild = "out/library";
        AssetDatabase database(config);
        REQUIRE(database.Init());
        CHECK(std::filesystem::is_directory("out/library"));
        CHECK(SearchPath() == std::vector<std::string>{"out/library"});
        database.Term();
    }
    SECTION("a missing assets folder fails the start-up")
    {
        // Unlike the library folders above, an assets folder is not created when absent.
        workspace.SetConfig("mountAssets: [no_such_folder]\n");
        AssetDatabase database;
        LogCapture log;
        CHECK_FALSE(database.Init());
        CHECK(log.Count(LogLevel::Error, "Failed to mount physfs 'no_such_folder'") == 1);
        database.Term();
    }
    RequireFileSystemStopped();
}

TEST_CASE("Mount(source, target) mounts folders directly and archive files from memory", "[assets]")
{
    ScratchWorkspace workspace("vfs_single");
    // The archive and the folder share the name "pack" but hold different files, so a mix-up of
    // the two would show in the lookups.
    WriteZip("data/pack.zip", {{"inpack.txt", "pack"}});
    WriteFile("data/pack/infolder.txt", "folder");
    WriteFile("dotted.d/indotted.txt", "dotted");
    WriteFile("plain.bin", "not an archive");
    const std::string sibling = "../vfs_single_sibling";
    WriteFile(sibling + "/insibling.txt", "sibling");

    AssetDatabase database;
    LogCapture log;
    // The folder exists, so this failure comes from mounting before Init.
    CHECK_FALSE(database.Mount("data/pack", "x"));
    CHECK(log.Count(LogLevel::Error, "Failed to mount physfs 'data/pack'") == 1);
    REQUIRE(database.Init());
    // Drops the expected error above, so that the later checks can demand a log without warnings.
    log.Clear();

    struct Case
    {
        std::string source;
        const char* mountedFile;
        const char* content;
    };
    // The order matters: the loop mounts the first row at m1, the second at m2 and so on, and each
    // mountedFile has to start with the target of its row.
    const Case cases[] = {
        {"data/pack.zip", "m1/inpack.txt", "pack"},         // read into memory, named after the source
        {"data/pack", "m2/infolder.txt", "folder"},         // no '.': mounted directly
        {sibling, "m3/insibling.txt", "sibling"},           // has a '.', but is a folder
        {"dotted.d", "m4/indotted.txt", "dotted"},          // a folder whose name has an extension
        {"data/", "m5/pack/infolder.txt", "folder"},        // ends with '/': mounted directly
    };
    int mountPoint = 1;
    for (const Case& c : cases)
    {
        CAPTURE(c.source);
        const std::string target = "m" + std::to_string(mountPoint++);
        REQUIRE(database.Mount(c.source, target));
        CHECK(ReadText(database, c.mountedFile) == c.content);
        // PhysFS names the search path entry that holds the file. It must equal the source as
        // given, even for the archive mounted from memory and for "data/" with its trailing slash.
        const char* realDir = PHYSFS_getRealDir(c.mountedFile);
        REQUIRE(realDir != nullptr);
        CHECK(std::string(realDir) == c.source);
    }
    CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
    // The one archive read into memory is held while it is mounted.
    const size_t packBytes = static_cast<size_t>(std::filesystem::file_size("data/pack.zip"));
    // Of the five sources only data/pack.zip is an archive; the folders add no bytes.
    CHECK(AssetDatabase_VirtualFileSystem::GetAdoptedArchiveBytes() == packBytes);

    SECTION("a source mounted at its target already is not mounted twice")
    {
        const size_t entries = SearchPath().size();
        CHECK(database.Mount("data/pack.zip", "m1"));
        // "m2/" and "m2" count as the same target, and a repeated mount reports success without
        // adding an entry.
        CHECK(database.Mount("data/pack", "m2/"));
        CHECK(SearchPath().size() == entries);
        CHECK(log.CountAtLeast(LogLevel::Warning) == 0);

        // A source has one target at a time: asking for another one is an error, and the message
        // gives the present target with a slash at its end.
        CHECK_FALSE(database.Mount("data/pack.zip", "elsewhere"));
        CHECK(log.Count(LogLevel::Error, "Failed to mount physfs 'data/pack.zip': already mounted at 'm1/'") == 1);
    }
    SECTION("missing sources and files that are no archives fail with one error line")
    {
        CHECK_FALSE(database.Mount("missing.zip", "y"));
        CHECK(log.Count(LogLevel::Error, "Failed to mount physfs 'missing.zip'") == 1);
        // This file exists and can be read, but it is no archive, so the mount fails only after
        // its bytes were loaded.
        CHECK_FALSE(database.Mount("plain.bin", "y"));
        CHECK(log.Count(LogLevel::Error, "Failed to mount physfs 'plain.bin'") == 1);
        CHECK_FALSE(InSearchPath("plain.bin"));
        // The image of a refused archive is freed at once.
        CHECK(AssetDatabase_VirtualFileSystem::GetAdoptedArchiveBytes() == packBytes);
    }
    database.Term();
    RequireFileSystemStopped();
    // Shutting the file system down frees the images of archives read from files.
    CHECK(AssetDatabase_VirtualFileSystem::GetAdoptedArchiveBytes() == 0);
}

TEST_CASE("A second database shares the file system and leaves the first one's mounts intact", "[assets]")
{
    ScratchWorkspace workspace("vfs_shared", "mountAssets: [game]\n");
    WriteFile("game/a.asset", "A");
    WriteFile("extra/e.txt", "E");

    // The first database to start becomes the process-wide one, which the check below confirms
    // before a second one joins.
    AssetDatabase main;
    REQUIRE(main.Init());
    REQUIRE(System<AssetDatabase>::GetInternal() == &main);

    AssetDatabaseConfig buildConfig;
    buildConfig.overrideMountLibraryPathForBuild = "build_library";
    // Held by pointer so that a section can destroy it while the first database is still running.
    auto build = std::make_unique<AssetDatabase>(buildConfig);
    REQUIRE(build->Init());
    // Each initialized database holds the file system once, and it stays up until the last hold is
    // gone.
    CHECK(AssetDatabase_VirtualFileSystem::GetHoldCount() == 2);
    CHECK(InSearchPath("build_library"));
    CHECK(ReadText(*build, "assets/a.asset") == "A");
    // The shared mount is counted once per database.
    CHECK(AssetDatabase_VirtualFileSystem::GetMountUserCount("game") == 2);
    // Two users but one entry: the user count decides when the shared folder may leave the search
    // path, and its entry is not doubled.
    const std::vector<std::string> searchPath = SearchPath();
    CHECK(std::count(searchPath.begin(), searchPath.end(), "game") == 1);

    SECTION("the second database goes first")
    {
        build->Term();
        build.reset();
        CHECK(PHYSFS_isInit());
        CHECK_FALSE(InSearchPath("build_library"));
        CHECK(ReadText(main, "assets/a.asset") == "A");
        // The remaining database can still add mounts, not just read the ones it had.
        REQUIRE(main.Mount("extra", "x"));
        CHECK(ReadText(main, "x/e.txt") == "E");
        main.Term();
    }
    SECTION("the process-wide database goes first")
    {
        // The order of shutdown is free: `game` still has the second database as its user, so it
        // stays readable.
        main.Term();
        CHECK(PHYSFS_isInit());
        CHECK(ReadText(*build, "assets/a.asset") == "A");
        build->Term();
    }
    SECTION("the build pipeline tears its tree down and builds it again")
    {
        // Unmount gives up the library that only this database used, while `game` stays because
        // the first database uses it too. Mount then builds the tree again from the same settings,
        // without a new Init.
        build->Unmount();
        CHECK_FALSE(InSearchPath("build_library"));
        CHECK(ReadText(main, "assets/a.asset") == "A");
        REQUIRE(build->Mount());
        CHECK(InSearchPath("build_library"));
        build->Term();
        main.Term();
    }
    RequireFileSystemStopped();
}

TEST_CASE("A scene archive is mounted once and a missing one is skipped quietly", "[assets]")
{
    ScratchWorkspace workspace("vfs_scene");
    // The archive is found by the file name of the scene alone: levels/level1.asset leads to
    // level1.zip, with the folder and extension dropped.
    WriteZip("level1.zip", {{"assets/levels/level1.asset", "L1"}});

    AssetDatabase database;
    REQUIRE(database.Init());
    LogCapture log;
    REQUIRE(database.MountSceneArchive("levels/level1.asset"));
    // Taken after the first mount; the repeats below must leave the count as it is.
    const size_t entries = SearchPath().size();
    CHECK(ReadText(database, "assets/levels/level1.asset") == "L1");
    for (int load = 0; load < 3; ++load)
    {
        CHECK(database.MountSceneArchive("levels/level1.asset"));
        // Mounting the archive by name at the root finds the entry made by MountSceneArchive, so
        // both ways share one mount.
        CHECK(database.Mount("level1.zip", ""));
    }
    CHECK(SearchPath().size() == entries);
    // Absence is told by the return value alone; the log check below allows no warning for it.
    CHECK_FALSE(database.MountSceneArchive("levels/level2.asset"));
    CHECK(SearchPath().size() == entries);
    CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
    // Seven successful calls, one before the loop and two in each of its three rounds, leave a
    // single image in memory.
    CHECK(AssetDatabase_VirtualFileSystem::GetAdoptedArchiveBytes() ==
          static_cast<size_t>(std::filesystem::file_size("level1.zip")));
    database.Term();
    RequireFileSystemStopped();
    CHECK(AssetDatabase_VirtualFileSystem::GetAdoptedArchiveBytes() == 0);
}

TEST_CASE("ReadBinary and IsFolder read through the file system", "[assets]")
{
    ScratchWorkspace workspace("vfs_read", "mountAssets: [game]\n");
    WriteFile("game/empty.txt", "");
    WriteFile("game/dir/f.txt", "12345");

    AssetDatabase database;
    REQUIRE(database.Init());
    LogCapture log;
    // Starts with content so that reading the empty file has something to clear.
    std::vector<uint8_t> buffer = {1, 2, 3};
    // A missing file gives false and an empty one gives true with an empty buffer, so callers must
    // test the result and not the size.
    CHECK_FALSE(database.ReadBinary("assets/missing.txt", buffer));
    CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
    CHECK(database.ReadBinary("assets/empty.txt", buffer));
    CHECK(buffer.empty());
    CHECK(database.ReadBinary("assets/dir/f.txt", buffer));
    CHECK(buffer == std::vector<uint8_t>{'1', '2', '3', '4', '5'});

    // IsFolder takes the path below assets/, whereas ReadBinary above needs the prefix. A file and
    // a name that does not exist both give false.
    CHECK(database.IsFolder("dir"));
    CHECK_FALSE(database.IsFolder("dir/f.txt"));
    CHECK_FALSE(database.IsFolder("nothing"));
    database.Term();
    RequireFileSystemStopped();
}
