// The OpenGL 4.5 core device, through libepoxy, on an SDL2 window's GL context or an offscreen
// EGL context (Mesa's surfaceless platform). It renders every view into its own back buffer
// (with MSAA when the reset flags ask for it) and presents that to the window at the end of the
// frame, so screenshots, debug text and MSAA never depend on the window's pixel format.
// Resources are created with direct state access as they are requested; frames are replayed
// from the recorded draws with a small state cache so repeated state costs no GL calls.

#include "Context.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include <stb/stb_easy_font.h>

namespace gfx::detail
{
namespace
{
// How one texture format maps to GL. An internal of 0 means there is no mapping, and an
// internalSrgb of 0 means there is no sRGB variant. Compressed formats leave format and type at 0,
// because their uploads name only the internal format. The integer flag makes Sampler() fall back
// to point filtering.
struct GlFormat
{
    GLenum internal = 0;
    GLenum internalSrgb = 0;
    GLenum format = 0;
    GLenum type = 0;
    bool integer = false;
};

// Several formats share one storage format and differ only in how the client bytes are read: BGRA8
// and RGBA8 both live in GL_RGBA8, uploaded as GL_BGRA or GL_RGBA. A format not listed returns all
// zeros, which QueryCaps() reports as no capability and CreateTexture() refuses.
GlFormat GetGlFormat(TextureFormat::Enum f)
{
    using TF = TextureFormat;
    switch (f)
    {
    case TF::BC1: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0};
    case TF::BC2: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0};
    case TF::BC3: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0};
    case TF::BC4: return {GL_COMPRESSED_RED_RGTC1, 0, 0, 0};
    case TF::BC5: return {GL_COMPRESSED_RG_RGTC2, 0, 0, 0};
    case TF::BC6H: return {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, 0};
    case TF::BC7: return {GL_COMPRESSED_RGBA_BPTC_UNORM, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0};
    // ETC2 decoders also read ETC1 blocks, so ETC1 data is stored under the ETC2 RGB format.
    case TF::ETC1: return {GL_COMPRESSED_RGB8_ETC2, 0, 0, 0};
    case TF::ETC2: return {GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_ETC2, 0, 0};
    case TF::ETC2A: return {GL_COMPRESSED_RGBA8_ETC2_EAC, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0};
    case TF::ETC2A1: return {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0};
    case TF::EACR11: return {GL_COMPRESSED_R11_EAC, 0, 0, 0};
    case TF::EACR11S: return {GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, 0};
    case TF::EACRG11: return {GL_COMPRESSED_RG11_EAC, 0, 0, 0};
    case TF::EACRG11S: return {GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, 0};
    case TF::ASTC4x4: return {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0};
    case TF::ASTC5x4: return {GL_COMPRESSED_RGBA_ASTC_5x4_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x4_KHR, 0, 0};
    case TF::ASTC5x5: return {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 0, 0};
    case TF::ASTC6x5: return {GL_COMPRESSED_RGBA_ASTC_6x5_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x5_KHR, 0, 0};
    case TF::ASTC6x6: return {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 0, 0};
    case TF::ASTC8x5: return {GL_COMPRESSED_RGBA_ASTC_8x5_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x5_KHR, 0, 0};
    case TF::ASTC8x6: return {GL_COMPRESSED_RGBA_ASTC_8x6_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x6_KHR, 0, 0};
    case TF::ASTC8x8: return {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 0, 0};
    case TF::ASTC10x5: return {GL_COMPRESSED_RGBA_ASTC_10x5_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x5_KHR, 0, 0};
    case TF::ASTC10x6: return {GL_COMPRESSED_RGBA_ASTC_10x6_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x6_KHR, 0, 0};
    case TF::ASTC10x8: return {GL_COMPRESSED_RGBA_ASTC_10x8_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x8_KHR, 0, 0};
    case TF::ASTC10x10: return {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 0, 0};
    case TF::ASTC12x10: return {GL_COMPRESSED_RGBA_ASTC_12x10_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x10_KHR, 0, 0};
    case TF::ASTC12x12: return {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 0, 0};
    // Stored in the red channel, exactly like R8; CreateTexture() adds the swizzle that moves red
    // to alpha.
    case TF::A8: return {GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE};
    case TF::R8: return {GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE};
    case TF::R8I: return {GL_R8I, 0, GL_RED_INTEGER, GL_BYTE, true};
    case TF::R8U: return {GL_R8UI, 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, true};
    case TF::R8S: return {GL_R8_SNORM, 0, GL_RED, GL_BYTE};
    case TF::R16: return {GL_R16, 0, GL_RED, GL_UNSIGNED_SHORT};
    case TF::R16I: return {GL_R16I, 0, GL_RED_INTEGER, GL_SHORT, true};
    case TF::R16U: return {GL_R16UI, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, true};
    case TF::R16F: return {GL_R16F, 0, GL_RED, GL_HALF_FLOAT};
    case TF::R16S: return {GL_R16_SNORM, 0, GL_RED, GL_SHORT};
    case TF::R32I: return {GL_R32I, 0, GL_RED_INTEGER, GL_INT, true};
    case TF::R32U: return {GL_R32UI, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, true};
    case TF::R32F: return {GL_R32F, 0, GL_RED, GL_FLOAT};
    case TF::RG8: return {GL_RG8, 0, GL_RG, GL_UNSIGNED_BYTE};
    case TF::RG8I: return {GL_RG8I, 0, GL_RG_INTEGER, GL_BYTE, true};
    case TF::RG8U: return {GL_RG8UI, 0, GL_RG_INTEGER, GL_UNSIGNED_BYTE, true};
    case TF::RG8S: return {GL_RG8_SNORM, 0, GL_RG, GL_BYTE};
    case TF::RG16: return {GL_RG16, 0, GL_RG, GL_UNSIGNED_SHORT};
    case TF::RG16I: return {GL_RG16I, 0, GL_RG_INTEGER, GL_SHORT, true};
    case TF::RG16U: return {GL_RG16UI, 0, GL_RG_INTEGER, GL_UNSIGNED_SHORT, true};
    case TF::RG16F: return {GL_RG16F, 0, GL_RG, GL_HALF_FLOAT};
    case TF::RG16S: return {GL_RG16_SNORM, 0, GL_RG, GL_SHORT};
    case TF::RG32I: return {GL_RG32I, 0, GL_RG_INTEGER, GL_INT, true};
    case TF::RG32U: return {GL_RG32UI, 0, GL_RG_INTEGER, GL_UNSIGNED_INT, true};
    case TF::RG32F: return {GL_RG32F, 0, GL_RG, GL_FLOAT};
    case TF::RGB8: return {GL_RGB8, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE};
    case TF::RGB8I: return {GL_RGB8I, 0, GL_RGB_INTEGER, GL_BYTE, true};
    case TF::RGB8U: return {GL_RGB8UI, 0, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, true};
    case TF::RGB8S: return {GL_RGB8_SNORM, 0, GL_RGB, GL_BYTE};
    case TF::RGB9E5F: return {GL_RGB9_E5, 0, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV};
    case TF::BGRA8: return {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case TF::RGBA8: return {GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case TF::RGBA8I: return {GL_RGBA8I, 0, GL_RGBA_INTEGER, GL_BYTE, true};
    case TF::RGBA8U: return {GL_RGBA8UI, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, true};
    case TF::RGBA8S: return {GL_RGBA8_SNORM, 0, GL_RGBA, GL_BYTE};
    case TF::RGBA16: return {GL_RGBA16, 0, GL_RGBA, GL_UNSIGNED_SHORT};
    case TF::RGBA16I: return {GL_RGBA16I, 0, GL_RGBA_INTEGER, GL_SHORT, true};
    case TF::RGBA16U: return {GL_RGBA16UI, 0, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, true};
    case TF::RGBA16F: return {GL_RGBA16F, 0, GL_RGBA, GL_HALF_FLOAT};
    case TF::RGBA16S: return {GL_RGBA16_SNORM, 0, GL_RGBA, GL_SHORT};
    case TF::RGBA32I: return {GL_RGBA32I, 0, GL_RGBA_INTEGER, GL_INT, true};
    case TF::RGBA32U: return {GL_RGBA32UI, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT, true};
    case TF::RGBA32F: return {GL_RGBA32F, 0, GL_RGBA, GL_FLOAT};
    case TF::B5G6R5: return {GL_RGB565, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5_REV};
    case TF::R5G6B5: return {GL_RGB565, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case TF::BGRA4: return {GL_RGBA4, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case TF::RGBA4: return {GL_RGBA4, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case TF::BGR5A1: return {GL_RGB5_A1, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case TF::RGB5A1: return {GL_RGB5_A1, 0, GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case TF::RGB10A2: return {GL_RGB10_A2, 0, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV};
    case TF::RG11B10F: return {GL_R11F_G11F_B10F, 0, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV};
    case TF::D16: return {GL_DEPTH_COMPONENT16, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
    case TF::D24: return {GL_DEPTH_COMPONENT24, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
    case TF::D24S8: return {GL_DEPTH24_STENCIL8, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    case TF::D32: return {GL_DEPTH_COMPONENT32, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
    case TF::D16F: return {GL_DEPTH_COMPONENT32F, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
    case TF::D24F: return {GL_DEPTH_COMPONENT32F, 0, GL_DEPTH_COMPONENT, GL_FLOAT};
    case TF::D32F: return {GL_DEPTH_COMPONENT32F, 0, GL_DEPTH_COMPONENT, GL_FLOAT};
    case TF::D0S8: return {GL_STENCIL_INDEX8, 0, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE};
    default: return {};
    }
}

// Indexed by Attrib, so the order must follow that enum. CreateProgram() looks each name up once
// and keeps the location, and a shader input with any other name gets no vertex stream.
const char* const kAttribNames[Attrib::Count] = {
    "a_position", "a_normal",    "a_tangent",   "a_bitangent", "a_color0",    "a_color1",    "a_color2",    "a_color3",    "a_indices",
    "a_weight",   "a_texcoord0", "a_texcoord1", "a_texcoord2", "a_texcoord3", "a_texcoord4", "a_texcoord5", "a_texcoord6", "a_texcoord7",
};
// Per-instance data reaches shaders as i_data0 to i_data4, one vec4 of 16 bytes each, so at most
// 80 bytes of an instance are visible.
constexpr uint32_t kMaxInstanceAttribs = 5;
// The binding point just after the vertex streams, so instance data cannot displace a stream.
// m_bindings has kMaxStreams + 1 entries for the same reason.
constexpr GLuint kInstanceBinding = kMaxStreams;

// Indexed by the depth-test field of the draw state. Entry 0, no test chosen, is GL_ALWAYS and
// serves draws that write depth without testing; ApplyState() sends values of 9 and above there
// too.
const GLenum kDepthFunc[] = {GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL, GL_NEVER, GL_ALWAYS};
// Indexed by a 4-bit field, hence 16 entries, with the unused ones filled so that no value reads
// past the end. Entry 0 means the factor was not set; ApplyState() replaces it by GL_ONE for a
// source and uses the GL_ZERO here for a destination.
const GLenum kBlendFactor[] = {
    GL_ZERO, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
    GL_ZERO, GL_ZERO,
};
// Indexed by a 3-bit field; values 5 to 7 fall back to addition.
const GLenum kBlendEquation[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX, GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_ADD};
// Indexed by the sampler's compare field. Entry 0 is a filler, as Sampler() turns comparison on
// only for 1 to 8.
const GLenum kCompareFunc[] = {GL_NEVER, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL, GL_NEVER, GL_ALWAYS};
const GLenum kWrap[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER};

GLenum AttribGlType(AttribType::Enum type)
{
    switch (type)
    {
    case AttribType::Uint8: return GL_UNSIGNED_BYTE;
    // A packed type: GL accepts it only with four components, which SetupVertexInput() passes
    // whatever count the layout states.
    case AttribType::Uint10: return GL_UNSIGNED_INT_2_10_10_10_REV;
    case AttribType::Int16: return GL_SHORT;
    case AttribType::Half: return GL_HALF_FLOAT;
    default: return GL_FLOAT;
    }
}

// The 16 colours of the debug text attributes, as RGBA bytes.
const uint8_t kPalette[16][4] = {
    {0, 0, 0, 255},       {0, 0, 170, 255},     {0, 170, 0, 255},     {0, 170, 170, 255},   {170, 0, 0, 255},     {170, 0, 170, 255},
    {170, 85, 0, 255},    {170, 170, 170, 255}, {85, 85, 85, 255},    {85, 85, 255, 255},   {85, 255, 85, 255},   {85, 255, 255, 255},
    {255, 85, 85, 255},   {255, 85, 255, 255},  {255, 255, 85, 255},  {255, 255, 255, 255},
};

// Takes positions in pixels from the top left corner and turns them into clip space with y
// flipped. In a 1280x720 buffer, (640, 180) becomes (0, 0.5): centred, halfway up the upper half.
const char* const kTextVs = R"(#version 450 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec4 a_color0;
uniform vec2 u_invSize;
out vec4 v_color;
void main()
{
    gl_Position = vec4(a_position * u_invSize * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);
    v_color = a_color0;
}
)";
const char* const kTextFs = R"(#version 450 core
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

// Twelve bytes, uploaded as they are. DrawDebugText() gives the colour's offset as the literal 8,
// so a field added before rgba has to change that call as well.
struct TextVertex
{
    float x, y;
    uint8_t rgba[4];
};

// Passes on errors and high-severity messages and drops the rest, so driver hints do not fill the
// log.
void APIENTRY DebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*)
{
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH)
        Log(LogLevel::Error, "GL: %s", message);
}

// Keeps one table per resource kind, indexed by the handle value the front end assigned. Creation
// and destruction act on GL at once, while draws wait in a Frame until Submit() replays it view by
// view. Anything cached about GL bindings lives only for one Submit(); what is cached about a
// program lives as long as the program, since GL keeps uniform values inside it.
class GlDevice : public Device
{
public:
    RendererType::Enum Type() const override { return RendererType::OpenGL; }

    bool Init(Context& ctx, const gfx::Init& init, Caps& caps) override;
    void Shutdown(Context& ctx) override;
    // The back buffer is the only thing that depends on the reset flags and size, and
    // CreateBackBuffer() itself decides whether it must be rebuilt.
    void Reset(Context& ctx) override { CreateBackBuffer(ctx); }

    bool CreateShader(Context& ctx, uint16_t idx, ShaderStage stage, const std::string& glsl) override;
    bool CreateProgram(Context& ctx, uint16_t idx) override;
    // Static buffers need their data now: mem is read without a null test and there is no later
    // update path for them.
    void CreateVertexBuffer(Context&, uint16_t idx, const Memory* mem) override { m_vertexBuffers[idx] = MakeBuffer(mem->data, mem->size, GL_STATIC_DRAW); }
    void CreateIndexBuffer(Context&, uint16_t idx, const Memory* mem) override { m_indexBuffers[idx] = MakeBuffer(mem->data, mem->size, GL_STATIC_DRAW); }
    void CreateDynamicVertexBuffer(Context& ctx, uint16_t idx, const Memory* mem) override
    {
        // The size comes from the record, not from mem, and mem may be null for an empty buffer.
        // When mem is given it must hold at least that many bytes, since the whole size is copied.
        m_dynamicVertexBuffers[idx] = MakeBuffer(mem ? mem->data : nullptr, ctx.dynamicVertexBuffers[idx].size, GL_DYNAMIC_DRAW);
    }
    void CreateDynamicIndexBuffer(Context& ctx, uint16_t idx, const Memory* mem) override
    {
        m_dynamicIndexBuffers[idx] = MakeBuffer(mem ? mem->data : nullptr, ctx.dynamicIndexBuffers[idx].size, GL_DYNAMIC_DRAW);
    }
    void UpdateDynamicVertexBuffer(Context& ctx, uint16_t idx, uint32_t offset, const Memory* mem, uint32_t oldSize) override
    {
        UpdateBuffer(m_dynamicVertexBuffers[idx], ctx.dynamicVertexBuffers[idx].size, oldSize, offset, mem);
    }
    void UpdateDynamicIndexBuffer(Context& ctx, uint16_t idx, uint32_t offset, const Memory* mem, uint32_t oldSize) override
    {
        UpdateBuffer(m_dynamicIndexBuffers[idx], ctx.dynamicIndexBuffers[idx].size, oldSize, offset, mem);
    }
    bool CreateTexture(Context& ctx, uint16_t idx, const Memory* mem, uint32_t memOffset) override;
    void UpdateTexture(Context& ctx, uint16_t idx, uint16_t layer, uint8_t side, uint8_t mip, uint16_t x, uint16_t y, uint16_t z, uint16_t w,
                       uint16_t h, uint16_t d, const Memory* mem, uint32_t pitch) override;
    bool CreateFrameBuffer(Context& ctx, uint16_t idx) override;
    void SetName(Context& ctx, DestroyCmd::Kind kind, uint16_t idx) override;
    void Destroy(Context& ctx, DestroyCmd::Kind kind, uint16_t idx) override;
    void Submit(Context& ctx, Frame& frame) override;

private:
    // The size is what was allocated, which can exceed what the caller asked for; UpdateBuffer()
    // compares against it to decide on growth.
    struct Buffer
    {
        GLuint id = 0;
        uint32_t size = 0;
    };
    struct Texture
    {
        GLuint id = 0;
        GLuint msaa = 0; ///< multisampled render buffer drawn into, resolved into id
        GLenum target = GL_TEXTURE_2D;
        GlFormat gl;
        bool compressed = false;
    };
    // Without multisampling fbo holds the textures and resolve is 0. With it, draws go to fbo,
    // which holds the render buffers, and ResolveFrameBuffer() copies them to the textures
    // attached to resolve.
    struct FrameBuffer
    {
        GLuint fbo = 0;
        GLuint resolve = 0; ///< with MSAA attachments: the FBO of the textures
        uint8_t numColor = 0;
        // The GL buffer bits of the attachments present; only the depth and stencil ones are read
        // back, to choose what the second resolve copies.
        GLbitfield resolveMask = 0;
        // Set when a view binds the frame buffer and cleared by the resolve, so an untouched one
        // is not copied again.
        bool dirty = false;
    };
    // One active uniform of a linked program, with a note of what GL currently holds for it:
    // version for values, stage for samplers. The value is part of the program object, so these
    // notes stay true across frames and InvalidateCaches() leaves them alone.
    struct ProgramUniform
    {
        uint16_t handle = kInvalidHandle;
        GLint location = -1;
        GLint size = 1;
        UniformType::Enum type = UniformType::Vec4;
        // A value is uploaded when its version differs from this, so version 0 has to mean
        // "nothing to upload yet".
        uint32_t version = 0;
        int32_t stage = -1;
        /// The unit a sampler other than a plain 2D one points at while a draw binds nothing to
        /// it: one per GLSL sampler type above the stages, so samplers of different types never
        /// share a unit (a draw with two sampler types on one unit fails in GL); -1 for 2D.
        int32_t parkingUnit = -1;
    };
    // Indexes both Program::predefined and the name table in CreateProgram(), so a new entry needs
    // its name at the same position there.
    enum Predefined
    {
        ViewRect,
        ViewTexel,
        View,
        InvView,
        Proj,
        InvProj,
        ViewProj,
        InvViewProj,
        Model,
        ModelView,
        ModelViewProj,
        AlphaRef,
        PredefinedCount
    };
    // A linked program with the locations found at link time, -1 where the shader does not use a
    // name, and the last built-in values sent to it.
    struct Program
    {
        GLuint id = 0;
        GLint attrib[Attrib::Count];
        GLint instance[kMaxInstanceAttribs];
        GLint predefined[PredefinedCount];
        // The length of the shader's u_model array; a draw never uploads more matrices than this.
        GLint modelSize = 1;
        bool usesModel = false;
        std::vector<ProgramUniform> uniforms;
        std::vector<ProgramUniform> samplers;
        // The view whose matrices this program holds. Submit() raises m_viewSerial before the
        // first draw, so the initial 0 counts as out of date.
        uint32_t viewSerial = 0;
        // The index of the model matrix last sent; UINT32_MAX forces the next draw to send its
        // own.
        uint32_t matrix = UINT32_MAX;
        // An alpha reference lies in 0..1, so -1 makes the first draw upload it.
        float alphaRef = -1.0f;
    };
    struct ViewMatrices
    {
        float view[16], proj[16], viewProj[16], invView[16], invProj[16], invViewProj[16];
        float rect[4], texel[4];
    };

    // At least 4 bytes are allocated, so a request for 0 bytes still gives a buffer with storage
    // that can be bound. Only the requested size is copied from data, never the padding, and with
    // null data the contents stay undefined.
    Buffer MakeBuffer(const void* data, uint32_t size, GLenum usage)
    {
        Buffer b;
        glCreateBuffers(1, &b.id);
        b.size = std::max<uint32_t>(size, 4);
        glNamedBufferData(b.id, b.size, nullptr, usage);
        if (data && size > 0)
            glNamedBufferSubData(b.id, 0, size, data);
        return b;
    }
    // Writes mem at a byte offset, first moving to a larger buffer if the recorded size has
    // outgrown the allocation. With 100 bytes allocated and an update that brings the size to 160,
    // a 160-byte buffer is made, the old contents are copied over and the old buffer is deleted.
    // The GL name changes then, which is why bindings are resolved from the handle at each draw.
    void UpdateBuffer(Buffer& buffer, uint32_t newSize, uint32_t oldSize, uint32_t offset, const Memory* mem)
    {
        if (newSize > buffer.size)
        {
            Buffer grown = MakeBuffer(nullptr, newSize, GL_DYNAMIC_DRAW);
            // Limited by both sizes, so the copy reads neither past the old allocation nor more
            // than was in use.
            if (buffer.id && oldSize > 0)
                glCopyNamedBufferSubData(buffer.id, grown.id, 0, 0, std::min(oldSize, buffer.size));
            glDeleteBuffers(1, &buffer.id);
            buffer = grown;
        }
        if (mem->size > 0)
            glNamedBufferSubData(buffer.id, offset, mem->size, mem->data);
    }
    // Resetting the slot makes a second call do nothing, which Shutdown() relies on when it walks
    // slots that were already freed.
    void DeleteBuffer(Buffer& b)
    {
        if (b.id)
            glDeleteBuffers(1, &b.id);
        b = Buffer{};
    }

    // Transient and instance data each live in one shared buffer, so the handle is ignored for
    // them and the draw's byte offset finds the data. Static and dynamic handles index the tables
    // and must be in range; DrawOne() checks first that they are alive.
    GLuint ResolveVertexBuffer(BufferKind kind, uint16_t handle) const
    {
        switch (kind)
        {
        case BufferKind::Static: return m_vertexBuffers[handle].id;
        case BufferKind::Dynamic: return m_dynamicVertexBuffers[handle].id;
        case BufferKind::Transient: return m_transientVb.id;
        case BufferKind::Instance: return m_instanceBuffer.id;
        default: return 0;
        }
    }
    GLuint ResolveIndexBuffer(BufferKind kind, uint16_t handle) const
    {
        switch (kind)
        {
        case BufferKind::Static: return m_indexBuffers[handle].id;
        case BufferKind::Dynamic: return m_dynamicIndexBuffers[handle].id;
        case BufferKind::Transient: return m_transientIb.id;
        default: return 0;
        }
    }

    bool MakeCurrent();
    void DestroyContext();
    void QueryCaps(Context& ctx, Caps& caps);
    void CreateBackBuffer(Context& ctx);
    void DeleteBackBuffer();
    GLuint Sampler(uint32_t flags, bool integer, bool hasMips);
    /// The unit unbound samplers of a GLSL sampler type point at (-1 past the unit limit).
    int32_t SamplerParkingUnit(GLenum type) const;
    void InvalidateCaches();
    void ApplyState(uint64_t state, uint32_t rgba);
    void BindTarget(Context& ctx, uint16_t frameBuffer);
    void ResolveFrameBuffer(Context& ctx, uint16_t frameBuffer);
    void ClearView(Context& ctx, const ViewState& view, uint16_t targetHeight);
    void ExecuteBlit(Context& ctx, const BlitCmd& blit);
    void DrawOne(Context& ctx, const Frame& frame, const Draw& draw, const ViewMatrices& vm, const ViewState& view, uint16_t targetHeight);
    void SetupVertexInput(Context& ctx, Program& program, const Draw& draw);
    void ReadBacks(Context& ctx, Frame& frame);
    void ScreenShots(Context& ctx, Frame& frame);
    void DrawDebugText(Context& ctx);
    GLuint CompileStage(GLenum type, const std::string& source, const char* what);

    // Context.
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_sdlContext = nullptr;
    EGLDisplay m_eglDisplay = EGL_NO_DISPLAY;
    EGLContext m_eglContext = EGL_NO_CONTEXT;
    // Set once eglInitialize() has succeeded, so DestroyContext() terminates only a display that
    // this device initialized.
    bool m_ownsEglDisplay = false;

    // Objects, indexed by handle.
    std::vector<Buffer> m_vertexBuffers, m_indexBuffers, m_dynamicVertexBuffers, m_dynamicIndexBuffers;
    std::vector<Texture> m_textures;
    std::vector<FrameBuffer> m_frameBuffers;
    std::vector<GLuint> m_shaders;
    std::vector<Program> m_programs;
    // Refilled at the start of each Submit() from the context's memory and shared by all draws of
    // the frame.
    Buffer m_transientVb, m_transientIb, m_instanceBuffer;
    GLuint m_vao = 0;
    // Sampler objects by key, made on first use and kept until Shutdown().
    std::unordered_map<uint64_t, GLuint> m_samplers;
    float m_maxAnisotropy = 1.0f;
    bool m_maxAnisotropyOn = false;

    // Back buffer.
    GLuint m_backFbo = 0, m_backColor = 0, m_backDepth = 0;
    // All three stay 0 without multisampling, and the rest of the class tests m_backMsaaFbo to
    // learn which buffer is drawn into.
    GLuint m_backMsaaFbo = 0, m_backMsaaColor = 0, m_backMsaaDepth = 0;
    uint16_t m_backWidth = 0, m_backHeight = 0;
    uint8_t m_backSamples = 1;
    bool m_vsync = false;

    // Debug text.
    GLuint m_textProgram = 0, m_textBuffer = 0, m_textVao = 0;
    GLint m_textInvSize = -1;
    std::vector<TextVertex> m_textVertices;
    std::vector<char> m_easyFontScratch;
    std::vector<uint8_t> m_screenShotPixels;

    // Replay state cache.
    uint64_t m_state = 0;
    uint32_t m_rgba = 0;
    // While false, ApplyState() treats every state bit as changed. Code that sets GL state
    // directly has to clear it.
    bool m_stateValid = false;
    GLuint m_program = 0;
    GLuint m_drawFbo = UINT32_MAX;
    GLuint m_boundTexture[kMaxTextureStages] = {};
    GLuint m_boundSampler[kMaxTextureStages] = {};
    GLint m_maxCombinedTextureUnits = 0;
    GLuint m_elementBuffer = UINT32_MAX;
    // What one vertex buffer binding of m_vao holds. The defaults use a buffer name GL does not
    // hand out in practice, so the first comparison fails and binds.
    struct BindingCache
    {
        GLuint buffer = UINT32_MAX;
        uint32_t offset = 0;
        uint32_t stride = 0;
    } m_bindings[kMaxStreams + 1];
    // One bit per attribute location, which is why QueryCaps() caps m_maxAttribs at 32.
    uint32_t m_enabledAttribs = 0;
    uint32_t m_maxAttribs = 16;
    bool m_enabledKnown = false;
    // This member and the next four identify the attribute formats now set on m_vao.
    // SetupVertexInput() rewrites them only when one differs.
    GLuint m_inputProgram = 0;
    uint16_t m_inputLayouts[kMaxStreams] = {};
    uint8_t m_inputStreamMask = 0;
    uint16_t m_inputInstanceStride = 0;
    bool m_inputValid = false;
    bool m_scissorOn = false;
    // Raised for each view replayed and never reset between frames, so a program used in several
    // views gets the matrices of each.
    uint32_t m_viewSerial = 0;
    uint32_t m_debugFlags = 0;
    ViewMatrices m_viewMatrices;
};

// -------------------------------------------------------------------------------------------------
// Context and capabilities

bool GlDevice::Init(Context& ctx, const gfx::Init& init, Caps& caps)
{
    // There are three ways to a context: one created on the given SDL window, an offscreen EGL one
    // when neither window nor context is given, or the caller's own. In the last case neither
    // branch runs, so that context must already be current on this thread, and the device does not
    // destroy it.
    if (init.platformData.sdlWindow)
    {
        m_window = static_cast<SDL_Window*>(init.platformData.sdlWindow);
        if (!(SDL_GetWindowFlags(m_window) & SDL_WINDOW_OPENGL))
        {
            Log(LogLevel::Error, "OpenGL device: the SDL window was not created with SDL_WINDOW_OPENGL");
            m_window = nullptr;
            return false;
        }
        // SDL reads these attributes when the context is created, so they have to be set before
        // SDL_GL_CreateContext().
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, init.debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
        m_sdlContext = SDL_GL_CreateContext(m_window);
        if (!m_sdlContext)
        {
            Log(LogLevel::Error, "OpenGL device: no GL 4.5 core context on the window: %s", SDL_GetError());
            m_window = nullptr;
            return false;
        }
        SDL_GL_MakeCurrent(m_window, m_sdlContext);
    }
    else if (!init.platformData.context)
    {
        // The surfaceless platform needs no display server. Its entry point is an extension
        // function, fetched at run time and possibly null, in which case the default display below
        // is tried.
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        {
            auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
            if (getPlatformDisplay)
                m_eglDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        if (m_eglDisplay == EGL_NO_DISPLAY)
            m_eglDisplay = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (m_eglDisplay == EGL_NO_DISPLAY || !eglInitialize(m_eglDisplay, &major, &minor))
        {
            Log(LogLevel::Error, "OpenGL device: no EGL display for an offscreen context");
            m_eglDisplay = EGL_NO_DISPLAY;
            return false;
        }
        m_ownsEglDisplay = true;
        const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_CONTEXT_OPENGL_DEBUG, init.debug ? EGL_TRUE : EGL_FALSE, EGL_NONE};
        if (eglBindAPI(EGL_OPENGL_API))
            m_eglContext = eglCreateContext(m_eglDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
        // Neither a config nor a surface is given, as everything is rendered into the device's own
        // frame buffers. A driver that cannot create or bind such a context is turned away here,
        // and DestroyContext() undoes the part that did succeed.
        if (m_eglContext == EGL_NO_CONTEXT || !eglMakeCurrent(m_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, m_eglContext))
        {
            Log(LogLevel::Error, "OpenGL device: no offscreen GL 4.5 core context (EGL error 0x%x)", eglGetError());
            DestroyContext();
            return false;
        }
    }
    // epoxy encodes the version as major * 10 + minor, so 4.5 is 45. The test also covers a
    // context supplied by the caller, which nothing has checked so far, and rejects OpenGL ES.
    if (epoxy_gl_version() < 45 || epoxy_is_desktop_gl() == 0)
    {
        Log(LogLevel::Error, "OpenGL device: the context offers GL %d.%d, 4.5 core is needed", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        DestroyContext();
        return false;
    }
    if (init.debug)
    {
        // Synchronous output makes the driver call DebugMessage() from within the GL call at
        // fault, so a breakpoint there shows the responsible code on the stack.
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(DebugMessage, nullptr);
    }

    // Each table gets the full capacity of its handle pool, so any handle the pool gives out has a
    // slot and the tables do not move while references into them are held.
    m_vertexBuffers.assign(ctx.vertexBufferHandles.Capacity(), Buffer{});
    m_indexBuffers.assign(ctx.indexBufferHandles.Capacity(), Buffer{});
    m_dynamicVertexBuffers.assign(ctx.dynamicVertexBufferHandles.Capacity(), Buffer{});
    m_dynamicIndexBuffers.assign(ctx.dynamicIndexBufferHandles.Capacity(), Buffer{});
    m_textures.assign(ctx.textureHandles.Capacity(), Texture{});
    m_frameBuffers.assign(ctx.frameBufferHandles.Capacity(), FrameBuffer{});
    m_shaders.assign(ctx.shaderHandles.Capacity(), 0);
    m_programs.assign(ctx.programHandles.Capacity(), Program{});

    // Has to come before CreateBackBuffer(), which limits its sample count by the ctx.maxSamples
    // set here.
    QueryCaps(ctx, caps);

    glCreateVertexArrays(1, &m_vao);
    // A divisor of 1 advances this binding once per instance instead of once per vertex. It is
    // stored in the vertex array object, so setting it once is enough.
    glVertexArrayBindingDivisor(m_vao, kInstanceBinding, 1);
    // As large as the memory the frame is recorded into, so whatever was recorded fits without
    // growing.
    m_transientVb = MakeBuffer(nullptr, uint32_t(ctx.transientVb.size()), GL_STREAM_DRAW);
    m_transientIb = MakeBuffer(nullptr, uint32_t(ctx.transientIb.size()), GL_STREAM_DRAW);
    m_instanceBuffer = MakeBuffer(nullptr, uint32_t(ctx.instanceData.size()), GL_STREAM_DRAW);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // Rows are tightly packed on both paths. With GL's default alignment of 4, a row of three RGB8
    // pixels, 9 bytes, would be read as 12 and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    CreateBackBuffer(ctx);
    // The set-up above changed GL state without telling the replay cache.
    InvalidateCaches();
    return true;
}

void GlDevice::QueryCaps(Context& ctx, Caps& caps)
{
    GLint value = 0;
    // GL clip space runs from -1 to 1 in depth and its window origin is the bottom left corner;
    // these flags tell callers so.
    caps.homogeneousDepth = true;
    caps.originBottomLeft = true;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    caps.limits.maxTextureSize = uint32_t(std::max(1, value));
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &value);
    caps.limits.maxTextureLayers = uint32_t(std::max(1, value));
    // Limits SamplerParkingUnit(), which uses units above the texture stages.
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &m_maxCombinedTextureUnits);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &value);
    caps.limits.maxTextureSamplers = std::min<uint32_t>(kMaxTextureStages, uint32_t(std::max(1, value)));
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &value);
    caps.limits.maxFBAttachments = std::min<uint32_t>(kMaxAttachments, uint32_t(std::max(1, value)));
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &value);
    // Attribute locations are tracked as bits of a 32-bit mask, so locations beyond 31 are not
    // used even if the driver offers them.
    m_maxAttribs = uint32_t(std::clamp(value, 1, 32));
    glGetIntegerv(GL_MAX_SAMPLES, &value);
    ctx.maxSamples = uint8_t(std::clamp(value, 1, 16));
    m_maxAnisotropy = 1.0f;
    // Anisotropic filtering became core in GL 4.6 and is an extension before that. Without either
    // the limit stays at 1, and Sampler() then never asks for it.
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &m_maxAnisotropy);
    m_maxAnisotropy = std::max(1.0f, m_maxAnisotropy);

    caps.supported = GFX_CAPS_ALPHA_TO_COVERAGE | GFX_CAPS_BLEND_INDEPENDENT | GFX_CAPS_FRAGMENT_DEPTH | GFX_CAPS_INDEX32 |
                     GFX_CAPS_INSTANCING | GFX_CAPS_TEXTURE_2D_ARRAY | GFX_CAPS_TEXTURE_3D | GFX_CAPS_TEXTURE_BLIT |
                     GFX_CAPS_TEXTURE_COMPARE_ALL | GFX_CAPS_TEXTURE_CUBE_ARRAY | GFX_CAPS_TEXTURE_READ_BACK | GFX_CAPS_VERTEX_ATTRIB_HALF |
                     GFX_CAPS_VERTEX_ATTRIB_UINT10 | GFX_CAPS_VERTEX_ID | GFX_CAPS_PRIMITIVE_ID;

    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string text = std::string(vendor ? vendor : "") + " " + (renderer ? renderer : "");
    if (text.find("NVIDIA") != std::string::npos)
        caps.vendorId = 0x10de;
    else if (text.find("AMD") != std::string::npos || text.find("ATI") != std::string::npos)
        caps.vendorId = 0x1002;
    else if (text.find("Intel") != std::string::npos)
        caps.vendorId = 0x8086;
    else if (text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos)
        caps.vendorId = 0x0001;
    // Mesa's software rasterisers sample anisotropically with a loop per pixel whose tap count
    // comes from the texture coordinates' slopes across the pixel's quad. On the quads of a
    // sliver (a face seen almost exactly edge-on, as the boxes of a fallen figure often are)
    // those slopes are not finite, and one rasteriser thread spends seconds to minutes on a
    // handful of pixels. There every texture is sampled trilinearly instead.
    if (caps.vendorId == 0x0001)
        m_maxAnisotropy = 1.0f;
    Log(LogLevel::Info, "OpenGL device: %s, GL %s", text.c_str(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    // The answer starts out as GL_FALSE, so a query that writes nothing counts as unsupported.
    auto supported = [](GLenum target, GLenum internal) {
        GLint ok = GL_FALSE;
        glGetInternalformativ(target, internal, GL_INTERNALFORMAT_SUPPORTED, 1, &ok);
        return ok == GL_TRUE;
    };
    for (uint32_t f = 0; f < TextureFormat::Count; ++f)
    {
        const TextureFormat::Enum format = TextureFormat::Enum(f);
        const GlFormat gl = GetGlFormat(format);
        caps.formats[f] = 0;
        // No GL equivalent: the format keeps 0 capability bits, the same answer CreateTexture()
        // gives by refusing it.
        if (gl.internal == 0)
            continue;
        const bool compressed = GetFormatInfo(format).compressed;
        uint16_t bits = 0;
        if (supported(GL_TEXTURE_2D, gl.internal))
            bits |= GFX_CAPS_FORMAT_TEXTURE_2D;
        if (!compressed && supported(GL_TEXTURE_3D, gl.internal))
            bits |= GFX_CAPS_FORMAT_TEXTURE_3D;
        if (supported(GL_TEXTURE_CUBE_MAP, gl.internal))
            bits |= GFX_CAPS_FORMAT_TEXTURE_CUBE;
        // One query on the 2D target decides for the cube and 3D variants too; compressed formats
        // get no 3D bit, as in the linear case above.
        if (gl.internalSrgb && supported(GL_TEXTURE_2D, gl.internalSrgb))
        {
            bits |= GFX_CAPS_FORMAT_TEXTURE_2D_SRGB | GFX_CAPS_FORMAT_TEXTURE_CUBE_SRGB;
            if (!compressed)
                bits |= GFX_CAPS_FORMAT_TEXTURE_3D_SRGB;
        }
        if (!compressed && format != TextureFormat::RGB9E5F)
        {
            GLint renderable = GL_NONE;
            // Only full support counts; a format the driver renders to with caveats is not offered
            // as a render target.
            glGetInternalformativ(GL_TEXTURE_2D, gl.internal, GL_FRAMEBUFFER_RENDERABLE, 1, &renderable);
            if (renderable == GL_FULL_SUPPORT)
                bits |= GFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER | GFX_CAPS_FORMAT_TEXTURE_VERTEX;
            if (renderable == GL_FULL_SUPPORT && !gl.integer && ctx.maxSamples > 1)
                bits |= GFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER_MSAA | GFX_CAPS_FORMAT_TEXTURE_MSAA;
        }
        caps.formats[f] = bits;
    }
    glGetError();
}

// Also the clean-up path of a failed Init(), so each part is tested before it is released and
// reset afterwards. A context the caller supplied matches neither branch and is left alone.
void GlDevice::DestroyContext()
{
    if (m_sdlContext)
    {
        // The context is released from the thread before it is deleted.
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_sdlContext);
        m_sdlContext = nullptr;
    }
    m_window = nullptr;
    if (m_eglDisplay != EGL_NO_DISPLAY)
    {
        eglMakeCurrent(m_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_eglContext != EGL_NO_CONTEXT)
            eglDestroyContext(m_eglDisplay, m_eglContext);
        if (m_ownsEglDisplay)
            eglTerminate(m_eglDisplay);
    }
    m_eglContext = EGL_NO_CONTEXT;
    m_eglDisplay = EGL_NO_DISPLAY;
    m_ownsEglDisplay = false;
}

void GlDevice::Shutdown(Context& ctx)
{
    // GL objects have to go while the context still exists, so everything is deleted before
    // DestroyContext() at the end. Empty slots hold the name 0 and are skipped.
    for (uint32_t i = 0; i < m_programs.size(); ++i)
    {
        if (m_programs[i].id)
            glDeleteProgram(m_programs[i].id);
    }
    for (GLuint shader : m_shaders)
    {
        if (shader)
            glDeleteShader(shader);
    }
    for (auto* list : {&m_vertexBuffers, &m_indexBuffers, &m_dynamicVertexBuffers, &m_dynamicIndexBuffers})
    {
        for (Buffer& b : *list)
            DeleteBuffer(b);
    }
    for (uint32_t i = 0; i < m_frameBuffers.size(); ++i)
        Destroy(ctx, DestroyCmd::FrameBuffer, uint16_t(i));
    for (uint32_t i = 0; i < m_textures.size(); ++i)
        Destroy(ctx, DestroyCmd::Texture, uint16_t(i));
    for (auto& [key, sampler] : m_samplers)
        glDeleteSamplers(1, &sampler);
    m_samplers.clear();
    DeleteBuffer(m_transientVb);
    DeleteBuffer(m_transientIb);
    DeleteBuffer(m_instanceBuffer);
    DeleteBackBuffer();
    if (m_vao)
        glDeleteVertexArrays(1, &m_vao);
    if (m_textProgram)
        glDeleteProgram(m_textProgram);
    if (m_textBuffer)
        glDeleteBuffers(1, &m_textBuffer);
    if (m_textVao)
        glDeleteVertexArrays(1, &m_textVao);
    m_vao = m_textProgram = m_textBuffer = m_textVao = 0;
    glFinish();
    DestroyContext();
}

// -------------------------------------------------------------------------------------------------
// Back buffer

void GlDevice::DeleteBackBuffer()
{
    // The names are set to 0 as well as deleted. When the sample count drops to 1,
    // CreateBackBuffer() makes no new MSAA frame buffer, and a stale name would still be picked as
    // the draw target.
    for (GLuint* fbo : {&m_backFbo, &m_backMsaaFbo})
    {
        if (*fbo)
            glDeleteFramebuffers(1, fbo);
        *fbo = 0;
    }
    if (m_backColor)
        glDeleteTextures(1, &m_backColor);
    for (GLuint* rb : {&m_backDepth, &m_backMsaaColor, &m_backMsaaDepth})
    {
        if (*rb)
            glDeleteRenderbuffers(1, rb);
        *rb = 0;
    }
    m_backColor = 0;
}

void GlDevice::CreateBackBuffer(Context& ctx)
{
    // The field holds the base-2 logarithm of the sample count, with 0 for none: 2 gives 1 << 2 =
    // 4 samples and 3 gives 8, which a driver limit of 4 brings back to 4.
    const uint32_t msaaField = (ctx.resetFlags & GFX_RESET_MSAA_MASK) >> GFX_RESET_MSAA_SHIFT;
    uint8_t samples = msaaField ? uint8_t(1u << msaaField) : 1;
    samples = std::min(samples, ctx.maxSamples);
    const bool vsync = (ctx.resetFlags & GFX_RESET_VSYNC) != 0;
    m_maxAnisotropyOn = (ctx.resetFlags & GFX_RESET_MAXANISOTROPY) != 0;
    // The swap interval belongs to a window, so it is left alone offscreen, and it is sent only
    // when it changes.
    if (m_window && vsync != m_vsync)
        SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    m_vsync = vsync;
    // Vsync and anisotropy were applied above, so a reset that changes nothing else keeps the
    // buffers and their contents.
    if (m_backFbo && m_backWidth == ctx.width && m_backHeight == ctx.height && m_backSamples == samples)
        return;
    DeleteBackBuffer();
    m_backWidth = ctx.width;
    m_backHeight = ctx.height;
    m_backSamples = samples;

    // The storage is immutable, so another size or sample count needs new objects rather than a
    // resize.
    glCreateTextures(GL_TEXTURE_2D, 1, &m_backColor);
    glTextureStorage2D(m_backColor, 1, GL_RGBA8, m_backWidth, m_backHeight);
    glCreateRenderbuffers(1, &m_backDepth);
    glNamedRenderbufferStorage(m_backDepth, GL_DEPTH24_STENCIL8, m_backWidth, m_backHeight);
    glCreateFramebuffers(1, &m_backFbo);
    glNamedFramebufferTexture(m_backFbo, GL_COLOR_ATTACHMENT0, m_backColor, 0);
    glNamedFramebufferRenderbuffer(m_backFbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_backDepth);
    // The single-sample buffer made above exists in either case: it is what debug text,
    // screenshots and the window blit use. With multisampling this second one is drawn into and
    // resolved into it.
    if (samples > 1)
    {
        glCreateRenderbuffers(1, &m_backMsaaColor);
        glNamedRenderbufferStorageMultisample(m_backMsaaColor, samples, GL_RGBA8, m_backWidth, m_backHeight);
        glCreateRenderbuffers(1, &m_backMsaaDepth);
        glNamedRenderbufferStorageMultisample(m_backMsaaDepth, samples, GL_DEPTH24_STENCIL8, m_backWidth, m_backHeight);
        glCreateFramebuffers(1, &m_backMsaaFbo);
        glNamedFramebufferRenderbuffer(m_backMsaaFbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backMsaaColor);
        glNamedFramebufferRenderbuffer(m_backMsaaFbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_backMsaaDepth);
    }
    const GLuint drawFbo = m_backMsaaFbo ? m_backMsaaFbo : m_backFbo;
    const GLfloat black[4] = {0, 0, 0, 1};
    // New storage has undefined contents, so the colour is set to opaque black before anything can
    // show it.
    glClearNamedFramebufferfv(drawFbo, GL_COLOR, 0, black);
    // GL may hand the deleted frame buffer's name out again, so an equal name no longer proves the
    // right one is bound.
    m_drawFbo = UINT32_MAX;
}

// -------------------------------------------------------------------------------------------------
// Shaders and programs

GLuint GlDevice::CompileStage(GLenum type, const std::string& source, const char* what)
{
    std::string text;
    // GLSL wants the version directive first, so it is put in front of sources that lack one, such
    // as the debug-draw shaders. A source that brings its own must start with it at the very first
    // character.
    const bool hasVersion = source.compare(0, 8, "#version") == 0;
    if (!hasVersion)
        text = "#version 450 core\n";
    text += source;
    const GLuint shader = glCreateShader(type);
    const char* src = text.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char info[1024] = {};
        glGetShaderInfoLog(shader, sizeof(info), nullptr, info);
        // Drivers often return a long report; only its first line is logged, after the stage name
        // passed in by the caller.
        std::string firstLine(info);
        const size_t end = firstLine.find('\n');
        if (end != std::string::npos)
            firstLine.resize(end);
        Log(LogLevel::Error, "OpenGL device: %s shader does not compile: %s", what, firstLine.c_str());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool GlDevice::CreateShader(Context&, uint16_t idx, ShaderStage stage, const std::string& glsl)
{
    if (stage == ShaderStage::Compute)
    {
        Log(LogLevel::Error, "OpenGL device: compute shaders are not supported");
        return false;
    }
    const GLuint shader = CompileStage(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, glsl,
                                       stage == ShaderStage::Vertex ? "vertex" : "fragment");
    // A failed compile stores 0, which Destroy() and Shutdown() skip.
    m_shaders[idx] = shader;
    return shader != 0;
}

bool GlDevice::CreateProgram(Context& ctx, uint16_t idx)
{
    const ProgramRec& rec = ctx.programs[idx];
    const GLuint id = glCreateProgram();
    glAttachShader(id, m_shaders[rec.vsh]);
    glAttachShader(id, m_shaders[rec.fsh]);
    glLinkProgram(id);
    // The linked program keeps its own code. Detaching lets GL free a shader as soon as it is
    // deleted, instead of holding it until the program goes.
    glDetachShader(id, m_shaders[rec.vsh]);
    glDetachShader(id, m_shaders[rec.fsh]);
    GLint ok = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char info[1024] = {};
        glGetProgramInfoLog(id, sizeof(info), nullptr, info);
        Log(LogLevel::Error, "OpenGL device: program does not link: %s", info);
        glDeleteProgram(id);
        return false;
    }
    Program p;
    p.id = id;
    // An input the shader does not declare, or that the linker removed, gives -1, and
    // SetupVertexInput() skips it.
    for (uint32_t a = 0; a < Attrib::Count; ++a)
        p.attrib[a] = glGetAttribLocation(id, kAttribNames[a]);
    for (uint32_t i = 0; i < kMaxInstanceAttribs; ++i)
    {
        const std::string name = "i_data" + std::to_string(i);
        p.instance[i] = glGetAttribLocation(id, name.c_str());
    }
    for (GLint& loc : p.predefined)
        loc = -1;

    // In the order of the Predefined enum, which indexes it.
    static const char* const kPredefinedNames[PredefinedCount] = {"u_viewRect", "u_viewTexel", "u_view", "u_invView", "u_proj", "u_invProj",
                                                                  "u_viewProj", "u_invViewProj", "u_model", "u_modelView", "u_modelViewProj", "u_alphaRef4"};
    GLint count = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[256];
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(id, GLuint(i), sizeof(name), &len, &size, &type, name);
        // GL reports an array by its first element, as in "u_model[0]". Cutting at the bracket
        // gives "u_model", the form both the built-in table and the uniform records use, while
        // size keeps the array length.
        std::string uniformName(name, size_t(std::max(0, len)));
        const size_t bracket = uniformName.find('[');
        if (bracket != std::string::npos)
            uniformName.resize(bracket);
        const GLint location = glGetUniformLocation(id, uniformName.c_str());
        // Members of uniform blocks are active but have no location, so they cannot be set one by
        // one.
        if (location < 0)
            continue;
        bool predefined = false;
        for (uint32_t k = 0; k < PredefinedCount; ++k)
        {
            if (uniformName == kPredefinedNames[k])
            {
                p.predefined[k] = location;
                if (k == Model)
                    p.modelSize = size;
                predefined = true;
            }
        }
        if (predefined)
            continue;
        // Only uniforms listed in the program's record can match. An active uniform without one is
        // left at the value it has after linking.
        for (uint16_t handle : rec.uniforms)
        {
            const UniformRec& u = ctx.uniforms[handle];
            if (u.name != uniformName)
                continue;
            ProgramUniform pu;
            pu.handle = handle;
            pu.location = location;
            pu.size = size;
            pu.type = u.type;
            if (u.type == UniformType::Sampler)
            {
                // The uniform record knows only that this is a sampler; the GLSL type from GL
                // tells a cube from a shadow map. Setting the parking unit at once means that even
                // the first draw has samplers of different types on different units, and stage
                // notes where the sampler points.
                pu.parkingUnit = SamplerParkingUnit(type);
                if (pu.parkingUnit >= 0)
                {
                    glProgramUniform1i(id, location, pu.parkingUnit);
                    pu.stage = pu.parkingUnit;
                }
            }
            (u.type == UniformType::Sampler ? p.samplers : p.uniforms).push_back(pu);
            break;
        }
    }
    // Lets DrawOne() skip the model matrix entirely for shaders that read none of the three.
    p.usesModel = p.predefined[Model] >= 0 || p.predefined[ModelView] >= 0 || p.predefined[ModelViewProj] >= 0;
    // Has to be stored before SetName(), which takes the GL name from the table.
    m_programs[idx] = std::move(p);
    if (!ctx.programs[idx].name.empty())
        SetName(ctx, DestroyCmd::Program, idx);
    return true;
}

// -------------------------------------------------------------------------------------------------
// Textures and frame buffers

bool GlDevice::CreateTexture(Context& ctx, uint16_t idx, const Memory* mem, uint32_t memOffset)
{
    const TextureRec& rec = ctx.textures[idx];
    Texture t;
    t.gl = GetGlFormat(rec.format);
    t.compressed = GetFormatInfo(rec.format).compressed;
    // A request for sRGB on a format without such a variant falls back to the linear format
    // without an error.
    const bool srgb = (rec.flags & GFX_TEXTURE_SRGB) != 0 && t.gl.internalSrgb != 0;
    const GLenum internal = srgb ? t.gl.internalSrgb : t.gl.internal;
    if (internal == 0)
    {
        Log(LogLevel::Error, "OpenGL device: no GL format for %s", getName(rec.format));
        return false;
    }
    // Remembers the variant actually chosen, because later compressed updates must name the very
    // format the texture was created with.
    t.gl.internal = internal;
    const uint32_t layers = rec.numLayers;
    // A texture with a single layer gets the plain 2D or cube target, not the array one, so a
    // shader has to declare the matching sampler type.
    if (rec.cubeMap)
        t.target = layers > 1 ? GL_TEXTURE_CUBE_MAP_ARRAY : GL_TEXTURE_CUBE_MAP;
    else if (rec.is3D)
        t.target = GL_TEXTURE_3D;
    else
        t.target = layers > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;

    // Clears errors left by earlier calls, so the check after the storage call speaks only for
    // this texture.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glCreateTextures(t.target, 1, &t.id);
    // Allocates all mips in one immutable block. Cube arrays are counted in faces: 3 cubes need 3
    // * 6 = 18 layers.
    switch (t.target)
    {
    case GL_TEXTURE_2D:
    case GL_TEXTURE_CUBE_MAP: glTextureStorage2D(t.id, rec.numMips, internal, rec.width, rec.height); break;
    case GL_TEXTURE_3D: glTextureStorage3D(t.id, rec.numMips, internal, rec.width, rec.height, rec.depth); break;
    case GL_TEXTURE_2D_ARRAY: glTextureStorage3D(t.id, rec.numMips, internal, rec.width, rec.height, layers); break;
    case GL_TEXTURE_CUBE_MAP_ARRAY: glTextureStorage3D(t.id, rec.numMips, internal, rec.width, rec.height, layers * 6); break;
    default: break;
    }
    // Sizes and formats are not checked beforehand; the driver's refusal is noticed here. The
    // table slot stays empty, so the handle refers to no GL object.
    if (glGetError() != GL_NO_ERROR)
    {
        Log(LogLevel::Error, "OpenGL device: cannot create a %ux%ux%u %s texture", rec.width, rec.height, rec.depth, getName(rec.format));
        glDeleteTextures(1, &t.id);
        return false;
    }
    if (rec.format == TextureFormat::A8)
    {
        // Shaders read A8 as (0, 0, 0, value), although the storage has only a red channel.
        const GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        glTextureParameteriv(t.id, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    // Mip levels count from 0, so a chain of 4 ends at level 3.
    glTextureParameteri(t.id, GL_TEXTURE_MAX_LEVEL, rec.numMips - 1);

    if (mem)
    {
        // The data must be tightly packed by layer, then side, then mip, starting at memOffset. It
        // is walked with a running pointer, so a wrong size for one image would shift all the ones
        // after it.
        const uint8_t* data = mem->data + memOffset;
        const uint32_t sides = rec.cubeMap ? 6 : 1;
        for (uint32_t layer = 0; layer < layers; ++layer)
        {
            for (uint32_t side = 0; side < sides; ++side)
            {
                for (uint32_t mip = 0; mip < rec.numMips; ++mip)
                {
                    // Each level halves the size but stays at 1 or more: mip 7 of a 256x64 texture
                    // is 2x1, as 64 >> 7 is 0.
                    const GLsizei w = std::max(1, rec.width >> mip);
                    const GLsizei h = std::max(1, rec.height >> mip);
                    const GLsizei d = rec.is3D ? std::max(1, rec.depth >> mip) : 1;
                    const uint32_t size = MipSize(rec.format, uint32_t(w), uint32_t(h), uint32_t(d));
                    // Array layers and cube faces share one index: face 3 of cube 2 is 2 * 6 + 3 =
                    // 15. A 3D texture uploads all its slices in one call, starting at 0.
                    const GLint z = rec.is3D ? 0 : GLint(layer * sides + side);
                    if (t.compressed)
                    {
                        // Only the plain 2D target takes the 2D call. Cube maps go through the 3D
                        // call as well, since direct state access addresses their faces by z
                        // offset.
                        if (t.target == GL_TEXTURE_2D)
                            glCompressedTextureSubImage2D(t.id, GLint(mip), 0, 0, w, h, internal, GLsizei(size), data);
                        else
                            glCompressedTextureSubImage3D(t.id, GLint(mip), 0, 0, z, w, h, d, internal, GLsizei(size), data);
                    }
                    else
                    {
                        if (t.target == GL_TEXTURE_2D)
                            glTextureSubImage2D(t.id, GLint(mip), 0, 0, w, h, t.gl.format, t.gl.type, data);
                        else
                            glTextureSubImage3D(t.id, GLint(mip), 0, 0, z, w, h, d, t.gl.format, t.gl.type, data);
                    }
                    data += size;
                }
            }
        }
        // Refused data is only logged: the texture exists and is kept, with whatever contents the
        // accepted uploads gave it.
        if (glGetError() != GL_NO_ERROR)
            Log(LogLevel::Error, "OpenGL device: the initial data of a %s texture was refused", getName(rec.format));
    }
    // Draws go into this multisampled render buffer and are resolved into the texture, so shaders,
    // blits and read-backs see an ordinary 2D texture.
    if (rec.samples > 1 && t.target == GL_TEXTURE_2D)
    {
        glCreateRenderbuffers(1, &t.msaa);
        glNamedRenderbufferStorageMultisample(t.msaa, rec.samples, internal, rec.width, rec.height);
    }
    // Stored before SetName(), which reads the GL name from this slot.
    m_textures[idx] = t;
    if (!rec.name.empty())
        SetName(ctx, DestroyCmd::Texture, idx);
    return true;
}

void GlDevice::UpdateTexture(Context& ctx, uint16_t idx, uint16_t layer, uint8_t side, uint8_t mip, uint16_t x, uint16_t y, uint16_t z,
                             uint16_t w, uint16_t h, uint16_t d, const Memory* mem, uint32_t pitch)
{
    const TextureRec& rec = ctx.textures[idx];
    const Texture& t = m_textures[idx];
    if (!t.id)
        return;
    // A 3D texture is addressed by slice, the others by layer and face: side 2 of cube layer 1 is
    // 1 * 6 + 2 = 8.
    const GLint zoff = rec.is3D ? z : GLint(layer * (rec.cubeMap ? 6 : 1) + side);
    if (t.compressed)
    {
        const GLsizei size = GLsizei(MipSize(rec.format, w, h, d));
        if (t.target == GL_TEXTURE_2D)
            glCompressedTextureSubImage2D(t.id, mip, x, y, w, h, t.gl.internal, size, mem->data);
        else
            glCompressedTextureSubImage3D(t.id, mip, x, y, zoff, w, h, d, t.gl.internal, size, mem->data);
        return;
    }
    const uint32_t bytesPerPixel = std::max<uint32_t>(1, GetFormatInfo(rec.format).bitsPerPixel / 8);
    // GL wants the row length in pixels, the caller gives it in bytes: a pitch of 1024 at 4 bytes
    // per pixel is 256. A pitch of 0 stays 0, which GL reads as rows exactly w pixels wide.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / bytesPerPixel));
    if (t.target == GL_TEXTURE_2D)
        glTextureSubImage2D(t.id, mip, x, y, w, h, t.gl.format, t.gl.type, mem->data);
    else
        glTextureSubImage3D(t.id, mip, x, y, zoff, w, h, d, t.gl.format, t.gl.type, mem->data);
    // Put back to 0 because the uploads in CreateTexture() count on tightly packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

bool GlDevice::CreateFrameBuffer(Context& ctx, uint16_t idx)
{
    const FrameBufferRec& rec = ctx.frameBuffers[idx];
    FrameBuffer fb;
    glCreateFramebuffers(1, &fb.fbo);
    GLenum drawBuffers[kMaxAttachments];
    bool msaa = false;
    // A single multisampled attachment is enough to turn the frame buffer into a pair of a draw
    // target and a resolve target.
    for (uint8_t i = 0; i < rec.num; ++i)
        msaa = msaa || m_textures[rec.attachments[i].handle.idx].msaa != 0;
    if (msaa)
        glCreateFramebuffers(1, &fb.resolve);
    for (uint8_t i = 0; i < rec.num; ++i)
    {
        const Attachment& a = rec.attachments[i];
        const TextureRec& tex = ctx.textures[a.handle.idx];
        const Texture& t = m_textures[a.handle.idx];
        GLenum point;
        if (IsDepthFormat(tex.format))
        {
            const FormatInfo& info = GetFormatInfo(tex.format);
            // A format with both parts, such as D24S8, uses the combined point; D0S8 has no depth
            // bits and goes to the stencil point alone.
            point = info.stencilBits ? (info.depthBits ? GL_DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT) : GL_DEPTH_ATTACHMENT;
            fb.resolveMask |= info.depthBits ? GL_DEPTH_BUFFER_BIT : 0;
            fb.resolveMask |= info.stencilBits ? GL_STENCIL_BUFFER_BIT : 0;
        }
        else
        {
            // Colour points are numbered by colour attachments seen so far, not by position in the
            // list: with colour, depth, colour, the second colour becomes attachment 1.
            point = GLenum(GL_COLOR_ATTACHMENT0 + fb.numColor);
            drawBuffers[fb.numColor++] = point;
            fb.resolveMask |= GL_COLOR_BUFFER_BIT;
        }
        if (msaa)
        {
            if (t.msaa)
                glNamedFramebufferRenderbuffer(fb.fbo, point, GL_RENDERBUFFER, t.msaa);
            // The same attachment point is used on both sides, which lets ResolveFrameBuffer()
            // copy point i to point i.
            glNamedFramebufferTexture(fb.resolve, point, t.id, a.mip);
        }
        else if (t.target == GL_TEXTURE_2D)
            glNamedFramebufferTexture(fb.fbo, point, t.id, a.mip);
        else
            glNamedFramebufferTextureLayer(fb.fbo, point, t.id, a.mip, a.layer);
    }
    if (fb.numColor > 0)
    {
        // A new frame buffer object writes only colour attachment 0; without this list further
        // outputs of a fragment shader would be lost.
        glNamedFramebufferDrawBuffers(fb.fbo, fb.numColor, drawBuffers);
        if (fb.resolve)
            glNamedFramebufferDrawBuffers(fb.resolve, fb.numColor, drawBuffers);
    }
    else
    {
        // A depth-only target has no colour attachment to draw to or read from, so both are
        // switched off.
        glNamedFramebufferDrawBuffer(fb.fbo, GL_NONE);
        glNamedFramebufferReadBuffer(fb.fbo, GL_NONE);
    }
    const GLenum status = glCheckNamedFramebufferStatus(fb.fbo, GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        Log(LogLevel::Error, "OpenGL device: frame buffer incomplete (0x%x)", status);
        glDeleteFramebuffers(1, &fb.fbo);
        if (fb.resolve)
            glDeleteFramebuffers(1, &fb.resolve);
        return false;
    }
    // Stored only once complete. After a failure the slot keeps fbo 0, and BindTarget() then uses
    // the back buffer.
    m_frameBuffers[idx] = fb;
    return true;
}

// Gives the GL object the resource's name, which debuggers and driver messages then show. Callers
// must have filled the table slot first: an object whose GL name is still 0 gets no label. Names
// are cut to 255 characters to stay within the label length GL guarantees.
void GlDevice::SetName(Context& ctx, DestroyCmd::Kind kind, uint16_t idx)
{
    const std::string* name = nullptr;
    GLenum type = 0;
    GLuint id = 0;
    switch (kind)
    {
    case DestroyCmd::Texture:
        name = &ctx.textures[idx].name;
        type = GL_TEXTURE;
        id = m_textures[idx].id;
        break;
    case DestroyCmd::FrameBuffer:
        name = &ctx.frameBuffers[idx].name;
        type = GL_FRAMEBUFFER;
        id = m_frameBuffers[idx].fbo;
        break;
    case DestroyCmd::Program:
        name = &ctx.programs[idx].name;
        type = GL_PROGRAM;
        id = m_programs[idx].id;
        break;
    case DestroyCmd::Shader:
        name = &ctx.shaders[idx].name;
        type = GL_SHADER;
        id = m_shaders[idx];
        break;
    case DestroyCmd::VertexBuffer:
        name = &ctx.vertexBuffers[idx].name;
        type = GL_BUFFER;
        id = m_vertexBuffers[idx].id;
        break;
    case DestroyCmd::IndexBuffer:
        name = &ctx.indexBuffers[idx].name;
        type = GL_BUFFER;
        id = m_indexBuffers[idx].id;
        break;
    case DestroyCmd::DynamicVertexBuffer:
        name = &ctx.dynamicVertexBuffers[idx].name;
        type = GL_BUFFER;
        id = m_dynamicVertexBuffers[idx].id;
        break;
    case DestroyCmd::DynamicIndexBuffer:
        name = &ctx.dynamicIndexBuffers[idx].name;
        type = GL_BUFFER;
        id = m_dynamicIndexBuffers[idx].id;
        break;
    default: return;
    }
    if (id && name)
        glObjectLabel(type, id, GLsizei(std::min<size_t>(name->size(), 255)), name->c_str());
}

// Deletes the GL object and puts the slot back to its default, so an index that is handed out
// again starts without leftovers such as cached uniform values. A slot that never held an object
// is passed over.
void GlDevice::Destroy(Context&, DestroyCmd::Kind kind, uint16_t idx)
{
    switch (kind)
    {
    case DestroyCmd::Shader:
        if (m_shaders[idx])
            glDeleteShader(m_shaders[idx]);
        m_shaders[idx] = 0;
        break;
    case DestroyCmd::Program:
        if (m_programs[idx].id)
            glDeleteProgram(m_programs[idx].id);
        m_programs[idx] = Program{};
        break;
    case DestroyCmd::VertexBuffer: DeleteBuffer(m_vertexBuffers[idx]); break;
    case DestroyCmd::IndexBuffer: DeleteBuffer(m_indexBuffers[idx]); break;
    case DestroyCmd::DynamicVertexBuffer: DeleteBuffer(m_dynamicVertexBuffers[idx]); break;
    case DestroyCmd::DynamicIndexBuffer: DeleteBuffer(m_dynamicIndexBuffers[idx]); break;
    case DestroyCmd::Texture:
    {
        Texture& t = m_textures[idx];
        if (t.id)
            glDeleteTextures(1, &t.id);
        if (t.msaa)
            glDeleteRenderbuffers(1, &t.msaa);
        t = Texture{};
        break;
    }
    case DestroyCmd::FrameBuffer:
    {
        FrameBuffer& fb = m_frameBuffers[idx];
        if (fb.fbo)
            glDeleteFramebuffers(1, &fb.fbo);
        if (fb.resolve)
            glDeleteFramebuffers(1, &fb.resolve);
        fb = FrameBuffer{};
        break;
    }
    default: break;
    }
}

// -------------------------------------------------------------------------------------------------
// Replay

int32_t GlDevice::SamplerParkingUnit(GLenum type) const
{
    // Plain 2D samplers keep the unit they were last given (0 at first), as before; every other
    // type waits on a unit of its own while nothing is bound to it.
    static constexpr GLenum kTypes[] = {GL_SAMPLER_3D,
                                        GL_SAMPLER_CUBE,
                                        GL_SAMPLER_2D_SHADOW,
                                        GL_SAMPLER_2D_ARRAY,
                                        GL_SAMPLER_2D_ARRAY_SHADOW,
                                        GL_SAMPLER_CUBE_SHADOW,
                                        GL_SAMPLER_2D_MULTISAMPLE,
                                        GL_INT_SAMPLER_2D,
                                        GL_UNSIGNED_INT_SAMPLER_2D,
                                        GL_INT_SAMPLER_3D,
                                        GL_UNSIGNED_INT_SAMPLER_3D,
                                        GL_SAMPLER_1D,
                                        GL_SAMPLER_BUFFER};
    if (type == GL_SAMPLER_2D)
        return -1;
    // A type missing from the table gets the slot after its end, so all such types share one unit.
    int32_t slot = int32_t(std::size(kTypes));
    for (size_t i = 0; i < std::size(kTypes); ++i)
        if (kTypes[i] == type)
            slot = int32_t(i);
    // A cube sampler, slot 1, parks on unit kMaxTextureStages + 1, above the units textures are
    // bound to. Past the driver's limit the result is -1, and the sampler is then left where it
    // was last pointed.
    const int32_t unit = int32_t(kMaxTextureStages) + slot;
    return unit < m_maxCombinedTextureUnits ? unit : -1;
}

GLuint GlDevice::Sampler(uint32_t flags, bool integer, bool hasMips)
{
    // Anisotropic filtering picks among a texture's mips along the view's slant: a texture of
    // one level has nothing to pick from, and the driver may still pay for every extra tap.
    const bool anisotropic = m_maxAnisotropyOn && m_maxAnisotropy > 1.0f && hasMips &&
                             (flags & (GFX_SAMPLER_MIN_ANISOTROPIC | GFX_SAMPLER_MAG_ANISOTROPIC)) != 0;
    // Bits 0 to 31 hold the flags that matter to a sampler, bit 32 the integer case and bit 33
    // anisotropy. The last is the outcome of the test above, so switching anisotropy at a reset
    // selects other objects instead of reusing wrong ones.
    const uint64_t key = uint64_t(flags & GFX_SAMPLER_BITS_MASK) | (uint64_t(integer) << 32) | (uint64_t(anisotropic) << 33);
    auto it = m_samplers.find(key);
    if (it != m_samplers.end())
        return it->second;
    GLuint s = 0;
    glCreateSamplers(1, &s);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(kWrap[(flags & GFX_SAMPLER_U_MASK) >> GFX_SAMPLER_U_SHIFT]));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(kWrap[(flags & GFX_SAMPLER_V_MASK) >> GFX_SAMPLER_V_SHIFT]));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GLint(kWrap[(flags & GFX_SAMPLER_W_MASK) >> GFX_SAMPLER_W_SHIFT]));
    // GL treats an integer texture with linear filtering as incomplete, so whatever the flags ask
    // for, integer formats are sampled with nearest filtering.
    const bool minPoint = integer || (flags & GFX_SAMPLER_MIN_MASK) == GFX_SAMPLER_MIN_POINT;
    const bool magPoint = integer || (flags & GFX_SAMPLER_MAG_MASK) == GFX_SAMPLER_MAG_POINT;
    const bool mipPoint = integer || (flags & GFX_SAMPLER_MIP_POINT) != 0;
    // The filter always names a mip mode, also for textures of one level; their maximum level of 0
    // leaves just that level to choose.
    const GLenum minFilter = minPoint ? (mipPoint ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR)
                                      : (mipPoint ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magPoint ? GL_NEAREST : GL_LINEAR);
    if (anisotropic && !integer)
        glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, m_maxAnisotropy);
    // Comparison samplers serve shadow lookups; 0 means an ordinary sampler and leaves the compare
    // mode at GL's default.
    const uint32_t compare = (flags & GFX_SAMPLER_COMPARE_MASK) >> GFX_SAMPLER_COMPARE_SHIFT;
    if (compare != 0 && compare < 9)
    {
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, GLint(kCompareFunc[compare]));
    }
    m_samplers.emplace(key, s);
    return s;
}

void GlDevice::InvalidateCaches()
{
    // Runs at the start of each Submit(). Between frames resources are created and deleted and GL
    // may reuse their names, so a cached name could match an object that is no longer the same.
    m_stateValid = false;
    m_program = UINT32_MAX;
    m_drawFbo = UINT32_MAX;
    for (uint32_t i = 0; i < kMaxTextureStages; ++i)
    {
        // 0 would not do as the unknown value, because it stands for "nothing bound"; UINT32_MAX
        // differs from any name a draw will ask for.
        m_boundTexture[i] = UINT32_MAX;
        m_boundSampler[i] = UINT32_MAX;
    }
    m_elementBuffer = UINT32_MAX;
    for (BindingCache& b : m_bindings)
        b = BindingCache{};
    m_inputValid = false;
    // Makes the next set-up enable or disable every location, not just those that differ.
    m_enabledKnown = false;
    m_scissorOn = true;
}

void GlDevice::ApplyState(uint64_t state, uint32_t rgba)
{
    // The exclusive or leaves just the bits that differ, and each block below tests the bits it
    // depends on. With an unknown state all bits count as changed, so every block runs.
    const uint64_t changed = m_stateValid ? (state ^ m_state) : ~0ull;
    const bool rgbaChanged = !m_stateValid || rgba != m_rgba;
    if (changed == 0 && !rgbaChanged)
        return;

    if (changed & GFX_STATE_WRITE_MASK)
    {
        glColorMask((state & GFX_STATE_WRITE_R) != 0, (state & GFX_STATE_WRITE_G) != 0, (state & GFX_STATE_WRITE_B) != 0,
                    (state & GFX_STATE_WRITE_A) != 0);
        glDepthMask((state & GFX_STATE_WRITE_Z) != 0);
    }
    // The depth-write bit is part of this test because GL writes depth only while the test is
    // enabled: switching writes on can mean enabling the test with GL_ALWAYS.
    if (changed & (GFX_STATE_DEPTH_TEST_MASK | GFX_STATE_WRITE_Z))
    {
        const uint32_t func = uint32_t((state & GFX_STATE_DEPTH_TEST_MASK) >> GFX_STATE_DEPTH_TEST_SHIFT);
        // Depth is written only while the depth test runs: a write without a test compares always.
        if (func == 0 && !(state & GFX_STATE_WRITE_Z))
        {
            glDisable(GL_DEPTH_TEST);
        }
        else
        {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(kDepthFunc[func < 9 ? func : 0]);
        }
    }
    if (changed & (GFX_STATE_CULL_MASK | GFX_STATE_FRONT_CCW))
    {
        const uint64_t cull = state & GFX_STATE_CULL_MASK;
        const bool frontCcw = (state & GFX_STATE_FRONT_CCW) != 0;
        glFrontFace(frontCcw ? GL_CCW : GL_CW);
        // Neither bit or both bits mean no culling.
        if (cull == 0 || cull == GFX_STATE_CULL_MASK)
        {
            glDisable(GL_CULL_FACE);
        }
        else
        {
            glEnable(GL_CULL_FACE);
            const bool cullCw = cull == GFX_STATE_CULL_CW;
            // The state names a winding, GL wants a side. With clockwise as front, culling
            // clockwise gives true == true, GL_FRONT; culling counter-clockwise gives false ==
            // true, GL_BACK. With counter-clockwise as front the two swap.
            glCullFace(cullCw == !frontCcw ? GL_FRONT : GL_BACK);
        }
    }
    // The blend colour travels in rgba outside the state bits, so a change there has to pass
    // through this block too.
    if ((changed & (GFX_STATE_BLEND_MASK | GFX_STATE_BLEND_EQUATION_MASK)) || rgbaChanged)
    {
        const uint64_t blend = (state & GFX_STATE_BLEND_MASK) >> GFX_STATE_BLEND_SHIFT;
        if (blend == 0)
        {
            glDisable(GL_BLEND);
        }
        else
        {
            glEnable(GL_BLEND);
            // Four 4-bit fields, lowest first: colour source, colour destination, alpha source,
            // alpha destination. 0x6565 reads as 5, 6, 5, 6: source alpha and one minus source
            // alpha for both colour and alpha.
            const uint32_t srcRgb = uint32_t(blend & 0xf), dstRgb = uint32_t((blend >> 4) & 0xf);
            const uint32_t srcA = uint32_t((blend >> 8) & 0xf), dstA = uint32_t((blend >> 12) & 0xf);
            // An unset source factor becomes GL_ONE, since entry 0 of the table would drop the
            // shader's output.
            glBlendFuncSeparate(srcRgb ? kBlendFactor[srcRgb] : GL_ONE, kBlendFactor[dstRgb], srcA ? kBlendFactor[srcA] : GL_ONE, kBlendFactor[dstA]);
            // Two 3-bit fields, colour in the low one and alpha above it; 0 in either means
            // addition.
            const uint32_t eq = uint32_t((state & GFX_STATE_BLEND_EQUATION_MASK) >> GFX_STATE_BLEND_EQUATION_SHIFT);
            glBlendEquationSeparate(kBlendEquation[eq & 7], kBlendEquation[(eq >> 3) & 7]);
            // Red is in the top byte and alpha in the lowest: 0xff800000 gives 1, about 0.5, 0, 0.
            glBlendColor(float((rgba >> 24) & 0xff) / 255.0f, float((rgba >> 16) & 0xff) / 255.0f, float((rgba >> 8) & 0xff) / 255.0f,
                         float(rgba & 0xff) / 255.0f);
        }
    }
    if (changed & GFX_STATE_MSAA)
    {
        if (state & GFX_STATE_MSAA)
            glEnable(GL_MULTISAMPLE);
        else
            glDisable(GL_MULTISAMPLE);
    }
    if (changed & GFX_STATE_BLEND_ALPHA_TO_COVERAGE)
    {
        if (state & GFX_STATE_BLEND_ALPHA_TO_COVERAGE)
            glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        else
            glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    }
    if (changed & GFX_STATE_LINEAA)
    {
        if (state & GFX_STATE_LINEAA)
            glEnable(GL_LINE_SMOOTH);
        else
            glDisable(GL_LINE_SMOOTH);
    }
    if (changed & GFX_STATE_WIREFRAME)
    {
        // A wireframe draw outlines its own triangles; the debug flag outlines every draw.
        const bool lines = (state & GFX_STATE_WIREFRAME) || (m_debugFlags & GFX_DEBUG_WIREFRAME);
        glPolygonMode(GL_FRONT_AND_BACK, lines ? GL_LINE : GL_FILL);
    }
    // An unset size of 0 is raised to 1, since GL rejects a point size of 0.
    if (changed & GFX_STATE_POINT_SIZE_MASK)
        glPointSize(std::max(1.0f, float((state & GFX_STATE_POINT_SIZE_MASK) >> GFX_STATE_POINT_SIZE_SHIFT)));
    m_state = state;
    m_rgba = rgba;
    m_stateValid = true;
}

// Chooses where a view draws. An invalid or dead handle, or one whose frame buffer could not be
// built, falls back to the back buffer, multisampled if it is.
void GlDevice::BindTarget(Context& ctx, uint16_t frameBuffer)
{
    GLuint fbo = m_backMsaaFbo ? m_backMsaaFbo : m_backFbo;
    if (frameBuffer != kInvalidHandle && ctx.frameBufferHandles.IsAlive(frameBuffer) && m_frameBuffers[frameBuffer].fbo)
    {
        fbo = m_frameBuffers[frameBuffer].fbo;
        // Marked here rather than per draw, so a view that only clears is resolved as well.
        m_frameBuffers[frameBuffer].dirty = true;
    }
    if (fbo != m_drawFbo)
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        m_drawFbo = fbo;
    }
}

// Copies the multisampled render buffers to the textures that later views sample. Does nothing for
// the back buffer, which Submit() resolves once after all views, or for frame buffers without
// multisampling.
void GlDevice::ResolveFrameBuffer(Context& ctx, uint16_t frameBuffer)
{
    if (frameBuffer == kInvalidHandle || !ctx.frameBufferHandles.IsAlive(frameBuffer))
        return;
    FrameBuffer& fb = m_frameBuffers[frameBuffer];
    if (!fb.resolve || !fb.dirty)
        return;
    fb.dirty = false;
    const FrameBufferRec& rec = ctx.frameBuffers[frameBuffer];
    // Blits obey the scissor test, so the rectangle of the last draw would cut off the resolve.
    if (m_scissorOn)
    {
        glDisable(GL_SCISSOR_TEST);
        m_scissorOn = false;
    }
    // A colour blit reads one attachment and writes it to all active draw buffers. Each round
    // therefore selects one source and one destination, or the last attachment would end up in
    // every texture.
    for (uint8_t i = 0; i < fb.numColor; ++i)
    {
        glNamedFramebufferReadBuffer(fb.fbo, GLenum(GL_COLOR_ATTACHMENT0 + i));
        const GLenum draw = GLenum(GL_COLOR_ATTACHMENT0 + i);
        glNamedFramebufferDrawBuffers(fb.resolve, 1, &draw);
        glBlitNamedFramebuffer(fb.fbo, fb.resolve, 0, 0, rec.width, rec.height, 0, 0, rec.width, rec.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (fb.numColor > 0)
    {
        GLenum drawBuffers[kMaxAttachments];
        for (uint8_t i = 0; i < fb.numColor; ++i)
            drawBuffers[i] = GLenum(GL_COLOR_ATTACHMENT0 + i);
        // The loop left a single draw buffer active; this restores the full list set at creation.
        glNamedFramebufferDrawBuffers(fb.resolve, fb.numColor, drawBuffers);
    }
    const GLbitfield depthStencil = fb.resolveMask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Depth and stencil are copied in one blit, and GL allows only nearest filtering for them.
    if (depthStencil)
        glBlitNamedFramebuffer(fb.fbo, fb.resolve, 0, 0, rec.width, rec.height, 0, 0, rec.width, rec.height, depthStencil, GL_NEAREST);
}

// Clears the view's rectangle of the bound target, so it has to run after BindTarget().
void GlDevice::ClearView(Context& ctx, const ViewState& view, uint16_t targetHeight)
{
    const uint16_t flags = view.clearFlags;
    if (!(flags & (GFX_CLEAR_COLOR | GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL)))
        return;
    const Rect& r = view.rect;
    // GL clears ignore the viewport; only the scissor keeps them inside the view.
    glEnable(GL_SCISSOR_TEST);
    m_scissorOn = true;
    // Rectangles are measured from the top, GL from the bottom: in a target 720 high, y = 10 with
    // height 100 becomes 720 - 10 - 100 = 610.
    glScissor(r.x, GLint(targetHeight) - r.y - r.height, r.width, r.height);
    // Clears also obey the write masks, so those left by the last draw are opened first. As this
    // bypasses the state cache, it is marked unknown and the next draw sets everything again.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    m_stateValid = false;
    // The back buffer has one colour attachment. A depth-only frame buffer reports 0, and the
    // colour loop then does not run.
    uint8_t numColor = 1;
    if (view.frameBuffer != kInvalidHandle && ctx.frameBufferHandles.IsAlive(view.frameBuffer))
        numColor = m_frameBuffers[view.frameBuffer].numColor;
    if (flags & GFX_CLEAR_COLOR)
    {
        const uint32_t c = view.clearRgba;
        const GLfloat rgba[4] = {float((c >> 24) & 0xff) / 255.0f, float((c >> 16) & 0xff) / 255.0f, float((c >> 8) & 0xff) / 255.0f,
                                 float(c & 0xff) / 255.0f};
        for (uint8_t i = 0; i < numColor; ++i)
            glClearBufferfv(GL_COLOR, i, rgba);
    }
    // The combined call clears both in one step; cleared separately, a packed depth-stencil buffer
    // may cost the driver a read and write of the other part.
    if ((flags & GFX_CLEAR_DEPTH) && (flags & GFX_CLEAR_STENCIL))
        glClearBufferfi(GL_DEPTH_STENCIL, 0, view.clearDepth, view.clearStencil);
    else if (flags & GFX_CLEAR_DEPTH)
        glClearBufferfv(GL_DEPTH, 0, &view.clearDepth);
    else if (flags & GFX_CLEAR_STENCIL)
    {
        const GLint stencil = view.clearStencil;
        glClearBufferiv(GL_STENCIL, 0, &stencil);
    }
}

void GlDevice::ExecuteBlit(Context& ctx, const BlitCmd& blit)
{
    // Blits are recorded earlier than they run, so either texture may have been destroyed since.
    if (!ctx.textureHandles.IsAlive(blit.src) || !ctx.textureHandles.IsAlive(blit.dst))
        return;
    const Texture& src = m_textures[blit.src];
    const Texture& dst = m_textures[blit.dst];
    if (!src.id || !dst.id || blit.width == 0 || blit.height == 0)
        return;
    // A multisampled source is read from its resolved texture (the texture itself).
    glCopyImageSubData(src.id, src.target, blit.srcMip, blit.srcX, blit.srcY, blit.srcZ, dst.id, dst.target, blit.dstMip, blit.dstX,
                       blit.dstY, blit.dstZ, blit.width, blit.height, std::max<uint16_t>(1, blit.depth));
    ++ctx.stats.numBlit;
}

// Works in two steps: attribute formats, rewritten only when the program, the streams in use,
// their layouts or the instance stride change, and then buffer bindings, compared one by one.
// Consecutive draws that differ only in their offset within a buffer thus need a single GL call.
void GlDevice::SetupVertexInput(Context& ctx, Program& program, const Draw& draw)
{
    const uint16_t instanceStride = draw.instance.kind != BufferKind::None ? draw.instance.stride : 0;
    // An instance stride of 0 stands for no instancing, so switching instancing on or off also
    // counts as a difference.
    bool same = m_inputValid && m_inputProgram == program.id && m_inputStreamMask == draw.streamMask && m_inputInstanceStride == instanceStride;
    for (uint32_t s = 0; same && s < kMaxStreams; ++s)
        same = !(draw.streamMask & (1u << s)) || m_inputLayouts[s] == draw.streams[s].layout;
    if (!same)
    {
        uint32_t enabled = 0;
        for (uint32_t s = 0; s < kMaxStreams; ++s)
        {
            if (!(draw.streamMask & (1u << s)))
                continue;
            const VertexLayout& layout = ctx.layouts[draw.streams[s].layout].layout;
            for (uint32_t a = 0; a < Attrib::Count; ++a)
            {
                const GLint loc = program.attrib[a];
                // The first stream that offers an attribute wins; the enabled bit makes later
                // streams with the same one pass it by.
                if (loc < 0 || uint32_t(loc) >= m_maxAttribs || !layout.has(Attrib::Enum(a)) || (enabled & (1u << loc)))
                    continue;
                uint8_t num;
                AttribType::Enum type;
                bool normalized, asInt;
                layout.decode(Attrib::Enum(a), num, type, normalized, asInt);
                glVertexArrayAttribFormat(m_vao, GLuint(loc), type == AttribType::Uint10 ? 4 : num, AttribGlType(type), normalized,
                                          layout.getOffset(Attrib::Enum(a)));
                glVertexArrayAttribBinding(m_vao, GLuint(loc), s);
                enabled |= 1u << loc;
            }
            m_inputLayouts[s] = draw.streams[s].layout;
        }
        if (instanceStride)
        {
            for (uint32_t i = 0; i < kMaxInstanceAttribs; ++i)
            {
                const GLint loc = program.instance[i];
                // Vector i occupies bytes i * 16 to i * 16 + 15. With a stride of 40, i = 1 fits
                // because 32 <= 40, while i = 2 would need 48 and is skipped instead of reading
                // into the next instance.
                if (loc < 0 || uint32_t(loc) >= m_maxAttribs || (i + 1) * 16 > instanceStride)
                    continue;
                glVertexArrayAttribFormat(m_vao, GLuint(loc), 4, GL_FLOAT, GL_FALSE, i * 16);
                glVertexArrayAttribBinding(m_vao, GLuint(loc), kInstanceBinding);
                enabled |= 1u << loc;
            }
        }
        // Only locations that changed are switched. Turning unused ones off matters, as they would
        // go on reading from a buffer of an earlier draw.
        const uint32_t diff = m_enabledKnown ? (enabled ^ m_enabledAttribs) : ~0u;
        for (uint32_t loc = 0; loc < m_maxAttribs; ++loc)
        {
            if (!(diff & (1u << loc)))
                continue;
            if (enabled & (1u << loc))
                glEnableVertexArrayAttrib(m_vao, loc);
            else
                glDisableVertexArrayAttrib(m_vao, loc);
        }
        m_enabledAttribs = enabled;
        m_enabledKnown = true;
        m_inputProgram = program.id;
        m_inputStreamMask = draw.streamMask;
        m_inputInstanceStride = instanceStride;
        m_inputValid = true;
    }
    // Runs for every draw, even with unchanged formats, since a buffer, an offset or a grown
    // dynamic buffer's name can differ by itself.
    for (uint32_t s = 0; s < kMaxStreams; ++s)
    {
        if (!(draw.streamMask & (1u << s)))
            continue;
        const StreamBinding& stream = draw.streams[s];
        const GLuint buffer = ResolveVertexBuffer(stream.kind, stream.handle);
        const uint32_t stride = ctx.layouts[stream.layout].layout.getStride();
        BindingCache& cache = m_bindings[s];
        if (cache.buffer != buffer || cache.offset != stream.byteOffset || cache.stride != stride)
        {
            glVertexArrayVertexBuffer(m_vao, s, buffer, stream.byteOffset, GLsizei(stride));
            cache = BindingCache{buffer, stream.byteOffset, stride};
        }
    }
    if (instanceStride)
    {
        const GLuint buffer = ResolveVertexBuffer(draw.instance.kind, draw.instance.handle);
        BindingCache& cache = m_bindings[kInstanceBinding];
        if (cache.buffer != buffer || cache.offset != draw.instance.byteOffset || cache.stride != instanceStride)
        {
            glVertexArrayVertexBuffer(m_vao, kInstanceBinding, buffer, draw.instance.byteOffset, instanceStride);
            cache = BindingCache{buffer, draw.instance.byteOffset, instanceStride};
        }
    }
}

void GlDevice::DrawOne(Context& ctx, const Frame& frame, const Draw& draw, const ViewMatrices& vm, const ViewState& view, uint16_t targetHeight)
{
    // Draws are replayed later than they are recorded, so each handle is checked again. A draw
    // that lost its program, index buffer, vertex buffer or layout is dropped whole, before any GL
    // state is touched.
    if (draw.program == kInvalidHandle || !ctx.programHandles.IsAlive(draw.program))
        return;
    Program& program = m_programs[draw.program];
    if (!program.id)
        return;

    // What to draw: indices, or the vertices of stream 0.
    uint32_t count = 0;
    if (draw.index.kind != BufferKind::None)
    {
        // Transient indices have no handle of their own, so there is nothing to look up for them.
        if (draw.index.kind != BufferKind::Transient && !ctx.IsLive(draw.index.kind == BufferKind::Static ? DestroyCmd::IndexBuffer : DestroyCmd::DynamicIndexBuffer, draw.index.handle))
            return;
        count = draw.index.numIndices;
    }
    else if (draw.streamMask & 1)
    {
        // Without indices the length comes from stream 0, so a draw that has neither ends with a
        // count of 0 and is skipped.
        count = draw.streams[0].numVertices;
    }
    for (uint32_t s = 0; s < kMaxStreams; ++s)
    {
        if (!(draw.streamMask & (1u << s)))
            continue;
        const StreamBinding& stream = draw.streams[s];
        if (stream.kind == BufferKind::Static && !ctx.vertexBufferHandles.IsAlive(stream.handle))
            return;
        if (stream.kind == BufferKind::Dynamic && !ctx.dynamicVertexBufferHandles.IsAlive(stream.handle))
            return;
        if (!ctx.layoutHandles.IsAlive(stream.layout))
            return;
    }
    const uint32_t instances = draw.instance.kind != BufferKind::None ? draw.instance.num : 1;
    if (count == 0 || instances == 0)
        return;

    if (m_program != program.id)
    {
        glUseProgram(program.id);
        m_program = program.id;
    }
    ApplyState(draw.state, draw.rgba);

    // Scissor: the draw's rectangle within the view's, else the view's scissor, else none.
    Rect scissor = view.scissor;
    if (draw.scissor != UINT16_MAX && draw.scissor < frame.scissors.size())
        scissor = frame.scissors[draw.scissor];
    if (!scissor.IsEmpty())
    {
        if (!m_scissorOn)
        {
            glEnable(GL_SCISSOR_TEST);
            m_scissorOn = true;
        }
        glScissor(scissor.x, GLint(targetHeight) - scissor.y - scissor.height, scissor.width, scissor.height);
    }
    else if (m_scissorOn)
    {
        glDisable(GL_SCISSOR_TEST);
        m_scissorOn = false;
    }

    // Built-in uniforms.
    if (program.viewSerial != m_viewSerial)
    {
        // View uniforms are sent once per program and view, however many draws follow. The model
        // matrix is forgotten as well, because u_modelView and u_modelViewProj also depend on the
        // view.
        program.viewSerial = m_viewSerial;
        program.matrix = UINT32_MAX;
        const GLint* p = program.predefined;
        if (p[ViewRect] >= 0)
            glUniform4fv(p[ViewRect], 1, vm.rect);
        if (p[ViewTexel] >= 0)
            glUniform4fv(p[ViewTexel], 1, vm.texel);
        if (p[View] >= 0)
            glUniformMatrix4fv(p[View], 1, GL_FALSE, vm.view);
        if (p[InvView] >= 0)
            glUniformMatrix4fv(p[InvView], 1, GL_FALSE, vm.invView);
        if (p[Proj] >= 0)
            glUniformMatrix4fv(p[Proj], 1, GL_FALSE, vm.proj);
        if (p[InvProj] >= 0)
            glUniformMatrix4fv(p[InvProj], 1, GL_FALSE, vm.invProj);
        if (p[ViewProj] >= 0)
            glUniformMatrix4fv(p[ViewProj], 1, GL_FALSE, vm.viewProj);
        if (p[InvViewProj] >= 0)
            glUniformMatrix4fv(p[InvViewProj], 1, GL_FALSE, vm.invViewProj);
    }
    if (program.usesModel && program.matrix != draw.matrix)
    {
        program.matrix = draw.matrix;
        // Matrices lie back to back, 16 floats each: index 3 starts at float 48.
        const float* model = frame.matrices.data() + size_t(draw.matrix) * 16;
        // The draw may carry more matrices than the shader's array holds, or fewer, so the smaller
        // number is sent.
        if (program.predefined[Model] >= 0)
            glUniformMatrix4fv(program.predefined[Model], std::min<GLint>(draw.numMatrices, program.modelSize), GL_FALSE, model);
        float m[16];
        if (program.predefined[ModelView] >= 0)
        {
            MtxMul(m, model, vm.view);
            glUniformMatrix4fv(program.predefined[ModelView], 1, GL_FALSE, m);
        }
        if (program.predefined[ModelViewProj] >= 0)
        {
            MtxMul(m, model, vm.viewProj);
            glUniformMatrix4fv(program.predefined[ModelViewProj], 1, GL_FALSE, m);
        }
    }
    if (program.predefined[AlphaRef] >= 0)
    {
        // The reference is stored as a byte and scaled to 0..1: 128 becomes about 0.502.
        const float ref = float((draw.state & GFX_STATE_ALPHA_REF_MASK) >> GFX_STATE_ALPHA_REF_SHIFT) / 255.0f;
        if (ref != program.alphaRef)
        {
            const float value[4] = {ref, 0, 0, 0};
            glUniform4fv(program.predefined[AlphaRef], 1, value);
            program.alphaRef = ref;
        }
    }

    // Engine uniforms whose value changed since this program last saw them.
    for (ProgramUniform& u : program.uniforms)
    {
        uint16_t num;
        uint32_t version;
        const float* data = ctx.resolver.Value(u.handle, num, version);
        // No data means nothing has been set for this uniform, so GL keeps the value it had.
        if (!data || version == u.version)
            continue;
        u.version = version;
        // The uniform may have been created with more elements than this shader declares.
        const GLsizei n = std::min<GLsizei>(num, u.size);
        switch (u.type)
        {
        case UniformType::Vec4: glUniform4fv(u.location, n, data); break;
        case UniformType::Mat3: glUniformMatrix3fv(u.location, n, GL_FALSE, data); break;
        case UniformType::Mat4: glUniformMatrix4fv(u.location, n, GL_FALSE, data); break;
        default: break;
        }
    }

    // Textures. Samplers this draw binds nothing to go back to their parking units (not 2D ones).
    for (ProgramUniform& s : program.samplers)
    {
        bool bound = false;
        for (uint32_t i = 0; i < draw.numBindings && !bound; ++i)
            bound = frame.bindings[draw.bindingBegin + i].sampler == s.handle &&
                    ctx.textureHandles.IsAlive(frame.bindings[draw.bindingBegin + i].texture);
        // An earlier draw may have pointed this sampler at a stage that now holds a texture for a
        // sampler of another type. The uniform is written only if it is not parked already.
        if (!bound && s.parkingUnit >= 0 && s.stage != s.parkingUnit)
        {
            glUniform1i(s.location, s.parkingUnit);
            s.stage = s.parkingUnit;
        }
    }
    for (uint32_t i = 0; i < draw.numBindings; ++i)
    {
        const TextureBinding& b = frame.bindings[draw.bindingBegin + i];
        if (!ctx.textureHandles.IsAlive(b.texture))
            continue;
        const Texture& t = m_textures[b.texture];
        // The default marker means the binding brought no flags of its own, so the ones the
        // texture was created with apply.
        const uint32_t flags = b.flags == GFX_SAMPLER_INTERNAL_DEFAULT ? uint32_t(ctx.textures[b.texture].flags) : b.flags;
        if (m_boundTexture[b.stage] != t.id)
        {
            glBindTextureUnit(b.stage, t.id);
            m_boundTexture[b.stage] = t.id;
        }
        const GLuint sampler = Sampler(flags, t.gl.integer, ctx.textures[b.texture].numMips > 1);
        if (m_boundSampler[b.stage] != sampler)
        {
            glBindSampler(b.stage, sampler);
            m_boundSampler[b.stage] = sampler;
        }
        for (ProgramUniform& s : program.samplers)
        {
            // Points the shader's sampler at the stage the texture sits on. The number is stored
            // in the program, so a draw with the same arrangement writes nothing.
            if (s.handle == b.sampler)
            {
                if (s.stage != b.stage)
                {
                    glUniform1i(s.location, b.stage);
                    s.stage = b.stage;
                }
                break;
            }
        }
    }

    SetupVertexInput(ctx, program, draw);

    GLenum mode = GL_TRIANGLES;
    // Selects the statistics slot: 0 for triangle lists, then strips, lines, line strips and
    // points.
    uint32_t prim = 0;
    switch (draw.state & GFX_STATE_PT_MASK)
    {
    case GFX_STATE_PT_TRISTRIP:
        mode = GL_TRIANGLE_STRIP;
        prim = 1;
        break;
    case GFX_STATE_PT_LINES:
        mode = GL_LINES;
        prim = 2;
        break;
    case GFX_STATE_PT_LINESTRIP:
        mode = GL_LINE_STRIP;
        prim = 3;
        break;
    case GFX_STATE_PT_POINTS:
        mode = GL_POINTS;
        prim = 4;
        break;
    default: break;
    }
    if (draw.index.kind != BufferKind::None)
    {
        const GLuint ib = ResolveIndexBuffer(draw.index.kind, draw.index.handle);
        // The index buffer is part of the vertex array object, so this cache holds only while
        // m_vao stays bound, as it does throughout the replay.
        if (m_elementBuffer != ib)
        {
            glVertexArrayElementBuffer(m_vao, ib);
            m_elementBuffer = ib;
        }
        const GLenum type = draw.index.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        // With an index buffer attached, GL takes this pointer argument as a byte offset into it.
        const void* offset = reinterpret_cast<const void*>(uintptr_t(draw.index.byteOffset));
        if (instances == 1)
            glDrawElements(mode, GLsizei(count), type, offset);
        else
            glDrawElementsInstanced(mode, GLsizei(count), type, offset, GLsizei(instances));
    }
    else
    {
        if (instances == 1)
            glDrawArrays(mode, 0, GLsizei(count));
        else
            glDrawArraysInstanced(mode, 0, GLsizei(count), GLsizei(instances));
    }
    ++ctx.stats.numDraw;
    ctx.stats.numPrims[prim] += count * instances;
}

void GlDevice::Submit(Context& ctx, Frame& frame)
{
    // Another context may have been made current on this thread since the last frame.
    if (m_window)
        SDL_GL_MakeCurrent(m_window, m_sdlContext);
    InvalidateCaches();
    glBindVertexArray(m_vao);
    if ((ctx.debugFlags & GFX_DEBUG_WIREFRAME) != (m_debugFlags & GFX_DEBUG_WIREFRAME))
        glPolygonMode(GL_FRONT_AND_BACK, (ctx.debugFlags & GFX_DEBUG_WIREFRAME) ? GL_LINE : GL_FILL);
    m_debugFlags = ctx.debugFlags;

    // This frame's transient memory, in one upload each.
    const struct
    {
        Buffer* buffer;
        uint32_t used;
        const RawBytes* data;
    } uploads[] = {{&m_transientVb, frame.transientVbUsed, &ctx.transientVb},
                   {&m_transientIb, frame.transientIbUsed, &ctx.transientIb},
                   {&m_instanceBuffer, frame.instanceUsed, &ctx.instanceData}};
    for (const auto& u : uploads)
    {
        if (u.used == 0)
            continue;
        // Tells the driver the old contents are not needed, so it can supply fresh storage instead
        // of waiting for draws of the previous frame that still read the buffer.
        glInvalidateBufferData(u.buffer->id);
        // Only the used part is sent, and before any draw, since every draw of the frame reads
        // from this one upload.
        glNamedBufferSubData(u.buffer->id, 0, u.used, u.data->data());
    }

    // The resolver is told of the frame, then of each view, then of each draw, in replay order.
    // DrawOne() asks it for uniform values, so it always has to be brought up to the draw first.
    ctx.resolver.BeginFrame(ctx, frame);
    for (uint32_t v = 0; v < kMaxViews; ++v)
    {
        const bool hasDraws = frame.viewEnd[v] > frame.viewBegin[v];
        const bool hasBlits = frame.blitEnd[v] > frame.blitBegin[v];
        // A view that was touched is processed even without draws, so that its clear takes place.
        if (!hasDraws && !frame.touched[v] && !hasBlits)
            continue;
        const ViewState& view = ctx.views[v];
        // Blits run before the view's clear and draws, so its shaders can sample what was just
        // copied.
        for (uint32_t b = frame.blitBegin[v]; b < frame.blitEnd[v]; ++b)
            ExecuteBlit(ctx, frame.blits[b]);
        ctx.resolver.BeginView(ctx, frame, uint16_t(v));
        // A view with blits only ends here: it neither binds nor clears its target.
        if (!hasDraws && !frame.touched[v])
            continue;
        ctx.OpenViewScope(uint16_t(v));

        uint16_t targetWidth, targetHeight;
        ctx.TargetSize(view.frameBuffer, targetWidth, targetHeight);
        // A view with an empty rectangle binds, clears and draws nothing, yet its draws are still
        // passed to the resolver so that it sees the complete sequence.
        const bool visible = !view.rect.IsEmpty();
        if (visible)
        {
            BindTarget(ctx, view.frameBuffer);
            // Converts the rectangle from a top-left to GL's bottom-left origin, as ClearView()
            // does for the scissor.
            glViewport(view.rect.x, GLint(targetHeight) - view.rect.y - view.rect.height, view.rect.width, view.rect.height);
            ClearView(ctx, view, targetHeight);
        }

        ViewMatrices& vm = m_viewMatrices;
        std::memcpy(vm.view, view.view, sizeof(vm.view));
        std::memcpy(vm.proj, view.proj, sizeof(vm.proj));
        MtxMul(vm.viewProj, view.view, view.proj);
        MtxInverse(vm.invView, view.view);
        MtxInverse(vm.invProj, view.proj);
        // Needs the view-projection product from above, so the order of these lines matters.
        MtxInverse(vm.invViewProj, vm.viewProj);
        vm.rect[0] = view.rect.x;
        vm.rect[1] = view.rect.y;
        vm.rect[2] = view.rect.width;
        vm.rect[3] = view.rect.height;
        // The size of one pixel as a fraction of the view, 1/1280 for a width of 1280; an empty
        // rectangle gives 0 rather than a division by zero.
        vm.texel[0] = view.rect.width ? 1.0f / view.rect.width : 0.0f;
        vm.texel[1] = view.rect.height ? 1.0f / view.rect.height : 0.0f;
        vm.texel[2] = vm.texel[3] = 0.0f;
        // Makes every program's stored view uniforms out of date, so each sends the new ones on
        // its first draw in this view.
        ++m_viewSerial;

        for (uint32_t i = frame.viewBegin[v]; i < frame.viewEnd[v]; ++i)
        {
            // Draws stay where they were recorded; the sort order is a list of indices into them.
            const Draw& draw = frame.draws[frame.sortOrder[i]];
            ctx.resolver.ApplyDraw(frame, draw);
            if (visible)
                DrawOne(ctx, frame, draw, vm, view, targetHeight);
        }
        // Done at the end of each view, not of the frame, because the next view may already sample
        // these textures.
        if (visible)
            ResolveFrameBuffer(ctx, view.frameBuffer);
        ctx.CloseViewScope();
    }

    // Back buffer: resolve, debug text, then read-backs and screenshots, then present.
    if (m_scissorOn)
    {
        glDisable(GL_SCISSOR_TEST);
        m_scissorOn = false;
    }
    // Text is drawn after the resolve, onto the single-sample image, and before the read-backs and
    // screenshots, so screenshots of the back buffer include it.
    if (m_backMsaaFbo)
        glBlitNamedFramebuffer(m_backMsaaFbo, m_backFbo, 0, 0, m_backWidth, m_backHeight, 0, 0, m_backWidth, m_backHeight,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (ctx.textShown)
        DrawDebugText(ctx);
    ReadBacks(ctx, frame);
    ScreenShots(ctx, frame);
    if (m_window)
    {
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(m_window, &width, &height);
        // The window can differ in size from the back buffer, for instance while it is being
        // resized; the image is then scaled with linear filtering, otherwise copied pixel by
        // pixel.
        glBlitNamedFramebuffer(m_backFbo, 0, 0, 0, m_backWidth, m_backHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                               (width == m_backWidth && height == m_backHeight) ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(m_window);
    }
    else
    {
        // There is no buffer swap offscreen that would push the commands to the driver, so a flush
        // does it.
        glFlush();
    }
    glBindVertexArray(0);
}

void GlDevice::ReadBacks(Context& ctx, Frame& frame)
{
    // Runs after all views, so each read sees the finished frame. The destination must have room
    // for the whole mip with all its layers and faces, since they are fetched in one call that
    // returns when the data is there.
    for (const ReadCmd& read : frame.reads)
    {
        if (!ctx.textureHandles.IsAlive(read.texture))
            continue;
        const TextureRec& rec = ctx.textures[read.texture];
        const Texture& t = m_textures[read.texture];
        if (!t.id)
            continue;
        // The size of the requested level, never below 1. For a cube map the third dimension is 6
        // times the layers, so a plain cube returns all its faces.
        const uint32_t w = std::max(1, rec.width >> read.mip);
        const uint32_t h = std::max(1, rec.height >> read.mip);
        const uint32_t d = rec.is3D ? std::max(1, rec.depth >> read.mip) : uint32_t(rec.numLayers) * (rec.cubeMap ? 6 : 1);
        const uint32_t size = MipSize(rec.format, w, h, d);
        if (t.compressed)
            glGetCompressedTextureImage(t.id, read.mip, GLsizei(size), read.data);
        else
            glGetTextureImage(t.id, read.mip, t.gl.format, t.gl.type, GLsizei(size), read.data);
    }
}

// A shot without a frame buffer handle takes the back buffer. One whose frame buffer has died
// meanwhile, or has no colour attachment, is passed over, and the callback is not called for it.
void GlDevice::ScreenShots(Context& ctx, Frame& frame)
{
    std::vector<uint8_t>& pixels = m_screenShotPixels;
    for (uint32_t i = 0; i < frame.numScreenShots && i < frame.screenShots.size(); ++i)
    {
        const ScreenShotCmd& shot = frame.screenShots[i];
        GLuint fbo = m_backFbo;
        uint16_t width = m_backWidth, height = m_backHeight;
        if (shot.frameBuffer != kInvalidHandle)
        {
            if (!ctx.frameBufferHandles.IsAlive(shot.frameBuffer))
                continue;
            const FrameBuffer& fb = m_frameBuffers[shot.frameBuffer];
            if (fb.numColor == 0)
            {
                Log(LogLevel::Error, "requestScreenShot: frame buffer \"%s\" has no colour attachment", ctx.frameBuffers[shot.frameBuffer].name.c_str());
                continue;
            }
            // Multisampled contents cannot be fetched with glReadPixels, so the resolved side is
            // read where there is one.
            fbo = fb.resolve ? fb.resolve : fb.fbo;
            width = ctx.frameBuffers[shot.frameBuffer].width;
            height = ctx.frameBuffers[shot.frameBuffer].height;
        }
        // One vector serves all shots, four bytes per pixel. Its contents last only until the next
        // shot, so the pointer given to the callback is good for the duration of the call.
        pixels.resize(size_t(width) * height * 4);
        glNamedFramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        // Whatever the attachment's format, GL converts to RGBA bytes; rows arrive bottom first.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        ctx.callback->screenShot(shot.filePath.c_str(), width, height, uint32_t(width) * 4, TextureFormat::RGBA8, pixels.data(),
                                 uint32_t(pixels.size()), true);
    }
}

// Turns the character grid into coloured triangles and draws them over the resolved back buffer.
// Solid quads serve both for cell backgrounds and for the pieces of each glyph, so no font texture
// is needed.
void GlDevice::DrawDebugText(Context& ctx)
{
    // Program, buffer and vertex array are built on first use, so an application that shows no
    // debug text never creates them.
    if (!m_textProgram)
    {
        const GLuint vs = CompileStage(GL_VERTEX_SHADER, kTextVs, "debug text vertex");
        const GLuint fs = CompileStage(GL_FRAGMENT_SHADER, kTextFs, "debug text fragment");
        if (!vs || !fs)
            return;
        m_textProgram = glCreateProgram();
        glAttachShader(m_textProgram, vs);
        glAttachShader(m_textProgram, fs);
        glLinkProgram(m_textProgram);
        // The shaders are still attached, so GL only marks them and frees them together with the
        // program.
        glDeleteShader(vs);
        glDeleteShader(fs);
        m_textInvSize = glGetUniformLocation(m_textProgram, "u_invSize");
        glCreateBuffers(1, &m_textBuffer);
        glCreateVertexArrays(1, &m_textVao);
        glVertexArrayVertexBuffer(m_textVao, 0, m_textBuffer, 0, sizeof(TextVertex));
        glVertexArrayAttribFormat(m_textVao, 0, 2, GL_FLOAT, GL_FALSE, 0);
        // The colour follows the two position floats, hence the offset of 8; its bytes are scaled
        // to 0..1.
        glVertexArrayAttribFormat(m_textVao, 1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 8);
        glVertexArrayAttribBinding(m_textVao, 0, 0);
        glVertexArrayAttribBinding(m_textVao, 1, 0);
        glEnableVertexArrayAttrib(m_textVao, 0);
        glEnableVertexArrayAttrib(m_textVao, 1);
        m_easyFontScratch.resize(16 * 1024);
    }

    const DebugTextGrid& grid = ctx.shownText;
    const float scale = float(ctx.debugTextScale);
    // A cell is 8x16 pixels at scale 1 and 16x32 at scale 2.
    const float cellW = 8.0f * scale, cellH = 16.0f * scale;
    m_textVertices.clear();
    // Two triangles for the rectangle, sharing the corners (x0, y0) and (x1, y1).
    auto quad = [this](float x0, float y0, float x1, float y1, const uint8_t* rgba) {
        const TextVertex v[6] = {{x0, y0, {rgba[0], rgba[1], rgba[2], rgba[3]}}, {x1, y0, {rgba[0], rgba[1], rgba[2], rgba[3]}},
                                 {x1, y1, {rgba[0], rgba[1], rgba[2], rgba[3]}}, {x0, y0, {rgba[0], rgba[1], rgba[2], rgba[3]}},
                                 {x1, y1, {rgba[0], rgba[1], rgba[2], rgba[3]}}, {x0, y1, {rgba[0], rgba[1], rgba[2], rgba[3]}}};
        m_textVertices.insert(m_textVertices.end(), v, v + 6);
    };
    for (uint16_t row = 0; row < grid.rows; ++row)
    {
        for (uint16_t col = 0; col < grid.cols; ++col)
        {
            const size_t cell = size_t(row) * grid.cols + col;
            const uint8_t c = grid.chars[cell];
            // 0 marks an empty cell, which gets no background either; a space does get one.
            if (c == 0)
                continue;
            const uint8_t attr = grid.attrs[cell];
            const float x = col * cellW, y = row * cellH;
            // The high half of the attribute is the background and the low half the text: 0x1f is
            // white, entry 15, on blue, entry 1. Background 0 is not drawn and leaves the scene
            // visible behind the text.
            const uint8_t background = attr >> 4;
            if (background != 0)
                quad(x, y, x + cellW, y + cellH, kPalette[background]);
            if (c == ' ')
                continue;
            // The font covers printable ASCII only; anything else shows as '?'.
            char text[2] = {char(c >= 33 && c <= 126 ? c : '?'), 0};
            // Each quad takes 64 bytes, so the 16 KB scratch buffer holds 256 of them, while a
            // call prints one character.
            const int quads = stb_easy_font_print(0.0f, 0.0f, text, nullptr, m_easyFontScratch.data(), int(m_easyFontScratch.size()));
            const float* v = reinterpret_cast<const float*>(m_easyFontScratch.data());
            for (int q = 0; q < quads; ++q)
            {
                // Four vertices of 16 bytes (x, y, z, colour) per quad.
                const float* p0 = v + q * 16;
                // Vertices 0 and 2 are opposite corners, and 8 floats are two vertices on. The
                // fixed offsets of 1 and 2 place the glyph inside its cell before scaling.
                const float* p2 = v + q * 16 + 8;
                quad(x + (p0[0] + 1.0f) * scale, y + (p0[1] + 2.0f) * scale, x + (p2[0] + 1.0f) * scale, y + (p2[1] + 2.0f) * scale,
                     kPalette[attr & 0xf]);
            }
        }
    }
    if (m_textVertices.empty())
        return;
    // Always the single-sample buffer, even with MSAA on, because the resolve has already taken
    // place.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_backFbo);
    m_drawFbo = m_backFbo;
    glViewport(0, 0, m_backWidth, m_backHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The calls above bypassed the state cache, so its contents no longer describe GL.
    m_stateValid = false;
    // In wireframe debugging the letters would be drawn as outlines, so filling is switched on for
    // the text and taken back afterwards.
    if (m_debugFlags & GFX_DEBUG_WIREFRAME)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glNamedBufferData(m_textBuffer, GLsizeiptr(m_textVertices.size() * sizeof(TextVertex)), m_textVertices.data(), GL_STREAM_DRAW);
    glUseProgram(m_textProgram);
    m_program = m_textProgram;
    glUniform2f(m_textInvSize, 1.0f / m_backWidth, 1.0f / m_backHeight);
    glBindVertexArray(m_textVao);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(m_textVertices.size()));
    // The caller goes on with m_vao bound, as it was when this method was entered.
    glBindVertexArray(m_vao);
    if (m_debugFlags & GFX_DEBUG_WIREFRAME)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

} // namespace

// Makes only the object; it has no GL context or tables until Init() succeeds.
std::unique_ptr<Device> CreateGlDevice() { return std::make_unique<GlDevice>(); }

} // namespace gfx::detail
