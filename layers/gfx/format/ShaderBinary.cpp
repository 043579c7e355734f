// The shader binary format: what the shader tool writes and createShader reads.
// Layout (little-endian): u32 magic, u16 version, u8 stage, u8 reserved, u16 uniform count,
// per uniform {u16 name length, name bytes, u8 type, u16 array size}, u32 text length, text.

#include "gfx/ShaderBinary.h"

#include <cstring>

namespace gfx
{
namespace
{
void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    // Low byte first whatever the host's own byte order: 0x0102 is stored as 02 01.
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Bounds-checked little-endian reader over the binary.
struct Reader
{
    const uint8_t* data;
    uint32_t size;
    uint32_t pos = 0;

    // Compares with what is left rather than testing pos + n, which could wrap for a large n. This
    // needs pos <= size, and every read keeps it so by advancing only after Has succeeds.
    bool Has(uint32_t n) const { return n <= size - pos; }
    bool U8(uint8_t& v)
    {
        if (!Has(1))
            return false;
        v = data[pos++];
        return true;
    }
    bool U16(uint16_t& v)
    {
        if (!Has(2))
            return false;
        v = uint16_t(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (!Has(4))
            return false;
        // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or
        // more would reach the sign bit.
        v = uint32_t(data[pos]) | (uint32_t(data[pos + 1]) << 8) | (uint32_t(data[pos + 2]) << 16) | (uint32_t(data[pos + 3]) << 24);
        pos += 4;
        return true;
    }
    bool Bytes(std::string& out, uint32_t n)
    {
        if (!Has(n))
            return false;
        out.assign(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return true;
    }
};
} // namespace

// Entries are not checked here, so the caller must give every uniform a name, a num of at least 1
// and a type other than End or Count; readShaderBinary rejects the whole binary otherwise.
std::vector<uint8_t> writeShaderBinary(ShaderStage stage, const std::vector<ShaderUniformDesc>& uniforms, std::string_view glsl)
{
    std::vector<uint8_t> out;
    out.reserve(16 + glsl.size() + uniforms.size() * 24);
    PutU32(out, kShaderBinaryMagic);
    PutU16(out, kShaderBinaryVersion);
    PutU8(out, uint8_t(stage));
    PutU8(out, 0);
    // Same cap as the loop below, so the count matches the entries written.
    PutU16(out, uint16_t(uniforms.size() > 0xFFFF ? 0xFFFF : uniforms.size()));
    for (size_t i = 0; i < uniforms.size() && i < 0xFFFF; ++i)
    {
        const ShaderUniformDesc& u = uniforms[i];
        const uint16_t len = uint16_t(u.name.size() > 0xFFFF ? 0xFFFF : u.name.size());
        PutU16(out, len);
        out.insert(out.end(), u.name.begin(), u.name.begin() + len);
        PutU8(out, uint8_t(u.type));
        PutU16(out, u.num);
    }
    PutU32(out, uint32_t(glsl.size()));
    out.insert(out.end(), glsl.begin(), glsl.end());
    return out;
}

bool readShaderBinary(const void* data, uint32_t size, ShaderStage& outStage, std::vector<ShaderUniformDesc>& outUniforms,
                      std::string& outGlsl)
{
    // Cleared up front, yet a failure further on can leave partly filled results here; outStage is
    // written only on success.
    outUniforms.clear();
    outGlsl.clear();
    if (!data)
        return false;
    Reader r{static_cast<const uint8_t*>(data), size};
    uint32_t magic = 0;
    uint16_t version = 0;
    uint8_t stage = 0, reserved = 0;
    uint16_t count = 0;
    if (!r.U32(magic) || magic != kShaderBinaryMagic)
        return false;
    if (!r.U16(version) || version != kShaderBinaryVersion)
        return false;
    // The stage is range-checked before the enum cast at the end. The reserved byte is read only
    // to step over it.
    if (!r.U8(stage) || stage > uint8_t(ShaderStage::Compute) || !r.U8(reserved) || !r.U16(count))
        return false;
    outUniforms.resize(count);
    for (uint16_t i = 0; i < count; ++i)
    {
        uint16_t len = 0;
        uint8_t type = 0;
        ShaderUniformDesc& u = outUniforms[i];
        if (!r.U16(len) || len == 0 || !r.Bytes(u.name, len) || !r.U8(type) || !r.U16(u.num))
            return false;
        if (type >= UniformType::Count || type == UniformType::End || u.num == 0)
            return false;
        u.type = UniformType::Enum(type);
    }
    uint32_t textLen = 0;
    // The text must end exactly at size, so trailing bytes are rejected. The smallest valid binary
    // is 14 bytes: 10 of header, no uniforms and a zero text length.
    if (!r.U32(textLen) || !r.Bytes(outGlsl, textLen) || r.pos != size)
        return false;
    outStage = ShaderStage(stage);
    return true;
}

} // namespace gfx
