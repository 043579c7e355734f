#pragma once
// Editor: the engine's editor. For now this header only carries the editor's static runners of
// external programs, so that code written against the editor can start tools without an editor
// instance; the editor system itself is declared in this header later. Importers and other
// engine code call ExternalProgram directly and never include this header.

#include "ExternalProgram.h"

#include <string>
#include <string_view>
#include <vector>

class Editor
{
public:
    /// Runs app with args (each passed as one argument), waits for it, logs its output and
    /// returns true when it ended with exit status 0.
    static bool CallApp(std::string_view app, std::vector<std::string> args)
    {
        return ExternalProgram::CallApp(app, args);
    }

    /// Starts app with args detached, without waiting for it; true when it was started.
    static bool CallBackgroundApp(std::string_view app, std::vector<std::string> args)
    {
        return ExternalProgram::CallBackgroundApp(app, args);
    }
};
