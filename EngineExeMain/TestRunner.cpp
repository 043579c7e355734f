// The Catch2 implementation of the executable and its session.

#define CATCH_CONFIG_RUNNER
#include <catch2/catch.hpp>

#include "TestRunner.h"

#include "builtin/BuiltInTests.h"
#include "builtin/JsonBenchmarkReporter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace
{
constexpr const char* skipBenchmarksOption = "--skip-benchmarks";

/// True when Catch2 only lists something; its v2 session then answers with the number of
/// listed items instead of success.
bool IsListing(const Catch::ConfigData& data)
{
    return data.listTests || data.listTestNamesOnly || data.listTags || data.listReporters;
}

// The engines of the test cases read these from the working folder.
constexpr const char* harnessConfigurations[] = {"config_no_assets.yaml", "config_with_engine_assets_only.yaml",
                                                 "config_assets.yaml", "config_with_engine_assets.yaml"};

/// The first configuration file of the harness that the working folder lacks, or null.
const char* MissingHarnessConfiguration()
{
    std::error_code error;
    for (const char* file : harnessConfigurations)
        if (!std::filesystem::is_regular_file(file, error))
            return file;
    return nullptr;
}
} // namespace

int RunBuiltInTests(int argc, const char** argv)
{
    // "--skip-benchmarks" is recorded for the benchmark cases and taken off before Catch2 parses.
    bool skipBenchmarks = false;
    std::vector<const char*> arguments;
    for (int i = 0; i < argc; ++i)
    {
        if (i > 0 && argv[i] && std::strcmp(argv[i], skipBenchmarksOption) == 0)
            skipBenchmarks = true;
        else
            arguments.push_back(argv[i] ? argv[i] : "");
    }
    if (arguments.empty())
        arguments.push_back("");

    RegisterJsonBenchmarkReporter();
    qx::builtin_tests::HandStepsToCatch(skipBenchmarks);

    Catch::Session session;
    if (!Catch::getRegistryHub().getStartupExceptionRegistry().getExceptions().empty())
        return 1;

    // Shown by "--help"; the value itself was read above.
    bool skipBenchmarksShown = skipBenchmarks;
    session.cli(session.cli() | Catch::clara::Opt(skipBenchmarksShown)[skipBenchmarksOption](
                                    "run the benchmark cases' set-up and checks without timing anything"));

    const int parseResult = session.applyCommandLine(static_cast<int>(arguments.size()), arguments.data());
    if (parseResult != 0)
        return parseResult;
    // Test cases run only in a folder made for them: elsewhere (a game's folder) they would
    // find none of their files and clear folders that are not theirs.
    const Catch::ConfigData& data = session.configData();
    if (!IsListing(data) && !data.showHelp)
    {
        if (const char* missing = MissingHarnessConfiguration())
        {
            std::error_code error;
            std::fprintf(stderr,
                         "The built-in tests run in a folder that holds their configuration files, and '%s' has no '%s': "
                         "run them with scripts/builtin-tests.sh\n",
                         std::filesystem::current_path(error).c_str(), missing);
            return 1;
        }
    }
    const int result = session.run();
    // A listing answers with its item count (clamped below 255); 255 itself is an error.
    if (IsListing(session.configData()) && result > 0 && result < 255)
        return 0;
    return result;
}
