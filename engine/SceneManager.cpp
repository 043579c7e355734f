// Scene requests: recorded now, performed once scene loading exists.

#include "SceneManager.h"

#include "Scene.h"

// Registers the manager as a system during static initialisation and holds a single load request
// at a time.
static SystemRegistrator<SceneManager> sceneManagerRegistrator("SceneManager");

REFLECT_BEGIN(SceneManager)
REFLECT_END()

bool SceneManager::LoadScene(const LoadSceneParams& params)
{
    requestedToLoad = true;
    lastLoadRequestParams = params;
    return true;
}

bool SceneManager::LoadScene(std::string_view sceneName)
{
    return LoadScene(LoadSceneParams(sceneName));
}

void SceneManager::PreTerm()
{
    currentScene.reset();
    requestedToLoad = false;
    // The stored request can itself own a scene, so it is cleared along with the current one.
    lastLoadRequestParams = LoadSceneParams();
}
