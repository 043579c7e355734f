#pragma once
// SceneEnvironmentRenderer: the editor side of the lighting bake that writes baked images.
// SaveImage stores an image as a DDS file and has the asset database reload it.

#include <string_view>

namespace image
{
struct ImageContainer;
}

/// Writes image as a DDS file at systemPath (beside it first, then moved over it) and tells the
/// asset database to reload it. False, with one error and the old file untouched, on failure.
bool SaveImage(const image::ImageContainer* image, std::string_view systemPath);
