// Compiled and linked with the generated embedded-data source by the CTest entry
// "editor-embedded-data-compiles": the program sees the generated arrays through the engine's
// header and exits 0 when their sizes and bytes are the ones the source defines.
#include "EmbeddedData.h"

int main()
{
    using namespace qx::embedded_data;
    const bool sizes = configSize == 2 && settingsSize == 0 && assetsSize == 4 && librarySize == 0;
    const bool bytes = config[0] == 0x41 && config[1] == 0x0a && assets[0] == 0x0f && assets[1] == 0xa0 &&
                       assets[2] == 0x00 && assets[3] == 0xff;
    return sizes && bytes ? 0 : 1;
}
