/*
 * Turns a command's file name and frame count into a delayed render call on GlobalScheduler, so
 * the capture is requested only after Handle has returned.
 */
#include "app/MakeScreenshotCmd.h"

#include "app/GlobalScheduler.h"
#include "core/Logging.h"

#include <gfx/gfx.h>

#include <climits>
#include <cstdlib>

int MakeScreenshotCmd::ReadDelay(std::string_view text)
{
    const std::string copy(text);
    const long value = std::strtol(copy.c_str(), nullptr, 10);
    // Where long is wider than int, 3000000000 becomes INT_MAX here instead of being cut down by
    // the cast.
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

bool MakeScreenshotCmd::Handle(std::string_view, const std::vector<std::string_view>& args)
{
    if (args.size() < 2)
        return true;
    // The arguments are views, so the delayed call carries its own string.
    std::string file(args[0]);
    const int delay = ReadDelay(args[1]);
    GlobalScheduler* scheduler = GlobalScheduler::Get();
    if (!scheduler)
    {
        LOG_ERROR("'make_screenshot' command: no scheduler to wait %d frames", delay);
        return false;
    }
    scheduler->CallRenderDelayed(delay, [file = std::move(file)]() { gfx::requestScreenShot(gfx::FrameBufferHandle{}, file.c_str()); });
    return true;
}
