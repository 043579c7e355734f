// The in-engine test harness: command lines, scratch folders, the engine run and the log handler.

#include "builtin/TestInEngine.h"

#include "core/StringUtils.h"
#include "core/TinyProfiler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

TestsLogHandler testsLogHandler;

bool TestsLogHandler::Init()
{
    RegisterLogHandler(this);
    return true;
}

void TestsLogHandler::Term()
{
    UnregisterLogHandler(this);
}

void TestsLogHandler::Log(LogLevel level, const char* text)
{
    const size_t index = static_cast<size_t>(level);
    if (index >= lastLogs.size())
        return;
    lastLogs[index].push_back({text ? text : "", level});
}

std::vector<const char*> BuildEngineTestArguments(int engineTestArgs)
{
    std::vector<const char*> arguments;
    arguments.push_back(exePathForTests.c_str());
    if (!(engineTestArgs & EngineTestArgs::WithGUI))
        arguments.insert(arguments.end(), {"--setcfg", "headless", "true"});
    if (engineTestArgs & EngineTestArgs::NoSettings)
        arguments.insert(arguments.end(), {"--settings_path", ""});
    if (engineTestArgs & EngineTestArgs::NoConfig)
    {
        arguments.insert(arguments.end(), {"--config_path", ""});
    }
    else
    {
        const bool engineAssets = engineTestArgs & EngineTestArgs::WithEngineAssets;
        const bool testAssets = engineTestArgs & EngineTestArgs::WithAssets;
        const char* file = engineAssets ? (testAssets ? "config_with_engine_assets.yaml" : "config_with_engine_assets_only.yaml")
                                        : (testAssets ? "config_assets.yaml" : "config_no_assets.yaml");
        arguments.insert(arguments.end(), {"--config_path", file});
    }
    arguments.insert(arguments.end(),
                     {"--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"});
    return arguments;
}

bool ResetTestScratchFolders()
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The harness deletes "library" and remakes "scratchAssets" only where it made them: the
    // first time it works in a folder it leaves its marker there. Folders of those names in a
    // folder without the marker belong to someone else (a game's converted assets) and stay.
    if (!fs::exists(fs::symlink_status(kTestScratchMarker, error)))
    {
        for (const char* folder : {"library", "scratchAssets"})
        {
            if (!fs::exists(fs::symlink_status(folder, error)))
                continue;
            // No console logger runs between engines: the line goes to the test's output too.
            const std::string line = FormatString("'%s' in '%s' was not made by the built-in tests: it is left as it is and "
                                                  "no engine starts; run the tests in a folder of their own "
                                                  "(scripts/builtin-tests.sh)",
                                                  folder, fs::current_path(error).c_str());
            LOG_ERROR("%s", line.c_str());
            std::fprintf(stderr, "%s\n", line.c_str());
            return false;
        }
        std::ofstream marker(kTestScratchMarker);
        marker << "The built-in tests delete and remake 'library' and 'scratchAssets' in this folder.\n";
        if (!marker)
        {
            LOG_ERROR("Failed to write '%s': the built-in tests do not start engines here", kTestScratchMarker);
            return false;
        }
    }
    // symlink_status: a "library" that is a link is removed itself, never what it points to.
    if (fs::exists(fs::symlink_status("library", error)))
    {
        fs::remove_all("library", error);
        if (error)
        {
            LOG_ERROR("Failed to remove the 'library' folder: %s", error.message().c_str());
            return false;
        }
    }
    if (fs::exists(fs::symlink_status("scratchAssets", error)))
    {
        fs::remove_all("scratchAssets", error);
        if (error)
        {
            LOG_ERROR("Failed to remove the 'scratchAssets' folder: %s", error.message().c_str());
            return false;
        }
    }
    if (!fs::create_directory("scratchAssets", error) || error)
    {
        LOG_ERROR("Failed to create the 'scratchAssets' folder: %s", error.message().c_str());
        return false;
    }
    return true;
}

bool EngineTestRun::PrepareRun()
{
    TinyProfilerPause();
    const bool foldersReady = ResetTestScratchFolders();
    testsLogHandler.Init();
    return foldersReady;
}

EngineTestRun::~EngineTestRun()
{
    Terminate();
    testsLogHandler.Term();
}

bool EngineTestRun::Initialize(int argc, const char** argv)
{
    if (!m_prepared)
    {
        LOG_ERROR("The engine of this test is not started: its scratch folders could not be prepared");
        return false;
    }
    m_initialized = engine.Initialize(argc, argv);
    return m_initialized;
}

void EngineTestRun::Terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    engine.Terminate();
}
