#pragma once
// The shader compiler tool: turns one GLSL 4.50 stage of the engine into a "QXSH" shader
// binary (gfx/ShaderBinary.h) the render device loads. The tool prepends the engine's prelude
// (version, stage macro, defines, the uniforms the device sets, instance data and the varyings
// of a varying definition file), expands #include against the include folders, validates and
// reflects the stage with glslang and writes the binary, optionally a ".d" dependency file and
// the final text (".disasm"). The engine runs it as an external program; its whole contract is
// the argument list below, the exit status, the files it writes and its messages on stdout.
//
//   shaderc -f <source> -o <binary> --type v|f --platform linux [-i <folder>]... -p <profile>
//           [--depends] [--define "A=1;B=-2"] [--debug] [-O 0..3] --varyingdef <file> [--disasm]

#include <cstdint>
#include <string>
#include <vector>

namespace shadercompiler
{
/// One define of "--define": its name and the text after '=' (empty when none).
struct Define
{
    std::string name;
    std::string value;
};

/// The parsed command line.
struct Options
{
    std::string inputPath;
    std::string outputPath;
    bool isVertex = true;
    std::string platform;
    std::vector<std::string> includeFolders;
    std::string profile;
    bool depends = false;
    std::vector<Define> defines;
    bool debug = false;
    int optimization = 3;
    std::string varyingDefPath;
    bool disasm = false;
};

/// The text of the usage message.
std::string Usage();

/// Parses the arguments (without the program name); false with a message in outError when an
/// argument is unknown, lacks its value, or has a value the tool refuses.
bool ParseArguments(const std::vector<std::string>& inArgs, Options& outOptions, std::string& outError);

/// Runs the whole tool: parses the arguments, compiles, and writes the outputs, each renamed
/// into place only after everything succeeded. Messages meant for standard output are
/// appended to ioMessages. Returns the process exit status (0 on success).
int Run(const std::vector<std::string>& inArgs, std::string& ioMessages);
} // namespace shadercompiler
