#pragma once
// glslang and spirv-cross behind three calls: validate and reflect a stage, preprocess it into
// the device's GLSL 4.50 text, and restate that text as GLSL ES 3.00.

#include "Source.h"

#include <gfx/ShaderBinary.h>

#include <string>
#include <vector>

namespace shadercompiler
{
/// Keeps glslang's process-wide state alive for one run of the tool.
class GlslangProcess
{
public:
    GlslangProcess();
    ~GlslangProcess();
    GlslangProcess(const GlslangProcess&) = delete;
    GlslangProcess& operator=(const GlslangProcess&) = delete;
};

/// Validates the combined text as a GLSL 4.50 stage for OpenGL, reflects its uniforms in
/// declaration order and gives the preprocessed text (macros and conditionals resolved).
/// Messages name the file and line of the original source or include.
bool CompileStage(bool isVertex, const SourceText& inSource, std::vector<gfx::ShaderUniformDesc>& outUniforms,
                  std::string& outGlsl, std::string& ioMessages);

/// The header a reader puts in front of GLSL ES 3.00 text of a stage (no other #version).
std::string EsHeader(bool isVertex);

/// Restates preprocessed GLSL 4.50 text as GLSL ES 3.00 text without a #version line that is
/// valid under EsHeader: the text itself where it already is, else through SPIR-V and spirv-cross.
bool MakeEsText(bool isVertex, const std::string& inGlsl450, std::string& outEs, std::string& ioMessages);
} // namespace shadercompiler
