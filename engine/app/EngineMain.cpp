// The test hand-off and the restart loop.

#include "app/EngineMain.h"

#include "app/Engine.h"
#include "core/Logging.h"

#include <cstring>
#include <vector>

// Chooses between the test runner and the engine, then repeats whole engine runs while
// needToStartEngine is set. The flag and the exit code are globals that outlast each Engine: code
// inside a run sets them and the loop reads them after Terminate.
bool needToStartEngine = true;
int quorvexReturnCode = 0;
std::string exePathForTests;

namespace
{
TestRunnerFunction g_testRunner = nullptr;

bool Equals(const char* argument, const char* option)
{
    return argument && std::strcmp(argument, option) == 0;
}
} // namespace

void SetTestRunner(TestRunnerFunction runner)
{
    g_testRunner = runner;
}

bool TryRunTests(int argc, const char** argv, int& outResult)
{
    outResult = 0;
    if (argc < 2 || !argv)
        return false;

    bool foundOption = false;
    for (int i = 1; i < argc; ++i)
    {
        if (Equals(argv[i], "--break") || Equals(argv[i], "--list-tests") || Equals(argv[i], "--list-reporters"))
            foundOption = true;
    }

    // A copy, so that blanking the option below leaves the caller's argv unchanged.
    std::vector<const char*> arguments(argv, argv + argc);
    if (Equals(arguments[1], "--run-all-tests"))
        arguments[1] = ""; // the runner does not know the option
    else if (!foundOption)
        return false;

    exePathForTests = argv[0] ? argv[0] : "";

    if (!g_testRunner)
    {
        LOG_ERROR("No built-in test runner in this program");
        outResult = -1;
        return true;
    }
    outResult = g_testRunner(argc, arguments.data());
    return true;
}

int EngineMain(int argc, const char** argv)
{
    int testResult = 0;
    if (TryRunTests(argc, argv, testResult))
        return testResult;

    // Every call starts with one pass, also a later call in the same process.
    needToStartEngine = true;
    while (needToStartEngine)
    {
        quorvexReturnCode = 0;
        needToStartEngine = false;
        Engine engine;
        // A failed start-up ends the loop with -1, whatever quorvexReturnCode holds and even if a
        // restart was requested.
        if (!engine.Initialize(argc, argv))
            return -1;
        // Runs no frame when Initialize already left a quit pending, as an unknown command does;
        // the 1 set there is then returned below.
        engine.MainLoop();
        engine.Terminate();
    }
    return quorvexReturnCode;
}
