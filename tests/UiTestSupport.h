#pragma once
// A bare Dear ImGui context for UI tests: a context of its own (no ini file, 800 x 600, fonts
// built) with a started UI test engine, whose frames draw what the test's draw function
// draws. The previous context is current again once it ends.
//
//     qxtest::BareUi ui;
//     ui.draw = [&] { ImGui::Begin("Win"); ImGui::Button("Button"); ImGui::End(); };
//     CHECK(ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemClick("Win/Button"); }) == qx::uitest::TestStatus::Success);

#include <qx/uitest/UiTest.h>

#include <catch2/catch.hpp>
#include <imgui.h>

#include <functional>
#include <string_view>
#include <vector>

namespace qxtest
{
/// A context of its own (no ini file, fonts built) of the given display size, current while it
/// lives; the previous context is current again afterwards.
class BareContext
{
public:
    explicit BareContext(ImVec2 displaySize = ImVec2(800.0f, 600.0f))
        : m_previous(ImGui::GetCurrentContext())
        , context(ImGui::CreateContext())
    {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = displaySize;
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~BareContext()
    {
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(m_previous);
    }
    BareContext(const BareContext&) = delete;
    BareContext& operator=(const BareContext&) = delete;

private:
    ImGuiContext* m_previous;

public:
    ImGuiContext* context;
};

/// A bare context whose frames are drawn by draw, with a started test engine.
class BareUi
{
public:
    BareUi()
        : context(m_bare.context)
    {
        engine.Start(context);
        engine.GetIO().ConfigRunSpeed = qx::uitest::RunSpeed::Fast;
    }
    ~BareUi() { engine.Stop(); }
    BareUi(const BareUi&) = delete;
    BareUi& operator=(const BareUi&) = delete;

    void Frame()
    {
        engine.PreNewFrame();
        ImGui::NewFrame();
        if (draw)
            draw();
        ImGui::Render();
        engine.PostEndFrame();
    }
    /// Frames until the queue is empty; false when maxFrames were not enough.
    bool RunQueue(int maxFrames = 600)
    {
        for (int i = 0; i < maxFrames; ++i)
        {
            Frame();
            if (engine.IsTestQueueEmpty())
                return true;
        }
        return false;
    }
    /// Queues one test of func and runs it; its status.
    qx::uitest::TestStatus Run(std::function<void(qx::uitest::TestContext&)> func, int maxFrames = 600)
    {
        qx::uitest::Test* test = engine.RegisterTest("layer", "case", std::move(func));
        engine.QueueTest(test);
        REQUIRE(RunQueue(maxFrames));
        return test->status;
    }

private:
    BareContext m_bare;

public:
    ImGuiContext* context;
    qx::uitest::TestEngine engine;
    std::function<void()> draw;
};

/// Whether an item of the reference ("Window/node/##row/$$0") was drawn in the last frame.
inline bool ItemShown(std::string_view ref)
{
    qx::uitest::ItemRef parsed;
    if (!qx::uitest::ParseRef(ref, parsed))
        return false;
    const std::vector<ImGuiID> ids = qx::uitest::ResolveRef(parsed);
    return !ids.empty() && qx::uitest::FindRecordedItem(ids.back()) != nullptr;
}
} // namespace qxtest
