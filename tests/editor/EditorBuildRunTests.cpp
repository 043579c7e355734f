// Builds made by a running engine with the editor, in a scratch copy of tests/data/build (two
// scenes on the engine's cube with a texture each and a shared one, a WAV and an unused
// resource, an "editor_only/" resource and a Lua script), on the engine's own assets: what the
// archives, the asset folder and the configuration hold for each kind of build, the failures
// that leave the previous build as it was, and the three ways a build is started.

#include "BuildProjectSupport.h"
#include "EditorTestSupport.h"
#include "ZipTestSupport.h"

#include "app/EngineMain.h"
#include "assets/Resources.h"

#include "editor/BuildSettings.h"
#include "editor/EditorBuild.h"
#include "reflection/ReflectedMethod.h"
#include "serialization/DbgVars.h"

#include <qx/yaml/Yaml.h>

#include <map>
#include <set>

namespace
{
namespace fs = std::filesystem;
using editor_tests::BuildProject;
using editor_tests::RequireBuild;
using editor_tests::Settings;

// name -> content of every entry of a zip archive.
std::map<std::string, std::string> ReadZip(const fs::path& path)
{
    std::map<std::string, std::string> entries;
    // The entries are taken by non-const reference so that their contents can be moved out instead
    // of copied. If an archive held one name twice, the later entry would win.
    for (editor_tests::ReadEntry& entry : editor_tests::ReadArchive(path))
        entries[entry.name] = std::move(entry.content);
    return entries;
}

// Every file below folder, relative to it, with its size (sorted).
std::map<std::string, uintmax_t> Listing(const fs::path& folder)
{
    std::map<std::string, uintmax_t> files;
    // The directory iterator throws on a missing folder. Returning an empty map instead lets
    // callers compare a folder that does not exist.
    if (!fs::is_directory(folder))
        return files;
    // Only regular files are recorded, so an empty folder does not show up, and a change that
    // keeps a file's size goes unnoticed.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = entry.file_size();
    return files;
}

// The entry names of every archive and every file of a build folder, as "<archive>:<entry>"
// and "<file>", with the archives' and the configuration's own bytes left out.
std::set<std::string> BuildListing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& [file, size] : Listing(folder))
    {
        // An archive gives its own name as well as its entries: shared.zip adds "shared.zip" and,
        // for instance, "shared.zip:assets/levels/a.asset". A file that moves from one archive to
        // another therefore changes the set.
        names.insert(file);
        if (file.ends_with(".zip"))
            for (const auto& [entry, content] : ReadZip(folder / file))
                names.insert(file + ":" + entry);
    }
    return names;
}

std::vector<std::string> Sequence(const qx::yaml::Tree& tree, const char* key)
{
    std::vector<std::string> texts;
    for (const qx::yaml::ConstNodeRef child : tree.Root()[key])
        texts.emplace_back(child.Val());
    return texts;
}

bool HasEntryStartingWith(const std::map<std::string, std::string>& entries, const std::string& prefix)
{
    // The map is sorted, and a key that starts with the prefix never sorts before the prefix
    // itself. The first key not less than the prefix is therefore the only one to look at: if it
    // does not start with the prefix, no key does.
    const auto it = entries.lower_bound(prefix);
    return it != entries.end() && it->first.starts_with(prefix);
}

} // namespace

TEST_CASE("Builds hold what the scenes, resources and scripts need, packed as the settings ask", "[editor]")
{
    BuildProject project("build-kinds");
    project.Start();

    struct Row
    {
        // Names the build, and with it its folder below GameBuilds, so the rows do not overwrite
        // each other.
        const char* name;
        // Edits the default settings of the row before the build is made.
        std::function<void(BuildSettings&)> change;
    };
    // Same-platform rows without the editor first: they share the editor's library; the rows
    // that ship the editor or target another platform convert anew.
    const Row rows[] = {
        {"archived", [](BuildSettings&) {}},
        {"bundled", [](BuildSettings& s) { s.bundlePerScene = true; }},
        {"folder", [](BuildSettings& s) { s.archiveAssets = false; }},
        {"folder-bundled", [](BuildSettings& s) { s.archiveAssets = false; s.bundlePerScene = true; }},
        {"lua-sources", [](BuildSettings& s) { s.includeLuaSourceFiles = true; s.compressArchives = false; }},
        {"editor-exe-alone", [](BuildSettings& s) { s.packEditorExecutable = true; }},
        {"all-scenes", [](BuildSettings& s) { s.includeAllScenes = true; s.scenes = {"levels/not-read.asset"}; }},
        {"with-editor", [](BuildSettings& s) { s.shipEditor = true; s.packEditorExecutable = true; }},
        {"windows", [](BuildSettings& s) { s.platform = Platform::Windows; s.targetRendererTypes.clear(); }},
    };
    for (const Row& row : rows)
    {
        const std::string name = row.name;
        CAPTURE(name);
        // Made anew for each row, so that one row's change does not carry over into the next.
        BuildSettings settings = Settings(name);
        row.change(settings);
        qxtest::LogCapture log;
        RequireBuild(settings, log);
        CHECK(log.CountExact("Output dir: GameBuilds/" + name) == 1);
        CHECK(log.Count(LogLevel::Error) == 0);
        CHECK(project.NoLeftovers());

        const fs::path build = project.Build(name);
        // Archives per scene need both settings. The row "folder-bundled" asks for bundling but
        // has archiveAssets off, so it must get neither a.zip nor b.zip.
        const bool bundled = settings.bundlePerScene && settings.archiveAssets;
        // Every packed file: "assets/..." from the archives or the folder, "library/..." from the archives.
        std::map<std::string, std::string> files;
        // Index 0 holds the entries of a.zip and index 1 those of b.zip; the comparison with
        // "b.zip" below serves as the index.
        std::map<std::string, std::string> perScene[2];
        for (const auto& [file, size] : Listing(build))
        {
            if (file.ends_with(".zip"))
            {
                const std::map<std::string, std::string> entries = ReadZip(build / file);
                // Merges all archives into one map, so checks on files say that something was
                // packed, not where. Where it went is checked through perScene and the separate
                // reading of shared.zip.
                files.insert(entries.begin(), entries.end());
                if (file == "a.zip" || file == "b.zip")
                    perScene[file == "b.zip"] = entries;
            }
            else if (file.starts_with("assets/"))
                files[file] = project.folder.ReadFile("GameBuilds/" + name + "/" + file);
        }
        // Expected for every row: with archiveAssets off, shared.zip still carries the library
        // files, and only the assets move to a folder.
        CHECK(fs::is_regular_file(build / "shared.zip"));
        CHECK(fs::is_regular_file(build / "a.zip") == bundled);
        CHECK(fs::is_regular_file(build / "b.zip") == bundled);
        CHECK(fs::is_directory(build / "assets") == !settings.archiveAssets);
        if (!settings.archiveAssets)
            CHECK_FALSE(HasEntryStartingWith(ReadZip(build / "shared.zip"), "assets/"));

        // Image and model sources stay out; their metas (where there is one: unused.png has
        // none) and library files go in.
        for (const char* picture : {"textures/a.png", "textures/b.png", "textures/shared.png", "textures/unused.png"})
        {
            CAPTURE(picture);
            CHECK(files.count(std::string("assets/") + picture) == 0);
            // The count is 0 or 1 and is compared with a bool, so the meta must be there for the
            // first three pictures and missing for unused.png. The string_view makes this a
            // comparison of text, not of pointers.
            CHECK(files.count(std::string("assets/") + picture + ".meta") == (std::string_view(picture) != "textures/unused.png"));
            // The slash at the end limits the match to files inside the picture's own library
            // folder.
            CHECK(HasEntryStartingWith(files, std::string("library/") + picture + "/"));
        }
        CHECK(files.count("assets/engine/meshes/cube.gltf") == 0);
        CHECK(HasEntryStartingWith(files, "library/engine/meshes/cube.gltf/"));
        // A shader's stage source stays out like an image does, while its mesh.asset is packed and
        // the library files lie under the name of that asset.
        CHECK(files.count("assets/engine/shaders/mesh.fs") == 0);
        CHECK(HasEntryStartingWith(files, "library/engine/shaders/mesh.asset/"));
        for (const char* asset : {"levels/a.asset", "levels/b.asset", "materials/a.asset", "materials/shared.asset",
                                  "resources/unused.asset", "resources/sounds/ping.wav", "engine/shaders/mesh.asset"})
        {
            CAPTURE(asset);
            CHECK(files.count(std::string("assets/") + asset) == 1);
        }
        // The script: an empty file unless its source is asked for, with its library files.
        REQUIRE(files.count("assets/scripts/x.lua") == 1);
        // Indexing the map adds an empty string for a missing name, which would pass as the
        // expected empty script. The REQUIRE above rules that out.
        CHECK(files["assets/scripts/x.lua"] == (settings.includeLuaSourceFiles ? project.folder.ReadFile("game/scripts/x.lua") : ""));
        CHECK(HasEntryStartingWith(files, "library/scripts/x.lua/"));
        // It is shipEditor that decides here, not packEditorExecutable: the row "editor-exe-alone"
        // sets only the latter and must get neither these resources nor the Editor file checked
        // below.
        CHECK(files.count("assets/resources/editor_only/tool.asset") == (settings.shipEditor ? 1 : 0));
        CHECK(files.count("assets/resources/editor_only/buildSettings.asset") == (settings.shipEditor ? 1 : 0));

        if (bundled)
        {
            // What only scene a needs is in a.zip, what both need in shared.zip.
            CHECK(perScene[0].count("assets/levels/a.asset") == 1);
            // Texture a.png is needed by scene a alone, so its meta and library files belong in
            // a.zip; shared.png must be missing there because scene b needs it too.
            CHECK(perScene[0].count("assets/textures/a.png.meta") == 1);
            CHECK(HasEntryStartingWith(perScene[0], "library/textures/a.png/"));
            CHECK(perScene[0].count("assets/textures/shared.png.meta") == 0);
            CHECK(perScene[1].count("assets/materials/b.asset") == 1);
            // Read again on its own, because files no longer tells which archive an entry came
            // from.
            const auto shared = ReadZip(build / "shared.zip");
            CHECK(shared.count("assets/textures/shared.png.meta") == 1);
            CHECK(shared.count("assets/levels/a.asset") == 0);
        }

        const qx::yaml::Tree config = project.Config(name);
        // Only shared.zip is listed, for bundled builds too; a.zip and b.zip do not appear in
        // mountData.
        CHECK(Sequence(config, "mountData") == std::vector<std::string>{"shared.zip"});
        CHECK(Sequence(config, "mountAssets") == (settings.archiveAssets ? std::vector<std::string>{} : std::vector<std::string>{"assets"}));
        CHECK(Sequence(config, "mountLibraries").empty());
        const std::vector<std::string> known = Sequence(config, "knownScenes");
        if (settings.includeAllScenes)
        {
            // Every scene the editor's database knows, also those of "editor_only/" folders.
            for (const char* scene : {"levels/a.asset", "levels/b.asset", "engine/previewScene/previewScene.asset"})
                CHECK(std::count(known.begin(), known.end(), scene) == 1);
            // This row's settings list only a scene that does not exist. Since a listed scene that
            // cannot be loaded fails a build, success here also shows that the list is ignored
            // when all scenes are included.
            CHECK(std::count(known.begin(), known.end(), "levels/not-read.asset") == 0);
        }
        else
            CHECK(known == std::vector<std::string>{"levels/a.asset", "levels/b.asset"});
        CHECK(config.Root()["assetConvertionEnabled"].Val() == "false");
        CHECK(config.Root()["playerCanDie"].Val() == "true");
        CHECK(config.Root()["scene"].Val() == "levels/a.asset");
        CHECK(project.folder.ReadFile("GameBuilds/" + name + "/settings.yaml") == project.folder.ReadFile("settings.yaml"));
        CHECK(project.folder.ReadFile("GameBuilds/" + name + "/Game") == "game executable\n");
        CHECK(fs::exists(build / "Editor") == settings.shipEditor);
        // A player's build hides the editor its executable holds, through the debug variables.
        CHECK(project.folder.ReadFile("GameBuilds/" + name + "/dbgvars.yaml") ==
              (settings.shipEditor ? "" : "dbg_hideEditorInPlayMode: true\n"));
        // Reading gives an empty text for a missing file as for an empty one, so the check above
        // cannot tell them apart and existence is checked separately.
        CHECK(fs::exists(build / "dbgvars.yaml") == !settings.shipEditor);
        // A player's build must set godMode to true, as the debug variables that dbgvars.yaml sets
        // exist in god mode. With the editor shipped, the key may be absent or have another value.
        // HasChild comes first so that a missing key is not read.
        CHECK((config.Root().HasChild("godMode") && config.Root()["godMode"].Val() == "true") == !settings.shipEditor);
        // A build for another platform keeps its converted files in a library folder named after
        // the build, here libraries/windows. The other rows, including the one that ships the
        // editor, must leave no such folder.
        CHECK(fs::is_directory(project.folder.Path() / "libraries" / name) == (settings.platform != Platform::Linux));
        if (settings.platform != Platform::Linux)
            CHECK(fs::is_regular_file(project.folder.Path() / "libraries" / name / "textures" / "a.png" / "texture"));
    }

    // Being the only section, it runs in the same pass as the loop above and finds the "bundled"
    // build that the loop left, with its a.zip and b.zip.
    SECTION("a second build of one name leaves nothing of the first")
    {
        // The same name without bundlePerScene, so an a.zip still there afterwards could only come
        // from the first build.
        BuildSettings settings = Settings("bundled");
        REQUIRE(Editor::MakeBuild(&settings));
        CHECK_FALSE(fs::exists(project.Build("bundled") / "a.zip"));
        CHECK(project.NoLeftovers());
    }
}

TEST_CASE("A failed build says why, returns false and leaves the previous build as it was", "[editor]")
{
    BuildProject project("build-failures");
    project.Start();
    BuildSettings good = Settings("test");
    // Gives the failing builds something to damage: they all use this name, except the one whose
    // name is itself the error.
    REQUIRE(Editor::MakeBuild(&good));
    const auto before = Listing(project.Build("test"));
    // The listing holds only names and sizes, so the text of the configuration is kept too, to
    // notice a change of equal length.
    const std::string configBefore = project.folder.ReadFile("GameBuilds/test/config.yaml");
    REQUIRE(before.count("shared.zip") == 1);

    struct Row
    {
        const char* what;
        // Text that an error in the log must contain, which shows that the build failed for the
        // row's own reason.
        const char* line;
        std::function<void(BuildSettings&, BuildProject&)> arrange;
    };
    // The rows share one project, and what they write or remove stays for the rows after them;
    // only settings.yaml is written again after each row. The last row's resize keeps the scenes
    // already listed and fills up to 64, one more than a build can hold.
    const Row rows[] = {
        {"no settings.yaml", "Failed to copy settings",
         [](BuildSettings&, BuildProject& p) { fs::remove(p.folder.Path() / "settings.yaml"); }},
        {"a missing listed scene", "Failed to load scene 'levels/missing.asset' for the build",
         [](BuildSettings& s, BuildProject&) { s.scenes.push_back("levels/missing.asset"); }},
        {"a shader that does not compile", "Failed to compile shader",
         [](BuildSettings& s, BuildProject& p) {
             p.folder.WriteFile("game/shaders/bad.vs", "this is not GLSL\n");
             p.folder.WriteFile("game/shaders/bad.fs", "neither is this\n");
             p.folder.WriteFile("game/shaders/bad.asset", "Shader:\n  vs: shaders/bad.vs$shader\n  fs: shaders/bad.fs$shader\n");
             p.folder.WriteFile("game/materials/bad.asset", "Material:\n  shader: shaders/bad.asset\n");
             // The scene reaches the broken shader step by step: its MeshRenderer names
             // materials/bad.asset, which names shaders/bad.asset, which names the two stage
             // files. Listing the scene is thus enough to make the build compile them.
             p.folder.WriteFile("game/levels/bad.asset", "Scene$1:\n  gameObjects: [$2]\nGameObject$2:\n  components: [$3, $4]\n"
                                                        "Transform$3: {}\nMeshRenderer$4:\n  mesh: engine/meshes/cube.gltf$cube\n"
                                                        "  material: materials/bad.asset$Material\n");
             s.scenes.push_back("levels/bad.asset");
         }},
        {"a file removed between collection and packing", "cannot read",
         [](BuildSettings&, BuildProject& p) {
             const fs::path meta = p.folder.Path() / "game" / "textures" / "a.png.meta";
             // The meta has to disappear after it was collected. Removed earlier, it would simply
             // not be listed, as with unused.png, which has no meta and does not stop a build. The
             // path is captured by value because the hook runs after this function has returned.
             editor_utils::build::SetBeforePackingHook([meta] { fs::remove(meta); });
         }},
        {"a bad name", "is not one folder name", [](BuildSettings& s, BuildProject&) { s.name = "../test"; }},
        {"64 scenes", "a build holds at most 63 scenes; 64 are listed",
         [](BuildSettings& s, BuildProject&) { s.scenes.resize(64, "levels/a.asset"); }},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.what);
        BuildSettings settings = Settings("test");
        row.arrange(settings, project);
        qxtest::LogCapture log;
        CHECK_FALSE(Editor::MakeBuild(&settings));
        // The hook outlives the build, so it is cleared before the next row, whose build would
        // otherwise run it as well.
        editor_utils::build::SetBeforePackingHook(nullptr);
        // At least one, since a single failure may be reported in several lines.
        CHECK(log.Count(LogLevel::Error, row.line) >= 1);
        CHECK(log.Count(LogLevel::Info, "Build completed") == 0);
        CHECK(Listing(project.Build("test")) == before);
        CHECK(project.folder.ReadFile("GameBuilds/test/config.yaml") == configBefore);
        CHECK(project.NoLeftovers());
        CHECK_FALSE(fs::exists(project.folder.Path() / "outside"));
        // The editor's database reads files again.
        CHECK(AssetDatabase::Get()->CanReadAssetFile("levels/a.asset"));
        // Puts back the file that the first row removed; without it, later rows could fail for the
        // missing settings instead of their own reason.
        project.folder.WriteFile("settings.yaml", "{}\n");
    }
}

TEST_CASE("The settings' button, the trigger and make_data make one build of the same listing", "[editor]")
{
    // Declared outside the block, because the listings must outlive the first project, which ends
    // before the second one starts.
    std::set<std::string> button;
    std::set<std::string> trigger;
    {
        // The debug variables, and with them the trigger, are there in god mode.
        BuildProject project("build-starts", {"godMode=true"});
        project.Start();
        Resources resources(AssetDatabase::Get());
        const auto settings = resources.Load<BuildSettings>("editor_only/buildSettings.asset");
        REQUIRE(settings);
        const std::vector<ReflectedMethod>& methods = BuildSettings::TypeOf()->GetMethods();
        // Finds the method by name among the reflected ones and invokes it on the loaded settings,
        // without calling Editor::MakeBuild directly.
        const auto make = std::find_if(methods.begin(), methods.end(),
                                       [](const ReflectedMethod& m) { return std::string_view(m.name) == "MakeBuild"; });
        REQUIRE(make != methods.end());
        make->Invoke(settings.get(), nullptr, nullptr);
        button = BuildListing(project.Build("test"));
        // Removed so that the next listing can only come from the build that the trigger makes.
        fs::remove_all(project.Build("test"));

        for (int i = 0; i < 3; ++i)
            project.Frame();
        qxtest::LogCapture log;
        std::vector<DbgVarBase*>& vars = DbgVarsSystem::GetVars();
        const auto found = std::find_if(vars.begin(), vars.end(), [](const DbgVarBase* var) { return var->path == "Build/MakeBuild"; });
        // The iterator is dereferenced next, so a missing variable has to end the test here.
        REQUIRE(found != vars.end());
        (*found)->toggleNextFrame = true;
        // The variable is toggled once but three frames follow. The two counts of 1 below show
        // that the build starts in one of them and is not repeated in the others.
        project.Frame(50);
        project.Frame(0);
        project.Frame(17);
        CHECK(log.CountExact("Starting to make build") == 1);
        CHECK(log.CountExact("Build completed") == 1);
        trigger = BuildListing(project.Build("test"));
    }
    BuildProject project("build-make-data", {"--make_data"});
    project.Start();
    // No frame is run here: with --make_data the build is finished, and the return code set, by
    // the time Start returns.
    CHECK(quorvexReturnCode == 0);
    const std::set<std::string> command = BuildListing(project.Build("test"));
    // BuildListing gives an empty set for a missing folder, so three builds that made nothing
    // would compare equal. Asking for one known entry rules that out.
    CHECK(button.count("shared.zip:assets/levels/a.asset") == 1);
    CHECK(button == trigger);
    CHECK(button == command);
}
