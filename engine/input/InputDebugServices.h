#pragma once
// InputDebugServices: what the input debug tools need of systems built after the input
// system. The editor fills in the pause of its simulation and the scene save, physics the dump
// of a scene's world; each one attaches its function while it runs and detaches it when it
// stops. A service nobody provides logs "<name> not available" and answers false.
//
//     InputDebugServices::AttachSetPaused(&PauseEditor);   // the editor, while it lives

#include <memory>
#include <string_view>

class Scene;

namespace InputDebugServices
{
using SetPausedFunction = void (*)(bool paused);
using SaveCurrentSceneAsFunction = bool (*)(std::string_view name);
using DumpWorldStateFunction = bool (*)(const std::shared_ptr<Scene>& scene, std::string_view filePath);

void AttachSetPaused(SetPausedFunction function);
void DetachSetPaused(SetPausedFunction function);
void AttachSaveCurrentSceneAs(SaveCurrentSceneAsFunction function);
void DetachSaveCurrentSceneAs(SaveCurrentSceneAsFunction function);
void AttachDumpWorldState(DumpWorldStateFunction function);
void DetachDumpWorldState(DumpWorldStateFunction function);

/// Pauses or resumes the editor's simulation; false when no editor provides it.
bool SetPaused(bool paused);
/// Saves the current scene as "assets/<name>.asset"; false when no editor provides it.
bool SaveCurrentSceneAs(std::string_view name);
/// Dumps the scene's physics world into filePath; false when physics does not provide it.
bool DumpWorldState(const std::shared_ptr<Scene>& scene, std::string_view filePath);
} // namespace InputDebugServices
