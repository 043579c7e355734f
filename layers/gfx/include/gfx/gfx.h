#pragma once
// The render device layer: the one door through which the engine talks to the GPU.
// Code records work into views 0-255 (clear, rectangle, frame buffer, transforms) by setting
// per-draw state and calling submit; frame() replays every view in id order, whatever the
// order of submission, then runs read-backs, screenshots and deferred destructions, and
// returns the frame number. Objects are 16-bit handles (0xFFFF is none). Three devices sit
// behind the same calls: Noop (valid handles, no work: the headless device), Recording (a
// Noop that keeps what each frame submitted, for tests) and OpenGL 4.5 core over libepoxy on
// an SDL2 window or an offscreen EGL context. Single-threaded: call everything from one thread.
// The small math and hashing helpers the renderer needs (projection matrices, radix sort,
// MurmurHash2A, half floats) live here too.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/ShaderBinary.h"
#include "gfx/TextureFormat.h"

namespace gfx
{
constexpr uint16_t kInvalidHandle = 0xFFFF;

// ---------------------------------------------------------------------------------------------
// Handles

#define GFX_DEFINE_HANDLE(Name)                                                                 \
    struct Name                                                                                 \
    {                                                                                           \
        uint16_t idx = kInvalidHandle;                                                          \
        friend bool operator==(Name a, Name b) { return a.idx == b.idx; }                       \
        friend bool operator!=(Name a, Name b) { return a.idx != b.idx; }                       \
    };                                                                                          \
    inline bool isValid(Name handle) { return handle.idx != kInvalidHandle; }

GFX_DEFINE_HANDLE(ShaderHandle)
GFX_DEFINE_HANDLE(ProgramHandle)
GFX_DEFINE_HANDLE(UniformHandle)
GFX_DEFINE_HANDLE(VertexLayoutHandle)
GFX_DEFINE_HANDLE(VertexBufferHandle)
GFX_DEFINE_HANDLE(IndexBufferHandle)
GFX_DEFINE_HANDLE(DynamicVertexBufferHandle)
GFX_DEFINE_HANDLE(DynamicIndexBufferHandle)
GFX_DEFINE_HANDLE(TransientVertexBufferHandle)
GFX_DEFINE_HANDLE(TransientIndexBufferHandle)
GFX_DEFINE_HANDLE(TextureHandle)
GFX_DEFINE_HANDLE(FrameBufferHandle)

#undef GFX_DEFINE_HANDLE

using ViewId = uint16_t;

// ---------------------------------------------------------------------------------------------
// Enumerations (numbering kept stable: stored settings and texture files use these values)

struct RendererType
{
    enum Enum
    {
        Noop,
        Agc,
        Direct3D11,
        Direct3D12,
        Gnm,
        Metal,
        Nvn,
        OpenGLES,
        OpenGL,
        Vulkan,
        WebGPU,
        Count
    };
};

/// How often a uniform's value changes: per draw (setUniform), per view (setViewUniform)
/// or per frame (setFrameUniform). A draw sees its own value first, then its view's, then
/// the frame's.
struct UniformFreq
{
    enum Enum
    {
        Draw,
        View,
        Frame,
        Count
    };
};

struct ViewMode
{
    enum Enum
    {
        Default,         ///< draws sorted by their submit depth, ties in submission order
        Sequential,      ///< submission order
        DepthAscending,  ///< submit depth, smallest first
        DepthDescending, ///< submit depth, largest first
        Count
    };
};

struct Attrib
{
    enum Enum
    {
        Position,
        Normal,
        Tangent,
        Bitangent,
        Color0,
        Color1,
        Color2,
        Color3,
        Indices,
        Weight,
        TexCoord0,
        TexCoord1,
        TexCoord2,
        TexCoord3,
        TexCoord4,
        TexCoord5,
        TexCoord6,
        TexCoord7,
        Count
    };
};

struct AttribType
{
    enum Enum
    {
        Uint8,
        Uint10,
        Int16,
        Half,
        Float,
        Count
    };
};

struct Access
{
    enum Enum
    {
        Read,
        Write,
        ReadWrite,
        Count
    };
};

struct Fatal
{
    enum Enum
    {
        DebugCheck,
        InvalidShader,
        UnableToInitialize,
        UnableToCreateTexture,
        DeviceLost,
        Count
    };
};

// ---------------------------------------------------------------------------------------------
// State flags (64-bit draw state word)

constexpr uint64_t GFX_STATE_WRITE_R = 0x0000000000000001ull;
constexpr uint64_t GFX_STATE_WRITE_G = 0x0000000000000002ull;
constexpr uint64_t GFX_STATE_WRITE_B = 0x0000000000000004ull;
constexpr uint64_t GFX_STATE_WRITE_A = 0x0000000000000008ull;
constexpr uint64_t GFX_STATE_WRITE_Z = 0x0000004000000000ull;
constexpr uint64_t GFX_STATE_WRITE_RGB = GFX_STATE_WRITE_R | GFX_STATE_WRITE_G | GFX_STATE_WRITE_B;
constexpr uint64_t GFX_STATE_WRITE_MASK = GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_A | GFX_STATE_WRITE_Z;

constexpr uint64_t GFX_STATE_DEPTH_TEST_LESS = 0x0000000000000010ull;
constexpr uint64_t GFX_STATE_DEPTH_TEST_LEQUAL = 0x0000000000000020ull;
constexpr uint64_t GFX_STATE_DEPTH_TEST_EQUAL = 0x0000000000000030ull;
constexpr uint64_t GFX_STATE_DEPTH_TEST_GEQUAL = 0x0000000000000040ull;
constexpr uint64_t GFX_STATE_DEPTH_TEST_GREATER = 0x0000000000000050ull;
constexpr uint64_t GFX_STATE_DEPTH_TEST_NOTEQUAL = 0x0000000000000060ull;
constexpr uint64_t GFX_STATE_DEPTH_TEST_NEVER = 0x0000000000000070ull;
constexpr uint64_t GFX_STATE_DEPTH_TEST_ALWAYS = 0x0000000000000080ull;
constexpr uint64_t GFX_STATE_DEPTH_TEST_SHIFT = 4;
constexpr uint64_t GFX_STATE_DEPTH_TEST_MASK = 0x00000000000000f0ull;

constexpr uint64_t GFX_STATE_BLEND_ZERO = 0x0000000000001000ull;
constexpr uint64_t GFX_STATE_BLEND_ONE = 0x0000000000002000ull;
constexpr uint64_t GFX_STATE_BLEND_SRC_COLOR = 0x0000000000003000ull;
constexpr uint64_t GFX_STATE_BLEND_INV_SRC_COLOR = 0x0000000000004000ull;
constexpr uint64_t GFX_STATE_BLEND_SRC_ALPHA = 0x0000000000005000ull;
constexpr uint64_t GFX_STATE_BLEND_INV_SRC_ALPHA = 0x0000000000006000ull;
constexpr uint64_t GFX_STATE_BLEND_DST_ALPHA = 0x0000000000007000ull;
constexpr uint64_t GFX_STATE_BLEND_INV_DST_ALPHA = 0x0000000000008000ull;
constexpr uint64_t GFX_STATE_BLEND_DST_COLOR = 0x0000000000009000ull;
constexpr uint64_t GFX_STATE_BLEND_INV_DST_COLOR = 0x000000000000a000ull;
constexpr uint64_t GFX_STATE_BLEND_SRC_ALPHA_SAT = 0x000000000000b000ull;
constexpr uint64_t GFX_STATE_BLEND_FACTOR = 0x000000000000c000ull;
constexpr uint64_t GFX_STATE_BLEND_INV_FACTOR = 0x000000000000d000ull;
constexpr uint64_t GFX_STATE_BLEND_SHIFT = 12;
constexpr uint64_t GFX_STATE_BLEND_MASK = 0x000000000ffff000ull;

constexpr uint64_t GFX_STATE_BLEND_EQUATION_ADD = 0x0000000000000000ull;
constexpr uint64_t GFX_STATE_BLEND_EQUATION_SUB = 0x0000000010000000ull;
constexpr uint64_t GFX_STATE_BLEND_EQUATION_REVSUB = 0x0000000020000000ull;
constexpr uint64_t GFX_STATE_BLEND_EQUATION_MIN = 0x0000000030000000ull;
constexpr uint64_t GFX_STATE_BLEND_EQUATION_MAX = 0x0000000040000000ull;
constexpr uint64_t GFX_STATE_BLEND_EQUATION_SHIFT = 28;
constexpr uint64_t GFX_STATE_BLEND_EQUATION_MASK = 0x00000003f0000000ull;

constexpr uint64_t GFX_STATE_CULL_CW = 0x0000001000000000ull;
constexpr uint64_t GFX_STATE_CULL_CCW = 0x0000002000000000ull;
constexpr uint64_t GFX_STATE_CULL_SHIFT = 36;
constexpr uint64_t GFX_STATE_CULL_MASK = 0x0000003000000000ull;

constexpr uint64_t GFX_STATE_ALPHA_REF_SHIFT = 40;
constexpr uint64_t GFX_STATE_ALPHA_REF_MASK = 0x0000ff0000000000ull;

constexpr uint64_t GFX_STATE_PT_TRISTRIP = 0x0001000000000000ull;
constexpr uint64_t GFX_STATE_PT_LINES = 0x0002000000000000ull;
constexpr uint64_t GFX_STATE_PT_LINESTRIP = 0x0003000000000000ull;
constexpr uint64_t GFX_STATE_PT_POINTS = 0x0004000000000000ull;
constexpr uint64_t GFX_STATE_PT_SHIFT = 48;
constexpr uint64_t GFX_STATE_PT_MASK = 0x0007000000000000ull;

constexpr uint64_t GFX_STATE_POINT_SIZE_SHIFT = 52;
constexpr uint64_t GFX_STATE_POINT_SIZE_MASK = 0x00f0000000000000ull;

constexpr uint64_t GFX_STATE_MSAA = 0x0100000000000000ull;
constexpr uint64_t GFX_STATE_LINEAA = 0x0200000000000000ull;
constexpr uint64_t GFX_STATE_CONSERVATIVE_RASTER = 0x0400000000000000ull;
/// Rasterise the triangles' edges only (line polygon mode) for this draw; the primitives stay
/// triangles, so every edge is one of the mesh's own.
constexpr uint64_t GFX_STATE_WIREFRAME = 0x0800000000000000ull;
constexpr uint64_t GFX_STATE_FRONT_CCW = 0x0000008000000000ull;
constexpr uint64_t GFX_STATE_BLEND_INDEPENDENT = 0x0000000400000000ull;
constexpr uint64_t GFX_STATE_BLEND_ALPHA_TO_COVERAGE = 0x0000000800000000ull;

constexpr uint64_t GFX_STATE_NONE = 0;
constexpr uint64_t GFX_STATE_DEFAULT =
    GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_A | GFX_STATE_WRITE_Z | GFX_STATE_DEPTH_TEST_LESS | GFX_STATE_CULL_CW | GFX_STATE_MSAA;

/// Separate blend factors for colour and alpha.
constexpr uint64_t GFX_STATE_BLEND_FUNC_SEPARATE(uint64_t srcRgb, uint64_t dstRgb, uint64_t srcA, uint64_t dstA)
{
    return (srcRgb | (dstRgb << 4)) | ((srcA | (dstA << 4)) << 8);
}
/// The same blend factors for colour and alpha.
constexpr uint64_t GFX_STATE_BLEND_FUNC(uint64_t src, uint64_t dst) { return GFX_STATE_BLEND_FUNC_SEPARATE(src, dst, src, dst); }
/// Separate blend equations for colour and alpha.
constexpr uint64_t GFX_STATE_BLEND_EQUATION_SEPARATE(uint64_t rgb, uint64_t a) { return rgb | (a << 3); }
/// The same blend equation for colour and alpha.
constexpr uint64_t GFX_STATE_BLEND_EQUATION(uint64_t eq) { return GFX_STATE_BLEND_EQUATION_SEPARATE(eq, eq); }
/// Alpha reference value (0-255), handed to shaders as u_alphaRef4.
constexpr uint64_t GFX_STATE_ALPHA_REF(uint64_t ref) { return (ref << GFX_STATE_ALPHA_REF_SHIFT) & GFX_STATE_ALPHA_REF_MASK; }
/// Point size in pixels (0-15).
constexpr uint64_t GFX_STATE_POINT_SIZE(uint64_t size) { return (size << GFX_STATE_POINT_SIZE_SHIFT) & GFX_STATE_POINT_SIZE_MASK; }

constexpr uint64_t GFX_STATE_BLEND_ALPHA = GFX_STATE_BLEND_FUNC(GFX_STATE_BLEND_SRC_ALPHA, GFX_STATE_BLEND_INV_SRC_ALPHA);
constexpr uint64_t GFX_STATE_BLEND_ADD = GFX_STATE_BLEND_FUNC(GFX_STATE_BLEND_ONE, GFX_STATE_BLEND_ONE);
constexpr uint64_t GFX_STATE_BLEND_MULTIPLY = GFX_STATE_BLEND_FUNC(GFX_STATE_BLEND_DST_COLOR, GFX_STATE_BLEND_ZERO);

// ---------------------------------------------------------------------------------------------
// Clear, discard, buffer, texture, sampler, reset, debug and capability flags

constexpr uint16_t GFX_CLEAR_NONE = 0x0000;
constexpr uint16_t GFX_CLEAR_COLOR = 0x0001;
constexpr uint16_t GFX_CLEAR_DEPTH = 0x0002;
constexpr uint16_t GFX_CLEAR_STENCIL = 0x0004;

constexpr uint8_t GFX_DISCARD_NONE = 0x00;
constexpr uint8_t GFX_DISCARD_BINDINGS = 0x01;
constexpr uint8_t GFX_DISCARD_INDEX_BUFFER = 0x02;
constexpr uint8_t GFX_DISCARD_INSTANCE_DATA = 0x04;
constexpr uint8_t GFX_DISCARD_STATE = 0x08;
constexpr uint8_t GFX_DISCARD_TRANSFORM = 0x10;
constexpr uint8_t GFX_DISCARD_VERTEX_STREAMS = 0x20;
constexpr uint8_t GFX_DISCARD_ALL = 0xff;

constexpr uint16_t GFX_BUFFER_NONE = 0x0000;
constexpr uint16_t GFX_BUFFER_COMPUTE_READ = 0x0100;
constexpr uint16_t GFX_BUFFER_COMPUTE_WRITE = 0x0200;
constexpr uint16_t GFX_BUFFER_DRAW_INDIRECT = 0x0400;
constexpr uint16_t GFX_BUFFER_ALLOW_RESIZE = 0x0800;
constexpr uint16_t GFX_BUFFER_INDEX32 = 0x1000;

// Texture creation flags share the word with the texture's own sampler flags (low 32 bits).
constexpr uint64_t GFX_TEXTURE_NONE = 0;
constexpr uint64_t GFX_TEXTURE_MSAA_SAMPLE = 0x0000000800000000ull;
constexpr uint64_t GFX_TEXTURE_RT = 0x0000001000000000ull;
constexpr uint64_t GFX_TEXTURE_RT_MSAA_X2 = 0x0000002000000000ull;
constexpr uint64_t GFX_TEXTURE_RT_MSAA_X4 = 0x0000003000000000ull;
constexpr uint64_t GFX_TEXTURE_RT_MSAA_X8 = 0x0000004000000000ull;
constexpr uint64_t GFX_TEXTURE_RT_MSAA_X16 = 0x0000005000000000ull;
constexpr uint64_t GFX_TEXTURE_RT_MSAA_SHIFT = 36;
constexpr uint64_t GFX_TEXTURE_RT_MSAA_MASK = 0x0000007000000000ull;
constexpr uint64_t GFX_TEXTURE_RT_WRITE_ONLY = 0x0000008000000000ull;
constexpr uint64_t GFX_TEXTURE_RT_MASK = 0x000000f000000000ull;
constexpr uint64_t GFX_TEXTURE_COMPUTE_WRITE = 0x0000100000000000ull;
constexpr uint64_t GFX_TEXTURE_SRGB = 0x0000200000000000ull;
constexpr uint64_t GFX_TEXTURE_BLIT_DST = 0x0000400000000000ull;
constexpr uint64_t GFX_TEXTURE_READ_BACK = 0x0000800000000000ull;

constexpr uint32_t GFX_SAMPLER_NONE = 0;
constexpr uint32_t GFX_SAMPLER_U_MIRROR = 0x00000001;
constexpr uint32_t GFX_SAMPLER_U_CLAMP = 0x00000002;
constexpr uint32_t GFX_SAMPLER_U_BORDER = 0x00000003;
constexpr uint32_t GFX_SAMPLER_U_SHIFT = 0;
constexpr uint32_t GFX_SAMPLER_U_MASK = 0x00000003;
constexpr uint32_t GFX_SAMPLER_V_MIRROR = 0x00000004;
constexpr uint32_t GFX_SAMPLER_V_CLAMP = 0x00000008;
constexpr uint32_t GFX_SAMPLER_V_BORDER = 0x0000000c;
constexpr uint32_t GFX_SAMPLER_V_SHIFT = 2;
constexpr uint32_t GFX_SAMPLER_V_MASK = 0x0000000c;
constexpr uint32_t GFX_SAMPLER_W_MIRROR = 0x00000010;
constexpr uint32_t GFX_SAMPLER_W_CLAMP = 0x00000020;
constexpr uint32_t GFX_SAMPLER_W_BORDER = 0x00000030;
constexpr uint32_t GFX_SAMPLER_W_SHIFT = 4;
constexpr uint32_t GFX_SAMPLER_W_MASK = 0x00000030;
constexpr uint32_t GFX_SAMPLER_MIN_POINT = 0x00000040;
constexpr uint32_t GFX_SAMPLER_MIN_ANISOTROPIC = 0x00000080;
constexpr uint32_t GFX_SAMPLER_MIN_SHIFT = 6;
constexpr uint32_t GFX_SAMPLER_MIN_MASK = 0x000000c0;
constexpr uint32_t GFX_SAMPLER_MAG_POINT = 0x00000100;
constexpr uint32_t GFX_SAMPLER_MAG_ANISOTROPIC = 0x00000200;
constexpr uint32_t GFX_SAMPLER_MAG_SHIFT = 8;
constexpr uint32_t GFX_SAMPLER_MAG_MASK = 0x00000300;
constexpr uint32_t GFX_SAMPLER_MIP_POINT = 0x00000400;
constexpr uint32_t GFX_SAMPLER_MIP_SHIFT = 10;
constexpr uint32_t GFX_SAMPLER_MIP_MASK = 0x00000400;
constexpr uint32_t GFX_SAMPLER_COMPARE_LESS = 0x00010000;
constexpr uint32_t GFX_SAMPLER_COMPARE_LEQUAL = 0x00020000;
constexpr uint32_t GFX_SAMPLER_COMPARE_EQUAL = 0x00030000;
constexpr uint32_t GFX_SAMPLER_COMPARE_GEQUAL = 0x00040000;
constexpr uint32_t GFX_SAMPLER_COMPARE_GREATER = 0x00050000;
constexpr uint32_t GFX_SAMPLER_COMPARE_NOTEQUAL = 0x00060000;
constexpr uint32_t GFX_SAMPLER_COMPARE_NEVER = 0x00070000;
constexpr uint32_t GFX_SAMPLER_COMPARE_ALWAYS = 0x00080000;
constexpr uint32_t GFX_SAMPLER_COMPARE_SHIFT = 16;
constexpr uint32_t GFX_SAMPLER_COMPARE_MASK = 0x000f0000;
constexpr uint32_t GFX_SAMPLER_SAMPLE_STENCIL = 0x00100000;
constexpr uint32_t GFX_SAMPLER_POINT = GFX_SAMPLER_MIN_POINT | GFX_SAMPLER_MAG_POINT | GFX_SAMPLER_MIP_POINT;
constexpr uint32_t GFX_SAMPLER_UVW_MIRROR = GFX_SAMPLER_U_MIRROR | GFX_SAMPLER_V_MIRROR | GFX_SAMPLER_W_MIRROR;
constexpr uint32_t GFX_SAMPLER_UVW_CLAMP = GFX_SAMPLER_U_CLAMP | GFX_SAMPLER_V_CLAMP | GFX_SAMPLER_W_CLAMP;
constexpr uint32_t GFX_SAMPLER_BITS_MASK = 0x001fffff;
/// Passed to setTexture: sample with the texture's own sampler flags.
constexpr uint32_t GFX_SAMPLER_INTERNAL_DEFAULT = UINT32_MAX;

constexpr uint32_t GFX_RESET_NONE = 0x00000000;
constexpr uint32_t GFX_RESET_MSAA_X2 = 0x00000010;
constexpr uint32_t GFX_RESET_MSAA_X4 = 0x00000020;
constexpr uint32_t GFX_RESET_MSAA_X8 = 0x00000030;
constexpr uint32_t GFX_RESET_MSAA_X16 = 0x00000040;
constexpr uint32_t GFX_RESET_MSAA_SHIFT = 4;
constexpr uint32_t GFX_RESET_MSAA_MASK = 0x00000070;
constexpr uint32_t GFX_RESET_VSYNC = 0x00000080;
constexpr uint32_t GFX_RESET_MAXANISOTROPY = 0x00000100;
constexpr uint32_t GFX_RESET_CAPTURE = 0x00000200;
constexpr uint32_t GFX_RESET_FLUSH_AFTER_RENDER = 0x00002000;
constexpr uint32_t GFX_RESET_FLIP_AFTER_RENDER = 0x00004000;
constexpr uint32_t GFX_RESET_SRGB_BACKBUFFER = 0x00008000;
constexpr uint32_t GFX_RESET_HDR10 = 0x00010000;
constexpr uint32_t GFX_RESET_HIDPI = 0x00020000;
constexpr uint32_t GFX_RESET_DEPTH_CLAMP = 0x00040000;
constexpr uint32_t GFX_RESET_SUSPEND = 0x00080000;

constexpr uint32_t GFX_DEBUG_NONE = 0x00000000;
constexpr uint32_t GFX_DEBUG_WIREFRAME = 0x00000001;
constexpr uint32_t GFX_DEBUG_IFH = 0x00000002;
constexpr uint32_t GFX_DEBUG_STATS = 0x00000004;
constexpr uint32_t GFX_DEBUG_TEXT = 0x00000008;
constexpr uint32_t GFX_DEBUG_PROFILER = 0x00000010;

constexpr uint64_t GFX_CAPS_ALPHA_TO_COVERAGE = 1ull << 0;
constexpr uint64_t GFX_CAPS_BLEND_INDEPENDENT = 1ull << 1;
constexpr uint64_t GFX_CAPS_COMPUTE = 1ull << 2;
constexpr uint64_t GFX_CAPS_CONSERVATIVE_RASTER = 1ull << 3;
constexpr uint64_t GFX_CAPS_DRAW_INDIRECT = 1ull << 4;
constexpr uint64_t GFX_CAPS_FRAGMENT_DEPTH = 1ull << 5;
constexpr uint64_t GFX_CAPS_FRAGMENT_ORDERING = 1ull << 6;
constexpr uint64_t GFX_CAPS_GRAPHICS_DEBUGGER = 1ull << 7;
constexpr uint64_t GFX_CAPS_HDR10 = 1ull << 8;
constexpr uint64_t GFX_CAPS_HIDPI = 1ull << 9;
constexpr uint64_t GFX_CAPS_IMAGE_RW = 1ull << 10;
constexpr uint64_t GFX_CAPS_INDEX32 = 1ull << 11;
constexpr uint64_t GFX_CAPS_INSTANCING = 1ull << 12;
constexpr uint64_t GFX_CAPS_OCCLUSION_QUERY = 1ull << 13;
constexpr uint64_t GFX_CAPS_RENDERER_MULTITHREADED = 1ull << 14;
constexpr uint64_t GFX_CAPS_SWAP_CHAIN = 1ull << 15;
constexpr uint64_t GFX_CAPS_TEXTURE_2D_ARRAY = 1ull << 16;
constexpr uint64_t GFX_CAPS_TEXTURE_3D = 1ull << 17;
constexpr uint64_t GFX_CAPS_TEXTURE_BLIT = 1ull << 18;
constexpr uint64_t GFX_CAPS_TRANSPARENT_BACKBUFFER = 1ull << 19;
constexpr uint64_t GFX_CAPS_TEXTURE_COMPARE_RESERVED = 1ull << 20;
constexpr uint64_t GFX_CAPS_TEXTURE_COMPARE_LEQUAL = 1ull << 21;
constexpr uint64_t GFX_CAPS_TEXTURE_CUBE_ARRAY = 1ull << 22;
constexpr uint64_t GFX_CAPS_TEXTURE_DIRECT_ACCESS = 1ull << 23;
constexpr uint64_t GFX_CAPS_TEXTURE_READ_BACK = 1ull << 24;
constexpr uint64_t GFX_CAPS_VERTEX_ATTRIB_HALF = 1ull << 25;
constexpr uint64_t GFX_CAPS_VERTEX_ATTRIB_UINT10 = 1ull << 26;
constexpr uint64_t GFX_CAPS_VERTEX_ID = 1ull << 27;
constexpr uint64_t GFX_CAPS_PRIMITIVE_ID = 1ull << 28;
constexpr uint64_t GFX_CAPS_VIEWPORT_LAYER_ARRAY = 1ull << 29;
constexpr uint64_t GFX_CAPS_TEXTURE_COMPARE_ALL = GFX_CAPS_TEXTURE_COMPARE_RESERVED | GFX_CAPS_TEXTURE_COMPARE_LEQUAL;

constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_NONE = 0x0000;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_2D = 0x0001;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_2D_SRGB = 0x0002;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_2D_EMULATED = 0x0004;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_3D = 0x0008;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_3D_SRGB = 0x0010;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_3D_EMULATED = 0x0020;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_CUBE = 0x0040;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_CUBE_SRGB = 0x0080;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_CUBE_EMULATED = 0x0100;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_VERTEX = 0x0200;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_IMAGE_READ = 0x0400;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_IMAGE_WRITE = 0x0800;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER = 0x1000;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER_MSAA = 0x2000;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_MSAA = 0x4000;
constexpr uint16_t GFX_CAPS_FORMAT_TEXTURE_MIP_AUTOGEN = 0x8000;

// ---------------------------------------------------------------------------------------------
// Plain records

/// A block of bytes handed to the device. Made by alloc, copy or makeRef; the device owns it
/// from the call that receives it and frees it when that call has consumed it.
struct Memory
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

/// Called when the device is done with memory made by makeRef.
using ReleaseFn = void (*)(void* ptr, void* userData);

/// Receives what the device reports: errors, trace text, profiler scopes and screenshots.
/// The defaults log through the layer's log handler and drop everything else.
class CallbackI
{
public:
    virtual ~CallbackI() = default;
    /// A fatal device error; str is the message.
    virtual void fatal(const char* filePath, uint16_t line, Fatal::Enum code, const char* str);
    /// Diagnostic text; the format brings its own line break.
    virtual void traceVargs(const char* filePath, uint16_t line, const char* format, va_list args);
    /// Opens a profiler scope with a transient name.
    virtual void profilerBegin(const char* name, uint32_t abgr, const char* filePath, uint16_t line);
    /// Opens a profiler scope with a literal name.
    virtual void profilerBeginLiteral(const char* name, uint32_t abgr, const char* filePath, uint16_t line);
    /// Closes the innermost profiler scope.
    virtual void profilerEnd();
    /// Size of a cached program binary; 0 when none.
    virtual uint32_t cacheReadSize(uint64_t id);
    /// Reads a cached program binary.
    virtual bool cacheRead(uint64_t id, void* data, uint32_t size);
    /// Stores a program binary.
    virtual void cacheWrite(uint64_t id, const void* data, uint32_t size);
    /// Delivers the pixels of a requested screenshot (RGBA8 rows of pitch bytes; yflip when
    /// the rows run bottom-up).
    virtual void screenShot(const char* filePath, uint32_t width, uint32_t height, uint32_t pitch, TextureFormat::Enum format,
                            const void* data, uint32_t size, bool yflip);
    /// Video capture start (unused).
    virtual void captureBegin(uint32_t width, uint32_t height, uint32_t pitch, TextureFormat::Enum format, bool yflip);
    /// Video capture end (unused).
    virtual void captureEnd();
    /// One captured video frame (unused).
    virtual void captureFrame(const void* data, uint32_t size);
};

/// Where the GL device draws. With sdlWindow (an SDL_Window* made with SDL_WINDOW_OPENGL)
/// the device makes a GL 4.5 core context on it and presents to it at every frame; with
/// context (a GL 4.5 core context already current on the calling thread) it uses that one and
/// presents nothing; with neither it makes an offscreen EGL context. Either way views draw
/// into the device's own back buffer of the reset size; ndt, nwh and the back-buffer fields
/// are not used.
struct PlatformData
{
    void* ndt = nullptr;
    void* nwh = nullptr;
    void* context = nullptr;
    void* backBuffer = nullptr;
    void* backBufferDS = nullptr;
    void* sdlWindow = nullptr;
};

struct Resolution
{
    TextureFormat::Enum format = TextureFormat::RGBA8;
    uint32_t width = 1280;
    uint32_t height = 720;
    uint32_t reset = GFX_RESET_NONE;
    uint8_t numBackBuffers = 2;
    uint8_t maxFrameLatency = 0;
    uint8_t debugTextScale = 1;
};

/// Per-frame memory budgets. Allocation beyond them fails and is reported.
struct InitLimits
{
    uint16_t maxEncoders = 1;
    uint32_t minResourceCbSize = 64 << 10;
    uint32_t transientVbSize = 6 << 20;
    uint32_t transientIbSize = 2 << 20;
    uint32_t instanceDataSize = 4 << 20;
};

/// What the Noop and Recording devices report as their capabilities (tests pick them).
struct NoopDeviceCaps
{
    bool homogeneousDepth = true;
    bool originBottomLeft = true;
    uint32_t maxTextureSize = 16384;
    uint8_t maxSamples = 4;
};

struct Init
{
    /// Count picks the default (OpenGL); types other than Noop and OpenGL fall back to OpenGL.
    RendererType::Enum type = RendererType::Count;
    uint16_t vendorId = 0;
    uint16_t deviceId = 0;
    /// Capability bits to keep (the rest are reported missing).
    uint64_t capabilities = UINT64_MAX;
    bool debug = false;
    bool profile = false;
    /// With type Noop: record every frame (the Recording device).
    bool recording = false;
    PlatformData platformData;
    Resolution resolution;
    InitLimits limits;
    NoopDeviceCaps noopCaps;
    CallbackI* callback = nullptr;
    void* allocator = nullptr; ///< not used: the layer allocates with new
};

struct Caps
{
    RendererType::Enum rendererType = RendererType::Noop;
    uint64_t supported = 0;
    uint16_t vendorId = 0;
    uint16_t deviceId = 0;
    bool homogeneousDepth = false;
    bool originBottomLeft = false;
    uint8_t numGPUs = 0;

    struct GPU
    {
        uint16_t vendorId = 0;
        uint16_t deviceId = 0;
    };
    GPU gpu[4];

    struct Limits
    {
        uint32_t maxDrawCalls = 0;
        uint32_t maxBlits = 0;
        uint32_t maxTextureSize = 0;
        uint32_t maxTextureLayers = 0;
        uint32_t maxViews = 0;
        uint32_t maxFrameBuffers = 0;
        uint32_t maxFBAttachments = 0;
        uint32_t maxPrograms = 0;
        uint32_t maxShaders = 0;
        uint32_t maxTextures = 0;
        uint32_t maxTextureSamplers = 0;
        uint32_t maxComputeBindings = 0;
        uint32_t maxVertexLayouts = 0;
        uint32_t maxVertexStreams = 0;
        uint32_t maxIndexBuffers = 0;
        uint32_t maxVertexBuffers = 0;
        uint32_t maxDynamicIndexBuffers = 0;
        uint32_t maxDynamicVertexBuffers = 0;
        uint32_t maxUniforms = 0;
        uint32_t maxOcclusionQueries = 0;
        uint32_t maxEncoders = 0;
        uint32_t minResourceCbSize = 0;
        uint32_t maxTransientVbSize = 0;
        uint32_t maxTransientIbSize = 0;
    };
    Limits limits;

    /// Support bits (GFX_CAPS_FORMAT_TEXTURE_*) per texture format.
    uint16_t formats[TextureFormat::Count] = {};
};

struct ViewStats
{
    char name[256] = {};
    ViewId view = 0;
    int64_t cpuTimeBegin = 0;
    int64_t cpuTimeEnd = 0;
    int64_t gpuTimeBegin = 0;
    int64_t gpuTimeEnd = 0;
    uint32_t gpuFrameNum = 0;
};

struct EncoderStats
{
    int64_t cpuTimeBegin = 0;
    int64_t cpuTimeEnd = 0;
};

/// Figures of the last frame and resource counts.
struct Stats
{
    int64_t cpuTimeFrame = 0;
    int64_t cpuTimeBegin = 0;
    int64_t cpuTimeEnd = 0;
    int64_t cpuTimerFreq = 1000000000;
    int64_t gpuTimeBegin = 0;
    int64_t gpuTimeEnd = 0;
    int64_t gpuTimerFreq = 1000000000;
    int64_t waitRender = 0;
    int64_t waitSubmit = 0;
    uint32_t numDraw = 0;
    uint32_t numCompute = 0;
    uint32_t numBlit = 0;
    uint32_t maxGpuLatency = 0;
    uint32_t gpuFrameNum = 0;
    uint16_t numDynamicIndexBuffers = 0;
    uint16_t numDynamicVertexBuffers = 0;
    uint16_t numFrameBuffers = 0;
    uint16_t numIndexBuffers = 0;
    uint16_t numOcclusionQueries = 0;
    uint16_t numPrograms = 0;
    uint16_t numShaders = 0;
    uint16_t numTextures = 0;
    uint16_t numUniforms = 0;
    uint16_t numVertexBuffers = 0;
    uint16_t numVertexLayouts = 0;
    int64_t textureMemoryUsed = 0;
    int64_t rtMemoryUsed = 0;
    int32_t transientVbUsed = 0;
    int32_t transientIbUsed = 0;
    uint32_t numPrims[5] = {};
    int64_t gpuMemoryMax = 0;
    int64_t gpuMemoryUsed = -INT64_MAX;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t textWidth = 0;
    uint16_t textHeight = 0;
    uint16_t numViews = 0;
    ViewStats* viewStats = nullptr;
    uint8_t numEncoders = 0;
    EncoderStats* encoderStats = nullptr;
};

/// Storage needs of one texture, from calcTextureSize.
struct TextureInfo
{
    TextureFormat::Enum format = TextureFormat::Unknown;
    uint32_t storageSize = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t depth = 0;
    uint16_t numLayers = 0;
    uint8_t numMips = 0;
    uint8_t bitsPerPixel = 0;
    bool cubeMap = false;
};

struct UniformInfo
{
    char name[256] = {};
    UniformType::Enum type = UniformType::Count;
    uint16_t num = 0;
    /// The frequency the uniform was first created with.
    UniformFreq::Enum freq = UniformFreq::Draw;
};

/// One frame-buffer attachment: a texture mip and layer (a cube face is a layer 0-5).
struct Attachment
{
    Access::Enum access = Access::Write;
    TextureHandle handle;
    uint16_t mip = 0;
    uint16_t layer = 0;
    uint16_t numLayers = 1;
    uint8_t resolve = 1;

    /// Fills the attachment.
    void init(TextureHandle inHandle, Access::Enum inAccess = Access::Write, uint16_t inLayer = 0, uint16_t inNumLayers = 1,
              uint16_t inMip = 0, uint8_t inResolve = 1)
    {
        access = inAccess;
        handle = inHandle;
        mip = inMip;
        layer = inLayer;
        numLayers = inNumLayers;
        resolve = inResolve;
    }
};

// ---------------------------------------------------------------------------------------------
// Vertex layouts and packing

/// The layout of one vertex stream: which attributes, in which encoding, at which offsets.
/// Attributes always reach shaders as floats (normalized or not); asInt is a packing rule of
/// vertexPack/vertexUnpack for Uint8 and Int16 (signed values stored biased by 128 or 32768).
class VertexLayout
{
public:
    VertexLayout();
    /// Starts a new layout.
    VertexLayout& begin(RendererType::Enum renderer = RendererType::Noop);
    /// Appends an attribute at the current offset.
    VertexLayout& add(Attrib::Enum attrib, uint8_t num, AttribType::Enum type, bool normalized = false, bool asInt = false);
    /// Leaves a gap of bytes.
    VertexLayout& skip(uint8_t numBytes);
    /// Finishes the layout (computes its hash).
    void end();
    /// Reads back the description of an attribute.
    void decode(Attrib::Enum attrib, uint8_t& num, AttribType::Enum& type, bool& normalized, bool& asInt) const;
    /// Whether the attribute is present.
    bool has(Attrib::Enum attrib) const { return attrib < Attrib::Count && m_num[attrib] != 0; }
    /// Byte offset of the attribute within a vertex.
    uint16_t getOffset(Attrib::Enum attrib) const { return attrib < Attrib::Count ? m_offset[attrib] : 0; }
    /// Bytes per vertex.
    uint16_t getStride() const { return m_stride; }
    /// Bytes of num vertices.
    uint32_t getSize(uint32_t num) const { return num * m_stride; }
    /// Hash of the finished layout (equal layouts hash equally).
    uint32_t getHash() const { return m_hash; }

private:
    uint32_t m_hash = 0;
    uint16_t m_stride = 0;
    uint16_t m_offset[Attrib::Count];
    uint8_t m_num[Attrib::Count];
    uint8_t m_type[Attrib::Count];
    uint8_t m_flags[Attrib::Count];
};

/// Writes one attribute of vertex index; inputNormalized says the input is in [-1, 1] / [0, 1]
/// for the normalized encodings.
void vertexPack(const float input[4], bool inputNormalized, Attrib::Enum attr, const VertexLayout& layout, void* data, uint32_t index = 0);
/// Reads one attribute of vertex index as floats; missing attributes read as 0.
void vertexUnpack(float output[4], Attrib::Enum attr, const VertexLayout& layout, const void* data, uint32_t index = 0);
/// Converts num vertices between layouts, attribute by attribute (absent ones are left as 0).
void vertexConvert(const VertexLayout& dstLayout, void* dstData, const VertexLayout& srcLayout, const void* srcData, uint32_t num = 1);

// ---------------------------------------------------------------------------------------------
// Transient and instance data

struct TransientVertexBuffer
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t startVertex = 0;
    uint16_t stride = 0;
    TransientVertexBufferHandle handle;
    VertexLayoutHandle layoutHandle;
};

struct TransientIndexBuffer
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t startIndex = 0;
    TransientIndexBufferHandle handle;
    bool isIndex16 = true;
};

struct InstanceDataBuffer
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t offset = 0;
    uint32_t num = 0;
    uint16_t stride = 0;
    VertexBufferHandle handle;
};

// ---------------------------------------------------------------------------------------------
// Logging

enum class LogLevel
{
    Verbose,
    Info,
    Warning,
    Error,
};

/// Receives one finished line of text (no line break at the end).
using LogHandlerFn = void (*)(LogLevel level, const char* text, void* userData);
/// Routes the layer's own log lines; null restores the default (standard error).
void setLogHandler(LogHandlerFn handler, void* userData = nullptr);

/// Where a failed check of the layer sits.
struct Location
{
    const char* filePath = "";
    uint32_t line = 0;
};
/// Receives a failed check of the caller's contract (a handle destroyed twice, ...): the place,
/// how many frames of the call stack belong to the layer, and the printf-style message. The
/// answer asks to stop; the layer itself always carries on.
using AssertHandlerFn = bool (*)(const Location& location, uint32_t skip, const char* format, va_list args);
/// Installs the handler of failed checks; null restores the default (an Error log line).
void setAssertHandler(AssertHandlerFn handler);

// ---------------------------------------------------------------------------------------------
// Device lifetime and frame

/// Starts the device. False (and one log line) when it cannot start; the layer then stays down.
bool init(const Init& init = {});
/// Stops the device and releases everything it holds; init may be called again.
void shutdown();
/// Whether init succeeded and shutdown has not run.
bool isInitialized();
/// Changes the back buffer size and reset flags (MSAA, vsync, anisotropy).
void reset(uint32_t width, uint32_t height, uint32_t flags = GFX_RESET_NONE, TextureFormat::Enum format = TextureFormat::Count);
/// Replays the frame's views in id order, runs read-backs, screenshots and destructions, and
/// returns the number of the frame just finished (1 for the first).
uint32_t frame(bool capture = false);
/// Turns debug features on (GFX_DEBUG_*): TEXT shows the debug text grid; STATS puts lines of
/// frame figures (renderer, size, CPU time, draws, resources) over its top rows; PROFILER adds
/// one line per view that ran (id, name, draws). With Init::profile each replayed view is also
/// a profiler scope of the callback, named after the view.
void setDebug(uint32_t debugFlags);

struct RenderFrame
{
    enum Enum
    {
        NoContext,
        Render,
        Timeout,
        Exiting,
        Count
    };
};
/// Kept for callers that ask for rendering on the calling thread: the layer always renders on
/// the thread that calls frame(), so this does nothing and returns NoContext.
RenderFrame::Enum renderFrame(int32_t msecs = -1);

/// The running device's type.
RendererType::Enum getRendererType();
/// Display name of a renderer type.
const char* getRendererName(RendererType::Enum type);
/// Capabilities of the running device (a zeroed record when none runs).
const Caps* getCaps();
/// Figures of the last frame.
const Stats* getStats();

// ---------------------------------------------------------------------------------------------
// Memory

/// A new block of size bytes, owned by the device once passed to it.
const Memory* alloc(uint32_t size);
/// A new block holding a copy of data.
const Memory* copy(const void* data, uint32_t size);
/// A block that refers to caller memory; releaseFn runs when the device is done with it.
const Memory* makeRef(const void* data, uint32_t size, ReleaseFn releaseFn = nullptr, void* userData = nullptr);

// ---------------------------------------------------------------------------------------------
// Shaders and programs

/// Creates a shader from a binary; its uniforms are created (or shared by name) with it.
ShaderHandle createShader(const Memory* mem);
/// The uniforms of a shader in declaration order; returns how many exist (writes at most max).
uint16_t getShaderUniforms(ShaderHandle handle, UniformHandle* uniforms = nullptr, uint16_t max = 0);
/// Links a vertex and a fragment shader; destroyShaders releases them with the program.
ProgramHandle createProgram(ShaderHandle vsh, ShaderHandle fsh, bool destroyShaders = false);
/// Debug name of a shader (len INT32_MAX: up to the terminating zero).
void setName(ShaderHandle handle, const char* name, int32_t len = INT32_MAX);
/// Debug name of a program (len INT32_MAX: up to the terminating zero).
void setName(ProgramHandle handle, const char* name, int32_t len = INT32_MAX);

// ---------------------------------------------------------------------------------------------
// Uniforms

/// Creates a uniform, or adds a reference to the one of that name. num is the array size.
UniformHandle createUniform(const char* name, UniformType::Enum type, uint16_t num = 1);
/// Same, with the frequency at which it is set.
UniformHandle createUniform(const char* name, UniformFreq::Enum freq, UniformType::Enum type, uint16_t num = 1);
/// Name, type and array size of a uniform.
void getUniformInfo(UniformHandle handle, UniformInfo& info);
/// Value for the next submit (num elements; UINT16_MAX = the whole array).
void setUniform(UniformHandle handle, const void* value, uint16_t num = 1);
/// Value for every draw of one view in this frame.
void setViewUniform(ViewId view, UniformHandle handle, const void* value, uint16_t num = 1);
/// Value for every draw of the frame (kept until changed).
void setFrameUniform(UniformHandle handle, const void* value, uint16_t num = 1);

// ---------------------------------------------------------------------------------------------
// Buffers

/// A handle for a layout (equal layouts share one, counted by reference).
VertexLayoutHandle createVertexLayout(const VertexLayout& layout);
/// An immutable vertex buffer holding mem.
VertexBufferHandle createVertexBuffer(const Memory* mem, const VertexLayout& layout, uint16_t flags = GFX_BUFFER_NONE);
/// An immutable index buffer holding mem (32-bit indices with GFX_BUFFER_INDEX32).
IndexBufferHandle createIndexBuffer(const Memory* mem, uint16_t flags = GFX_BUFFER_NONE);
/// A vertex buffer of num vertices written later with update.
DynamicVertexBufferHandle createDynamicVertexBuffer(uint32_t num, const VertexLayout& layout, uint16_t flags = GFX_BUFFER_NONE);
/// A vertex buffer that starts with mem and is written later with update.
DynamicVertexBufferHandle createDynamicVertexBuffer(const Memory* mem, const VertexLayout& layout, uint16_t flags = GFX_BUFFER_NONE);
/// An index buffer of num indices written later with update.
DynamicIndexBufferHandle createDynamicIndexBuffer(uint32_t num, uint16_t flags = GFX_BUFFER_NONE);
/// An index buffer that starts with mem and is written later with update.
DynamicIndexBufferHandle createDynamicIndexBuffer(const Memory* mem, uint16_t flags = GFX_BUFFER_NONE);
/// Writes vertices from startVertex; grows the buffer when made with GFX_BUFFER_ALLOW_RESIZE.
void update(DynamicVertexBufferHandle handle, uint32_t startVertex, const Memory* mem);
/// Writes indices from startIndex; grows the buffer when made with GFX_BUFFER_ALLOW_RESIZE.
void update(DynamicIndexBufferHandle handle, uint32_t startIndex, const Memory* mem);
/// Debug names of buffers.
void setName(VertexBufferHandle handle, const char* name, int32_t len = INT32_MAX);
void setName(IndexBufferHandle handle, const char* name, int32_t len = INT32_MAX);
void setName(DynamicVertexBufferHandle handle, const char* name, int32_t len = INT32_MAX);
void setName(DynamicIndexBufferHandle handle, const char* name, int32_t len = INT32_MAX);

/// How many vertices of the layout still fit in this frame's transient memory (at most num).
uint32_t getAvailTransientVertexBuffer(uint32_t num, const VertexLayout& layout);
/// How many indices still fit in this frame's transient index memory (at most num).
uint32_t getAvailTransientIndexBuffer(uint32_t num, bool index32 = false);
/// How many instances of stride bytes still fit in this frame's instance memory (at most num).
uint32_t getAvailInstanceDataBuffer(uint32_t num, uint16_t stride);
/// Takes frame memory for num vertices; false (buffer left empty, one log line) when exhausted.
bool allocTransientVertexBuffer(TransientVertexBuffer* tvb, uint32_t num, const VertexLayout& layout);
/// Takes frame memory for num indices; false when exhausted.
bool allocTransientIndexBuffer(TransientIndexBuffer* tib, uint32_t num, bool index32 = false);
/// Both at once, or neither.
bool allocTransientBuffers(TransientVertexBuffer* tvb, const VertexLayout& layout, uint32_t numVertices, TransientIndexBuffer* tib,
                           uint32_t numIndices, bool index32 = false);
/// Takes frame memory for num instances; false when exhausted.
bool allocInstanceDataBuffer(InstanceDataBuffer* idb, uint32_t num, uint16_t stride);

// ---------------------------------------------------------------------------------------------
// Textures and frame buffers

/// Storage of a texture: sizes, mip count and bytes (mips of each layer and cube face).
void calcTextureSize(TextureInfo& info, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap, bool hasMips,
                     uint16_t numLayers, TextureFormat::Enum format);
/// Whether a texture of this kind can be made on the running device.
bool isTextureValid(uint16_t depth, bool cubeMap, uint16_t numLayers, TextureFormat::Enum format, uint64_t flags);
/// Name of a texture format ("RGBA8", "BC1", ...).
const char* getName(TextureFormat::Enum format);

/// A 2D texture (or 2D array). mem holds every mip of every layer when given; skipMips drops
/// that many largest mips of mem (never the last one).
TextureHandle createTexture2D(uint16_t width, uint16_t height, bool hasMips, uint16_t numLayers, TextureFormat::Enum format,
                              uint64_t flags = GFX_TEXTURE_NONE, const Memory* mem = nullptr, uint8_t skipMips = 0);
/// A 3D texture; mem holds every mip, each with all its slices.
TextureHandle createTexture3D(uint16_t width, uint16_t height, uint16_t depth, bool hasMips, TextureFormat::Enum format,
                              uint64_t flags = GFX_TEXTURE_NONE, const Memory* mem = nullptr);
/// A cube map; mem holds, per layer, the six faces (+X, -X, +Y, -Y, +Z, -Z), each with its mips.
TextureHandle createTextureCube(uint16_t size, bool hasMips, uint16_t numLayers, TextureFormat::Enum format,
                                uint64_t flags = GFX_TEXTURE_NONE, const Memory* mem = nullptr);
/// Writes a rectangle of one mip of one layer; pitch UINT16_MAX means tightly packed rows.
void updateTexture2D(TextureHandle handle, uint16_t layer, uint8_t mip, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                     const Memory* mem, uint16_t pitch = UINT16_MAX);
/// Writes a box of one mip of a 3D texture (tightly packed).
void updateTexture3D(TextureHandle handle, uint8_t mip, uint16_t x, uint16_t y, uint16_t z, uint16_t width, uint16_t height,
                     uint16_t depth, const Memory* mem);
/// Writes a rectangle of one mip of one face; pitch UINT16_MAX means tightly packed rows.
void updateTextureCube(TextureHandle handle, uint16_t layer, uint8_t side, uint8_t mip, uint16_t x, uint16_t y, uint16_t width,
                       uint16_t height, const Memory* mem, uint16_t pitch = UINT16_MAX);
/// Copies one mip into data once the frame has run; returns the frame number at which the data
/// is there (the value frame() returns then). UINT32_MAX when refused.
uint32_t readTexture(TextureHandle handle, void* data, uint8_t mip = 0);
/// Debug name of a texture.
void setName(TextureHandle handle, const char* name, int32_t len = INT32_MAX);

/// A frame buffer with a new render-target texture it owns.
FrameBufferHandle createFrameBuffer(uint16_t width, uint16_t height, TextureFormat::Enum format,
                                    uint64_t textureFlags = GFX_SAMPLER_U_CLAMP | GFX_SAMPLER_V_CLAMP);
/// A frame buffer over textures (colour attachments in order, depth formats as depth).
FrameBufferHandle createFrameBuffer(uint8_t num, const TextureHandle* handles, bool destroyTextures = false);
/// A frame buffer over texture mips and layers.
FrameBufferHandle createFrameBuffer(uint8_t num, const Attachment* attachments, bool destroyTextures = false);
/// The texture of one attachment.
TextureHandle getTexture(FrameBufferHandle handle, uint8_t attachment = 0);
/// Debug name of a frame buffer.
void setName(FrameBufferHandle handle, const char* name, int32_t len = INT32_MAX);

/// Asks for the pixels of a frame buffer (invalid = back buffer) at the end of this frame; they
/// reach CallbackI::screenShot with filePath.
void requestScreenShot(FrameBufferHandle handle, const char* filePath);

// ---------------------------------------------------------------------------------------------
// Destruction (objects stay usable by everything submitted in the current frame)

/// Releases an object once the current frame has run (reference-counted for uniforms and layouts).
void destroy(ShaderHandle handle);
void destroy(ProgramHandle handle);
void destroy(UniformHandle handle);
void destroy(VertexLayoutHandle handle);
void destroy(VertexBufferHandle handle);
void destroy(IndexBufferHandle handle);
void destroy(DynamicVertexBufferHandle handle);
void destroy(DynamicIndexBufferHandle handle);
void destroy(TextureHandle handle);
void destroy(FrameBufferHandle handle);

// ---------------------------------------------------------------------------------------------
// Views

/// Debug name of a view (len INT32_MAX: up to the terminating zero).
void setViewName(ViewId view, const char* name, int32_t len = INT32_MAX);
/// Rectangle of the target the view draws into, y from the top; an empty one draws nothing.
void setViewRect(ViewId view, uint16_t x, uint16_t y, uint16_t width, uint16_t height);
/// Scissor of every draw of the view (all zero = none).
void setViewScissor(ViewId view, uint16_t x = 0, uint16_t y = 0, uint16_t width = 0, uint16_t height = 0);
/// What the view clears (GFX_CLEAR_*) when it runs, with colour as RGBA.
void setViewClear(ViewId view, uint16_t flags, uint32_t rgba = 0x000000ff, float depth = 1.0f, uint8_t stencil = 0);
/// Order of the view's draws.
void setViewMode(ViewId view, ViewMode::Enum mode = ViewMode::Default);
/// Target of the view; invalid = the back buffer.
void setViewFrameBuffer(ViewId view, FrameBufferHandle handle);
/// View and projection matrices (16 floats each, translation in elements 12-14); null = identity.
void setViewTransform(ViewId view, const void* viewMtx, const void* projMtx);
/// Back to defaults: no name, empty rectangle, no clear, back buffer, identity transforms.
void resetView(ViewId view);
/// Makes the view take part in the frame even without draws (so it is cleared).
void touch(ViewId view);

// ---------------------------------------------------------------------------------------------
// Per-draw state, consumed by submit

/// State word (GFX_STATE_*) of the next draw; rgba is the blend factor colour.
void setState(uint64_t state, uint32_t rgba = 0);
/// Scissor rectangle of the next draw (all zero = none).
void setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
/// Model matrix of the next draw, or num bone matrices; returns the first matrix's cache index.
uint32_t setTransform(const void* mtx, uint16_t num = 1);
/// Vertices of one stream (0-3) of the next draw; an invalid handle clears the stream.
void setVertexBuffer(uint8_t stream, VertexBufferHandle handle, uint32_t startVertex = 0, uint32_t numVertices = UINT32_MAX,
                     VertexLayoutHandle layoutHandle = {});
void setVertexBuffer(uint8_t stream, DynamicVertexBufferHandle handle, uint32_t startVertex = 0, uint32_t numVertices = UINT32_MAX,
                     VertexLayoutHandle layoutHandle = {});
void setVertexBuffer(uint8_t stream, const TransientVertexBuffer* tvb, uint32_t startVertex = 0, uint32_t numVertices = UINT32_MAX,
                     VertexLayoutHandle layoutHandle = {});
/// Indices of the next draw (a range of the buffer); an invalid handle draws without indices.
void setIndexBuffer(IndexBufferHandle handle, uint32_t firstIndex = 0, uint32_t numIndices = UINT32_MAX);
void setIndexBuffer(DynamicIndexBufferHandle handle, uint32_t firstIndex = 0, uint32_t numIndices = UINT32_MAX);
void setIndexBuffer(const TransientIndexBuffer* tib, uint32_t firstIndex = 0, uint32_t numIndices = UINT32_MAX);
/// Per-instance data of the next draw (i_data0 ... i_data4 in shaders, 16 bytes each).
void setInstanceDataBuffer(const InstanceDataBuffer* idb, uint32_t start = 0, uint32_t num = UINT32_MAX);
void setInstanceDataBuffer(VertexBufferHandle handle, uint32_t startVertex, uint32_t num);
void setInstanceDataBuffer(DynamicVertexBufferHandle handle, uint32_t startVertex, uint32_t num);
/// Binds a texture to a sampler stage; flags GFX_SAMPLER_INTERNAL_DEFAULT keeps the texture's own.
void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t flags = GFX_SAMPLER_INTERNAL_DEFAULT);
/// Records a draw into the view; an invalid program only touches the view.
void submit(ViewId view, ProgramHandle program, uint32_t depth = 0, uint8_t flags = GFX_DISCARD_ALL);
/// Drops the pending per-draw state selected by flags.
void discard(uint8_t flags = GFX_DISCARD_ALL);

/// Copies a rectangle between textures (colour or depth) when the view runs, before its draws.
void blit(ViewId view, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src, uint16_t srcX = 0, uint16_t srcY = 0,
          uint16_t width = UINT16_MAX, uint16_t height = UINT16_MAX);
/// The same with mips and slices (or cube faces) of both textures.
void blit(ViewId view, TextureHandle dst, uint8_t dstMip, uint16_t dstX, uint16_t dstY, uint16_t dstZ, TextureHandle src,
          uint8_t srcMip = 0, uint16_t srcX = 0, uint16_t srcY = 0, uint16_t srcZ = 0, uint16_t width = UINT16_MAX,
          uint16_t height = UINT16_MAX, uint16_t depth = UINT16_MAX);

// ---------------------------------------------------------------------------------------------
// Debug text over the back buffer (shown while GFX_DEBUG_TEXT is set)

/// Empties the text grid.
void dbgTextClear(uint8_t attr = 0, bool small = false);
/// Writes text at a character cell; attr low nibble = foreground, high nibble = background
/// (VGA palette, background 0 transparent).
void dbgTextPrintf(uint16_t x, uint16_t y, uint8_t attr, const char* format, ...) __attribute__((format(printf, 4, 5)));
/// dbgTextPrintf with a va_list.
void dbgTextPrintfVargs(uint16_t x, uint16_t y, uint8_t attr, const char* format, va_list args);

// ---------------------------------------------------------------------------------------------
// Debug draw: lines, circles and cones in world space, batched into transient buffers and
// drawn with a built-in program through the view's transforms.

struct DdVertex
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

/// Starts the debug-draw module (its built-in program) on the running device.
void ddInit();
/// Releases what ddInit made.
void ddShutdown();

/// Records debug shapes into one view between begin and end.
class DebugDrawEncoder
{
public:
    /// Starts recording into view; depthTestLess picks less (else greater) as the depth test.
    void begin(ViewId view, bool depthTestLess = true, void* encoder = nullptr);
    /// Submits what is pending and stops recording.
    void end();
    /// Depth test and write for the following shapes; clockwise marks front faces of solids.
    void setState(bool depthTest, bool depthWrite, bool clockwise);
    /// Colour of the following shapes, as ABGR.
    void setColor(uint32_t abgr);
    /// Detail of circles and cones: 0 finest, 3 coarsest.
    void setLod(uint8_t lod);
    /// Outlines (true) or filled solids (false) for circles and cones.
    void setWireframe(bool wireframe);
    /// Starts a polyline at a point.
    void moveTo(float x, float y, float z);
    /// Continues the polyline to a point.
    void lineTo(float x, float y, float z);
    /// Segments between vertex pairs (or index pairs when indices are given).
    void drawLineList(uint32_t numVertices, const DdVertex* vertices, uint32_t numIndices = 0, const uint16_t* indices = nullptr);
    /// A circle around center in the plane of normal.
    void drawCircle(const DdVertex& normal, const DdVertex& center, float radius, float weight = 0.0f);
    /// A cone with its base of radius at from and its tip at to.
    void drawCone(const DdVertex& from, const DdVertex& to, float radius);

private:
    struct Vertex
    {
        float x, y, z;
        uint32_t abgr;
    };
    void flush();
    void circlePoints(const DdVertex& normal, const DdVertex& center, float radius, uint32_t segments);
    uint32_t segments() const;

    std::vector<Vertex> m_lines;
    std::vector<Vertex> m_triangles;
    std::vector<DdVertex> m_points;
    ViewId m_view = 0;
    uint64_t m_state = 0;
    uint32_t m_abgr = 0xffffffff;
    uint8_t m_lod = 0;
    bool m_depthTestLess = true;
    bool m_clockwise = false;
    bool m_wireframe = false;
    bool m_active = false;
    bool m_hasPen = false;
    DdVertex m_pen;
};

// ---------------------------------------------------------------------------------------------
// Math and hashing helpers

struct Handedness
{
    enum Enum
    {
        Left,
        Right
    };
};

/// Perspective projection from the near-plane extents (up, down, left, right).
void mtxProj(float* result, float ut, float dt, float lt, float rt, float nearPlane, float farPlane, bool homogeneousNdc,
             Handedness::Enum handedness = Handedness::Left);
/// Perspective projection from the four near-plane extents in fov (up, down, left, right).
void mtxProj(float* result, const float fov[4], float nearPlane, float farPlane, bool homogeneousNdc,
             Handedness::Enum handedness = Handedness::Left);
/// Perspective projection from a vertical field of view in degrees and an aspect ratio.
void mtxProj(float* result, float fovy, float aspect, float nearPlane, float farPlane, bool homogeneousNdc,
             Handedness::Enum handedness = Handedness::Left);
/// result = a then b (16 floats each, translation in 12-14; result may alias a or b).
void mtxMul(float* result, const float* a, const float* b);
/// General 4x4 inverse; a singular matrix gives the identity.
void mtxInverse(float* result, const float* a);
/// Orthographic projection.
void mtxOrtho(float* result, float left, float right, float bottom, float top, float nearPlane, float farPlane, float offset,
              bool homogeneousNdc, Handedness::Enum handedness = Handedness::Left);

/// Incremental MurmurHash2A (32 bits).
class HashMurmur2A
{
public:
    /// Starts a hash.
    void begin(uint32_t seed = 0);
    /// Feeds bytes.
    void add(const void* data, int32_t len);
    /// Feeds the bytes of a value.
    template <typename T>
    void add(const T& value)
    {
        add(&value, int32_t(sizeof(T)));
    }
    /// The hash of everything fed since begin.
    uint32_t end();

private:
    void mixTail(const uint8_t*& data, int32_t& len);
    uint32_t m_hash = 0;
    uint32_t m_tail = 0;
    uint32_t m_count = 0;
    uint32_t m_size = 0;
};

/// MurmurHash2A of a block of bytes.
uint32_t hashMurmur2A(const void* data, uint32_t size, uint32_t seed = 0);

/// IEEE 754 binary16 from a float (round to nearest even; overflow gives infinity).
uint16_t halfFromFloat(float value);
/// A float from IEEE 754 binary16.
float halfToFloat(uint16_t value);

namespace detail
{
/// The least-significant-digit passes behind radixSort, 11 bits a pass, stopping early once the
/// keys are in order. With kWithValues the values move along with their keys; without, the value
/// pointers are never touched.
template <bool kWithValues, typename T>
void RadixSortPasses(uint64_t* keys, uint64_t* tempKeys, T* values, T* tempValues, uint32_t size)
{
    constexpr uint32_t kBits = 11;
    constexpr uint32_t kBuckets = 1u << kBits;
    constexpr uint32_t kPasses = (64 + kBits - 1) / kBits;
    uint64_t* src = keys;
    uint64_t* dst = tempKeys;
    T* srcValues = values;
    T* dstValues = tempValues;
    uint32_t histogram[kBuckets];
    for (uint32_t pass = 0; pass < kPasses; ++pass)
    {
        const uint32_t shift = pass * kBits;
        for (uint32_t i = 0; i < kBuckets; ++i)
            histogram[i] = 0;
        bool sorted = true;
        uint64_t prev = 0;
        for (uint32_t i = 0; i < size; ++i)
        {
            const uint64_t key = src[i];
            sorted = sorted && prev <= key;
            prev = key;
            ++histogram[(key >> shift) & (kBuckets - 1)];
        }
        if (sorted)
            break;
        uint32_t offset = 0;
        for (uint32_t i = 0; i < kBuckets; ++i)
        {
            const uint32_t count = histogram[i];
            histogram[i] = offset;
            offset += count;
        }
        for (uint32_t i = 0; i < size; ++i)
        {
            const uint64_t key = src[i];
            const uint32_t dest = histogram[(key >> shift) & (kBuckets - 1)]++;
            dst[dest] = key;
            if constexpr (kWithValues)
                dstValues[dest] = srcValues[i];
        }
        uint64_t* swapKeys = src;
        src = dst;
        dst = swapKeys;
        T* swapValues = srcValues;
        srcValues = dstValues;
        dstValues = swapValues;
    }
    if (src != keys)
    {
        for (uint32_t i = 0; i < size; ++i)
        {
            keys[i] = src[i];
            if constexpr (kWithValues)
                values[i] = srcValues[i];
        }
    }
}
} // namespace detail

/// Stable sort of size keys (with tempKeys as scratch); the result is in keys.
inline void radixSort(uint64_t* keys, uint64_t* tempKeys, uint32_t size)
{
    detail::RadixSortPasses<false, uint8_t>(keys, tempKeys, nullptr, nullptr, size);
}

/// Stable sort of size keys carrying values (tempKeys, tempValues as scratch); results in keys and values.
template <typename T>
void radixSort(uint64_t* keys, uint64_t* tempKeys, T* values, T* tempValues, uint32_t size)
{
    detail::RadixSortPasses<true>(keys, tempKeys, values, tempValues, size);
}

// ---------------------------------------------------------------------------------------------
// Recording device: what the last frame replayed, for tests

struct RecordedUniform
{
    UniformHandle handle;
    std::string name;
    UniformType::Enum type = UniformType::Vec4;
    uint16_t num = 0;
    std::vector<float> values;
};

struct RecordedTextureBinding
{
    uint8_t stage = 0;
    UniformHandle sampler;
    TextureHandle texture;
    uint32_t flags = 0;
};

struct RecordedDraw
{
    ProgramHandle program;
    uint64_t state = 0;
    uint32_t rgba = 0;
    uint32_t depth = 0;
    uint32_t submitIndex = 0; ///< position in the frame's submission order
    std::vector<float> transforms; ///< 16 floats per matrix
    uint32_t numVertices = 0;
    uint32_t numIndices = 0;
    uint32_t numInstances = 0;
    uint16_t vertexBuffer = kInvalidHandle; ///< handle index of stream 0 (static, dynamic or transient)
    /// A copy of the vertices stream 0 drew when it came from transient memory (numVertices
    /// times vertexStride bytes); empty for other buffers.
    std::vector<uint8_t> transientVertexBytes;
    uint16_t vertexStride = 0; ///< bytes per vertex of stream 0's layout
    uint16_t indexBuffer = kInvalidHandle;
    uint32_t firstIndex = 0;     ///< first index drawn, counted from the start of the index buffer
    bool index32 = false;        ///< the index buffer holds 32-bit indices
    uint32_t startVertex = 0;    ///< first vertex of stream 0
    uint32_t instanceStart = 0;  ///< first instance of the instance data (counted in strides)
    uint16_t instanceStride = 0; ///< bytes per instance; 0 without instance data
    /// A copy of the instances drawn (numInstances times instanceStride bytes) when they came
    /// from the frame's instance memory (allocInstanceDataBuffer) or from a dynamic vertex
    /// buffer (its bytes as last updated); empty for other buffers.
    std::vector<uint8_t> instanceBytes;
    std::vector<RecordedTextureBinding> textures;
    std::vector<RecordedUniform> uniforms; ///< values the program's uniforms see in this draw
    uint16_t scissor[4] = {};              ///< x, y, width, height of the draw's scissor; all zero = none
    bool drawn = false;                    ///< false when the program or a buffer was missing
};

struct RecordedBlit
{
    TextureHandle dst;
    TextureHandle src;
    uint16_t dstX = 0, dstY = 0, srcX = 0, srcY = 0, width = 0, height = 0;
};

struct RecordedView
{
    ViewId id = 0;
    std::string name;
    uint16_t rect[4] = {};
    ViewMode::Enum mode = ViewMode::Default;
    uint16_t clearFlags = 0;
    uint32_t clearRgba = 0;
    float clearDepth = 1.0f;
    uint8_t clearStencil = 0;
    bool cleared = false;
    FrameBufferHandle frameBuffer;
    float view[16] = {};
    float proj[16] = {};
    std::vector<RecordedBlit> blits;
    std::vector<RecordedDraw> draws;
};

/// One texture update made during a frame (updateTexture2D/3D/Cube), with a copy of its bytes.
struct RecordedTextureUpdate
{
    TextureHandle texture;
    uint16_t layer = 0;
    uint8_t side = 0;
    uint8_t mip = 0;
    uint16_t x = 0, y = 0, z = 0, width = 0, height = 0, depth = 0;
    std::vector<uint8_t> bytes;
};

struct RecordedFrame
{
    uint32_t frameNumber = 0;
    std::vector<RecordedView> views; ///< in replay order
    std::vector<std::string> debugText; ///< shown text rows (statistics first when asked for), trailing blanks cut
    uint32_t numReadBacks = 0;
    uint32_t numScreenShots = 0;
    uint32_t resetFlags = 0;            ///< the reset flags (GFX_RESET_*) the frame ran with
    uint16_t width = 0, height = 0;     ///< the back buffer size the frame ran with
    /// The texture updates accepted since the previous frame, in call order.
    std::vector<RecordedTextureUpdate> textureUpdates;
};

struct RecordedTexture
{
    uint16_t width = 0, height = 0, depth = 0, numLayers = 0;
    uint8_t numMips = 0;
    uint8_t samples = 1; ///< effective MSAA sample count
    bool cubeMap = false;
    TextureFormat::Enum format = TextureFormat::Unknown;
    uint64_t flags = 0; ///< effective flags (MSAA clamped to the device)
    std::string name;
};

/// What the Recording device keeps of a live static vertex or index buffer.
struct RecordedBuffer
{
    std::vector<uint8_t> bytes; ///< the data it was created from
    uint16_t stride = 0;        ///< bytes per vertex of its layout (0 for index buffers)
    uint16_t flags = 0;
    std::string name;
};

/// The last frame replayed by the Recording device; null with any other device.
const RecordedFrame* getRecordedFrame();
/// What the Recording device knows of a live texture; null when unknown.
const RecordedTexture* getRecordedTexture(TextureHandle handle);
/// The bytes of a live static vertex buffer; null when unknown or not the Recording device.
const RecordedBuffer* getRecordedBuffer(VertexBufferHandle handle);
/// The bytes of a live static index buffer; null when unknown or not the Recording device.
const RecordedBuffer* getRecordedBuffer(IndexBufferHandle handle);
/// How many static vertex and index buffers the device has destroyed since init.
uint32_t getRecordedBufferDestroys();

} // namespace gfx
