// The Editor system: modes, pause, keys, the window layout, the build triggers and the
// answers it installs for the subsystems below it.

#include "editor/Editor.h"

#include "assets/AssetDatabase.h"
#include "assets/SettingsManager.h"
#include "assets/UndoableAssetActions.h"
#include "core/FileUtils.h"
#include "core/Logging.h"
#include "core/Platform.h"
#include "core/TinyProfiler.h"
#include "editor/AssetPreviewSystem.h"
#include "editor/EditorAppServices.h"
#include "editor/EditorAssetDatabase.h"
#include "editor/EditorLayout.h"
#include "editor/EditorSettings.h"
#include "editor/EditorUI.h"
#include "editor/EditorUtils.h"
#include "editor/EmbeddedDataGenerator.h"
#include "editor/TinyProfilerUI.h"
#include "editor/UndoSystem.h"
#include "input/Input.h"
#include "input/InputDebugServices.h"
#include "lighting/bake/LightingBakeHost.h"
#include "render/ImGuiGlue.h"
#include "render/Render.h"
#include "render/RenderInterfaces.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/Config.h"
#include "serialization/DbgVars.h"
#include "serialization/EditorButtonAttribute.h"

#include <SDL_scancode.h>
#include <imgui.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

REFLECT_BEGIN(Editor)
REFLECT_METHOD(SetCurrentSceneAsDefault);
REFLECT_METHOD(Quit);
REFLECT_METHOD(IsEditorVisible);
REFLECT_METHOD(SetEditorVisible, "");
REFLECT_METHOD(ConvertAllBlendMeshes).AddAttribute<EditorButtonAttribute>();
REFLECT_METHOD(ApplyDefaultLayout).AddAttribute<EditorButtonAttribute>();
REFLECT_END()

static SystemRegistrator<Editor> editorRegistrator("Editor");

namespace
{
// The input debug tools pause the running editor's simulation (the stop frame of a recording).
void SetRunningEditorPaused(bool paused)
{
    // The editor is looked up on each call, so a call without a running editor does nothing.
    if (Editor* editor = Editor::Get())
        editor->SetPaused(paused);
}
} // namespace

/// What the editor answers the renderer, the debug drawing of components, the asset actions and
/// the lighting bake.
class Editor::Answers final : public IRenderEditor,
                              public IEditorDebugDraw,
                              public editor_utils::IAssetActionsHost,
                              public ILightingBakeHost
{
public:
    explicit Answers(Editor& inEditor)
        : editor(inEditor)
    {
    }

    bool IsInEditMode() const override { return Editor::IsInEditMode(); }
    bool HasUnsavedFiles() const override { return editor.HasUnsavedFiles(); }
    bool IsGameViewInWindow() const override { return editor.IsGameViewInWindow(); }
    void DrawGameViewOverlay(qx::Vector2Int pos, qx::Vector2Int size, const std::shared_ptr<Scene>& scene) override
    {
        editor.DrawGameViewOverlay(pos, size, scene);
    }
    bool IsGameUIDebugDrawEnabled(const std::shared_ptr<Scene>& scene) const override
    {
        return editor.IsDebugDrawEnabled(scene, DebugDrawOptions::GameUI);
    }
    bool IsDebugDrawEnabled(const std::shared_ptr<Scene>& scene, DebugDrawOptions option) const override
    {
        return editor.IsDebugDrawEnabled(scene, option);
    }

    void SetDirty(std::string_view assetFilePath) override { Editor::SetDirty(assetFilePath); }
    void AddDoneAction(std::unique_ptr<editor_utils::UndoableAction> action) override
    {
        // Without an undo system the action is destroyed unrecorded when the parameter goes out of
        // scope.
        if (UndoSystem* undo = UndoSystem::Get())
            undo->AddDoneAction(std::move(action));
    }
    void BeginAtomicAction() override
    {
        if (UndoSystem* undo = UndoSystem::Get())
            undo->BeginAtomicAction();
    }
    void EndAtomicAction() override
    {
        if (UndoSystem* undo = UndoSystem::Get())
            undo->EndAtomicAction();
    }

    void ApplyFieldChange(const std::shared_ptr<Object>& object, std::string_view fieldName) override
    {
        editor_utils::undoable_actions::execute::ApplyFieldChange(object, fieldName, nullptr);
    }
    void SaveAllDirty() override { editor.SaveAllDirty(); }
    void SaveCurrentFrame(std::string_view name) override { TinyProfilerUI::SaveCurrentFrame(name); }
    std::shared_ptr<Texture> LoadTexture(std::string_view assetPath) override { return EditorAssetDatabase::Load<Texture>(assetPath); }

    // The editor owns this object through m_answers, so the reference stays valid for as long as
    // the object exists.
    Editor& editor;
};

Editor::Editor()
{
    // Only the instance that Get() returns installs itself. Any other leaves m_answers null, which
    // is how the destructor knows that it has no slots to empty.
    if (Get() != this)
        return;
    // Made before the slots are filled, because they are given a raw pointer to it.
    m_answers = std::make_unique<Answers>(*this);
    InGameCameraChoice::Attach(&inGameCameraType);
    InputDebugServices::AttachSetPaused(&SetRunningEditorPaused);
    RenderInterfaces::SetEditor(m_answers.get());
    SetEditorDebugDraw(m_answers.get());
    // Systems are made before any of them starts: settings objects created with defaults in
    // earlier Inits are recorded for undo and saving.
    editor_utils::SetAssetActionsHost(m_answers.get());
    LightingBakeHost::Set(m_answers.get());
}

Editor::~Editor()
{
    InGameCameraChoice::Detach(&inGameCameraType);
    if (!m_answers)
        return;
    InputDebugServices::DetachSetPaused(&SetRunningEditorPaused);
    // Each slot is emptied only while it still holds this editor's answers, so one filled by
    // somebody else since then is left alone. The answers die with the editor, and a slot still
    // pointing to them would dangle.
    if (RenderInterfaces::GetEditor() == m_answers.get())
        RenderInterfaces::SetEditor(nullptr);
    if (GetEditorDebugDraw() == m_answers.get())
        SetEditorDebugDraw(nullptr);
    if (editor_utils::GetAssetActionsHost() == m_answers.get())
        editor_utils::SetAssetActionsHost(nullptr);
    if (LightingBakeHost::Get() == m_answers.get())
        LightingBakeHost::Set(nullptr);
}

bool Editor::Init()
{
    settings = SettingsManager::Load<EditorSettings>();
    InputDebugServices::AttachSaveCurrentSceneAs(&EditorUtils::SaveCurrentSceneAs);
    // Only the editor's own database saves: a build's databases unload while it is unmounted.
    onBeforeDatabaseUnloadedHandle = AssetDatabase::onBeforeUnloaded.Subscribe([this](AssetDatabase* database) {
        // The handler captures this, so Term has to unsubscribe it before the editor goes away.
        // The event is shared by all databases, hence the comparison. With autoSaveOnTerm off an
        // unload saves nothing here.
        if (autoSaveOnTerm && database == System<AssetDatabase>::GetInternal())
            SaveAllDirty();
    });
    if (ImGuiGlue::IsCreated())
    {
        QX_PROFILE_SCOPE("Load imgui settings");
        // The default goes in first and the saved file is loaded after it, so the user's settings
        // win where both have an entry.
        ApplyDefaultLayout();
        // A missing or empty file leaves the default layout. The file is read here, not by
        // ImGui: its loader runs strlen past the one byte it allocates for an empty file.
        std::ifstream file(kLayoutFile, std::ios::binary);
        const std::string ini((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!ini.empty())
            ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
    }
    return true;
}

// If two ticks of one frame read true and then false, the first look sets the latch and
// RenderUpdate still finds the request. Looks of true, true, false count as one press, because
// only a rise from false is noted.
void Editor::Update()
{
    // A frame may run several fixed ticks, and the pulse of a trigger may end before the
    // render update looks: a press is noted here too.
    m_makeBuildTrigger.Observe(dbg_makeBuild);
    m_genEmbeddedTrigger.Observe(dbg_genEmbeded);
}

void Editor::RenderUpdate()
{
    QX_PROFILE_FUNCTION();
    if (UndoSystem* undo = UndoSystem::Get())
        undo->CloseForgottenAtomicActions();

    if (Input::GetKeyDown(SDL_SCANCODE_F5))
    {
        if (EditorAppServices* app = EditorAppServices::Get())
            app->Restart();
        else
            LOG_ERROR("Restarting the engine is not available");
    }

    if (Input::GetKeyDown(SDL_SCANCODE_F6))
    {
        if (Input::GetKey(SDL_SCANCODE_LSHIFT))
            needConstantSceneReload = !needConstantSceneReload;
        else
            needSceneReload = true;
    }
    // The constant mode merely raises the one-shot flag again in each update, so both kinds of
    // reload share the block below, and switching the mode off ends the reloads with no further
    // cleanup.
    if (needConstantSceneReload)
        needSceneReload = true;
    if (needSceneReload)
    {
        needSceneReload = false;
        const SceneManager* sceneManager = SceneManager::Get();
        const std::shared_ptr<Scene> scene = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
        // The reload keeps the mode of the current scene. Without a current scene the request is
        // made for playing.
        RequestCurrentSceneLoad(scene && scene->IsInEditMode());
        // The load reads everything from disk again.
        if (AssetDatabase* database = AssetDatabase::Get())
            database->UnloadAll();
    }

    // Handled ahead of the toggleEditMode check below, so a successful press requests the switch
    // in this same update.
    if (Input::GetKeyDown(SDL_SCANCODE_F4) || Input::GetKeyDown(SDL_SCANCODE_AC_BACK))
        ToggleEditMode();

    if (Input::GetKeyDown(SDL_SCANCODE_F1))
        dbg_hideEditorInPlayMode = !dbg_hideEditorInPlayMode;

    const SceneManager* sceneManager = SceneManager::Get();
    const std::shared_ptr<Scene> scene = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
    // While there is no current scene the flag stays set, and the switch waits for an update that
    // finds one.
    if (scene && toggleEditMode)
    {
        toggleEditMode = false;
        // The old mode is noted once and decides both the mode to load and what happens to the
        // pause.
        const bool leavingEditMode = scene->IsInEditMode();
        RequestCurrentSceneLoad(!leavingEditMode);
        // Entering play mode while paused grants a single fixed tick: the new scene can run one
        // step and then stands still, with m_isPaused unchanged. Returning to edit mode lifts the
        // pause instead.
        if (leavingEditMode && m_isPaused)
            m_requestedPausedTicks = 1;
        else if (!leavingEditMode)
            m_isPaused = false;
    }

    // S has to go down in this frame while left Ctrl is held, so holding both saves once. The
    // result can be ignored: an asset that was not written stays marked and is tried again by the
    // next save.
    if ((Input::GetKey(SDL_SCANCODE_LCTRL) && Input::GetKeyDown(SDL_SCANCODE_S)) || autoSaveEveryFrame)
        SaveAllDirty();

    // Frames may outrun fixed ticks: a pulse seen again in a later frame is the same press.
    m_makeBuildTrigger.Observe(dbg_makeBuild);
    m_genEmbeddedTrigger.Observe(dbg_genEmbeded);
    // Take clears the request as it reads it, so one press starts one build even if the variable
    // stays true for several frames. It comes after Observe, so a press first seen in this update
    // is acted on at once.
    if (m_makeBuildTrigger.Take())
        MakeBuildFromDefaultSettings();
    if (m_genEmbeddedTrigger.Take())
        EmbeddedDataGenerator::Generate();
}

void Editor::Term()
{
    InputDebugServices::DetachSaveCurrentSceneAs(&EditorUtils::SaveCurrentSceneAs);
    // Three conditions guard the file: ImGui exists, the configuration does not turn saving off (a
    // missing value means on), and the layout was made for a real window.
    if (ImGuiGlue::IsCreated() && CfgGet("saveImguiSettings", true) && IsLayoutForRealWindow())
    {
        QX_PROFILE_SCOPE("Save imgui settings");
        std::error_code error;
        // The error code keeps this from throwing. It is not looked at, since a folder that exists
        // already is no error and a folder that could not be made shows up as a failed write
        // below.
        std::filesystem::create_directory(kLayoutFolder, error);
        size_t size = 0;
        // The text belongs to ImGui and must not be freed here; a null result is written as an
        // empty file.
        const char* text = ImGui::SaveIniSettingsToMemory(&size);
        const qx::file_utils::FileWriteResult written = qx::file_utils::WriteFileReplacing(
            kLayoutFile, std::string_view(text ? text : "", text ? size : 0), qx::file_utils::TemporaryFileName::Hidden);
        if (!written)
            LOG_ERROR("Failed to save '%s': %s", kLayoutFile, std::strerror(written.error));
    }
    // Marked before the SaveAllDirty further down, so that with autoSaveOnTerm the settings are
    // written in the same pass.
    if (settings)
        SetDirty(settings);
    // From here on, databases that unload later no longer call into this editor. The handle is
    // then reset so that it does not name a subscription that has ended.
    AssetDatabase::onBeforeUnloaded.Unsubscribe(onBeforeDatabaseUnloadedHandle);
    onBeforeDatabaseUnloadedHandle = GameEventHandle{};
    if (autoSaveOnTerm)
        SaveAllDirty();
    // The hints hold their objects alive; the next engine starts without them.
    editor_utils::assetCreationPathHints.clear();
}

std::string Editor::GetFirstSceneName()
{
    std::string name;
    // The configured name wins over the editor's default scene and is returned as it stands,
    // without a look in the asset database.
    if (CfgTryGet("scene", &name, GetReflectedType<std::string>()))
        return name;
    const Editor* editor = Get();
    const AssetDatabase* database = AssetDatabase::Get();
    // Each link may be missing: no editor, settings not loaded, no default scene chosen, or no
    // database to turn the scene into a path. All of them give the empty name.
    if (!editor || !editor->settings || !editor->settings->defaultScene || !database)
        return {};
    return std::string(database->GetAssetFilePath(editor->settings->defaultScene));
}

bool Editor::IsInEditMode()
{
    const SceneManager* sceneManager = SceneManager::Get();
    // Edit mode is the mode of the current scene: none before the first load is performed.
    const Scene* scene = sceneManager ? sceneManager->GetCurrentScene().get() : nullptr;
    return scene && scene->IsInEditMode();
}

// The save happens at once, the switch only in RenderUpdate, which reads toggleEditMode. A second
// call before that sets the same flag again and does not cancel the first.
void Editor::ToggleEditMode()
{
    // The switch reloads the scene from its asset: unsaved edits would be lost.
    if (!SaveAllDirty())
    {
        LOG_ERROR("Not switching to %s mode: edited assets could not be saved", IsInEditMode() ? "play" : "edit");
        return;
    }
    toggleEditMode = true;
}

bool Editor::IsEditorVisible() const
{
    return !dbg_hideEditorInPlayMode;
}

void Editor::SetEditorVisible(bool isVisible)
{
    dbg_hideEditorInPlayMode = !isVisible;
}

bool Editor::IsGameViewInWindow() const
{
    // The same flag as in IsEditorVisible, so hiding the editor also takes the game out of its
    // window. F1 flips this flag directly; a condition added to one of these methods has to suit
    // the others.
    return !dbg_hideEditorInPlayMode;
}

void Editor::GetLayoutWindowSize(int& outWidth, int& outHeight)
{
    // The size comes from the renderer if there is one, else from ImGui's display, whose fractions
    // are cut off. With neither, the default stays, which IsLayoutForRealWindow takes as not real.
    qx::Vector2Int size = Render::kDefaultWindowSizeInPixels;
    if (const Render* render = Render::Get())
        size = render->windowSizeInPixels;
    else if (ImGuiGlue::IsCreated())
        size = qx::Vector2Int(static_cast<int>(ImGui::GetIO().DisplaySize.x), static_cast<int>(ImGui::GetIO().DisplaySize.y));
    outWidth = size.x;
    outHeight = size.y;
}

bool Editor::IsLayoutForRealWindow()
{
    // The headless renderer's 1 x 1 placeholder squeezes every window to ImGui's minimum: saved,
    // such a layout would open the next windowed run with 32 x 32 windows.
    int width = 0;
    int height = 0;
    GetLayoutWindowSize(width, height);
    // Both sides have to be larger than the placeholder, so a size of 1280 x 1 is refused just
    // like 1 x 1.
    return width > Render::kDefaultWindowSizeInPixels.x && height > Render::kDefaultWindowSizeInPixels.y;
}

void Editor::ApplyDefaultLayout()
{
    // Besides Init, which checks for ImGui itself, this can be called through reflection, so it
    // has to make its own check.
    if (!ImGuiGlue::IsCreated())
        return;
    int width = 0;
    int height = 0;
    GetLayoutWindowSize(width, height);
    const std::string ini = EditorLayout::BuildDefaultIni(width, height, EditorLayout::CurrentMenuBarHeight());
    ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
}

void Editor::Quit() const
{
    if (EditorAppServices* app = EditorAppServices::Get())
        app->Quit();
    else
        LOG_ERROR("Quitting the engine is not available");
}

void Editor::ConvertAllBlendMeshes()
{
    AssetDatabase* database = AssetDatabase::Get();
    if (!database)
        return;
    // The list of files comes from the running database, while the conversion is done by a
    // temporary one, so the options set below do not touch the running database's configuration.
    const std::vector<std::string> paths = database->GetAllAssetFilePathsInAssetsFolder("", false, true);

    AssetDatabaseConfig config;
    config.allowBlendFilesConversion = true;
    config.forceReconvert = true;
    config.convertBlendFilesToAssetFolder = true;
    config.maxCompressedImageSize = -1;
    config.targetHasEditor = false;
    config.targetPlatform = qx::platform::Current();
    auto converter = std::make_unique<AssetDatabase>(config);
    converter->Init();
    for (const std::string& path : paths)
    {
        // LoadAsset is called for the conversion it brings about, and its result is dropped. The
        // extension has to equal "blend" exactly; other files are passed over.
        if (AssetDatabase::GetFileExtension(path) == "blend")
            converter->LoadAsset(path);
    }
    // Ends what Init began, before the unique_ptr destroys the converter.
    converter->Term();
}

void Editor::DrawGameViewOverlay(qx::Vector2Int pos, qx::Vector2Int size, std::shared_ptr<Scene> scene)
{
    if (EditorUI* ui = EditorUI::Get())
        ui->DrawGameViewOverlay(pos, size, std::move(scene));
}

namespace
{
// Scenes compare by identity; an empty pointer is the current scene only while there is none.
bool IsCurrentScene(const std::shared_ptr<Scene>& scene)
{
    const SceneManager* sceneManager = SceneManager::Get();
    const std::shared_ptr<Scene> current = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
    return scene == current;
}

// The asset preview's own scene; never an empty pointer.
bool IsAssetPreviewScene(const std::shared_ptr<Scene>& scene)
{
    return scene && scene == GetAssetPreviewScene();
}
} // namespace

// The views are tried in a fixed order: current scene, asset preview, then the editor UI for the
// rest. IsRectForSceneHovered makes the same choice and has to be kept in step, or the rectangle
// and the hover test would speak of different views.
RectInt Editor::GetSceneWindowRect(const std::shared_ptr<Scene>& scene) const
{
    if (IsCurrentScene(scene))
    {
        const Render* render = Render::Get();
        // Without a renderer the answer for the current scene is an empty rectangle; the search
        // does not go on to the other views.
        return render ? RectInt(render->gameViewMin, render->gameViewMax) : RectInt({0, 0}, {0, 0});
    }
    if (IsAssetPreviewScene(scene))
        return GetAssetPreviewWindowRect();
    if (const EditorUI* ui = EditorUI::Get())
        return ui->GetSceneWindowRect(scene);
    return RectInt({0, 0}, {0, 0});
}

bool Editor::IsRectForSceneHovered(const std::shared_ptr<Scene>& scene) const
{
    if (IsCurrentScene(scene))
    {
        const Render* render = Render::Get();
        // A missing renderer counts as not hovered.
        return render && render->IsGameViewHovered();
    }
    if (IsAssetPreviewScene(scene))
        return IsRectForPreviewSceneHovered();
    const EditorUI* ui = EditorUI::Get();
    return ui && ui->IsRectForSceneHovered(scene);
}

std::string Editor::GetSceneImguiWindowName(const std::shared_ptr<Scene>& scene) const
{
    if (IsCurrentScene(scene))
        return Render::c_gameViewImguiWindowName;
    // Scenes shown in the editor UI's own game views get an empty name too, since the UI is not
    // asked here; callers cannot tell them from unknown scenes by the name.
    return IsAssetPreviewScene(scene) ? "AssetPreview" : "";
}

// There is no three-way choice here: the current scene and the preview's scene are put to the
// editor UI like any other.
bool Editor::IsDebugDrawEnabled(const std::shared_ptr<Scene>& scene, DebugDrawOptions option) const
{
    const EditorUI* ui = EditorUI::Get();
    return ui && ui->IsDebugDrawEnabled(scene, option);
}

void Editor::SetCurrentSceneAsDefault()
{
    // The settings are loaded in Init, so a call before that, or after a load that gave nothing,
    // ends in the error message.
    if (settings)
        settings->SetCurrentSceneAsDefault();
    else
        LOG_ERROR("No editor settings: the default scene is not set");
}

// Shared by the F6 reload and the mode switch. The scene is loaded again by the path of the
// current one, so the two uses differ only in isForEditing. Without a scene manager the request is
// dropped silently, though callers have already cleared their flag by then.
void Editor::RequestCurrentSceneLoad(bool isForEditing)
{
    SceneManager* sceneManager = SceneManager::Get();
    if (!sceneManager)
        return;
    LoadSceneParams params;
    params.isForEditing = isForEditing;
    params.addType = LoadSceneParams::AddType::ReplacePrevious;
    params.sceneName = sceneManager->GetCurrentScenePath();
    params.readInputsFromFile = false;
    sceneManager->LoadScene(params);
}
