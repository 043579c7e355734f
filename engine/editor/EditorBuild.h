#pragma once
// EditorBuild: the parts of making a build (Editor::MakeBuild) that need no engine: who needs
// an asset and which archive it goes to, the build's name and scene list, the rewrite of the
// built game's configuration, and the progress ranges of the build's reports. The build itself
// collects what the scenes, "resources" and "scripts/" need in asset databases of its own,
// writes everything into "GameBuilds/.staging-<name>" and swaps that folder in for
// "GameBuilds/<name>" only once it is complete.

#include "core/Platform.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::yaml
{
class NodeRef;
} // namespace qx::yaml

namespace editor_utils
{
namespace build
{
/// The requester bit of the resources folder, the scripts folder and the target database's own
/// start-up; scenes take the bits 0 to 62.
constexpr uint64_t kReferencedFromResources = uint64_t(1) << 63;
/// The most scenes one build holds.
constexpr size_t kMaxScenes = 63;
/// The folder every build is made in, and the archives folder inside it.
constexpr std::string_view kBuildsFolder = "GameBuilds";
constexpr std::string_view kArchivesFolder = "Archives";
/// The name of the archive that holds everything no single scene owns.
constexpr std::string_view kSharedArchive = "shared";

/// Who needs one asset file: bit i for scene i of the build's scene list, and
/// kReferencedFromResources.
struct AssetRequesterInfo
{
    uint64_t referencedFromScene = 0;
};

/// The archive an asset goes to: "shared", except with bundlePerScene when exactly one scene
/// and nothing else needs it; then the file name of that scene without folder and extension.
std::string ArchiveNameFor(uint64_t requesters, bool bundlePerScene, const std::vector<std::string>& sceneList);

/// The build's folder name: name, or "unknown" for an empty one.
std::string_view BuildName(std::string_view name);
/// True when name (after BuildName) is one folder below "GameBuilds" that a build may replace:
/// no path separator, not "." or "..", not the archives folder nor a staging folder's name.
/// outError says why not.
bool CheckBuildName(std::string_view name, std::string& outError);

/// The asset file paths of the scene entries (an address is cut at "$"), in order; false with
/// outError when there are more than kMaxScenes or an entry is empty.
bool MakeSceneList(const std::vector<std::string>& entries, std::vector<std::string>& outScenes, std::string& outError);

/// What the built game's configuration is changed by.
struct ConfigRewrite
{
    Platform platform = Platform::Linux;
    /// False: the asset files are in the folder "assets" of the build.
    bool archiveAssets = true;
    /// The asset file paths of the build's scenes.
    std::vector<std::string> knownScenes;
    /// True for a player's build (no editor shipped): the built game reads its debug variables
    /// ("godMode"), so the build's "dbgvars.yaml" can hide the editor that its executable holds.
    bool hideEditor = false;
};

/// Rewrites the working folder's configuration (root, a map) for the built game: no assets or
/// library mounts but "assets" for an unarchived build, "shared.zip" appended to "mountData",
/// no conversion, a player who can die, full screen on Android, the scene list as
/// "knownScenes", and "godMode" for a build that hides the editor. Every other key keeps its value.
void RewriteConfig(const qx::yaml::NodeRef& root, const ConfigRewrite& rewrite);

/// The build's progress: a stack of sub-ranges of 0 to 1 that a report's fraction is mapped into.
class ProgressRanges
{
public:
    /// Narrows the current range to start .. end of itself (each clamped to 0 to 1).
    void Push(float start, float end) { m_ranges.emplace_back(start, end); }
    /// Widens back to the range before the last Push.
    void Pop()
    {
        if (!m_ranges.empty())
            m_ranges.pop_back();
    }
    /// The overall value of fraction (clamped to 0 to 1) of the innermost range.
    float Map(float fraction) const;
    /// The fraction an archive writer's report (done of total) stands for.
    static float ArchiveFraction(int32_t done, int32_t total) { return float(done) / (float(total) + 0.001f); }

private:
    std::vector<std::pair<float, float>> m_ranges;
};

/// Puts the finished folder staging in the place of target: renamed when there is no target,
/// else exchanged with it (tryExchange and a file system that can), else target is renamed to
/// aside and staging to target (target renamed back when that fails). On success outPrevious
/// names where the previous build now is (empty when there was none); false with outError
/// when target could not be replaced, the previous build then in its place.
bool SwapInFolder(const std::string& staging, const std::string& target, const std::string& aside, bool tryExchange,
                  std::string& outPrevious, std::string& outError);

/// Test seam: called once the build's files are listed and before any of them is packed.
void SetBeforePackingHook(std::function<void()> hook);
} // namespace build
} // namespace editor_utils
