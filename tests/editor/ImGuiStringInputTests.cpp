// Text boxes bound to std::string, typed into on a bare ImGui context through the UI test
// layer: the string follows the text past its capacity, a chained callback gets its own user
// data, and the answer follows ImGuiInputTextFlags_EnterReturnsTrue.

#include "UiTestSupport.h"

#include "editor/ImGuiStringInput.h"

#include <catch2/catch.hpp>
#include <qx/uitest/UiTest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace qx::uitest;

namespace
{
/// A bare context whose frames draw one window "Strings" holding what content draws.
class StringsUi : public qxtest::BareUi
{
public:
    StringsUi()
    {
        // The lambda keeps this object's address and looks content up anew in each frame, so a
        // test may swap content between two runs. A copy of the object would still draw the
        // original's content.
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("Strings");
            // An empty content would throw if called, so the window is then drawn with nothing in
            // it. Begin and End stay paired either way.
            if (content)
                content();
            ImGui::End();
        };
    }

    // Tests store lambdas here that capture locals by reference, so those locals must live as long
    // as frames are drawn.
    std::function<void()> content;
};

// The path is the window title followed by the item's label, so content must draw a box labelled
// "##text". The typed text replaces what the box held and is followed by Enter.
void TypeInto(TestContext& ctx, std::string_view text)
{
    ctx.ItemInputValue("Strings/##text", text);
}
} // namespace

TEST_CASE("String text boxes: typing past the capacity leaves the length equal to the text shown", "[editor]")
{
    // 64 characters, so the string has to move to a larger buffer while the box is being edited.
    const std::string typed = "a text well past the fifteen bytes a short string holds in place";
    struct Row
    {
        const char* what;
        bool (*box)(std::string&);
        std::string expected;
    };
    const Row rows[] = {
        {"InputText", [](std::string& s) { return ImGui::InputText("##text", s); }, typed},
        {"InputTextWithHint", [](std::string& s) { return ImGui::InputTextWithHint("##text", "hint", s); }, typed},
        // The Enter that ends the typing is a new line here.
        {"InputTextMultiline", [](std::string& s) { return ImGui::InputTextMultiline("##text", s, ImVec2(300, 100)); },
         typed + "\n"},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.what);
        StringsUi ui;
        std::string text = "old";
        const size_t capacityBefore = text.capacity();
        // With room for 64 characters already there, nothing would have to grow and the row would
        // prove nothing.
        REQUIRE(capacityBefore < typed.size());
        int framesWithWrongLength = 0;
        // The comparison adds 1 for each frame where size() and the first null byte disagree, so a
        // mismatch that heals before the run ends is still caught.
        ui.content = [&] {
            row.box(text);
            // Every frame, the string's length is where its text ends.
            framesWithWrongLength += text.size() != std::strlen(text.c_str());
        };
        CHECK(ui.Run([&](TestContext& ctx) { TypeInto(ctx, typed); }) == TestStatus::Success);
        CHECK(text == row.expected);
        CHECK(text.size() == std::strlen(text.c_str()));
        CHECK(text.capacity() >= text.size());
        CHECK(framesWithWrongLength == 0);

        // Shorter again: the length follows down as well.
        CHECK(ui.Run([&](TestContext& ctx) { TypeInto(ctx, "ab"); }) == TestStatus::Success);
        // Only the first two characters are compared because the multiline row ends up with "ab"
        // and a new line, the others with just "ab".
        CHECK(text.substr(0, 2) == "ab");
        CHECK(text.size() == std::strlen(text.c_str()));
    }
}

TEST_CASE("String text boxes: a chained callback gets its own user data, every event but resizes", "[editor]")
{
    struct Mine
    {
        int calls = 0;
        int foreign = 0;
        std::vector<int> events;
    } mine;
    const auto chained = [](ImGuiInputTextCallbackData* data) -> int {
        // The cast holds only if the box hands over the pointer given with the callback, here
        // &mine, and not user data of its own.
        Mine* self = static_cast<Mine*>(data->UserData);
        self->calls++;
        self->events.push_back(data->EventFlag);
        return 0;
    };
    StringsUi ui;
    std::string text;
    ui.content = [&] {
        ImGui::InputText("##text", text, ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_CallbackEdit, chained, &mine);
    };
    // 17 characters, again past the fifteen bytes held in place, so the string grows while the
    // chained callback is attached.
    CHECK(ui.Run([&](TestContext& ctx) { TypeInto(ctx, "chained callbacks"); }) == TestStatus::Success);
    CHECK(text == "chained callbacks");
    CHECK(mine.calls > 0);
    CHECK(std::count(mine.events.begin(), mine.events.end(), ImGuiInputTextFlags_CallbackEdit) >= 1);
    CHECK(std::count(mine.events.begin(), mine.events.end(), ImGuiInputTextFlags_CallbackResize) == 0);

    // Without a chained callback the other events are answered with 0 and nothing breaks.
    ui.content = [&] { ImGui::InputText("##text", text, ImGuiInputTextFlags_CallbackAlways); };
    CHECK(ui.Run([&](TestContext& ctx) { TypeInto(ctx, "plain"); }) == TestStatus::Success);
    CHECK(text == "plain");
}

TEST_CASE("String text boxes answer as ImGui does: on every change, or on Enter with EnterReturnsTrue", "[editor]")
{
    struct Row
    {
        ImGuiInputTextFlags flags;
        int trueFrames;
        bool trueOnEnterFrame;
    };
    const Row rows[] = {{0, 1, false}, {ImGuiInputTextFlags_EnterReturnsTrue, 1, true}};
    for (const Row& row : rows)
    {
        CAPTURE(row.flags);
        StringsUi ui;
        std::string text;
        std::vector<std::string> textWhenTrue;
        int enterFrame = -1;
        int trueFrame = -1;
        int frame = 0;
        ui.content = [&] {
            ++frame;
            // Read before the box is drawn, so a box that answers to the same key press records
            // the same frame number. The false turns key repeat off, which keeps a held key from
            // moving enterFrame on.
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false))
                enterFrame = frame;
            if (ImGui::InputText("##text", text, row.flags))
            {
                textWhenTrue.push_back(text);
                trueFrame = frame;
            }
        };
        CHECK(ui.Run([&](TestContext& ctx) { TypeInto(ctx, "answer"); }) == TestStatus::Success);
        CHECK(text == "answer");
        // Compares count and content at once: one true answer, with the whole word already in the
        // string. For flags 0 this means that the six letters arrive in a single frame.
        CHECK(textWhenTrue == std::vector<std::string>(size_t(row.trueFrames), "answer"));
        // Both frame numbers start at -1, so without this a run that saw neither event would
        // compare as equal and satisfy the Enter row.
        REQUIRE(enterFrame > 0);
        CHECK((trueFrame == enterFrame) == row.trueOnEnterFrame);
    }
}
