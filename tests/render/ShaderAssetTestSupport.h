#pragma once
// Fixtures of the shader asset tests. A workspace is a scratch working folder holding a copy
// of the engine's assets mounted as the harness does ("engineAssets", or "engineRoot/assets"
// when the test edits engine include files), the game's assets ("game") and the library
// ("library"). The compiler is reached through a wrapper tool that logs each call to
// "calls.log" and runs the build's shaderc, unless the file "compiler-writes-nothing" exists,
// in which case it exits 0 without writing anything. The database can be started again on
// the same folders (a later run of the engine), with other conversion switches.

#include "assets/AssetDatabase.h"
#include "reflection/ReflectedTypeBase.h"
#include "render/BasicShaderAssetImporter.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "serialization/Config.h"
#include "serialization/SerializationInfoStorage.h"
#include "TestFiles.h"
#include "TestLogCapture.h"

#include <catch2/catch.hpp>
#include <gfx/gfx.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace shader_asset_test
{
namespace fs = std::filesystem;

using qxtest::ReadText;
using qxtest::WriteText;

/// The registry of the shader workspaces: the shader types and the source importer.
inline SerializationInfoStorage& ShaderTypes()
{
    static SerializationInfoStorage types;
    if (types.GetAllTypes().empty())
    {
        types.Register(Shader::TypeOf());
        types.Register(VertexShader::TypeOf());
        types.Register(ShaderInclude::TypeOf());
        types.Register(ShaderLibraryMeta::TypeOf());
        types.Register(Texture::TypeOf());
        types.Register(PixelShader::TypeOf(), std::make_shared<BasicShaderAssetImporter>());
    }
    return types;
}

/// A render device for one test (Noop records what it replays), shut down on every exit path.
struct Device
{
    explicit Device(gfx::RendererType::Enum type = gfx::RendererType::Noop, uint16_t size = 64)
    {
        gfx::Init init;
        init.type = type;
        init.recording = type == gfx::RendererType::Noop;
        init.resolution.width = size;
        init.resolution.height = size;
        ok = gfx::init(init);
    }
    ~Device() { gfx::shutdown(); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    bool ok = false;
};

/// Live programs and shaders of the device after the deferred destructions of one frame.
inline uint16_t LivePrograms()
{
    gfx::frame();
    return gfx::getStats()->numPrograms;
}
inline uint16_t LiveShaders()
{
    gfx::frame();
    return gfx::getStats()->numShaders;
}

struct WorkspaceOptions
{
    bool conversion = true;
    /// The engine root is a scratch copy ("engineRoot") instead of the repository's.
    bool scratchEngineRoot = false;
    std::vector<gfx::RendererType::Enum> targets = {gfx::RendererType::Noop};
    bool forceReconvert = false;
    bool targetHasEditor = false;
};

class ShaderWorkspace
{
public:
    explicit ShaderWorkspace(const std::string& name, WorkspaceOptions options = {})
        : m_previous(fs::current_path())
        , m_root(fs::path(QX_TEST_SCRATCH_DIR) / "render" / ("shader-" + name))
        , m_options(options)
    {
        fs::remove_all(m_root);
        fs::create_directories(m_root / "work/game");
        fs::current_path(m_root / "work");
        const fs::path engineAssets = options.scratchEngineRoot ? "engineRoot/assets" : "engineAssets";
        fs::create_directories(engineAssets);
        fs::copy(fs::path(QX_TEST_ENGINE_ROOT) / "assets", engineAssets, fs::copy_options::recursive);
        WriteText(m_root / "tools/x86_linux/shaderc",
                  "#!/bin/sh\n"
                  "echo \"$*\" >> '" + (m_root / "calls.log").string() + "'\n"
                  "if [ -f '" + (m_root / "compiler-writes-nothing").string() + "' ]; then exit 0; fi\n"
                  "exec '" + (fs::path(QX_TEST_TOOLS_DIR) / "x86_linux/shaderc").string() + "' \"$@\"\n");
        fs::permissions(m_root / "tools/x86_linux/shaderc", fs::perms::owner_all, fs::perm_options::replace);
        WriteConfig();
        Start();
    }
    ~ShaderWorkspace()
    {
        Stop();
        m_config.Term();
        fs::current_path(m_previous);
    }
    ShaderWorkspace(const ShaderWorkspace&) = delete;
    ShaderWorkspace& operator=(const ShaderWorkspace&) = delete;

    /// A new database on the same folders (what a later run of the engine sees).
    void Restart()
    {
        Stop();
        Start();
    }
    /// Turns conversion on or off for the next start.
    void SetConversion(bool conversion)
    {
        m_options.conversion = conversion;
        WriteConfig();
    }
    void SetForceReconvert(bool force) { m_options.forceReconvert = force; }
    void SetTargets(std::vector<gfx::RendererType::Enum> targets) { m_options.targets = std::move(targets); }

    /// Writes a game asset with the modification time seconds (since the epoch).
    void WriteGame(const std::string& path, const std::string& text, int64_t seconds = 1700000000)
    {
        WriteText("game/" + path, text);
        SetTime("game/" + path, seconds);
    }
    /// Sets the modification time of a file of the working folder and forgets cached times.
    void SetTime(const fs::path& path, int64_t seconds)
    {
        const auto time = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
        fs::last_write_time(path, time);
        if (database)
            database->fileModificationDates.clear();
    }

    /// The compiler calls logged so far.
    int Calls() const
    {
        std::istringstream text(ReadText(m_root / "calls.log"));
        int count = 0;
        std::string line;
        while (std::getline(text, line))
            ++count;
        return count;
    }
    /// Makes the wrapper exit 0 without running the compiler (or run it again).
    void SetCompilerWritesNothing(bool on)
    {
        if (on)
            WriteText(m_root / "compiler-writes-nothing", "");
        else
            fs::remove(m_root / "compiler-writes-nothing");
    }

    std::shared_ptr<Shader> Load(const std::string& address) { return database->Load<Shader>(address); }

    /// The library folder of an asset file.
    static fs::path LibraryFolder(const std::string& assetPath) { return fs::path("library") / assetPath; }
    /// The ids in the library folder of an asset file, sorted.
    static std::vector<std::string> LibraryIds(const std::string& assetPath)
    {
        std::vector<std::string> ids;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(LibraryFolder(assetPath), error))
            ids.push_back(entry.path().filename().string());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    /// The freshness record of a stage; false when none is readable.
    bool Record(const std::string& assetPath, const std::string& stageId, ShaderLibraryMeta& out) const
    {
        AssetDatabase_BinaryImporterHandle handle(database.get(), assetPath);
        return handle.ReadMeta(true, &out, ShaderLibraryMeta::TypeOf(), stageId + ".meta");
    }

    const fs::path& Root() const { return m_root; }

    std::unique_ptr<AssetDatabase> database;
    qxtest::LogCapture log;

private:
    void WriteConfig()
    {
        const std::string engineRoot = m_options.scratchEngineRoot ? std::string("engineRoot") : std::string(QX_TEST_ENGINE_ROOT);
        const std::string engineAssets = m_options.scratchEngineRoot ? "engineRoot/assets" : "engineAssets";
        WriteText("config.yaml", "mountAssets: [" + engineAssets + ", game]\nmountLibraries: [library]\n" +
                                     "engineRootFolder: \"" + engineRoot + "\"\ntoolsDir: \"" + (m_root / "tools").string() + "\"\n" +
                                     (m_options.conversion ? "assetConvertionEnabled: true\n" : ""));
        WriteText("settings.yaml", "{}");
        m_config.Term();
        const char* argv[] = {"quorvex_tests", "--config_path", "config.yaml", "--settings_path", "settings.yaml"};
        m_config.Init(5, argv);
    }
    void Start()
    {
        AssetDatabaseConfig config;
        for (gfx::RendererType::Enum type : m_options.targets)
            config.targetRendererTypes.push_back(AssetDatabaseConfig::BgfxRendererTypeFwd(type));
        config.forceReconvert = m_options.forceReconvert;
        config.targetHasEditor = m_options.targetHasEditor;
        database = std::make_unique<AssetDatabase>(config);
        database->SetTypeRegistry(&ShaderTypes());
        REQUIRE(database->Init());
    }
    void Stop()
    {
        if (!database)
            return;
        database->Term();
        database.reset();
    }

    fs::path m_previous;
    fs::path m_root;
    WorkspaceOptions m_options;
    Config m_config;
};

/// A shader asset text over a vertex and a fragment source of the game folder.
inline std::string ShaderAssetText(const std::string& vs, const std::string& fs, const std::string& rest = "")
{
    return "Shader:\n  vs: " + vs + "$shader\n  fs: " + fs + "$shader\n" + rest;
}

/// The engine's shader assets.
inline const std::vector<std::string>& EngineShaderAssets()
{
    static const std::vector<std::string> assets = {
        "engine/shaders/mesh.asset",  "engine/shaders/meshDepthOnly.asset", "engine/shaders/depthOnly.asset",
        "engine/shaders/sky.asset",   "engine/shaders/blit.asset",          "engine/shaders/imgui.asset",
        "engine/shaders/uberPost.asset", "engine/shaders/particle.asset",
    };
    return assets;
}
} // namespace shader_asset_test
