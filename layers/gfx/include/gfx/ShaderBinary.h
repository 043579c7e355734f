#pragma once
// The shader binary format shared by the shader compiler tool and the render device: a
// "QXSH" magic, the format version, the stage, the uniform table in declaration order and
// the GLSL text. Reading and writing it needs no device, so the tool links only this
// (target qx_gfx_shaderbinary); gfx/gfx.h includes it for the device's createShader.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gfx
{
struct UniformType
{
    enum Enum
    {
        Sampler,
        End,
        Vec4,
        Mat3,
        Mat4,
        Count
    };
};

enum class ShaderStage : uint8_t
{
    Vertex = 0,
    Fragment = 1,
    Compute = 2,
};

/// One uniform of a shader binary's table.
struct ShaderUniformDesc
{
    std::string name;
    UniformType::Enum type = UniformType::Vec4;
    uint16_t num = 1;
};

/// A shader binary: "QXSH" magic, format version, stage, the uniform table in declaration
/// order, then the GLSL text. Little-endian, every block carries its length.
constexpr uint32_t kShaderBinaryMagic = 0x48535851; // 'Q' 'X' 'S' 'H'
constexpr uint16_t kShaderBinaryVersion = 1;

/// Writes a shader binary.
std::vector<uint8_t> writeShaderBinary(ShaderStage stage, const std::vector<ShaderUniformDesc>& uniforms, std::string_view glsl);
/// Reads a shader binary; false on short, damaged or unknown input.
bool readShaderBinary(const void* data, uint32_t size, ShaderStage& outStage, std::vector<ShaderUniformDesc>& outUniforms,
                      std::string& outGlsl);
} // namespace gfx
