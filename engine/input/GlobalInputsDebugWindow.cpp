// The input debug window and its settings; this source also registers the input recorder.

#include "input/GlobalInputsDebugWindow.h"

#include "core/Logging.h"
#include "input/GlobalInputsRecorder.h"
#include "input/InputDebugServices.h"
#include "math/Random.h"
#include "reflection/Reflection.h"
#include "scene/CustomInspectorAttribute.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Time.h"

#include <imgui.h>

REFLECT_BEGIN(GlobalInputsDebugSettings)
REFLECT_FIELD(stopAtFrame);
REFLECT_FIELD(renderTimeScale);
REFLECT_END()

REFLECT_BEGIN(GlobalInputsDebugWindow)
REFLECT_END()

static SystemRegistrator<GlobalInputsDebugWindow> globalInputsDebugWindowRegistrator("GlobalInputsDebugWindow");
static SceneSystemRegistrator<GlobalInputsState, GlobalInputsRecorder> globalInputsStateRegistrator("GlobalInputsState");

bool GlobalInputsDebugWindow::Init()
{
    // Loaded before Register, so a draw that follows registration already finds the settings.
    settings = SettingsManager::Load<GlobalInputsDebugSettings>();
    EditorWindows::Register(this);
    return true;
}

void GlobalInputsDebugWindow::Term()
{
    // Unregistering comes before the reset, so the registry lets go of the window while its
    // settings still exist.
    EditorWindows::Unregister(this);
    settings.reset();
}

void GlobalInputsDebugWindow::Draw()
{
    if (!ImGui::Begin("GlobalInputsDebugWindow"))
    {
        // ImGui needs End after every Begin, even when Begin returns false for a collapsed or
        // clipped window.
        ImGui::End();
        return;
    }
    // The editor's inspector edits the settings with undo; without it, two plain fields.
    if (settings && !CustomInspector::DrawObject(settings))
    {
        ImGui::InputInt("stopAtFrame", &settings->stopAtFrame);
        ImGui::InputFloat("renderTimeScale", &settings->renderTimeScale);
    }

    // Copies: editing them changes nothing.
    const SceneManager* sceneManager = SceneManager::Get();
    // The shared pointer keeps the scene alive while its clock is read below. Without a scene
    // manager, a scene or a clock the frame shows as 0.
    const std::shared_ptr<Scene> scene = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
    const SceneTime* sceneTime = scene ? SceneSystem<SceneTime>::Get(scene) : nullptr;
    int currentFrame = sceneTime ? int(sceneTime->updatesCount()) : 0;
    ImGui::InputInt("currentFrame", &currentFrame, 1, 100);
    const uint64_t seed = Random::GetSeed();
    // InputInt edits an int, so the 64-bit seed is shown as two 32-bit halves. A half with its top
    // bit set appears negative: the seed 0xFFFFFFFF gives low -1 and high 0.
    int low = int(uint32_t(seed & 0xFFFFFFFFull));
    int high = int(uint32_t(seed >> 32));
    ImGui::InputInt("currentRandomSeed_low", &low, 1, 100);
    ImGui::InputInt("currentRandomSeed_high", &high, 1, 100);

    if (ImGui::Button("saveScene"))
        SaveSceneAndWorld("test", "test.physicsState");
    if (ImGui::Button("saveScene2"))
        SaveSceneAndWorld("test2", "test2.physicsState");
    ImGui::End();
}

bool GlobalInputsDebugWindow::SaveSceneAndWorld(std::string_view name, std::string_view physicsFile)
{
    const SceneManager* sceneManager = SceneManager::Get();
    const std::shared_ptr<Scene> scene = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
    if (!scene)
    {
        LOG_WARNING("no scene opened");
        return false;
    }
    // Both results are stored before they are combined, so a failed scene save does not skip the
    // physics dump. True means that both succeeded.
    const bool saved = InputDebugServices::SaveCurrentSceneAs(name);
    const bool dumped = InputDebugServices::DumpWorldState(scene, physicsFile);
    return saved && dumped;
}
