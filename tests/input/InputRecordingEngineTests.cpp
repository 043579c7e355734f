// Recording and replay in running engines: a scene whose component moves its Transform by
// named axes, keys, the mouse, a pad axis and Random::Range is recorded for 120 updates from
// events pushed by a frame script, then replayed in a new engine under other live events:
// every update's snapshot and the Transform must come back bit for bit. Also the file's
// first frames, each scene start restarting the random generator, and the stop frame.

#include "InputRecordingSupport.h"

#include "editor/Editor.h"
#include "input/GlobalInputsDebugWindow.h"

#include <qx/yaml/Yaml.h>

using namespace input_tests;

TEST_CASE("Replaying a recording in a new engine under other live input repeats every update exactly", "[input]")
{
    MoverFolder folder("replay-determinism");
    const std::vector<MoverCapture> recorded = RunMover(MoverRunKind::Record, 120);
    REQUIRE(recorded.size() == 120);
    ExpectRecordedInputMattered(recorded);
    const std::vector<MoverCapture> replayed = RunMover(MoverRunKind::ReplayUnderOtherInput, 120);
    ExpectSameUpdates(recorded, replayed);

    // The same live input without the recording moves the object elsewhere.
    const std::vector<MoverCapture> live = RunMover(MoverRunKind::LiveOtherInput, 120);
    REQUIRE(live.size() == 120);
    CHECK_FALSE(live.back().position == recorded.back().position);
}

TEST_CASE("A recording's frames: none for the first update, pressed slots ascending, named tables after them",
          "[input]")
{
    MoverFolder folder("three-updates");
    const std::vector<MoverCapture> recorded = RunMover(MoverRunKind::HoldAAndSouth, 3);
    REQUIRE(recorded.size() == 3);
    // The first update sees the cleared snapshot, as its replay will.
    CHECK_FALSE(recorded[0].state.pressed[SDL_SCANCODE_A]);
    CHECK(recorded[1].state.pressed[SDL_SCANCODE_A]);

    const std::string text = folder.ReadFile("temp/inputs.yaml");
    qx::yaml::Tree tree;
    REQUIRE(qx::yaml::Parse(tree, text));
    REQUIRE(tree.Root().IsSeq());
    CHECK(tree.Root().NumChildren() == 2);
    for (size_t frame = 0; frame < 2; ++frame)
    {
        INFO(text);
        const qx::yaml::ConstNodeRef element = tree.Root()[frame];
        const qx::yaml::ConstNodeRef pressed = element["pressedButtons"];
        REQUIRE(pressed.IsSeq());
        REQUIRE(pressed.NumChildren() == 2);
        CHECK(pressed[0].Val() == "4");
        CHECK(pressed[1].Val() == "512");
        std::vector<std::string> keys;
        for (const qx::yaml::ConstNodeRef child : element)
            keys.emplace_back(child.Key());
        const auto at = [&](std::string_view key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
        CHECK(at("mouseScrollY") < at("pressedButtons"));
        CHECK(at("pressedButtons") < at("buttonStates"));
        CHECK(at("buttonStates") < at("axisStates"));
        CHECK(at("axisStates") < std::ptrdiff_t(keys.size()));
        CHECK(element["buttonStates"]["Shoot"].IsSeq());
    }
    CHECK(tree.Root()[0]["justPressedButtons"].IsSeq());
    CHECK_FALSE(tree.Root()[1]["justPressedButtons"].IsValid());
}

TEST_CASE("Without \"enableInputsRecording\" nothing is written, and every scene start restarts Random at 0", "[input]")
{
    MoverFolder folder("no-recording");
    const std::vector<MoverCapture> first = RunMover(MoverRunKind::LiveTwoScenes, 6);
    CHECK_FALSE(std::filesystem::exists(folder.Path() / "temp" / "inputs.yaml"));
    REQUIRE(first.size() == 6);
    // Three updates of the first scene, three of the second: the same draws from their starts.
    for (size_t update = 0; update < 3; ++update)
        CHECK(first[update].randomDraw == first[update + 3].randomDraw);
    CHECK(first[0].randomDraw != first[1].randomDraw);
}

TEST_CASE("stopAtFrame 5 logs \"Paused at stopFrame\" in the scene's fifth update and pauses the editor", "[input]")
{
    MoverFolder folder("stop-frame");
    Editor editor;
    qxtest::LogCapture log;
    const std::vector<MoverCapture> recorded = RunMover(MoverRunKind::RecordStopAt5, 12);
    CHECK(editor.m_isPaused);
    CHECK(log.CountExact("Paused at stopFrame") == 1);
    // The rest of update 5 ran, then the loop stopped ticking.
    REQUIRE(recorded.size() == 5);
    CHECK(recorded[4].pausedLogsBefore == 1);
    CHECK(recorded[3].pausedLogsBefore == 0);
}
