// Build archives and file copies. An archive call checks every entry name first, opens the
// archive (libzip keeps it untouched until the close), reads each file whole into a buffer
// that lives until the close and adds it. A copy goes to a temporary file beside the target,
// is flushed to the disk and renamed into place only when no file has that name. libzip is
// opened when the first archive is written: nothing else of the program needs it.

#include "editor/BuildArchive.h"

#include "core/Logging.h"
#include "core/SharedLibrary.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace editor_utils
{
namespace
{
// The whole content of a regular file.
struct FileBytes
{
    std::unique_ptr<char[]> data;
    size_t size = 0;
};

// Reads path whole; false with errno's text in outError when it cannot be read.
bool ReadWholeFile(const std::string& path, FileBytes& out, std::string& outError)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        outError = std::strerror(errno);
        return false;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        outError = S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file";
        ::close(fd);
        return false;
    }
    out.size = static_cast<size_t>(info.st_size);
    out.data = std::make_unique<char[]>(std::max<size_t>(out.size, 1));
    size_t done = 0;
    while (done < out.size)
    {
        const ssize_t got = ::read(fd, out.data.get() + done, out.size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            outError = got < 0 ? std::strerror(errno) : "the file became shorter while it was read";
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    return true;
}

// The part of libzip the archive writer calls.
struct ZipLibrary
{
    ZipLibrary()
        : library(QX_LIBZIP_SONAME)
    {
        ok = library.Open() && library.Bind("zip_open", open) && library.Bind("zip_close", close) &&
             library.Bind("zip_discard", discard) && library.Bind("zip_source_buffer", sourceBuffer) &&
             library.Bind("zip_source_free", sourceFree) && library.Bind("zip_file_add", fileAdd) &&
             library.Bind("zip_set_file_compression", setFileCompression) && library.Bind("zip_strerror", strError) &&
             library.Bind("zip_error_init_with_code", errorInitWithCode) && library.Bind("zip_error_strerror", errorStrError) &&
             library.Bind("zip_error_fini", errorFini);
    }

    SharedLibrary library;
    bool ok = false;
    decltype(&zip_open) open = nullptr;
    decltype(&zip_close) close = nullptr;
    decltype(&zip_discard) discard = nullptr;
    decltype(&zip_source_buffer) sourceBuffer = nullptr;
    decltype(&zip_source_free) sourceFree = nullptr;
    decltype(&zip_file_add) fileAdd = nullptr;
    decltype(&zip_set_file_compression) setFileCompression = nullptr;
    decltype(&zip_strerror) strError = nullptr;
    decltype(&zip_error_init_with_code) errorInitWithCode = nullptr;
    decltype(&zip_error_strerror) errorStrError = nullptr;
    decltype(&zip_error_fini) errorFini = nullptr;
};

// libzip's text for an error code of zip_open.
std::string ZipOpenError(const ZipLibrary& zipLib, int code)
{
    zip_error_t error;
    zipLib.errorInitWithCode(&error, code);
    std::string text = zipLib.errorStrError(&error);
    zipLib.errorFini(&error);
    return text;
}
} // namespace

bool IsSafeRelativePath(std::string_view path)
{
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (true)
    {
        const size_t end = path.find('/', start);
        const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

bool AddToArchive(const std::string& archive, const std::vector<build::Asset>& assets, int32_t compressionLevel,
                  std::string_view prefixInArchive, const BuildStatusUpdate& statusUpdate)
{
    const int32_t level = std::clamp(compressionLevel, 0, 10);
    // libzip refuses deflate level 10; 9 is its strongest.
    const int32_t method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    const uint32_t methodLevel = level == 0 ? 0u : static_cast<uint32_t>(std::min(level, 9));

    std::vector<std::string> names;
    names.reserve(assets.size());
    for (const build::Asset& asset : assets)
    {
        names.emplace_back(prefixInArchive);
        names.back() += asset.filePath;
        if (!IsSafeRelativePath(names.back()))
        {
            LOG_ERROR("Failed to write the archive '%s': the entry name '%s' is not a safe relative path", archive.c_str(),
                      names.back().c_str());
            return false;
        }
    }

    std::string unavailable;
    const ZipLibrary* const zipLib = GetLibraryApi<ZipLibrary>(unavailable);
    if (!zipLib)
    {
        LOG_ERROR("Failed to write the archive '%s': %s", archive.c_str(), unavailable.c_str());
        return false;
    }

    int openError = 0;
    zip_t* zip = zipLib->open(archive.c_str(), ZIP_CREATE, &openError);
    if (!zip)
    {
        LOG_ERROR("Failed to open the archive '%s': %s", archive.c_str(), ZipOpenError(*zipLib, openError).c_str());
        return false;
    }

    if (statusUpdate)
        statusUpdate(0, 0, "searching for files to archive");

    // libzip reads the sources at zip_close: every buffer stays alive until then.
    std::vector<FileBytes> buffers(assets.size());
    for (size_t i = 0; i < assets.size(); ++i)
    {
        const build::Asset& asset = assets[i];
        FileBytes& bytes = buffers[i];
        if (!asset.fullSystemPath.empty())
        {
            std::string readError;
            if (!ReadWholeFile(asset.fullSystemPath, bytes, readError))
            {
                LOG_ERROR("Failed to write the archive '%s': cannot read '%s' (%s)", archive.c_str(), asset.fullSystemPath.c_str(),
                          readError.c_str());
                zipLib->discard(zip);
                return false;
            }
        }
        zip_source_t* source = zipLib->sourceBuffer(zip, bytes.data.get(), bytes.size, 0);
        const zip_int64_t index = source ? zipLib->fileAdd(zip, names[i].c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || zipLib->setFileCompression(zip, static_cast<zip_uint64_t>(index), method, methodLevel) != 0)
        {
            LOG_ERROR("Failed to add '%s' to the archive '%s': %s", names[i].c_str(), archive.c_str(), zipLib->strError(zip));
            if (source && index < 0)
                zipLib->sourceFree(source);
            zipLib->discard(zip);
            return false;
        }
    }

    if (zipLib->close(zip) != 0)
    {
        LOG_ERROR("Failed to write the archive '%s': %s", archive.c_str(), zipLib->strError(zip));
        zipLib->discard(zip);
        return false;
    }
    return true;
}

bool CopyFile(const std::string& fileFrom, const std::string& fileTo)
{
    namespace fs = std::filesystem;
    const fs::path target(fileTo);
    if (target.filename().empty())
        return false;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary = (folder / ("." + target.filename().string() + ".copy-XXXXXX")).string();
    const int made = ::mkstemp(temporary.data());
    if (made < 0)
        return false;
    ::close(made);

    std::error_code error;
    bool copied = fs::copy_file(fileFrom, temporary, fs::copy_options::overwrite_existing, error);
    if (copied)
    {
        // The bytes reach the disk before the name does.
        const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        copied = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    // An existing target makes the rename fail with EEXIST and stays as it was.
    if (copied && ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, fileTo.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}
} // namespace editor_utils
