// Stand-ins for editor tools that are not part of the engine yet: the ground grid and the
// asset preview window. They are weak definitions, so the real ones replace them as soon as
// they are linked in; this file goes away with the last of them.

#include "editor/AssetPreviewSystem.h"
#include "editor/EditorGrid.h"

// No grid is drawn.
__attribute__((weak)) void editor_utils::DrawGrid(const std::shared_ptr<Scene>&)
{
}

// No preview window, so no preview scene: the editor's scene queries never pick it.
__attribute__((weak)) std::shared_ptr<Scene> GetAssetPreviewScene()
{
    return nullptr;
}

__attribute__((weak)) RectInt GetAssetPreviewWindowRect()
{
    return RectInt({0, 0}, {0, 0});
}

__attribute__((weak)) bool IsRectForPreviewSceneHovered()
{
    return false;
}
