#pragma once
// MakeScreenshotCmd: the command "make_screenshot <file> <frames>" asks the device, after the
// given number of render frames, for a screenshot of the back buffer; the render backend
// writes <file>.png when the pixels arrive.

#include "app/Cmd.h"

#include <string>

class MakeScreenshotCmd final : public Cmd::Handler
{
public:
    bool Handle(std::string_view name, const std::vector<std::string_view>& args) override;
    /// The delay argument: its leading decimal digits (strtol), 0 without any.
    static int ReadDelay(std::string_view text);
};
