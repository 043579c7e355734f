// Command-line commands: how the command line splits into commands and arguments, handler
// replacement, the forms of "quit", and the file commands "compress" and "decompress".

#include <catch2/catch.hpp>

#include "EngineTestSupport.h"

#include "app/Cmd.h"
#include "app/EngineMain.h"
#include "scene/Time.h"

#include <string>
#include <vector>

using namespace engine_tests;

namespace
{
/// Records every command it is given as "name(arg,arg)".
class RecordingHandler : public Cmd::Handler
{
public:
    // Copies the name and the arguments into strings of its own, since the views refer to the
    // caller's command line. Returning false for "fails" alone gives the tests a command that
    // runs, is recorded and still counts as failed.
    bool Handle(std::string_view name, const std::vector<std::string_view>& args) override
    {
        std::string call = std::string(name) + "(";
        // The comma goes before every argument except the first, so {in, out} gives
        // "decompress(in,out)" and an empty list gives "foo()".
        for (size_t i = 0; i < args.size(); ++i)
            call += (i ? "," : "") + std::string(args[i]);
        calls.push_back(call + ")");
        return name != "fails";
    }
    std::vector<std::string> calls;
};

// Registers one fresh recorder under all five names, runs argv and returns what that recorder saw.
// Handlers the caller added under other names stay in place and keep their own records, so their
// calls are missing from the result.
std::vector<std::string> Process(Cmd& cmd, std::vector<const char*> argv)
{
    auto handler = std::make_shared<RecordingHandler>();
    // "compress" and "decompress" reach the recorder here, so no file is touched. A command used
    // by a case must be listed here or added to cmd beforehand.
    for (const char* name : {"foo", "decompress", "compress", "x", "b"})
        cmd.AddHandler(name, handler);
    cmd.ProcessCommands(static_cast<int>(argv.size()), argv.data());
    return handler->calls;
}
} // namespace

TEST_CASE("The command line splits at every item that begins with two dashes", "[engine]")
{
    struct Case
    {
        // Item 0 is the program path, which is never a command.
        std::vector<const char*> argv;
        std::vector<std::string> calls;
    };
    // In the first row "scene=x" stands before any command and belongs to none. "--foo" is
    // followed at once by another command, so it gets an empty argument list.
    const Case cases[] = {
        {{"exe", "scene=x", "--foo", "--decompress", "in", "out"}, {"foo()", "decompress(in,out)"}},
        // "a--b", "-x" and "-" start nothing: they are arguments of the command before them.
        {{"exe", "--compress", "a--b", "-x", "-", "c"}, {"compress(a--b,-x,-,c)"}},
        {{"exe", "a--b", "-x", "--x"}, {"x()"}},
        {{"exe", "key=value"}, {}},
        // The configuration's options are known names; their values are their arguments.
        {{"exe", "--setcfg", "a", "b", "--b", "2", "3", "--config_path", "c.yaml"}, {"b(2,3)"}},
        {{"exe"}, {}},
    };
    for (const Case& c : cases)
    {
        Cmd cmd;
        CAPTURE(c.argv.size());
        CHECK(Process(cmd, c.argv) == c.calls);
    }
}

TEST_CASE("An unknown command name runs no command and ends the run with exit code 1", "[engine]")
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string unknown; // empty: every name is known
    };
    // Names are case-sensitive, so "--Quit" is unknown, and a bare "--" counts as a command with
    // an empty name. Two rows put a known command before the unknown one, to show that the known
    // one does not run either.
    const Case cases[] = {
        {{"--quitt"}, "--quitt"},
        {{"--compress", "a", "b", "--Quit"}, "--Quit"},
        {{"--", "x"}, "--"},
        {{"--quit", "3", "--unknown", "1"}, "--unknown"},
        // A test option out of its place is only pointed out.
        {{"--run-all-tests", "--quit", "2"}, ""},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.arguments);
        ScratchWorkingFolder folder("cmd-unknown");
        // Must exist before Initialize, because the messages checked below are logged during
        // start-up.
        qxtest::LogCapture log;
        EngineRun run(c.arguments);
        REQUIRE(run.Initialize());
        if (c.unknown.empty())
        {
            // "--quit 2" was accepted but waits for two render frames, and no frame has been
            // ticked yet.
            CHECK_FALSE(run.engine->IsQuitPending());
            CHECK(log.Count(LogLevel::Warning, "'--run-all-tests' starts the built-in tests only as the first argument") == 1);
            CHECK(quorvexReturnCode == 0);
        }
        else
        {
            // The engine quits before its first frame, and "compress" never ran.
            CHECK(run.engine->IsQuitPending());
            CHECK(log.CountExact("Unknown command '" + c.unknown +
                                 "'; the known ones are --compress, --convert_texture, --decompress, --make_data, --make_screenshot, --quit; "
                                 "options --config_path, --settings_path, --setcfg") == 1);
            // "compress" would have complained about its input "a", which is not written by this
            // test. No such line means the names are checked before the first command runs.
            CHECK(log.Count(LogLevel::Error, "'compress' command input file") == 0);
            CHECK(quorvexReturnCode == 1);
        }
        run.Terminate();
        // The exit code is a process-wide global, so a 1 left here would leak into the next case
        // and into later tests.
        quorvexReturnCode = 0;
    }
}

TEST_CASE("A command that fails sets exit code 1; the others still run", "[engine]")
{
    Cmd cmd;
    quorvexReturnCode = 0;
    CHECK(Process(cmd, {"exe", "--foo"}).size() == 1);
    CHECK(quorvexReturnCode == 0);
    auto failing = std::make_shared<RecordingHandler>();
    cmd.AddHandler("fails", failing);
    // Process adds its recorder under "foo" while "fails" keeps the failing one, so the returned
    // list holds only the call that came after the failure.
    CHECK(Process(cmd, {"exe", "--fails", "1", "--foo"}) == std::vector<std::string>{"foo()"});
    CHECK(failing->calls == std::vector<std::string>{"fails(1)"});
    CHECK(quorvexReturnCode == 1);
    quorvexReturnCode = 0;
}

TEST_CASE("A second handler under the same name replaces the first", "[engine]")
{
    Cmd cmd;
    auto first = std::make_shared<RecordingHandler>();
    auto second = std::make_shared<RecordingHandler>();
    cmd.AddHandler("job", first);
    cmd.AddHandler("job", second);
    const char* argv[] = {"exe", "--job", "1"};
    cmd.ProcessCommands(3, argv);
    CHECK(first->calls.empty());
    CHECK(second->calls == std::vector<std::string>{"job(1)"});
    // Names are exact: no other case matches.
    const char* other[] = {"exe", "--Job", "--jo"};
    cmd.ProcessCommands(3, other);
    CHECK(second->calls.size() == 1);
}

TEST_CASE("quit without a positive frame count quits at once, with one after that many render frames", "[engine]")
{
    struct Case
    {
        std::vector<std::string> arguments;
        int framesBeforeQuit; // 0: already quitting when start-up ends
    };
    // The count is read leniently: " +2x" gives 2, and the extra "9" is ignored. Text without a
    // number, zero and negative values all mean quitting at once.
    const Case cases[] = {
        {{"--quit"}, 0},      {{"--quit", "0"}, 0}, {{"--quit", "-5"}, 0}, {{"--quit", "abc"}, 0},
        {{"--quit", "3"}, 3}, {{"--quit", " +2x", "9"}, 2},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.arguments);
        ScratchWorkingFolder folder("cmd-quit");
        EngineRun run(c.arguments);
        REQUIRE(run.Initialize());
        int frames = 0;
        // The limit of 10 ends the loop if the quit never comes; frames is then 10 and matches no
        // case.
        while (!run.engine->IsQuitPending() && frames < 10)
        {
            run.Tick();
            ++frames;
        }
        CHECK(frames == c.framesBeforeQuit);
        // Every case expects its own count from zero, so the frame counter has to start again with
        // each engine run.
        CHECK(Time::renderFramesCount() == static_cast<uint64_t>(c.framesBeforeQuit));
        run.Terminate();
    }
}

TEST_CASE("compress and decompress round-trip files, also with spaces in their paths", "[engine]")
{
    ScratchWorkingFolder folder("cmd-compress");
    std::string original;
    // The lines repeat after every 97, which makes the text easy to compress, so the size check
    // below is meaningful.
    for (int i = 0; i < 5000; ++i)
        original += "chunk " + std::to_string(i % 97) + "\n";
    folder.WriteFile("in put.bin", original);
    folder.WriteFile("kept.bin", "existing output");

    qxtest::LogCapture log;
    {
        // Four commands share one line, and the third fails on its missing input. The last still
        // has to run, which the pending quit shows. The inner scope destroys this engine before
        // the second run creates another.
        EngineRun run({"--compress", "in put.bin", "packed file.lz4", "--decompress", "packed file.lz4",
                       "out put.bin", "--compress", "missing.bin", "kept.bin", "--quit"});
        REQUIRE(run.Initialize());
        CHECK(run.engine->IsQuitPending());
        run.Terminate();
    }
    CHECK(folder.ReadFile("out put.bin") == original);
    CHECK(folder.ReadFile("packed file.lz4").size() < original.size());
    CHECK(log.CountExact("'compress' success") == 1);
    CHECK(log.CountExact("'decompress' success") == 1);
    // A missing input leaves an existing output as it was.
    CHECK(log.CountExact("'compress' command input file 'missing.bin' not found") == 1);
    CHECK(folder.ReadFile("kept.bin") == "existing output");
    // The 1 comes from the missing input alone; the commands that succeed around it do not set the
    // code back to 0.
    CHECK(quorvexReturnCode == 1);
    quorvexReturnCode = 0;

    // "--quit" begins a new command, so "compress" is left with no arguments at all.
    EngineRun tooFew({"--compress", "--quit"});
    REQUIRE(tooFew.Initialize());
    CHECK(log.CountExact("'compress' command expected at least 2 arguments (got 0)") == 1);
    CHECK(quorvexReturnCode == 1);
    tooFew.Terminate();
    quorvexReturnCode = 0;
}
