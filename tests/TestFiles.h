#pragma once
// Whole-file text helpers for tests that build scratch folders.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace qxtest
{
/// Writes text to path (replacing the file), creating the folders above it.
inline void WriteText(const std::filesystem::path& path, std::string_view text)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

/// The text of a file; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace qxtest
