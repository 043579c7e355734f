// The build's writers: zip archives read back with libzip (order, names, sizes, levels, two
// calls on one path, every failure leaving the earlier archive byte-identical and no temporary
// file), and copies that keep bytes and mode and never overwrite.

#include "TestFiles.h"
#include "ZipTestSupport.h"
#include "TestLogCapture.h"

#include "editor/BuildArchive.h"

#include <catch2/catch.hpp>
#include <zip.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using editor_utils::build::Asset;
using editor_tests::ReadArchive;
using editor_tests::ReadEntry;

// A fresh, empty scratch folder below editor/build-archive.
fs::path FreshFolder(const std::string& name)
{
    // Clearing first matters because AddToArchive adds to an archive that already exists: a
    // shared.zip left by an earlier run would put its entries ahead of the expected ones. Removing
    // a folder that does not exist is no error, so the first run passes here too.
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "editor" / "build-archive" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The names of the files in folder, sorted.
std::vector<std::string> Listing(const fs::path& folder)
{
    // Not recursive, and subfolders are listed as well as files: that is why "src" appears beside
    // "shared.zip" in the checks. The iterator's order is unspecified, so without the sort the
    // comparisons with fixed lists could fail at random.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Builds content of a known size: the 32-byte script line taken 200 times gives 6,400 bytes, the
// 22-byte blob text taken 100 times gives 2,200. The sizes read back from the archive are compared
// with these.
std::string Repeated(std::string_view line, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}
} // namespace

TEST_CASE("Build archives hold both calls' entries in order, named by prefix and path, at the call's level", "[editor]")
{
    struct Row
    {
        int32_t level;
        int32_t method;
    };
    // The outer rows lie outside the range 0 to 9 and must still succeed: -3 stores just as 0
    // does, and 12 deflates just as 9 does.
    const Row rows[] = {{-3, ZIP_CM_STORE}, {0, ZIP_CM_STORE}, {9, ZIP_CM_DEFLATE}, {12, ZIP_CM_DEFLATE}};
    for (const Row& row : rows)
    {
        CAPTURE(row.level);
        const fs::path folder = FreshFolder("levels" + std::to_string(row.level));
        const std::string script = Repeated("print('the zombies are coming')\n", 200);
        const std::string blob = Repeated("library blob of bytes;", 100);
        qxtest::WriteText(folder / "src/scripts/a.lua", script);
        qxtest::WriteText(folder / "src/lib.bin", blob);
        const std::string archive = (folder / "shared.zip").string();

        std::vector<std::string> statuses;
        // Given to the first call only. By the second call the archive exists, so the check inside
        // would fail if this callback were passed again.
        const editor_utils::BuildStatusUpdate status = [&](int32_t done, int32_t total, std::string_view text) {
            // Called before any entry is written: the archive holds nothing yet.
            CHECK(!fs::exists(archive));
            statuses.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + std::string(text));
        };
        // The second asset has no source file: its path is empty and its last member is true, and
        // it must come out as an entry of zero bytes instead of failing as a missing file would.
        const std::vector<Asset> assets = {{"scripts/a.lua", (folder / "src/scripts/a.lua").string(), false},
                                           {"scripts/empty.lua", "", true}};
        REQUIRE(editor_utils::AddToArchive(archive, assets, row.level, "assets/", status));
        CHECK(statuses == std::vector<std::string>{"0/0 searching for files to archive"});
        // An empty status update is never called.
        REQUIRE(editor_utils::AddToArchive(archive, {{"lib.bin", (folder / "src/lib.bin").string(), false}}, row.level,
                                           "library/", {}));

        // The order counts, since whole vectors are compared: the second call's entry must follow
        // those of the first, which stay in the archive. The empty entry also carries the level's
        // method, so at level 9 it is expected as deflated although it holds no bytes.
        const std::vector<ReadEntry> expected = {{"assets/scripts/a.lua", script.size(), row.method, script},
                                                 {"assets/scripts/empty.lua", 0, row.method, ""},
                                                 {"library/lib.bin", blob.size(), row.method, blob}};
        CHECK(ReadArchive(archive) == expected);
        CHECK(Listing(folder) == std::vector<std::string>{"shared.zip", "src"});
    }
}

// Each row makes a good archive where it can, records its bytes and the folder's listing, then
// makes one failing call and compares both again.
TEST_CASE("A failed archive call logs its cause, returns false and leaves the earlier archive as it was", "[editor]")
{
    struct Row
    {
        const char* name;
        std::string filePath;
        // Points the second asset at gone.txt, which is never created. In the other rows the
        // source exists, so only the entry name or the archive path can cause the failure.
        bool missingFile;
        bool parentIsFile;
        // Text that the single error line must contain. For a refused name it includes the prefix:
        // "../../evil" added under "assets/" is reported as "assets/../../evil".
        const char* cause;
    };
    const Row rows[] = {
        {"missing-file", "gone.txt", true, false, "gone.txt"},
        {"dot-dot", "../../evil", false, false, "assets/../../evil"},
        {"dot", "a/./b", false, false, "assets/a/./b"},
        {"empty-part", "a//b", false, false, "assets/a//b"},
        {"trailing-slash", "folder/", false, false, "assets/folder/"},
        {"backslash", "a\\b", false, false, "assets/a\\b"},
        {"unwritable", "ok.txt", false, true, "ok.txt/shared.zip"},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.name);
        const fs::path folder = FreshFolder(std::string("fail-") + row.name);
        qxtest::WriteText(folder / "ok.txt", "fine");
        const std::vector<Asset> first = {{"first.txt", (folder / "ok.txt").string(), false}};
        std::string archive = (folder / "shared.zip").string();
        // ok.txt is a regular file, so no file can be created below it. There is no earlier
        // archive in this row, which leaves the folder listing as the proof that nothing was
        // changed.
        if (row.parentIsFile)
            archive = (folder / "ok.txt" / "shared.zip").string();
        else
            REQUIRE(editor_utils::AddToArchive(archive, first, 9, "assets/", {}));
        const std::string before = row.parentIsFile ? "" : qxtest::ReadText(archive);
        const std::vector<std::string> listing = Listing(folder);

        // The valid entry comes first, so a writer that worked on the archive in place would
        // already have changed it by the time the second entry fails.
        const std::vector<Asset> second = {
            {"ok.txt", (folder / "ok.txt").string(), false},
            {row.filePath, (folder / (row.missingFile ? "gone.txt" : "ok.txt")).string(), false}};
        // Created after the first archive is made, so the counts below cover the failing call
        // alone.
        qxtest::LogCapture log;
        CHECK_FALSE(editor_utils::AddToArchive(archive, second, 9, "assets/", {}));
        // The two counts together require exactly one error line, and that this line names the
        // cause.
        CHECK(log.Count(LogLevel::Error) == 1);
        CHECK(log.Count(LogLevel::Error, row.cause) == 1);
        if (!row.parentIsFile)
            CHECK(qxtest::ReadText(archive) == before);
        CHECK(Listing(folder) == listing);
    }
}

TEST_CASE("The safe-path check accepts plain relative paths only", "[editor]")
{
    // The last two show that dots are judged by whole path parts: ".hidden" and "a..b" contain
    // dots but are neither "." nor "..".
    for (const char* good : {"a", "assets/scripts/a.lua", "library/.hidden", "a..b/c"})
        CHECK(editor_utils::IsSafeRelativePath(good));
    for (const char* bad : {"", "/abs", "..", ".", "a/..", "./a", "a//b", "a/", "a\\b"})
    {
        CAPTURE(bad);
        CHECK_FALSE(editor_utils::IsSafeRelativePath(bad));
    }
}

TEST_CASE("Copies keep bytes and mode, never overwrite, and leave nothing behind when they fail", "[editor]")
{
    const fs::path folder = FreshFolder("copies");
    // The literal is split because a hex escape takes every hex digit that follows: written as one
    // string, the E of ELF would become part of the escape.
    const std::string bytes = Repeated("\x7f" "ELF binary-ish bytes\n", 500);
    qxtest::WriteText(folder / "Game", bytes);
    // Sets the execute bits, which a newly created file normally lacks, so a copy that carried
    // over only the bytes would fail the mode check.
    fs::permissions(folder / "Game", fs::perms(0755));
    qxtest::WriteText(folder / "out/existing", "keep me");
    fs::create_directories(folder / "a-folder");

    struct Row
    {
        const char* name;
        fs::path from;
        fs::path to;
        bool result;
    };
    // The rows share the "out" folder and run in order. Only the first adds a file to it, so the
    // listing after the loop must show that copy and the file that was there before.
    const Row rows[] = {
        {"new target", folder / "Game", folder / "out/Game", true},
        {"existing target", folder / "Game", folder / "out/existing", false},
        {"missing source", folder / "nothing", folder / "out/nothing", false},
        {"missing folder", folder / "Game", folder / "no-such/Game", false},
        // The temporary file exists when the copy itself fails.
        {"failed write", folder / "a-folder", folder / "out/a-folder", false},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.name);
        // Taken before the call, because the two kinds of failure are checked differently: a
        // target that existed must keep its content, one that did not must still be absent.
        const bool existed = fs::exists(row.to);
        const std::string before = existed ? qxtest::ReadText(row.to) : "";
        CHECK(editor_utils::CopyFile(row.from.string(), row.to.string()) == row.result);
        if (row.result)
        {
            CHECK(qxtest::ReadText(row.to) == bytes);
            CHECK(fs::status(row.to).permissions() == fs::perms(0755));
        }
        else if (existed)
            CHECK(qxtest::ReadText(row.to) == before);
        else
            CHECK_FALSE(fs::exists(row.to));
    }
    // No temporary file is left beside any target.
    CHECK(Listing(folder / "out") == std::vector<std::string>{"Game", "existing"});
}
