// Frames of the shipped level drawn by GL (Mesa's llvmpipe under Xvfb) at three moments of the
// committed play-through: the first wave, the courtyard's wave of 300 and the final waves. Each
// moment is found in the trace's text (the line where the scenario's steps reach it) and then
// in the picture (the first frame after it with enough living zombies inside the view); the
// replay gets there at headless speed, sixty fixed ticks a frame with nothing drawn. From there
// the recorded input keeps playing, one fixed tick a frame, and the render tick (the renderer's
// frame start to the submitted frame, read from the frame profiler) is timed over 60 frames with
// the zombies' and corpses' renderers and over 60 without them, in alternating runs of ten, as
// the machine may be shared. Every trace line passed on the way must still match bit for bit:
// neither drawing nor hiding renderers may change the simulation. Prints median, p95 and max
// of each set, the ratio of the medians and the target, at 1280 × 720 and at 640 × 360.

#include "game/playthrough/PlaythroughReplay.h"

#include "EnemyCreep.h"

#include "core/TinyProfiler.h"
#include "mesh/MeshRenderer.h"
#include "scene/Time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
/// Nothing is drawn while this lives: frames only run the fixed ticks.
struct NothingDrawn
{
    NothingDrawn() { dbg_disableRender = true; }
    ~NothingDrawn() { dbg_disableRender = false; }
};

/// A moment of the play-through to draw: the trace text that begins it, the living zombies that
/// must be inside the view before the frames are timed, and the proposed frame time at 1280 × 720.
struct Moment
{
    const char* name;
    const char* traceText;
    size_t zombiesInView;
    double targetMs;
};

constexpr Moment kMoments[] = {
    {"first wave", "steps: 1,", 5, 33.0},
    {"courtyard's 300", "steps: 8,", 150, 66.0},
    {"final waves", "steps: 12,", 150, 100.0},
};

/// The load average of the machine, as /proc/loadavg gives it.
std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

/// The milliseconds from the renderer's frame start to the end of its submitted frame, in the
/// frame the main loop ran last; negative when the profiler has not seen both.
double RenderTickMs()
{
    const TinyProfilerEvent* begin = nullptr;
    const TinyProfilerEvent* submit = nullptr;
    for (const TinyProfilerEvent& event : TinyProfilerGetCurrentFrameEvents())
    {
        const char* function = event.description ? event.description->functionName : nullptr;
        if (!function || event.description->scopeName)
            continue;
        if (!begin && std::strstr(function, "Render::BeginFrame"))
            begin = &event;
        if (std::strstr(function, "Render::SubmitFrame"))
            submit = &event;
    }
    if (!begin || !submit || submit->endTime <= begin->startTime)
        return -1.0;
    return double(submit->endTime - begin->startTime) * 1000.0 / double(TinyProfilerGetTimeFrequency());
}

/// Median, p95 and max of a set of frame times.
struct Figures
{
    double median = 0.0, p95 = 0.0, max = 0.0;
};

Figures FiguresOf(std::vector<double> samples)
{
    REQUIRE_FALSE(samples.empty());
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::min(samples.size() - 1, size_t(std::ceil(q * double(samples.size()))) - 1)]; };
    return {at(0.5), at(0.95), samples.back()};
}

/// The committed play-through replayed in a GL window, one clock the fixed ticks follow
/// exactly, its trace checked at every trace tick it passes.
class FrameReplay
{
public:
    FrameReplay(int width, int height)
        : run("level-frames-" + std::to_string(width), true, width, height)
        , trace(playthrough::CommittedTrace())
        , m_width(width)
        , m_height(height)
    {
    }

    /// Runs count fixed ticks in frames of at most perFrame ticks each.
    void Play(int count, int perFrame)
    {
        for (int done = 0; done < count;)
        {
            CheckTrace();
            const int ticks = std::min({perFrame, count - done, playthrough::kTraceEvery - tick % playthrough::kTraceEvery});
            // Tick t runs once the clock has passed t sixtieths of a second.
            const uint64_t ms = uint64_t(std::ceil(double(tick + ticks) * 1000.0 / 60.0));
            const uint64_t before = Time::updatesCount();
            run.game.clock.Advance(ms - m_elapsedMs);
            m_elapsedMs = ms;
            run.game.run.Tick();
            REQUIRE(int(Time::updatesCount() - before) == ticks);
            tick += ticks;
            done += ticks;
        }
        CheckTrace();
    }

    /// Draws one frame without a fixed tick; returns the living zombies inside the view.
    size_t Look()
    {
        run.game.run.Tick();
        return playthrough::DrawnZombies(run.scene, m_width, m_height, 0.0f).size();
    }

    /// Shows or hides the renderers of every zombie and corpse.
    void ShowZombies(bool shown)
    {
        for (const std::shared_ptr<GameObject>& go : run.scene->GetAllGameObjects())
            if (go->GetComponent<EnemyCreepController>())
                if (const std::shared_ptr<MeshRenderer> renderer = go->GetComponent<MeshRenderer>())
                    renderer->SetEnabled(shown);
    }

    playthrough::Replay run;
    const std::vector<std::string> trace;
    int tick = 0;

private:
    void CheckTrace()
    {
        if (tick % playthrough::kTraceEvery != 0 || size_t(tick / playthrough::kTraceEvery) >= trace.size())
            return;
        INFO("the replay left the committed play-through: drawing or hiding renderers changed the simulation");
        REQUIRE(playthrough::TraceLine(tick, *run.scene) == trace[size_t(tick / playthrough::kTraceEvery)]);
    }

    int m_width, m_height;
    uint64_t m_elapsedMs = 0;
};

void MeasureFrames(int width, int height)
{
    FrameReplay replay(width, height);
    std::printf("Level frames at %d x %d on GL (load average %s)\n", width, height, LoadAverage().c_str());
    for (const Moment& moment : kMoments)
    {
        const int from = int(playthrough::FirstLineWith(replay.trace, moment.traceText)) * playthrough::kTraceEvery;
        REQUIRE(from >= replay.tick);
        {
            NothingDrawn fast;
            replay.Play(from - replay.tick, 60);
        }
        // A second at a time, drawing one frame after each, until the crowd is in view.
        size_t inView = replay.Look();
        for (int second = 0; second < 40 && inView < moment.zombiesInView; ++second)
        {
            {
                NothingDrawn fast;
                replay.Play(60, 60);
            }
            inView = replay.Look();
        }
        INFO(moment.name << ": only " << inView << " living zombies in view by tick " << replay.tick);
        CHECK(inView >= moment.zombiesInView);

        // Runs of ten timed frames after one untimed, with and without the zombies' renderers.
        std::vector<double> with, without;
        for (int run = 0; run < 12; ++run)
        {
            const bool shown = run % 2 == 0;
            replay.ShowZombies(shown);
            replay.Play(1, 1);
            for (int frame = 0; frame < 10; ++frame)
            {
                replay.Play(1, 1);
                const double ms = RenderTickMs();
                REQUIRE(ms > 0.0);
                (shown ? with : without).push_back(ms);
            }
        }
        replay.ShowZombies(true);
        const Figures a = FiguresOf(with), b = FiguresOf(without);
        std::printf("  %-16s from tick %5d, %3zu zombies in view: with zombies median %7.1f p95 %7.1f max %7.1f ms | without median "
                    "%7.1f p95 %7.1f max %7.1f ms | ratio %.2f (target %.0f ms at 1280 x 720, ratio <= 3)\n",
                    moment.name, from, inView, a.median, a.p95, a.max, b.median, b.p95, b.max, a.median / b.median, moment.targetMs);
        std::fflush(stdout);
    }
    std::printf("  load average at the end %s\n", LoadAverage().c_str());
}
} // namespace

TEST_CASE("Frames of the shipped level on GL at the play-through's first wave, courtyard's wave and final waves, with and "
          "without the zombies",
          "[game][gl][!benchmark]")
{
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{640, 360}})
    {
        INFO(width << " x " << height);
        MeasureFrames(width, height);
    }
}
