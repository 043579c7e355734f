// Stand-ins for the editor tool that is not part of the engine yet: the asset preview window.
// They are weak definitions, so the real ones replace them as soon as they are linked in; this
// file goes away with them.

#include "editor/AssetPreviewSystem.h"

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
