#pragma once
// The submission side of the device layer: handle tables, resource records, view state and
// the frame being recorded. One Context lives from gfx::init to gfx::shutdown; the public
// functions of gfx.h forward to it. A Device (Noop, Recording, OpenGL) receives resource
// creation calls as they happen and replays the recorded frame in Context::Frame.

#include "gfx/gfx.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gfx::detail
{
/// An allocator whose resize leaves new elements uninitialised (default-initialised).
template <class T>
struct DefaultInitAllocator : std::allocator<T>
{
    template <class U>
    struct rebind
    {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

/// Bytes that resize does not fill.
using RawBytes = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

constexpr uint32_t kMaxViews = 256;
constexpr uint32_t kMaxTextureStages = 16;
constexpr uint32_t kMaxStreams = 4;
constexpr uint32_t kMaxAttachments = 8;
constexpr uint32_t kMaxTextures = 4096;
constexpr uint32_t kMaxFrameBuffers = 512;
constexpr uint32_t kMaxShaders = 1024;
constexpr uint32_t kMaxPrograms = 1024;
constexpr uint32_t kMaxUniforms = 1024;
constexpr uint32_t kMaxVertexLayouts = 256;
constexpr uint32_t kMaxVertexBuffers = 4096;
constexpr uint32_t kMaxIndexBuffers = 4096;
constexpr uint32_t kMaxDynamicVertexBuffers = 4096;
constexpr uint32_t kMaxDynamicIndexBuffers = 4096;
constexpr uint32_t kMaxDrawCalls = 1u << 20;
constexpr uint32_t kMaxBlits = 1u << 14;
constexpr uint32_t kMaxMatrices = 1u << 20;
constexpr uint16_t kTransientHandle = 0;

void Log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Reports a broken contract of the caller through the assertion handler (else an Error line).
void ReportMisuse(const char* file, uint32_t line, const char* format, ...) __attribute__((format(printf, 3, 4)));

/// A pool of 16-bit handles. Freed handles return to the pool only when the frame that
/// destroyed them has run, so a handle is never reused while a draw still names it.
class HandlePool
{
public:
    explicit HandlePool(uint32_t capacity = 0) { Reset(capacity); }
    void Reset(uint32_t capacity);
    uint16_t Alloc();
    void Free(uint16_t idx);
    bool IsAlive(uint16_t idx) const { return idx < m_alive.size() && m_alive[idx] != 0; }
    uint32_t Capacity() const { return uint32_t(m_alive.size()); }
    uint32_t Count() const { return m_count; }

private:
    std::vector<uint16_t> m_free;
    std::vector<uint8_t> m_alive;
    uint32_t m_count = 0;
};

enum class BufferKind : uint8_t
{
    None,
    Static,
    Dynamic,
    Transient,
    Instance,
};

struct MemoryBlock : Memory
{
    ReleaseFn release = nullptr;
    void* userData = nullptr;
    bool owned = false;
};
void Release(const Memory* mem);

struct ShaderRec
{
    ShaderStage stage = ShaderStage::Vertex;
    std::vector<uint16_t> uniforms; ///< declaration order, predefined names left out
    std::string name;
    uint32_t refCount = 0; ///< the creator plus every program using it
    bool destroyRequested = false;
};

struct ProgramRec
{
    uint16_t vsh = kInvalidHandle;
    uint16_t fsh = kInvalidHandle;
    bool destroyShaders = false;
    std::vector<uint16_t> uniforms; ///< fragment first, then vertex, no duplicates
    std::string name;
};

struct UniformRec
{
    std::string name;
    UniformType::Enum type = UniformType::Vec4;
    UniformFreq::Enum freq = UniformFreq::Draw;
    uint16_t num = 1;
    uint32_t refCount = 0;
    std::vector<float> frameValue; ///< kept from setFrameUniform
    uint16_t frameNum = 0;         ///< elements of frameValue set, 0 = none
    uint32_t pendingRelease = 0;   ///< destroys queued for the end of the frame
};

struct LayoutRec
{
    VertexLayout layout;
    uint32_t refCount = 0;
    uint32_t pendingRelease = 0;
};

struct VertexBufferRec
{
    uint16_t layout = kInvalidHandle;
    uint32_t size = 0;
    uint16_t flags = 0;
    std::string name;
};

struct IndexBufferRec
{
    uint32_t size = 0;
    uint16_t flags = 0;
    std::string name;
};

struct DynamicVertexBufferRec
{
    uint16_t layout = kInvalidHandle;
    uint32_t size = 0; ///< capacity in bytes
    uint16_t flags = 0;
    std::string name;
};

struct DynamicIndexBufferRec
{
    uint32_t size = 0; ///< capacity in bytes
    uint16_t flags = 0;
    std::string name;
};

struct TextureRec
{
    uint16_t width = 0, height = 0, depth = 1, numLayers = 1;
    uint8_t numMips = 1;
    uint8_t samples = 1;
    bool cubeMap = false;
    bool is3D = false;
    TextureFormat::Enum format = TextureFormat::Unknown;
    uint64_t flags = 0;
    std::string name;
};

/// Empties a table whose records are made as handles are given out (RecordFor) and reserves
/// room for count, so that no record of it ever moves.
template <class Rec>
void ReserveRecords(std::vector<Rec>& records, size_t count)
{
    records.clear();
    records.reserve(count);
}

/// The record of a handle index just given out, made (with any below it) when the table has
/// not reached it yet. Every live handle is below the highest given out, so a handle that its
/// pool says is alive always has its record.
template <class Rec>
Rec& RecordFor(std::vector<Rec>& records, uint16_t idx)
{
    if (idx >= records.size())
        records.resize(size_t(idx) + 1);
    return records[idx];
}

struct FrameBufferRec
{
    uint8_t num = 0;
    Attachment attachments[kMaxAttachments];
    bool destroyTextures = false;
    uint16_t width = 0, height = 0;
    std::string name;
};

struct Rect
{
    uint16_t x = 0, y = 0, width = 0, height = 0;
    bool IsEmpty() const { return width == 0 || height == 0; }
};

struct ViewState
{
    std::string name;
    Rect rect;
    Rect scissor;
    uint16_t clearFlags = 0;
    uint32_t clearRgba = 0x000000ff;
    float clearDepth = 1.0f;
    uint8_t clearStencil = 0;
    ViewMode::Enum mode = ViewMode::Default;
    uint16_t frameBuffer = kInvalidHandle;
    float view[16];
    float proj[16];
};

struct StreamBinding
{
    uint16_t handle = kInvalidHandle;
    BufferKind kind = BufferKind::None;
    uint16_t layout = kInvalidHandle;
    uint32_t byteOffset = 0;
    uint32_t numVertices = 0;
};

struct IndexBinding
{
    uint16_t handle = kInvalidHandle;
    BufferKind kind = BufferKind::None;
    bool index32 = false;
    uint32_t byteOffset = 0;
    uint32_t numIndices = 0;
};

struct InstanceBinding
{
    uint16_t handle = kInvalidHandle;
    BufferKind kind = BufferKind::None;
    uint16_t stride = 0;
    uint32_t byteOffset = 0;
    uint32_t num = 0;
};

struct TextureBinding
{
    uint16_t texture = kInvalidHandle;
    uint16_t sampler = kInvalidHandle;
    uint32_t flags = GFX_SAMPLER_INTERNAL_DEFAULT;
    uint8_t stage = 0;
};

/// One recorded submit (or touch, when program is invalid).
struct Draw
{
    uint64_t state = GFX_STATE_DEFAULT;
    uint32_t rgba = 0;
    uint32_t depth = 0;
    uint32_t submitIndex = 0;
    uint16_t program = kInvalidHandle;
    uint16_t view = 0;
    uint32_t matrix = 0;
    uint16_t numMatrices = 1;
    uint8_t streamMask = 0;
    uint8_t numBindings = 0;
    uint32_t bindingBegin = 0;
    uint32_t uniformBegin = 0;
    uint32_t uniformEnd = 0;
    uint16_t scissor = UINT16_MAX;
    IndexBinding index;
    InstanceBinding instance;
    StreamBinding streams[kMaxStreams];
};

struct UniformCmd
{
    uint16_t handle = kInvalidHandle;
    uint16_t num = 0;
    uint32_t offset = 0; ///< into Frame::uniformData
};

struct ViewUniformCmd
{
    uint16_t view = 0;
    uint16_t handle = kInvalidHandle;
    uint16_t num = 0;
    uint32_t offset = 0;
};

struct BlitCmd
{
    uint16_t view = 0;
    uint16_t dst = kInvalidHandle;
    uint16_t src = kInvalidHandle;
    uint8_t dstMip = 0, srcMip = 0;
    uint16_t dstX = 0, dstY = 0, dstZ = 0;
    uint16_t srcX = 0, srcY = 0, srcZ = 0;
    uint16_t width = 0, height = 0, depth = 0;
};

struct ReadCmd
{
    uint16_t texture = kInvalidHandle;
    uint8_t mip = 0;
    void* data = nullptr;
};

struct ScreenShotCmd
{
    uint16_t frameBuffer = kInvalidHandle;
    std::string filePath;
};

struct DestroyCmd
{
    enum Kind : uint8_t
    {
        Shader,
        Program,
        Uniform,
        VertexLayout,
        VertexBuffer,
        IndexBuffer,
        DynamicVertexBuffer,
        DynamicIndexBuffer,
        Texture,
        FrameBuffer,
    };
    Kind kind = Shader;
    uint16_t idx = kInvalidHandle;
};

/// Everything recorded for one frame. Vectors keep their capacity from frame to frame.
struct Frame
{
    std::vector<Draw> draws;
    std::vector<uint64_t> sortKeys, sortKeysTemp;
    std::vector<uint32_t> sortOrder, sortOrderTemp;
    uint32_t viewBegin[kMaxViews] = {};
    uint32_t viewEnd[kMaxViews] = {};
    bool touched[kMaxViews] = {};
    std::vector<float> matrices; ///< 16 floats per matrix, matrix 0 is the identity
    std::vector<UniformCmd> uniformCmds;
    std::vector<float> uniformData;
    std::vector<ViewUniformCmd> viewUniforms; ///< sorted by view at frame end
    uint32_t viewUniformBegin[kMaxViews] = {};
    uint32_t viewUniformEnd[kMaxViews] = {};
    std::vector<TextureBinding> bindings;
    std::vector<Rect> scissors;
    std::vector<BlitCmd> blits; ///< sorted by view at frame end
    uint32_t blitBegin[kMaxViews] = {};
    uint32_t blitEnd[kMaxViews] = {};
    // Whether every range of a kind is empty already, so a frame without any skips the fill.
    bool drawRangesClear = true;
    bool viewUniformRangesClear = true;
    bool blitRangesClear = true;
    std::vector<ReadCmd> reads;
    std::vector<ScreenShotCmd> screenShots;
    uint32_t numScreenShots = 0;
    std::vector<DestroyCmd> destroys;
    uint32_t transientVbUsed = 0;
    uint32_t transientIbUsed = 0;
    uint32_t instanceUsed = 0;
    bool capture = false;
};

struct DebugTextGrid
{
    uint16_t cols = 0, rows = 0;
    std::vector<uint8_t> chars;
    std::vector<uint8_t> attrs;
    bool anyText = false;
};

class Context;

/// Current uniform values while a frame replays: the frame's values, then the view's, then
/// each draw's own, in replay order.
class UniformResolver
{
public:
    void Reset(uint32_t numUniforms);
    void BeginFrame(const Context& ctx, const Frame& frame);
    void BeginView(const Context& ctx, const Frame& frame, uint16_t view);
    void ApplyDraw(const Frame& frame, const Draw& draw);
    const float* Value(uint16_t handle, uint16_t& outNum, uint32_t& outVersion) const
    {
        const Slot& s = m_slots[handle];
        outNum = s.num;
        outVersion = s.version;
        return s.data;
    }

private:
    struct Slot
    {
        const float* data = nullptr;
        uint16_t num = 0;
        uint32_t version = 0;
    };
    std::vector<Slot> m_slots;
    std::vector<uint16_t> m_frameUniforms;
    std::vector<uint16_t> m_viewOverridden;
    uint32_t m_version = 0;
};

/// A device: creates the GPU side of resources and replays frames.
class Device
{
public:
    virtual ~Device() = default;
    virtual bool Init(Context& ctx, const gfx::Init& init, Caps& caps) = 0;
    virtual void Shutdown(Context& ctx) = 0;
    virtual RendererType::Enum Type() const = 0;
    virtual void Reset(Context&) {}

    virtual bool CreateShader(Context&, uint16_t, ShaderStage, const std::string& /*glsl*/) { return true; }
    virtual bool CreateProgram(Context&, uint16_t) { return true; }
    virtual void CreateUniform(Context&, uint16_t) {}
    virtual void CreateVertexBuffer(Context&, uint16_t, const Memory*) {}
    virtual void CreateIndexBuffer(Context&, uint16_t, const Memory*) {}
    virtual void CreateDynamicVertexBuffer(Context&, uint16_t, const Memory*) {}
    virtual void CreateDynamicIndexBuffer(Context&, uint16_t, const Memory*) {}
    virtual void UpdateDynamicVertexBuffer(Context&, uint16_t, uint32_t /*byteOffset*/, const Memory*, uint32_t /*oldSize*/) {}
    virtual void UpdateDynamicIndexBuffer(Context&, uint16_t, uint32_t /*byteOffset*/, const Memory*, uint32_t /*oldSize*/) {}
    /// mem holds every mip (after skipping) of every layer/face, or is null.
    virtual bool CreateTexture(Context&, uint16_t, const Memory*, uint32_t /*memOffset*/) { return true; }
    virtual void UpdateTexture(Context&, uint16_t, uint16_t /*layer*/, uint8_t /*side*/, uint8_t /*mip*/, uint16_t, uint16_t, uint16_t /*z*/,
                               uint16_t, uint16_t, uint16_t /*depth*/, const Memory*, uint32_t /*pitch*/)
    {
    }
    virtual bool CreateFrameBuffer(Context&, uint16_t) { return true; }
    virtual void SetName(Context&, DestroyCmd::Kind, uint16_t) {}
    virtual void Destroy(Context&, DestroyCmd::Kind, uint16_t) {}

    /// Replays the frame, then runs its read-backs and screenshots.
    virtual void Submit(Context& ctx, Frame& frame) = 0;
};

std::unique_ptr<Device> CreateNoopDevice(bool recording);
std::unique_ptr<Device> CreateGlDevice();

/// The pending per-draw state between submits.
struct Encoder
{
    Draw draw;
    TextureBinding textures[kMaxTextureStages];
    uint32_t textureMask = 0;
    uint32_t uniformBegin = 0;
};

class Context
{
public:
    gfx::Init init;
    Caps caps;
    Stats stats;
    std::unique_ptr<Device> device;
    std::unique_ptr<CallbackI> defaultCallback;
    CallbackI* callback = nullptr;
    uint32_t frameNumber = 0;
    uint32_t debugFlags = 0;
    uint32_t resetFlags = 0;
    uint16_t width = 1, height = 1;
    uint8_t debugTextScale = 1;
    uint8_t maxSamples = 1;
    bool recordingDevice = false;

    HandlePool shaderHandles, programHandles, uniformHandles, layoutHandles, vertexBufferHandles, indexBufferHandles,
        dynamicVertexBufferHandles, dynamicIndexBufferHandles, textureHandles, frameBufferHandles;
    std::vector<ShaderRec> shaders;
    std::vector<ProgramRec> programs;
    std::vector<UniformRec> uniforms;
    std::vector<LayoutRec> layouts;
    std::vector<VertexBufferRec> vertexBuffers;
    std::vector<IndexBufferRec> indexBuffers;
    std::vector<DynamicVertexBufferRec> dynamicVertexBuffers;
    std::vector<DynamicIndexBufferRec> dynamicIndexBuffers;
    std::vector<TextureRec> textures;
    std::vector<FrameBufferRec> frameBuffers;
    std::vector<uint8_t> destroyPending[10]; ///< per DestroyCmd::Kind, 1 while a destroy waits
    std::unordered_map<std::string, uint16_t> uniformByName;
    std::unordered_map<uint32_t, uint16_t> layoutByHash;
    std::vector<uint16_t> frameLayoutRefs; ///< layout references held by this frame's transient buffers
    std::vector<ViewUniformCmd> viewUniformsTemp;
    std::vector<BlitCmd> blitsTemp;
    int64_t lastFrameEnd = 0;
    bool transientWarned = false;
    /// A call named a view past the last one this frame (logged once per frame).
    bool viewRangeWarned = false;

    ViewState views[kMaxViews];
    Frame frame;
    Encoder encoder;
    DebugTextGrid debugText;
    /// What the devices show over the back buffer this frame: the grid, with the statistics
    /// and profiler lines written over its top rows when asked for. Valid while textShown.
    DebugTextGrid shownText;
    bool textShown = false;

    /// Written by each frame's users before the device reads them, so they are sized without
    /// being filled: the pages of their megabytes are touched only as frames use them.
    RawBytes transientVb;
    RawBytes transientIb;
    RawBytes instanceData;

    UniformResolver resolver;

    // Debug draw.
    uint16_t ddProgram = kInvalidHandle;

    // Recording device output.
    RecordedFrame recorded;
    /// Texture updates of the frame being built; they move into recorded at replay.
    std::vector<RecordedTextureUpdate> pendingTextureUpdates;
    std::vector<RecordedTexture> recordedTextures;
    std::vector<RecordedBuffer> recordedVertexBuffers; ///< by handle index
    std::vector<RecordedBuffer> recordedIndexBuffers;  ///< by handle index
    std::vector<RecordedBuffer> recordedDynamicVertexBuffers; ///< by handle index: the bytes as last updated
    uint32_t recordedBufferDestroys = 0;

    /// Opens (and CloseViewScope closes) the profiler scope of a replayed view when profiling.
    void OpenViewScope(uint16_t view);
    void CloseViewScope();

    bool Init(const gfx::Init& inInit);
    void Shutdown();
    uint32_t FrameEnd(bool capture);

    uint16_t FindOrCreateLayout(const VertexLayout& layout);
    void ReleaseLayout(uint16_t idx);
    UniformHandle CreateUniform(const char* name, UniformFreq::Enum freq, UniformType::Enum type, uint16_t num);
    void ReleaseUniform(uint16_t idx);
    void QueueDestroy(DestroyCmd::Kind kind, uint16_t idx);
    bool IsLive(DestroyCmd::Kind kind, uint16_t idx) const;
    HandlePool& Pool(DestroyCmd::Kind kind);
    const HandlePool& Pool(DestroyCmd::Kind kind) const;

    /// Clears the pending per-draw state selected by flags.
    void Discard(uint8_t flags);
    void ResizeDebugText();
    /// The size of the surface a frame buffer (or the back buffer) draws into.
    void TargetSize(uint16_t frameBuffer, uint16_t& outWidth, uint16_t& outHeight) const;

private:
    void SortFrame();
    void PrepareDebugText();
    void RunDestroys();
    void DestroyNow(DestroyCmd::Kind kind, uint16_t idx);
    void ResetFrame();
};

Context* Ctx();

/// Table entry of a texture format (the shared table of gfx/TextureFormat.h).
using FormatInfo = TextureFormatInfo;
const FormatInfo& GetFormatInfo(TextureFormat::Enum format);
bool IsDepthFormat(TextureFormat::Enum format);
/// Bytes of one mip level (depth slices included) of a texture of this format.
uint32_t MipSize(TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t depth);
/// Width and height of mip level (rounded to whole blocks for compressed formats).
void MipExtent(TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t mip, uint32_t& outWidth, uint32_t& outHeight);
uint8_t CountMips(uint32_t width, uint32_t height, uint32_t depth);

// Matrix helpers (16 floats, translation in 12-14, a then b).
void MtxIdentity(float* result);
void MtxMul(float* result, const float* a, const float* b);
void MtxInverse(float* result, const float* a);

bool IsPredefinedUniformName(std::string_view name);

} // namespace gfx::detail
