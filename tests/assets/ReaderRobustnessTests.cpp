// Crafted asset files that once made the loading pass build wrong graphs or waste work: bare
// "$" references, objects that own a copy of themselves through their parent.

#include "LoadingTestSupport.h"

#include <catch2/catch.hpp>

using namespace loading_test;
using assets_test::WriteFile;

// Both places where an object reference can stand, a pointer field and a list entry, are tried in
// one object, because each must give null instead of resolving to some object of the same file.
TEST_CASE("A bare '$' reference is null with a warning on the database path", "[assets]")
{
    LoadingWorkspace w("robust_bare_dollar");
    WriteFile("game/robust/bare.asset", "LqNode$1:\n  name: One\n  peer: $\n  owned: [$]\nLqNode$2:\n  name: Two\n");
    const auto node = w.database.Load<LqNode>("robust/bare.asset$1");
    REQUIRE(node);
    CHECK(node->peer == nullptr);
    // The refused entry keeps its slot as null, so the list stays as long as the file wrote it.
    REQUIRE(node->owned.size() == 1);
    CHECK(node->owned[0] == nullptr);
    // One warning for `peer` and one for the single `owned` entry.
    CHECK(w.log.Count(LogLevel::Warning, "Reference '$' names no object") == 2);
}

TEST_CASE("An object that owns itself through its parent is refused once, without nesting copies", "[assets]")
{
    LoadingWorkspace w("robust_owned_loop");
    SECTION("one entry")
    {
        // $1 inherits the list of $2, and that list names $1 again, so following it blindly would
        // put a copy of $1 inside every copy of $1.
        WriteFile("game/robust/loop.asset", "LqNode$1:\n  __parent: $2\nLqNode$2:\n  owned: [$1]\n");
        const auto node = w.database.Load<LqNode>("robust/loop.asset$1");
        REQUIRE(node);
        REQUIRE(node->owned.size() == 1);
        CHECK(node->owned[0] == nullptr);
        CHECK(w.log.Count(LogLevel::Error, "parent chain loops back") == 1);
    }
    SECTION("two entries through each other")
    {
        // The same loop takes two steps here: $1 inherits from $2, which owns $3, and $3 inherits
        // from $4, which owns $1.
        WriteFile("game/robust/loop.asset", "LqNode$1:\n  __parent: $2\nLqNode$2:\n  owned: [$3]\n"
                                            "LqNode$3:\n  __parent: $4\nLqNode$4:\n  owned: [$1]\n");
        const auto node = w.database.Load<LqNode>("robust/loop.asset$1");
        REQUIRE(node);
        // Only a range is fixed: the loop must be reported, but not more than once for each of the
        // two entries that form it.
        CHECK(w.log.Count(LogLevel::Error, "parent chain loops back") >= 1);
        CHECK(w.log.Count(LogLevel::Error, "parent chain loops back") <= 2);
    }
    // No copy of a copy was made.
    size_t copies = 0;
    // Catch2 runs the test case again for each section, so this count follows both files.
    for (const auto& [path, asset] : w.database.assets)
        for (const auto& [id, single] : asset->objects)
        {
            // In "a/b" the first and last slash are the same one and nothing is added; in "a/b/c"
            // they stand at 1 and 3, which adds one.
            const std::string_view text = id;
            // A copy of a copy has two slashes in its id.
            copies += text.find('/') != std::string_view::npos && text.find('/') != text.rfind('/') ? 1 : 0;
        }
    CHECK(copies == 0);
}

TEST_CASE("Files named by references but missing leave no records once the pass ends", "[assets]")
{
    LoadingWorkspace w("robust_missing_files");
    std::string text = "LqNode$1:\n  owned: [";
    // The comma goes before each entry except the first, giving robust/missing0.asset$1 up to
    // robust/missing19.asset$1.
    for (int i = 0; i < 20; ++i)
        text += (i ? ", " : "") + std::string("robust/missing") + std::to_string(i) + ".asset$1";
    text += "]\nLqNode$2:\n  __parent: robust/missing_parent.asset$1\n";
    WriteFile("game/robust/names_missing.asset", text);
    // Taken just before the load, so records the workspace may already hold do not disturb the
    // comparison below.
    const size_t before = w.database.assets.size();
    const auto node = w.database.Load<LqNode>("robust/names_missing.asset$1");
    REQUIRE(node);
    // Entries that cannot be found still count towards the size of the list.
    CHECK(node->owned.size() == 20);
    // A missing parent is treated more strictly than a missing list entry: the object itself does
    // not load.
    CHECK(w.database.Load<LqNode>("robust/names_missing.asset$2") == nullptr);
    // Only the file itself has a record now.
    CHECK(w.database.assets.size() == before + 1);
    // The loaded file has "missing" in its own name, so it has to be excepted by its full path.
    for (const auto& [path, asset] : w.database.assets)
        CHECK((std::string_view(path).find("missing") == std::string_view::npos || path == "robust/names_missing.asset"));
}

TEST_CASE("Pointers to missing files leave no records once the pass ends", "[assets]")
{
    LoadingWorkspace w("robust_missing_pointers");
    // Five holders, each pointing at a file of its own that is not there, and one whose
    // pointer names a file that is.
    std::string text;
    // The endings vary the extension and the object id, so the clean-up is not tested for .asset
    // files alone.
    const char* const kinds[] = {".asset$1", ".bin$1", ".lqi$texture", ".asset$1", ".lqi$texture"};
    for (int i = 0; i < 5; ++i)
        text += "LqNode$" + std::to_string(i + 1) + ":\n  peer: robust/gone" + std::to_string(i) + kinds[i] + "\n";
    text += "LqNode$6:\n  peer: robust/there.asset$1\n";
    WriteFile("game/robust/pointers.asset", text);
    WriteFile("game/robust/there.asset", "LqNode$1:\n  name: There\n");
    const size_t before = w.database.assets.size();
    const auto node = w.database.Load<LqNode>("robust/pointers.asset$1");
    REQUIRE(node);
    CHECK(node->peer == nullptr);
    const auto found = w.database.Load<LqNode>("robust/pointers.asset$6");
    REQUIRE(found);
    REQUIRE(found->peer);
    CHECK(found->peer->name == "There");
    // The two new records are pointers.asset and there.asset; the five absent targets add nothing.
    CHECK(w.database.assets.size() == before + 2);
    for (const auto& [path, asset] : w.database.assets)
        CHECK(std::string_view(path).find("gone") == std::string_view::npos);
}
