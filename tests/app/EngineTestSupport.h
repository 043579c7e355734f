#pragma once
// Fixtures of the engine lifecycle tests: a scratch working folder made from tests/data/engine,
// a hand-driven clock, systems registered for the length of one test, and an engine run driven
// frame by frame. Log lines are captured with qxtest::LogCapture.

#include "app/Engine.h"
#include "core/EngineClock.h"
#include "core/System.h"
#include "core/TinyProfiler.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "TestLogCapture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace engine_tests
{
namespace fs = std::filesystem;

/// A fresh folder under the build tree's scratch area, made the working folder until the end
/// of the scope. It starts with the files of tests/data/engine (a quiet headless config.yaml),
/// or of another data folder under a scratch area of its own.
class ScratchWorkingFolder
{
public:
    explicit ScratchWorkingFolder(const std::string& name)
        : ScratchWorkingFolder("engine", fs::path(QX_TEST_DATA_DIR) / "engine", name)
    {
    }
    /// The folder area/name under the scratch area, starting with the files of dataFolder.
    ScratchWorkingFolder(const std::string& area, const fs::path& dataFolder, const std::string& name)
        : m_previous(fs::current_path())
        , m_path(fs::path(QX_TEST_SCRATCH_DIR) / area / name)
    {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
        fs::copy(dataFolder, m_path, fs::copy_options::recursive);
        fs::current_path(m_path);
    }
    ~ScratchWorkingFolder() { fs::current_path(m_previous); }
    ScratchWorkingFolder(const ScratchWorkingFolder&) = delete;
    ScratchWorkingFolder& operator=(const ScratchWorkingFolder&) = delete;

    const fs::path& Path() const { return m_path; }

    /// Writes text into a file of the folder.
    void WriteFile(const std::string& relativePath, const std::string& text) const
    {
        const fs::path path = m_path / relativePath;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    /// The whole contents of a file of the folder; empty when it does not exist.
    std::string ReadFile(const std::string& relativePath) const
    {
        std::ifstream in(m_path / relativePath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    fs::path m_previous;
    fs::path m_path;
};

/// A clock that moves only when told to. Each yield advances it by yieldStepMs.
class FakeClock final : public IEngineClock
{
public:
    FakeClock() { EngineClock::SetSource(this); }
    ~FakeClock() override { EngineClock::SetSource(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    uint64_t GetTicks() override { return ticksMs; }
    uint64_t GetPerformanceCounter() override { return ticksMs * 1000; }
    uint64_t GetPerformanceFrequency() override { return 1000000; }
    void Yield() override
    {
        ++yields;
        ticksMs += yieldStepMs;
    }

    /// Moves the wall clock on.
    void Advance(uint64_t milliseconds) { ticksMs += milliseconds; }

    // Starts far from 0, as a real tick count does.
    uint64_t ticksMs = 1000000;
    uint64_t yieldStepMs = 1;
    int yields = 0;
};

/// Adds a global system registrator to the executable's registry for the length of a scope.
template <class T>
class ScopedSystemRegistration
{
public:
    ScopedSystemRegistration(const char* name, int32_t registrationOrder)
        : m_registrator(name, registrationOrder)
    {
    }
    ~ScopedSystemRegistration()
    {
        auto& list = GameLibraryStaticStorage::Get().systemRegistrators;
        list.erase(std::remove(list.begin(), list.end(), &m_registrator), list.end());
    }
    ScopedSystemRegistration(const ScopedSystemRegistration&) = delete;
    ScopedSystemRegistration& operator=(const ScopedSystemRegistration&) = delete;

private:
    SystemRegistrator<T> m_registrator;
};

/// Adds a static game library to the executable's registry for the length of a scope.
class ScopedStaticLibrary
{
public:
    ScopedStaticLibrary(const char* name, GameLibraryCreationFunction creator)
        : m_name(name)
    {
        GameLibraryStaticStorage::Get().AddStaticLibrary(name, creator);
    }
    ~ScopedStaticLibrary()
    {
        auto& list = GameLibraryStaticStorage::Get().libraryRegistrators;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == m_name; }),
                   list.end());
    }
    ScopedStaticLibrary(const ScopedStaticLibrary&) = delete;
    ScopedStaticLibrary& operator=(const ScopedStaticLibrary&) = delete;

private:
    const char* m_name;
};

/// An engine started with the given arguments after the program path (headless and quiet
/// through the folder's config.yaml),
/// terminated at the end of the scope. The calling thread's profiler is reset afterwards.
class EngineRun
{
public:
    explicit EngineRun(std::vector<std::string> arguments = {}, std::string programPath = "quorvex_tests")
        : m_arguments(std::move(arguments))
    {
        m_arguments.insert(m_arguments.begin(), std::move(programPath));
        for (const std::string& argument : m_arguments)
            m_argv.push_back(argument.c_str());
    }
    ~EngineRun()
    {
        engine.reset();
        TinyProfilerResetThread();
    }
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    /// Engine::Initialize with the arguments.
    bool Initialize() { return engine->Initialize(static_cast<int>(m_argv.size()), m_argv.data()); }
    /// One frame.
    void Tick(bool forceFixedTick = false) { engine->MainLoopTick(forceFixedTick); }
    /// Engine::Terminate.
    void Terminate() { engine->Terminate(); }

    int Argc() const { return static_cast<int>(m_argv.size()); }
    const char** Argv() { return m_argv.data(); }

    std::unique_ptr<Engine> engine = std::make_unique<Engine>();

private:
    std::vector<std::string> m_arguments;
    std::vector<const char*> m_argv;
};
} // namespace engine_tests
