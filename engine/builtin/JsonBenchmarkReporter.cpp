// The JSON benchmark reporter.

#include "builtin/JsonBenchmarkReporter.h"

#include <cmath>
#include <cstdio>
#include <memory>

// Gathers benchmark means in a YAML tree during the run and emits the tree as JSON from the
// destructor. The constructor types the root as a map, so benchmarkEnded can append one named
// member per result, its number text made by FormatMean. Catch2 reaches the class through a
// factory, so RegisterJsonBenchmarkReporter has to run before Catch2 looks up the reporter name.
JsonBenchmarkReporter::JsonBenchmarkReporter(const Catch::ReporterConfig& config)
    : StreamingReporterBase(config)
{
    tree.Root().SetType(qx::yaml::NodeType::Map);
}

JsonBenchmarkReporter::~JsonBenchmarkReporter()
{
    stream << qx::yaml::EmitToString(tree.Root(), qx::yaml::EmitFormat::Json);
    stream.flush();
}

std::string JsonBenchmarkReporter::getDescription()
{
    return "Json reporter for benchmarking";
}

std::set<Catch::Verbosity> JsonBenchmarkReporter::getSupportedVerbosities()
{
    return {Catch::Verbosity::Quiet, Catch::Verbosity::Normal, Catch::Verbosity::High};
}

void JsonBenchmarkReporter::benchmarkEnded(const Catch::BenchmarkStats<>& stats)
{
    // No look-up: two benchmarks of the same name give two members, in finishing order.
    qx::yaml::NodeRef member = tree.Root().AppendChild(stats.info.name, qx::yaml::ScalarStyle::Quoted);
    member.SetType(qx::yaml::NodeType::Map);
    member.AppendChild("meanNs").SetVal(FormatMean(stats.mean.point.count()));
}

std::string JsonBenchmarkReporter::FormatMean(double nanoseconds)
{
    if (!std::isfinite(nanoseconds))
        return "null";
    char text[64];
    // %g keeps six significant digits: 1234567.0 becomes 1.23457e+06, still a valid JSON number
    // and far shorter than the buffer.
    std::snprintf(text, sizeof(text), "%g", nanoseconds);
    return text;
}

namespace
{
class JsonBenchmarkReporterFactory final : public Catch::IReporterFactory
{
public:
    Catch::IStreamingReporterPtr create(const Catch::ReporterConfig& config) const override
    {
        return std::make_unique<JsonBenchmarkReporter>(config);
    }
    std::string getDescription() const override { return JsonBenchmarkReporter::getDescription(); }
};
} // namespace

void RegisterJsonBenchmarkReporter()
{
    Catch::getMutableRegistryHub().registerReporter(JsonBenchmarkReporter::registeredName,
                                                    std::make_shared<JsonBenchmarkReporterFactory>());
}
