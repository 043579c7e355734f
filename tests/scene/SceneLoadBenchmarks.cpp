// Loading a scene asset through the real path (the scene, game objects, transforms and mesh
// renderers through their own readers), in a tree shaped as a level is, at 1,000, 10,000
// and 30,000 objects: the time of parsing the file alone, of the load, of the play copy
// (Object::Instantiate and the copy's Init, as the scene manager starts a scene for play)
// and of the unload. After each benchmark the time per object is printed, so that growth
// with the scene's size shows at a glance.

#define CATCH_CONFIG_EXTERNAL_INTERFACES
#include <catch2/catch.hpp>

#include "TreeSceneSupport.h"

#include "serialization/Object.h"

#include <qx/yaml/Yaml.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace scene_tests;

namespace
{
/// Prints the mean time per object of every benchmark whose name ends in "(<count> objects)".
class PerObjectTimeListener : public Catch::TestEventListenerBase
{
public:
    using TestEventListenerBase::TestEventListenerBase;

    void benchmarkEnded(const Catch::BenchmarkStats<>& stats) override
    {
        const std::string& name = stats.info.name;
        const size_t open = name.rfind('(');
        if (open == std::string::npos || name.find(" objects)", open) == std::string::npos)
            return;
        std::string digits;
        for (size_t i = open + 1; i < name.size() && name[i] != ' '; ++i)
            if (name[i] != ',')
                digits += name[i];
        const double count = digits.empty() ? 0.0 : std::stod(digits);
        if (count <= 0.0)
            return;
        const double meanNs = stats.mean.point.count();
        char line[256];
        std::snprintf(line, sizeof(line), "%-60s mean %10.3f ms  %9.1f ns per object", name.c_str(), meanNs / 1e6,
                      meanNs / count);
        m_lines.emplace_back(line);
    }

    void testCaseEnded(const Catch::TestCaseStats& stats) override
    {
        // After the reporter's own table, which the lines would otherwise break up.
        if (!m_lines.empty())
            std::printf("\n%s:\n", stats.testInfo.name.c_str());
        for (const std::string& line : m_lines)
            std::printf("  %s\n", line.c_str());
        std::fflush(stdout);
        m_lines.clear();
    }

private:
    std::vector<std::string> m_lines;
};
CATCH_REGISTER_LISTENER(PerObjectTimeListener)

/// "1,000" for 1000.
std::string WithThousands(int value)
{
    std::string digits = std::to_string(value);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), ",");
    return digits;
}

void BenchmarkTreeScene(int objectCount)
{
    const std::string size = " (" + WithThousands(objectCount) + " objects)";
    TreeSceneWorkspace w("benchmark-" + std::to_string(objectCount));
    const std::string text = w.WriteScene("levels/tree.asset", objectCount);
    {
        // The shape the benchmarks measure: every object and reference in place.
        const std::shared_ptr<Scene> scene = w.database.Load<Scene>("levels/tree.asset");
        REQUIRE(scene);
        REQUIRE(CountTreeSceneObjects(*scene) == static_cast<size_t>(2 * objectCount));
        w.database.Unload("levels/tree.asset");
    }

    BENCHMARK("Parsing the file alone" + size)
    {
        qx::yaml::Tree tree;
        qx::yaml::Parse(tree, text, "levels/tree.asset");
        return tree.NodeCount();
    };

    // A sample of k runs loads k copies of the file, so that the unloading between runs is
    // not measured; what each run leaves is held until the measurement ends, so that
    // destroying it is not measured either.
    std::vector<std::string> paths;
    const auto pathsFor = [&](int runs) {
        for (int i = static_cast<int>(paths.size()); i < runs; ++i)
        {
            paths.push_back("levels/tree" + std::to_string(i) + ".asset");
            assets_test::WriteFile(std::filesystem::path("game") / paths.back(), text);
        }
        return std::vector<std::string>(paths.begin(), paths.begin() + runs);
    };
    BENCHMARK_ADVANCED("Load" + size)(Catch::Benchmark::Chronometer meter)
    {
        const std::vector<std::string> files = pathsFor(meter.runs());
        std::vector<std::shared_ptr<Scene>> loaded(files.size());
        meter.measure([&](int run) {
            loaded[static_cast<size_t>(run)] = w.database.Load<Scene>(files[static_cast<size_t>(run)]);
        });
        for (const std::string& file : files)
            w.database.Unload(file);
    };

    const std::shared_ptr<Scene> asset = w.database.Load<Scene>("levels/tree.asset");
    REQUIRE(asset);
    BENCHMARK_ADVANCED("Play copy: Object::Instantiate and Init" + size)(Catch::Benchmark::Chronometer meter)
    {
        std::vector<std::shared_ptr<Scene>> copies(static_cast<size_t>(meter.runs()));
        meter.measure([&](int run) {
            std::shared_ptr<Scene>& copy = copies[static_cast<size_t>(run)];
            copy = Object::Instantiate<Scene>(asset);
            copy->Init(false);
        });
        for (const std::shared_ptr<Scene>& copy : copies)
            if (copy)
                copy->Term();
    };
    BENCHMARK_ADVANCED("Play copy: Object::Instantiate alone" + size)(Catch::Benchmark::Chronometer meter)
    {
        std::vector<std::shared_ptr<Scene>> copies(static_cast<size_t>(meter.runs()));
        meter.measure([&](int run) { copies[static_cast<size_t>(run)] = Object::Instantiate<Scene>(asset); });
    };
    BENCHMARK_ADVANCED("Play copy: Init alone" + size)(Catch::Benchmark::Chronometer meter)
    {
        std::vector<std::shared_ptr<Scene>> copies(static_cast<size_t>(meter.runs()));
        for (std::shared_ptr<Scene>& copy : copies)
            copy = Object::Instantiate<Scene>(asset);
        meter.measure([&](int run) { copies[static_cast<size_t>(run)]->Init(false); });
        for (const std::shared_ptr<Scene>& copy : copies)
            copy->Term();
    };

    BENCHMARK_ADVANCED("Unload" + size)(Catch::Benchmark::Chronometer meter)
    {
        const std::vector<std::string> files = pathsFor(meter.runs());
        std::vector<std::shared_ptr<Scene>> loaded;
        for (const std::string& file : files)
            loaded.push_back(w.database.Load<Scene>(file));
        loaded.clear();
        meter.measure([&](int run) { w.database.Unload(files[static_cast<size_t>(run)]); });
    };
    CHECK(w.log.CountAtLeast(LogLevel::Error) == 0);
}
} // namespace

TEST_CASE("Loading a scene of 1,000 game objects", "[scene][!benchmark]")
{
    BenchmarkTreeScene(1000);
}

TEST_CASE("Loading a scene of 10,000 game objects", "[scene][!benchmark]")
{
    BenchmarkTreeScene(10000);
}

TEST_CASE("Loading a scene of 30,000 game objects", "[scene][!benchmark]")
{
    BenchmarkTreeScene(30000);
}
