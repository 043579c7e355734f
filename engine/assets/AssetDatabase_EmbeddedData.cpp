// Placeholders of the embedded archives: no archive. A build links strong definitions of its own.

#include "assets/AssetDatabase_EmbeddedData.h"

namespace qx::embedded_data
{
__attribute__((weak)) extern const uint8_t assets[1] = {0};
__attribute__((weak)) extern const size_t assetsSize = 0;
__attribute__((weak)) extern const uint8_t library[1] = {0};
__attribute__((weak)) extern const size_t librarySize = 0;
} // namespace qx::embedded_data
