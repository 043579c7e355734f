#pragma once
// Reading back the zip archives a build writes, with libzip: every entry in archive order with
// its size, compression method and content.

#include <catch2/catch.hpp>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace editor_tests
{
/// One entry of an archive as libzip reads it back.
struct ReadEntry
{
    std::string name;
    uint64_t size;
    int32_t method;
    std::string content;
    bool operator==(const ReadEntry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ReadEntry& e)
{
    return out << "{" << e.name << ", " << e.size << ", method " << e.method << "}";
}

/// Every entry of the archive at path, in archive order.
inline std::vector<ReadEntry> ReadArchive(const std::filesystem::path& path)
{
    int error = 0;
    zip_t* zip = zip_open(path.string().c_str(), ZIP_RDONLY, &error);
    REQUIRE(zip != nullptr);
    std::vector<ReadEntry> entries;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t stat;
        REQUIRE(zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) == 0);
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        REQUIRE(file != nullptr);
        if (stat.size > 0)
            REQUIRE(zip_fread(file, content.data(), stat.size) == static_cast<zip_int64_t>(stat.size));
        zip_fclose(file);
        entries.push_back({stat.name, stat.size, static_cast<int32_t>(stat.comp_method), content});
    }
    zip_discard(zip);
    return entries;
}
} // namespace editor_tests
