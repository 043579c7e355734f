#pragma once
// EditorGrid: the editor's ground grid, drawn into a scene's debug shapes by the game-view
// overlay while the grid's debug-draw bit is set.

#include <memory>

class Scene;

namespace editor_utils
{
/// Draws the editor's ground grid for scene.
void DrawGrid(const std::shared_ptr<Scene>& scene);
} // namespace editor_utils
