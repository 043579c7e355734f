// The shader compiler's two outputs the engine reads: the shader binary (odd first byte) and
// the ".d" dependency file (even). Seeds: binaries of the binary writer with and without
// uniforms, and dependency files in the tool's form.

#include "FuzzSupport.h"

#include "render/BasicShaderAssetImporter.h"

#include <gfx/gfx.h>

#include <string>
#include <vector>

namespace
{
// Puts the selector byte in front of a payload, so that a seed has the layout
// LLVMFuzzerTestOneInput takes apart: byte 0 picks the reader and the rest is its input. With
// first 1 and a 40-byte binary the seed is 41 bytes long.
qx_fuzz::Seed WithFirst(const char* name, uint8_t first, const std::vector<uint8_t>& bytes)
{
    qx_fuzz::Seed seed{name, {first}};
    seed.bytes.insert(seed.bytes.end(), bytes.begin(), bytes.end());
    return seed;
}

// Copies the characters only, with no terminating zero, just as the dependency text arrives from
// the fuzzer.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<qx_fuzz::Seed> MakeSeeds()
{
    gfx::ShaderUniformDesc colour;
    colour.name = "u_colour";
    colour.type = gfx::UniformType::Vec4;
    colour.num = 1;
    gfx::ShaderUniformDesc sampler;
    sampler.name = "s_albedo";
    sampler.type = gfx::UniformType::Sampler;
    sampler.num = 1;
    const std::string glsl = "#version 430\nuniform vec4 u_colour;\nout vec4 o;\nvoid main() { o = u_colour; }\n";
    // The selector values must agree with the test of the lowest bit below: 1 leads to
    // readShaderBinary, 0 to ParseDependencyFile.
    return {WithFirst("binary_vertex", 1, gfx::writeShaderBinary(gfx::ShaderStage::Vertex, {}, "#version 430\nvoid main() {}\n")),
            WithFirst("binary_fragment", 1, gfx::writeShaderBinary(gfx::ShaderStage::Fragment, {colour, sampler}, glsl)),
            WithFirst("depends", 0, Bytes("out.bin : in.fs \\\n /engine/include/common.sh \\\n /game/include/lighting.sh\n")),
            WithFirst("depends_alone", 0, Bytes("out.bin : in.vs\n"))};
}
} // namespace

QX_FUZZ_INITIALIZE_WITH_SEEDS(&MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The selector byte has to exist before data[0] is read and before size - 1 bytes are copied.
    // A size of 1 passes and gives the chosen reader an empty payload.
    if (size == 0)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1)
    {
        // These only receive what the reader extracts; neither they nor its result are looked at,
        // so rejected input ends the run normally.
        gfx::ShaderStage stage = gfx::ShaderStage::Vertex;
        std::vector<gfx::ShaderUniformDesc> uniforms;
        std::string glsl;
        gfx::readShaderBinary(bytes.data(), uint32_t(bytes.size()), stage, uniforms, glsl);
    }
    else
        BasicShaderAssetImporter::ParseDependencyFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return 0;
}
