// The progress reporter: fraction, status text and the rate-limited progress log line.

#include "core/ProgressModalWindow.h"

#include "core/EngineClock.h"
#include "core/Logging.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

namespace
{
constexpr int64_t kPrintIntervalMs = 1000;
constexpr ImGuiModalWindow::Size kWindowSize{750, 120};

int64_t Now()
{
    return static_cast<int64_t>(EngineClock::GetTicks());
}
} // namespace

ProgressModalWindow::ProgressModalWindow(std::string_view inWindowName, bool supportsCancel, float startDelaySeconds)
    : windowName(inWindowName)
{
    // One clock reading serves all three fields, so the start delay and the spent time count from
    // the same instant. Seeding lastPrintTicks with it holds back the first log line for a full
    // interval even when the delay is 0.
    const int64_t now = Now();
    createdTicks = now;
    lastPrintTicks = now;
    startTicks = now + static_cast<int64_t>(startDelaySeconds * 1000.0f);
    window = std::make_unique<ImGuiModalWindow>(windowName, [this, supportsCancel] { Draw(supportsCancel); }, kWindowSize);
}

ProgressModalWindow::~ProgressModalWindow() = default;

void ProgressModalWindow::SetProgress(float fraction)
{
    // The mutex is not recursive, so the other overloads take no lock and forward here, and
    // StartIfDue and PrintToLogIfNeeded rely on their caller holding it.
    const auto lock = window->GetDrawLock();
    currentStatusPercent = fraction;
    StartIfDue();
    PrintToLogIfNeeded();
}

void ProgressModalWindow::SetProgress(float currentProgress, float totalProgress)
{
    // No check for zero: totalProgress must not be 0.
    SetProgress(currentProgress / totalProgress);
}

void ProgressModalWindow::SetProgress(int currentStage, int totalStagesCount, float currentStageProgress,
                                      float totalStageProgress)
{
    // Stages count from 0: stage 2 of 4, itself 1 of 2 done, gives (0.5 + 2) / 4 = 0.625.
    SetProgress((currentStageProgress / totalStageProgress + static_cast<float>(currentStage)) /
                static_cast<float>(totalStagesCount));
}

void ProgressModalWindow::SetText(std::string_view status)
{
    const auto lock = window->GetDrawLock();
    currentStatus.assign(status);
    StartIfDue();
    PrintToLogIfNeeded();
}

void ProgressModalWindow::StartIfDue()
{
    if (Now() > startTicks)
        window->Start();
}

void ProgressModalWindow::Times(int64_t now, float& outSpent, float& outLeft) const
{
    outSpent = static_cast<float>(now - createdTicks) / 1000.0f;
    // Assumes a steady pace: 0.625 done after 2 s leaves 0.375 * 2 / 0.625 = 1.2 s. The floor of
    // 0.001 avoids dividing by zero at fraction 0.
    outLeft = (1.0f - currentStatusPercent) * outSpent / std::max(currentStatusPercent, 0.001f);
}

void ProgressModalWindow::PrintToLogIfNeeded()
{
    const int64_t now = Now();
    // Both limits must have passed: with a 5 s delay the first line comes after 5 s, not after 1
    // s.
    if (now <= lastPrintTicks + kPrintIntervalMs || now <= startTicks)
        return;
    lastPrintTicks = now;
    float spent = 0.0f;
    float left = 0.0f;
    Times(now, spent, left);
    LOG("%s [%.1f%%]. Time spent %.1f. Time left %.1f. %s", windowName.c_str(), currentStatusPercent * 100.0f, spent,
        left, currentStatus.c_str());
}

void ProgressModalWindow::Draw(bool supportsCancel)
{
    // Called under the draw lock by the window's own thread, where a platform has one.
    ImGui::ProgressBar(currentStatusPercent, ImVec2(-FLT_MIN, 0.0f), "");
    ImGui::Text("%s", currentStatus.c_str());
    float spent = 0.0f;
    float left = 0.0f;
    Times(Now(), spent, left);
    ImGui::Text("Time spent: %.1fs. Time left: %.1fs", spent, left);
    // The button is submitted only when supportsCancel is true. The flag stays set, and the
    // operation has to poll IsCancelled to notice it.
    if (supportsCancel && ImGui::Button("Cancel"))
        cancelled = true;
}
