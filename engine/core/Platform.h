#pragma once
// Platform: facts about the running program that every subsystem may ask for: the platform
// it was built for, and the path it was started as (argv[0]), recorded by the engine when a
// run starts. The enum's reflected form ("Platform") lives in serialization/PlatformEnum.h.

#include <cstdint>
#include <string>
#include <string_view>

enum class Platform : int32_t
{
    Windows = 0,
    Linux = 1,
    Web = 2,
    Android = 3,
    Count = 4,
};

namespace qx::platform
{
/// The platform this build runs on.
constexpr Platform Current()
{
    return Platform::Linux;
}

/// argv[0] of the running engine as given; empty before an engine has started.
const std::string& GetExePath();
/// Records argv[0] of the engine run that is starting.
void SetExePath(std::string_view path);
} // namespace qx::platform
