#pragma once
// The documents and archives a build can carry inside its executable: "config.yaml",
// "settings.yaml" and the zip archives of the assets and of the library. The configuration
// reader parses config and settings instead of the files when their size is not 0, and the
// asset database mounts assets and library from memory when theirs is not 0. The engine's own
// definitions are empty placeholders; a build compiles the source the editor's embedded-data
// generator writes (which includes this header by its bare name, "EmbeddedData.h") and its
// definitions replace them.

#include <cstddef>
#include <cstdint>

namespace qx::embedded_data
{
/// The text of "config.yaml".
extern const uint8_t config[];
extern const size_t configSize;
/// The text of "settings.yaml".
extern const uint8_t settings[];
extern const size_t settingsSize;
/// The image of the assets archive, mounted at "assets/" as "embedded_assets".
extern const uint8_t assets[];
extern const size_t assetsSize;
/// The image of the library archive, mounted at "library/" as "embedded_library".
extern const uint8_t library[];
extern const size_t librarySize;
} // namespace qx::embedded_data
