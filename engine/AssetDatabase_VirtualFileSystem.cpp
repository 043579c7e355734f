// Reference-counted start and shut-down of PhysicsFS, and counted use of its mounts.

#include "AssetDatabase_VirtualFileSystem.h"

#include "Logging.h"

#include <physfs.h>

#include <algorithm>
#include <utility>

namespace
{
struct MountUser
{
    std::string name;
    int users = 0;
};

// Everything here returns to its initial state when the last hold is given back.
int g_holdCount = 0;
bool g_startedPhysfs = false;
std::vector<MountUser> g_mountUsers;

std::vector<MountUser>::iterator FindMountUser(std::string_view name)
{
    return std::find_if(g_mountUsers.begin(), g_mountUsers.end(), [name](const MountUser& user) { return user.name == name; });
}
} // namespace

const char* AssetDatabase_VirtualFileSystem::LastErrorText()
{
    const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    return text ? text : "unknown error";
}

bool AssetDatabase_VirtualFileSystem::Acquire(const char* argv0)
{
    if (g_holdCount == 0)
    {
        // PhysicsFS started by someone else is used as it is and left running at the end.
        g_startedPhysfs = false;
        if (!PHYSFS_isInit())
        {
            if (!PHYSFS_init(argv0))
            {
                LOG_ERROR("Failed to init physfs: %s", LastErrorText());
                return false;
            }
            g_startedPhysfs = true;
        }
    }
    ++g_holdCount;
    return true;
}

void AssetDatabase_VirtualFileSystem::AddMountUser(std::string_view name)
{
    auto it = FindMountUser(name);
    if (it == g_mountUsers.end())
        g_mountUsers.push_back({std::string(name), 1});
    else
        ++it->users;
}

void AssetDatabase_VirtualFileSystem::Release(std::vector<std::string>& ioMounts)
{
    if (g_holdCount <= 0)
    {
        ioMounts.clear();
        return;
    }
    const bool lastHold = g_holdCount == 1;
    for (auto name = ioMounts.rbegin(); name != ioMounts.rend(); ++name)
    {
        auto it = FindMountUser(*name);
        if (it == g_mountUsers.end())
            continue;
        if (--it->users > 0)
            continue;
        g_mountUsers.erase(it);
        // The last hold shuts PhysicsFS down, which drops every mount at once.
        if (!lastHold && PHYSFS_getMountPoint(name->c_str()) && !PHYSFS_unmount(name->c_str()))
            LOG_WARNING("Failed to unmount physfs '%s': %s", name->c_str(), LastErrorText());
    }
    ioMounts.clear();

    --g_holdCount;
    if (g_holdCount > 0)
        return;
    g_mountUsers.clear();
    if (g_startedPhysfs && PHYSFS_isInit() && !PHYSFS_deinit())
        LOG_ERROR("Failed to deinit physfs: %s", LastErrorText());
    g_startedPhysfs = false;
}

int AssetDatabase_VirtualFileSystem::GetHoldCount()
{
    return g_holdCount;
}

int AssetDatabase_VirtualFileSystem::GetMountUserCount(std::string_view name)
{
    const auto it = FindMountUser(name);
    return it == g_mountUsers.end() ? 0 : it->users;
}
