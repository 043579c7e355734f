// The committed play-through replayed: tests/data/playthrough/level.inputs.lz4 (the bot's
// recording, compressed) decompressed into the run's "temp/inputs.yaml" and the shipped level
// loaded once, replaying it. At every trace tick the state must equal the line of
// level.trace.yaml bit for bit; the player never dies; the scenario's steps come in table order.
// Headless the clock gives one fixed tick a frame and the whole play is checked, to the win
// and its fade. ReplayPlaythrough can also run it in a 320 × 240 GL window, six fixed ticks a
// frame, over a prefix of the trace.

#include "PlaythroughTrace.h"
#include "game/ShippedAssetsSupport.h"

#include "GameplaySceneScenario.h"
#include "Health.h"
#include "PlayerController.h"
#include "PostProcessingEffect.h"

#include "core/Compression.h"
#include "serialization/DbgVars.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

using namespace game_tests;

namespace
{
const engine_tests::fs::path kDataFolder = engine_tests::fs::path(QX_TEST_DATA_DIR) / "playthrough";

/// The committed recording, decompressed.
std::string CommittedRecording()
{
    const std::string packed = game_content::ReadFile(kDataFolder / "level.inputs.lz4");
    REQUIRE_FALSE(packed.empty());
    BinaryBuffer buffer;
    buffer.Write(packed.data(), packed.size());
    REQUIRE(Compression::Decompress(buffer));
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

/// The committed trace, one line per trace tick.
std::vector<std::string> CommittedTrace()
{
    std::istringstream text(game_content::ReadFile(kDataFolder / "level.trace.yaml"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        if (!line.empty())
            lines.push_back(line);
    REQUIRE_FALSE(lines.empty());
    return lines;
}

/// The first scene load replays "temp/inputs.yaml" while this lives.
struct ReplayFirstLoad
{
    ReplayFirstLoad() { dbg_readInputsFromFile = true; }
    ~ReplayFirstLoad() { dbg_readInputsFromFile = false; }
};

/// Replays the committed play-through, headless or under GL, checking its first traceLines
/// lines of trace (all of them for 0).
void ReplayPlaythrough(bool gl, size_t traceLines)
{
    std::vector<std::string> expected = CommittedTrace();
    const bool whole = traceLines == 0 || traceLines >= expected.size();
    if (!whole)
        expected.resize(traceLines);
    FileList files = ShippedAssetFiles();
    files.emplace_back("temp/inputs.yaml", CommittedRecording());
    std::vector<std::string> arguments = {"enableInputsRecording=true"};
    if (gl)
        arguments.insert(arguments.end(), {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11",
                                           "forcedInitialScreenWidth=320", "forcedInitialScreenHeight=240"});
    ResetScenarioCheckpoint();
    qxtest::LogCapture log;
    ReplayFirstLoad replay;
    GameRun game(gl ? "playthrough-replay-gl" : "playthrough-replay", ShippedGameConfig() + "scene: levels/duskwarren.asset\n",
                 arguments, files);
    const std::shared_ptr<Scene> scene = GameRun::CurrentScene();
    const std::shared_ptr<GameObject> player = scene->FindGameObjectByTag("Player");
    REQUIRE(player != nullptr);
    const std::shared_ptr<PlayerController> controller = ComponentOf<PlayerController>(player);
    const std::shared_ptr<GameplaySceneScenario> scenario = ComponentOf<GameplaySceneScenario>(scene->FindGameObjectByTag("scenario"));

    // The scene loaded once, replaying.
    int replayLines = 0;
    size_t frames = 0;
    for (const qxtest::LogCapture::Line& line : log.Lines())
        if (const size_t at = line.text.find("Replaying "); at != std::string::npos)
        {
            ++replayLines;
            REQUIRE(std::sscanf(line.text.c_str() + at, "Replaying %zu frames of 'temp/inputs.yaml'", &frames) == 1);
        }
    REQUIRE(replayLines == 1);
    REQUIRE(frames > 0);

    std::shared_ptr<PostProcessingEffect> fade;
    for (const std::shared_ptr<GameObject>& go : scene->GetAllGameObjects())
        if (!fade)
            fade = go->GetComponent<PostProcessingEffect>();

    // Headless every frame is one fixed tick; under GL a frame of 100 ms gives six.
    size_t traced = 0;
    int tick = 0;
    int firstDifferent = -1;
    // A recording that wins gets 600 ticks past its end to finish the fade; one that stops
    // short (the bot gave up before dying) is checked up to its end.
    const bool recordingWins = whole && expected.back().find("won: 1") != std::string::npos;
    const int lastTick = whole ? int(frames) + (recordingWins ? 600 : 0) : int(traceLines - 1) * playthrough::kTraceEvery + 1;
    while (tick < lastTick)
    {
        if (tick % playthrough::kTraceEvery == 0 && traced < expected.size())
        {
            const std::string line = playthrough::TraceLine(tick, *scene);
            if (firstDifferent < 0 && line != expected[traced])
            {
                firstDifferent = tick;
                UNSCOPED_INFO("expected " << expected[traced] << "\n     got " << line);
            }
            ++traced;
        }
        const uint64_t before = Time::updatesCount();
        if (gl)
        {
            game.clock.Advance(100);
            game.run.Tick();
        }
        else
            game.Tick();
        tick += int(Time::updatesCount() - before);
        REQUIRE_FALSE(controller->IsDead());
        if (traced == expected.size() && (!whole || (controller->IsWon() && fade && fade->winScreenFade >= 1.0f)))
            break;
    }
    INFO("The replay no longer matches the committed play-through from trace tick "
         << firstDifferent << ": if the simulation changed on purpose, run scripts/record-playthrough.sh and commit both files");
    CHECK(firstDifferent == -1);
    CHECK(traced == expected.size());
    CHECK(GameRun::CurrentScene() == scene); // loaded once

    // The steps come in the table's order, as far as the recording got.
    const std::vector<std::string> table = {"init",  "roof",          "door1_open",    "door1_close",   "door2_open", "door2_close", "door3",
                                            "door3_close", "door4", "door4_close_1", "door4_close_2", "door4_close_3", "door5"};
    const std::vector<std::string>& steps = scenario->GetTriggeredEvents();
    REQUIRE(steps.size() <= table.size());
    CHECK(steps == std::vector<std::string>(table.begin(), table.begin() + std::ptrdiff_t(steps.size())));
    CHECK(steps.size() >= 2);
    if (recordingWins)
    {
        CHECK(controller->IsWon());
        REQUIRE(fade != nullptr);
        CHECK(fade->winScreenFade == 1.0f);
        CHECK(steps == table);
        CHECK(GameplaySceneScenario::GetDeadCount() >= 961);
    }
}
} // namespace

TEST_CASE("The committed play-through replays headless to its trace, bit for bit, in one life", "[playthrough]")
{
    ReplayPlaythrough(false, 0);
}
