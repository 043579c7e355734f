#pragma once
// Shared fixtures of the asset database tests: a scratch working folder per test, a
// configuration read from a "config.yaml" written there, a recorder of log lines, and small
// file helpers (plain files, zip archives written with libzip).

#include "assets/AssetDatabase_VirtualFileSystem.h"
#include "core/Logging.h"
#include "serialization/Config.h"
#include "TestLogCapture.h"

#include <catch2/catch.hpp>
#include <physfs.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace assets_test
{
/// Records every logged line with its level while it lives.
using LogCapture = qxtest::LogCapture;

/// Writes text to path, creating the folders above it.
inline void WriteFile(const std::filesystem::path& path, std::string_view text)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

/// The bytes of a file (empty when it cannot be read).
inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Writes a zip archive holding the given (name, content) entries.
inline void WriteZip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    int error = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    REQUIRE(archive != nullptr);
    for (const auto& [name, content] : entries)
    {
        // libzip reads the buffer at zip_close; the entries outlive that call.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        REQUIRE(source != nullptr);
        REQUIRE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) >= 0);
    }
    REQUIRE(zip_close(archive) == 0);
}

/// A fresh scratch folder of the test, made the working folder while the fixture lives. It
/// writes "config.yaml" from the given text and reads the configuration from it.
class ScratchWorkspace
{
public:
    explicit ScratchWorkspace(std::string_view name, std::string_view configText = "{}")
        : m_previous(std::filesystem::current_path())
        , m_folder(std::filesystem::path(QX_TEST_SCRATCH_DIR) / "assets" / std::string(name))
    {
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        std::filesystem::current_path(m_folder);
        SetConfig(configText);
    }
    ~ScratchWorkspace()
    {
        m_config.Term();
        std::filesystem::current_path(m_previous);
    }
    ScratchWorkspace(const ScratchWorkspace&) = delete;
    ScratchWorkspace& operator=(const ScratchWorkspace&) = delete;

    /// Replaces the configuration with the YAML text.
    void SetConfig(std::string_view configText)
    {
        m_config.Term();
        WriteFile("config.yaml", configText);
        WriteFile("settings.yaml", "{}");
        const char* argv[] = {"quorvex_tests", "--config_path", "config.yaml", "--settings_path", "settings.yaml"};
        m_config.Init(5, argv);
    }

    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_folder;
    Config m_config;
};

/// Copies the fixture folder tests/data/assets/<name> to the folder target of the working folder.
inline void CopyFixture(std::string_view name, const std::filesystem::path& target)
{
    const std::filesystem::path source = std::filesystem::path(QX_TEST_DATA_DIR) / "assets" / std::string(name);
    REQUIRE(std::filesystem::is_directory(source));
    std::filesystem::create_directories(target);
    std::filesystem::copy(source, target, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

/// The search path of PhysicsFS, latest mount first.
inline std::vector<std::string> SearchPath()
{
    std::vector<std::string> result;
    if (!PHYSFS_isInit())
        return result;
    char** list = PHYSFS_getSearchPath();
    for (char** entry = list; entry && *entry; ++entry)
        result.emplace_back(*entry);
    PHYSFS_freeList(list);
    return result;
}

/// The text of a mounted file, or "<missing>".
template <class Database>
std::string ReadText(const Database& database, std::string_view mountedPath)
{
    std::vector<uint8_t> bytes;
    if (!database.ReadBinary(mountedPath, bytes))
        return "<missing>";
    return std::string(bytes.begin(), bytes.end());
}

/// Checks that the test left the file system as it found it: stopped, with no hold.
inline void RequireFileSystemStopped()
{
    REQUIRE(AssetDatabase_VirtualFileSystem::GetHoldCount() == 0);
    REQUIRE_FALSE(PHYSFS_isInit());
}
} // namespace assets_test
