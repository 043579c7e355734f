#pragma once
// SceneManager: the global system that owns the current scene and switches scenes. A switch
// is never performed at the moment it is asked for: LoadScene and UnloadScene only record a
// request, and the manager's next Update (first in the next fixed tick, before the scene's
// own update) performs it. The last request before that tick wins.
//
// Scenes are kept on a stack of loads: a ReplacePrevious load stops the running entry and
// pushes its own, a PausePrevious load pushes above the running entry and leaves it
// initialised but no longer updated, and an unload stops the running entry and resumes the
// one below it. A scene loaded by name for play runs as a deep copy (Object::Instantiate) of
// the asset database's object; one opened for editing is the database's own object.
//
// Subscribers learn of a switch through four events, in this order: onBeforeSceneDisabledEvent
// and onAfterSceneDisabled around the termination of the replaced scenes (only when a scene
// was running and the load replaces it), then onBeforeSceneEnabled and onSceneLoaded around
// the new scene's Init.

#include "core/GameEvent.h"
#include "core/System.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Scene;

class SceneManager : public System<SceneManager>
{
    REFLECTED_CLASS(SceneManager)

public:
    static constexpr int32_t updateOrder = -800;

    /// A scene load request.
    struct LoadSceneParams
    {
        enum class AddType
        {
            ReplacePrevious = 0,
            PausePrevious = 1,
        };

        LoadSceneParams() = default;
        /// A request for the scene asset at sceneName.
        explicit LoadSceneParams(std::string_view inSceneName)
            : sceneName(inSceneName)
        {
        }
        /// A request to start inScene directly.
        explicit LoadSceneParams(std::shared_ptr<Scene> inScene)
            : scene(std::move(inScene))
        {
        }

        bool isForEditing = false;
        AddType addType = AddType::ReplacePrevious;
        std::string sceneName;
        std::shared_ptr<Scene> scene;
        bool readInputsFromFile = false;
    };

    SceneManager() = default;
    ~SceneManager() override;

    bool Init() override { return true; }
    /// Performs the waiting request, if any.
    void Update() override;
    /// Keeps the profiler frame in which the last load happened, once that frame has ended.
    void RenderUpdate() override;
    void Term() override {}

    /// Records the request, replacing one still waiting; true.
    bool LoadScene(const LoadSceneParams& params);
    /// Records a request for the scene asset at sceneName.
    bool LoadScene(std::string_view sceneName);
    /// Records an unload request: the running scenes stop and the paused ones below resume.
    void UnloadScene();
    /// Engine termination, before the systems terminate: performs an unload at once and
    /// drops the handlers of onSceneLoaded.
    void PreTerm();

    /// The scene the main loop runs, or null.
    std::shared_ptr<Scene> GetCurrentScene() const { return currentScene; }
    /// The asset path of the started scene object; empty without a current scene or for a non-asset scene.
    std::string GetCurrentScenePath() const;
    /// Every scene whose Init ran and whose Term did not.
    const std::vector<std::shared_ptr<Scene>>& GetAllInitedScenes() const { return allInitedScenes; }
    /// Called when scene has been initialised: records it once.
    void OnSceneInit(const std::shared_ptr<Scene>& scene);
    /// Called when scene has been terminated: forgets it (the order of the others is not kept).
    void OnSceneTerm(const std::shared_ptr<Scene>& scene);
    /// The scene the editor windows work on; null means the current scene.
    void SetFocusedScene(std::shared_ptr<Scene> scene) { focusedScene = std::move(scene); }
    /// The focused scene when set, else the current scene of the process-wide manager.
    std::shared_ptr<Scene> GetFocusedScene() const;
    /// The event fired before the replaced scenes are terminated, for subscribing.
    GameEvent<>& onBeforeSceneDisabled() { return onBeforeSceneDisabledEvent; }

    /// True while a request waits.
    bool IsLoadRequested() const { return requestedToLoad; }
    /// The waiting request (the defaults when none waits).
    const LoadSceneParams& GetLastLoadRequestParams() const { return lastLoadRequestParams; }
    /// The stack of loads, the running entry last.
    const std::vector<std::vector<std::shared_ptr<Scene>>>& GetScenesStack() const { return currentScenesStack; }

    GameEvent<> onSceneLoaded;
    /// Fired with the scene's name when a load by name finds no scene (an empty one starts instead).
    GameEvent<const std::string&> onSceneLoadFailed;
    GameEvent<> onBeforeSceneEnabled;
    GameEvent<> onAfterSceneDisabled;
    std::shared_ptr<Scene> currentScene;
    std::vector<std::shared_ptr<Scene>> allInitedScenes;
    std::shared_ptr<Scene> focusedScene;
    GameEvent<> onBeforeSceneDisabledEvent;
    std::vector<std::vector<std::shared_ptr<Scene>>> currentScenesStack;
    std::string currentScenePath;
    bool requestedToLoad = false;
    LoadSceneParams lastLoadRequestParams;

private:
    void PerformLoad(const LoadSceneParams& params);
    void StopRunningEntry();
    std::shared_ptr<Scene> LoadSceneAsset(const std::string& sceneName) const;
    std::string AssetFilePathOf(const std::shared_ptr<Scene>& scene) const;
    void TermScene(const std::shared_ptr<Scene>& scene);

    // The profiler frame to keep: its name and the render frame it ran in.
    std::string pendingProfilerFrameName;
    uint64_t pendingProfilerFrameIndex = 0;
    bool hasPendingProfilerFrame = false;
};

using LoadSceneParams = SceneManager::LoadSceneParams;
