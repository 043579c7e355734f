// The recorded start-up path of the program.

#include "core/Platform.h"

namespace qx::platform
{
namespace
{
std::string& ExePathStorage()
{
    static std::string path;
    return path;
}
} // namespace

const std::string& GetExePath()
{
    return ExePathStorage();
}

void SetExePath(std::string_view path)
{
    ExePathStorage().assign(path);
}
} // namespace qx::platform
