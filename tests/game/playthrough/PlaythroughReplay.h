#pragma once
// The committed play-through, for the tests and benchmarks that replay it: the bot's recording
// (tests/data/playthrough/level.inputs.lz4, compressed) and its trace, and a game run of the
// shipped level that loads it once, replaying the recording from "temp/inputs.yaml".
//
//     playthrough::Replay replay("playthrough-replay", false);
//     while (...) replay.game.Tick(); // headless: one fixed tick a frame

#include "PlaythroughTrace.h"
#include "game/ShippedAssetsSupport.h"

#include "core/Compression.h"
#include "serialization/DbgVars.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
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
/// 320 × 240 GL window with the editor hidden, replaying the committed recording from its first
/// frame; the scene is REQUIREd to have loaded once, replaying.
class Replay
{
public:
    Replay(const std::string& name, bool gl)
        : hidden(gl ? std::optional<EditorHidden>(std::in_place) : std::nullopt)
        , game(name, game_tests::ShippedGameConfig() + "scene: levels/duskwarren.asset\n", Arguments(gl), Files(gl))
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

    static std::vector<std::string> Arguments(bool gl)
    {
        std::vector<std::string> arguments = {"enableInputsRecording=true"};
        if (gl)
            arguments.insert(arguments.end(), {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11",
                                               "forcedInitialScreenWidth=320", "forcedInitialScreenHeight=240"});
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
