#pragma once
// SceneManager: the global system that owns the current scene and switches scenes. A switch
// is a request: LoadScene records it and the manager's next Update performs it. Performing a
// load needs the asset database and scene initialisation, which are not part of this build
// yet, so a request stays recorded and waiting, and there is no current scene.

#include "System.h"

#include <memory>
#include <string>
#include <string_view>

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

    /// Records the request, replacing one still waiting; true.
    bool LoadScene(const LoadSceneParams& params);
    /// Records a request for the scene asset at sceneName.
    bool LoadScene(std::string_view sceneName);
    /// Engine termination, before the systems terminate: drops the scenes and the waiting request.
    void PreTerm();

    /// The scene the main loop runs, or null.
    std::shared_ptr<Scene> GetCurrentScene() const { return currentScene; }
    /// True while a request waits.
    bool IsLoadRequested() const { return requestedToLoad; }
    /// The waiting (or last) request.
    const LoadSceneParams& GetLastLoadRequestParams() const { return lastLoadRequestParams; }

    std::shared_ptr<Scene> currentScene;
    bool requestedToLoad = false;
    LoadSceneParams lastLoadRequestParams;
};

using LoadSceneParams = SceneManager::LoadSceneParams;
