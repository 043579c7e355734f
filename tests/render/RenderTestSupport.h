#pragma once
// Fixtures of the render backend tests: a run of the RenderBackend system alone, in a scratch
// working folder, over a configuration made from command-line assignments, with the settings
// object the backend will load held (and changeable) by the test.

#include "render/ImGuiGlue.h"
#include "render/RenderBackend.h"
#include "serialization/Config.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace render_tests
{
namespace fs = std::filesystem;

/// A scratch working folder with a configuration read from arguments (key=value) and an
/// optional settings.yaml; the backend is made, not started. Everything is undone at the end.
class BackendRun
{
public:
    BackendRun(const std::string& name, const std::vector<std::string>& arguments, const std::string& settingsYaml = "")
        : folder(fs::path(QX_TEST_SCRATCH_DIR) / "render" / name)
        , m_previous(fs::current_path())
    {
        std::error_code error;
        fs::remove_all(folder, error);
        fs::create_directories(folder);
        fs::current_path(folder);
        std::ofstream(folder / "config.yaml") << "onlyLuaConsoleLogs: true\n";
        std::ofstream(folder / "settings.yaml") << (settingsYaml.empty() ? std::string("{}\n") : settingsYaml);
        ReadConfig(arguments);
    }
    ~BackendRun()
    {
        Stop();
        ImGuiGlue::Destroy();
        config.Term();
        fs::current_path(m_previous);
    }
    BackendRun(const BackendRun&) = delete;
    BackendRun& operator=(const BackendRun&) = delete;

    /// Replaces the configuration (the settings tree is read anew from settings.yaml).
    void ReadConfig(std::vector<std::string> arguments)
    {
        config.Term();
        arguments.insert(arguments.begin(), "quorvex_tests");
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        config.Init(static_cast<int>(argv.size()), argv.data());
    }

    /// Makes a new backend and runs its Init.
    bool Start()
    {
        Stop();
        backend = std::make_unique<RenderBackend>();
        return backend->Init();
    }
    /// Runs Term and destroys the backend.
    void Stop()
    {
        if (!backend)
            return;
        backend->Term();
        backend.reset();
    }

    fs::path folder;
    Config config;
    /// The object SettingsManager hands out while no manager runs: the backend loads this one.
    std::shared_ptr<RenderBackendSettings> settings = SettingsManager::Load<RenderBackendSettings>();
    std::unique_ptr<RenderBackend> backend;

private:
    fs::path m_previous;
};
} // namespace render_tests
