// The folder hand-over of the asset change listener.

#include "AssetDatabase_AssetChangeListenerSystem.h"

// Queues folders and hands out snapshots of the queue, both under one mutex.
REFLECT_BEGIN(AssetDatabase_AssetChangeListenerSystem)
REFLECT_END()

void AssetDatabase_AssetChangeListenerSystem::AddWatchDirectory(std::string_view dir)
{
    std::lock_guard<std::mutex> lock(m);
    dirsToWatch.emplace_back(dir);
}

std::vector<std::string> AssetDatabase_AssetChangeListenerSystem::GetDirsToWatch()
{
    std::lock_guard<std::mutex> lock(m);
    // The return value is copied before the lock is released.
    return dirsToWatch;
}
