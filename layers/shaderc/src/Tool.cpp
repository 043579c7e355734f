// The tool's run: arguments, compilation, and outputs renamed into place after success.

#include "Glsl.h"
#include "Source.h"

#include "shaderc/ShaderCompiler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace shadercompiler
{
namespace
{
// A fully written temporary file that waits to be renamed to its final path.
struct PendingFile
{
    std::string finalPath;
    std::string tempPath;
};

bool WriteTemp(const std::string& finalPath, const void* data, size_t size, std::vector<PendingFile>& ioPending, std::string& ioMessages)
{
    PendingFile pending;
    pending.finalPath = finalPath;
    // Lying next to the target keeps the rename within one folder, and the process id keeps
    // concurrent runs apart: "a.bin" in process 41 is written as "a.bin.tmp41".
    pending.tempPath = finalPath + ".tmp" + std::to_string(::getpid());
    std::ofstream file(pending.tempPath, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(static_cast<const char*>(data), std::streamsize(size));
    file.close();
    // Tested after close, which flushes, so one check covers failures to open, write and flush.
    if (!file)
    {
        std::error_code error;
        // This file never enters the pending list, so DropTemps would not remove it.
        std::filesystem::remove(pending.tempPath, error);
        ioMessages += finalPath + ": error: cannot write the file\n";
        return false;
    }
    ioPending.push_back(std::move(pending));
    return true;
}

// Also runs after some files were renamed. Their temporary paths no longer exist, and errors are
// ignored.
void DropTemps(const std::vector<PendingFile>& pending)
{
    for (const PendingFile& p : pending)
    {
        std::error_code error;
        std::filesystem::remove(p.tempPath, error);
    }
}

// The dependency file: the output's line, then one line per include starting with one blank,
// every line but the last ending with " \".
std::string DependencyText(const Options& options, const std::vector<std::string>& includes)
{
    // Output o, source s and includes a and b give the lines "o : s \", " a \" and " b".
    std::string text = options.outputPath + " : " + options.inputPath;
    for (const std::string& include : includes)
        text += " \\\n " + include;
    text += "\n";
    return text;
}
} // namespace

int Run(const std::vector<std::string>& inArgs, std::string& ioMessages)
{
    Options options;
    std::string error;
    if (!ParseArguments(inArgs, options, error))
    {
        ioMessages += "error: " + error + "\n" + Usage();
        return 1;
    }
    const bool desktop = options.profile.empty() || options.profile == "430";
    const bool es = options.profile == "300_es";
    if (!desktop && !es)
    {
        ioMessages += "error: profile '" + options.profile + "' is not supported\n";
        return 1;
    }

    SourceText source;
    if (!BuildSource(options, source, ioMessages))
        return 1;

    // Has to exist before CompileStage and stay until MakeEsText is done, so it lives to the end
    // of Run.
    GlslangProcess glslang;
    std::vector<gfx::ShaderUniformDesc> uniforms;
    std::string text;
    if (!CompileStage(options.isVertex, source, uniforms, text, ioMessages))
        return 1;
    // Only the text is replaced; the uniforms in the binary remain those reflected from the GLSL
    // 4.50 stage.
    if (es)
    {
        std::string esText;
        if (!MakeEsText(options.isVertex, text, esText, ioMessages))
            return 1;
        text = std::move(esText);
    }

    const gfx::ShaderStage stage = options.isVertex ? gfx::ShaderStage::Vertex : gfx::ShaderStage::Fragment;
    const std::vector<uint8_t> binary = gfx::writeShaderBinary(stage, uniforms, text);
    std::vector<PendingFile> pending;
    bool written = WriteTemp(options.outputPath, binary.data(), binary.size(), pending, ioMessages);
    if (written && options.depends)
    {
        const std::string depends = DependencyText(options, source.includes);
        written = WriteTemp(options.outputPath + ".d", depends.data(), depends.size(), pending, ioMessages);
    }
    // Holds the same text as the binary, so the ES form for profile 300_es.
    if (written && options.disasm)
        written = WriteTemp(options.outputPath + ".disasm", text.data(), text.size(), pending, ioMessages);
    // No rename has happened yet, so outputs of an earlier run are still intact.
    if (!written)
    {
        DropTemps(pending);
        return 1;
    }
    // Renames follow the order of writing, binary first. If a later one fails, the files already
    // moved stay in place and Run returns 1.
    for (const PendingFile& p : pending)
    {
        std::error_code renameError;
        std::filesystem::rename(p.tempPath, p.finalPath, renameError);
        if (renameError)
        {
            ioMessages += p.finalPath + ": error: cannot move the file into place: " + renameError.message() + "\n";
            DropTemps(pending);
            return 1;
        }
    }
    return 0;
}
} // namespace shadercompiler
