// The item recorder behind the ItemAdd wrap, references, the test engine's turn taking and
// its actions.

#include <qx/uitest/UiTest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>

// ImGui::ItemAdd(const ImRect&, ImGuiID, const ImRect*, ImGuiItemFlags), wrapped by the linker.
extern "C" bool __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* navBb,
                                                          ImGuiItemFlags extraFlags);
// With the linker's wrap option, calls to ItemAdd from other object files land here, and the
// __real_ name reaches ImGui's own function. Both names carry the mangled parameter list, so a
// change to ItemAdd's signature means changing both.
extern "C" bool __wrap__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* navBb,
                                                          ImGuiItemFlags extraFlags);

namespace qx::uitest
{
namespace
{
// Two frames of items: the newest and the one before, swapped when a new frame records.
struct Recorder
{
    bool enabled = false;
    // Indexed like frames and contexts: slot i of all three arrays describes the same frame.
    std::vector<ItemInfo> items[2];
    // -1 marks a slot with no frame. ImGui's frame count does not go below zero, so an empty slot
    // cannot match.
    int frames[2] = {-1, -1};
    // The context each frame belongs to: a lookup never answers from another context's frame.
    ImGuiContext* contexts[2] = {nullptr, nullptr};
    int newest = 0;
};
Recorder g_recorder;

// The first item of a frame, or of another context, flips to the other slot and clears it; later
// items of that frame are appended. Items without an id, such as plain text, are left out because
// a reference could not name them.
void Record(const ImRect& bb, ImGuiID id)
{
    ImGuiContext* g = GImGui;
    if (!g || id == 0)
        return;
    // The context is compared as well as the frame number, because two contexts can stand at the
    // same count.
    if (g_recorder.frames[g_recorder.newest] != g->FrameCount || g_recorder.contexts[g_recorder.newest] != g)
    {
        g_recorder.newest ^= 1;
        g_recorder.items[g_recorder.newest].clear();
        g_recorder.frames[g_recorder.newest] = g->FrameCount;
        g_recorder.contexts[g_recorder.newest] = g;
    }
    g_recorder.items[g_recorder.newest].push_back({id, bb.Min, bb.Max, g->CurrentWindow, g->FrameCount});
}

/// Thrown into a parked test function when the engine stops.
struct AbortTest
{
};

constexpr float kCinematicPixelsPerFrame = 12.0f;

// Keys the actions and tests press, mapped into io.KeysDown by the context's key map.
constexpr ImGuiKey kUsedKeys[] = {ImGuiKey_A,       ImGuiKey_Enter,     ImGuiKey_Escape,
                                  ImGuiKey_Tab,     ImGuiKey_UpArrow,   ImGuiKey_DownArrow};
} // namespace
} // namespace qx::uitest

extern "C" bool __wrap__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* navBb,
                                                          ImGuiItemFlags extraFlags)
{
    // ImGui's own call comes first and its result is passed on unchanged. The item is recorded
    // even when the result is false, so a clipped item can still be found and scrolled to.
    const bool result = __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(bb, id, navBb, extraFlags);
    if (qx::uitest::g_recorder.enabled)
        qx::uitest::Record(bb, id);
    return result;
}

namespace qx::uitest
{
void SetItemRecording(bool enabled)
{
    // Both slots are emptied whether recording goes on or off, so pointers from FindRecordedItem
    // do not outlive this call.
    g_recorder.enabled = enabled;
    // Frames recorded before belong to a context that may be gone.
    for (int i = 0; i < 2; ++i)
    {
        g_recorder.items[i].clear();
        g_recorder.frames[i] = -1;
        g_recorder.contexts[i] = nullptr;
    }
}

bool IsItemRecording()
{
    return g_recorder.enabled;
}

// Unlike FindRecordedItem, this does not check frame or context: it returns the last frame that
// recorded anything. The reference is to live storage that later frames clear and refill.
const std::vector<ItemInfo>& GetRecordedItems()
{
    return g_recorder.items[g_recorder.newest];
}

// Answers for the current context's current frame, and returns null when that frame has recorded
// nothing yet. The pointer goes into the recorder's list, so copy the item before letting another
// frame run.
const ItemInfo* FindRecordedItem(ImGuiID id)
{
    const ImGuiContext* g = GImGui;
    if (!g || g_recorder.frames[g_recorder.newest] != g->FrameCount || g_recorder.contexts[g_recorder.newest] != g)
        return nullptr;
    const std::vector<ItemInfo>& items = g_recorder.items[g_recorder.newest];
    // Searching from the back makes the last item win when one id was added several times in a
    // frame.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
    {
        if (it->id == id)
            return &*it;
    }
    return nullptr;
}

// Splits a reference into a window name and the pieces below it. Leading slashes are dropped and
// empty pieces skipped, so "//Win/a//b/" gives window "Win" and pieces "a" and "b". Returns false
// when no window name is left.
bool ParseRef(std::string_view ref, ItemRef& out)
{
    out = {};
    while (!ref.empty() && ref.front() == '/')
        ref.remove_prefix(1);
    bool first = true;
    std::string piece;
    const auto endPiece = [&] {
        if (first)
            out.window = piece;
        else if (!piece.empty())
            out.pieces.push_back(piece);
        first = false;
        piece.clear();
    };
    for (size_t i = 0; i < ref.size(); ++i)
    {
        // A backslash before a slash keeps the slash in the piece (a label's own slash).
        if (ref[i] == '\\' && i + 1 < ref.size() && ref[i + 1] == '/')
            piece += ref[++i];
        else if (ref[i] == '/')
            endPiece();
        else
            piece += ref[i];
    }
    // The last piece has no slash after it and must be closed here. The test of first covers an
    // empty reference, where no piece has been ended at all.
    if (!piece.empty() || first)
        endPiece();
    return !out.window.empty();
}

// Repeats ImGui's own hashing of one id stack level. "$$3" hashes the integer 3 as PushID(3) does,
// while "3" would hash the character. A bare "$$" is too short for that form and is hashed as
// text.
ImGuiID HashPiece(std::string_view piece, ImGuiID seed)
{
    if (piece.size() > 2 && piece.substr(0, 2) == "$$")
    {
        const int n = std::atoi(std::string(piece.substr(2)).c_str());
        return ImHashData(&n, sizeof(n), seed);
    }
    return ImHashStr(piece.data(), piece.size(), seed);
}

// Returns one id per level: the window first, then each piece hashed with the id before it as
// seed, the item last. "Win/Tree/Leaf" gives three ids, and WaitForItem relies on the middle ones
// being the ancestors. The list is empty without a context, or for $FOCUSED when no window has
// focus.
std::vector<ImGuiID> ResolveRef(const ItemRef& ref)
{
    std::vector<ImGuiID> ids;
    ImGuiContext* g = GImGui;
    if (!g)
        return ids;
    ImGuiID seed = 0;
    if (ref.window == "$FOCUSED")
    {
        if (!g->NavWindow)
            return ids;
        seed = g->NavWindow->ID;
    }
    else
    {
        seed = ImHashStr(ref.window.c_str(), ref.window.size(), 0);
    }
    ids.push_back(seed);
    for (const std::string& piece : ref.pieces)
    {
        seed = HashPiece(piece, seed);
        ids.push_back(seed);
    }
    return ids;
}

// Linux reports the tracing process in the TracerPid line, with 0 for none. If the file cannot be
// opened the loop does not run and the answer is false.
bool IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// TestContext

void TestContext::Yield(int frames)
{
    engine.YieldFrames(frames);
}

void TestContext::Log(std::string_view text)
{
    engine.LogLine(std::string(text));
}

// Ends the test function by throwing; RunTest catches the error and reports its message. Callers
// such as WaitForItem count on this not returning.
void TestContext::Fail(std::string_view message)
{
    throw TestError{std::string(message)};
}

// Looks for the item once per frame until it is drawn or the budget is used up, and returns a copy
// whose rectangle is cut to the visible part. A reference to a window alone has no item id, so it
// runs out the budget and fails.
ItemInfo TestContext::WaitForItem(std::string_view refText)
{
    ItemRef ref;
    if (!ParseRef(refText, ref))
        Fail("bad reference '" + std::string(refText) + "'");
    // At least one attempt is made, even with a budget of zero or less.
    const int budget = std::max(engine.GetIO().ConfigActionFrameBudget, 1);
    for (int frame = 0; frame < budget; ++frame)
    {
        // Resolved anew each frame, because $FOCUSED can point to another window by then.
        const std::vector<ImGuiID> ids = ResolveRef(ref);
        ImGuiWindow* window = ids.empty() ? nullptr : ImGui::FindWindowByID(ids.front());
        if (window && ids.size() > 1)
        {
            if (const ItemInfo* item = FindRecordedItem(ids.back()))
            {
                // A copy is needed because the Yield below lets a new frame record, and the
                // recorder's lists change with it.
                ItemInfo found = *item;
                ImGuiWindow* itemWindow = found.window ? found.window : window;
                // Bring the window to the front and the item into its visible part.
                ImGuiWindow* root = itemWindow->RootWindow;
                if (!(root->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_ChildMenu)) &&
                    GImGui->NavWindow != itemWindow)
                    ImGui::FocusWindow(itemWindow);
                const ImRect rect(found.min, found.max);
                if (!itemWindow->InnerClipRect.Contains(rect))
                {
                    // The scroll shows in the item's position only after another frame, so the
                    // item is looked up again. If that frame did not record it, the old rectangle
                    // stays.
                    ImGui::ScrollToRect(itemWindow, rect);
                    Yield(1);
                    if (const ItemInfo* moved = FindRecordedItem(ids.back()))
                        found = *moved;
                }
                // Actions aim at the middle of what shows: an item wider than its window
                // (a deep tree row in a narrow one) is cut at the window's edge.
                ImRect visible(found.min, found.max);
                visible.ClipWithFull(itemWindow->InnerClipRect);
                // With nothing visible the clipped rectangle is empty or inverted, so the full one
                // is kept. Example: an item from x 18 to 1018, clipped at 402, has its middle at
                // 210 instead of 518.
                if (visible.GetWidth() > 0.0f && visible.GetHeight() > 0.0f)
                {
                    found.min = visible.Min;
                    found.max = visible.Max;
                }
                return found;
            }
            // Not drawn: open its ancestor tree nodes and bring its window forward.
            for (size_t i = 1; i + 1 < ids.size(); ++i)
                window->StateStorage.SetInt(ids[i], 1);
            if (!(window->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)))
                ImGui::FocusWindow(window);
        }
        // The opened nodes and the new focus take effect when the widgets are drawn again, so the
        // next look needs a new frame.
        Yield(1);
    }
    Fail("item '" + std::string(refText) + "' not found");
}

// Jumps to the target in one frame, or in cinematic speed glides there 12 pixels a frame. A
// distance of 100 takes eight steps down to 4 and then the final jump, nine frames in all. A
// negative position means there is no place to glide from, so the pointer jumps.
void TestContext::MoveMouseTo(ImVec2 target)
{
    TestEngine::SimulatedInput& input = engine.input;
    if (engine.GetIO().ConfigRunSpeed == RunSpeed::Cinematic && input.mousePos.x >= 0.0f && input.mousePos.y >= 0.0f)
    {
        while (true)
        {
            const ImVec2 delta(target.x - input.mousePos.x, target.y - input.mousePos.y);
            const float distance = std::sqrt(delta.x * delta.x + delta.y * delta.y);
            // Leaving the loop within one step avoids overshooting, and also avoids dividing by a
            // distance of zero.
            if (distance <= kCinematicPixelsPerFrame)
                break;
            const float step = kCinematicPixelsPerFrame / distance;
            input.mousePos = ImVec2(input.mousePos.x + delta.x * step, input.mousePos.y + delta.y * step);
            Yield(1);
        }
    }
    input.mousePos = target;
    // The widget gets a frame under the resting pointer, so it is hovered before a button goes
    // down.
    Yield(1);
}

void TestContext::MouseClick(int button, int count)
{
    if (button < 0 || button >= 5)
        Fail("no mouse button " + std::to_string(button));
    for (int i = 0; i < count; ++i)
    {
        // ImGui finds clicks by comparing the button state of successive frames, so press and
        // release each need their own frame. Two rounds make a double click if they fall within
        // ImGui's double click time.
        engine.input.mouseDown[button] = true;
        Yield(1);
        engine.input.mouseDown[button] = false;
        Yield(1);
    }
}

void TestContext::ItemAction(ItemActions action, std::string_view ref, int button)
{
    // A missing item throws here, before the pointer moves or a button is pressed.
    const ItemInfo item = WaitForItem(ref);
    MoveMouseTo(ImVec2((item.min.x + item.max.x) * 0.5f, (item.min.y + item.max.y) * 0.5f));
    MouseClick(button, action == ItemActions::DoubleClick ? 2 : 1);
    // The click's effects take one more frame.
    Yield(1);
}

// Expects the target field to be active already. It selects all, sends the characters and commits
// with Enter, with frames in between so that each step is handled before the next.
void TestContext::TypeText(std::string_view text)
{
    TestEngine::SimulatedInput& input = engine.input;
    // Select everything first so the text replaces what was there.
    input.ctrl = true;
    input.keysDown = {ImGuiKey_A};
    Yield(1);
    // Keys stay held until they are taken out of keysDown, whereas PreNewFrame empties chars once
    // it has sent them.
    input.keysDown.clear();
    input.ctrl = false;
    Yield(1);
    for (const char c : text)
        input.chars.push_back(static_cast<unsigned char>(c));
    // The characters are taken in before Enter ends the edit in a later frame.
    Yield(1);
    input.keysDown = {ImGuiKey_Enter};
    Yield(1);
    input.keysDown.clear();
    Yield(1);
}

void TestContext::ItemInputValue(std::string_view ref, std::string_view value)
{
    const ItemInfo item = WaitForItem(ref);
    MoveMouseTo(ImVec2((item.min.x + item.max.x) * 0.5f, (item.min.y + item.max.y) * 0.5f));
    MouseClick(0, 1);
    // Drags and sliders become text fields on a double click (drags) or a Ctrl+click.
    if (!GImGui || GImGui->InputTextState.ID != item.id || GImGui->ActiveId != item.id)
    {
        engine.input.ctrl = true;
        MouseClick(0, 1);
        engine.input.ctrl = false;
        Yield(1);
    }
    // If neither click made the item active, the characters would go nowhere, so the test fails
    // before typing.
    if (!GImGui || GImGui->ActiveId != item.id)
        Fail("item '" + std::string(ref) + "' takes no text");
    TypeText(value);
}

void TestContext::ItemInputValue(std::string_view ref, int value)
{
    ItemInputValue(ref, std::to_string(value));
}

// Opens each menu along the path and clicks the last entry. "Win/File/Recent/Item" first waits for
// "Win/##menubar/File", then looks for Recent and Item in whichever popup was opened last.
void TestContext::MenuAction(MenuActions action, std::string_view path)
{
    (void)action;
    ItemRef ref;
    if (!ParseRef(path, ref) || ref.pieces.empty())
        Fail("bad menu path '" + std::string(path) + "'");
    // The first menu sits in the window's menu bar when it has one.
    std::string first = ref.window;
    // $FOCUSED is not a window's name, so this lookup normally finds nothing and the prefix stays
    // as written; WaitForItem resolves it later.
    const ImGuiID windowId = ImHashStr(ref.window.c_str(), ref.window.size(), 0);
    if (ImGuiWindow* window = ImGui::FindWindowByID(windowId); window && (window->Flags & ImGuiWindowFlags_MenuBar))
        first += "/##menubar";
    for (size_t i = 0; i < ref.pieces.size(); ++i)
    {
        std::string itemRef = first;
        if (i > 0)
        {
            // The next name is an item of the newest popup, the menu just opened.
            const ImGuiContext* g = GImGui;
            if (!g || g->OpenPopupStack.Size == 0 || !g->OpenPopupStack.back().Window)
                Fail("menu '" + ref.pieces[i - 1] + "' did not open");
            // A window's id is the hash of its name, so the popup's generated name works as the
            // window part of a reference.
            itemRef = g->OpenPopupStack.back().Window->Name;
        }
        itemRef += "/" + ref.pieces[i];
        if (i + 1 == ref.pieces.size())
        {
            ItemClick(itemRef);
            break;
        }
        const ItemInfo item = WaitForItem(itemRef);
        // Counted before the pointer moves, so that a popup opened by hovering shows as growth.
        const int popupsBefore = GImGui ? GImGui->OpenPopupStack.Size : 0;
        MoveMouseTo(ImVec2((item.min.x + item.max.x) * 0.5f, (item.min.y + item.max.y) * 0.5f));
        // A menu inside a popup opens when hovered, and a click would close it again.
        if (GImGui && GImGui->OpenPopupStack.Size > popupsBefore)
            continue;
        MouseClick(0, 1);
        // The new popup has to be drawn once before its stack entry has a window, which the next
        // round reads.
        Yield(1);
    }
}

// ---------------------------------------------------------------------------------------------
// TestEngine

TestEngine::TestEngine() = default;

TestEngine::~TestEngine()
{
    // The thread must be joined before its member is destroyed, since destroying a joinable
    // std::thread ends the process.
    Stop();
}

// From here on PreNewFrame and PostEndFrame act on this context. With a null context recording is
// switched on but both of them return at once, so no test runs.
void TestEngine::Start(ImGuiContext* context)
{
    m_context = context;
    SetItemRecording(true);
    if (!context)
        return;
    // A context without a platform binding has no key map: the used keys get free slots.
    ImGuiIO& io = context->IO;
    // Slots are handed out from the end of the array downwards, and existing bindings are kept.
    // With 512 slots and nothing bound, A gets 511 and the down arrow 506.
    int freeSlot = IM_ARRAYSIZE(io.KeysDown) - 1;
    for (const ImGuiKey key : kUsedKeys)
    {
        if (io.KeyMap[key] < 0)
            io.KeyMap[key] = freeSlot--;
    }
}

// Ends a parked test by giving it one last turn: YieldFrames wakes, sees m_abort and throws,
// RunTest reports the test as aborted, and the thread can be joined. Tests still waiting go back
// to Unknown, because QueueTest would refuse them while marked Queued.
void TestEngine::Stop()
{
    if (m_thread.joinable())
    {
        // Set before the turn is handed over, because the test thread reads it as soon as it
        // wakes.
        m_abort = true;
        {
            std::unique_lock lock(m_mutex);
            if (!m_testDone)
            {
                m_testTurn = true;
                m_cv.notify_all();
                m_cv.wait(lock, [this] { return !m_testTurn; });
            }
        }
        m_thread.join();
        m_abort = false;
    }
    m_running = nullptr;
    m_testDone = false;
    for (Test* test : m_queue)
        test->status = TestStatus::Unknown;
    m_queue.clear();
    // The recorder is shared by the whole process, so stopping an engine that holds no context
    // leaves recording as it is.
    if (m_context)
        SetItemRecording(false);
    m_context = nullptr;
    m_inputActive = false;
}

Test* TestEngine::RegisterTest(std::string_view category, std::string_view name, std::function<void(TestContext&)> func,
                               std::string_view sourceFile, int sourceLine)
{
    auto test = std::make_unique<Test>();
    test->category = category;
    test->name = name;
    test->sourceFile = sourceFile;
    test->sourceLine = sourceLine;
    test->TestFunc = std::move(func);
    m_tests.push_back(std::move(test));
    // The engine owns the test. Only the unique_ptr moves when the list grows, so the returned
    // pointer stays valid.
    return m_tests.back().get();
}

void TestEngine::QueueTest(Test* test)
{
    // A test already waiting or running is not queued twice; a finished one may be queued again.
    if (!test || test->status == TestStatus::Queued || test->status == TestStatus::Running)
        return;
    test->status = TestStatus::Queued;
    m_queue.push_back(test);
}

bool TestEngine::IsTestQueueEmpty() const
{
    // PostEndFrame takes a test off the queue before running it, so the running one has to be
    // checked too.
    return m_queue.empty() && !m_running;
}

void TestEngine::GetResult(int& countTested, int& countSuccess) const
{
    countTested = m_countTested;
    countSuccess = m_countSuccess;
}

void TestEngine::LogLine(std::string line)
{
    // Printing comes before the line is moved into the running test's log.
    if (m_io.ConfigLogToTTY && m_io.ConfigVerboseLevel >= VerboseLevel::Info)
        std::fprintf(stderr, "[uitest] %s\n", line.c_str());
    if (m_running)
        m_running->log.push_back(std::move(line));
}

// Must run before ImGui::NewFrame, which reads these fields. While a test runs, the simulated
// state overwrites the mouse and the used keys each frame; otherwise the io is left alone.
void TestEngine::PreNewFrame()
{
    if (!m_context || !m_inputActive)
        return;
    ImGuiIO& io = m_context->IO;
    io.MousePos = input.mousePos;
    for (int i = 0; i < 5; ++i)
        io.MouseDown[i] = input.mouseDown[i];
    io.KeyCtrl = input.ctrl;
    io.KeyShift = input.shift;
    // Clearing first is what releases a key that was dropped from keysDown. This covers the listed
    // keys, so a key pressed by a new action belongs in kUsedKeys too.
    for (const ImGuiKey key : kUsedKeys)
    {
        if (io.KeyMap[key] >= 0)
            io.KeysDown[io.KeyMap[key]] = false;
    }
    for (const int key : input.keysDown)
    {
        if (key >= 0 && key < ImGuiKey_COUNT && io.KeyMap[key] >= 0)
            io.KeysDown[io.KeyMap[key]] = true;
    }
    for (const unsigned int c : input.chars)
        io.AddInputCharacter(c);
    input.chars.clear();
    // After the last test everything is let go once.
    if (!m_running)
        m_inputActive = false;
}

// Gives the test thread its turn after a frame and blocks until it yields or ends. The two threads
// therefore alternate, and a test can use the ImGui context while the frame owner stands still.
void TestEngine::PostEndFrame()
{
    if (!m_context)
        return;
    frame = m_context->FrameCount;
    if (!m_running)
    {
        if (m_queue.empty())
            return;
        m_running = m_queue.front();
        m_queue.pop_front();
        m_running->status = TestStatus::Running;
        m_running->log.clear();
        m_inputActive = true;
        m_testDone = false;
        // Assigning to a std::thread that is still joinable would end the process.
        if (m_thread.joinable())
            m_thread.join();
        // The lock is held while the thread starts, so RunTest cannot pass its first wait until
        // this side waits and releases it.
        std::unique_lock lock(m_mutex);
        m_testTurn = true;
        m_thread = std::thread([this, test = m_running] { RunTest(test); });
        m_cv.wait(lock, [this] { return !m_testTurn; });
    }
    else
    {
        std::unique_lock lock(m_mutex);
        m_testTurn = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return !m_testTurn; });
    }
    if (m_testDone)
    {
        m_thread.join();
        m_running = nullptr;
        m_testDone = false;
        // Buttons, keys and pending characters are dropped, but the pointer stays where the test
        // left it. The next queued test starts in a later call, after a frame with everything
        // released.
        const ImVec2 mousePos = input.mousePos;
        input = SimulatedInput();
        input.mousePos = mousePos;
    }
}

// Runs on the test thread: gives the turn back and sleeps until the next PostEndFrame. Each round
// lets one full frame pass with the input set so far. Zero or fewer frames return at once, without
// checking for an abort.
void TestEngine::YieldFrames(int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        std::unique_lock lock(m_mutex);
        m_testTurn = false;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_testTurn; });
        if (m_abort)
            throw AbortTest{};
    }
}

// The body of the test thread. Every exception is caught here, because one leaving a thread
// function ends the process.
void TestEngine::RunTest(Test* test)
{
    {
        // Runs only once the frame owner waits.
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_testTurn; });
    }
    TestContext context(*this);
    bool succeeded = true;
    std::string message;
    try
    {
        if (m_abort)
            throw AbortTest{};
        if (test->TestFunc)
            test->TestFunc(context);
    }
    catch (const TestError& error)
    {
        succeeded = false;
        message = error.message;
    }
    catch (const AbortTest&)
    {
        succeeded = false;
        message = "aborted";
    }
    catch (const std::exception& error)
    {
        succeeded = false;
        message = error.what();
    }
    catch (...)
    {
        // A failed assertion of the test framework lands here too.
        succeeded = false;
        message = "the test function threw";
    }
    // Reported while the frame owner still waits, so the counters and the test's status and log
    // are not used from two threads.
    Report(test, succeeded, message);
    std::unique_lock lock(m_mutex);
    // Set under the same lock as the turn, so the frame owner sees the finished test as soon as it
    // wakes.
    m_testDone = true;
    m_testTurn = false;
    m_cv.notify_all();
}

void TestEngine::Report(Test* test, bool succeeded, const std::string& message)
{
    ++m_countTested;
    if (succeeded)
        ++m_countSuccess;
    test->status = succeeded ? TestStatus::Success : TestStatus::Error;
    if (succeeded)
        return;
    // The failure is added last, giving a line such as "layer/missing: item 'Win/Not there' not
    // found".
    const std::string line = test->category + "/" + test->name + ": " + message;
    test->log.push_back(line);
    if (m_io.ConfigLogToTTY && m_io.ConfigVerboseLevel >= VerboseLevel::Error)
        std::fprintf(stderr, "[uitest] FAILED %s\n", line.c_str());
    // Without a debugger a trap would kill the process instead of failing the test.
    if (m_io.ConfigBreakOnError && IsDebuggerAttached())
        std::raise(SIGTRAP);
}

void TestEngine::ShowWindows(bool* open)
{
    // ImGui requires End after Begin even when Begin returns false.
    if (!ImGui::Begin("UI Tests", open))
    {
        ImGui::End();
        return;
    }
    ImGui::Text("tested %d, succeeded %d, queued %d", m_countTested, m_countSuccess, int(m_queue.size()));
    if (ImGui::Button("Run all"))
    {
        for (const std::unique_ptr<Test>& test : m_tests)
            QueueTest(test.get());
    }
    // Indexed by the status value, so the order must follow the TestStatus enum.
    static const char* const kStatus[] = {"-", "queued", "running", "ok", "FAILED"};
    for (const std::unique_ptr<Test>& test : m_tests)
    {
        // The rows share the labels "Run" and "test", so the test's address keeps their ids apart.
        // The node's id does not include the shown status, so an open row stays open when the
        // status changes.
        ImGui::PushID(test.get());
        if (ImGui::SmallButton("Run"))
            QueueTest(test.get());
        ImGui::SameLine();
        const bool open = ImGui::TreeNode("test", "%s/%s [%s]", test->category.c_str(), test->name.c_str(),
                                          kStatus[int(test->status)]);
        if (open)
        {
            for (const std::string& line : test->log)
                ImGui::TextUnformatted(line.c_str());
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
    ImGui::End();
}
} // namespace qx::uitest
