#pragma once
// Fixtures of the built-in runner's own tests: a scratch working folder made from
// tests/builtin/data, a probe system that journals what one engine run does, and a scope
// that sets exePathForTests.

#include "app/EngineMain.h"
#include "core/System.h"
#include "core/TinyProfiler.h"
#include "app/EngineTestSupport.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace builtin_tests
{
namespace fs = std::filesystem;

/// A fresh folder under the build tree's scratch area with the harness's configuration
/// files, made the working folder until the end of the scope. Its engines log quietly. The
/// harness pauses the profiler of the thread, so the scope leaves the thread reset.
class HarnessFolder
{
public:
    explicit HarnessFolder(const std::string& name)
        : m_folder("builtin", fs::path(QX_TEST_DATA_DIR) / ".." / "builtin" / "data", name)
    {
        std::ofstream(Path() / "config_no_assets.yaml", std::ios::app) << "onlyLuaConsoleLogs: true\n";
    }
    ~HarnessFolder() { TinyProfilerResetThread(); }
    HarnessFolder(const HarnessFolder&) = delete;
    HarnessFolder& operator=(const HarnessFolder&) = delete;

    const fs::path& Path() const { return m_folder.Path(); }

private:
    engine_tests::ScratchWorkingFolder m_folder;
};

/// What the probe saw during one test.
struct ProbeJournal
{
    std::vector<std::string> events;
    int updates = 0;
    int renderUpdates = 0;
    bool failInit = false;
    /// The working folder's state when the probe, the first system, was initialised.
    bool libraryExistedAtInit = true;
    bool scratchAssetsEmptyAtInit = false;
};

inline ProbeJournal& Journal()
{
    static ProbeJournal journal;
    return journal;
}

/// A system initialised before every other one, journalling its life and its ticks.
class HarnessProbe : public System<HarnessProbe>
{
public:
    static constexpr int32_t updateOrder = -1000000;

    bool Init() override
    {
        Journal().events.push_back("init");
        std::error_code error;
        Journal().libraryExistedAtInit = fs::exists(fs::symlink_status("library", error));
        Journal().scratchAssetsEmptyAtInit = fs::is_directory("scratchAssets", error) && fs::is_empty("scratchAssets", error);
        return !Journal().failInit;
    }
    void Term() override { Journal().events.push_back("term"); }
    void Update() override { ++Journal().updates; }
    void RenderUpdate() override { ++Journal().renderUpdates; }
};

/// The probe registered, with a fresh journal, for one scope.
class ProbeScope
{
public:
    ProbeScope() { Journal() = ProbeJournal(); }
    ~ProbeScope() { Journal() = ProbeJournal(); }

    engine_tests::ScopedSystemRegistration<HarnessProbe> registration{"HarnessProbe", 0};
};

/// Sets exePathForTests for one scope.
class ExePathScope
{
public:
    explicit ExePathScope(std::string path)
        : m_previous(exePathForTests)
    {
        exePathForTests = std::move(path);
    }
    ~ExePathScope() { exePathForTests = m_previous; }
    ExePathScope(const ExePathScope&) = delete;
    ExePathScope& operator=(const ExePathScope&) = delete;

private:
    std::string m_previous;
};
} // namespace builtin_tests
