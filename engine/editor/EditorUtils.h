#pragma once
// EditorUtils: helpers the editor's tools share.
//
// The reflected EditorUtils holds what can be called by name: SaveCurrentSceneAs writes the
// current scene to "assets/<name>.asset" under the write folder, replacing the old file only
// once the new one is complete (the input debug window's "saveScene" buttons reach it through
// InputDebugServices while the editor runs). In editor_utils, BeautifyVarName gives the label
// the inspector shows for a field name, and DrawGrid queues the ground grid under the scene's
// main camera for this frame's debug drawing:
//
//     EditorUtils::SaveCurrentSceneAs("levels/test");        // assets/levels/test.asset
//     editor_utils::BeautifyVarName("m_requestedPausedTicks"); // "requested paused ticks"

#include "core/ReflectionMacros.h"

#include <memory>
#include <string>
#include <string_view>

class Scene;

class EditorUtils
{
    // ---- Reflected members: the type "EditorUtils" and its bound "SaveCurrentSceneAs".
    REFLECTED_CLASS(EditorUtils)

public:
    virtual ~EditorUtils() = default;

    /// Writes the current scene to "assets/<name>.asset" under the write folder; true when
    /// the file was written. Without a scene, for an empty or absolute name, a name with a
    /// ".." part, or when writing fails, one line is logged, the old file is kept and the
    /// answer is false.
    static bool SaveCurrentSceneAs(std::string_view name);
    // ---- End of the reflected members.
};

namespace editor_utils
{
/// The inspector label of a variable name: one prefix ("m_", "u_", an "m" before a capital,
/// "uparam_", "sparam_") dropped, underscores dropped, capitals lowered after a space.
std::string BeautifyVarName(std::string_view varName);
/// Queues the fine and the coarse ground grid around the scene's main camera for this
/// frame's debug drawing (depth-tested); nothing without a main camera.
void DrawGrid(const std::shared_ptr<Scene>& scene);
} // namespace editor_utils
