#include <catch2/catch.hpp>

#include "RenderTypesTestSupport.h"
#include "scene/InputsRecorderStandIn.h"
#include "math/RectInt.h"
#include "render/GameplayRenderData.h"
#include "render/Render.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"

#include <memory>
#include <string>
#include <vector>

using namespace render_tests;
using scene_tests::AddRecorder;
using scene_tests::InputsRecorderStandIn;

namespace
{
/// A running scene with a hand-made renderer whose game view the test moves.
struct GameViewFixture
{
    // The renderer must already be the current one when the scene starts, which holds because
    // render is declared before scene and so is constructed first. Term runs in the destructor
    // body, while both members are still alive.
    GameViewFixture()
    {
        REQUIRE(Render::Get() == &render);
        scene->Init(false);
        data = scene->GetSystem<GameplayRenderData>();
        REQUIRE(data);
    }
    ~GameViewFixture() { scene->Term(); }
    // A copy would share the scene pointer and call Term on it a second time.
    GameViewFixture(const GameViewFixture&) = delete;
    GameViewFixture& operator=(const GameViewFixture&) = delete;

    void SetGameView(qx::Vector2Int min, qx::Vector2Int max)
    {
        render.gameViewMin = min;
        render.gameViewMax = max;
    }

    Render render;
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    // Not owned: it comes from the scene and is null until Init has run.
    GameplayRenderData* data = nullptr;
};

// Compared as exact text, so the line breaks, including the last one, matter.
const std::string kRect640 = "min: [0, 0]\nmax: [640, 480]\n";
} // namespace

TEST_CASE("GameplayRenderData follows the renderer's game view", "[render]")
{
    SECTION("zero before the first update, then the renderer's rectangle, through the scene's tick")
    {
        GameViewFixture f;
        CHECK(f.data->GetWindowRect() == RectInt({0, 0}, {0, 0}));
        f.SetGameView({10, 20}, {650, 500});
        // Moving the renderer's view is not visible until the next tick copies it.
        CHECK(f.data->GetWindowRect() == RectInt({0, 0}, {0, 0}));
        f.scene->Update();
        CHECK(f.data->GetWindowRect() == RectInt({10, 20}, {650, 500}));
        f.SetGameView({0, 0}, {1280, 720});
        f.scene->Update();
        CHECK(f.data->GetWindowRect() == RectInt({0, 0}, {1280, 720}));
    }
    SECTION("without a renderer there is no game view")
    {
        // Catch2 runs the test case afresh for each section, so the fixture of the section above
        // is already gone here.
        REQUIRE(Render::Get() == nullptr);
        auto scene = std::make_shared<Scene>();
        scene->Init(false);
        GameplayRenderData* data = scene->GetSystem<GameplayRenderData>();
        REQUIRE(data);
        // Starts from a non-zero rectangle, so the zeros below must come from Update and not from
        // the initial state.
        data->data->windowRect = RectInt({1, 1}, {5, 5});
        data->Update();
        CHECK(data->GetWindowRect() == RectInt({0, 0}, {0, 0}));
        scene->Term();
    }
    // Outside the sections, so it runs after either one: the type reflects no fields.
    CHECK(GameplayRenderData::TypeOf()->fields.begin() == GameplayRenderData::TypeOf()->fields.end());
}

TEST_CASE("GameplayRenderData records the game view when it changes and replays a recorded one", "[render]")
{
    GameViewFixture f;
    InputsRecorderStandIn* recorder = AddRecorder(*f.scene);
    REQUIRE(f.scene->GetSystem<GlobalInputsState>() == recorder);
    f.SetGameView({0, 0}, {640, 480});

    SECTION("an unchanged rectangle is recorded once, at the first update")
    {
        for (int tick = 0; tick < 4; ++tick)
        {
            // The system's update puts its value in the current frame and the recorder's update
            // moves on to the next, so swapping them would shift the frame indices checked below.
            f.data->Update();
            recorder->Update();
        }
        REQUIRE(recorder->recorded.size() >= 4);
        CHECK(recorder->recorded[0] == InputsRecorderStandIn::Frame{{"windowRect", kRect640}});
        for (size_t tick = 1; tick < 4; ++tick)
            CHECK(recorder->recorded[tick].empty());
        // One entry after four ticks: an unchanged rectangle is not even offered to the recorder.
        CHECK(recorder->exchangedTypes == std::vector<const ReflectedTypeBase*>{GetReflectedType<RectInt>()});
    }
    SECTION("a resize is recorded in the tick after it, once")
    {
        f.data->Update();
        recorder->Update();
        f.SetGameView({0, 0}, {800, 480}); // between two ticks
        f.data->Update();
        recorder->Update();
        f.data->Update();
        recorder->Update();
        REQUIRE(recorder->recorded.size() >= 3);
        CHECK(recorder->recorded[0] == InputsRecorderStandIn::Frame{{"windowRect", kRect640}});
        CHECK(recorder->recorded[1] == InputsRecorderStandIn::Frame{{"windowRect", "min: [0, 0]\nmax: [800, 480]\n"}});
        CHECK(recorder->recorded[2].empty());
        // Any one of the four numbers counts as a change.
        f.SetGameView({0, 1}, {800, 480});
        // Only min.y differs, 0 to 1. No recorder update follows, so the value is looked up in the
        // last frame, which is still open.
        f.data->Update();
        CHECK(recorder->recorded.back().count("windowRect") == 1);
    }
    SECTION("a replayed rectangle replaces the live one, and a frame without one keeps it")
    {
        recorder->SetAsReading();
        // Three frames, the middle one empty. The live view stays at 640 by 480 throughout, so
        // falling back to it in the empty frame or after the last would fail the checks.
        recorder->replayed = {{{"windowRect", "min: [5, 6]\nmax: [300, 200]\n"}}, {}, {{"windowRect", "min: [0, 0]\nmax: [64, 32]\n"}}};
        f.data->Update();
        CHECK(f.data->GetWindowRect() == RectInt({5, 6}, {300, 200}));
        recorder->Update();
        f.data->Update();
        CHECK(f.data->GetWindowRect() == RectInt({5, 6}, {300, 200}));
        recorder->Update();
        f.data->Update();
        CHECK(f.data->GetWindowRect() == RectInt({0, 0}, {64, 32}));
        recorder->Update();
        f.data->Update(); // past the last frame
        CHECK(f.data->GetWindowRect() == RectInt({0, 0}, {64, 32}));
        CHECK(recorder->recorded.empty());
    }
}

TEST_CASE("SceneSystem<GameplayRenderData>::Get finds the system of a component's scene", "[render]")
{
    auto scene = std::make_shared<Scene>();
    scene->Init(false);
    auto go = MakeObjectWithTransform("holder");
    auto camera = std::make_shared<Camera>();
    go->AddComponent(camera);
    CHECK(SceneSystem<GameplayRenderData>::Get(camera.get()) == nullptr); // in no scene yet
    scene->AddGameObject(go);
    CHECK(SceneSystem<GameplayRenderData>::Get(camera.get()) == scene->GetSystem<GameplayRenderData>());
    // The cast gives the null a pointer type; the lookup must accept it and return null.
    CHECK(SceneSystem<GameplayRenderData>::Get(static_cast<const Component*>(nullptr)) == nullptr);
    scene->RemoveGameObject(go);
    // The local shared pointers keep object and camera alive after removal, so the lookup still
    // gets a valid component.
    CHECK(SceneSystem<GameplayRenderData>::Get(camera.get()) == nullptr);

    // Unlike the camera above, this one was never added to a game object.
    Camera detached;
    CHECK(SceneSystem<GameplayRenderData>::Get(&detached) == nullptr);
    scene->Term();
}
