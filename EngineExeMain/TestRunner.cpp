// The Catch2 implementation of the executable and its session.

#define CATCH_CONFIG_RUNNER
#include <catch2/catch.hpp>

#include "TestRunner.h"

#include "builtin/BuiltInTests.h"
#include "builtin/JsonBenchmarkReporter.h"

#include <cstring>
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
    const int result = session.run();
    // A listing answers with its item count (clamped below 255); 255 itself is an error.
    if (IsListing(session.configData()) && result > 0 && result < 255)
        return 0;
    return result;
}
