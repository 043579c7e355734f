#pragma once
// The asset and library archives a build can carry inside its executable. The build pipeline
// generates a source that defines them from "assets.zip" and "library.zip"; the engine's own
// definitions are empty placeholders. A size of 0 means there is no archive, and the asset
// database mounts each archive from memory at start-up when its size is not 0.

#include <cstddef>
#include <cstdint>

namespace qx::embedded_data
{
/// The image of the assets archive, mounted at "assets/" as "embedded_assets".
extern const uint8_t assets[];
extern const size_t assetsSize;
/// The image of the library archive, mounted at "library/" as "embedded_library".
extern const uint8_t library[];
extern const size_t librarySize;
} // namespace qx::embedded_data
