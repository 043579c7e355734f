#pragma once
// Cmd: one-shot commands given on the command line, each written as two dashes and its name
// followed by its arguments ("--quit 3", "--compress in out"). Systems register a handler
// under a name in their Init; at the end of start-up the engine splits the command line into
// commands and runs each, in order, with its arguments. "quit" is built in.

#include "core/System.h"
#include "core/TextHash.h"

#include <memory>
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
        /// Runs the command name (without the dashes) with the arguments that followed it.
        virtual void Handle(std::string_view name, const std::vector<std::string_view>& args) = 0;
    };

    /// Registers handler under name (which must outlive the system: a literal); a second
    /// registration under the same name replaces the first.
    void AddHandler(std::string_view name, std::shared_ptr<Handler> handler);
    /// Splits the command line into commands and runs them in order.
    void ProcessCommands(int argc, const char** argv);
    /// Runs the command named by items[first] with items[first + 1 .. last] as its arguments.
    void ExecuteCommands(int first, int last, const std::vector<std::string_view>& items);

    using NameHash = qx::TextKeyHash;

    tsl::robin_map<std::string_view, std::shared_ptr<Handler>, NameHash> handlers;
};
