// Tests of WriteFileReplacing, the whole-file write behind EmitToFile and the engine's other
// file saves: the target changes only once the new bytes are complete, whatever step fails.
#include <qx/yaml/Yaml.h>

#include <catch2/catch.hpp>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qx::yaml::FileWriteResult;
using qx::yaml::FileWriteStep;
using qx::yaml::TemporaryFileName;
using qx::yaml::WriteFileReplacing;

namespace
{
// A fresh scratch folder, removed again at the end.
struct WriteFolder
{
    // The name holds spaces, so each path built from it does too. The folder is the same for each
    // test that uses this fixture, so two of them must not run at once in one scratch directory.
    fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "yaml file write";

    WriteFolder()
    {
        // Clears what an aborted run may have left. The exact listings compared through Entries()
        // rely on an empty start.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~WriteFolder()
    {
        // The overload with an error code does not throw on a file system error; an exception
        // leaving a destructor would end the whole test run.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string Path(const char* name) const { return (folder / name).string(); }

    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next step. It sets up old contents without using the function under test.
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    static std::string Read(const std::string& path)
    {
        // Binary mode and the unformatted iterators keep each byte, NUL and line ends included. A
        // file that cannot be opened also reads as an empty string, so an empty result does not
        // prove that the file exists.
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Names of everything in the folder, to show that no temporary file stays behind.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // A directory iterator has no defined order. Expected lists must be written in sorted
        // order, such as "kept.yaml" before "kept.yaml.tmp".
        std::sort(names.begin(), names.end());
        return names;
    }
};
} // namespace

TEST_CASE_METHOD(WriteFolder, "WriteFileReplacing creates or replaces the file and leaves nothing beside it", "[yaml]")
{
    // The test case runs again for each of the values, with a newly built fixture and so an empty
    // folder.
    const TemporaryFileName naming = GENERATE(TemporaryFileName::Fixed, TemporaryFileName::Unique, TemporaryFileName::Hidden);
    CAPTURE(static_cast<int>(naming));
    const std::string path = Path("settings.yaml");

    REQUIRE(WriteFileReplacing(path, "first\n", naming));
    CHECK(Read(path) == "first\n");
    // Longer than the seven bytes written next: a write over the old file without truncation would
    // leave a tail that Read shows.
    Write(path, "a much longer previous content that must not survive the write\n");
    // The explicit length is needed because of the NUL at index 1; without it the string would end
    // after "b". The bytes check that contents are written by size and not as C text or UTF-8.
    const std::string bytes("b\0y\xFFtes", 7);
    const FileWriteResult result = WriteFileReplacing(path, bytes, naming);
    CHECK(result);
    CHECK(result.failedAt == FileWriteStep::Done);
    CHECK(Read(path) == bytes);
    REQUIRE(WriteFileReplacing(path, "", naming));
    // Asks for the size instead of using Read, because file_size throws for a missing file while
    // Read would give the same empty text.
    CHECK(fs::file_size(path) == 0);
    CHECK(Entries() == std::vector<std::string>{"settings.yaml"});
}

TEST_CASE("WriteFileReplacing names hidden temporary files beside the target", "[yaml]")
{
    // Only the last path component changes: a dot goes in front and ".saving" behind, so the
    // temporary file stays in the target's own folder.
    CHECK(qx::yaml::HiddenTemporaryPath("assets/levels/a.asset") == "assets/levels/.a.asset.saving");
    CHECK(qx::yaml::HiddenTemporaryPath("a.asset") == ".a.asset.saving");
    CHECK(qx::yaml::IsHiddenTemporaryName(".a.asset.saving"));
    CHECK_FALSE(qx::yaml::IsHiddenTemporaryName("a.asset.saving"));
    // The dot and the suffix alone do not count; there must be a name between them.
    CHECK_FALSE(qx::yaml::IsHiddenTemporaryName(".saving"));
    CHECK_FALSE(qx::yaml::IsHiddenTemporaryName(".a.asset"));
}

namespace
{
// A write(2) that takes at most two bytes and then reports a full disk.
long ShortThenFullWrite(int fd, const void* data, size_t size)
{
    // The count lives on between calls: odd calls write, even calls fail. A save that stops at the
    // first failure uses two calls, so the next one starts with a short write again.
    static int calls = 0;
    if (++calls % 2 == 0)
    {
        errno = ENOSPC;
        return -1;
    }
    // Passes the bytes to the real write, so the temporary file truly holds a partial text when
    // the failure comes.
    return static_cast<long>(write(fd, data, size < 2 ? size : 2));
}
} // namespace

TEST_CASE_METHOD(WriteFolder, "WriteFileReplacing with a short write keeps the previous file", "[yaml]")
{
    const std::string kept = Path("kept.yaml");
    Write(kept, "previous\n");
    // The stub is in place for this one save and is taken out before the checks. Of the 13 bytes
    // the first call takes 2; the call for the remaining 11 fails with ENOSPC.
    qx::yaml::SetWriteFunction(&ShortThenFullWrite);
    const FileWriteResult result = WriteFileReplacing(kept, "new contents\n", TemporaryFileName::Hidden);
    qx::yaml::SetWriteFunction(nullptr);
    CHECK(result.failedAt == FileWriteStep::Write);
    CHECK(result.error == ENOSPC);
    CHECK(Read(kept) == "previous\n");
    CHECK(Entries() == std::vector<std::string>{"kept.yaml"});
}

TEST_CASE_METHOD(WriteFolder, "WriteFileReplacing keeps the previous file through every failing step", "[yaml]")
{
    const std::string kept = Path("kept.yaml");
    // Catch2 runs the test case anew for each section, so each starts with a fresh folder that
    // holds only this file.
    Write(kept, "previous\n");

    SECTION("a missing folder fails at the open and creates nothing")
    {
        const FileWriteResult result = WriteFileReplacing(Path("no such folder/out.yaml"), "new\n");
        CHECK(result.failedAt == FileWriteStep::Open);
        CHECK(result.error == ENOENT);
        CHECK(Entries() == std::vector<std::string>{"kept.yaml"});
    }
    SECTION("a folder where the fixed temporary file goes fails at the open; a unique name is not hindered")
    {
        // The fixed temporary name is the target plus ".tmp". Opening a folder for writing gives
        // EISDIR, and the inner folder keeps it from being empty, so a simple remove could not
        // delete it.
        fs::create_directories(folder / "kept.yaml.tmp" / "inside");
        const FileWriteResult result = WriteFileReplacing(kept, "new\n");
        CHECK(result.failedAt == FileWriteStep::Open);
        CHECK(result.error == EISDIR);
        CHECK(Read(kept) == "previous\n");
        // The clean-up must not touch something that this save did not create.
        CHECK(fs::is_directory(folder / "kept.yaml.tmp" / "inside"));

        CHECK(WriteFileReplacing(kept, "new\n", TemporaryFileName::Unique));
        CHECK(Read(kept) == "new\n");
        CHECK(Entries() == std::vector<std::string>{"kept.yaml", "kept.yaml.tmp"});
    }
    SECTION("a full disk fails at the write and removes the temporary file")
    {
        // Every write to /dev/full fails with "no space left on device".
        REQUIRE(fs::exists("/dev/full"));
        // Opening the temporary name follows the link, so the open succeeds and the first write
        // fails. The clean-up then has to remove the link and leave the device, which the last
        // check of the section confirms.
        fs::create_symlink("/dev/full", folder / "kept.yaml.tmp");
        const FileWriteResult result = WriteFileReplacing(kept, "new\n");
        CHECK(result.failedAt == FileWriteStep::Write);
        CHECK(result.error == ENOSPC);
        CHECK(Read(kept) == "previous\n");
        CHECK(Entries() == std::vector<std::string>{"kept.yaml"});
        CHECK(fs::exists("/dev/full"));
    }
    SECTION("a target that cannot be replaced fails at the rename and removes the temporary file")
    {
        const TemporaryFileName naming = GENERATE(TemporaryFileName::Fixed, TemporaryFileName::Unique);
        CAPTURE(static_cast<int>(naming));
        // A file cannot be renamed over a folder, so the failure comes at the last step, when the
        // temporary file is already complete. The listing below shows that it is removed under
        // either naming.
        fs::create_directories(folder / "a folder" / "inside");
        const FileWriteResult result = WriteFileReplacing(Path("a folder"), "new\n", naming);
        CHECK(result.failedAt == FileWriteStep::Replace);
        CHECK(result.error == EISDIR);
        CHECK(fs::is_directory(folder / "a folder" / "inside"));
        CHECK(Entries() == std::vector<std::string>{"a folder", "kept.yaml"});
    }
}
