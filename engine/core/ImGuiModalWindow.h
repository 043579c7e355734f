#pragma once
// ImGuiModalWindow: the editor's modal window for a long main-thread operation, a body drawn
// by a function under a lock of its own. No platform of this engine supports such a separate
// window, so Start and Stop do nothing and the body is never drawn: what its owner (the
// progress reporter) shows of an operation are its log lines. The lock stays, so the owner's
// fields are kept consistent the way a drawing thread would need.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class ImGuiModalWindow
{
public:
    static constexpr int standardWidth = 500;
    static constexpr int standardHeight = 120;

    /// A size in pixels (core comes before the math types).
    struct Size
    {
        int x = standardWidth;
        int y = standardHeight;
    };

    /// Keeps the name, the body and the size; starts nothing.
    ImGuiModalWindow(std::string_view inWindowName, std::function<void()> inDrawFunction, Size inSize);
    /// Stops the window first.
    ~ImGuiModalWindow();
    ImGuiModalWindow(const ImGuiModalWindow&) = delete;
    ImGuiModalWindow& operator=(const ImGuiModalWindow&) = delete;

    /// False on every platform this engine runs on.
    static bool IsSupported() { return false; }
    /// Shows the window; nothing unless IsSupported.
    void Start();
    /// Closes the window; nothing unless it runs.
    void Stop();
    /// Holds the draw lock until the returned object ends.
    [[nodiscard]] std::unique_lock<std::mutex> GetDrawLock() { return std::unique_lock<std::mutex>(mutex); }

    std::function<void()> drawFunction;
    std::mutex mutex;
    std::string windowName;
    Size size;

private:
    bool m_running = false;
};
