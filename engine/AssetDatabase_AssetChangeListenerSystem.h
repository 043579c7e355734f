#pragma once
// The asset change listener: the global system that watches the mounted asset folders of the
// real file system and turns file changes into hot reloads and file-listener calls. The
// asset database hands it every "mountAssets" folder while it mounts; the folders wait in
// dirsToWatch until the listener's own thread takes them on.
//
// Only the hand-over of folders exists so far; the watching thread, the change events and
// the system's registration come with hot reload. Until then no instance is created by the
// engine, so nothing is watched.

#include "Reflection.h"
#include "System.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class AssetDatabase_AssetChangeListenerSystem : public System<AssetDatabase_AssetChangeListenerSystem>
{
    REFLECTED_CLASS(AssetDatabase_AssetChangeListenerSystem, SystemBase)

public:
    static constexpr int32_t updateOrder = -1001;

    /// Queues a folder to be watched (recursively); safe from any thread.
    void AddWatchDirectory(std::string_view dir);
    /// A copy of the folders waiting to be watched.
    std::vector<std::string> GetDirsToWatch();

    /// Guards dirsToWatch.
    std::mutex m;
    /// Folders waiting to be watched, in the order they were queued.
    std::vector<std::string> dirsToWatch;
};
