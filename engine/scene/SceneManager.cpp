// The scene manager: recording load requests and performing them in the next fixed tick,
// the stack of running and paused loads, play copies and edit-mode scenes, the four switch
// events, and the unload at engine termination.

#include "scene/SceneManager.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "core/TinyProfiler.h"
#include "core/TinyProfilerSnapshots.h"
#include "scene/GlobalInputsState.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "serialization/DbgVars.h"
#include "serialization/Object.h"

#include <algorithm>
#include <utility>

static SystemRegistrator<SceneManager, SceneManager> sceneManagerRegistrator("SceneManager");

REFLECT_BEGIN(SceneManager)
REFLECT_METHOD(GetCurrentScene);
REFLECT_END()

SceneManager::~SceneManager() = default;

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

void SceneManager::UnloadScene()
{
    LoadSceneParams params;
    params.isForEditing = true;
    params.addType = LoadSceneParams::AddType::ReplacePrevious;
    LoadScene(params);
}

void SceneManager::Update()
{
    QX_PROFILE_FUNCTION();
    if (!requestedToLoad)
        return;
    // The request is taken out before it is performed: one made while it is performed (by
    // an event handler, or by a component enabled during the new scene's Init) waits for the
    // next Update instead of being lost.
    const LoadSceneParams params = std::move(lastLoadRequestParams);
    lastLoadRequestParams = LoadSceneParams();
    requestedToLoad = false;
    PerformLoad(params);
}

void SceneManager::RenderUpdate()
{
    if (!hasPendingProfilerFrame)
        return;
    const uint64_t frame = Time::renderFramesCount();
    if (frame == pendingProfilerFrameIndex)
        return;
    // The previous profiler frame is the load's own only when exactly one frame has begun since.
    if (frame == pendingProfilerFrameIndex + 1)
        TinyProfilerSnapshots::SavePrevFrameImmediate(pendingProfilerFrameName, frame, Time::updatesCount());
    hasPendingProfilerFrame = false;
    pendingProfilerFrameName.clear();
}

void SceneManager::PerformLoad(const LoadSceneParams& params)
{
    LOG("Loading scene '%s'", params.sceneName.c_str());
    const bool isUnload =
        !params.scene && params.sceneName.empty() && params.addType == LoadSceneParams::AddType::ReplacePrevious;

    if (params.addType == LoadSceneParams::AddType::ReplacePrevious && !currentScenesStack.empty())
        StopRunningEntry();

    std::shared_ptr<Scene> chosen;
    if (params.sceneName.empty())
        chosen = params.scene;
    else
        chosen = LoadSceneAsset(params.sceneName);

    // An unload, an empty request or a failed load starts a new empty scene.
    bool isNewEmptyScene = false;
    if (!chosen && !params.sceneName.empty())
        onSceneLoadFailed.Invoke(params.sceneName);
    if (!chosen)
    {
        chosen = std::make_shared<Scene>();
        isNewEmptyScene = true;
    }

    {
        QX_PROFILE_SCOPE("Instantiate Scene");
        currentScenePath = AssetFilePathOf(chosen);
        if (!params.isForEditing)
        {
            QX_PROFILE_SCOPE("Object::Instantiate");
            currentScene = Object::Instantiate<Scene>(chosen);
            if (!currentScene)
                LOG_ERROR("Failed to copy scene '%s' for play", params.sceneName.c_str());
        }
        else
            currentScene = chosen;

        if (currentScene)
        {
            {
                QX_PROFILE_SCOPE("onBeforeSceneEnabled");
                onBeforeSceneEnabled.Invoke();
            }
            // Init lists the scene with this manager itself.
            currentScene->Init(params.isForEditing);
            // A load can ask for the replay itself; "Inputs/read from file" asks it of every load.
            if ((dbg_readInputsFromFile || params.readInputsFromFile) && !params.isForEditing)
            {
                if (GlobalInputsState* inputs = currentScene->GetSystem<GlobalInputsState>())
                    inputs->SetAsReading();
                else
                    LOG_WARNING("Inputs/read from file is on, but the scene has no input recorder: '%s' runs on live input",
                                currentScenePath.c_str());
            }
            {
                QX_PROFILE_SCOPE("onSceneLoaded");
                onSceneLoaded.Invoke();
            }
        }
    }

    if (!isUnload)
    {
        std::vector<std::shared_ptr<Scene>>& entry = currentScenesStack.emplace_back();
        if (currentScene)
            entry.push_back(currentScene);
    }
    else if (!currentScenesStack.empty() && !currentScenesStack.back().empty())
    {
        // The paused scene runs again, without a new Init; the empty scene started for the
        // unload is replaced at once, so it ends here rather than keep its systems.
        const std::shared_ptr<Scene> started = currentScene;
        currentScene = currentScenesStack.back().back();
        currentScenePath = AssetFilePathOf(currentScene);
        if (started && started != currentScene && isNewEmptyScene)
            TermScene(started);
    }
    else if (currentScene)
    {
        // The empty scene stays current. It gets an entry of its own, so that the next load
        // replaces (terminates) or pauses it like any other running scene.
        currentScenesStack.emplace_back().push_back(currentScene);
    }

    pendingProfilerFrameName = FormatString("Loading scene %s", currentScenePath.c_str());
    pendingProfilerFrameIndex = Time::renderFramesCount();
    hasPendingProfilerFrame = true;

    focusedScene.reset();
}

void SceneManager::StopRunningEntry()
{
    // A copy: handlers may record requests, and Term may reach back into the manager.
    const std::vector<std::shared_ptr<Scene>> entry = currentScenesStack.back();
    onBeforeSceneDisabledEvent.Invoke();
    for (const std::shared_ptr<Scene>& scene : entry)
        TermScene(scene);
    onAfterSceneDisabled.Invoke();
    if (AssetDatabase* database = AssetDatabase::Get())
    {
        for (const std::shared_ptr<Scene>& scene : entry)
        {
            if (!scene || !scene->IsInEditMode())
                continue;
            // The next load of the path reads the file again instead of the edited object.
            const std::string path = AssetFilePathOf(scene);
            if (!path.empty())
                database->Unload(path);
        }
    }
    currentScenesStack.pop_back();
    currentScene.reset();
}

std::shared_ptr<Scene> SceneManager::LoadSceneAsset(const std::string& sceneName) const
{
    QX_PROFILE_SCOPE("Load scene by name");
    AssetDatabase* database = AssetDatabase::Get();
    if (!database)
    {
        LOG_ERROR("Failed to load scene '%s': no asset database", sceneName.c_str());
        return nullptr;
    }
    std::shared_ptr<Scene> scene = database->Load<Scene>(sceneName);
    if (!scene)
    {
        // The scene may ship in an archive of its own, named after the scene file.
        database->Unload(sceneName);
        database->MountSceneArchive(sceneName);
        scene = database->Load<Scene>(sceneName);
    }
    if (!scene)
        LOG_ERROR("Failed to load scene '%s'", sceneName.c_str());
    return scene;
}

std::string SceneManager::AssetFilePathOf(const std::shared_ptr<Scene>& scene) const
{
    const AssetDatabase* database = AssetDatabase::Get();
    if (!database || !scene)
        return std::string();
    return std::string(database->GetAssetFilePath(scene));
}

void SceneManager::TermScene(const std::shared_ptr<Scene>& scene)
{
    if (!scene)
        return;
    // Term takes the scene off the inited list itself.
    scene->Term();
}

void SceneManager::PreTerm()
{
    QX_PROFILE_FUNCTION();
    UnloadScene();
    focusedScene.reset();
    Update();
    hasPendingProfilerFrame = false;
    onSceneLoaded.UnsubscribeAll();
}

std::string SceneManager::GetCurrentScenePath() const
{
    if (!currentScene)
        return std::string();
    return currentScenePath;
}

void SceneManager::OnSceneInit(const std::shared_ptr<Scene>& scene)
{
    if (!scene)
        return;
    if (std::find(allInitedScenes.begin(), allInitedScenes.end(), scene) != allInitedScenes.end())
        return;
    allInitedScenes.push_back(scene);
}

void SceneManager::OnSceneTerm(const std::shared_ptr<Scene>& scene)
{
    const auto found = std::find(allInitedScenes.begin(), allInitedScenes.end(), scene);
    if (found == allInitedScenes.end())
        return;
    *found = allInitedScenes.back();
    allInitedScenes.pop_back();
}

std::shared_ptr<Scene> SceneManager::GetFocusedScene() const
{
    if (focusedScene)
        return focusedScene;
    const SceneManager* manager = SceneManager::Get();
    return manager ? manager->currentScene : nullptr;
}
