// The YAML layer's parser and emitter: any text parses or fails with a message, and a parsed
// tree emits text that parses again.

#include "FuzzSupport.h"

#include <qx/yaml/Yaml.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qx::yaml::Tree tree;
    if (!qx::yaml::Parse(tree, qx_fuzz::AsText(data, size), "fuzz.yaml"))
        return 0;
    const std::string emitted = qx::yaml::EmitToString(tree.Root());
    qx::yaml::Tree again;
    if (!qx::yaml::Parse(again, emitted, "emitted.yaml"))
        std::abort(); // what the emitter writes must read back
    return 0;
}
