#pragma once
// The text the tool hands to glslang: the prelude, the varyings, and the stage source with
// its includes expanded. Every line remembers the file and line it came from, so messages
// about the combined text name the include file and its own line.

#include "shaderc/ShaderCompiler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shadercompiler
{
struct SourceText
{
    /// Where one line of the combined text came from.
    struct Origin
    {
        uint32_t file = 0; ///< index into files
        uint32_t line = 0; ///< 1-based line in that file
    };

    std::string text;
    std::vector<std::string> files;    ///< file names for messages; [0] is the prelude
    std::vector<Origin> lines;         ///< one per line of text
    std::vector<std::string> includes; ///< each included file once, as found through "-i"

    /// "file:line" of a 1-based line of the combined text.
    std::string Where(uint32_t combinedLine) const;
};

/// Builds the combined text of a stage; false with messages on a missing or unreadable
/// source, include or varying definition file.
bool BuildSource(const Options& inOptions, SourceText& outSource, std::string& ioMessages);

/// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& outText);
} // namespace shadercompiler
