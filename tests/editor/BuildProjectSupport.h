#pragma once
// The build tests' project: a scratch copy of tests/data/build (two scenes on the engine's cube
// with a texture each and a shared one, a WAV and an unused resource, an "editor_only/"
// resource and a Lua script), its pictures and sound copied in, on the engine's own assets
// with the build's tools, started headless with the editor.

#include "app/EngineTestSupport.h"
#include "TestLogCapture.h"

#include "editor/BuildSettings.h"
#include "editor/Editor.h"
#include "editor/EditorBuild.h"

#include <catch2/catch.hpp>
#include <qx/yaml/Yaml.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace editor_tests
{
namespace fs = std::filesystem;

/// The build project in a scratch folder, on the engine's assets, started headless with the editor.
class BuildProject
{
public:
    explicit BuildProject(const std::string& name, std::vector<std::string> arguments = {})
        : folder("editor", fs::path(QX_TEST_DATA_DIR) / "build", name)
        , run(std::move(arguments))
    {
        const fs::path data(QX_TEST_DATA_DIR);
        const fs::path textures = folder.Path() / "game" / "textures";
        fs::copy_file(data / "texture" / "strip.png", textures / "a.png");
        fs::copy_file(data / "texture" / "alpha253.png", textures / "b.png");
        fs::copy_file(data / "texture" / "wall_Normal.png", textures / "shared.png");
        fs::copy_file(data / "texture" / "strip.png", textures / "unused.png");
        fs::create_directories(folder.Path() / "game" / "resources" / "sounds");
        fs::copy_file(data / ".." / ".." / "assets" / "sounds" / "bulletHitWall.wav", folder.Path() / "game/resources/sounds/ping.wav");
        std::ofstream(folder.Path() / "config.yaml", std::ios::app)
            << "mountAssets: [\"" << QX_TEST_ENGINE_ROOT << "/assets\", game]\nmountLibraries: [library]\n"
            << "engineRootFolder: \"" << QX_TEST_ENGINE_ROOT << "\"\ntoolsDir: \"" << QX_TEST_TOOLS_DIR
            << "\"\nassetConvertionEnabled: true\n";
        // The engine runs as "quorvex_tests", a path without a folder: the build takes the game
        // executable from the working folder, and the editor executable is that path itself.
        folder.WriteFile("VarnholtEngineExe", "game executable\n");
        folder.WriteFile("quorvex_tests", "editor executable\n");
    }
    ~BuildProject()
    {
        editor_utils::build::SetBeforePackingHook(nullptr);
        if (m_started)
            run.Terminate();
    }
    BuildProject(const BuildProject&) = delete;
    BuildProject& operator=(const BuildProject&) = delete;

    void Start()
    {
        REQUIRE(run.Initialize());
        m_started = true;
        REQUIRE(Editor::Get());
    }
    void Frame(uint64_t ms = 17)
    {
        clock.Advance(ms);
        run.Tick();
    }

    fs::path Build(const std::string& name) const { return folder.Path() / "GameBuilds" / name; }
    qx::yaml::Tree Config(const std::string& name) const
    {
        qx::yaml::Tree tree;
        REQUIRE(qx::yaml::Parse(tree, folder.ReadFile("GameBuilds/" + name + "/config.yaml")));
        return tree;
    }
    /// No staging or set-aside folder is left in "GameBuilds".
    bool NoLeftovers() const
    {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path() / "GameBuilds"))
            if (entry.path().filename().string().starts_with("."))
                return false;
        return true;
    }

    engine_tests::ScratchWorkingFolder folder;
    engine_tests::FakeClock clock;
    engine_tests::EngineRun run;

private:
    bool m_started = false;
};

/// Makes a build that must complete; its error lines are shown when it does not.
inline void RequireBuild(const BuildSettings& settings, const qxtest::LogCapture& log)
{
    const bool built = Editor::MakeBuild(&settings);
    if (!built)
        for (const std::string& line : log.Texts(LogLevel::Error))
            UNSCOPED_INFO(line);
    REQUIRE(built);
}

/// Linux and OpenGL settings of a build of the two scenes (one given by its address).
inline BuildSettings Settings(const std::string& name)
{
    BuildSettings settings;
    settings.name = name;
    settings.platform = Platform::Linux;
    settings.targetRendererTypes = {gfx::RendererType::OpenGL};
    settings.scenes = {"levels/a.asset", "levels/b.asset$Scene"};
    return settings;
}
} // namespace editor_tests
