// The progress reporter on a hand-driven clock: the start delay, one line a second at most,
// the estimate of the time left, the stage form, and a modal window that never starts.

#include <catch2/catch.hpp>

#include "app/EngineTestSupport.h"
#include "core/ProgressModalWindow.h"
#include "TestLogCapture.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
/// The "Time spent" value of a progress line.
float TimeSpent(const std::string& line)
{
    const size_t at = line.find("Time spent ");
    REQUIRE(at != std::string::npos);
    // The label with its trailing space is 11 characters long. stof stops at the first character
    // that cannot continue the number, so "2.0. Time left" reads as 2.0.
    return std::stof(line.substr(at + 11));
}
} // namespace

TEST_CASE("Progress reporter: silent before its delay and within the first second", "[core]")
{
    engine_tests::FakeClock clock;
    qxtest::LogCapture log;
    struct Case
    {
        const char* name;
        float delaySeconds;
        // The first millisecond at which a line is due; one earlier must still be silent.
        uint64_t firstLineAfterMs;
    };
    // A line needs more than a second since creation and more than the delay.
    const Case cases[] = {{"no delay", 0.0f, 1001}, {"one second", 1.0f, 1001}, {"2.5 seconds", 2.5f, 2501}};
    for (const Case& c : cases)
    {
        CAPTURE(c.name);
        // The capture is shared by all the cases, so lines from the one before have to go first.
        log.Clear();
        ProgressModalWindow progress("assets loading", false, c.delaySeconds);
        // Stops at exactly 1000 or 2500 ms, which shows that reaching the limit is not enough. The
        // one-second gap decides the first two cases and the delay decides the third.
        clock.Advance(c.firstLineAfterMs - 1);
        progress.SetProgress(0.5f);
        progress.SetText("still going");
        CHECK(log.Empty());
        clock.Advance(1);
        progress.SetProgress(0.5f);
        CHECK(log.Size() == 1);
        CHECK_FALSE(progress.IsCancelled());
        CHECK_FALSE(ImGuiModalWindow::IsSupported());
    }
}

TEST_CASE("Progress reporter: an operation reporting every 100 ms logs about once a second", "[core]")
{
    engine_tests::FakeClock clock;
    qxtest::LogCapture log;
    ProgressModalWindow progress("Making build", true, 0.0f);
    // Reports come at 100 ms steps, and one exactly 1000 ms after a line is too early, so lines
    // fall 1100 ms apart: 1.1, 2.2 and so on to 9.9 s, which makes 9 and not 10.
    for (int step = 1; step <= 100; ++step)
    {
        clock.Advance(100);
        progress.SetProgress(static_cast<float>(step) / 100.0f);
        CHECK_FALSE(progress.IsCancelled());
    }
    const std::vector<std::string> lines = log.Texts(LogLevel::Info);
    // 10 seconds, each line more than 1000 ms after the one before: the first at 1.1 s.
    CHECK(lines.size() == 9);
    // Zero stands for the reporter's creation, so the first line must also come more than a second
    // after it.
    float previous = 0.0f;
    for (const std::string& line : lines)
    {
        CAPTURE(line);
        CHECK(line.rfind("Making build [", 0) == 0);
        const float spent = TimeSpent(line);
        CHECK(spent - previous > 1.0f);
        previous = spent;
    }
    // Nothing more once the operation stops reporting.
    clock.Advance(5000);
    // Passing time alone writes nothing; lines come only from calls to the reporter.
    CHECK(log.Size() == lines.size());
}

TEST_CASE("Progress reporter: the line's percentage, times and text", "[core]")
{
    engine_tests::FakeClock clock;
    qxtest::LogCapture log;
    SECTION("progress 0 after 2 s: time left is a thousand times the time spent")
    {
        ProgressModalWindow progress("Baking GI", true, 0.0f);
        clock.Advance(2000);
        progress.SetProgress(0.0f);
        CHECK(log.Texts(LogLevel::Info) == std::vector<std::string>{"Baking GI [0.0%]. Time spent 2.0. Time left 2000.0. "});
    }
    SECTION("stage 2 of 4 at half of its own work is 62.5%")
    {
        ProgressModalWindow progress("assets loading", false, 1.0f);
        clock.Advance(2000);
        // Stages count from 0: two are done and the third is half done, (2 + 0.5 / 1.0) / 4 =
        // 0.625. A float holds that exactly, so the == below is sound. Time left is 2.0 * 0.375 /
        // 0.625 = 1.2.
        progress.SetProgress(2, 4, 0.5f, 1.0f);
        CHECK(progress.currentStatusPercent == 0.625f);
        CHECK(log.Texts(LogLevel::Info) ==
              std::vector<std::string>{"assets loading [62.5%]. Time spent 2.0. Time left 1.2. "});
    }
    SECTION("a fraction above 1 is logged as it is, with a negative time left")
    {
        ProgressModalWindow progress("Baking GI", true, 0.0f);
        clock.Advance(3000);
        // 3.0 of 2.0 is 1.5, and the same estimate gives 3.0 * (1 - 1.5) / 1.5 = -1.0; nothing is
        // clamped.
        progress.SetProgress(3.0f, 2.0f);
        CHECK(log.Texts(LogLevel::Info) == std::vector<std::string>{"Baking GI [150.0%]. Time spent 3.0. Time left -1.0. "});
    }
    SECTION("the status text ends the line; setting it logs when due")
    {
        ProgressModalWindow progress("Making build", true, 0.0f);
        // Too early for a line, but the fraction is kept: the line that SetText writes later shows
        // 25.0% and 1.5 * 0.75 / 0.25 = 4.5 s left.
        progress.SetProgress(0.25f);
        clock.Advance(1500);
        progress.SetText("Copying assets");
        CHECK(log.Texts(LogLevel::Info) ==
              std::vector<std::string>{"Making build [25.0%]. Time spent 1.5. Time left 4.5. Copying assets"});
        CHECK(progress.currentStatus == "Copying assets");
    }
}
