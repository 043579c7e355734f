#pragma once
// LoadingQueueInfoHelper: the progress of one loading pass of the asset database, kept on
// the stack of the pass while it runs. It counts the files taken, the requests left and the
// progress an importer reports within its file, composes the status text and reports both to
// its progress reporter ("assets loading"), which logs the progress of a pass that runs longer
// than a second.

#include "core/ProgressModalWindow.h"

#include <string>
#include <string_view>

class LoadingQueueInfoHelper
{
public:
    /// Counts one more file and names it.
    void SetProcessing(std::string_view name);
    /// Sets the number of requests still queued.
    void SetQueueLeft(int count);
    /// Sets the importer's status line (empty for none).
    void SetLoadingStatus(std::string_view status);
    /// Sets the progress within the current file.
    void SetLoadingProgress(float current, float total);
    /// Recomposes the status text from the counters.
    void UpdateStatus();

    /// "Loading asset [n/m] name", with ":\n" and the status line when there is one.
    const std::string& GetStatusText() const { return statusText; }

    int countProcessed = 0;
    int countLeft = 0;
    float assetProgressCurrent = 0.0f;
    float assetProgressTotal = 0.0f;
    std::string assetName;
    std::string assetStatus;
    /// The title of the progress reporter.
    static constexpr const char* windowTitle = "assets loading";
    /// Seconds a pass runs before the reporter logs.
    static constexpr float windowStartDelay = 1.0f;
    /// Stage n - 1 of the files counted so far, at the importer's progress within it.
    ProgressModalWindow modalWindow{windowTitle, false, windowStartDelay};

private:
    std::string statusText;
};
