// The step list of the built-in tests and its hand-over to Catch2.

#include "builtin/BuiltInTests.h"

#include <catch2/catch.hpp>

#include <algorithm>

namespace qx::builtin_tests
{
namespace
{
bool g_handedOver = false;
bool g_benchmarksSkipped = false;
} // namespace

std::vector<Step>& AllSteps()
{
    // Made on first use: static initialisers of other files append to it.
    static std::vector<Step> steps;
    return steps;
}

std::vector<Step> PlanHandOver(std::vector<Step> steps)
{
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.number < b.number; });
    std::erase_if(steps, [](const Step& step) { return !step.function; });
    return steps;
}

bool BenchmarksSkipped()
{
    return g_benchmarksSkipped;
}

StepRegistrar::StepRegistrar(int32_t number, StepKind kind, const char* name, const char* tags, void (*function)(),
                             const char* file, uint32_t line)
{
    AllSteps().push_back({number, kind, name ? name : "", tags ? tags : "", function, file ? file : "", line});
}

HandOverResult HandStepsToCatch(bool skipBenchmarks)
{
    HandOverResult result;
    if (g_handedOver)
        return result;
    g_handedOver = true;
    // Benchmark cases stay registered when skipped: they still do their set-up and checks.
    g_benchmarksSkipped = skipBenchmarks;

    for (const Step& step : PlanHandOver(AllSteps()))
    {
        if (step.kind == StepKind::Action)
        {
            step.function();
            ++result.actions;
            continue;
        }
        // Registered as a free function: the class name is empty. AutoReg records a refused
        // case as a start-up error, which the session then reports instead of running.
        Catch::AutoReg registration(Catch::makeTestInvoker(step.function),
                                    Catch::SourceLineInfo(step.file, static_cast<std::size_t>(step.line)),
                                    Catch::StringRef(""), Catch::NameAndTags{step.name, step.tags});
        ++result.testCases;
    }
    return result;
}
} // namespace qx::builtin_tests
