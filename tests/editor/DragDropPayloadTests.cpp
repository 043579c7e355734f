// The drag-and-drop record: its invariants, its hand-over through ImGui (a drag of another
// type or size is not it), files dragged onto the window from outside, and the release of
// the dragged object.

#include "EditorTestSupport.h"

#include "editor/DragDropPayload.h"
#include "render/ImGuiGlue.h"
#include "serialization/Object.h"

#include <SDL_stdinc.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using editor_tests::EditorRun;
using editor_tests::PushDrop;
using editor_tests::RunningUI;

/// The record's state, for comparing in one go.
struct State
{
    Object* object;
    bool isExternal;
    std::string file;
    bool operator==(const State&) const = default;
};

State Read(const DragDropPayload& payload)
{
    return {payload.GetObject().get(), payload.IsExternal(), payload.GetExternalFilePath()};
}
} // namespace

TEST_CASE("DragDropPayload: one record; SetObject, SetExternal and Clear leave one kind of content", "[editor]")
{
    DragDropPayload* payload = DragDropPayload::GetStaticPtr();
    REQUIRE(payload == DragDropPayload::GetStaticPtr());
    payload->Clear();
    CHECK(Read(*payload) == State{nullptr, false, ""});
    CHECK(std::string_view(DragDropPayload::ImguiPayloadType) == "DragDropPayload");

    const auto object = std::make_shared<Object>();
    const std::weak_ptr<Object> watch = object;
    struct Step
    {
        const char* what;
        void (*apply)(DragDropPayload&, const std::shared_ptr<Object>&);
        bool holdsObject;
        bool isExternal;
        const char* file;
    };
    const Step steps[] = {
        {"SetExternal", [](DragDropPayload& p, const std::shared_ptr<Object>&) { p.SetExternal("/tmp/a b.png"); }, false, true, "/tmp/a b.png"},
        {"SetObject after SetExternal", [](DragDropPayload& p, const std::shared_ptr<Object>& o) { p.SetObject(o); }, true, false, ""},
        {"SetExternal after SetObject", [](DragDropPayload& p, const std::shared_ptr<Object>&) { p.SetExternal("c.asset"); }, false, true, "c.asset"},
        {"SetObject again", [](DragDropPayload& p, const std::shared_ptr<Object>& o) { p.SetObject(o); }, true, false, ""},
        {"SetObject with null", [](DragDropPayload& p, const std::shared_ptr<Object>&) { p.SetObject(nullptr); }, false, false, ""},
        {"SetExternal, then Clear", [](DragDropPayload& p, const std::shared_ptr<Object>&) { p.SetExternal("x"); p.Clear(); }, false, false, ""},
    };
    for (const Step& step : steps)
    {
        CAPTURE(step.what);
        step.apply(*payload, object);
        CHECK(Read(*payload) == State{step.holdsObject ? object.get() : nullptr, step.isExternal, step.file});
        // The record holds one reference while it carries the object, none otherwise.
        CHECK(object.use_count() == (step.holdsObject ? 2 : 1));
    }

    // The object is released by SetExternal even when nobody else holds it.
    {
        auto only = std::make_shared<Object>();
        const std::weak_ptr<Object> onlyWatch = only;
        payload->SetObject(std::move(only));
        CHECK_FALSE(onlyWatch.expired());
        payload->SetExternal("file.png");
        CHECK(onlyWatch.expired());
    }
    payload->Clear();
    CHECK_FALSE(watch.expired());
}

TEST_CASE("DragDropPayload through ImGui: the pointer travels; other types and sizes are not the record", "[editor]")
{
    REQUIRE(ImGuiGlue::Create());
    ImGuiGlue::SetHeadlessFramesShown(true);
    DragDropPayload* payload = DragDropPayload::GetStaticPtr();
    payload->Clear();
    struct Row
    {
        const char* what;
        void (*source)();
        bool isRecord;
    };
    static DragDropPayload* const self = payload;
    static const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    const Row rows[] = {
        {"no drag", [] {}, false},
        {"the record", [] { DragDropPayload::SetToImgui(self); }, true},
        {"a colour", [] { ImGui::SetDragDropPayload(IMGUI_PAYLOAD_TYPE_COLOR_4F, colour, sizeof(colour)); }, false},
        {"our type with a short size", [] { ImGui::SetDragDropPayload(DragDropPayload::ImguiPayloadType, colour, 4); }, false},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.what);
        // Two frames of one drag from outside any window.
        for (int frame = 0; frame < 2; ++frame)
        {
            ImGuiGlue::BeginFrame(640, 480, 1.0f / 60.0f);
            if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceExtern))
            {
                row.source();
                ImGui::EndDragDropSource();
            }
            CHECK(DragDropPayload::GetFromImgui() == (row.isRecord ? payload : nullptr));
            ImGuiGlue::EndFrame();
        }
        // ImGui ends a drag whose source stopped two frames later.
        for (int frame = 0; frame < 2; ++frame)
        {
            ImGuiGlue::BeginFrame(640, 480, 1.0f / 60.0f);
            ImGuiGlue::EndFrame();
        }
        ImGuiGlue::BeginFrame(640, 480, 1.0f / 60.0f);
        CHECK(DragDropPayload::GetFromImgui() == nullptr);
        ImGuiGlue::EndFrame();
    }
    ImGuiGlue::Destroy();
    // Without a context there is no drag.
    CHECK(DragDropPayload::GetFromImgui() == nullptr);
}

namespace
{
/// An editor window that peeks at the record as a drop target does, every frame it draws.
class PeekingWindow final : public IEditorWindow
{
public:
    void Draw() override
    {
        const DragDropPayload* payload = DragDropPayload::GetFromImgui();
        seen.push_back(payload ? (payload->IsExternal() ? payload->GetExternalFilePath() : "object") : "none");
    }
    const char* GetName() const override { return "Peeking"; }

    std::vector<std::string> seen;
};

} // namespace

TEST_CASE("DragDropPayload in the editor: a file from outside reads \"???\" until the drop frame, then its path",
          "[editor]")
{
    EditorRun run("payload-os-drag");
    run.StartWithScene();
    EditorUIImpl& ui = RunningUI();
    PeekingWindow window;
    ui.RegisterWindow(&window);
    DragDropPayload* payload = DragDropPayload::GetStaticPtr();

    SECTION("a file dragged in and dropped")
    {
        // The input system reads the window's events after the editor UI's frame step, so the
        // editor UI sees each of them one frame later; the drop frame still submits the drag
        // (a platform may begin and finish a drop in one frame), and ImGui ends it two frames
        // after its source was last submitted.
        run.Frame();
        PushDrop(SDL_DROPBEGIN);
        run.Frame();
        run.Frame();
        PushDrop(SDL_DROPFILE, "/home/me/My Pictures/rock.png");
        PushDrop(SDL_DROPCOMPLETE);
        for (int i = 0; i < 5; ++i)
            run.Frame();
        const std::string path = "/home/me/My Pictures/rock.png";
        CHECK(window.seen == std::vector<std::string>{"none", "none", "???", "???", path, path, path, "none"});
        // With no drag left the record is empty again.
        CHECK(Read(*payload) == State{nullptr, false, ""});
    }
    SECTION("an object left in the record without a drag is released in the next frame, and at Term")
    {
        auto object = std::make_shared<Object>();
        const std::weak_ptr<Object> watch = object;
        payload->SetObject(std::move(object));
        run.Frame();
        CHECK(watch.expired());

        object = std::make_shared<Object>();
        const std::weak_ptr<Object> watchAtTerm = object;
        payload->SetObject(std::move(object));
        ui.UnregisterWindow(&window);
        run.Terminate();
        CHECK(watchAtTerm.expired());
        CHECK(Read(*payload) == State{nullptr, false, ""});
    }
    if (EditorUI::Get())
        ui.UnregisterWindow(&window);
}
