// Replacing a whole file without ever leaving it half written: the bytes go to a temporary
// file beside the target, which is renamed over the target only once it is complete.
#include "qx/yaml/Yaml.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace qx::yaml
{
namespace
{
long SystemWrite(int fd, const void* data, size_t size)
{
    return static_cast<long>(write(fd, data, size));
}

WriteFunction s_write = &SystemWrite;

// Repeats short writes until the whole buffer is out; on false, errno tells why.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const long written = s_write(fd, data, size);
        // An interrupted call wrote nothing, so the same bytes are tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A zero return sets no errno; EIO gives the caller a reason, and failing here keeps
            // the loop from spinning.
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Opens the temporary file for target; its descriptor, or -1 with errno set.
int OpenTemporary(const std::string& target, TemporaryFileName naming, std::string& outTemporaryPath)
{
    if (naming == TemporaryFileName::Fixed || naming == TemporaryFileName::Hidden)
    {
        outTemporaryPath = naming == TemporaryFileName::Fixed ? target + ".tmp" : HiddenTemporaryPath(target);
        // O_TRUNC empties a leftover of the same name, since these two namings reuse one path per
        // target.
        return open(outTemporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        outTemporaryPath = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        // O_EXCL refuses an existing file, so a name in use moves on to the next attempt; other
        // errors end the search.
        const int fd = open(outTemporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    // errno is still EEXIST from the last attempt.
    return -1;
}
} // namespace

// "dir/a.yaml" becomes "dir/.a.yaml.saving": same directory, eight characters longer.
std::string HiddenTemporaryPath(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::string temporary;
    temporary.reserve(path.size() + 8);
    temporary.append(path.substr(0, nameStart)).append(".").append(path.substr(nameStart)).append(".saving");
    return temporary;
}

bool IsHiddenTemporaryName(std::string_view fileName)
{
    constexpr std::string_view suffix = ".saving";
    // At least one character must stand between dot and suffix: ".a.saving" matches, "..saving"
    // does not. Testing the size first also keeps the subtraction from wrapping.
    return fileName.size() > suffix.size() + 1 && fileName.front() == '.' &&
           fileName.substr(fileName.size() - suffix.size()) == suffix;
}

void SetWriteFunction(WriteFunction function)
{
    s_write = function ? function : &SystemWrite;
}

FileWriteResult WriteFileReplacing(std::string_view path, std::string_view bytes, TemporaryFileName naming)
{
    const std::string target(path);
    std::string temporary;
    const int fd = OpenTemporary(target, naming, temporary);
    if (fd < 0)
        return {FileWriteStep::Open, errno};

    FileWriteResult result;
    if (!WriteAll(fd, bytes.data(), bytes.size()))
        result = {FileWriteStep::Write, errno};
    // The data must reach storage before the rename, or a crash could leave the target's name on
    // missing content.
    if (result && naming == TemporaryFileName::Hidden && fsync(fd) != 0)
        result = {FileWriteStep::Write, errno};
    // close comes first in the condition so that it also runs after a failure; the earlier error
    // is the one kept.
    if (close(fd) != 0 && result)
        result = {FileWriteStep::Write, errno};
    if (result && std::rename(temporary.c_str(), target.c_str()) != 0)
        result = {FileWriteStep::Replace, errno};
    // The result already holds its errno, so unlink cannot disturb it.
    if (!result)
        unlink(temporary.c_str());
    return result;
}
} // namespace qx::yaml
