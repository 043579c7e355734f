#pragma once
// Cmd: one-shot commands given on the command line, each written as two dashes and its name
// followed by its arguments ("--quit 3", "--compress in out"). Systems register a handler
// under a name in their Init; at the end of start-up the engine splits the command line into
// commands and runs each, in order, with its arguments. "quit" is built in.
//
// A command that fails makes the process exit with 1. A name that is neither a command nor an
// option of the configuration (a misspelt "--quitt") is reported with the known names, and
// the run ends with 1 before any command runs.

#include "core/System.h"
#include "core/TextHash.h"

#include <memory>
#include <string>
#include <string_view>
#include <tsl/robin_map.h>
#include <vector>

class Cmd : public System<Cmd>
{
    REFLECTED_CLASS(Cmd)

public:
    /// A command-line command.
    class Handler
    {
    public:
        virtual ~Handler() = default;
        /// Runs the command name (without the dashes) with the arguments that followed it;
        /// false when it failed (it has logged why).
        virtual bool Handle(std::string_view name, const std::vector<std::string_view>& args) = 0;
    };

    /// Registers handler under name (which must outlive the system: a literal); a second
    /// registration under the same name replaces the first.
    void AddHandler(std::string_view name, std::shared_ptr<Handler> handler);
    /// Splits the command line into commands and runs them in order; with an unknown name
    /// among them it runs none and quits with exit code 1.
    void ProcessCommands(int argc, const char** argv);
    /// Runs the command named by items[first] with items[first + 1 .. last] as its arguments;
    /// a failed command sets the exit code 1.
    void ExecuteCommands(int first, int last, const std::vector<std::string_view>& items);
    /// The names the command line may hold: the commands, then the configuration's options.
    std::string KnownNames() const;

    using NameHash = qx::TextKeyHash;

    tsl::robin_map<std::string_view, std::shared_ptr<Handler>, NameHash> handlers;
};
