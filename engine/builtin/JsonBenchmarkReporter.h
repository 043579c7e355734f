#pragma once
// The Catch2 reporter that writes benchmark means as one JSON document, for scripts that
// compare runs: {"<benchmark name>": {"meanNs": <mean sample time in nanoseconds>}, ...},
// members in the order the benchmarks finished. Every other event (test cases, assertions,
// failed benchmarks) writes nothing; the document is written once, when Catch2 releases the
// reporter at the end of the run, to the reporter's stream (standard output or "-o" file).
//
// Catch2 v2 lower-cases the name given to "-r" before it looks the reporter up, so the
// reporter is registered under the lower-case name "jsonbenchmark": "-r jsonBenchmark" and
// "-r jsonbenchmark" both select it, and "--list-reporters" shows the lower-case name.

#include <catch2/catch.hpp>

#include <qx/yaml/Yaml.h>

#include <set>
#include <string>

/// Writes the mean time of each finished benchmark as JSON when the run ends.
class JsonBenchmarkReporter : public Catch::StreamingReporterBase<JsonBenchmarkReporter>
{
public:
    /// The name under which the reporter is registered (lower case, see above).
    static constexpr const char* registeredName = "jsonbenchmark";

    /// Starts an empty document.
    explicit JsonBenchmarkReporter(const Catch::ReporterConfig& config);
    /// Writes the document to the reporter's stream.
    ~JsonBenchmarkReporter() override;

    /// The description "--list-reporters" shows.
    static std::string getDescription();
    /// Nothing depends on verbosity, so every level is accepted.
    static std::set<Catch::Verbosity> getSupportedVerbosities();

    /// Assertions write nothing.
    void assertionStarting(const Catch::AssertionInfo&) override {}
    /// Assertions write nothing; true lets Catch2 go on as usual.
    bool assertionEnded(const Catch::AssertionStats&) override { return true; }
    /// Adds one member for the finished benchmark, keyed by its name.
    void benchmarkEnded(const Catch::BenchmarkStats<>& stats) override;

    /// The text of one mean: printf's %g of the nanoseconds, or null when not finite (JSON
    /// has no NaN or infinity).
    static std::string FormatMean(double nanoseconds);

private:
    qx::yaml::Tree tree;
};

/// Registers the reporter with Catch2 under JsonBenchmarkReporter::registeredName.
void RegisterJsonBenchmarkReporter();
