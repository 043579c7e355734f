// The parts of making a build that need no engine: the archive an asset goes to, the
// configuration rewrite on a YAML tree, progress ranges, the build name and the scene list.

#include "editor/EditorBuild.h"

#include <catch2/catch.hpp>
#include <qx/yaml/Yaml.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace editor_utils::build;

namespace
{
// The texts of a sequence node, or {"<missing>"} when the key is absent.
std::vector<std::string> Texts(const qx::yaml::Tree& tree, const char* key)
{
    // An absent key gives an invalid node, which becomes the marker text. A key that is present
    // with [] gives an empty vector, so a check with .empty() fails when the key is missing.
    const qx::yaml::ConstNodeRef node = tree.Root()[key];
    if (!node.IsValid())
        return {"<missing>"};
    std::vector<std::string> texts;
    for (const qx::yaml::ConstNodeRef child : node)
        texts.emplace_back(child.Val());
    return texts;
}

// Val() is only read from a valid node; an absent key gives "<missing>", which lets a test demand
// that a key was not written.
std::string Value(const qx::yaml::Tree& tree, const char* key)
{
    const qx::yaml::ConstNodeRef node = tree.Root()[key];
    return node.IsValid() ? std::string(node.Val()) : "<missing>";
}

// REQUIRE ends the test case on text that does not parse, so no check runs on a half-filled tree.
qx::yaml::Tree Parse(const std::string& text)
{
    qx::yaml::Tree tree;
    REQUIRE(qx::yaml::Parse(tree, text));
    return tree;
}
} // namespace

TEST_CASE("Build archives: shared, unless bundled and needed by exactly one scene and nothing else", "[editor]")
{
    // The position in this list is the bit number in Row::requesters. The file names are chosen to
    // collide: index 2 has the stem "shared", and 3 and 4 both have the stem "twin" in different
    // folders.
    const std::vector<std::string> scenes = {"levels/level1.asset", "other/level2.asset", "x/shared.asset",
                                             "a/twin.asset",        "b/twin.asset",       "plain"};
    struct Row
    {
        // Bit i set means scenes[i] needs the asset; kReferencedFromResources is or-ed in beside
        // the scene bits. For example (1u << 0) | (1u << 1) is 3, so level1 and level2 both need
        // it and no single scene can own it.
        uint64_t requesters;
        bool bundle;
        const char* archive;
    };
    const Row rows[] = {
        {0, true, "shared"},                                   // nobody named it
        {1u << 0, true, "level1"},                             // one scene: its file name, no folder, no extension
        {1u << 1, true, "level2"},                             //
        {1u << 1, false, "shared"},                            // not bundled
        {(1u << 0) | (1u << 1), true, "shared"},               // two scenes
        {kReferencedFromResources, true, "shared"},            // the resources alone
        {kReferencedFromResources | (1u << 0), true, "shared"}, // a scene and the resources
        {1u << 2, true, "shared"},                             // a scene named "shared" adds to the shared archive
        {1u << 3, true, "twin"},                               // two scenes of one file name share one archive
        {1u << 4, true, "twin"},                               //
        {1u << 5, true, "plain"},                              // a scene file without extension
        {uint64_t(1) << 40, true, "shared"},                   // a bit past the list
    };
    for (const Row& row : rows)
    {
        // The rows have no names, so a failure is found by its mask and bundle flag.
        CAPTURE(row.requesters, row.bundle);
        CHECK(ArchiveNameFor(row.requesters, row.bundle, scenes) == row.archive);
    }
}

TEST_CASE("The built configuration: mounts of the build, no conversion, a mortal player, every other key kept", "[editor]")
{
    // The keys to be changed start with the opposite of the wanted value (conversion on,
    // playerCanDie false), so a rewrite that skipped one would show. The remaining keys must come
    // through untouched, and godMode and knownScenes are left out on purpose.
    const std::string source = "headless: false\n"
                               "scene: levels/a.asset\n"
                               "mountAssets: [engineRoot/assets, assets]\n"
                               "mountLibraries: [library]\n"
                               "mountData: [extra.zip]\n"
                               "assetConvertionEnabled: true\n"
                               "playerCanDie: false\n"
                               "fullscreen: false\n"
                               "libraries: [Duskwarren]\n"
                               "nested: {a: 1, b: [x, y]}\n";
    struct Row
    {
        Platform platform;
        bool archiveAssets;
        // Empty when the assets are archived, only "assets" when they stay loose. The
        // engineRoot/assets entry of the source is gone in both cases.
        std::vector<std::string> mountAssets;
        const char* fullscreen;
    };
    // The archive flag alone decides mountAssets: Linux gives both results and the other platforms
    // follow their flag. Only the Android row turns fullscreen on; the others keep the source's
    // value.
    const Row rows[] = {
        {Platform::Linux, true, {}, "false"},
        {Platform::Linux, false, {"assets"}, "false"},
        {Platform::Windows, true, {}, "false"},
        {Platform::Web, false, {"assets"}, "false"},
        {Platform::Android, true, {}, "true"},
    };
    for (const Row& row : rows)
    {
        CAPTURE(int(row.platform), row.archiveAssets);
        // RewriteConfig changes the tree in place, so each row needs a freshly parsed one.
        qx::yaml::Tree tree = Parse(source);
        ConfigRewrite rewrite;
        rewrite.platform = row.platform;
        rewrite.archiveAssets = row.archiveAssets;
        rewrite.knownScenes = {"levels/a.asset", "levels/b.asset"};
        RewriteConfig(tree.Root(), rewrite);

        // A removed key would read as {"<missing>"}, so an expected empty list means the key is
        // still there and holds nothing.
        CHECK(Texts(tree, "mountAssets") == row.mountAssets);
        CHECK(Texts(tree, "mountLibraries").empty());
        // The source's own entry stays and shared.zip is added behind it.
        CHECK(Texts(tree, "mountData") == std::vector<std::string>{"extra.zip", "shared.zip"});
        CHECK(Value(tree, "assetConvertionEnabled") == "false");
        CHECK(Value(tree, "playerCanDie") == "true");
        CHECK(Value(tree, "fullscreen") == row.fullscreen);
        // The source has no such key, so the rewrite has to create it, with the scenes in the
        // order given.
        CHECK(Texts(tree, "knownScenes") == rewrite.knownScenes);
        // hideEditor is not set in this part and the source has no godMode, so the key must not
        // turn up.
        CHECK(Value(tree, "godMode") == "<missing>");
        CHECK(Value(tree, "headless") == "false");
        CHECK(Value(tree, "scene") == "levels/a.asset");
        CHECK(Texts(tree, "libraries") == std::vector<std::string>{"Duskwarren"});
        // The nested map is compared as emitted text against a fresh parse, because Texts and
        // Value only read flat lists and single values.
        CHECK(qx::yaml::EmitToString(tree.Root()["nested"]) == qx::yaml::EmitToString(Parse(source).Root()["nested"]));
    }

    // A player's build turns the debug variables on, whatever the working folder said.
    for (const char* godMode : {"", "godMode: false\n"})
    {
        // The suffix gives one run without the key and one with it set to false. Both must end as
        // true, so the rewrite has to add the key as well as overwrite it.
        qx::yaml::Tree tree = Parse(std::string(source) + godMode);
        ConfigRewrite rewrite;
        rewrite.hideEditor = true;
        RewriteConfig(tree.Root(), rewrite);
        CHECK(Value(tree, "godMode") == "true");
    }
}

TEST_CASE("The configuration rewrite fills an empty configuration and keeps mountData's text entry first", "[editor]")
{
    struct Row
    {
        const char* source;
        std::vector<std::string> mountData;
    };
    // An absent key and a key without a value both count as an empty list. A single text becomes
    // the first entry of a new list. In [shared.zip, a] the archive is already listed, so it is
    // neither added twice nor moved to the end.
    const Row rows[] = {
        {"{}\n", {"shared.zip"}},
        {"mountData: data.zip\n", {"data.zip", "shared.zip"}},
        {"mountData: [shared.zip, a]\n", {"shared.zip", "a"}},
        {"mountData:\n", {"shared.zip"}},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.source);
        qx::yaml::Tree tree = Parse(row.source);
        // A default ConfigRewrite has no known scenes, yet the three lists checked below must
        // exist as empty lists, not be left out.
        RewriteConfig(tree.Root(), ConfigRewrite{});
        CHECK(Texts(tree, "mountData") == row.mountData);
        CHECK(Texts(tree, "mountAssets").empty());
        CHECK(Texts(tree, "mountLibraries").empty());
        CHECK(Texts(tree, "knownScenes").empty());
        // With the default platform an absent fullscreen stays absent; the rewrite does not invent
        // a value for it.
        CHECK(Value(tree, "fullscreen") == "<missing>");
        // The written text reads back to the same lists.
        const qx::yaml::Tree back = Parse(qx::yaml::EmitToString(tree.Root()));
        // This checks the emitted form too: a single text that was turned into a list must also be
        // written as a list.
        CHECK(Texts(back, "mountData") == row.mountData);
        CHECK(Value(back, "assetConvertionEnabled") == "false");
    }
}

TEST_CASE("Scene lists: addresses cut to their file, at most 63 scenes", "[editor]")
{
    std::vector<std::string> scenes;
    std::string error;
    // Everything from the '$' on is dropped, be it a name or a number: "levels/c.asset$1" becomes
    // "levels/c.asset". An address without '$' passes unchanged.
    REQUIRE(MakeSceneList({"levels/a.asset$Scene", "levels/b.asset", "levels/c.asset$1"}, scenes, error));
    CHECK(scenes == std::vector<std::string>{"levels/a.asset", "levels/b.asset", "levels/c.asset"});
    // An empty list is accepted, and the three scenes left in the output by the call before must
    // be cleared.
    REQUIRE(MakeSceneList({}, scenes, error));
    CHECK(scenes.empty());

    std::vector<std::string> many;
    // i runs from 0 to 62, which makes exactly the 63 scenes allowed. The requester mask of the
    // archive test has 64 bits, so 63 scene bits leave one over.
    for (int i = 0; i < 63; ++i)
        many.push_back("levels/s" + std::to_string(i) + ".asset");
    REQUIRE(MakeSceneList(many, scenes, error));
    CHECK(scenes.size() == 63);
    many.push_back("levels/s63.asset");
    // The added s63 is the 64th entry, one past the limit, and the message names the count that
    // was listed.
    CHECK_FALSE(MakeSceneList(many, scenes, error));
    CHECK(error == "a build holds at most 63 scenes; 64 are listed");

    // Nothing stands before the '$', so the file part is empty and the address is refused.
    CHECK_FALSE(MakeSceneList({"$Scene"}, scenes, error));
    CHECK(error.find("names no asset file") != std::string::npos);
}

TEST_CASE("Build names: one folder below GameBuilds, an empty one is unknown", "[editor]")
{
    struct Row
    {
        const char* name;
        bool accepted;
    };
    // Both kinds of slash are refused, so a name cannot reach into another folder. The prefixes
    // .staging- and .old- are those of the working folders in the swap test below. Only the whole
    // names "." and ".." are refused, which is why "..x" passes.
    const Row rows[] = {
        {"duskwarren", true}, {"", true},          {"with space", true}, {"v1.2", true},        {".", false},
        {"..", false},        {"a/b", false},      {"a\\b", false},      {"/abs", false},       {"Archives", false},
        {".staging-x", false}, {".old-x", false},  {"..x", true},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.name);
        // Fresh for each row, because the error must be filled exactly when the name is refused.
        std::string error;
        CHECK(CheckBuildName(row.name, error) == row.accepted);
        CHECK(error.empty() == row.accepted);
    }
    // An empty name passes CheckBuildName, and BuildName supplies the folder name to use for it.
    CHECK(BuildName("") == "unknown");
    CHECK(BuildName("x") == "x");
    std::string error;
    // The length is given explicitly: as a plain C string the literal would end at the zero byte
    // and only "a", a valid name, would be checked.
    CHECK_FALSE(CheckBuildName(std::string_view("a\0b", 3), error));
}

TEST_CASE("Progress ranges narrow from the outermost and clamp", "[editor]")
{
    ProgressRanges ranges;
    // With nothing pushed the range is 0 to 1, and values outside it are clamped to its ends.
    CHECK(ranges.Map(0.25f) == Approx(0.25f));
    CHECK(ranges.Map(-1.0f) == Approx(0.0f));
    CHECK(ranges.Map(2.0f) == Approx(1.0f));
    ranges.Push(0.0f, 1.0f);
    CHECK(ranges.Map(0.5f) == Approx(0.5f));
    ranges.Push(0.5f, 1.0f);
    CHECK(ranges.Map(0.0f) == Approx(0.5f));
    CHECK(ranges.Map(0.5f) == Approx(0.75f));
    // The new range is relative to the one around it, 0.5 to 1: its start is 0.5 + 0.2 * 0.5 = 0.6
    // and its end 0.5 + 0.4 * 0.5 = 0.7.
    ranges.Push(0.2f, 0.4f);
    CHECK(ranges.Map(0.0f) == Approx(0.6f));
    CHECK(ranges.Map(1.0f) == Approx(0.7f));
    ranges.Push(-1.0f, 3.0f); // clamped to the whole of the range around it
    // The middle of 0.6 to 0.7. Without the clamp, halfway from -1 to 3 would be 1 and the result
    // 0.7.
    CHECK(ranges.Map(0.5f) == Approx(0.65f));
    // Two pops drop the clamped range and 0.2 to 0.4, which leaves 0.5 to 1 in force.
    ranges.Pop();
    ranges.Pop();
    CHECK(ranges.Map(1.0f) == Approx(1.0f));
    // Nothing done out of nothing gives 0, not a division by zero. 5 of 10 is about 0.49995, and
    // Approx is tight enough to tell that from 0.5.
    CHECK(ProgressRanges::ArchiveFraction(0, 0) == Approx(0.0f));
    CHECK(ProgressRanges::ArchiveFraction(5, 10) == Approx(5.0f / 10.001f));
}

TEST_CASE("A finished build takes the old one's place whole: renamed, exchanged, or moved past it", "[editor]")
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(QX_TEST_SCRATCH_DIR) / "editor" / "build-swap";
    // The marker's text tells which build a folder holds after it was renamed. The stream is a
    // temporary, so the file is closed before the folder is moved.
    const auto make = [](const fs::path& folder, const char* content) {
        fs::create_directories(folder);
        std::ofstream(folder / "marker") << content;
    };
    // A marker that cannot be read gives an empty string, which matches none of the texts written
    // here.
    const auto marker = [](const fs::path& folder) {
        std::ifstream in(folder / "marker");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    struct Row
    {
        const char* what;
        bool hadBuild;
        bool tryExchange;
        // Where the old build must lie afterwards: an exchange leaves it under the staging name,
        // two renames leave it under the aside name, and "" means there was none.
        const char* previousAt; // "", "staging" or "aside"
    };
    const Row rows[] = {
        {"no previous build", false, true, ""},
        {"exchanged", true, true, "staging"},
        {"two renames", true, false, "aside"},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.what);
        fs::remove_all(root);
        const fs::path staging = root / ".staging-x";
        const fs::path target = root / "x";
        const fs::path aside = root / ".old-x";
        make(staging, "new");
        if (row.hadBuild)
            make(target, "old");
        // A leftover folder already sits at the aside path. It must not stop the swap, and in the
        // two-rename row it has to give way, since the marker there must read "old" and not
        // "stale".
        make(aside, "stale");
        std::string previous;
        std::string error;
        REQUIRE(SwapInFolder(staging.string(), target.string(), aside.string(), row.tryExchange, previous, error));
        CHECK(error.empty());
        CHECK(marker(target) == "new");
        const std::string wanted = std::string(row.previousAt) == "staging" ? staging.string()
                                   : std::string(row.previousAt) == "aside" ? aside.string()
                                                                            : std::string();
        CHECK(previous == wanted);
        // Without an old build the staging folder itself was moved, so its path must be gone.
        // After an exchange that path still exists and holds the old build.
        if (!wanted.empty())
            CHECK(marker(wanted) == "old");
        else
            CHECK_FALSE(fs::exists(staging));
    }

    // The new build cannot take the name (it is gone): the old one comes back.
    fs::remove_all(root);
    // No staging folder is made here. With the exchange off, x is first renamed to .old-x, the
    // move of .staging-x to x then fails, and .old-x has to be renamed back.
    make(root / "x", "old");
    std::string previous;
    std::string error;
    CHECK_FALSE(SwapInFolder((root / ".staging-x").string(), (root / "x").string(), (root / ".old-x").string(), false, previous,
                             error));
    CHECK(error.find("Failed to move the build into") != std::string::npos);
    CHECK(marker(root / "x") == "old");
    // The old build is back under its own name, so no aside folder remains and previous names no
    // folder.
    CHECK_FALSE(fs::exists(root / ".old-x"));
    CHECK(previous.empty());
}
