// Placeholders of the embedded documents and archives: nothing embedded. A build links strong
// definitions of its own, which the linker prefers to these weak ones.

#include "core/EmbeddedData.h"

namespace qx::embedded_data
{
__attribute__((weak)) extern const uint8_t config[1] = {0};
__attribute__((weak)) extern const size_t configSize = 0;
__attribute__((weak)) extern const uint8_t settings[1] = {0};
__attribute__((weak)) extern const size_t settingsSize = 0;
__attribute__((weak)) extern const uint8_t assets[1] = {0};
__attribute__((weak)) extern const size_t assetsSize = 0;
__attribute__((weak)) extern const uint8_t library[1] = {0};
__attribute__((weak)) extern const size_t librarySize = 0;
} // namespace qx::embedded_data
