// Entry of quorvex_tests. A filter that matches no case exits with code 4, which CTest
// reports as skipped rather than passed: a subsystem whose tests are not written yet is
// not a failure, and a mistyped tag does not pass silently.
#define CATCH_CONFIG_RUNNER
#include <catch2/catch.hpp>

#include <cstdio>

int main(int argc, char* argv[])
{
    Catch::Session session;
    if (int rc = session.applyCommandLine(argc, argv); rc != 0)
        return rc;

    Catch::Config& config = session.config();
    const bool listing = config.listTests() || config.listTags() || config.listReporters() || config.listTestNamesOnly();
    if (!listing && Catch::filterTests(Catch::getAllTestCasesSorted(config), config.testSpec(), config).empty())
    {
        std::printf("No test case matches the filter: skipped.\n");
        return 4;
    }
    return session.run();
}
