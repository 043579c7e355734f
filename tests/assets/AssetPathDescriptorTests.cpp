// Asset addresses: splitting, building from parts, equality and hashing; and the pure text
// helpers of the database (extensions, file names, mounted paths).

#include "assets/AssetDatabase.h"

#include <catch2/catch.hpp>

#include <string>
#include <unordered_set>

// Pins the text rules of asset addresses and path helpers by comparing values; no case asks for an
// asset to be loaded. The first case cuts one string into path and id, the second joins and edits
// the two parts, and the third shows that equal addresses share one stored text and work as set
// keys. The last calls the extension and file name helpers without a database and builds one with
// a default configuration just for the mounted path helper.
TEST_CASE("AssetPathDescriptor splits a full address at its first '$'", "[assets]")
{
    struct Case
    {
        const char* full;
        const char* path;
        const char* id;
    };
    // In "a.asset$1$2" the cut is at index 7, so later '$' characters belong to the id. A trailing
    // '$' gives an empty id but stays in the full path.
    const Case cases[] = {
        {"a.asset$1$2", "a.asset", "1$2"},
        {"a.asset", "a.asset", ""},
        {"$7", "", "7"},
        {"levels/x.asset$", "levels/x.asset", ""},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.full);
        const AssetPathDescriptor descriptor{std::string_view(c.full)};
        CHECK(descriptor.GetFullPath() == c.full);
        CHECK(descriptor.GetAssetPath() == c.path);
        CHECK(descriptor.GetAssetId() == c.id);
        // Emptiness concerns the whole address: "$7" has an empty path and is still not empty.
        CHECK(descriptor.IsEmpty() == (std::string_view(c.full).empty()));
    }
}

TEST_CASE("AssetPathDescriptor built from parts joins them with '$'", "[assets]")
{
    // An empty id adds no separator, while an empty path keeps it, as the next check shows.
    CHECK(AssetPathDescriptor("a.asset", "") == AssetPathDescriptor("a.asset"));
    CHECK(AssetPathDescriptor("", "7").GetFullPath() == "$7");
    CHECK(AssetPathDescriptor("", "").IsEmpty());

    // The split follows the given lengths, so a '$' inside the path stays in the path, and
    // the address differs from the same text split at its first '$'.
    const AssetPathDescriptor dollarInPath("a$b", "c");
    CHECK(dollarInPath.GetFullPath() == "a$b$c");
    CHECK(dollarInPath.GetAssetPath() == "a$b");
    CHECK(dollarInPath.GetAssetId() == "c");
    // Equality cannot rest on the full text alone: both sides read "a$b$c", but the right one
    // splits into "a" and "b$c".
    CHECK(dollarInPath != AssetPathDescriptor("a$b$c"));

    // The edits build on each other, so their order matters: each part setter must keep the other
    // part as the previous step left it.
    AssetPathDescriptor edited("m.asset$1");
    edited.SetAssetId("9");
    CHECK(edited.GetFullPath() == "m.asset$9");
    edited.SetAssetPath("n.asset");
    CHECK(edited.GetFullPath() == "n.asset$9");
    // Clearing the id removes the '$' too.
    edited.SetAssetId("");
    CHECK(edited.GetFullPath() == "n.asset");
    edited.SetFullPath("o.asset$x$y");
    CHECK(edited.GetAssetPath() == "o.asset");
    CHECK(edited.GetAssetId() == "x$y");

    // Short and long addresses are joined alike, whatever buffer the join takes.
    for (const size_t pathSize : {size_t(1), size_t(200), size_t(254), size_t(255), size_t(256), size_t(4000)})
    {
        // The path is exactly pathSize characters with its closing '/', so 254 gives a joined
        // length of 254 + 1 + 3 = 258.
        const std::string path = std::string(pathSize - 1, 'p') + "/";
        const std::string id = std::to_string(pathSize);
        const AssetPathDescriptor joined(path, id);
        CHECK(joined.GetFullPath() == path + "$" + id);
        CHECK(joined.GetAssetPath() == path);
        CHECK(joined.GetAssetId() == id);
        // This path holds no '$', so splitting the joined text finds the same boundary, unlike
        // "a$b" above.
        CHECK(joined == AssetPathDescriptor(path + "$" + id));
        CHECK(AssetPathDescriptor(path, "").GetFullPath() == path);
    }
}

TEST_CASE("AssetPathDescriptors of the same address from separate buffers are equal and hash alike", "[assets]")
{
    std::string first = "textures/wall.png$meta";
    std::string second = "textures/wall.png";
    second += "$meta";
    // With a shared buffer, the pointer comparison below would prove nothing.
    REQUIRE(first.data() != second.data());

    const AssetPathDescriptor a(first);
    const AssetPathDescriptor b(second);
    const AssetPathDescriptor c("textures/wall.png", "meta");
    CHECK(a == b);
    CHECK(a == c);
    CHECK(std::hash<AssetPathDescriptor>()(a) == std::hash<AssetPathDescriptor>()(b));
    CHECK(std::hash<AssetPathDescriptor>()(a) == std::hash<AssetPathDescriptor>()(c));
    // Interning: the views are identical, not just equal.
    CHECK(a.GetFullPath().data() == b.GetFullPath().data());

    // The caller's buffer may go away; the descriptor keeps its own text.
    first.assign(first.size(), 'x');
    // The overwrite kept the length, so a view into the caller's string would now read only 'x'.
    CHECK(a.GetFullPath() == "textures/wall.png$meta");

    // The three keys share a path and differ only in id, so the id must count in equality.
    std::unordered_set<AssetPathDescriptor> set = {a, AssetPathDescriptor("textures/wall.png"),
                                                   AssetPathDescriptor("textures/wall.png$1")};
    CHECK(set.size() == 3);
    CHECK(set.count(AssetPathDescriptor(std::string("textures/wall.png$") + "meta")) == 1);
    CHECK(set.count(AssetPathDescriptor("textures/wall.png$2")) == 0);
    CHECK(AssetPathDescriptor("a.asset$1") != AssetPathDescriptor("a.asset$2"));
    CHECK(AssetPathDescriptor() == AssetPathDescriptor(""));
}

TEST_CASE("Asset file extensions, file names and mounted paths", "[assets]")
{
    SECTION("GetFileExtension takes the text after the last '.' of the whole path")
    {
        // The search does not stop at '/', so a dot in a folder name counts: "a.b/c" gives "b/c".
        // No dot and a final dot both give an empty text.
        const std::pair<const char*, const char*> cases[] = {
            {"a/b.asset", "asset"}, {"a/b", ""}, {"a/", ""}, {"", ""}, {"a.b/c", "b/c"}, {"x.tar.gz", "gz"}, {"x.", ""},
        };
        for (const auto& [path, extension] : cases)
        {
            CAPTURE(path);
            CHECK(AssetDatabase::GetFileExtension(path) == extension);
        }
    }
    SECTION("GetFileName takes the last component, optionally without its last extension")
    {
        struct Case
        {
            const char* path;
            const char* withExtension;
            const char* withoutExtension;
        };
        // Only the last extension goes, and a leading dot counts as its start, so ".hidden"
        // becomes empty.
        const Case cases[] = {
            {"dir/sub/name.tar.gz", "name.tar.gz", "name.tar"},
            {"name", "name", "name"},
            {"dir/", "", ""},
            {"dir/.hidden", ".hidden", ""},
            {"", "", ""},
        };
        for (const Case& c : cases)
        {
            CAPTURE(c.path);
            CHECK(AssetDatabase::GetFileName(c.path, true) == c.withExtension);
            CHECK(AssetDatabase::GetFileName(c.path, false) == c.withoutExtension);
        }
    }
    SECTION("MountedPathToAssetFilePath keeps only paths under the assets root")
    {
        const AssetDatabase database{AssetDatabaseConfig()};
        CHECK(database.MountedPathToAssetFilePath("assets/x") == "x");
        CHECK(database.MountedPathToAssetFilePath("assets/levels/l.asset") == "levels/l.asset");
        // An empty result means "not under the root"; the input is not passed through.
        CHECK(database.MountedPathToAssetFilePath("library/x").empty());
        // The root's name is matched with case.
        CHECK(database.MountedPathToAssetFilePath("Assets/x").empty());
        CHECK(database.MountedPathToAssetFilePath("assets").empty());
    }
}
