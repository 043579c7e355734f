#pragma once
// Fixtures of the editor tests: a headless engine on a hand-driven clock in a scratch working
// folder whose "game" folder is mounted and holds the scene "levels/a.asset" (opened for
// editing at start), keys pressed through SDL_PushEvent, the running Editor, and UI tests run
// on the editor's UI test engine.

#include "app/EngineTestSupport.h"
#include "TestLogCapture.h"

#include "assets/AssetDatabase.h"
#include "builtin/ImGuiTestSystem.h"
#include "render/ImGuiGlue.h"
#include "editor/Editor.h"
#include "editor/EditorUIImpl.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Time.h"

#include <SDL_events.h>
#include <SDL_stdinc.h>
#include <catch2/catch.hpp>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace editor_tests
{
namespace fs = std::filesystem;

/// The running editor UI.
inline EditorUIImpl& RunningUI()
{
    auto* ui = dynamic_cast<EditorUIImpl*>(EditorUI::Get());
    REQUIRE(ui);
    return *ui;
}

/// The running UI test engine.
inline qx::uitest::TestEngine& RunningTestEngine()
{
    ImGuiTestSystem* system = ImGuiTestSystem::Get();
    REQUIRE(system);
    REQUIRE(system->GetImGuiTestEngine());
    return *system->GetImGuiTestEngine();
}

/// The text of the fixture scene: one game object tagged tag, with a comment the emitter drops.
inline std::string SceneText(const std::string& tag)
{
    return "# written by hand\n"
           "Scene$1:\n"
           "  gameObjects: [$2]\n"
           "GameObject$2:\n"
           "  tag: " +
           tag + "\n";
}

/// A started engine with the editor, in the scratch folder editor/<name>; withScene false
/// leaves "scene" out of the arguments.
class EditorRun
{
public:
    explicit EditorRun(const std::string& name, std::vector<std::string> arguments = {}, bool withScene = true)
        : folder("editor", fs::path(QX_TEST_DATA_DIR) / "engine", name)
        , run(withScene ? WithScene(std::move(arguments)) : std::move(arguments))
    {
        std::ofstream(folder.Path() / "config.yaml", std::ios::app) << "mountAssets: [game]\n";
        folder.WriteFile("game/levels/a.asset", SceneText("a"));
    }
    ~EditorRun()
    {
        if (m_started)
            run.Terminate();
    }
    EditorRun(const EditorRun&) = delete;
    EditorRun& operator=(const EditorRun&) = delete;

    /// Mounts the engine's own assets before the game's, with the build's tools to convert them,
    /// so that a run with a window draws the editor (call before Start).
    void MountEngineAssets()
    {
        std::ifstream in(folder.Path() / "config.yaml");
        std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string mount = "mountAssets: [game]\n";
        const size_t at = config.find(mount);
        REQUIRE(at != std::string::npos);
        config.replace(at, mount.size(),
                       std::string("mountAssets: [\"") + QX_TEST_ENGINE_ROOT + "/assets\", game]\nmountLibraries: [library]\n" +
                           "engineRootFolder: \"" + QX_TEST_ENGINE_ROOT + "\"\ntoolsDir: \"" + QX_TEST_TOOLS_DIR +
                           "\"\nassetConvertionEnabled: true\n");
        std::ofstream(folder.Path() / "config.yaml", std::ios::trunc) << config;
    }

    /// Engine::Initialize; the editor is then the running one.
    void Start()
    {
        REQUIRE(run.Initialize());
        m_started = true;
        REQUIRE(Editor::Get());
        // The cases look at the editor's windows, which a headless frame nobody sees leaves out.
        ImGuiGlue::SetHeadlessFramesShown(true);
    }
    /// Start, then frames until the first scene is current.
    void StartWithScene()
    {
        Start();
        for (int i = 0; i < 3 && !CurrentScene(); ++i)
            Frame();
        REQUIRE(CurrentScene());
    }
    void Terminate()
    {
        if (m_started)
            run.Terminate();
        m_started = false;
    }

    /// One frame that took ms of real time (at 60 updates per second 17 ms run one tick).
    void Frame(uint64_t ms = 17)
    {
        clock.Advance(ms);
        run.Tick();
    }

    /// Presses key with the held keys around it: all go down, one frame runs, all go up.
    void Press(SDL_Scancode key, std::initializer_list<SDL_Scancode> held = {}, uint64_t ms = 17)
    {
        for (const SDL_Scancode modifier : held)
            Push(modifier, true);
        Push(key, true);
        Frame(ms);
        Push(key, false);
        for (const SDL_Scancode modifier : held)
            Push(modifier, false);
    }

    static void Push(SDL_Scancode key, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = key;
        REQUIRE(SDL_PushEvent(&event) == 1);
    }

    Editor& editor() const { return *Editor::Get(); }
    AssetDatabase& database() const { return *AssetDatabase::Get(); }
    SceneManager& manager() const { return *SceneManager::Get(); }
    std::shared_ptr<Scene> CurrentScene() const { return SceneManager::Get() ? SceneManager::Get()->GetCurrentScene() : nullptr; }

    engine_tests::ScratchWorkingFolder folder;
    engine_tests::FakeClock clock;
    engine_tests::EngineRun run;

private:
    static std::vector<std::string> WithScene(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "scene=levels/a.asset");
        return arguments;
    }

    bool m_started = false;
};

/// Pushes one SDL drop event (the file is SDL's to free, as from the platform).
inline void PushDrop(uint32_t type, const char* file = nullptr)
{
    SDL_Event event{};
    event.type = type;
    event.drop.file = file ? SDL_strdup(file) : nullptr;
    REQUIRE(SDL_PushEvent(&event) == 1);
}

/// Queues func on the running test engine and runs frames until it finished; its status.
inline qx::uitest::TestStatus RunUiTest(EditorRun& run, std::function<void(qx::uitest::TestContext&)> func)
{
    qx::uitest::TestEngine& engine = RunningTestEngine();
    qx::uitest::Test* test = engine.RegisterTest("editor", "case", std::move(func), __FILE__, __LINE__);
    engine.QueueTest(test);
    for (int i = 0; i < 600 && !engine.IsTestQueueEmpty(); ++i)
        run.Frame();
    REQUIRE(engine.IsTestQueueEmpty());
    return test->status;
}
} // namespace editor_tests
