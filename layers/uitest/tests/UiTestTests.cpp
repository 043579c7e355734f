// The UI test layer on a bare ImGui context: references, clicks, popups, typed values, menus,
// budgets, failures and stopping.

#include "UiTestSupport.h"

#include <qx/uitest/UiTest.h>

#include <catch2/catch.hpp>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace qx::uitest;

using qxtest::BareUi;

// Collects the expected ids from ImGui inside a real frame, under the id stack that each reference
// describes, and compares them with what ResolveRef works out afterwards.
TEST_CASE("UI test references hash like ImGui's ids", "[editor]")
{
    BareUi ui;
    struct Case
    {
        const char* ref;
        ImGuiID expected = 0;
    };
    // The draw function fills in the expected ids by index, so the order here must match it. A new
    // entry needs its own assignment there.
    Case cases[] = {{"Win/Button"}, {"//Win/Button"}, {"/Win/Label##suffix"}, {"Win/Shown###stable"},
                    {"Win/$$3/Inner"}, {"Win/Node/Leaf"}, {"Win###Alias/Button"},
                    {"Win/levels\\/a.asset$1"}};
    ImGuiID windowId = 0;
    ui.draw = [&] {
        ImGui::Begin("Win");
        windowId = ImGui::GetCurrentWindow()->ID;
        cases[0].expected = ImGui::GetID("Button");
        // Same id as the first case, because leading slashes are dropped.
        cases[1].expected = ImGui::GetID("Button");
        cases[2].expected = ImGui::GetID("Label##suffix");
        // ImGui restarts the hash at "###", so different text in front of it gives the same id.
        cases[3].expected = ImGui::GetID("Other text###stable");
        // An integer id is hashed by its bytes, which "$$3" has to repeat.
        ImGui::PushID(3);
        cases[4].expected = ImGui::GetID("Inner");
        ImGui::PopID();
        ImGui::PushID("Node");
        cases[5].expected = ImGui::GetID("Leaf");
        ImGui::PopID();
        // The literal in the table holds one backslash, which keeps the slash inside the label
        // instead of starting a new piece.
        cases[7].expected = ImGui::GetID("levels/a.asset$1");
        ImGui::End();
        // The restart at "###" applies to window names too, so "Win###Alias" finds this window
        // under another title.
        ImGui::Begin("Whatever###Alias");
        cases[6].expected = ImGui::GetID("Button");
        ImGui::End();
    };
    ui.Frame();
    for (const Case& c : cases)
    {
        CAPTURE(c.ref);
        ItemRef ref;
        REQUIRE(ParseRef(c.ref, ref));
        const std::vector<ImGuiID> ids = ResolveRef(ref);
        // With a single id, back() would be the window and not the item.
        REQUIRE(ids.size() >= 2);
        CHECK(ids.back() == c.expected);
    }
    ItemRef ref;
    // The double slash and the trailing one leave no empty pieces.
    REQUIRE(ParseRef("Win/a//b/", ref));
    CHECK(ref.window == "Win");
    CHECK(ref.pieces == std::vector<std::string>{"a", "b"});
    CHECK(ResolveRef(ref).front() == windowId);
    // A backslash that is not followed by a slash is an ordinary character, so the last piece
    // keeps its own.
    REQUIRE(ParseRef("Win/a\\/b/c\\", ref));
    CHECK(ref.pieces == std::vector<std::string>{"a/b", "c\\"});
    CHECK_FALSE(ParseRef("", ref));
    // Once the leading slashes are gone nothing is left for the window name, just as with the
    // empty string.
    CHECK_FALSE(ParseRef("//", ref));
}

TEST_CASE("UI test item recording: on and off, and never answered from another context's frame", "[editor]")
{
    BareUi ui;
    ImGuiID id = 0;
    ui.draw = [&] {
        ImGui::Begin("Win");
        ImGui::Button("Button");
        id = ImGui::GetItemID();
        ImGui::End();
    };
    ui.Frame();
    // The lookup works between frames because ImGui's frame count changes with the next NewFrame.
    const ItemInfo* item = FindRecordedItem(id);
    REQUIRE(item);
    CHECK(item->window == ImGui::FindWindowByName("Win"));
    CHECK(item->max.x > item->min.x);
    CHECK(item->frame == ImGui::GetFrameCount());

    SetItemRecording(false);
    ui.Frame();
    CHECK(FindRecordedItem(id) == nullptr);
    // This list is returned without a frame check, so its being empty shows that switching off
    // cleared it and that the frame after added nothing.
    CHECK(GetRecordedItems().empty());
    SetItemRecording(true);
    ui.Frame();
    REQUIRE(FindRecordedItem(id));
    // A second context at the same frame count sees none of the first one's items.
    const int frame = ImGui::GetFrameCount();
    ImGuiContext* other = ImGui::CreateContext();
    ImGui::SetCurrentContext(other);
    ImGui::GetIO().IniFilename = nullptr;
    // NewFrame asserts on a negative display size and on a font atlas that was not built, so the
    // new context needs both prepared.
    ImGui::GetIO().DisplaySize = ImVec2(100.0f, 100.0f);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // Bringing both contexts to the same frame count makes the frame check pass by number alone,
    // which leaves the context check to refuse the item.
    while (ImGui::GetFrameCount() < frame)
    {
        ImGui::NewFrame();
        ImGui::Render();
    }
    CHECK(ImGui::GetFrameCount() == frame);
    CHECK(FindRecordedItem(id) == nullptr);
    ImGui::DestroyContext(other);
    // Destroying the current context leaves no usable one selected, so the first is put back
    // before the fixture goes away.
    ImGui::SetCurrentContext(ui.context);
}

// Catch2 runs the whole case again for each section, so each one gets a new context, untouched
// values and its own counts.
TEST_CASE("UI test actions: clicks, popups, typed values and menus reach the widgets", "[editor]")
{
    BareUi ui;
    int leftClicks = 0;
    int rightClicks = 0;
    int doubleClicks = 0;
    bool picked = false;
    int dragValue = 5;
    int sliderValue = 1;
    std::string text = "old";
    bool menuChosen = false;
    bool treeLeafClicked = false;
    int wideClicks = 0;
    bool subPicked = false;
    ui.draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Once);
        ImGui::SetNextWindowSize(ImVec2(400, 500), ImGuiCond_Once);
        ImGui::Begin("Win", nullptr, ImGuiWindowFlags_MenuBar);
        if (ImGui::BeginMenuBar())
        {
            if (ImGui::BeginMenu("File"))
            {
                if (ImGui::BeginMenu("Recent"))
                {
                    if (ImGui::MenuItem("Item"))
                        menuChosen = true;
                    ImGui::EndMenu();
                }
                ImGui::EndMenu();
            }
            ImGui::EndMenuBar();
        }
        if (ImGui::Button("Click"))
            ++leftClicks;
        // The button counts each of the two clicks by itself, so the double click is read
        // separately from the mouse state.
        if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0))
            ++doubleClicks;
        if (ImGui::IsItemClicked(1))
            ++rightClicks;
        // The popup belongs to the item drawn just before it, so this has to stay behind the Click
        // button.
        if (ImGui::BeginPopupContextItem("ctx"))
        {
            if (ImGui::MenuItem("Pick"))
                picked = true;
            if (ImGui::BeginMenu("Sub"))
            {
                if (ImGui::MenuItem("Leaf"))
                    subPicked = true;
                ImGui::EndMenu();
            }
            ImGui::EndPopup();
        }
        ImGui::DragInt("Drag", &dragValue);
        ImGui::SliderInt("Slider", &sliderValue, 0, 100);
        ImGui::InputText("Text", &text);
        if (ImGui::TreeNode("Tree"))
        {
            if (ImGui::Button("Leaf"))
                treeLeafClicked = true;
            ImGui::TreePop();
        }
        // Wider than the window: its middle lies outside it.
        if (ImGui::Button("Wide", ImVec2(1000.0f, 0.0f)))
            ++wideClicks;
        ImGui::End();
    };

    SECTION("left, double and right clicks")
    {
        CHECK(ui.Run([](TestContext& ctx) {
            ctx.ItemClick("Win/Click");
            ctx.ItemDoubleClick("Win/Click");
            ctx.ItemClick("Win/Click", 1);
        }) == TestStatus::Success);
        // One from the single click and two from the double click; the right click adds none.
        CHECK(leftClicks == 3);
        CHECK(doubleClicks == 1);
        CHECK(rightClicks == 1);
    }
    SECTION("a context popup's item through $FOCUSED")
    {
        CHECK(ui.Run([](TestContext& ctx) {
            ctx.ItemClick("Win/Click", 1);
            // The opened popup takes the focus, so $FOCUSED reaches it without knowing its
            // generated name.
            ctx.ItemClick("$FOCUSED/Pick");
        }) == TestStatus::Success);
        CHECK(picked);
    }
    SECTION("a context popup's submenu, which opens on hover, through $FOCUSED")
    {
        CHECK(ui.Run([](TestContext& ctx) {
            ctx.ItemClick("Win/Click", 1);
            // Moving onto Sub opens it, so MenuAction sees one popup more and leaves out the
            // click. That picked stays false shows that Pick was not hit on the way.
            ctx.MenuAction(MenuActions::Click, "$FOCUSED/Sub/Leaf");
        }) == TestStatus::Success);
        CHECK(subPicked);
        CHECK_FALSE(picked);
    }
    SECTION("an int into a drag and a slider, text into a text field")
    {
        // The text field is active after the first click, while the drag and the slider need the
        // Ctrl+click that follows. The result 42 also shows that the typed text replaced the old 5
        // instead of being added to it.
        CHECK(ui.Run([](TestContext& ctx) {
            ctx.ItemInputValue("Win/Drag", 42);
            ctx.ItemInputValue("Win/Slider", 77);
            ctx.ItemInputValue("Win/Text", "hello");
        }) == TestStatus::Success);
        CHECK(dragValue == 42);
        CHECK(sliderValue == 77);
        CHECK(text == "hello");
    }
    SECTION("an item wider than its window is clicked where it shows")
    {
        // The button is 1000 wide in a window of 400, so a click on its full middle would miss the
        // window.
        CHECK(ui.Run([](TestContext& ctx) { ctx.ItemClick("Win/Wide"); }) == TestStatus::Success);
        CHECK(wideClicks == 1);
    }
    SECTION("a menu item through a submenu")
    {
        // The window has a menu bar, so File is looked up below "##menubar"; Recent and Item come
        // from the popups opened after it.
        CHECK(ui.Run([](TestContext& ctx) { ctx.MenuAction(MenuActions::Click, "Win/File/Recent/Item"); }) ==
              TestStatus::Success);
        CHECK(menuChosen);
    }
    SECTION("an item inside a closed tree node: the node is opened")
    {
        // A closed node does not draw its children, so Leaf is not recorded at first. WaitForItem
        // marks Tree as open and finds Leaf in a later frame.
        CHECK(ui.Run([](TestContext& ctx) { ctx.ItemClick("Win/Tree/Leaf"); }) == TestStatus::Success);
        CHECK(treeLeafClicked);
    }
    int tested = 0;
    int succeeded = 0;
    ui.engine.GetResult(tested, succeeded);
    // Checked after whichever section ran, each of which runs one test.
    CHECK(tested == 1);
    CHECK(succeeded == 1);
}

TEST_CASE("UI tests fail cleanly: a missing item within its budget, a throwing function, a stop while parked",
          "[editor]")
{
    BareUi ui;
    ui.draw = [] {
        ImGui::Begin("Win");
        ImGui::Button("There");
        ImGui::End();
    };

    SECTION("a missing item fails the test within its frame budget")
    {
        // Ten frames of searching fit well into the 30 given to RunQueue below, so the action's
        // own budget ends the test.
        ui.engine.GetIO().ConfigActionFrameBudget = 10;
        bool after = false;
        Test* test = ui.engine.RegisterTest("layer", "missing", [&](TestContext& ctx) {
            ctx.ItemClick("Win/Not there");
            // Not reached: the failure is thrown out of ItemClick and unwinds the test function.
            after = true;
        });
        ui.engine.QueueTest(test);
        REQUIRE(ui.RunQueue(30));
        CHECK(test->status == TestStatus::Error);
        CHECK_FALSE(after);
        REQUIRE_FALSE(test->log.empty());
        // Report adds the failure as the last line of the log, with the reference in it.
        CHECK(test->log.back().find("Not there") != std::string::npos);
        int tested = 0;
        int succeeded = 0;
        ui.engine.GetResult(tested, succeeded);
        CHECK(tested == 1);
        CHECK(succeeded == 0);
        CHECK(ui.engine.IsTestQueueEmpty());
    }
    SECTION("an exception ends the test as failed and the next one still runs")
    {
        // Without a debugger attached, the engine skips the trap and the failure is just recorded.
        ui.engine.GetIO().ConfigBreakOnError = true;
        Test* failing = ui.engine.RegisterTest("layer", "throws", [](TestContext& ctx) {
            // The yields make the exception come from a test that has already been parked and
            // resumed, not from its first turn.
            ctx.Yield(2);
            throw std::runtime_error("broken");
        });
        Test* passing = ui.engine.RegisterTest("layer", "passes", [](TestContext& ctx) { ctx.ItemClick("Win/There"); });
        ui.engine.QueueTest(failing);
        ui.engine.QueueTest(passing);
        REQUIRE(ui.RunQueue());
        CHECK(failing->status == TestStatus::Error);
        CHECK(passing->status == TestStatus::Success);
        int tested = 0;
        int succeeded = 0;
        ui.engine.GetResult(tested, succeeded);
        CHECK(tested == 2);
        CHECK(succeeded == 1);
    }
    SECTION("Stop while a test is parked aborts it and joins its thread")
    {
        int yields = 0;
        Test* endless = ui.engine.RegisterTest("layer", "endless", [&](TestContext& ctx) {
            while (true)
            {
                ctx.Yield();
                ++yields;
            }
        });
        ui.engine.QueueTest(endless);
        // The first frame starts the test, which parks in its first Yield before counting. Each of
        // the other four resumes it once, so yields ends at 4.
        for (int i = 0; i < 5; ++i)
            ui.Frame();
        CHECK(yields == 4);
        CHECK_FALSE(ui.engine.IsTestQueueEmpty());
        ui.engine.Stop();
        // An aborted test is reported as an error and does not go back to Unknown, as tests still
        // in the queue would.
        CHECK(endless->status == TestStatus::Error);
        CHECK(ui.engine.IsTestQueueEmpty());
        CHECK_FALSE(ui.engine.IsStarted());
    }
}

TEST_CASE("UI test run speeds: cinematic moves the pointer a few pixels a frame", "[editor]")
{
    BareUi ui;
    int clicks = 0;
    ui.draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(300, 300), ImGuiCond_Once);
        ImGui::Begin("Win");
        if (ImGui::Button("Far"))
            ++clicks;
        ImGui::End();
    };
    struct Case
    {
        RunSpeed speed;
        int minFrames;
        int maxFrames;
    };
    // The button lies beyond (300, 300), at least 424 pixels from the start. At 12 pixels a frame
    // that takes 35 frames or more, well above the minimum of 20, while the fast run jumps there
    // in one.
    for (const Case c : {Case{RunSpeed::Fast, 1, 8}, Case{RunSpeed::Cinematic, 20, 200}})
    {
        CAPTURE(int(c.speed));
        ui.engine.GetIO().ConfigRunSpeed = c.speed;
        // The engine keeps the pointer between tests, so without this the second run would start
        // on the button. It is zero and not negative because MoveMouseTo does not glide from a
        // negative position.
        ui.engine.input.mousePos = ImVec2(0.0f, 0.0f);
        const int before = ImGui::GetFrameCount();
        clicks = 0;
        CHECK(ui.Run([](TestContext& ctx) { ctx.ItemClick("Win/Far"); }) == TestStatus::Success);
        const int frames = ImGui::GetFrameCount() - before;
        CHECK(clicks == 1);
        CHECK(frames >= c.minFrames);
        CHECK(frames <= c.maxFrames);
    }
}

// Catch2 leaves out cases tagged [!benchmark] unless they are asked for.
TEST_CASE("UI test item recording: a frame of 2,000 buttons with recording on and off", "[editor][!benchmark]")
{
    BareUi ui;
    ui.draw = [] {
        ImGui::SetNextWindowSize(ImVec2(780, 580), ImGuiCond_Always);
        ImGui::Begin("Buttons");
        // Most of the buttons lie below the window's edge, but clipped items are recorded too, so
        // the recorder handles all of them.
        for (int i = 0; i < 2000; ++i)
        {
            // The buttons share one label, so the index gives each its own id.
            ImGui::PushID(i);
            ImGui::Button("b");
            ImGui::PopID();
        }
        ImGui::End();
    };
    // Creating the window and its first layout happen before the measurement starts.
    ui.Frame();
    SetItemRecording(true);
    BENCHMARK("recording on")
    {
        ui.Frame();
        // Returning a value keeps the measured work from being optimized away.
        return GetRecordedItems().size();
    };
    SetItemRecording(false);
    BENCHMARK("recording off")
    {
        ui.Frame();
        return ImGui::GetFrameCount();
    };
}
