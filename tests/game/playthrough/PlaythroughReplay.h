#pragma once
// The committed play-through loaded for a replay: tests/data/playthrough/level.inputs.lz4 (the
// bot's recording, compressed) decompressed into the run's "temp/inputs.yaml", the committed
// trace read line by line, and the shipped level started on them, headless or in a GL window
// filled by the game view (the editor hidden). The replay tests and the level's benchmarks
// drive the run from here, and find the moments they need in the trace's text.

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
inline const engine_tests::fs::path& DataFolder()
{
    static const engine_tests::fs::path folder = engine_tests::fs::path(QX_TEST_DATA_DIR) / "playthrough";
    return folder;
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

/// The index of the first trace line holding text (such as "steps: 8,"), REQUIREd to exist.
inline size_t FirstLineWith(const std::vector<std::string>& trace, std::string_view text)
{
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i].find(text) != std::string::npos)
            return i;
    FAIL("no line of the committed trace holds '" << text << "'");
    return 0;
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

/// What a replay runs in: headless, or in a GL window of width × height pixels.
struct ReplayWindow
{
    bool gl = false;
    int width = 320, height = 240;
};

/// The shipped level started on the committed recording in the scratch folder "game/<name>",
/// its scene loaded once, replaying; the run ends with the object.
class ReplayRun
{
public:
    ReplayRun(const std::string& name, ReplayWindow window)
    {
        game_tests::ResetScenarioCheckpoint();
        if (window.gl)
            m_hidden.emplace();
        game_tests::FileList files = game_tests::ShippedAssetFiles();
        files.emplace_back("temp/inputs.yaml", CommittedRecording());
        // The HUD's font, which the build copies beside the game's assets.
        if (window.gl)
            files.emplace_back("assets/resources/fonts/visitor1.ttf", game_content::ReadFile(QX_TEST_UI_FONT));
        std::vector<std::string> arguments = {"enableInputsRecording=true"};
        if (window.gl)
            arguments.insert(arguments.end(), {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11",
                                               "forcedInitialScreenWidth=" + std::to_string(window.width),
                                               "forcedInitialScreenHeight=" + std::to_string(window.height)});
        game.emplace(name, game_tests::ShippedGameConfig() + "scene: levels/duskwarren.asset\n", arguments, files);
        scene = game_tests::GameRun::CurrentScene();
        REQUIRE(scene != nullptr);

        // The scene loaded once, replaying.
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

    qxtest::LogCapture log;

private:
    ReplayFirstLoad m_replay;
    std::optional<EditorHidden> m_hidden;

public:
    std::optional<game_tests::GameRun> game;
    std::shared_ptr<Scene> scene;
    /// The frames of the recording.
    size_t frames = 0;
};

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
} // namespace playthrough
