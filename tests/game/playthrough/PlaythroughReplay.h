#pragma once
// The committed play-through, for the tests and benchmarks that replay it: the bot's recording
// (tests/data/playthrough/level.inputs.lz4, compressed) and its trace, and a game run of the
// shipped level that loads it once, replaying the recording from "temp/inputs.yaml".
//
//     playthrough::Replay replay("playthrough-replay", false);
//     while (...) replay.game.Tick(); // headless: one fixed tick a frame

#include "PlaythroughTrace.h"
#include "game/ShippedAssetsSupport.h"

#include "EnemyCreep.h"
#include "Health.h"

#include "core/Compression.h"
#include "render/Camera.h"
#include "serialization/DbgVars.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace playthrough
{
/// Where the recording and the trace are committed.
inline engine_tests::fs::path DataFolder()
{
    return engine_tests::fs::path(QX_TEST_DATA_DIR) / "playthrough";
}

/// The committed recording, decompressed.
inline std::string CommittedRecording()
{
    const std::string packed = game_content::ReadFile(DataFolder() / "level.inputs.lz4");
    REQUIRE_FALSE(packed.empty());
    BinaryBuffer buffer;
    buffer.Write(packed.data(), packed.size());
    REQUIRE(Compression::Decompress(buffer));
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

/// The committed trace, one line per trace tick.
inline std::vector<std::string> CommittedTrace()
{
    std::istringstream text(game_content::ReadFile(DataFolder() / "level.trace.yaml"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        if (!line.empty())
            lines.push_back(line);
    REQUIRE_FALSE(lines.empty());
    return lines;
}

/// The level's steps in the order its scenario does them.
inline std::vector<std::string> ScenarioSteps()
{
    return {"init",        "roof",  "door1_open",  "door1_close",   "door2_open",    "door2_close",   "door3",
            "door3_close", "door4", "door4_close_1", "door4_close_2", "door4_close_3", "door5"};
}

/// The first tick of the committed trace whose line has at least steps steps done; -1 if none has.
inline int FirstTraceTickWithSteps(const std::vector<std::string>& trace, size_t steps)
{
    for (size_t i = 0; i < trace.size(); ++i)
    {
        size_t done = 0;
        if (const size_t at = trace[i].find("steps: "); at != std::string::npos && std::sscanf(trace[i].c_str() + at, "steps: %zu", &done) == 1 &&
            done >= steps)
            return int(i) * kTraceEvery;
    }
    return -1;
}

/// The index of the first trace line holding text (such as "steps: 8,"), REQUIREd to exist.
inline size_t FirstLineWith(const std::vector<std::string>& trace, std::string_view text)
{
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i].find(text) != std::string::npos)
            return i;
    FAIL("no line of the committed trace holds '" << text << "'");
    return 0;
}

/// Where the living zombies' middles were drawn in the last frame, in pixels of a window of
/// width × height filled by the game view, for those at least margin pixels inside it.
inline std::vector<qx::Vector2> DrawnZombies(const std::shared_ptr<Scene>& scene, int width, int height, float margin)
{
    std::vector<qx::Vector2> drawn;
    const std::shared_ptr<Camera> camera = Camera::GetMain(scene);
    if (!camera)
        return drawn;
    for (const std::shared_ptr<GameObject>& go : scene->GetAllGameObjects())
        if (go->GetComponent<EnemyCreepController>())
            if (const std::shared_ptr<Health> health = go->GetComponent<Health>(); health && !health->IsDead())
            {
                // The drawn view's projection, over the recorded 100 × 100 rectangle.
                const qx::Vector2 at = camera->WorldPointToScreen(go->transform()->GetPosition() + qx::Vector3(0.0f, 1.0f, 0.0f));
                const qx::Vector2 pixel(at.x / 100.0f * float(width), at.y / 100.0f * float(height));
                if (pixel.x >= margin && pixel.x < float(width) - margin && pixel.y >= margin && pixel.y < float(height) - margin)
                    drawn.push_back(pixel);
            }
    return drawn;
}

/// The first scene load replays "temp/inputs.yaml" while this lives.
struct ReplayFirstLoad
{
    ReplayFirstLoad() { dbg_readInputsFromFile = true; }
    ~ReplayFirstLoad() { dbg_readInputsFromFile = false; }
};

/// The game view fills the window, as with the editor hidden, while this lives.
struct EditorHidden
{
    EditorHidden() { dbg_hideEditorInPlayMode = true; }
    ~EditorHidden() { dbg_hideEditorInPlayMode = false; }
};

/// The shipped level in a game run of its own (scratch folder "game/<name>"), headless or in a
/// GL window (320 × 240 unless given) with the editor hidden, replaying the committed recording from its first
/// frame; the scene is REQUIREd to have loaded once, replaying.
class Replay
{
public:
    Replay(const std::string& name, bool gl, int width = 320, int height = 240)
        : hidden(gl ? std::optional<EditorHidden>(std::in_place) : std::nullopt)
        , game(name, game_tests::ShippedGameConfig() + "scene: levels/duskwarren.asset\n", Arguments(gl, width, height), Files(gl))
        , scene(game_tests::GameRun::CurrentScene())
    {
        REQUIRE(scene != nullptr);
        int replayLines = 0;
        for (const qxtest::LogCapture::Line& line : log.Lines())
            if (const size_t at = line.text.find("Replaying "); at != std::string::npos)
            {
                ++replayLines;
                REQUIRE(std::sscanf(line.text.c_str() + at, "Replaying %zu frames of 'temp/inputs.yaml'", &frames) == 1);
            }
        REQUIRE(replayLines == 1);
        REQUIRE(frames > 0);
    }

    /// The level's scenario.
    std::shared_ptr<GameplaySceneScenario> Scenario() const
    {
        return game_tests::ComponentOf<GameplaySceneScenario>(scene->FindGameObjectByTag("scenario"));
    }

private:
    /// Starts from no saved checkpoint, before the run loads the level.
    struct CheckpointReset
    {
        CheckpointReset() { game_tests::ResetScenarioCheckpoint(); }
    };

    static std::vector<std::string> Arguments(bool gl, int width, int height)
    {
        std::vector<std::string> arguments = {"enableInputsRecording=true"};
        if (gl)
            arguments.insert(arguments.end(), {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11",
                                               "forcedInitialScreenWidth=" + std::to_string(width),
                                               "forcedInitialScreenHeight=" + std::to_string(height)});
        return arguments;
    }

    static game_tests::FileList Files(bool gl)
    {
        game_tests::FileList files = game_tests::ShippedAssetFiles();
        files.emplace_back("temp/inputs.yaml", CommittedRecording());
        // The HUD's font, which the build copies beside the game's assets.
        if (gl)
            files.emplace_back("assets/resources/fonts/visitor1.ttf", game_content::ReadFile(QX_TEST_UI_FONT));
        return files;
    }

    CheckpointReset reset;
    ReplayFirstLoad replaying;
    std::optional<EditorHidden> hidden;

public:
    /// The log of the whole run, from before the engine started.
    qxtest::LogCapture log;
    game_tests::GameRun game;
    std::shared_ptr<Scene> scene;
    /// The frames of the recording.
    size_t frames = 0;
};
} // namespace playthrough
