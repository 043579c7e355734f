// The committed play-through replayed: tests/data/playthrough/level.inputs.lz4 (the bot's
// recording, compressed) decompressed into the run's "temp/inputs.yaml" and the shipped level
// loaded once, replaying it. At every trace tick the state must equal the line of
// level.trace.yaml bit for bit; the player never dies; the scenario's steps come in table order.
// Headless the clock gives one fixed tick a frame and the whole play is checked, to the win and
// its fade. Under GL a 320 × 240 window draws every frame of 100 ms, six fixed ticks each, so
// the same bits show that drawing and frames of several ticks leave the simulation alone; it
// takes pictures of the first wave and the courtyard's (zombies and the HUD in their colours)
// and, when it plays to the end, of the win's fade. CTest's GL entry replays up to the
// courtyard's wave (a whole play drawn by llvmpipe takes far longer than the headless one);
// the hidden "[.playthrough-gl-whole]" plays it all. The pictures go to the scratch folders
// "playthrough-gl" and "playthrough-gl-whole".

#include "PlaythroughReplay.h"

#include "GameplaySceneScenario.h"
#include "Health.h"
#include "PlayerController.h"
#include "PostProcessingEffect.h"

#include "render/Camera.h"

#include <gfx/gfx.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace game_tests;

namespace
{
using playthrough::CommittedTrace;
using playthrough::DrawnZombies;

/// A picture the GL replay asks for, and what it must show.
struct Shot
{
    std::string name;
    bool zombies = false, hud = false, fade = false;
    /// Where the living zombies were drawn in the frame before, in window pixels.
    std::vector<qx::Vector2> zombiesAt;
};

/// A window picture: RGBA rows, top row first.
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

/// Where a GL replay keeps the picture name: a folder per kind of run, so both may run at once.
engine_tests::fs::path ShotPath(bool whole, const std::string& name)
{
    return engine_tests::fs::path(QX_TEST_SCRATCH_DIR) / (whole ? "playthrough-gl-whole" : "playthrough-gl") / name;
}

/// The picture name.png once the device has written it.
bool LoadShot(const engine_tests::fs::path& path, Picture& out)
{
    const std::string file = path.string() + ".png";
    if (!engine_tests::fs::exists(file))
        return false;
    int channels = 0;
    stbi_uc* data = stbi_load(file.c_str(), &out.width, &out.height, &channels, 4);
    if (!data)
        return false;
    out.rgba.assign(data, data + size_t(out.width) * size_t(out.height) * 4);
    stbi_image_free(data);
    return true;
}

/// The lit brown of the level's ground (and the red of its brick walls): red over green over
/// blue, neither dark nor bright.
bool GroundLike(const uint8_t* p)
{
    return p[0] > p[1] && p[1] > p[2] && p[0] - p[2] >= 20 && p[0] > 45 && p[0] < 200;
}

/// Checks what shot must show: a figure at most zombies' places (pixels around each that are
/// not ground: skin, hair, clothes, shade), the HUD's yellow ammunition text in the top right
/// quarter, the post effect's win colour (0.95, 0.85, 0.55) over the whole frame.
void CheckShot(const Shot& shot, const engine_tests::fs::path& path, const Picture& picture)
{
    INFO("picture " << path.string() << ".png");
    REQUIRE(picture.width == 320);
    REQUIRE(picture.height == 240);
    int yellow = 0, win = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const uint8_t* p = picture.At(x, y);
            const int r = p[0], g = p[1], b = p[2];
            if (x >= picture.width / 2 && y < picture.height / 4)
                yellow += r > 200 && g > 170 && b > 90 && b < 210 && r - b > 50 ? 1 : 0;
            // The fade fills the view; the HUD and the help lines stay over its top rows.
            if (y >= picture.height / 2)
                win += std::abs(r - 242) <= 12 && std::abs(g - 217) <= 12 && std::abs(b - 140) <= 12 ? 1 : 0;
        }
    // A zombie is seen when the 9 × 9 pixels around its middle hold at least 8 of a figure (the
    // ground's flecks are fewer).
    const auto seenAt = [&](int x, int y) {
        int figure = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                figure += !GroundLike(picture.At(std::clamp(x + dx, 0, picture.width - 1), std::clamp(y + dy, 0, picture.height - 1))) ? 1 : 0;
        return figure >= 8;
    };
    int seen = 0;
    for (const qx::Vector2& at : shot.zombiesAt)
        seen += seenAt(int(at.x), int(at.y)) ? 1 : 0;
    if (shot.zombies)
    {
        CHECK(shot.zombiesAt.size() >= 5);
        CHECK(seen * 10 >= int(shot.zombiesAt.size()) * 8);
    }
    if (shot.hud)
        CHECK(yellow >= 10);
    if (shot.fade)
        CHECK(win >= picture.width * (picture.height - picture.height / 2) * 95 / 100);
}

/// Replays the committed play-through, headless (one fixed tick a frame) or under GL (six),
/// checking its first traceLines lines of trace (all of them for 0, and then the win).
void ReplayPlaythrough(bool gl, size_t traceLines)
{
    std::vector<std::string> expected = CommittedTrace();
    const bool whole = traceLines == 0 || traceLines >= expected.size();
    {
        // The committed play must win: a recording that stopped short is no play-through.
        INFO("the committed trace ends on " << expected.back() << ": run scripts/record-playthrough.sh and commit both files");
        REQUIRE(expected.back().find("won: 1") != std::string::npos);
    }
    if (!whole)
        expected.resize(traceLines);
    playthrough::Replay replay(!gl ? "playthrough-replay" : whole ? "playthrough-replay-gl-whole" : "playthrough-replay-gl", gl);
    GameRun& game = replay.game;
    const std::shared_ptr<Scene>& scene = replay.scene;
    const size_t frames = replay.frames;
    const std::shared_ptr<GameObject> player = scene->FindGameObjectByTag("Player");
    REQUIRE(player != nullptr);
    const std::shared_ptr<PlayerController> controller = ComponentOf<PlayerController>(player);
    const std::shared_ptr<GameplaySceneScenario> scenario = replay.Scenario();

    std::shared_ptr<PostProcessingEffect> fade;
    for (const std::shared_ptr<GameObject>& go : scene->GetAllGameObjects())
        if (!fade)
            fade = go->GetComponent<PostProcessingEffect>();

    // Under GL the pictures: the first wave once a few of its zombies are well inside the view,
    // and the courtyard's wave likewise once the trace has it spawned.
    struct ShotWhen
    {
        int afterTick;
        Shot shot;
        bool taken = false;
    };
    std::vector<ShotWhen> shotsWhen;
    if (gl)
    {
        shotsWhen.push_back({0, Shot{"first-wave", true, true, false, {}}});
        for (size_t i = 0; i < expected.size(); ++i)
            if (expected[i].find("steps: 8,") != std::string::npos)
            {
                shotsWhen.push_back({int(i) * playthrough::kTraceEvery, Shot{"courtyard-wave", true, true, false, {}}});
                break;
            }
        engine_tests::fs::create_directories(ShotPath(whole, ""));
    }
    std::vector<Shot> pending;
    int shotsChecked = 0;
    const auto requestShot = [&](const Shot& shot) {
        engine_tests::fs::remove(ShotPath(whole, shot.name).string() + ".png");
        gfx::requestScreenShot(gfx::FrameBufferHandle{}, ShotPath(whole, shot.name).string().c_str());
        pending.push_back(shot);
        pending.back().zombiesAt = DrawnZombies(scene, 320, 240, 8.0f);
    };
    const auto collectShots = [&] {
        for (size_t i = pending.size(); i-- > 0;)
            if (Picture picture; LoadShot(ShotPath(whole, pending[i].name), picture))
            {
                CheckShot(pending[i], ShotPath(whole, pending[i].name), picture);
                ++shotsChecked;
                pending.erase(pending.begin() + std::ptrdiff_t(i));
            }
    };

    // Headless every frame is one fixed tick; under GL a frame of 100 ms gives exactly six.
    const int ticksPerFrame = gl ? 6 : 1;
    size_t traced = 0;
    int tick = 0;
    int firstDifferent = -1, unevenFrames = 0;
    // A whole play gets 600 ticks past the recording's end to finish the fade.
    const int lastTick = whole ? int(frames) + 600 : int(traceLines - 1) * playthrough::kTraceEvery + 1;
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
        for (ShotWhen& when : shotsWhen)
            if (!when.taken && tick >= when.afterTick && DrawnZombies(scene, 320, 240, 40.0f).size() >= 5)
            {
                when.taken = true;
                requestShot(when.shot);
            }
        const uint64_t before = Time::updatesCount();
        if (gl)
        {
            game.clock.Advance(100);
            game.run.Tick();
        }
        else
            game.Tick();
        const int ticks = int(Time::updatesCount() - before);
        unevenFrames += ticks != ticksPerFrame ? 1 : 0;
        tick += ticks;
        collectShots();
        REQUIRE_FALSE(controller->IsDead());
        if (traced == expected.size() && (!whole || (controller->IsWon() && fade && fade->winScreenFade >= 1.0f)))
            break;
    }
    INFO("The replay no longer matches the committed play-through from trace tick "
         << firstDifferent << ": if the simulation changed on purpose, run scripts/record-playthrough.sh and commit both files");
    CHECK(firstDifferent == -1);
    CHECK(traced == expected.size());
    // A frame of other than six ticks would step over trace ticks.
    CHECK(unevenFrames == 0);
    CHECK(GameRun::CurrentScene() == scene); // loaded once

    // The steps come in the table's order, as far as the replay got.
    const std::vector<std::string> table = playthrough::ScenarioSteps();
    const std::vector<std::string>& steps = scenario->GetTriggeredEvents();
    REQUIRE(steps.size() <= table.size());
    CHECK(steps == std::vector<std::string>(table.begin(), table.begin() + std::ptrdiff_t(steps.size())));
    CHECK(steps.size() >= 2);
    if (whole)
    {
        CHECK(controller->IsWon());
        REQUIRE(fade != nullptr);
        CHECK(fade->winScreenFade == 1.0f);
        CHECK(steps == table);
        CHECK(GameplaySceneScenario::GetDeadCount() >= 961);
        if (gl)
        {
            shotsWhen.push_back({tick, Shot{"win-fade", false, false, true, {}}, true});
            requestShot(shotsWhen.back().shot);
        }
    }
    // The device writes a picture a few frames after it is asked for.
    for (int frame = 0; frame < 8 && !pending.empty(); ++frame)
    {
        game.clock.Advance(100);
        game.run.Tick();
        collectShots();
    }
    CHECK(pending.empty());
    CHECK(shotsChecked == int(shotsWhen.size()));
    for (const ShotWhen& when : shotsWhen)
    {
        INFO("picture " << when.shot.name);
        CHECK(when.taken);
    }
}
} // namespace

TEST_CASE("The committed play-through replays headless to its trace, bit for bit, in one life, to the win", "[playthrough]")
{
    ReplayPlaythrough(false, 0);
}

TEST_CASE("The committed play-through replays under GL at six ticks a frame to its trace, up to the courtyard's wave",
          "[playthrough-gl]")
{
    // Up to the first trace line of the courtyard's wave.
    ReplayPlaythrough(true, playthrough::FirstLineWith(CommittedTrace(), "steps: 8,") + 1);
}

TEST_CASE("The committed play-through replays under GL at six ticks a frame to its trace and the win", "[.playthrough-gl-whole]")
{
    ReplayPlaythrough(true, 0);
}

