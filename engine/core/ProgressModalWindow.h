#pragma once
// ProgressModalWindow: the progress reporter of a long operation on the main thread (asset
// loading, making a build, the lighting bake). The operation creates one, feeds it a
// completion fraction and a status text as it goes and destroys it when done. After a start
// delay, and at most once a second, a setter call writes one progress line to the log:
//
//     "assets loading [62.5%]. Time spent 2.0. Time left 1.2. Loading asset [3/4] a.asset"
//
// so short operations stay silent. The reporter owns an ImGuiModalWindow, which no platform
// here supports: no window is shown and the operation is never cancelled. Time is read from
// EngineClock's wall clock in milliseconds.

#include "core/ImGuiModalWindow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class ProgressModalWindow
{
public:
    /// Starts the clock of the operation windowName; nothing is shown or logged yet.
    ProgressModalWindow(std::string_view inWindowName, bool supportsCancel, float startDelaySeconds);
    ~ProgressModalWindow();
    ProgressModalWindow(const ProgressModalWindow&) = delete;
    ProgressModalWindow& operator=(const ProgressModalWindow&) = delete;

    /// Sets the completion fraction (1 is done; not clamped) and logs when it is time.
    void SetProgress(float fraction);
    /// Sets the fraction currentProgress / totalProgress.
    void SetProgress(float currentProgress, float totalProgress);
    /// Stage currentStage of totalStagesCount, itself done by currentStageProgress / totalStageProgress.
    void SetProgress(int currentStage, int totalStagesCount, float currentStageProgress, float totalStageProgress);
    /// Sets the status text and logs when it is time.
    void SetText(std::string_view status);
    /// True once the window's "Cancel" was pressed.
    bool IsCancelled() const { return cancelled; }

    std::unique_ptr<ImGuiModalWindow> window;
    float currentStatusPercent = 0.0f;
    std::string currentStatus;
    std::string windowName;
    bool cancelled = false;
    /// Wall-clock milliseconds: the end of the start delay, the creation, the last log line.
    int64_t startTicks = 0;
    int64_t createdTicks = 0;
    int64_t lastPrintTicks = 0;

private:
    void StartIfDue();
    void PrintToLogIfNeeded();
    void Draw(bool supportsCancel);
    /// Seconds since creation and the estimate of the seconds left at now.
    void Times(int64_t now, float& outSpent, float& outLeft) const;
};
