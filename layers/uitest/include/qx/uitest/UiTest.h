#pragma once
// qx::uitest: drives a Dear ImGui context with simulated input, for UI tests written as plain
// functions. The prebuilt ImGui library has its item hooks compiled out, so every item ImGui
// adds is seen through a link-time wrap of ImGui::ItemAdd (this target's link option): its id,
// rectangle and window are recorded each frame while recording is on. Items that imgui.cpp
// adds itself (groups, child windows) are not seen.
//
// A test function runs on a thread of its own that takes turns with the thread running the
// frames: the frame owner calls PreNewFrame after its platform NewFrame and before
// ImGui::NewFrame (the simulated input goes into io there) and PostEndFrame after the frame
// ended (the test runs until its next action has given its input). Each action returns one
// whole frame after its input and has a frame budget; an item that does not show up within
// it, or any exception the function throws, ends the test as failed.
//
//     TestEngine engine;
//     engine.Start(ImGui::GetCurrentContext());
//     Test* test = engine.RegisterTest("ui", "open", [](TestContext& ctx) {
//         ctx.MenuAction(MenuActions::Click, "##MainMenuBar/Windows/Debug Vars");
//     });
//     engine.QueueTest(test);
//
// References are paths of ids: "Window/Node/Button" (a leading "/" or "//" changes nothing),
// the first piece a window name or "$FOCUSED" (the focused window), each further piece
// hashed like ImGui's GetID ("###x" and "##x" work as in labels) or "$$N" for PushID(int N);
// a label's own slash is written with a backslash before it ("Win/levels\\/a.asset").

#include <imgui.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ImGuiWindow;

namespace qx::uitest
{
/// One item ImGui added in a frame.
struct ItemInfo
{
    ImGuiID id = 0;
    ImVec2 min;
    ImVec2 max;
    ImGuiWindow* window = nullptr;
    int frame = -1;
};

/// Switches item recording on or off (off costs one test per item).
void SetItemRecording(bool enabled);
bool IsItemRecording();
/// The item of id in the newest frame that recorded one, or null.
const ItemInfo* FindRecordedItem(ImGuiID id);
/// Every item recorded in the newest frame.
const std::vector<ItemInfo>& GetRecordedItems();

/// A parsed reference: the window piece and the id of the whole path.
struct ItemRef
{
    /// The window name, or "$FOCUSED".
    std::string window;
    /// The pieces after the window.
    std::vector<std::string> pieces;
};
/// Splits a reference into its pieces; false when it names no window.
bool ParseRef(std::string_view ref, ItemRef& out);
/// The id of piece under seed, as ImGui's GetID computes it ("$$N" is the int N).
ImGuiID HashPiece(std::string_view piece, ImGuiID seed);
/// The ids of the window and of every path prefix of ref in the current context, the item's
/// last; empty when the window is unknown ("$FOCUSED" without a focused window).
std::vector<ImGuiID> ResolveRef(const ItemRef& ref);

/// How fast actions run: one frame a step, or the pointer travelling a few pixels a frame.
enum class RunSpeed
{
    Fast,
    Cinematic,
};

enum class VerboseLevel
{
    Silent,
    Error,
    Warning,
    Info,
    Debug,
};

/// The settings of a test engine.
struct TestEngineIO
{
    bool ConfigLogToTTY = false;
    bool ConfigLogToDebugger = false;
    bool ConfigSavedSettings = true;
    VerboseLevel ConfigVerboseLevel = VerboseLevel::Warning;
    VerboseLevel ConfigVerboseLevelOnError = VerboseLevel::Info;
    /// On a failure, stop in the debugger when one is attached (never otherwise).
    bool ConfigBreakOnError = false;
    RunSpeed ConfigRunSpeed = RunSpeed::Fast;
    /// Frames an action waits for its item before the test fails.
    int ConfigActionFrameBudget = 60;
};

enum class TestStatus
{
    Unknown,
    Queued,
    Running,
    Success,
    Error,
};

enum class ItemActions
{
    Click,
    DoubleClick,
};

enum class MenuActions
{
    Click,
};

class TestEngine;

/// The failure an action raises inside a test function.
struct TestError
{
    std::string message;
};

/// What a running test function acts through; valid only on the test's thread.
class TestContext
{
public:
    explicit TestContext(TestEngine& inEngine)
        : engine(inEngine)
    {
    }

    /// Clicks (or double-clicks) the item with mouse button (0 left, 1 right).
    void ItemAction(ItemActions action, std::string_view ref, int button = 0);
    void ItemClick(std::string_view ref, int button = 0) { ItemAction(ItemActions::Click, ref, button); }
    void ItemDoubleClick(std::string_view ref, int button = 0) { ItemAction(ItemActions::DoubleClick, ref, button); }
    /// Types value into the item (drags and sliders are turned into text fields first).
    void ItemInputValue(std::string_view ref, int value);
    void ItemInputValue(std::string_view ref, std::string_view value);
    /// Opens each menu of path in turn ("Window/Menu/Sub/Item") and clicks its last item.
    void MenuAction(MenuActions action, std::string_view path);
    /// Lets frames pass.
    void Yield(int frames = 1);
    /// Adds a line to the test's log.
    void Log(std::string_view text);
    /// Raises a test failure with message.
    [[noreturn]] void Fail(std::string_view message);

    TestEngine& engine;

private:
    ItemInfo WaitForItem(std::string_view ref);
    void MoveMouseTo(ImVec2 target);
    void MouseClick(int button, int count);
    void TypeText(std::string_view text);
};

/// One registered test.
struct Test
{
    std::string category;
    std::string name;
    std::string sourceFile;
    int sourceLine = 0;
    std::function<void(TestContext&)> TestFunc;
    TestStatus status = TestStatus::Unknown;
    std::vector<std::string> log;
};

/// Runs queued tests against one ImGui context.
class TestEngine
{
public:
    TestEngine();
    ~TestEngine();
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    /// Attaches to context (item recording on).
    void Start(ImGuiContext* context);
    /// Aborts a running test, joins its thread and detaches.
    void Stop();
    bool IsStarted() const { return m_context != nullptr; }

    TestEngineIO& GetIO() { return m_io; }

    Test* RegisterTest(std::string_view category, std::string_view name, std::function<void(TestContext&)> func = {},
                       std::string_view sourceFile = {}, int sourceLine = 0);
    /// Queues test to run in the following frames.
    void QueueTest(Test* test);
    /// True once every queued test has finished.
    bool IsTestQueueEmpty() const;
    /// The tallies of finished tests.
    void GetResult(int& countTested, int& countSuccess) const;
    const std::vector<std::unique_ptr<Test>>& GetTests() const { return m_tests; }

    /// The frame owner's hook before ImGui::NewFrame: the simulated input goes into io.
    void PreNewFrame();
    /// The frame owner's hook after the frame ended: the running test takes its turn.
    void PostEndFrame();

    /// Draws the "UI Tests" window: the tests, their results and logs.
    void ShowWindows(bool* open = nullptr);

    /// Called on the test's thread by the context's actions.
    void YieldFrames(int frames);
    /// Adds line to the running test's log (and the terminal when configured).
    void LogLine(std::string line);
    /// The input applied at every PreNewFrame while a test runs.
    struct SimulatedInput
    {
        ImVec2 mousePos{-1.0f, -1.0f};
        bool mouseDown[5] = {};
        bool ctrl = false;
        bool shift = false;
        std::vector<int> keysDown;
        std::vector<unsigned int> chars;
    };
    SimulatedInput input;
    /// The frame counter of the attached context at the last PostEndFrame.
    int frame = 0;

private:
    void StartNext();
    void RunTest(Test* test);
    void Report(Test* test, bool succeeded, const std::string& message);

    ImGuiContext* m_context = nullptr;
    TestEngineIO m_io;
    std::vector<std::unique_ptr<Test>> m_tests;
    std::deque<Test*> m_queue;
    Test* m_running = nullptr;
    int m_countTested = 0;
    int m_countSuccess = 0;
    bool m_inputActive = false;

    // Turn taking between the frame owner and the test thread.
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_testTurn = false;
    bool m_testDone = false;
    std::atomic<bool> m_abort{false};
};

/// True when a debugger is attached to this process.
bool IsDebuggerAttached();
} // namespace qx::uitest
