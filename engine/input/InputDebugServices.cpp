// The input debug tools' services of later systems.

#include "input/InputDebugServices.h"

#include "core/Logging.h"

namespace
{
// Plain function pointers: each provider detaches its own at its end, so no engine run sees
// another run's provider.
InputDebugServices::SetPausedFunction g_setPaused = nullptr;
InputDebugServices::SaveCurrentSceneAsFunction g_saveScene = nullptr;
InputDebugServices::DumpWorldStateFunction g_dumpWorld = nullptr;

// Clears the slot only while it still holds the caller's function. If A attaches, B replaces it
// and A then detaches, B stays in place.
template <class F>
void Detach(F& slot, F function)
{
    if (slot == function)
        slot = nullptr;
}
} // namespace

namespace InputDebugServices
{
// Each service has one slot, so attaching replaces the previous provider.
void AttachSetPaused(SetPausedFunction function) { g_setPaused = function; }
void DetachSetPaused(SetPausedFunction function) { Detach(g_setPaused, function); }
void AttachSaveCurrentSceneAs(SaveCurrentSceneAsFunction function) { g_saveScene = function; }
void DetachSaveCurrentSceneAs(SaveCurrentSceneAsFunction function) { Detach(g_saveScene, function); }
void AttachDumpWorldState(DumpWorldStateFunction function) { g_dumpWorld = function; }
void DetachDumpWorldState(DumpWorldStateFunction function) { Detach(g_dumpWorld, function); }

// True says only that a provider was called, as the pause function itself reports nothing.
bool SetPaused(bool paused)
{
    if (!g_setPaused)
    {
        LOG_WARNING("Editor::SetPaused not available");
        return false;
    }
    g_setPaused(paused);
    return true;
}

// Here the provider's own result is passed on, so false means either that there is no provider or
// that the save failed.
bool SaveCurrentSceneAs(std::string_view name)
{
    if (!g_saveScene)
    {
        LOG_WARNING("EditorUtils::SaveCurrentSceneAs not available");
        return false;
    }
    return g_saveScene(name);
}

// Scene and path reach the provider unchecked, a null scene included; its result comes back
// unchanged.
bool DumpWorldState(const std::shared_ptr<Scene>& scene, std::string_view filePath)
{
    if (!g_dumpWorld)
    {
        LOG_WARNING("PhysicsWorld::DumpWorldState not available");
        return false;
    }
    return g_dumpWorld(scene, filePath);
}
} // namespace InputDebugServices
