// Command-line commands: splitting, dispatch and the built-in "quit".

#include "app/Cmd.h"

#include "app/Engine.h"
#include "app/GlobalScheduler.h"
#include "core/Logging.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string>
#include <xxhash.h>

static SystemRegistrator<Cmd> cmdRegistrator("Cmd");

REFLECT_BEGIN(Cmd)
REFLECT_END()

namespace
{
// True when the item names a command: at least two characters and its first "--" at the start.
bool StartsCommand(std::string_view item)
{
    return item.size() >= 2 && item.find("--") == 0;
}

// The item read as a base-10 integer the way strtol reads it: leading white space and a sign
// allowed, reading stops at the first other character, no digits gives 0; clamped to int.
int ReadFrameCount(std::string_view item)
{
    const std::string text(item);
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void QuitNow()
{
    if (Engine* engine = Engine::Get())
        engine->Quit();
}

// Options the configuration reads (their values count as their arguments here).
constexpr std::string_view kConfigOptions[] = {"config_path", "settings_path", "setcfg"};
// The built-in test runner's option, which starts it only as the first argument (its other
// options start it from anywhere, so they never reach the engine).
constexpr std::string_view kRunTestsOption = "run-all-tests";

template <size_t N>
bool IsOneOf(std::string_view name, const std::string_view (&names)[N])
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}
} // namespace

void Cmd::AddHandler(std::string_view name, std::shared_ptr<Handler> handler)
{
    handlers.insert_or_assign(name, std::move(handler));
}

void Cmd::ProcessCommands(int argc, const char** argv)
{
    std::vector<std::string_view> items;
    items.reserve(argc > 0 ? static_cast<size_t>(argc) : 0);
    for (int i = 0; i < argc; ++i)
        items.emplace_back(argv[i] ? argv[i] : "");

    std::vector<int> starts;
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        if (StartsCommand(items[static_cast<size_t>(i)]))
            starts.push_back(i);

    // Every name is checked before anything runs: a misspelt command must not leave the
    // others half done, nor the engine running on without it.
    bool allKnown = true;
    for (const int start : starts)
    {
        const std::string_view item = items[static_cast<size_t>(start)];
        const std::string_view name = item.substr(2);
        if (name == "quit" || handlers.contains(name) || IsOneOf(name, kConfigOptions))
            continue;
        if (name == kRunTestsOption)
        {
            LOG_WARNING("'--run-all-tests' starts the built-in tests only as the first argument; ignored");
            continue;
        }
        LOG_ERROR("Unknown command '%.*s'; the known ones are %s", static_cast<int>(item.size()), item.data(), KnownNames().c_str());
        allKnown = false;
    }
    if (!allKnown)
    {
        Engine::SetReturnCode(1);
        QuitNow();
        return;
    }

    for (size_t i = 0; i < starts.size(); ++i)
    {
        const int last = i + 1 < starts.size() ? starts[i + 1] - 1 : static_cast<int>(items.size()) - 1;
        ExecuteCommands(starts[i], last, items);
    }
}

std::string Cmd::KnownNames() const
{
    std::vector<std::string_view> commands = {"quit"};
    for (const auto& [name, handler] : handlers)
        if (handler)
            commands.push_back(name);
    std::sort(commands.begin(), commands.end());
    std::string text;
    for (const std::string_view command : commands)
    {
        text += text.empty() ? "--" : ", --";
        text += command;
    }
    text += "; options";
    for (const std::string_view option : kConfigOptions)
    {
        text += option == kConfigOptions[0] ? " --" : ", --";
        text += option;
    }
    return text;
}

void Cmd::ExecuteCommands(int first, int last, const std::vector<std::string_view>& items)
{
    if (first < 0 || static_cast<size_t>(first) >= items.size() || items[static_cast<size_t>(first)].size() < 2)
        return;
    last = std::min(last, static_cast<int>(items.size()) - 1);

    const std::string_view name = items[static_cast<size_t>(first)].substr(2);
    std::vector<std::string_view> args;
    for (int i = first + 1; i <= last; ++i)
        args.push_back(items[static_cast<size_t>(i)]);

    if (name == "quit")
    {
        const int frames = args.empty() ? 0 : ReadFrameCount(args[0]);
        if (frames <= 0)
        {
            QuitNow();
            return;
        }
        if (GlobalScheduler* scheduler = GlobalScheduler::Get())
            scheduler->CallRenderDelayed(frames, &QuitNow);
        else
        {
            LOG_ERROR("'quit' command: no scheduler to wait %d frames, quitting now", frames);
            QuitNow();
        }
        return;
    }

    const auto it = handlers.find(name);
    if (it == handlers.end() || !it->second)
        return;
    // The map may change while the handler runs; keep it alive for the call.
    const std::shared_ptr<Handler> handler = it->second;
    if (!handler->Handle(name, args))
        Engine::SetReturnCode(1);
}
