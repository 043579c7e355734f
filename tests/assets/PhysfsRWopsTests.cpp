// PhysicsFS files as SDL streams: short reads at the end, seeks, writes and failures.

#include "assets/AssetDatabase.h"
#include "assets/physfs_rwops.h"

#include "AssetTestSupport.h"

#include <catch2/catch.hpp>

#include <SDL_error.h>

#include <cstring>

using assets_test::RequireFileSystemStopped;
using assets_test::ScratchWorkspace;
using assets_test::WriteFile;
using assets_test::WriteZip;

namespace
{
// Drives PhysicsFS files through SDL's stream calls and checks the counts, positions and error
// texts that come back. The database's Init mounts the folders and archives, so streams are opened
// after it and closed before Term. SDL keeps its last error message until it is replaced or
// cleared, so a test clears it before it relies on the message of the next call, and SdlError()
// copies it into a string for comparing.
std::string SdlError()
{
    return SDL_GetError();
}
} // namespace

TEST_CASE("A PhysicsFS stream reads short at the end of the file without an error", "[assets]")
{
    ScratchWorkspace workspace("rwops_read", "mountAssets: [game]\nmountData: [pack.zip]\n");
    WriteFile("game/ten.bin", "0123456789");
    // Data mounts sit at the root, so this file is opened without the "assets/" prefix of the
    // other one.
    WriteZip("pack.zip", {{"zipped/ten.bin", "abcdefghij"}});
    {
        AssetDatabase database;
        REQUIRE(database.Init());
        // The same behaviour from a folder and from an archive mounted from memory.
        const std::pair<const char*, const char*> files[] = {{"assets/ten.bin", "0123456789"},
                                                             {"zipped/ten.bin", "abcdefghij"}};
        for (const auto& [path, content] : files)
        {
            CAPTURE(path);
            SDL_RWops* stream = PHYSFSRWOPS_openRead(path);
            REQUIRE(stream != nullptr);
            CHECK(SDL_RWsize(stream) == 10);

            SDL_ClearError();
            char buffer[100] = {};
            // With an object size of 1 the result counts bytes: 100 are asked for and 10 arrive.
            CHECK(SDL_RWread(stream, buffer, 1, sizeof(buffer)) == 10);
            CHECK(std::string(buffer, 10) == content);
            CHECK(SdlError().empty());
            // The position is now at the end; 0 without a message means end of file, whereas a
            // failed read also gives 0 but sets one.
            CHECK(SDL_RWread(stream, buffer, 1, sizeof(buffer)) == 0);
            CHECK(SdlError().empty());

            // Objects larger than a byte: only whole objects count.
            CHECK(SDL_RWseek(stream, 0, RW_SEEK_SET) == 0);
            // The 10 bytes hold two whole objects of 4; the 2 bytes left over are not counted.
            CHECK(SDL_RWread(stream, buffer, 4, 3) == 2);
            CHECK(SDL_RWclose(stream) == 0);
        }
        database.Term();
    }
    RequireFileSystemStopped();
}

TEST_CASE("A PhysicsFS stream seeks from the start, the position and the end", "[assets]")
{
    ScratchWorkspace workspace("rwops_seek", "mountAssets: [game]\n");
    WriteFile("game/ten.bin", "0123456789");
    AssetDatabase database;
    REQUIRE(database.Init());
    SDL_RWops* stream = PHYSFSRWOPS_openRead("assets/ten.bin");
    REQUIRE(stream != nullptr);

    // Catch2 runs the test case afresh for each section, so every section starts with a new stream
    // at position 3.
    CHECK(SDL_RWseek(stream, 3, RW_SEEK_SET) == 3);
    SECTION("before the start fails and keeps the position")
    {
        CHECK(SDL_RWseek(stream, -1, RW_SEEK_SET) == -1);
        CHECK(SdlError() == "Attempt to seek past start of file.");
        CHECK(SDL_RWseek(stream, -4, RW_SEEK_CUR) == -1);
        // The targets are 3 - 4 and 10 - 11, both -1, one byte before the start.
        CHECK(SDL_RWseek(stream, -11, RW_SEEK_END) == -1);
        CHECK(SDL_RWtell(stream) == 3);
    }
    SECTION("by 0 from the position returns it")
    {
        CHECK(SDL_RWseek(stream, 0, RW_SEEK_CUR) == 3);
        CHECK(SDL_RWtell(stream) == 3);
    }
    SECTION("relative and from the end")
    {
        CHECK(SDL_RWseek(stream, 2, RW_SEEK_CUR) == 5);
        // 10 - 2 gives 8, so the read below finds only the last two of the 4 bytes it asks for.
        CHECK(SDL_RWseek(stream, -2, RW_SEEK_END) == 8);
        char tail[4] = {};
        CHECK(SDL_RWread(stream, tail, 1, sizeof(tail)) == 2);
        CHECK(std::string(tail, 2) == "89");
    }
    SECTION("an unknown whence fails")
    {
        // SDL's own whence values are 0, 1 and 2.
        CHECK(SDL_RWseek(stream, 0, 7) == -1);
        CHECK(SdlError() == "Invalid 'whence' parameter.");
        CHECK(SDL_RWtell(stream) == 3);
    }
    CHECK(SDL_RWclose(stream) == 0);
    database.Term();
    RequireFileSystemStopped();
}

TEST_CASE("PhysicsFS streams write into the write folder and report failures through SDL", "[assets]")
{
    ScratchWorkspace workspace("rwops_write");
    AssetDatabase database;
    REQUIRE(database.Init());

    SDL_RWops* stream = PHYSFSRWOPS_openWrite("written.txt");
    REQUIRE(stream != nullptr);
    CHECK(SDL_RWwrite(stream, "hello", 1, 5) == 5);
    // Closing writes out what is buffered, so it has to succeed before the file is opened again
    // for appending.
    CHECK(SDL_RWclose(stream) == 0);
    stream = PHYSFSRWOPS_openAppend("written.txt");
    REQUIRE(stream != nullptr);
    CHECK(SDL_RWwrite(stream, " world", 1, 6) == 6);
    CHECK(SDL_RWclose(stream) == 0);
    // The 5 bytes of the first stream are kept and the 6 appended ones follow.
    CHECK(assets_test::ReadFileBytes("written.txt") == std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});

    // Reading a stream opened for writing fails in PhysicsFS.
    stream = PHYSFSRWOPS_openWrite("other.txt");
    REQUIRE(stream != nullptr);
    char buffer[4];
    SDL_ClearError();
    CHECK(SDL_RWread(stream, buffer, 1, sizeof(buffer)) == 0);
    // Searching back from position 0 can match only there, which makes this a test of the prefix.
    CHECK(SdlError().rfind("PhysicsFS error: ", 0) == 0);
    CHECK(SDL_RWclose(stream) == 0);

    CHECK(PHYSFSRWOPS_openRead("not/mounted.txt") == nullptr);
    // Copied at once, because a later failure replaces SDL's message.
    const std::string missing = SdlError();
    CHECK(missing.rfind("PhysicsFS error: ", 0) == 0);
    // The prefix alone is not enough; a reason must follow it.
    CHECK(missing.size() > std::strlen("PhysicsFS error: "));

    CHECK(PHYSFSRWOPS_makeRWops(nullptr) == nullptr);
    CHECK(SdlError() == "NULL pointer passed to PHYSFSRWOPS_makeRWops().");
    database.Term();
    RequireFileSystemStopped();
}
