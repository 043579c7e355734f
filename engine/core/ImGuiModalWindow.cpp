// The modal window of long operations: a name, a body and a lock, never shown here.

#include "core/ImGuiModalWindow.h"

#include <utility>

ImGuiModalWindow::ImGuiModalWindow(std::string_view inWindowName, std::function<void()> inDrawFunction, Size inSize)
    : drawFunction(std::move(inDrawFunction))
    , windowName(inWindowName)
    , size(inSize)
{
}

ImGuiModalWindow::~ImGuiModalWindow()
{
    Stop();
}

void ImGuiModalWindow::Start()
{
    if (!IsSupported() || m_running)
        return;
    m_running = true;
}

void ImGuiModalWindow::Stop()
{
    if (!m_running)
        return;
    m_running = false;
}
