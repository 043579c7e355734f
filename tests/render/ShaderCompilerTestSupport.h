#pragma once
// The working folder of the shader compiler call tests: <scratch>/render/<name>/work is the
// working folder while the fixture lives, with a "config.yaml" naming the tools folder and the
// engine root, and an asset database whose tool path the call uses.

#include "assets/AssetDatabase.h"
#include "serialization/Config.h"
#include "TestFiles.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace shader_compiler_test
{
namespace fs = std::filesystem;

using qxtest::ReadText;
using qxtest::WriteText;

inline void MakeExecutable(const fs::path& path, const std::string& script)
{
    WriteText(path, script);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, fs::perm_options::replace);
}

class ShaderWorkspace
{
public:
    /// realTools: the build tree's tools folder with our compiler; else <root>/tools, where a
    /// test puts a stand-in.
    ShaderWorkspace(const std::string& name, bool realTools)
        : m_previous(fs::current_path())
        , m_root(fs::path(QX_TEST_SCRATCH_DIR) / "render" / name)
    {
        fs::remove_all(m_root);
        fs::create_directories(m_root / "work");
        fs::current_path(m_root / "work");
        WriteText("config.yaml", "toolsDir: \"" + ToolsDir(realTools) +
                                     "\"\nengineRootFolder: engineRoot\n");
        WriteText("settings.yaml", "{}");
        const char* argv[] = {"quorvex_tests", "--config_path", "config.yaml", "--settings_path", "settings.yaml"};
        m_config.Init(5, argv);
        m_database = std::make_unique<AssetDatabase>(AssetDatabaseConfig());
    }
    ~ShaderWorkspace()
    {
        m_database.reset();
        m_config.Term();
        fs::current_path(m_previous);
    }
    ShaderWorkspace(const ShaderWorkspace&) = delete;
    ShaderWorkspace& operator=(const ShaderWorkspace&) = delete;

    std::string ToolsDir(bool realTools) const { return realTools ? std::string(QX_TEST_TOOLS_DIR) : (m_root / "tools").string(); }
    /// Where the engine looks for the compiler in a workspace with stand-in tools.
    fs::path StandInCompiler() const { return m_root / "tools" / "x86_linux" / "shaderc"; }
    /// The folder above the working folder.
    const fs::path& Root() const { return m_root; }
    fs::path Work() const { return m_root / "work"; }
    AssetDatabase& Database() { return *m_database; }

private:
    fs::path m_previous;
    fs::path m_root;
    Config m_config;
    std::unique_ptr<AssetDatabase> m_database;
};
} // namespace shader_compiler_test
