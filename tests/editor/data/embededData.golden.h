/*
 * Defines four byte arrays, each followed by its length from sizeof: the two bytes of config make
 * configSize 2.
 */
#include "EmbeddedData.h"
#include <stdint.h>
namespace qx {namespace embedded_data {
const uint8_t config[]={0x41,0x0a,};
const size_t configSize = sizeof(config);
const uint8_t settings[]={};
const size_t settingsSize = sizeof(settings);
const uint8_t assets[]={0x0f,0xa0,0x00,0xff,};
const size_t assetsSize = sizeof(assets);
const uint8_t library[]={};
const size_t librarySize = sizeof(library);
}}
