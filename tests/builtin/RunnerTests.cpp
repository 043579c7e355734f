// The built-in runner's pieces that need no engine: the step list and its hand-over plan,
// and the JSON benchmark reporter with its registration.
#include "builtin/BuiltInTests.h"
#include "builtin/JsonBenchmarkReporter.h"

#include <catch2/catch.hpp>
#include <nlohmann/json.hpp>

#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using qx::builtin_tests::Step;
using qx::builtin_tests::StepKind;

namespace
{
void StepA() {}
void StepB() {}

std::vector<std::string> Names(const std::vector<Step>& steps)
{
    std::vector<std::string> names;
    for (const Step& step : steps)
        names.push_back(step.kind == StepKind::Action ? std::string("action ") + std::to_string(step.number) : step.name);
    return names;
}

/// A benchmark's statistics as Catch2 hands them to reporters.
Catch::BenchmarkStats<> Stats(const std::string& name, double meanNs)
{
    using Duration = Catch::Benchmark::FloatDuration<Catch::Benchmark::default_clock>;
    Catch::BenchmarkStats<> stats{};
    stats.info.name = name;
    stats.mean.point = Duration(meanNs);
    stats.mean.lower_bound = Duration(meanNs);
    stats.mean.upper_bound = Duration(meanNs);
    return stats;
}

/// A reporter over a string stream, as Catch2 would create it for "-r jsonBenchmark".
struct ReporterRun
{
    std::ostringstream out;
    std::shared_ptr<Catch::Config> config = std::make_shared<Catch::Config>(Catch::ConfigData{});
    std::unique_ptr<JsonBenchmarkReporter> reporter =
        std::make_unique<JsonBenchmarkReporter>(Catch::ReporterConfig(config, out));

    /// Releases the reporter, as Catch2 does at the end of the run, and returns what it wrote.
    std::string Finish()
    {
        reporter.reset();
        return out.str();
    }
};
} // namespace

TEST_CASE("The hand-over plan orders steps by number, keeps ties in order and drops steps without a function",
          "[testrunner]")
{
    const std::vector<Step> declared = {
        {240, StepKind::Test, "test/Invoke", "[headless]", &StepA, "", 0},
        {170, StepKind::Benchmark, "benchmark/functions", "", &StepB, "", 0},
        {235, StepKind::Action, "", "", &StepA, "", 0},
        {10, StepKind::Test, "test/empty", "", &StepA, "", 0},
        {170, StepKind::Test, "test/tie declared second", "", &StepB, "", 0},
        {5, StepKind::Test, "test/without function", "", nullptr, "", 0},
    };
    // Benchmark cases stay in: a run that skips benchmarks still runs their set-up and checks.
    CHECK(Names(qx::builtin_tests::PlanHandOver(declared)) ==
          std::vector<std::string>{"test/empty", "benchmark/functions", "test/tie declared second", "action 235",
                                   "test/Invoke"});
    CHECK(qx::builtin_tests::PlanHandOver({}).empty());
}

TEST_CASE("The executable's steps: unique names, benchmarks named as such, Foo registered before test/Invoke",
          "[testrunner]")
{
    const std::vector<Step> plan = qx::builtin_tests::PlanHandOver(qx::builtin_tests::AllSteps());
    std::set<std::string> names;
    int invokeIndex = -1;
    int lastActionIndex = -1;
    for (size_t i = 0; i < plan.size(); ++i)
    {
        const Step& step = plan[i];
        if (step.kind == StepKind::Action)
        {
            lastActionIndex = static_cast<int>(i);
            continue;
        }
        INFO(step.name);
        CHECK(names.insert(step.name).second);
        const std::string name = step.name;
        CHECK((step.kind == StepKind::Benchmark) == (name.rfind("benchmark/", 0) == 0));
        if (step.kind == StepKind::Test)
            CHECK(name.rfind("test/", 0) == 0);
        if (name == "test/Invoke")
        {
            invokeIndex = static_cast<int>(i);
            CHECK(std::string(step.tags) == "[headless]");
            CHECK(lastActionIndex == invokeIndex - 1);
        }
    }
    CHECK(invokeIndex >= 0);
}

TEST_CASE("The JSON benchmark reporter writes one meanNs per finished benchmark, once, at the end", "[testrunner]")
{
    ReporterRun run;
    run.reporter->benchmarkEnded(Stats("sum of \"quoted\" ints", 1234567.0));
    run.reporter->benchmarkEnded(Stats("tiny", 0.5));
    run.reporter->benchmarkEnded(Stats("tiny", 42.0));
    // Other events write nothing.
    run.reporter->testRunStarting(Catch::TestRunInfo("run"));
    CHECK(run.out.str().empty());

    const std::string text = run.Finish();
    INFO(text);
    REQUIRE(nlohmann::json::accept(text));
    // The order of finishing and duplicate names are kept: read the members in order.
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text);
    REQUIRE(doc.is_object());
    // A parser that keeps duplicates is not at hand; the text shows both members.
    CHECK(text.find("\"tiny\"") != text.rfind("\"tiny\""));
    CHECK(text.find("sum of \\\"quoted\\\" ints") < text.find("\"tiny\""));
    const auto& first = doc["sum of \"quoted\" ints"];
    REQUIRE(first.is_object());
    CHECK(first.size() == 1);
    CHECK(first["meanNs"].is_number());
    CHECK(first["meanNs"].get<double>() == Approx(1.23457e+06));
    CHECK(text.find("1.23457e+06") != std::string::npos);
    CHECK(text.find("0.5") != std::string::npos);
}

TEST_CASE("The JSON benchmark reporter writes {} without benchmarks and null for a mean that is not finite",
          "[testrunner]")
{
    SECTION("no benchmark")
    {
        ReporterRun run;
        CHECK(run.Finish() == "{}\n");
    }
    SECTION("not-a-number and infinities")
    {
        ReporterRun run;
        run.reporter->benchmarkEnded(Stats("nan", std::numeric_limits<double>::quiet_NaN()));
        run.reporter->benchmarkEnded(Stats("inf", std::numeric_limits<double>::infinity()));
        run.reporter->benchmarkEnded(Stats("-inf", -std::numeric_limits<double>::infinity()));
        const std::string text = run.Finish();
        INFO(text);
        REQUIRE(nlohmann::json::accept(text));
        const nlohmann::json doc = nlohmann::json::parse(text);
        for (const char* name : {"nan", "inf", "-inf"})
            CHECK(doc[name]["meanNs"].is_null());
    }
    CHECK(JsonBenchmarkReporter::FormatMean(1234567.0) == "1.23457e+06");
    CHECK(JsonBenchmarkReporter::FormatMean(250.0) == "250");
    CHECK(JsonBenchmarkReporter::FormatMean(std::numeric_limits<double>::quiet_NaN()) == "null");
}

TEST_CASE("The reporter is registered under its lower-case name with its description", "[testrunner]")
{
    RegisterJsonBenchmarkReporter();
    const auto& factories = Catch::getRegistryHub().getReporterRegistry().getFactories();
    const auto found = factories.find(JsonBenchmarkReporter::registeredName);
    REQUIRE(found != factories.end());
    CHECK(found->second->getDescription() == "Json reporter for benchmarking");
    // Catch2 v2 lower-cases the name given to -r before this look-up; the CTest entry
    // builtin-json-empty selects the reporter as "-r jsonBenchmark".
    CHECK(factories.count(Catch::toLower("jsonBenchmark")) == 1);
}
