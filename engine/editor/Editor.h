#pragma once
// Editor: the editor's core system. It switches the current scene between editing (the scene
// asset itself) and playing (a runtime copy) by reloading it in the other mode, holds the pause
// and single-step counters the main loop obeys, the selection and the set of assets edited in
// memory and not yet saved, loads and saves the window layout, and handles the editor's fixed
// keys every render update:
//
//     F5 restart the engine           F6 reload the scene (left Shift+F6: every frame)
//     F4 / AC Back save, switch mode  F1 hide or show the editor    left Ctrl+S save
//
// A mode switch saves the edited assets first and does not happen when they cannot be saved,
// since the reload would read the old files. Saving writes each asset's whole serialized tree
// to a temporary file beside the asset and renames it over the asset once it is complete, so a
// failed save leaves the old file and keeps the asset marked for the next save.
//
// The engine asks it for the first scene and the edit mode; the renderer, the asset actions
// and the input debug tools reach it through slots it installs while it runs.

#include "core/ExternalProgram.h"
#include "core/GameEvent.h"
#include "core/System.h"
#include "math/RectInt.h"
#include "math/Vector2Int.h"
#include "reflection/Reflection.h"
#include "render/EditorCameraType.h"
#include "render/EditorDebugDraw.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class BuildSettings;
class EditorSettings;
class GameObject;
class Object;
class Scene;

class Editor : public System<Editor>
{
    REFLECTED_CLASS(Editor, SystemBase)

public:
    /// The first editor made installs its answers for the renderer, the asset actions, the
    /// cameras and the input debug tools.
    Editor();
    ~Editor() override;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    /// Loads the editor settings and the window layout, and provides the input debug tools'
    /// scene save; true.
    bool Init() override;
    /// Notes the build triggers for the next render update.
    void Update() override;
    /// Handles the keys, performs requested reloads and mode switches, runs the triggers.
    void RenderUpdate() override;
    /// Withdraws the scene save, saves the window layout and marks the editor settings edited.
    void Term() override;

    /// The scene the engine starts with: the configuration value "scene", else the asset file
    /// of the running editor's default scene; empty (an empty scene) without either.
    static std::string GetFirstSceneName();
    /// True when the scene manager's current scene is open for editing; false without one.
    static bool IsInEditMode();
    /// Saves the edited assets and, when that worked, switches mode in the next render update.
    void ToggleEditMode();

    bool IsPaused() const { return m_isPaused; }
    void SetPaused(bool isPaused) { m_isPaused = isPaused; }
    int GetRequestPausedTicks() const { return m_requestedPausedTicks; }
    void SetRequestPausedTicks(int numberOfTicks) { m_requestedPausedTicks = numberOfTicks; }

    /// False while "Editor/Hide editor in play mode" is on (in either mode).
    bool IsEditorVisible() const;
    /// Shows or hides the editor's windows and menu bar.
    void SetEditorVisible(bool isVisible);
    /// True when the game is drawn inside the "GameView" window rather than over the whole window.
    bool IsGameViewInWindow() const;
    /// Loads the built-in window layout for the current window size.
    void ApplyDefaultLayout();

    /// Asks the engine to quit (no restart).
    void Quit() const;
    /// Converts every Blender file of the assets folder again.
    void ConvertAllBlendMeshes();
    /// Replaces the selection (null clears it).
    void SetSelectedObject(std::shared_ptr<Object> go) { selectedObject = std::move(go); }
    std::shared_ptr<Object> GetSelectedObject() const { return selectedObject; }

    /// Forwards the renderer's call after drawing the main game view to the editor UI.
    void DrawGameViewOverlay(qx::Vector2Int pos, qx::Vector2Int size, std::shared_ptr<Scene> scene);
    /// The rectangle scene is shown in: the main game view for the current scene, the preview
    /// image for the asset preview's scene, else the editor UI's game view (an empty rectangle
    /// without one).
    RectInt GetSceneWindowRect(const std::shared_ptr<Scene>& scene) const;
    /// True when the mouse is over the view that shows scene (the same three-way choice).
    bool IsRectForSceneHovered(const std::shared_ptr<Scene>& scene) const;
    /// "GameView" for the current scene, "AssetPreview" for the asset preview's, otherwise empty.
    std::string GetSceneImguiWindowName(const std::shared_ptr<Scene>& scene) const;
    /// The editor UI's answer whether option is drawn for scene; false without an editor UI.
    bool IsDebugDrawEnabled(const std::shared_ptr<Scene>& scene, DebugDrawOptions option) const;
    /// Makes the current scene the editor settings' default scene (one undo step).
    void SetCurrentSceneAsDefault();

    /// Marks an object's asset edited in memory (temporary objects are ignored).
    static void SetDirty(std::shared_ptr<Object> dirtyObj);
    /// Marks an asset file edited in memory (the temporary asset is ignored).
    static void SetDirty(std::string_view filePath);
    /// Writes every edited asset to its file. An asset that could not be written keeps its
    /// file as it was and stays marked; false when any asset was not saved.
    bool SaveAllDirty();
    /// True while an edited asset is not saved.
    bool HasUnsavedFiles() const { return !dirtyObjs.empty() || !dirtyPaths.empty(); }
    /// Forgets the edits of an asset file that was deleted: its path and its objects leave the
    /// set of edited assets, so no save writes the file again until one of them is edited.
    void ForgetDirty(std::string_view filePath);

    /// True when object is an asset's game object outside every scene: a prefab that can open.
    bool CanOpenObjectEditor(std::shared_ptr<GameObject> object) const;
    /// Opens object in a prefab-editing scene of its own, shown in a game view; false, and
    /// nothing done, when CanOpenObjectEditor refuses.
    bool TryToOpenObjectEditor(std::shared_ptr<GameObject> object);
    /// The prefab a prefab-editing scene edits; null for any other scene.
    std::shared_ptr<Object> GetEditedObject(const std::shared_ptr<Scene>& prefabEditorScene) const;
    /// True when scene is a prefab-editing scene.
    bool IsPrefabEditorScene(const std::shared_ptr<Scene>& scene) const;

    /// Makes a build from "editor_only/buildSettings.asset", or without it from defaults
    /// with the first scene (the "Build/MakeBuild" trigger); true when it completed.
    static bool MakeBuildFromDefaultSettings();
    /// Makes a build from settings into "GameBuilds/<name>" (EditorBuild.cpp); true when it
    /// completed, false (the previous build untouched) when it stopped.
    static bool MakeBuild(const BuildSettings* settings);
    /// The build settings at resourcePath below "resources/", or null.
    static std::shared_ptr<BuildSettings> LoadBuildSettings(std::string_view resourcePath);

    /// Runs app with args (each passed as one argument), waits for it, logs its output and
    /// returns true when it ended with exit status 0.
    static bool CallApp(std::string_view app, std::vector<std::string> args)
    {
        return ExternalProgram::CallApp(app, args);
    }

    /// Starts app with args detached, without waiting for it; true when it was started.
    static bool CallBackgroundApp(std::string_view app, std::vector<std::string> args)
    {
        return ExternalProgram::CallBackgroundApp(app, args);
    }

    /// The folder and file the window layout is kept in.
    static constexpr const char* kLayoutFolder = "SAVES";
    static constexpr const char* kLayoutFile = "SAVES/imguiSettings.ini";

    /// The asset file chosen in the asset browser.
    std::string selectedFile;
    /// The editor-only settings, from Init on.
    std::shared_ptr<EditorSettings> settings;
    /// The camera the game view renders with (Camera::GetMain honours it).
    EditorCameraType inGameCameraType = EditorCameraType::GameCamera;
    /// Saves whenever an asset database is about to unload and at Term.
    bool autoSaveOnTerm = false;
    /// Saves in every render update.
    bool autoSaveEveryFrame = false;
    /// A mode switch is requested.
    bool toggleEditMode = false;
    /// Reloads the current scene in every render update.
    bool needConstantSceneReload = false;
    /// One reload of the current scene is requested.
    bool needSceneReload = false;
    /// The simulation is paused.
    bool m_isPaused = false;
    /// Fixed ticks still granted while paused; the main loop subtracts the ticks it ran.
    int32_t m_requestedPausedTicks = 0;
    /// Objects edited in memory and not yet saved.
    std::unordered_set<std::shared_ptr<Object>> dirtyObjs;
    /// Asset files edited in memory and not yet saved.
    std::unordered_set<std::string> dirtyPaths;
    /// The subscription to AssetDatabase::onBeforeUnloaded.
    GameEventHandle onBeforeDatabaseUnloadedHandle;
    /// The current selection.
    std::shared_ptr<Object> selectedObject;

private:
    class Answers;

    /// Requests a load of the current scene's asset, for editing or for playing.
    static void RequestCurrentSceneLoad(bool isForEditing);
    /// The window size the layout is made for (the renderer's, else ImGui's display).
    static void GetLayoutWindowSize(int& outWidth, int& outHeight);
    /// False while the layout is laid out for the renderer's placeholder window (headless),
    /// which Term then does not save.
    static bool IsLayoutForRealWindow();

    /// A trigger of the debug-variables window: it reads true from the fixed tick after its
    /// press to the next one. Its value is looked at in every fixed tick (before the debug
    /// variables update) and every render update; the rise from false to true is one press,
    /// acted on once, in the render update.
    struct TriggerLatch
    {
        /// Takes one look at the trigger's value.
        void Observe(bool value)
        {
            requested = requested || (value && !lastSeen);
            lastSeen = value;
        }
        /// True once per press.
        bool Take()
        {
            const bool taken = requested;
            requested = false;
            return taken;
        }

        bool lastSeen = false;
        bool requested = false;
    };

    std::unique_ptr<Answers> m_answers;
    TriggerLatch m_makeBuildTrigger;
    TriggerLatch m_genEmbeddedTrigger;
};
