// Making a build. Editor::MakeBuild runs on the main thread from start to end:
//
//   1. the name, the scene list and the renderers are checked before anything is touched;
//   2. the editor's asset database lets go of the file system, and a target database (the
//      build's platform, renderers and library folder) loads everything below "resources"
//      and "scripts/", then every scene; a fresh discovery database per scene tells which
//      files that scene needs;
//   3. every file the target database read goes in with its meta file and its library files,
//      into "shared" or, with bundlePerScene, the archive of the one scene that needs it;
//   4. the editor's database mounts again, the archives (or the "assets" folder), the
//      rewritten configuration, the settings, the executables and the game libraries are
//      written into "GameBuilds/.staging-<name>";
//   5. that folder is exchanged with "GameBuilds/<name>" and the previous build deleted.
//
// Any failure stops the build with false and one error line naming its cause; the staging
// folder is deleted and the previous build stays as it was.

#include "editor/EditorBuild.h"

#include "assets/AssetDatabase.h"
#include "assets/Resources.h"
#include "core/Logging.h"
#include "core/ProgressModalWindow.h"
#include "core/StringUtils.h"
#include "editor/BuildArchive.h"
#include "editor/BuildSettings.h"
#include "editor/Editor.h"
#include "editor/EditorAppServices.h"
#include "scene/Scene.h"
#include "serialization/Config.h"
#include "serialization/DbgVars.h"

#include <qx/yaml/Yaml.h>

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace editor_utils
{
namespace build
{
namespace
{
// Turns build settings into a game folder. Free functions hold the rules that need no mounted
// database (names, scene list, archive choice, configuration, folder swap), and a Builder runs one
// build by calling its steps in a fixed order. The steps hand data on through its fields: the
// databases fill a bit mask per file, the mask picks the file's archive, and the resulting entry
// lists drive the packing. A step reports failure by returning false, and the Builder's destructor
// cleans up on every way out. The hook stored here outlives a single build.
std::function<void()>& BeforePackingHook()
{
    static std::function<void()> hook;
    return hook;
}

// Both kinds of folder lie beside the finished builds, so a plain rename can move them into place.
// CheckBuildName refuses names with these prefixes, so a finished build cannot collide with them.
constexpr std::string_view kStagingPrefix = ".staging-";
constexpr std::string_view kOldPrefix = ".old-";

// The node under key of a map, appended when missing.
qx::yaml::NodeRef KeyNode(const qx::yaml::NodeRef& root, std::string_view key)
{
    qx::yaml::NodeRef node = root[key];
    return node.IsValid() ? node : root.AppendChild(key);
}

// The key made an empty sequence.
qx::yaml::NodeRef EmptySequence(const qx::yaml::NodeRef& root, std::string_view key)
{
    const qx::yaml::NodeRef node = KeyNode(root, key);
    node.SetType(qx::yaml::NodeType::Seq);
    node.ClearChildren();
    return node;
}
} // namespace

// The mask has one bit per scene index, plus kReferencedFromResources for files loaded from the
// resources and scripts folders. A file goes to a scene's archive when exactly one scene bit is
// set: 0b0100 has one bit and two trailing zeros, so it belongs to sceneList[2], while 0b0110 is
// needed by two scenes and goes to the shared archive.
std::string ArchiveNameFor(uint64_t requesters, bool bundlePerScene, const std::vector<std::string>& sceneList)
{
    // A mask of 0 fails the popcount test too, so countr_zero below never gets 0, for which it
    // would answer 64.
    if (!bundlePerScene || (requesters & kReferencedFromResources) || std::popcount(requesters) != 1)
        return std::string(kSharedArchive);
    const size_t scene = static_cast<size_t>(std::countr_zero(requesters));
    if (scene >= sceneList.size())
        return std::string(kSharedArchive);
    // Scenes whose names come out equal here share one archive, as the entry lists are keyed by
    // this name.
    const std::string_view name = AssetDatabase::GetFileName(sceneList[scene], false);
    return name.empty() ? std::string(kSharedArchive) : std::string(name);
}

// The view points into the caller's text or at a literal, so it must not outlive the argument.
std::string_view BuildName(std::string_view name)
{
    return name.empty() ? std::string_view("unknown") : name;
}

// The name becomes a folder directly below the builds folder, hence no separators and no dot
// names: ".." would make the final folder the parent of the builds folder.
bool CheckBuildName(std::string_view name, std::string& outError)
{
    name = BuildName(name);
    // The explicit length 3 keeps the null character in the set; a view made from the literal
    // alone would end after the backslash.
    if (name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        outError = FormatString("the build name '%.*s' is not one folder name", QX_VIEW_ARG(name));
    else if (name == kArchivesFolder)
        outError = FormatString("the build name '%.*s' is the archives folder", QX_VIEW_ARG(name));
    else if (name.starts_with(kStagingPrefix) || name.starts_with(kOldPrefix))
        outError = FormatString("the build name '%.*s' is kept for the build's own folders", QX_VIEW_ARG(name));
    else
        return true;
    return false;
}

// Order matters: a scene's index in outScenes becomes its bit in the requesters mask, which is why
// the count is limited. An entry listed twice is kept twice. On failure outScenes may hold the
// entries read so far.
bool MakeSceneList(const std::vector<std::string>& entries, std::vector<std::string>& outScenes, std::string& outError)
{
    outScenes.clear();
    if (entries.size() > kMaxScenes)
    {
        outError = FormatString("a build holds at most %zu scenes; %zu are listed", kMaxScenes, entries.size());
        return false;
    }
    for (const std::string& entry : entries)
    {
        // "levels/a.asset$Scene" gives "levels/a.asset". Without a '$' find answers npos and
        // substr takes the whole entry; "$Scene" leaves an empty path and is refused.
        std::string path = entry.substr(0, entry.find('$'));
        if (path.empty())
        {
            outError = FormatString("the scene entry '%s' names no asset file", entry.c_str());
            return false;
        }
        outScenes.push_back(std::move(path));
    }
    return true;
}

// Changes the parsed configuration in place; keys not named here go into the build as the project
// has them.
void RewriteConfig(const qx::yaml::NodeRef& root, const ConfigRewrite& rewrite)
{
    // Keys can be appended only to a map, so any other root is first turned into an empty one.
    if (!root.IsMap())
    {
        root.SetType(qx::yaml::NodeType::Map);
        root.ClearChildren();
    }
    // With archives this list stays empty, as the assets then come from the zip files; otherwise
    // it names the folder that PackUnarchived fills.
    const qx::yaml::NodeRef mountAssets = EmptySequence(root, "mountAssets");
    if (!rewrite.archiveAssets)
        mountAssets.AppendChild().SetVal("assets");
    // Library files are packed into archives in both modes, so no library folder is listed.
    EmptySequence(root, "mountLibraries");
    KeyNode(root, "assetConvertionEnabled").SetVal("false");
    KeyNode(root, "playerCanDie").SetVal("true");
    if (rewrite.hideEditor)
        KeyNode(root, "godMode").SetVal("true");
    if (rewrite.platform == Platform::Android)
        KeyNode(root, "fullscreen").SetVal("true");

    // The entries "mountData" had stay in front; a single text becomes the list's first entry.
    const qx::yaml::NodeRef mountData = KeyNode(root, "mountData");
    // The entries are copied into strings of their own, because the node they come from is reset
    // before they are written back.
    std::vector<std::string> data;
    if (mountData.IsSeq())
    {
        for (const qx::yaml::ConstNodeRef entry : mountData)
            data.emplace_back(entry.Val());
    }
    else if (mountData.IsVal() && !mountData.IsNull())
        data.emplace_back(mountData.Val());
    const std::string shared = std::string(kSharedArchive) + ".zip";
    // A configuration that already lists the shared archive keeps it at its place and does not get
    // it a second time.
    if (std::find(data.begin(), data.end(), shared) == data.end())
        data.push_back(shared);
    // The node has to be an empty list before the loop: data already holds the old entries, and
    // any left in place would appear twice.
    mountData.SetType(qx::yaml::NodeType::Val);
    mountData.SetType(qx::yaml::NodeType::Seq);
    for (const std::string& entry : data)
        mountData.AppendChild().SetVal(entry);

    const qx::yaml::NodeRef knownScenes = EmptySequence(root, "knownScenes");
    // Quoted, so that a path with characters special to YAML still reads back as text.
    for (const std::string& scene : rewrite.knownScenes)
        knownScenes.AppendChild().SetVal(scene, qx::yaml::ScalarStyle::Quoted);
}

// Each range is given as fractions of the one pushed before it, so ranges nest. With (0.5, 1) and
// then (0, 0.5) the window shrinks from 0..1 to 0.5..1 to 0.5..0.75, and a fraction of 0.5 gives
// 0.625. Without ranges the clamped fraction comes back as it is.
float ProgressRanges::Map(float fraction) const
{
    float lo = 0.0f;
    float hi = 1.0f;
    for (const auto& [start, end] : m_ranges)
    {
        const float s = std::clamp(start, 0.0f, 1.0f);
        const float e = std::clamp(end, 0.0f, 1.0f);
        const float width = hi - lo;
        // The new hi is worked out from the old lo, so it has to be set before lo moves.
        hi = lo + width * e;
        lo = lo + width * s;
    }
    return lo + (hi - lo) * std::clamp(fraction, 0.0f, 1.0f);
}

// The hook stays installed for later builds until it is replaced; an empty function turns it off.
void SetBeforePackingHook(std::function<void()> hook)
{
    BeforePackingHook() = std::move(hook);
}

// On success outPrevious names the folder the caller has to delete: empty when there was no
// previous build, the staging path after an exchange (that name then holds the old build), or the
// aside path after the two renames. On failure it stays empty. The three paths must lie on one
// file system, since rename does not cross from one to another.
bool SwapInFolder(const std::string& staging, const std::string& target, const std::string& aside, bool tryExchange,
                  std::string& outPrevious, std::string& outError)
{
    outPrevious.clear();
    std::error_code error;
    if (!fs::exists(target, error))
    {
        if (::rename(staging.c_str(), target.c_str()) == 0)
            return true;
        outError = FormatString("Failed to move the build into '%s': %s", target.c_str(), std::strerror(errno));
        return false;
    }
    if (tryExchange)
    {
        // The exchange swaps both names in one atomic step, so there is no moment without a build
        // under the target name.
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
        {
            outPrevious = staging;
            return true;
        }
        // These codes mean that the kernel or the file system does not offer the exchange, and the
        // two renames below are tried instead. Any other error ends the swap here, with both
        // folders where they were.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        {
            outError = FormatString("Failed to move the build into '%s': %s", target.c_str(), std::strerror(errno));
            return false;
        }
    }
    // A file system without the exchange: the old build steps aside, the new one takes its
    // name, and the old one comes back when that fails.
    fs::remove_all(aside, error);
    // A rename cannot replace a folder that still has files in it, which is why a leftover aside
    // folder is deleted first.
    if (::rename(target.c_str(), aside.c_str()) != 0)
    {
        outError = FormatString("Failed to move the previous build '%s' aside: %s", target.c_str(), std::strerror(errno));
        return false;
    }
    if (::rename(staging.c_str(), target.c_str()) != 0)
    {
        // The message is made before the rename back, which may overwrite errno.
        outError = FormatString("Failed to move the build into '%s': %s", target.c_str(), std::strerror(errno));
        // When the way back fails too, the previous build exists only under the aside name, so the
        // message has to give it.
        if (::rename(aside.c_str(), target.c_str()) != 0)
            outError += FormatString("; the previous build stays at '%s': %s", aside.c_str(), std::strerror(errno));
        return false;
    }
    outPrevious = aside;
    return true;
}

namespace
{
// The first importer error logged while the build's databases load ("... (while importing
// <file>)"): the conversion of that file failed, and a build without it would not play.
class ImporterErrorWatch final : public LogHandler
{
public:
    // The watch lasts as long as the object, so Collect limits it to the loading by creating and
    // resetting it.
    ImporterErrorWatch() { RegisterLogHandler(this); }
    ~ImporterErrorWatch() override { UnregisterLogHandler(this); }
    // A copy would not be registered, yet it would unregister itself when destroyed.
    ImporterErrorWatch(const ImporterErrorWatch&) = delete;
    ImporterErrorWatch& operator=(const ImporterErrorWatch&) = delete;

    void Log(LogLevel level, const char* text) override
    {
        // Importer errors are recognised by this piece of their text alone. If that wording
        // changes, a failed conversion no longer stops the build.
        if (level < LogLevel::Error || !std::strstr(text, " (while importing "))
            return;
        std::lock_guard lock(m_mutex);
        if (m_first.empty())
        {
            // Later errors are dropped, as the build names one cause. The line breaks at the end
            // go because the text is placed inside another log line.
            m_first = text;
            while (!m_first.empty() && (m_first.back() == '\n' || m_first.back() == '\r'))
                m_first.pop_back();
        }
    }
    /// The first importer error, or empty.
    std::string First()
    {
        std::lock_guard lock(m_mutex);
        return m_first;
    }

private:
    std::mutex m_mutex;
    std::string m_first;
};

// The source extensions whose files go into a build beside their metas (Lua sources only
// when asked for, else as empty files).
constexpr std::string_view kSourceExtensions[] = {".asset", ".wav", ".ttf", ".otf", ".lua"};

// The per-archive entry lists, by archive name in name order.
using EntryLists = std::map<std::string, std::vector<Asset>>;

// Carries out one build and is used for a single Run. The settings and the editor's database are
// held by reference and must outlive it.
class Builder
{
public:
    Builder(const BuildSettings& inSettings, AssetDatabase& inEditorDatabase)
        : settings(inSettings)
        , editorDatabase(inEditorDatabase)
        , name(BuildName(inSettings.name))
    {
    }

    ~Builder()
    {
        // Every way out leaves the editor's database mounted, the build's databases gone and
        // no staging folder behind.
        if (discovery)
            discovery->Term();
        if (target)
            target->Term();
        // The databases take turns with the file system, so the build's two are shut down first.
        // The editor's is still mounted when the build failed before Collect, and mounted again
        // once Run has got past collecting; then nothing is done here.
        if (!editorDatabase.IsMounted() && !editorDatabase.Mount())
            LOG_ERROR("Failed to mount the editor's asset database again after the build");
        if (!stagingFolder.empty())
        {
            std::error_code error;
            fs::remove_all(stagingFolder, error);
            if (error)
                LOG_ERROR("Failed to delete the staging folder '%s': %s", stagingFolder.c_str(), error.message().c_str());
        }
    }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    bool Run();

private:
    // Logs the error line and gives false, so that a step can end with "return Fail(...)". The
    // arguments go to a printf-style format, so strings are passed as c_str().
    template <class... Args>
    bool Fail(const char* format, Args... args)
    {
        LOG_ERROR(format, args...);
        return false;
    }

    // The fraction is that of the current step; ranges turns it into a position on the whole bar.
    void Report(std::string_view text, float fraction)
    {
        const float value = ranges.Map(fraction);
        if (progress)
        {
            progress->SetProgress(value);
            progress->SetText(text);
        }
    }

    bool Prepare();
    bool MakeStagingFolder();
    bool Collect();
    bool CollectScenes();
    bool ListEntries();
    bool Pack();
    bool PackUnarchived();
    bool WriteConfiguration();
    bool CopyExecutablesAndLibraries();
    bool SwapIn();
    void MarkLoaded(const AssetDatabase& database, uint64_t bit);
    void LoadAllFiles(std::string_view folder, bool skipEditorOnly);

    const BuildSettings& settings;
    AssetDatabase& editorDatabase;
    const std::string name;
    // Scene file paths; a scene's index is its bit in requesters.
    std::vector<std::string> scenes;
    AssetDatabaseConfig config;
    std::unique_ptr<ProgressModalWindow> progress;
    ProgressRanges ranges;
    // Loads everything the build needs; its asset list decides which files go in.
    std::unique_ptr<AssetDatabase> target;
    // Lives for one scene at a time, so its asset list shows what that scene alone pulls in.
    std::unique_ptr<AssetDatabase> discovery;
    std::optional<ImporterErrorWatch> importerErrors;
    // The mask for each asset file path, filled by MarkLoaded and read by ListEntries.
    std::map<std::string, uint64_t> requesters;
    EntryLists assetEntries;
    EntryLists libraryEntries;
    std::string buildsFolder = std::string(kBuildsFolder);
    std::string finalFolder;
    // What the destructor deletes: nothing while empty, the unfinished build, or after SwapIn the
    // previous one.
    std::string stagingFolder;
};

bool Builder::Prepare()
{
    std::string error;
    if (!CheckBuildName(settings.name, error))
        return Fail("Failed to make build: %s", error.c_str());

    std::vector<std::string> entries = settings.scenes;
    // The scenes found replace the ones listed in the settings; they are not added to them.
    if (settings.includeAllScenes)
    {
        AssetDatabase::SearchFilter filter;
        filter.type = Scene::TypeOf();
        entries = editorDatabase.FindAllAssetFullPaths(filter);
    }
    if (!MakeSceneList(entries, scenes, error))
        return Fail("Failed to make build: %s", error.c_str());

    // A build for another platform gets a library folder of its own, so its converted files do not
    // mix with the editor's: the name "demo" gives "libraries/demo/". For the current platform the
    // override stays empty.
    config.overrideMountLibraryPathForBuild =
        settings.platform != qx::platform::Current() ? "libraries/" + name + "/" : std::string();
    config.targetPlatform = settings.platform;
    for (const gfx::RendererType::Enum type : settings.targetRendererTypes)
        config.targetRendererTypes.push_back(static_cast<AssetDatabaseConfig::BgfxRendererTypeFwd>(type));
    // The built game draws through OpenGL whatever else is listed: without its shaders it draws nothing.
    const auto openGl = static_cast<AssetDatabaseConfig::BgfxRendererTypeFwd>(gfx::RendererType::OpenGL);
    if (std::find(config.targetRendererTypes.begin(), config.targetRendererTypes.end(), openGl) == config.targetRendererTypes.end())
    {
        LOG("The build's renderers do not list OpenGL, which the built game draws with: its shaders are added");
        config.targetRendererTypes.push_back(openGl);
    }
    config.targetHasEditor = settings.shipEditor;
    config.forceReconvert = false;
    config.convertBlendFilesToAssetFolder = false;
    config.allowBlendFilesConversion = true;
    config.maxCompressedImageSize = settings.maxCompressedImageSize;
    return true;
}

bool Builder::MakeStagingFolder()
{
    std::error_code error;
    if (!fs::is_directory(buildsFolder, error) && (!fs::create_directory(buildsFolder, error) || error))
        return Fail("Failed to make build folder");
    const std::string archivesFolder = buildsFolder + "/" + std::string(kArchivesFolder);
    if (!fs::is_directory(archivesFolder, error) && (!fs::create_directory(archivesFolder, error) || error))
        return Fail("Failed to make Archives folder");

    finalFolder = buildsFolder + "/" + name;
    // A build that was killed may have left its staging folder: it is made anew.
    const std::string staging = buildsFolder + "/" + std::string(kStagingPrefix) + name;
    fs::remove_all(staging, error);
    // Deleting a folder that does not exist is no error, so this stops the build just when an old
    // folder cannot be removed.
    if (error)
        return Fail("Failed to delete the staging folder '%s' of an earlier build: %s", staging.c_str(), error.message().c_str());
    if (!fs::create_directory(staging, error) || error)
        return Fail("Failed to make build folder");
    // Set once the folder exists; from here on the destructor is responsible for deleting it.
    stagingFolder = staging;
    return true;
}

// A path seen for the first time starts at 0 and collects a bit from each caller: loaded by scenes
// 0 and 2, it ends as 0b101. Call this before the database is shut down.
void Builder::MarkLoaded(const AssetDatabase& database, uint64_t bit)
{
    for (const auto& [path, asset] : database.assets)
        requesters[std::string(path)] |= bit;
}

void Builder::LoadAllFiles(std::string_view folder, bool skipEditorOnly)
{
    for (const std::string& path : target->GetAllAssetFilePathsInAssetsFolder(folder, false, true))
    {
        // Metas are not loaded by themselves; ListEntries puts each one beside its file. A skipped
        // editor_only file still goes into the build when another load pulls it in, as the entries
        // are made from what target holds.
        if (path.ends_with(".meta") || (skipEditorOnly && path.find("/editor_only/") != std::string::npos))
            continue;
        target->LoadAll(path);
    }
}

// Each scene is loaded twice. In target it would be mixed with what the resources and earlier
// scenes loaded, so an empty database first shows which files it needs; the second load makes
// target hold them for ListEntries.
bool Builder::CollectScenes()
{
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        const std::string& scene = scenes[i];
        // Target gives up the file system before discovery's Init and takes it back after
        // discovery's Term; keep this order.
        target->Unmount();
        discovery = std::make_unique<AssetDatabase>(config);
        if (!discovery->Init())
            return Fail("Failed to mount the file system for the build's scene '%s'", scene.c_str());
        if (discovery->LoadAll(scene).empty())
            return Fail("Failed to load scene '%s' for the build", scene.c_str());
        // The 1 is made 64 bits wide before the shift; a plain int could not hold the bits of
        // later scenes.
        MarkLoaded(*discovery, uint64_t(1) << i);
        discovery->Term();
        discovery.reset();
        if (!target->Mount())
            return Fail("Failed to mount the file system for the build's asset database");
        if (target->LoadAll(scene).empty())
            return Fail("Failed to load scene '%s' for the build", scene.c_str());
    }
    return true;
}

bool Builder::Collect()
{
    // Stays unmounted until Run mounts it again or, after a failure, the destructor does.
    editorDatabase.Unmount();
    // Started before target's Init, so that errors logged there count as well.
    importerErrors.emplace();
    target = std::make_unique<AssetDatabase>(config);
    if (!target->Init())
        return Fail("Failed to mount the file system for the build's asset database");

    LoadAllFiles(Resources::folderName, !settings.shipEditor);
    LoadAllFiles("scripts", false);
    // This has to come before CollectScenes: now target holds just what the resources and scripts
    // pulled in. Marked later, the scenes' files would carry this bit too and all end up in the
    // shared archive.
    MarkLoaded(*target, kReferencedFromResources);
    if (!CollectScenes())
        return false;

    // An importer error does not stop the loading by itself, so it is asked for once, after all
    // files have been tried.
    const std::string importerError = importerErrors->First();
    importerErrors.reset();
    if (!importerError.empty())
        return Fail("Failed to make build: a file could not be converted: %s", importerError.c_str());
    return ListEntries();
}

// Needs target mounted, since it resolves paths and finds library files through it. An asset file
// can add its meta, its source and its library files, all under the same archive name.
bool Builder::ListEntries()
{
    // Packing only with archives: an unarchived build's asset files all lie in "assets", where
    // a scene's own archive would never be mounted.
    const bool bundle = settings.bundlePerScene && settings.archiveAssets;
    // The views point at the keys of target->assets, so that list must not change while they are
    // in use.
    std::vector<std::string_view> paths;
    paths.reserve(target->assets.size());
    for (const auto& [path, asset] : target->assets)
        paths.push_back(path);
    // Sorting gives the entries an order that does not depend on how target stores its assets.
    std::sort(paths.begin(), paths.end());

    std::error_code error;
    for (const std::string_view pathView : paths)
    {
        const std::string path(pathView);
        if (!target->CanReadAssetFile(path))
        {
            // Made in memory (default settings, runtime assets): the built game makes them the same way.
            LOG_VERBOSE("Left out of the build, no file of it: %s", path.c_str());
            continue;
        }
        if (!IsSafeRelativePath(path))
            return Fail("Failed to make build: the asset path '%s' would be written outside the build", path.c_str());
        const std::string archive = ArchiveNameFor(requesters[path], bundle, scenes);
        const std::string systemPath = target->AssetFilePathToSystemPath(path);
        LOG("%s", systemPath.c_str());

        std::string_view extension;
        for (const std::string_view candidate : kSourceExtensions)
        {
            if (systemPath.ends_with(candidate))
            {
                extension = candidate;
                break;
            }
        }
        const bool isLua = extension == ".lua";
        // A type outside the table, such as ".png", goes in as its meta and library files alone.
        const bool sourceGoesIn = !extension.empty() && (!isLua || settings.includeLuaSourceFiles);

        std::vector<Asset>& entries = assetEntries[archive];
        if (fs::is_regular_file(systemPath + ".meta", error))
            entries.push_back({path + ".meta", systemPath + ".meta", false});
        if (sourceGoesIn)
        {
            // A missing meta is passed over above, but a source that should go in and is not on
            // disk fails the build.
            if (!fs::is_regular_file(systemPath, error))
                return Fail("no sys path for '%s' ('%s')", path.c_str(), systemPath.c_str());
            entries.push_back({path, systemPath, false});
        }
        else if (isLua)
            entries.push_back({path, std::string(), true});

        for (const std::string& libraryPath : target->GetAllAssetFilePathsInLibraryFolder(path, false, true))
        {
            if (!IsSafeRelativePath(libraryPath))
                return Fail("Failed to make build: the library path '%s' would be written outside the build", libraryPath.c_str());
            const std::string librarySystemPath = target->LibraryFilePathToSystemPath(libraryPath);
            // The build's configuration turns conversion off, so a library file missing now could
            // not be made later by the game.
            if (librarySystemPath.empty() || !fs::is_regular_file(librarySystemPath, error))
                return Fail("no sys path for the library file '%s'", libraryPath.c_str());
            // Kept apart from the asset entries because Pack adds them with a different root
            // folder, and because they are archived even when the assets are not.
            libraryEntries[archive].push_back({libraryPath, librarySystemPath, false});
        }
    }
    return true;
}

bool Builder::PackUnarchived()
{
    const fs::path assetsFolder = fs::path(stagingFolder) / "assets";
    Report("searching for files to archive", 0.0f);
    std::error_code error;
    // The archive name is not used here: without archives, ListEntries puts every file under the
    // shared name.
    for (const auto& [archive, entries] : assetEntries)
    {
        for (const Asset& entry : entries)
        {
            const fs::path to = assetsFolder / entry.filePath;
            fs::create_directories(to.parent_path(), error);
            if (error)
                return Fail("Failed to make folder '%s': %s", to.parent_path().c_str(), error.message().c_str());
            // No system path marks an entry to be written as an empty file, as ListEntries does
            // for Lua sources left out.
            if (entry.fullSystemPath.empty())
            {
                std::ofstream empty(to, std::ios::binary | std::ios::trunc);
                if (!empty)
                    return Fail("Failed to write the empty file '%s'", to.c_str());
            }
            else if (!CopyFile(entry.fullSystemPath, to.string()))
                return Fail("Failed to copy '%s' into the build", entry.fullSystemPath.c_str());
        }
    }
    return true;
}

bool Builder::Pack()
{
    const int32_t level = settings.compressArchives ? 9 : 0;
    const BuildStatusUpdate adapter = [this](int32_t done, int32_t total, std::string_view status) {
        Report(status, ProgressRanges::ArchiveFraction(done, total));
    };
    if (!settings.archiveAssets)
    {
        if (!PackUnarchived())
            return false;
    }
    else
    {
        for (const auto& [archive, entries] : assetEntries)
        {
            const std::string file = stagingFolder + "/" + archive + ".zip";
            // The root folder comes from the editor's database, since target is already gone when
            // packing starts.
            if (!AddToArchive(file, entries, level, editorDatabase.assetsRootFolder, adapter))
                return Fail("Failed to write the archive '%s'", file.c_str());
        }
    }
    // These go into zip files of the same names as the asset archives above, so AddToArchive has
    // to keep the entries already there.
    for (const auto& [archive, entries] : libraryEntries)
    {
        const std::string file = stagingFolder + "/" + archive + ".zip";
        if (!AddToArchive(file, entries, level, editorDatabase.libraryRootFolder, adapter))
            return Fail("Failed to write the archive '%s'", file.c_str());
    }
    std::error_code error;
    const std::string shared = stagingFolder + "/" + std::string(kSharedArchive) + ".zip";
    // RewriteConfig lists the shared archive in "mountData" for every build, so one without that
    // file is refused.
    if (!fs::is_regular_file(shared, error))
        return Fail("Failed to make build: nothing was packed into '%s', which the built game mounts", shared.c_str());
    return true;
}

bool Builder::WriteConfiguration()
{
    qx::yaml::Tree tree;
    std::error_code error;
    // A missing configuration is an empty one (RymlParseFile says so); one that does not
    // parse would lose every key of it.
    if (!RymlParseFile(tree, "config.yaml") && fs::exists("config.yaml", error))
        return Fail("Failed to make build: 'config.yaml' could not be read");
    ConfigRewrite rewrite;
    rewrite.platform = settings.platform;
    rewrite.archiveAssets = settings.archiveAssets;
    rewrite.knownScenes = scenes;
    rewrite.hideEditor = !settings.shipEditor;
    // The change is made to the tree in memory and written to the staging folder; the project's
    // own file stays as it is.
    RewriteConfig(tree.Root(), rewrite);
    const std::string file = stagingFolder + "/config.yaml";
    if (!qx::yaml::EmitToFile(tree.Root(), file))
        return Fail("Failed to write the build's configuration '%s'", file.c_str());
    if (rewrite.hideEditor)
    {
        // The executable holds the editor; a player sees the game over the whole window.
        qx::yaml::Tree dbgVars;
        // KeyNode appends to a map, so the root of the new tree is made one first.
        dbgVars.Root().SetType(qx::yaml::NodeType::Map);
        KeyNode(dbgVars.Root(), "dbg_hideEditorInPlayMode").SetVal("true");
        const std::string dbgFile = stagingFolder + "/" + DbgVarsSystem::kFileName;
        if (!qx::yaml::EmitToFile(dbgVars.Root(), dbgFile))
            return Fail("Failed to write the build's debug variables '%s'", dbgFile.c_str());
    }
    // Unlike a missing "config.yaml", a failed copy of the settings stops the build.
    if (!CopyFile("settings.yaml", stagingFolder + "/settings.yaml"))
        return Fail("Failed to copy settings");
    return true;
}

bool Builder::CopyExecutablesAndLibraries()
{
    // The suffix follows the platform the editor runs on, as the executables are taken from the
    // running editor's folder.
    const char* suffix = qx::platform::Current() == Platform::Windows ? ".exe" : "";
    const fs::path exePath(qx::platform::GetExePath());
    const fs::path exeFolder = exePath.has_parent_path() ? exePath.parent_path() : fs::path(".");
    if (settings.packGameExecutable)
    {
        const std::string from = (exeFolder / (std::string("VarnholtEngineExe") + suffix)).string();
        if (!CopyFile(from, stagingFolder + "/Game" + suffix))
            return Fail("Failed to copy the game executable '%s' into the build", from.c_str());
    }
    // The running program is the editor itself, so its own path is copied.
    if (settings.packEditorExecutable && settings.shipEditor)
    {
        if (!CopyFile(exePath.string(), stagingFolder + "/Editor" + suffix))
            return Fail("Failed to copy the editor executable '%s' into the build", exePath.c_str());
    }
    // Without installed services the build simply carries no game libraries.
    if (const EditorAppServices* app = EditorAppServices::Get())
    {
        for (const EditorAppServices::GameLibraryFile& library : app->GetGameLibraryFiles())
        {
            // The built game's loader looks for "lib" + name + ".so" beside its executable.
            const std::string fileName = "lib" + library.name + ".so";
            // The name "physics" gives "libphysics.so". A name like "a/b" would give "liba/b.so",
            // a relative path but not a file beside the executable, hence the second test.
            if (!IsSafeRelativePath(fileName) || fileName.find('/') != std::string::npos)
                return Fail("Failed to make build: the game library name '%s' is not one file name", library.name.c_str());
            if (!CopyFile(library.path, stagingFolder + "/" + fileName))
                return Fail("Failed to copy the game library '%s' into the build", library.path.c_str());
        }
    }
    return true;
}

bool Builder::SwapIn()
{
    std::string error;
    const std::string aside = buildsFolder + "/" + std::string(kOldPrefix) + name;
    std::string previous;
    // Until this call nothing under the final name has been touched, so a failure in any earlier
    // step leaves the previous build whole.
    if (!SwapInFolder(stagingFolder, finalFolder, aside, true, previous, error))
        return Fail("%s", error.c_str());
    // The destructor deletes what the staging name holds now: the previous build, or nothing.
    stagingFolder = previous;
    return true;
}

bool Builder::Run()
{
    LOG("Starting to make build");
    if (!Prepare())
        return false;
    if (!MakeStagingFolder())
        return false;

    // Opened after the checks and the staging folder, so a build refused there shows no window.
    progress = std::make_unique<ProgressModalWindow>("Making build", true, 0.0f);
    ranges.Push(0.0f, 1.0f);
    Report("starting build", 0.0f);

    if (!Collect())
        return false;
    // The entry lists hold what packing needs, so target can go; it has to, before the editor's
    // database mounts.
    target->Term();
    target.reset();
    if (!editorDatabase.Mount())
        return Fail("Failed to mount the editor's asset database again");

    // The entry lists are final by now: a file the hook changes is packed with its new content,
    // but one it adds is not.
    if (const std::function<void()>& hook = BeforePackingHook())
        hook();
    if (!Pack() || !WriteConfiguration() || !CopyExecutablesAndLibraries() || !SwapIn())
        return false;

    std::error_code error;
    // Removes the archive kept under this build's name. A failure is ignored, as the new build is
    // already in place.
    fs::remove(buildsFolder + "/" + std::string(kArchivesFolder) + "/" + name + ".zip", error);
    LOG("Build completed");
    LOG("Output dir: %s", finalFolder.c_str());
    // The previous build is deleted after this return, by the destructor.
    return true;
}
} // namespace
} // namespace build
} // namespace editor_utils

bool Editor::MakeBuild(const BuildSettings* settings)
{
    if (!settings)
    {
        LOG_ERROR("Failed to make build: no build settings");
        return false;
    }
    AssetDatabase* database = System<AssetDatabase>::GetInternal();
    if (!database)
    {
        LOG_ERROR("Failed to make build: no asset database");
        return false;
    }
    // The destructor runs before the caller gets the result, so the editor's database has been
    // dealt with and the leftover folder deleted by then.
    editor_utils::build::Builder builder(*settings, *database);
    return builder.Run();
}

// Null stands both for a missing asset database and for settings that could not be loaded, and the
// caller cannot tell them apart.
std::shared_ptr<BuildSettings> Editor::LoadBuildSettings(std::string_view resourcePath)
{
    AssetDatabase* database = System<AssetDatabase>::GetInternal();
    return database ? Resources(database).Load<BuildSettings>(resourcePath) : nullptr;
}

bool Editor::MakeBuildFromDefaultSettings()
{
    // The shared pointer keeps the settings alive for the whole build, which holds them by
    // reference.
    if (const std::shared_ptr<BuildSettings> settings = LoadBuildSettings("editor_only/buildSettings.asset"))
        return MakeBuild(settings.get());
    BuildSettings defaults;
    defaults.shipEditor = false;
    // An empty name is not added: MakeSceneList would refuse the entry and fail the build, while
    // an empty list is accepted.
    if (const std::string scene = GetFirstSceneName(); !scene.empty())
        defaults.scenes.push_back(scene);
    return MakeBuild(&defaults);
}
