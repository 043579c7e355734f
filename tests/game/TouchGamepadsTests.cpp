// The touch sticks with fingers fed by the test: deflection from the touch's start, full at 0.2
// view units, the shoot threshold, fingers changing halves, pressure, touch mode and the UI
// objects, the first update, an empty game view, and a touch game recorded and replayed.

#include "GameTestSupport.h"

#include "TouchGamepads.h"

#include "input/Input.h"
#include "input/InputSettings.h"
#include "input/SceneInput.h"
#include "render/Render.h"
#include "scene/GlobalInputsState.h"
#include "ui/UIComponents.h"

#include <cmath>
#include <cstring>

using namespace game_tests;

namespace
{
/// The scene input's reading of the sticks after an update.
struct StickReading
{
    float moveX = 0.0f, moveY = 0.0f, lookX = 0.0f, lookY = 0.0f;
    bool shoot = false;
};

/// A scene holding the sticks and their two UI objects, over a 1000 × 1000 window that is all
/// game view, so that a finger's x of 0.5 + d/2 lies d view units right of the centre.
struct TouchScene
{
    explicit TouchScene(GameRun& game, bool touchMode = true, bool readRecording = false)
    {
        TouchGameInput(game, touchMode);
        scene = game.MakeScene();
        if (readRecording)
            scene->GetSystem<GlobalInputsState>()->SetAsReading();
        left = MakeObject(PrefabWith("UITransform"));
        right = MakeObject(PrefabWith("UITransform"));
        scene->AddGameObject(left);
        scene->AddGameObject(right);
        sticksObject = MakeObject(PrefabWith("TouchGamepads"));
        sticks = ComponentOf<TouchGamepads>(sticksObject);
        sticks->leftGamepad = ComponentOf<UITransform>(left);
        sticks->rightGamepad = ComponentOf<UITransform>(right);
        sticks->fingerSource = [this](std::vector<TouchFinger>& out) { out.insert(out.end(), fingers.begin(), fingers.end()); };
        scene->AddGameObject(sticksObject);
    }

    /// Gives the run the game's input names, the touch mode and a game view filling the window.
    static void TouchGameInput(GameRun& game, bool touchMode)
    {
        UseGameInputNames(game);
        Input::FixedState().isTouchModeActive = touchMode;
        // Set after the engine's frame, whose render update follows the (headless) window.
        Render* render = Render::Get();
        REQUIRE(render);
        render->windowSize = {1000, 1000};
        render->gameViewMin = {0, 0};
        render->gameViewMax = {1000, 1000};
    }

    /// One update with the given fingers down (x, y of the window, pressure 1 unless given).
    StickReading Step(std::vector<TouchFinger> down = {})
    {
        fingers = std::move(down);
        GameRun::Step(*scene);
        const SceneInput* input = SceneSystem<SceneInput>::Get(scene);
        REQUIRE(input);
        return {input->GetAxis("MoveX"), input->GetAxis("MoveY"), input->GetAxis("LookX"), input->GetAxis("LookY"),
                input->GetButton("Shoot")};
    }

    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> left, right, sticksObject;
    std::shared_ptr<TouchGamepads> sticks;
    std::vector<TouchFinger> fingers;
};

TouchFinger Finger(float x, float y, float pressure = 1.0f)
{
    return {x, y, pressure};
}
} // namespace

TEST_CASE("Touch sticks turn finger drags into move and look axes and the shot", "[game]")
{
    GameRun game("touch-sticks");
    TouchScene s(game);
    // The first update only marks the start: the finger seen there is not a touch yet.
    s.Step({Finger(0.55f, 0.5f)});
    CHECK_FALSE(s.sticks->firstFrame);
    CHECK_FALSE(s.sticks->hasRightTouch);

    SECTION("a finger resting where it touched gives (0, 0) and no shot")
    {
        for (int tick = 0; tick < 3; ++tick)
        {
            const StickReading r = s.Step({Finger(0.25f, 0.5f), Finger(0.75f, 0.25f)});
            CHECK(r.moveX == 0.0f);
            CHECK(r.moveY == 0.0f);
            CHECK(r.lookX == 0.0f);
            CHECK(r.lookY == 0.0f);
            CHECK_FALSE(r.shoot);
        }
        CHECK(s.sticks->hasLeftTouch);
        CHECK(s.sticks->hasRightTouch);
    }
    SECTION("the look stick's deflection and the shoot threshold")
    {
        struct Case
        {
            float fingerX; // the start is at the view's centre, view unit 0
            float lookX;
            bool shoot;
        };
        // 0.55 is 0.1 view units right of the centre, 0.555 is 0.11, 0.6 is 0.2, 0.8 is 0.6.
        const Case cases[] = {{0.55f, 0.5f, false}, {0.555f, 0.55f, true}, {0.6f, 1.0f, true}, {0.8f, 1.0f, true}};
        for (const Case& c : cases)
        {
            CAPTURE(c.fingerX);
            s.Step();
            REQUIRE(s.Step({Finger(0.5f, 0.5f)}).lookX == 0.0f);
            const StickReading r = s.Step({Finger(c.fingerX, 0.5f)});
            CHECK(r.lookX == Approx(c.lookX).epsilon(1e-5));
            CHECK(r.lookY == 0.0f);
            CHECK(r.shoot == c.shoot);
            CHECK(r.moveX == 0.0f);
        }
        // Diagonal past full deflection: a unit vector, y up the screen.
        s.Step();
        s.Step({Finger(0.5f, 0.5f)});
        const StickReading r = s.Step({Finger(0.7f, 0.3f)});
        CHECK(r.lookX == Approx(std::sqrt(0.5f)));
        CHECK(r.lookY == Approx(std::sqrt(0.5f)));
        CHECK(r.shoot);
        // The shot is released when the finger lifts, and the stick returns to (0, 0).
        const StickReading lifted = s.Step();
        CHECK(lifted.lookX == 0.0f);
        CHECK_FALSE(lifted.shoot);
    }
    SECTION("the move stick scales by 5 below full deflection and never shoots")
    {
        s.Step({Finger(0.25f, 0.5f)});
        const StickReading r = s.Step({Finger(0.25f, 0.45f)});
        CHECK(r.moveX == 0.0f);
        CHECK(r.moveY == Approx(0.5f).epsilon(1e-5));
        CHECK_FALSE(r.shoot);
        CHECK(r.lookX == 0.0f);
    }
    SECTION("a finger crossing from the left half into the right starts a right touch there")
    {
        s.Step({Finger(0.3f, 0.5f)});
        CHECK(s.Step({Finger(0.45f, 0.5f)}).moveX == Approx(1.0f));
        const StickReading crossed = s.Step({Finger(0.55f, 0.5f)});
        CHECK(crossed.moveX == 0.0f);
        CHECK(crossed.lookX == 0.0f);
        CHECK_FALSE(s.sticks->hasLeftTouch);
        CHECK(s.sticks->rightTouchStartPos.x == Approx(0.1f));
        CHECK(s.Step({Finger(0.6f, 0.5f)}).lookX == Approx(0.5f).epsilon(1e-5));
        // Back on the left: a new left touch from where it came back.
        s.Step({Finger(0.4f, 0.5f)});
        CHECK(s.sticks->leftTouchStartPos.x == Approx(-0.2f));
    }
    SECTION("a finger with pressure 0 is ignored")
    {
        s.Step({Finger(0.5f, 0.5f)});
        const StickReading r = s.Step({Finger(0.7f, 0.5f, 0.0f)});
        CHECK(r.lookX == 0.0f);
        CHECK_FALSE(r.shoot);
        CHECK_FALSE(s.sticks->hasRightTouch);
        // Pressed again, the touch starts anew where it is.
        CHECK(s.Step({Finger(0.7f, 0.5f)}).lookX == 0.0f);
    }
    SECTION("in touch mode both UI objects are shown")
    {
        s.Step();
        CHECK(s.left->IsActiveSelf());
        CHECK(s.right->IsActiveSelf());
    }
}

TEST_CASE("Touch sticks write nothing outside touch mode, in their first update or without a game view", "[game]")
{
    GameRun game("touch-sticks-silent");

    // Device values the sticks must leave standing.
    const auto setDeviceValues = [] {
        Input::FixedState().axisStates["MoveX"] = 0.25f;
        Input::FixedState().axisStates["LookX"] = -0.75f;
    };
    const auto checkDeviceValues = [](const StickReading& r) {
        CHECK(r.moveX == 0.25f);
        CHECK(r.lookX == -0.75f);
        CHECK_FALSE(r.shoot);
    };

    SECTION("outside touch mode the UI objects are hidden and nothing is written")
    {
        TouchScene s(game, false);
        setDeviceValues();
        for (int tick = 0; tick < 4; ++tick)
            checkDeviceValues(s.Step({Finger(0.25f, 0.5f + 0.05f * float(tick)), Finger(0.6f + 0.05f * float(tick), 0.5f)}));
        CHECK_FALSE(s.left->IsActiveSelf());
        CHECK_FALSE(s.right->IsActiveSelf());
    }
    SECTION("the first update does nothing")
    {
        TouchScene s(game);
        setDeviceValues();
        checkDeviceValues(s.Step({Finger(0.9f, 0.5f)}));
        CHECK(s.left->IsActiveSelf());
        CHECK_FALSE(s.sticks->hasRightTouch);
        CHECK(s.Step({Finger(0.9f, 0.5f)}).lookX == 0.0f);
    }
    SECTION("an empty game view ignores fingers and writes nothing")
    {
        TouchScene s(game);
        Render::Get()->gameViewMax = {0, 1000};
        setDeviceValues();
        s.Step();
        for (int tick = 0; tick < 3; ++tick)
        {
            const StickReading r = s.Step({Finger(0.5f, 0.5f), Finger(0.7f + 0.1f * float(tick), 0.2f)});
            checkDeviceValues(r);
            CHECK(std::isfinite(r.lookY));
        }
        CHECK_FALSE(s.sticks->hasRightTouch);
        CHECK_FALSE(s.sticks->hasLeftTouch);
    }
}

TEST_CASE("A touch game replays its sticks bit for bit", "[game]")
{
    constexpr int kUpdates = 120;
    // Two fingers drawing circles of growing size, lifting now and then.
    const auto fingersOf = [](int update) {
        std::vector<TouchFinger> down;
        const float a = 0.13f * float(update);
        const float r = 0.002f * float(update % 40);
        if (update % 17 < 14)
            down.push_back(Finger(0.25f + r * std::cos(a), 0.5f + r * std::sin(a)));
        if (update % 23 < 19)
            down.push_back(Finger(0.75f + 1.5f * r * std::sin(a), 0.5f + r * std::cos(a)));
        return down;
    };

    std::vector<StickReading> recorded;
    std::string recording;
    {
        GameRun game("touch-record", "enableInputsRecording: true\n");
        TouchScene s(game);
        for (int update = 0; update < kUpdates; ++update)
            recorded.push_back(s.Step(fingersOf(update)));
        recording = game.folder.ReadFile("temp/inputs.yaml");
    }
    int shots = 0, moving = 0, looking = 0;
    for (const StickReading& r : recorded)
    {
        shots += r.shoot ? 1 : 0;
        moving += r.moveX != 0.0f || r.moveY != 0.0f ? 1 : 0;
        looking += r.lookX != 0.0f ? 1 : 0;
    }
    CHECK(shots > 5);
    CHECK(moving > 40);
    CHECK(looking > 40);
    REQUIRE(recording.find(TouchGamepads::kRecordingKey) != std::string::npos);

    GameRun game("touch-replay", "enableInputsRecording: true\n");
    game.folder.WriteFile("temp/inputs.yaml", recording);
    // No touch mode and no fingers live: everything comes from the recording.
    TouchScene s(game, false, true);
    for (int update = 0; update < kUpdates; ++update)
    {
        CAPTURE(update);
        const StickReading r = s.Step();
        CHECK(std::memcmp(&r.moveX, &recorded[size_t(update)].moveX, sizeof(float)) == 0);
        CHECK(std::memcmp(&r.moveY, &recorded[size_t(update)].moveY, sizeof(float)) == 0);
        CHECK(std::memcmp(&r.lookX, &recorded[size_t(update)].lookX, sizeof(float)) == 0);
        CHECK(std::memcmp(&r.lookY, &recorded[size_t(update)].lookY, sizeof(float)) == 0);
        CHECK(r.shoot == recorded[size_t(update)].shoot);
    }
}

TEST_CASE("Touch sticks outside touch mode leave a recording as it was", "[game]")
{
    GameRun game("touch-record-keyboard", "enableInputsRecording: true\n");
    TouchScene s(game, false);
    for (int update = 0; update < 10; ++update)
        s.Step({Finger(0.25f + 0.01f * float(update), 0.5f), Finger(0.8f, 0.5f)});
    const std::string recording = game.folder.ReadFile("temp/inputs.yaml");
    CHECK(recording.find("axisStates") != std::string::npos);
    CHECK(recording.find(TouchGamepads::kRecordingKey) == std::string::npos);
}
