// The player's mouse look recorded in a headless engine (no view is ever drawn, the game view
// is the Noop device's 100 × 100) and replayed in an engine with a GL window, once with one
// fixed tick per render frame and once with four: the player's rotation after every update has
// the same bits in all three runs, since the look converts the cursor through the camera's
// current transform and the recorded game-view rectangle, not through the last drawn view.

#include "GameTestSupport.h"
#include "input/InputTestSupport.h"

#include "PlayerController.h"

#include "reflection/Reflection.h"
#include "scene/Component.h"
#include "scene/SceneManager.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<qx::Quaternion>& LookCaptures()
{
    static std::vector<qx::Quaternion> captures;
    return captures;
}
} // namespace

/// Keeps its object's rotation after every update, once the player controller has turned it.
class PlayerLookCapture : public Component
{
    REFLECTED_CLASS(PlayerLookCapture, Component)

public:
    static constexpr int32_t updateOrder = 1000;
    void Update() override
    {
        if (const std::shared_ptr<GameObject> owner = gameObject())
            LookCaptures().push_back(owner->transform()->GetRotation());
    }
};

REFLECT_BEGIN(PlayerLookCapture)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()

namespace
{
using namespace game_tests;

// A ground box, the player standing on it and a camera 10 above looking down.
constexpr std::string_view kLookScene = "Scene$1:\n"
                                        "  gameObjects: [$2, $6, $13]\n"
                                        "GameObject$2:\n"
                                        "  tag: ground\n"
                                        "  components: [$3, $4, $5]\n"
                                        "Transform$3: {pos: [0, -1, 0]}\n"
                                        "BoxCollider$4: {size: {x: 40, y: 2, z: 40}}\n"
                                        "RigidBody$5: {isStatic: true, layer: staticGeom}\n"
                                        "GameObject$6:\n"
                                        "  tag: Player\n"
                                        "  components: [$7, $8, $9, $10, $11, $12]\n"
                                        "Transform$7: {pos: [0, 0.5, 0]}\n"
                                        "SphereCollider$8: {radius: 0.5}\n"
                                        "RigidBody$9: {layer: player}\n"
                                        "Health$10: {amount: 100}\n"
                                        "PlayerController$11: {}\n"
                                        "PlayerLookCapture$12: {}\n"
                                        "GameObject$13:\n"
                                        "  components: [$14, $15]\n"
                                        "Transform$14: {pos: [0, 10.5, 0], euler: [90, 0, 0]}\n"
                                        "Camera$15: {}\n";

enum class LookRun
{
    RecordHeadless,
    ReplayOneTickPerFrame,
    ReplayFourTicksPerFrame,
};

/// Runs the look scene for `updates` updates and gives the player's rotation after each.
std::vector<qx::Quaternion> RunLook(LookRun kind, size_t updates)
{
    LookCaptures().clear();
    std::vector<std::string> arguments = {"enableInputsRecording=true"};
    if (kind != LookRun::RecordHeadless)
        arguments.insert(arguments.end(), {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11",
                                           "forcedInitialScreenWidth=320", "forcedInitialScreenHeight=240"});
    engine_tests::FakeClock clock;
    engine_tests::EngineRun run(arguments);
    REQUIRE(run.Initialize());
    UseGameLayers();

    SceneManager::LoadSceneParams params("levels/look.asset");
    params.readInputsFromFile = kind != LookRun::RecordHeadless;
    SceneManager::Get()->LoadScene(params);

    // One tick a frame takes frames of 16, 17, 17 ms; four ticks 67, 67, 66 ms (200 ms = 12 ticks).
    const bool four = kind == LookRun::ReplayFourTicksPerFrame;
    int idleFrames = 0;
    for (int frame = 0; LookCaptures().size() < updates && idleFrames < 30; ++frame)
    {
        if (kind == LookRun::RecordHeadless)
        {
            // The cursor sweeps over the 100 × 100 view; the replays push other motion to ignore.
            const int x = 50 + int(40.0 * std::sin(frame * 0.21)), y = 50 + int(35.0 * std::cos(frame * 0.13));
            input_tests::InputFixture::Motion(x, y, frame % 5 - 2, frame % 3 - 1);
        }
        else
            input_tests::InputFixture::Motion(300 - frame, 20 + frame, 7, -3);
        const size_t before = LookCaptures().size();
        const uint64_t ms = frame == 0 ? 0 : four ? (frame % 3 == 0 ? 66 : 67) : (frame % 3 == 0 ? 16 : 17);
        clock.Advance(ms);
        run.Tick();
        idleFrames = LookCaptures().size() == before ? idleFrames + 1 : 0;
    }
    run.Terminate();
    std::vector<qx::Quaternion> captures = std::move(LookCaptures());
    LookCaptures().clear();
    if (captures.size() > updates)
        captures.resize(updates);
    return captures;
}

/// The first update whose rotation differs bit for bit, or -1.
int FirstDifferentRotation(const std::vector<qx::Quaternion>& expected, const std::vector<qx::Quaternion>& actual)
{
    for (size_t i = 0; i < expected.size() && i < actual.size(); ++i)
        if (std::memcmp(&expected[i], &actual[i], sizeof(qx::Quaternion)) != 0)
            return int(i);
    return -1;
}
} // namespace

TEST_CASE("A mouse look recorded headless replays under GL to the same rotation bits at one and at four ticks a frame",
          "[game][gl]")
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
    {
        WARN("no X display here: skipped");
        return;
    }
    engine_tests::ScratchWorkingFolder folder("game", engine_tests::fs::path(QX_TEST_DATA_DIR) / "engine", "player-look-replay-gl");
    folder.WriteFile("config.yaml", folder.ReadFile("config.yaml") + "mountAssets: [scenes]\nlaunchInEditMode: false\n");
    folder.WriteFile("scenes/levels/look.asset", std::string(kLookScene));

    constexpr size_t kUpdates = 120;
    const std::vector<qx::Quaternion> recorded = RunLook(LookRun::RecordHeadless, kUpdates);
    REQUIRE(recorded.size() == kUpdates);
    // The recorded cursor really turned the player: many different headings.
    int turns = 0;
    for (size_t i = 1; i < recorded.size(); ++i)
        turns += std::memcmp(&recorded[i], &recorded[i - 1], sizeof(qx::Quaternion)) != 0 ? 1 : 0;
    CHECK(turns > int(kUpdates) / 2);

    for (const LookRun kind : {LookRun::ReplayOneTickPerFrame, LookRun::ReplayFourTicksPerFrame})
    {
        INFO((kind == LookRun::ReplayOneTickPerFrame ? "one tick a frame" : "four ticks a frame"));
        const std::vector<qx::Quaternion> replayed = RunLook(kind, kUpdates);
        REQUIRE(replayed.size() == kUpdates);
        CHECK(FirstDifferentRotation(recorded, replayed) == -1);
    }
}
