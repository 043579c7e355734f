// The scene selector window.

#include "editor/DbgSceneSelectionScreen.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "editor/Editor.h"
#include "editor/EditorAppServices.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/Config.h"

#include <imgui.h>

#include <algorithm>

REFLECT_BEGIN(DbgSceneSelectionScreen)
REFLECT_END()

static SystemRegistrator<DbgSceneSelectionScreen> dbgSceneSelectionScreenRegistrator("DbgSceneSelectionScreen");

bool DbgSceneSelectionScreen::Init()
{
    EditorWindows::Register(this);
    return true;
}

void DbgSceneSelectionScreen::Term()
{
    EditorWindows::Unregister(this);
}

void DbgSceneSelectionScreen::FindScenes()
{
    if (!sceneAssets.empty())
        return;
    if (const AssetDatabase* database = AssetDatabase::Get())
    {
        AssetDatabase::SearchFilter filter;
        filter.type = Scene::TypeOf();
        sceneAssets = database->FindAllAssetFullPaths(filter);
    }
    for (std::string& known : CfgGet("knownScenes", std::vector<std::string>()))
    {
        if (std::find(sceneAssets.begin(), sceneAssets.end(), known) == sceneAssets.end())
            sceneAssets.push_back(std::move(known));
    }
}

void DbgSceneSelectionScreen::Draw()
{
    FindScenes();
    if (!ImGui::Begin("Scene selection"))
    {
        ImGui::End();
        return;
    }

    ImGui::BeginDisabled(selectedScene.empty());
    bool load = ImGui::Button("Load");
    ImGui::EndDisabled();

    for (const std::string& scene : sceneAssets)
    {
        const bool isSelected = scene == selectedScene;
        if (!ImGui::Selectable(scene.c_str(), isSelected))
            continue;
        if (isSelected)
            load = true;
        else
            selectedScene = scene;
    }

    if (load)
        LoadSelectedScene();
    ImGui::End();
}

void DbgSceneSelectionScreen::LoadSelectedScene()
{
    SceneManager* sceneManager = SceneManager::Get();
    if (selectedScene.empty() || !sceneManager)
        return;
    const bool isForEditing = Editor::IsInEditMode();
    // Replacing the edited scene unloads its file: its unsaved edits are written first, and
    // a scene whose edits could not be saved is not replaced.
    Editor* editor = Editor::Get();
    if (isForEditing && editor && editor->HasUnsavedFiles() && !editor->SaveAllDirty())
    {
        LOG_ERROR("Not loading '%s': edited assets could not be saved", selectedScene.c_str());
        return;
    }
    LoadSceneParams params;
    params.isForEditing = isForEditing;
    params.addType = LoadSceneParams::AddType::ReplacePrevious;
    params.sceneName = selectedScene;
    params.readInputsFromFile = false;
    sceneManager->LoadScene(params);
    if (!isForEditing)
        return;
    // The scene manager performs the load in the next fixed tick; the call runs in the one
    // after, when the chosen scene is current (or, after a failed load, whatever scene is).
    if (EditorAppServices* app = EditorAppServices::Get())
    {
        app->CallDelayed(1, []() {
            if (Editor* editor = Editor::Get())
                editor->SetCurrentSceneAsDefault();
        });
    }
    else
        LOG_ERROR("No delayed calls: the loaded scene does not become the default scene");
}
