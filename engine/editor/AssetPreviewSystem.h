#pragma once
// AssetPreviewSystem: the editor window "AssetPreview", which shows the selected object in a
// small scene of its own. The editor asks it about that scene: the scene itself, the rectangle
// its image was drawn in and whether the mouse is over that image.

#include "math/RectInt.h"

#include <memory>

class Scene;

/// The preview window's own scene; null while there is none.
std::shared_ptr<Scene> GetAssetPreviewScene();
/// The rectangle of the preview scene's image, in window pixels.
RectInt GetAssetPreviewWindowRect();
/// True when the mouse was over the preview scene's image when it was last drawn.
bool IsRectForPreviewSceneHovered();
