// Entry of quorvex_tests. A filter that matches no case exits with code 4, which CTest
// reports as skipped rather than passed: a subsystem whose tests are not written yet is
// not a failure, and a mistyped tag does not pass silently.
#define CATCH_CONFIG_RUNNER
#include <catch2/catch.hpp>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr int kSkipped = 4;

// "--expect-no-match": succeed only when the filter selects no test case. CTest uses it
// to check that every case carries a tag that one of its entries runs.
bool TakeExpectNoMatch(int& argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--expect-no-match") == 0)
        {
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    }
    return false;
}
} // namespace

int main(int argc, char* argv[])
{
    const bool expectNoMatch = TakeExpectNoMatch(argc, argv);

    Catch::Session session;
    if (int rc = session.applyCommandLine(argc, argv); rc != 0)
        return rc;

    Catch::Config& config = session.config();
    const bool listing = config.listTests() || config.listTags() || config.listReporters() || config.listTestNamesOnly();
    if (listing)
        return session.run();

    const std::vector<Catch::TestCase> matched = Catch::filterTests(Catch::getAllTestCasesSorted(config), config.testSpec(), config);
    if (expectNoMatch)
    {
        for (const Catch::TestCase& test : matched)
            std::printf("Test case without a registered tag: \"%s\" %s\n", test.name.c_str(), test.tagsAsString().c_str());
        return matched.empty() ? 0 : 1;
    }
    if (matched.empty())
    {
        std::printf("No test case matches the filter: skipped.\n");
        return kSkipped;
    }
    // Catch gives the number of failed assertions; four of them must not read as "skipped".
    return session.run() == 0 ? 0 : 1;
}
