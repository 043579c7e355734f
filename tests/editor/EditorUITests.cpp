// The editor UI system: the window registry and its closed-window memory, hotkeys, the
// debug-draw gate and the window steps of the editor frame.

#include "EditorTestSupport.h"

#include "editor/EditorUIImpl.h"
#include "render/ImGuiGlue.h"
#include "serialization/Config.h"
#include "serialization/DbgVars.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <string>
#include <vector>

namespace
{
using editor_tests::EditorRun;
using editor_tests::RunningUI;

/// A window that notes each Draw, and whether the main menu bar was begun before it this frame.
class FakeWindow final : public IEditorWindow
{
public:
    FakeWindow(const char* inName, bool inShown, bool inWhileHidden = false, Hotkey inHotkey = {})
        : name(inName)
        , shown(inShown)
        , whileHidden(inWhileHidden)
        , hotkey(inHotkey)
    {
    }

    // Needs an ImGui frame in progress, as it begins a real window under its registry name. draws
    // and drawnAfterMenuBar grow together, one step per call.
    void Draw() override
    {
        ++draws;
        // ImGui keeps a window it has once seen, so finding the menu bar proves only that some
        // frame drew it. Comparing LastFrameActive with the current frame count tells whether it
        // was begun in this one.
        const ImGuiWindow* menuBar = ImGui::FindWindowByName("##MainMenuBar");
        drawnAfterMenuBar.push_back(menuBar && menuBar->LastFrameActive == ImGui::GetFrameCount());
        ImGui::Begin(name);
        if (typing)
        {
            // Keeps a text field active, so ImGui wants the keyboard from the next frame on.
            if (!ImGui::IsAnyItemActive())
                ImGui::SetKeyboardFocusHere();
            ImGui::InputText("##text", &text);
        }
        ImGui::End();
    }
    const char* GetName() const override { return name; }
    bool ShownByDefault() const override { return shown; }
    bool AllowedToDrawInFullScreen() const override { return whileHidden; }
    Hotkey GetDefaultHotkey() const override { return hotkey; }

    const char* name;
    bool shown;
    bool whileHidden;
    Hotkey hotkey;
    bool typing = false;
    std::string text;
    int draws = 0;
    std::vector<bool> drawnAfterMenuBar;
};

/// Empty settings before and after, so no case sees another's keys.
struct CleanSettings
{
    // Declare this before any EditorUIImpl in a case. Locals are destroyed in reverse, so the last
    // clear then runs after the UI is gone and removes whatever its Term stored.
    CleanSettings() { Config().Term(); }
    ~CleanSettings() { Config().Term(); }
};

// Keeps the order GetWindows gives, so a comparison with a literal list checks the sorting as well
// as the contents.
std::vector<std::string> Names(const EditorUIImpl& ui)
{
    std::vector<std::string> names;
    for (const EditorUIImpl::EditorWindowInfo& info : ui.GetWindows())
        names.push_back(info.name);
    return names;
}

// REQUIRE ends the case on an unknown name, so a false result means a closed entry and never a
// missing one.
bool IsEnabled(EditorUIImpl& ui, std::string_view name)
{
    const EditorUIImpl::EditorWindowInfo* info = ui.FindWindow(name);
    REQUIRE(info);
    return info->isEnabled;
}

/// Presses key with held; the editor UI updates before the input system, so it acts on the
/// key in the frame after the press.
void PressAndSettle(EditorRun& run, SDL_Scancode key, std::initializer_list<SDL_Scancode> held = {})
{
    run.Press(key, held);
    run.Frame();
}

} // namespace

// The body runs again from the top for each section, so each starts with empty settings and new
// windows. The windows are declared before the sections' EditorUIImpl and so outlive it, which
// matters because the registry holds plain pointers to them.
TEST_CASE("Editor window registry: order, open state, closed names across runs, exact names", "[editor]")
{
    CleanSettings settings;
    FakeWindow logs("Logs", true);
    FakeWindow dbgVars("Debug Vars", false, true, {SDL_SCANCODE_F2, false, false});
    FakeWindow profiler("Profiler", false, true, {SDL_SCANCODE_P, true, false});
    FakeWindow browser("Asset Browser", true);

    SECTION("first run: sorted ignoring case, open as each window asks, the installed registry")
    {
        EditorUIImpl ui;
        // Checked before Init: constructing the EditorUIImpl is enough to install it as the
        // registry that EditorWindows forwards to.
        CHECK(EditorWindows::GetRegistry() == &ui);
        REQUIRE(ui.Init());
        for (IEditorWindow* window : std::vector<IEditorWindow*>{&logs, &dbgVars, &profiler, &browser})
            EditorWindows::Register(window);
        EditorWindows::Register(nullptr);
        // The editor UI registers its own "Outliner", "Inspector" and "Render Info" (closed by default) windows.
        CHECK(Names(ui) ==
              std::vector<std::string>{"Asset Browser", "Debug Vars", "Inspector", "Logs", "Outliner", "Profiler", "Render Info"});
        CHECK(IsEnabled(ui, "Logs"));
        CHECK(IsEnabled(ui, "Asset Browser"));
        CHECK_FALSE(IsEnabled(ui, "Debug Vars"));
        CHECK_FALSE(IsEnabled(ui, "Profiler"));
        CHECK(ui.FindWindow("Profiler")->hotkey.withCtrl);
        ui.Term();
        // Term writes the names of the entries closed at that moment. The two fakes that ask to be
        // closed appear along with the built-in closed window; the open ones do not.
        CHECK(SettingsTryGet<std::vector<std::string>>("ClosedWindows", {}) ==
              std::vector<std::string>{"Debug Vars", "Profiler", "Render Info"});
    }

    SECTION("\"Logs\" closed in the last run: registered closed, opened, gone from the list at Term")
    {
        // Stored before Init, because Init reads the list and makes an entry with no window for
        // each name in it.
        SettingsSet("ClosedWindows", std::vector<std::string>{"Logs"});
        EditorUIImpl ui;
        REQUIRE(ui.Init());
        REQUIRE(ui.FindWindow("Logs"));
        CHECK(ui.FindWindow("Logs")->window == nullptr);
        ui.RegisterWindow(&logs);
        CHECK(ui.FindWindow("Logs")->window == &logs);
        // This window asks to be shown by default, but the state remembered from the last run wins
        // and the entry stays closed.
        CHECK_FALSE(IsEnabled(ui, "Logs"));
        CHECK(ui.SetWindowEnabled("Logs", true));
        ui.UnregisterWindow(&logs);
        // The entry and its state outlive the window.
        REQUIRE(ui.FindWindow("Logs"));
        CHECK(ui.FindWindow("Logs")->window == nullptr);
        CHECK(IsEnabled(ui, "Logs"));
        ui.Term();
        // The fallback {"x"} differs from the expected list, so a key that was never written would
        // fail here. "Logs" has left the list because it was opened; "Render Info" joined it as a
        // window closed by default.
        CHECK(SettingsTryGet<std::vector<std::string>>("ClosedWindows", {"x"}) == std::vector<std::string>{"Render Info"});
    }

    SECTION("a closed name no window registers under stays listed and is written back")
    {
        SettingsSet("ClosedWindows", std::vector<std::string>{"Gone Window", "Logs"});
        EditorUIImpl ui;
        REQUIRE(ui.Init());
        ui.RegisterWindow(&browser);
        ui.RegisterWindow(&logs);
        CHECK(Names(ui) == std::vector<std::string>{"Asset Browser", "Gone Window", "Inspector", "Logs", "Outliner", "Render Info"});
        CHECK(ui.FindWindow("Gone Window")->window == nullptr);
        ui.Term();
        // "Gone Window" has to survive the round trip, or a window absent for one run would lose
        // the fact that it was closed.
        CHECK(SettingsTryGet<std::vector<std::string>>("ClosedWindows", {}) ==
              std::vector<std::string>{"Gone Window", "Logs", "Render Info"});
    }

    SECTION("\"outliner\" gets an entry of its own beside \"Outliner\"; a second \"Logs\" takes the entry over")
    {
        FakeWindow outliner("Outliner", true);
        FakeWindow lowerOutliner("outliner", false);
        FakeWindow otherLogs("Logs", false);
        EditorUIImpl ui;
        REQUIRE(ui.Init());
        ui.RegisterWindow(&logs);
        // Init has already registered the built-in "Outliner", so this one takes over that entry
        // instead of adding a second.
        ui.RegisterWindow(&outliner);
        ui.RegisterWindow(&browser);
        ui.RegisterWindow(&lowerOutliner);
        ui.RegisterWindow(&otherLogs);
        CHECK(Names(ui) == std::vector<std::string>{"Asset Browser", "Inspector", "Logs", "Outliner", "outliner", "Render Info"});
        CHECK(ui.FindWindow("Outliner")->window == &outliner);
        CHECK(ui.FindWindow("outliner")->window == &lowerOutliner);
        CHECK(ui.FindWindow("Logs")->window == &otherLogs);
        // The second "Logs" asks to be closed by default, yet the entry keeps the open state it
        // got from the first: the default applies to a new entry, not to one taken over.
        CHECK(IsEnabled(ui, "Logs"));
        ui.Term();
    }

    SECTION("no registry after the editor UI is gone: registering does nothing")
    {
        {
            EditorUIImpl ui;
        }
        CHECK(EditorWindows::GetRegistry() == nullptr);
        EditorWindows::Register(&logs);
        EditorWindows::Unregister(&logs);
    }
}

TEST_CASE("Hotkey text: modifiers first, SDL's key name, nothing without a key", "[editor]")
{
    struct Case
    {
        Hotkey hotkey;
        const char* text;
    };
    // Each row holds {key, Ctrl, Shift} and the expected text. SDL_SCANCODE_UNKNOWN stands for no
    // hotkey and gives an empty text even with both modifiers set, rather than a bare
    // "Ctrl+Shift+".
    const Case cases[] = {
        {{SDL_SCANCODE_P, true, false}, "Ctrl+P"},
        {{SDL_SCANCODE_F2, false, false}, "F2"},
        {{SDL_SCANCODE_Z, true, true}, "Ctrl+Shift+Z"},
        {{SDL_SCANCODE_DELETE, false, true}, "Shift+Delete"},
        {{SDL_SCANCODE_UNKNOWN, true, true}, ""},
        {{SDL_SCANCODE_UNKNOWN, false, false}, ""},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.text);
        CHECK(c.hotkey.ToString() == c.text);
    }
}

TEST_CASE("Debug-draw flags: 26 when absent, a stored value (0 too) used as it is", "[editor]")
{
    CleanSettings settings;
    struct Case
    {
        bool stored;
        uint64_t value;
        uint64_t expected;
    };
    // The value of the first row is ignored, as nothing is stored for it. The last one,
    // 0xFFFFFFFFFF, takes 40 bits and would be cut short by a 32-bit setting.
    const Case cases[] = {{false, 0, 26}, {true, 0, 0}, {true, 1, 1}, {true, 0xFFFFFFFFFFull, 0xFFFFFFFFFFull}};
    for (const Case& c : cases)
    {
        CAPTURE(c.stored, c.value);
        // 7 is none of the expected results, so a value left over in memory would show up. It is
        // set before the settings are cleared because setting the flags also stores them, and the
        // row without a stored value needs the key gone.
        SetDebugDrawFlags(7);
        Config().Term();
        if (c.stored)
            SettingsSet("debugDrawFlags", c.value);
        EditorUIImpl ui;
        REQUIRE(ui.Init());
        CHECK(GetDebugDrawFlags() == c.expected);
        ui.Term();
    }
    SetDebugDrawFlags(9);
    // No editor UI exists here, so the setter itself writes the setting, without waiting for a
    // Term.
    CHECK(SettingsTryGet<uint64_t>("debugDrawFlags", 0) == 9);
}

TEST_CASE("Debug-draw gate: edit, play and paused scenes under the two gizmo variables and the flags", "[editor]")
{
    EditorRun run("ui-gate");
    run.StartWithScene();
    const EditorUI& ui = RunningUI();
    auto scene = std::make_shared<Scene>();

    struct Case
    {
        bool editMode;
        bool paused;
        bool inEdit;
        bool inGame;
        // Equals inEdit && (editMode || paused || inGame): the edit-mode variable is needed
        // throughout, and an unpaused playing scene needs the game-mode one too. Example: {false,
        // true, true, false} is a paused game with only inEdit on, and its gate is open.
        bool gate;
    };
    const Case cases[] = {
        {true, false, true, false, true},   {true, false, false, false, false}, {true, false, false, true, false},
        {false, false, true, false, false}, {false, false, true, true, true},   {false, false, false, true, false},
        {false, true, true, false, true},   {false, true, false, false, false}, {true, true, true, true, true},
    };
    // Both variables are globals shared with other cases, so their values are put back at the end.
    // The loop uses CHECK, which carries on after a failure, so the restoring lines are still
    // reached.
    const bool oldInEdit = dbg_drawGizmosInEditMode;
    const bool oldInGame = dbg_drawGizmosInGameMode;
    for (const Case& c : cases)
    {
        CAPTURE(c.editMode, c.paused, c.inEdit, c.inGame);
        scene->isEditMode = c.editMode;
        run.editor().m_isPaused = c.paused;
        dbg_drawGizmosInEditMode = c.inEdit;
        dbg_drawGizmosInGameMode = c.inGame;
        for (const uint64_t flags : {uint64_t(26), uint64_t(0), uint64_t(1) << 5})
        {
            CAPTURE(flags);
            SetDebugDrawFlags(flags);
            for (int option = 0; option < int(DebugDrawOptions::Count); ++option)
            {
                CAPTURE(option);
                // Each option is a bit number. With flags 26, binary 11010, option 3 gives 26 >> 3
                // = 3, whose low bit is set; option 2 gives 6, whose low bit is clear. A closed
                // gate overrides either.
                const bool expected = c.gate && ((flags >> option) & 1u);
                CHECK(ui.IsDebugDrawEnabled(scene, DebugDrawOptions(option)) == expected);
                // What the renderer and the components ask reaches the same answer.
                CHECK(IsEditorDebugDrawEnabled(scene, DebugDrawOptions(option)) == expected);
            }
            CHECK_FALSE(ui.IsDebugDrawEnabled(nullptr, DebugDrawOptions::Grid));
        }
    }
    dbg_drawGizmosInEditMode = oldInEdit;
    dbg_drawGizmosInGameMode = oldInGame;
    run.editor().m_isPaused = false;
}

TEST_CASE("Editor frame: hotkeys toggle windows unless ImGui wants the keyboard, modifiers match exactly",
          "[editor]")
{
    EditorRun run("ui-hotkeys");
    run.StartWithScene();
    EditorUIImpl& ui = RunningUI();
    // The debug variables' own window registers in its system's Init.
    REQUIRE(ui.FindWindow("Debug Vars"));
    REQUIRE(ui.FindWindow("Debug Vars")->window);
    CHECK(ui.FindWindow("Debug Vars")->hotkey.key == SDL_SCANCODE_F2);
    REQUIRE(ui.FindWindow("GlobalInputsDebugWindow"));
    CHECK_FALSE(IsEnabled(ui, "Debug Vars"));

    SECTION("F2 opens and closes \"Debug Vars\", which then draws")
    {
        PressAndSettle(run, SDL_SCANCODE_F2);
        CHECK(IsEnabled(ui, "Debug Vars"));
        run.Frame();
        const ImGuiWindow* window = ImGui::FindWindowByName("dbg vars");
        REQUIRE(window);
        const int drawnAt = window->LastFrameActive;
        CHECK(drawnAt >= ImGui::GetFrameCount() - 1);
        PressAndSettle(run, SDL_SCANCODE_F2);
        CHECK_FALSE(IsEnabled(ui, "Debug Vars"));
        // A window last drawn in frame N satisfies N < count - 1 only once the count has reached N
        // + 2, hence two frames. The pointer stays valid because ImGui keeps closed windows until
        // its context goes.
        run.Frame();
        run.Frame();
        CHECK(window->LastFrameActive < ImGui::GetFrameCount() - 1);
    }

    SECTION("with a text field active F2 does nothing")
    {
        FakeWindow typing("Typing", true);
        typing.typing = true;
        ui.RegisterWindow(&typing);
        // The focus request of one frame takes effect in a later one, and WantCaptureKeyboard is
        // worked out at the start of a frame after that, so a single frame is not enough.
        for (int i = 0; i < 3; ++i)
            run.Frame();
        REQUIRE(ImGui::GetIO().WantCaptureKeyboard);
        PressAndSettle(run, SDL_SCANCODE_F2);
        CHECK_FALSE(IsEnabled(ui, "Debug Vars"));
        // The registry lives on in run after typing goes out of scope, so the pointer has to be
        // withdrawn first.
        ui.UnregisterWindow(&typing);
    }

    SECTION("Ctrl+Shift+Z is not {Z, Ctrl}; Ctrl+Z is; plain Z is not")
    {
        FakeWindow undoLike("Undo Like", false, false, {SDL_SCANCODE_Z, true, false});
        ui.RegisterWindow(&undoLike);
        PressAndSettle(run, SDL_SCANCODE_Z, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT});
        CHECK_FALSE(IsEnabled(ui, "Undo Like"));
        PressAndSettle(run, SDL_SCANCODE_Z);
        CHECK_FALSE(IsEnabled(ui, "Undo Like"));
        // The hotkey asks for Ctrl without naming a side, so the right-hand key satisfies it too.
        PressAndSettle(run, SDL_SCANCODE_Z, {SDL_SCANCODE_RCTRL});
        CHECK(IsEnabled(ui, "Undo Like"));
        ui.UnregisterWindow(&undoLike);
    }
}

TEST_CASE("Editor frame: windows allowed while hidden draw first; a hidden editor draws nothing else", "[editor]")
{
    EditorRun run("ui-hidden");
    run.StartWithScene();
    EditorUIImpl& ui = RunningUI();
    FakeWindow always("Always", true, true);
    FakeWindow normal("Normal", true, false);
    FakeWindow closed("Closed", false, true);
    ui.RegisterWindow(&always);
    ui.RegisterWindow(&normal);
    ui.RegisterWindow(&closed);

    SECTION("visible: each open window once per frame, the allowed one before the menu bar")
    {
        run.Frame();
        run.Frame();
        CHECK(always.draws == 2);
        CHECK(normal.draws == 2);
        CHECK(closed.draws == 0);
        // In the second frame the menu bar window already exists from the first, so the second
        // false relies on Draw comparing frame numbers.
        CHECK(always.drawnAfterMenuBar == std::vector<bool>{false, false});
        CHECK(normal.drawnAfterMenuBar == std::vector<bool>{true, true});
    }

    SECTION("hidden: only the allowed window, no menu bar")
    {
        run.editor().SetEditorVisible(false);
        run.Frame();
        run.Frame();
        CHECK(always.draws == 2);
        CHECK(normal.draws == 0);
        const ImGuiWindow* menuBar = ImGui::FindWindowByName("##MainMenuBar");
        // Frames drawn while the editor was visible may have left a menu bar window behind, so
        // either there is none or its last active frame is at least two back.
        CHECK((menuBar == nullptr || menuBar->LastFrameActive < ImGui::GetFrameCount() - 1));
        // Hotkeys still act while hidden.
        PressAndSettle(run, SDL_SCANCODE_F2);
        CHECK(IsEnabled(ui, "Debug Vars"));
        run.editor().SetEditorVisible(true);
    }
    ui.UnregisterWindow(&always);
    ui.UnregisterWindow(&normal);
    ui.UnregisterWindow(&closed);
}

TEST_CASE("Headless frames get the configured display size, else 1280 x 720", "[editor]")
{
    struct Case
    {
        std::vector<std::string> arguments;
        float width;
        float height;
    };
    const Case cases[] = {
        {{}, 1280.0f, 720.0f},
        {{"forcedInitialScreenWidth=800", "forcedInitialScreenHeight=600"}, 800.0f, 600.0f},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.width);
        EditorRun run("ui-display", c.arguments);
        run.Start();
        run.Frame();
        REQUIRE(ImGuiGlue::IsCreated());
        CHECK(ImGui::GetIO().DisplaySize.x == c.width);
        CHECK(ImGui::GetIO().DisplaySize.y == c.height);
    }
}

TEST_CASE("Headless frames nobody sees build no windows; keys act, and a UI test brings the windows back",
          "[editor]")
{
    EditorRun run("ui-unseen");
    run.StartWithScene();
    EditorUIImpl& ui = RunningUI();
    FakeWindow always("Always", true, true);
    FakeWindow normal("Normal", true, false);
    ui.RegisterWindow(&always);
    ui.RegisterWindow(&normal);
    // What a headless run without the test harness sees.
    ImGuiGlue::SetHeadlessFramesShown(false);
    REQUIRE_FALSE(ImGuiGlue::IsFrameShown());

    // Such frames are not begun at all.
    const int framesBefore = ImGui::GetFrameCount();
    run.Frame();
    run.Frame();
    CHECK(ImGui::GetFrameCount() == framesBefore);
    CHECK(always.draws == 0);
    CHECK(normal.draws == 0);
    // Compares with the last frame begun, so it still answers for that frame once unseen frames
    // have stopped the count.
    const auto activeNow = [](const char* name) {
        const ImGuiWindow* window = ImGui::FindWindowByName(name);
        return window && window->LastFrameActive == ImGui::GetFrameCount();
    };
    // Hotkeys still act.
    PressAndSettle(run, SDL_SCANCODE_F2);
    CHECK(IsEnabled(ui, "Debug Vars"));
    CHECK(ImGui::GetFrameCount() == framesBefore);

    // A UI test looks at the frames while it runs: every window is there for it.
    int drawsSeenByTest = -1;
    CHECK(editor_tests::RunUiTest(run, [&](qx::uitest::TestContext&) { drawsSeenByTest = normal.draws; }) ==
          qx::uitest::TestStatus::Success);
    CHECK(drawsSeenByTest > 0);
    CHECK(always.draws > 0);
    CHECK(activeNow("##MainMenuBar"));
    CHECK(activeNow("GameView"));

    // Once the queue is empty the frames are unseen again.
    const int drawsAfterTest = normal.draws;
    const int framesAfterTest = ImGui::GetFrameCount();
    run.Frame();
    run.Frame();
    CHECK(normal.draws == drawsAfterTest);
    CHECK(ImGui::GetFrameCount() == framesAfterTest);
    ui.UnregisterWindow(&always);
    ui.UnregisterWindow(&normal);
}
