// The submission side of the layer: every public call of gfx.h. Resources are validated and
// recorded here and handed to the device at once; per-draw state accumulates in the encoder
// until submit copies it into the frame; frame() sorts the frame by view, lets the device
// replay it, then frees what was destroyed during the frame.

#include "Context.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace gfx
{
namespace
{
// The handlers live outside the context, so they can be set before init and survive shutdown. Log
// and ReportMisuse read them directly, and that is how a call made without a context can still say
// that the device is not initialized.
LogHandlerFn s_logHandler = nullptr;
void* s_logUser = nullptr;
AssertHandlerFn s_assertHandler = nullptr;
// The one context of the process. A null pointer is what "not initialized" means throughout:
// public calls fetch this pointer and test it first, and then return an invalid handle, zero, null
// or nothing at all.
std::unique_ptr<detail::Context> s_ctx;

// Read from the steady clock, which does not jump when the wall clock is adjusted. The value has
// no meaning as a date; FrameEnd works with differences between two readings.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Number of floats in one array element of a uniform. It sizes frameValue in CreateUniform and the
// copies in StoreUniform, so both must use it: a Mat4 array of 3 occupies 16 * 3 = 48 floats. A
// type without a case counts 0 floats and would store nothing.
uint32_t UniformFloats(UniformType::Enum type)
{
    switch (type)
    {
    case UniformType::Vec4: return 4;
    case UniformType::Mat3: return 9;
    case UniformType::Mat4: return 16;
    case UniformType::Sampler: return 1;
    default: return 0;
    }
}

// A negative length and INT32_MAX both mean "up to the terminator". With any other length strnlen
// stops at the terminator or at len, whichever comes first, so the text need not be terminated
// within len: "abcdef" with len 3 gives "abc", with len 10 the whole word. A null name becomes an
// empty string.
std::string NameFrom(const char* name, int32_t len)
{
    if (!name)
        return {};
    if (len < 0 || len == INT32_MAX)
        return std::string(name);
    return std::string(name, strnlen(name, size_t(len)));
}

// Works by division instead of bit masks, because vertex strides are often not powers of two: 100
// aligned to 24 is (100 + 23) / 24 * 24 = 120. An alignment of 0 returns the value unchanged and
// so avoids a division by zero.
uint32_t AlignUp(uint32_t value, uint32_t alignment) { return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment; }

// Indexed by RendererType, so the order has to follow the enum. The extra last entry sits at index
// Count and serves as the name for values outside the enum; the places that index this table clamp
// to Count first.
const char* const kRendererNames[RendererType::Count + 1] = {
    "Noop", "AGC", "Direct3D 11", "Direct3D 12", "GNM", "Metal", "NVN", "OpenGL ES", "OpenGL", "Vulkan", "WebGPU", "Unknown",
};

// Names the layer keeps for itself. CreateUniform refuses them, and createShader skips them in a
// shader's uniform table, so they never get a UniformRec or a handle. A name missing here would be
// treated as an ordinary user uniform.
const char* const kPredefinedUniforms[] = {
    "u_viewRect", "u_viewTexel", "u_view", "u_invView", "u_proj", "u_invProj", "u_viewProj", "u_invViewProj",
    "u_model", "u_modelView", "u_modelViewProj", "u_alphaRef4",
};
} // namespace

// -------------------------------------------------------------------------------------------------
// Default callback

void CallbackI::fatal(const char*, uint16_t, Fatal::Enum code, const char* str)
{
    // The default handler logs and returns, it does not end the process. Callers such as
    // CreateTexture and createShader therefore undo their work before they report here, and return
    // an invalid handle afterwards.
    detail::Log(LogLevel::Error, "gfx fatal error %d: %s", int(code), str ? str : "");
}
// Formats into a fixed buffer, so a message is cut at 1023 characters. Trailing newlines are
// stripped because Log adds one of its own when it prints to stderr. The verbose level means the
// text is dropped unless a log handler is installed.
void CallbackI::traceVargs(const char*, uint16_t, const char* format, va_list args)
{
    if (!format)
        return;
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, args);
    size_t len = strlen(buffer);
    while (len > 0 && buffer[len - 1] == '\n')
        buffer[--len] = 0;
    detail::Log(LogLevel::Verbose, "%s", buffer);
}
void CallbackI::profilerBegin(const char*, uint32_t, const char*, uint16_t) {}
void CallbackI::profilerBeginLiteral(const char*, uint32_t, const char*, uint16_t) {}
void CallbackI::profilerEnd() {}
// A size of 0 here and false from cacheRead tell the caller that nothing is cached, so the default
// callback acts as an empty cache that also ignores writes.
uint32_t CallbackI::cacheReadSize(uint64_t) { return 0; }
bool CallbackI::cacheRead(uint64_t, void*, uint32_t) { return false; }
void CallbackI::cacheWrite(uint64_t, const void*, uint32_t) {}
void CallbackI::screenShot(const char*, uint32_t, uint32_t, uint32_t, TextureFormat::Enum, const void*, uint32_t, bool) {}
void CallbackI::captureBegin(uint32_t, uint32_t, uint32_t, TextureFormat::Enum, bool) {}
void CallbackI::captureEnd() {}
void CallbackI::captureFrame(const void*, uint32_t) {}

void setAssertHandler(AssertHandlerFn handler)
{
    s_assertHandler = handler;
}

void setLogHandler(LogHandlerFn handler, void* userData)
{
    s_logHandler = handler;
    // Removing the handler also forgets the user pointer, so no pointer to an object the caller
    // may destroy next is kept.
    s_logUser = handler ? userData : nullptr;
}

} // namespace gfx

namespace gfx::detail
{
// Formats into the stack buffer first and turns to the heap only when the text does not fit. The
// finished text goes to the log handler if one is set, and to stderr otherwise; without a handler,
// verbose lines are dropped.
void Log(LogLevel level, const char* format, ...)
{
    char stackBuffer[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text would need, without the terminator. A result of
    // 1024 or more means the buffer holds a cut text: for 1500 characters the heap string is made
    // 1501 bytes long and formatted again. A negative result, an encoding error, does not enter
    // that branch.
    const int needed = vsnprintf(stackBuffer, sizeof(stackBuffer), format, args);
    va_end(args);
    std::string heap;
    const char* text = stackBuffer;
    if (needed >= int(sizeof(stackBuffer)))
    {
        heap.resize(size_t(needed) + 1);
        // The argument list was used up by the first vsnprintf, so it has to be started afresh for
        // the second pass. Reusing the old one would be undefined behaviour.
        va_start(args, format);
        vsnprintf(heap.data(), heap.size(), format, args);
        va_end(args);
        text = heap.c_str();
    }
    if (s_logHandler)
    {
        s_logHandler(level, text, s_logUser);
        return;
    }
    // Indexed by LogLevel, so the order must match the enum's values.
    static const char* const kLevels[] = {"verbose", "info", "warning", "error"};
    if (level == LogLevel::Verbose)
        return;
    std::fprintf(stderr, "[gfx %s] %s\n", kLevels[int(level)], text);
}

// For mistakes in how the API is called, such as destroying a handle twice, as opposed to failures
// at run time. An installed assert handler receives the unformatted message with its arguments;
// without one the text is formatted, cut at 1023 characters, and logged as an error. The function
// returns in both cases if the handler does, so callers must still leave the faulty path
// themselves.
void ReportMisuse(const char* file, uint32_t line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (s_assertHandler)
    {
        // The layer's own frames: this function and the public call that found the fault.
        s_assertHandler(Location{file, line}, 2, format, args);
    }
    else
    {
        char buffer[1024];
        vsnprintf(buffer, sizeof(buffer), format, args);
        Log(LogLevel::Error, "%s", buffer);
    }
    va_end(args);
}

// Null before init and after shutdown. While init is running it already returns the new context,
// since s_ctx is assigned before Context::Init starts the device.
Context* Ctx() { return s_ctx.get(); }

// Comparing a string_view with a C string compares contents and length, so a name must match
// exactly; a longer name that merely begins with a reserved one is accepted.
bool IsPredefinedUniformName(std::string_view name)
{
    for (const char* predefined : kPredefinedUniforms)
    {
        if (name == predefined)
            return true;
    }
    return false;
}

// Ends the life of a Memory block: runs its release function, if it has one, then deletes the
// block itself. The downcast holds just for blocks made by NewMemory, that is through alloc, copy
// or makeRef. Create and update calls pass their block here on success and on failure alike, so a
// caller must not touch a block again after handing it over. Null is accepted, which lets error
// paths call it without a test.
void Release(const Memory* mem)
{
    if (!mem)
        return;
    const MemoryBlock* block = static_cast<const MemoryBlock*>(mem);
    if (block->release)
        block->release(block->data, block->userData);
    delete block;
}

// -------------------------------------------------------------------------------------------------
// HandlePool

void HandlePool::Reset(uint32_t capacity)
{
    // Fills the free list from the highest index down, because Alloc takes from the back. With a
    // capacity of 4 the list is 3, 2, 1, 0 and the first handles given out are 0, 1, 2. Low
    // handles first matters for the record tables that are filled only up to the highest handle in
    // use.
    m_alive.assign(capacity, 0);
    m_free.clear();
    m_free.reserve(capacity);
    for (uint32_t i = capacity; i > 0; --i)
        m_free.push_back(uint16_t(i - 1));
    m_count = 0;
}

// Takes the most recently freed index, so an index can come back at once after Free. A stale
// handle may then name a new object, as the index carries no generation count. Returns
// kInvalidHandle when the pool is used up; callers test for that and undo what they did before.
uint16_t HandlePool::Alloc()
{
    if (m_free.empty())
        return kInvalidHandle;
    const uint16_t idx = m_free.back();
    m_free.pop_back();
    m_alive[idx] = 1;
    ++m_count;
    return idx;
}

void HandlePool::Free(uint16_t idx)
{
    // Freeing a handle that is not alive does nothing. Without this test the same index would
    // enter the free list twice, and Alloc would give it to two objects.
    if (!IsAlive(idx))
        return;
    m_alive[idx] = 0;
    m_free.push_back(idx);
    --m_count;
}

// -------------------------------------------------------------------------------------------------
// UniformResolver

void UniformResolver::Reset(uint32_t numUniforms)
{
    // One slot per possible uniform handle, so the other methods can index by handle without
    // looking anything up. The version counter restarts as well, which is sound because the slots
    // that carried older versions are replaced in the same step.
    m_slots.assign(numUniforms, Slot{});
    m_frameUniforms.clear();
    m_viewOverridden.clear();
    m_version = 0;
}

// Must run before the first BeginView of a frame. The slots still point into the uniformData or
// frameValue storage of the previous frame, and those vectors may have been cleared, refilled or
// moved since, so the pointers are dropped first.
void UniformResolver::BeginFrame(const Context& ctx, const Frame&)
{
    for (Slot& slot : m_slots)
    {
        slot.data = nullptr;
        slot.num = 0;
    }
    m_frameUniforms.clear();
    m_viewOverridden.clear();
    // Collects the uniforms that have a frame-wide value once per frame, so that BeginView walks
    // this short list instead of the whole table. A frameNum of 0 means setFrameUniform was not
    // called for that uniform since it was created.
    for (uint32_t i = 0; i < ctx.uniforms.size(); ++i)
    {
        if (ctx.uniformHandles.IsAlive(uint16_t(i)) && ctx.uniforms[i].frameNum > 0)
            m_frameUniforms.push_back(uint16_t(i));
    }
}

// Sets up the values a view starts with, in rising priority: values the previous view had set are
// withdrawn, frame values are put in place, then this view's own values go on top. ApplyDraw later
// overrides these draw by draw. Version numbers rise with each change, so a reader can compare
// versions instead of data to see that a slot changed.
void UniformResolver::BeginView(const Context& ctx, const Frame& frame, uint16_t view)
{
    for (uint16_t handle : m_viewOverridden)
    {
        Slot& slot = m_slots[handle];
        slot.data = nullptr;
        slot.num = 0;
        slot.version = ++m_version;
    }
    m_viewOverridden.clear();
    for (uint16_t handle : m_frameUniforms)
    {
        const UniformRec& rec = ctx.uniforms[handle];
        Slot& slot = m_slots[handle];
        // A slot that already shows the frame value keeps its version, so an unchanged uniform
        // does not look new in each view. If a draw of the previous view replaced the value, the
        // data pointer differs and the frame value is restored here.
        if (slot.data != rec.frameValue.data() || slot.num != rec.frameNum)
        {
            slot.data = rec.frameValue.data();
            slot.num = rec.frameNum;
            slot.version = ++m_version;
        }
    }
    // Relies on GroupByView having filled the ranges and kept the order of calls: when one uniform
    // was set twice for a view, the later command is applied last and wins.
    for (uint32_t i = frame.viewUniformBegin[view]; i < frame.viewUniformEnd[view]; ++i)
    {
        const ViewUniformCmd& cmd = frame.viewUniforms[i];
        Slot& slot = m_slots[cmd.handle];
        slot.data = frame.uniformData.data() + cmd.offset;
        slot.num = cmd.num;
        slot.version = ++m_version;
        // Remembered so that the next BeginView can take the value back. Without this, a value set
        // for one view would leak into later views for a uniform that has no frame value.
        m_viewOverridden.push_back(cmd.handle);
    }
}

// Applies the uniform commands recorded between the previous submit and this one. Slots the draw
// does not mention keep what they had, so a value set for one draw stays visible to the following
// draws of the replay order until something replaces it.
void UniformResolver::ApplyDraw(const Frame& frame, const Draw& draw)
{
    for (uint32_t i = draw.uniformBegin; i < draw.uniformEnd; ++i)
    {
        const UniformCmd& cmd = frame.uniformCmds[i];
        Slot& slot = m_slots[cmd.handle];
        slot.data = frame.uniformData.data() + cmd.offset;
        slot.num = cmd.num;
        slot.version = ++m_version;
    }
}

// -------------------------------------------------------------------------------------------------
// Context

HandlePool& Context::Pool(DestroyCmd::Kind kind) { return const_cast<HandlePool&>(static_cast<const Context*>(this)->Pool(kind)); }

// Maps a resource kind to its handle pool, so that Init, IsLive and DestroyNow can treat the kinds
// alike. A new kind needs a case here, in DestroyNow, and a higher count in the loop of Init that
// sizes destroyPending; otherwise it would fall through to the shader pool.
const HandlePool& Context::Pool(DestroyCmd::Kind kind) const
{
    switch (kind)
    {
    case DestroyCmd::Shader: return shaderHandles;
    case DestroyCmd::Program: return programHandles;
    case DestroyCmd::Uniform: return uniformHandles;
    case DestroyCmd::VertexLayout: return layoutHandles;
    case DestroyCmd::VertexBuffer: return vertexBufferHandles;
    case DestroyCmd::IndexBuffer: return indexBufferHandles;
    case DestroyCmd::DynamicVertexBuffer: return dynamicVertexBufferHandles;
    case DestroyCmd::DynamicIndexBuffer: return dynamicIndexBufferHandles;
    case DestroyCmd::Texture: return textureHandles;
    case DestroyCmd::FrameBuffer: return frameBufferHandles;
    }
    return shaderHandles;
}

bool Context::IsLive(DestroyCmd::Kind kind, uint16_t idx) const { return Pool(kind).IsAlive(idx); }

// Builds the state in an order that later steps depend on: callback, pools and record tables come
// first, then default limits, then the device, which may look at all of them in its own Init. Text
// grid and frame follow once the device has started. On false the device is already gone and
// gfx::init throws the context away.
bool Context::Init(const gfx::Init& inInit)
{
    init = inInit;
    if (init.callback)
    {
        callback = init.callback;
    }
    else
    {
        // The fallback is owned here, while a callback supplied by the caller is merely pointed to
        // and has to outlive the context. From this line on callback is not null until Shutdown,
        // so the create functions call it without a test.
        defaultCallback = std::make_unique<CallbackI>();
        callback = defaultCallback.get();
    }

    shaderHandles.Reset(kMaxShaders);
    programHandles.Reset(kMaxPrograms);
    uniformHandles.Reset(kMaxUniforms);
    layoutHandles.Reset(kMaxVertexLayouts);
    vertexBufferHandles.Reset(kMaxVertexBuffers);
    indexBufferHandles.Reset(kMaxIndexBuffers);
    dynamicVertexBufferHandles.Reset(kMaxDynamicVertexBuffers);
    dynamicIndexBufferHandles.Reset(kMaxDynamicIndexBuffers);
    textureHandles.Reset(kMaxTextures);
    frameBufferHandles.Reset(kMaxFrameBuffers);
    shaders.resize(kMaxShaders);
    programs.resize(kMaxPrograms);
    uniforms.resize(kMaxUniforms);
    layouts.resize(kMaxVertexLayouts);
    // The largest tables are reserved whole but filled only up to the highest handle given out
    // (RecordFor): their records are never moved, and a run with a few hundred objects does not
    // lay out records for thousands.
    ReserveRecords(vertexBuffers, kMaxVertexBuffers);
    ReserveRecords(indexBuffers, kMaxIndexBuffers);
    ReserveRecords(dynamicVertexBuffers, kMaxDynamicVertexBuffers);
    ReserveRecords(dynamicIndexBuffers, kMaxDynamicIndexBuffers);
    ReserveRecords(textures, kMaxTextures);
    frameBuffers.resize(kMaxFrameBuffers);
    // The bound of 10 is the number of DestroyCmd kinds that Pool handles. One flag per handle
    // records that a destroy is queued; uniforms and layouts get a table too, although they count
    // releases in pendingRelease instead.
    for (int kind = 0; kind < 10; ++kind)
        destroyPending[kind].assign(Pool(DestroyCmd::Kind(kind)).Capacity(), 0);
    resolver.Reset(kMaxUniforms);
    // Sized when the recording device is first asked for a texture: other devices never are.
    recordedTextures.clear();

    // A view starts with identity matrices set explicitly, as the ViewState is first reset to its
    // defaults. resetView repeats the same three steps, so a change to one belongs in the other.
    for (uint32_t v = 0; v < kMaxViews; ++v)
    {
        views[v] = ViewState{};
        MtxIdentity(views[v].view);
        MtxIdentity(views[v].proj);
    }

    // These three buffers get their full size now and are not resized in the code that allocates
    // from them. That keeps the data pointers handed out by the transient allocators valid while a
    // frame is being built.
    transientVb.resize(init.limits.transientVbSize);
    transientIb.resize(init.limits.transientIbSize);
    instanceData.resize(init.limits.instanceDataSize);

    // Fills in what the layer itself can promise before the device starts. The same structure is
    // then passed to the device's Init by reference, so a device can adjust the figures.
    caps = Caps{};
    Caps::Limits& limits = caps.limits;
    limits.maxDrawCalls = kMaxDrawCalls;
    limits.maxBlits = kMaxBlits;
    limits.maxTextureSize = 16384;
    limits.maxTextureLayers = 2048;
    limits.maxViews = kMaxViews;
    limits.maxFrameBuffers = kMaxFrameBuffers;
    limits.maxFBAttachments = kMaxAttachments;
    limits.maxPrograms = kMaxPrograms;
    limits.maxShaders = kMaxShaders;
    limits.maxTextures = kMaxTextures;
    limits.maxTextureSamplers = kMaxTextureStages;
    limits.maxComputeBindings = 0;
    limits.maxVertexLayouts = kMaxVertexLayouts;
    limits.maxVertexStreams = kMaxStreams;
    limits.maxIndexBuffers = kMaxIndexBuffers;
    limits.maxVertexBuffers = kMaxVertexBuffers;
    limits.maxDynamicIndexBuffers = kMaxDynamicIndexBuffers;
    limits.maxDynamicVertexBuffers = kMaxDynamicVertexBuffers;
    limits.maxUniforms = kMaxUniforms;
    limits.maxOcclusionQueries = 0;
    limits.maxEncoders = 1;
    limits.minResourceCbSize = init.limits.minResourceCbSize;
    limits.maxTransientVbSize = init.limits.transientVbSize;
    limits.maxTransientIbSize = init.limits.transientIbSize;
    caps.vendorId = init.vendorId;
    caps.deviceId = init.deviceId;

    // Two devices can be chosen: Noop, optionally recording, and OpenGL for everything else.
    // RendererType::Count stands for "no preference" and therefore takes the OpenGL path without
    // the log line, while a named type other than OpenGL is reported as unavailable.
    RendererType::Enum type = init.type;
    if (type == RendererType::Noop)
    {
        recordingDevice = init.recording;
        device = CreateNoopDevice(init.recording);
    }
    else
    {
        if (type != RendererType::OpenGL && type != RendererType::Count)
            Log(LogLevel::Info, "Renderer type %s is not available here, using OpenGL", kRendererNames[type < RendererType::Count ? type : RendererType::Count]);
        device = CreateGlDevice();
    }
    caps.rendererType = device->Type();

    // Clamped before the narrowing cast, since a 32-bit size cast directly would wrap: 65536 would
    // become 0. The lower bound of 1 keeps later divisions and grid sizes meaningful for a
    // minimized or zero-sized window. The device's Init already sees these values.
    width = uint16_t(std::clamp<uint32_t>(init.resolution.width, 1, 16384));
    height = uint16_t(std::clamp<uint32_t>(init.resolution.height, 1, 16384));
    resetFlags = init.resolution.reset;
    debugTextScale = std::max<uint8_t>(1, init.resolution.debugTextScale);
    debugFlags = 0;
    frameNumber = 0;

    if (!device->Init(*this, init, caps))
    {
        device.reset();
        return false;
    }
    // Applied after the device has filled in what it supports, so the caller's mask can switch
    // capabilities off but cannot add one the device lacks.
    caps.supported &= init.capabilities;
    caps.numGPUs = 1;
    caps.gpu[0].vendorId = caps.vendorId;
    caps.gpu[0].deviceId = caps.deviceId;
    ResizeDebugText();
    // Also needed before the very first frame: it places the identity matrix at index 0, which
    // draws without a transform refer to.
    ResetFrame();
    return true;
}

void Context::Shutdown()
{
    // Destroys still queued run first; then everything still alive goes with the device.
    RunDestroys();
    if (device)
        device->Shutdown(*this);
    device.reset();
    callback = nullptr;
    defaultCallback.reset();
}

// The size a view renders to. An invalid handle stands for the main output and gives the context's
// own size; a frame buffer that has been destroyed in the meantime falls back to the same size
// instead of reading a cleared record.
void Context::TargetSize(uint16_t frameBuffer, uint16_t& outWidth, uint16_t& outHeight) const
{
    if (frameBuffer != kInvalidHandle && frameBufferHandles.IsAlive(frameBuffer))
    {
        outWidth = frameBuffers[frameBuffer].width;
        outHeight = frameBuffers[frameBuffer].height;
        return;
    }
    outWidth = width;
    outHeight = height;
}

// A cell is 8 by 16 pixels times the text scale, so 1280x720 at scale 1 gives 160 columns and 45
// rows, and at scale 2 it gives 80 by 22. There is at least one cell. If the cell count stays the
// same the text is kept; otherwise the grid is rebuilt empty, and text printed before the resize
// is gone.
void Context::ResizeDebugText()
{
    const uint16_t cols = uint16_t(std::max(1, width / (8 * debugTextScale)));
    const uint16_t rows = uint16_t(std::max(1, height / (16 * debugTextScale)));
    if (cols == debugText.cols && rows == debugText.rows)
        return;
    debugText.cols = cols;
    debugText.rows = rows;
    debugText.chars.assign(size_t(cols) * rows, 0);
    debugText.attrs.assign(size_t(cols) * rows, 0);
    debugText.anyText = false;
}

namespace
{
// Writes one line into a row of the grid, cut at its width; white on dark blue.
void PutLine(DebugTextGrid& grid, uint16_t row, const char* text)
{
    // Rows past the grid are dropped quietly, so PrepareDebugText can keep counting rows up
    // without checking how many fit.
    if (row >= grid.rows)
        return;
    const size_t begin = size_t(row) * grid.cols;
    for (uint16_t col = 0; col < grid.cols; ++col)
    {
        // Once the text has ended the pointer stays on the terminator and the rest of the row is
        // filled with blanks. The whole row is thus overwritten, and no user text shows through
        // behind a shorter line.
        const char c = *text ? *text++ : ' ';
        grid.chars[begin + col] = uint8_t(c);
        grid.attrs[begin + col] = 0x1f;
    }
    grid.anyText = true;
}
} // namespace

// Composes what the device shows this frame in shownText and leaves debugText, the user's grid,
// untouched, so statistics never get mixed into it. It has to run after SortFrame, whose view
// ranges the profiler lines read, and before FrameEnd clears the draw counters that the statistics
// lines print.
void Context::PrepareDebugText()
{
    const bool text = (debugFlags & GFX_DEBUG_TEXT) && debugText.anyText;
    const bool showStats = (debugFlags & GFX_DEBUG_STATS) != 0;
    const bool profiler = (debugFlags & GFX_DEBUG_PROFILER) != 0;
    textShown = text || showStats || profiler;
    if (!textShown)
        return;
    // Same-sized vectors: the copy reuses the storage of the previous frame.
    shownText.cols = debugText.cols;
    shownText.rows = debugText.rows;
    shownText.chars = debugText.chars;
    shownText.attrs = debugText.attrs;
    shownText.anyText = text;
    // The user's grid may carry attributes set by dbgTextClear even when no text was printed, or
    // text display may be switched off. In both cases the copy is blanked, so just the statistics
    // or profiler rows appear.
    if (!text)
    {
        std::fill(shownText.chars.begin(), shownText.chars.end(), 0);
        std::fill(shownText.attrs.begin(), shownText.attrs.end(), 0);
    }
    char line[256];
    uint16_t row = 0;
    if (showStats)
    {
        // These times, like the draw and blit counts below, still belong to the previous frame,
        // because the current one has not been submitted yet. The transient sizes are already
        // those of the current frame. Times are kept in nanoseconds, hence the division by 1.0e6
        // to get milliseconds.
        const double cpuMs = double(stats.cpuTimeEnd - stats.cpuTimeBegin) / 1.0e6;
        const double frameMs = double(stats.cpuTimeFrame) / 1.0e6;
        snprintf(line, sizeof(line), "gfx %s | frame %u | %ux%u | frame %.2f ms | submit %.2f ms",
                 kRendererNames[caps.rendererType < RendererType::Count ? caps.rendererType : RendererType::Count], frameNumber + 1,
                 width, height, frameMs, cpuMs);
        PutLine(shownText, row++, line);
        snprintf(line, sizeof(line), "draws %u | blits %u | transient vb %u ib %u bytes", stats.numDraw, stats.numBlit,
                 frame.transientVbUsed, frame.transientIbUsed);
        PutLine(shownText, row++, line);
        snprintf(line, sizeof(line), "textures %u | frame buffers %u | programs %u | uniforms %u | buffers %u", textureHandles.Count(),
                 frameBufferHandles.Count(), programHandles.Count(), uniformHandles.Count(),
                 vertexBufferHandles.Count() + indexBufferHandles.Count() + dynamicVertexBufferHandles.Count() +
                     dynamicIndexBufferHandles.Count());
        PutLine(shownText, row++, line);
    }
    if (profiler)
    {
        for (uint32_t v = 0; v < kMaxViews; ++v)
        {
            // SortFrame leaves begin and end equal for a view without draws. Such a view is
            // skipped unless it was touched, so views that were activated without a draw are
            // listed with a count of 0.
            const uint32_t draws = frame.viewEnd[v] - frame.viewBegin[v];
            if (draws == 0 && !frame.touched[v])
                continue;
            snprintf(line, sizeof(line), "view %3u %-32s draws %u", v, views[v].name.c_str(), draws);
            PutLine(shownText, row++, line);
        }
    }
}

void Context::OpenViewScope(uint16_t view)
{
    // Profiler callbacks are sent just when init.profile was set. CloseViewScope uses the same
    // condition, so begin and end calls stay paired; changing one test requires changing the
    // other.
    if (!init.profile || !callback)
        return;
    const std::string& name = views[view].name;
    if (name.empty())
    {
        // Unnamed views get a name made on the spot. It lives on the stack, so the text is valid
        // only while profilerBegin runs; a callback that wants to keep it must copy it.
        char fallback[16];
        snprintf(fallback, sizeof(fallback), "view %u", view);
        callback->profilerBegin(fallback, 0xff00ff00, __FILE__, uint16_t(__LINE__));
    }
    else
    {
        callback->profilerBegin(name.c_str(), 0xff00ff00, __FILE__, uint16_t(__LINE__));
    }
}

void Context::CloseViewScope()
{
    if (init.profile && callback)
        callback->profilerEnd();
}

// Puts the parts of the pending draw selected by the flags back to their defaults; parts not named
// carry over to the next submit. Uniform commands are not affected, as they are already in the
// frame and wait for the next recorded draw.
void Context::Discard(uint8_t flags)
{
    Draw& d = encoder.draw;
    // Clearing the mask is enough. The entries in encoder.textures keep old contents, but submit
    // visits just the stages whose bit is set.
    if (flags & GFX_DISCARD_BINDINGS)
        encoder.textureMask = 0;
    if (flags & GFX_DISCARD_INDEX_BUFFER)
        d.index = IndexBinding{};
    if (flags & GFX_DISCARD_INSTANCE_DATA)
        d.instance = InstanceBinding{};
    if (flags & GFX_DISCARD_STATE)
    {
        d.state = GFX_STATE_DEFAULT;
        d.rgba = 0;
        // UINT16_MAX is the index that means "no scissor"; setScissor keeps real indices below it.
        d.scissor = UINT16_MAX;
    }
    if (flags & GFX_DISCARD_TRANSFORM)
    {
        // Index 0 is the identity matrix that ResetFrame puts at the front of each frame, so a
        // draw without a transform needs no special case.
        d.matrix = 0;
        d.numMatrices = 1;
    }
    if (flags & GFX_DISCARD_VERTEX_STREAMS)
    {
        d.streamMask = 0;
        for (StreamBinding& s : d.streams)
            s = StreamBinding{};
    }
}

// Empties the frame for new recording. The vectors are cleared, not released, so a frame of
// similar size records without new allocations. Views, the debug text and resources are left
// alone: they persist from frame to frame. Everything the device reads from the frame must have
// been used by now, and FrameEnd therefore calls this last.
void Context::ResetFrame()
{
    frame.draws.clear();
    frame.matrices.clear();
    float identity[16];
    MtxIdentity(identity);
    // Has to be the first matrix pushed. setTransform counts the matrices already present, so its
    // indices start at 1 and 0 stays reserved for identity.
    frame.matrices.insert(frame.matrices.end(), identity, identity + 16);
    frame.uniformCmds.clear();
    frame.uniformData.clear();
    frame.viewUniforms.clear();
    frame.bindings.clear();
    frame.scissors.clear();
    frame.blits.clear();
    frame.reads.clear();
    // Only the counter is reset and the entries stay in the vector, so requestScreenShot can reuse
    // their path strings.
    frame.numScreenShots = 0;
    std::memset(frame.touched, 0, sizeof(frame.touched));
    frame.transientVbUsed = 0;
    frame.transientIbUsed = 0;
    frame.instanceUsed = 0;
    frame.capture = false;
    // Transient vertex buffers hold a layout reference until the end of the frame, because the
    // draws recorded with them refer to the layout. The references are given back here, after the
    // replay.
    for (uint16_t layout : frameLayoutRefs)
        ReleaseLayout(layout);
    frameLayoutRefs.clear();
    encoder = Encoder{};
    // Both warning flags are re-armed for each frame, so a lasting problem is reported once per
    // frame and not once per call.
    transientWarned = false;
    viewRangeWarned = false;
}

// Empties the begin/end ranges of every view unless they are empty already: most frames have
// none of a kind (an empty frame has none at all), and the ranges are cleared once, not every frame.
static void ClearViewRanges(uint32_t* begin, uint32_t* end, bool& rangesClear)
{
    if (rangesClear)
        return;
    std::fill_n(begin, kMaxViews, 0u);
    std::fill_n(end, kMaxViews, 0u);
    rangesClear = true;
}

// Groups records by view with a counting sort (stable), filling begin/end ranges per view.
template <typename T>
static void GroupByView(std::vector<T>& items, std::vector<T>& temp, uint32_t* begin, uint32_t* end, bool& rangesClear)
{
    if (items.empty())
    {
        ClearViewRanges(begin, end, rangesClear);
        return;
    }
    rangesClear = false;
    // Example with items of views 2, 0, 2: the counts are 1 for view 0 and 2 for view 2, which
    // gives begin values 0, 1, 1. The records land in the order 0, 2, 2, and view 2 covers the
    // range 1 to 3. Items must carry a view below kMaxViews; the public calls check that before
    // they record.
    uint32_t counts[kMaxViews] = {};
    for (const T& item : items)
        ++counts[item.view];
    uint32_t offset = 0;
    for (uint32_t v = 0; v < kMaxViews; ++v)
    {
        begin[v] = offset;
        offset += counts[v];
        // The end value starts at begin and serves as the write position in the copy loop below.
        // When that loop is done it has advanced by the number of items in the view and is the
        // true end of the range.
        end[v] = begin[v];
    }
    temp.resize(items.size());
    // Walking the items front to back keeps the order of calls within a view. That order matters:
    // later view uniforms override earlier ones, and blits of a view may build on each other.
    for (const T& item : items)
        temp[end[item.view]++] = item;
    // Swapping keeps both allocations alive, so the two vectors take turns as source and target
    // from frame to frame.
    items.swap(temp);
}

// Gives each draw a 64-bit key and sorts the keys along with an index array. The draws themselves
// stay in submission order, and the replay goes through sortOrder. Afterwards the draws, view
// uniforms and blits all have a begin/end range per view.
void Context::SortFrame()
{
    const uint32_t count = uint32_t(frame.draws.size());
    frame.sortKeys.resize(count);
    frame.sortKeysTemp.resize(count);
    frame.sortOrder.resize(count);
    frame.sortOrderTemp.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Draw& d = frame.draws[i];
        // The view takes the top byte, so it outranks everything else, and views are limited to
        // 256. Depth sits below it starting at bit 24: view 3 with depth 5 gives
        // 0x0300000005000000.
        uint64_t key = uint64_t(d.view) << 56;
        // The mode is read at the end of the frame, so the last setViewMode before frame() counts
        // for all draws of that view. A sequential view adds nothing to the key: its draws have
        // equal keys, and their order rests on the sort leaving equal keys as they are. Descending
        // depth uses the complement, so a larger depth gives a smaller key. Other modes sort by
        // ascending depth.
        switch (views[d.view].mode)
        {
        case ViewMode::Sequential: break;
        case ViewMode::DepthDescending: key |= uint64_t(~d.depth) << 24; break;
        default: key |= uint64_t(d.depth) << 24; break;
        }
        frame.sortKeys[i] = key;
        frame.sortOrder[i] = i;
    }
    // An empty frame (a headless one, say) has nothing to order.
    if (count > 1)
        radixSort(frame.sortKeys.data(), frame.sortKeysTemp.data(), frame.sortOrder.data(), frame.sortOrderTemp.data(), count);
    // Views without draws need an empty range, and the loop below writes ranges just for views
    // that occur in the keys. Old ranges therefore have to go first, and the flag must be lowered
    // once new ones are written, or the next frame would not clear them.
    ClearViewRanges(frame.viewBegin, frame.viewEnd, frame.drawRangesClear);
    if (count > 0)
        frame.drawRangesClear = false;
    uint32_t i = 0;
    // The keys are sorted, so the draws of one view lie side by side. Each pass takes one run of
    // equal top bytes and records it as that view's range.
    while (i < count)
    {
        const uint16_t view = uint16_t(frame.sortKeys[i] >> 56);
        frame.viewBegin[view] = i;
        while (i < count && uint16_t(frame.sortKeys[i] >> 56) == view)
            ++i;
        frame.viewEnd[view] = i;
    }
    GroupByView(frame.viewUniforms, viewUniformsTemp, frame.viewUniformBegin, frame.viewUniformEnd, frame.viewUniformRangesClear);
    GroupByView(frame.blits, blitsTemp, frame.blitBegin, frame.blitEnd, frame.blitRangesClear);
}

// Runs a recorded frame to its end. The order is binding: sorting first, since text and replay
// read the ranges; then the replay; then the destroys; and the reset last, as it wipes the data
// the steps before it use.
uint32_t Context::FrameEnd(bool capture)
{
    const int64_t begin = NowNs();
    frame.capture = capture;
    SortFrame();
    PrepareDebugText();
    // Cleared after PrepareDebugText, which has just printed the previous frame's numbers, and
    // before Submit, so the counts for the new frame start at zero.
    stats.numDraw = 0;
    stats.numBlit = 0;
    for (uint32_t& prims : stats.numPrims)
        prims = 0;
    device->Submit(*this, frame);
    // Destroys wait until the replay is over. Draws recorded earlier in the frame may refer to a
    // resource the caller destroyed later in the same frame, and that resource has to exist until
    // they have been replayed.
    RunDestroys();
    ++frameNumber;
    const int64_t end = NowNs();
    stats.cpuTimeBegin = begin;
    stats.cpuTimeEnd = end;
    // Time from the end of one frame to the end of the next, which includes the work of the
    // application. The first frame has no predecessor and reports its own duration instead.
    stats.cpuTimeFrame = lastFrameEnd != 0 ? end - lastFrameEnd : end - begin;
    lastFrameEnd = end;
    // Must be copied before ResetFrame sets the usage back to zero.
    stats.transientVbUsed = int32_t(frame.transientVbUsed);
    stats.transientIbUsed = int32_t(frame.transientIbUsed);
    stats.gpuFrameNum = frameNumber;
    ResetFrame();
    // The same number readTexture promised for reads requested during this frame, since
    // frameNumber has been raised by one in between.
    return frameNumber;
}

void Context::RunDestroys()
{
    // Destroying a frame buffer or program may queue more destroys; run until none are left.
    size_t next = 0;
    while (next < frame.destroys.size())
    {
        // Copied by value, as the vector may grow and move its elements while the command is being
        // carried out. The index, unlike an iterator, survives such growth too.
        const DestroyCmd cmd = frame.destroys[next++];
        DestroyNow(cmd.kind, cmd.idx);
    }
    frame.destroys.clear();
}

void Context::QueueDestroy(DestroyCmd::Kind kind, uint16_t idx)
{
    // Queues the destroy for the end of the frame. The handle stays alive until then, so it can
    // still be used by draws and its index cannot be given to a new object. Kinds with a reference
    // count may be queued several times and get no flag; DestroyHandle counts those requests in
    // pendingRelease.
    frame.destroys.push_back(DestroyCmd{kind, idx});
    if (kind != DestroyCmd::Uniform && kind != DestroyCmd::VertexLayout)
        destroyPending[kind][idx] = 1;
}

// Carries out one destroy. Uniforms and layouts merely lose one reference and may live on; the
// other kinds are taken down here in a fixed order: the device's object, then references to other
// resources, then the record, and the handle last.
void Context::DestroyNow(DestroyCmd::Kind kind, uint16_t idx)
{
    switch (kind)
    {
    case DestroyCmd::Uniform:
        // The request is settled now, so it no longer counts against the limit that DestroyHandle
        // checks. This comes before the release because the release may clear the whole record.
        if (uniforms[idx].pendingRelease > 0)
            --uniforms[idx].pendingRelease;
        ReleaseUniform(idx);
        return;
    case DestroyCmd::VertexLayout:
        if (layouts[idx].pendingRelease > 0)
            --layouts[idx].pendingRelease;
        ReleaseLayout(idx);
        return;
    default: break;
    }
    // The object may already be gone, so a command for a dead handle is ignored instead of freeing
    // something twice.
    if (!IsLive(kind, idx))
        return;
    destroyPending[kind][idx] = 0;
    // Called while the record is still intact and the handle alive, so the device can look up what
    // it needs about the object.
    if (device)
        device->Destroy(*this, kind, idx);
    switch (kind)
    {
    case DestroyCmd::Shader:
        // Gives back the references taken when the shader was created. A uniform that a program or
        // the application still holds survives this.
        for (uint16_t u : shaders[idx].uniforms)
            ReleaseUniform(u);
        shaders[idx] = ShaderRec{};
        break;
    case DestroyCmd::Program:
    {
        ProgramRec& rec = programs[idx];
        for (uint16_t u : rec.uniforms)
            ReleaseUniform(u);
        rec = ProgramRec{};
        break;
    }
    case DestroyCmd::VertexBuffer:
        // The buffer has held a reference to its layout since creation. Dropping it here may free
        // the layout when this was the last user.
        ReleaseLayout(vertexBuffers[idx].layout);
        vertexBuffers[idx] = VertexBufferRec{};
        break;
    case DestroyCmd::IndexBuffer: indexBuffers[idx] = IndexBufferRec{}; break;
    case DestroyCmd::DynamicVertexBuffer:
        ReleaseLayout(dynamicVertexBuffers[idx].layout);
        dynamicVertexBuffers[idx] = DynamicVertexBufferRec{};
        break;
    case DestroyCmd::DynamicIndexBuffer: dynamicIndexBuffers[idx] = DynamicIndexBufferRec{}; break;
    case DestroyCmd::Texture: textures[idx] = TextureRec{}; break;
    case DestroyCmd::FrameBuffer:
    {
        FrameBufferRec& rec = frameBuffers[idx];
        if (rec.destroyTextures)
        {
            for (uint8_t i = 0; i < rec.num; ++i)
            {
                const uint16_t tex = rec.attachments[i].handle.idx;
                // A texture that has a destroy command of its own is left to that command. The
                // others are destroyed directly, not queued, so they are gone before the frame
                // buffer's record is cleared. The list of attachments must be read before that
                // clearing.
                if (textureHandles.IsAlive(tex) && !destroyPending[DestroyCmd::Texture][tex])
                    DestroyNow(DestroyCmd::Texture, tex);
            }
        }
        rec = FrameBufferRec{};
        break;
    }
    default: break;
    }
    // Last on purpose: as soon as the index is free it can be given out again, and the record must
    // be empty by then.
    Pool(kind).Free(idx);
}

// Whether two layouts describe the same vertex (a hash match alone could be a collision).
static bool SameLayout(const VertexLayout& a, const VertexLayout& b)
{
    if (a.getStride() != b.getStride())
        return false;
    for (uint32_t attr = 0; attr < Attrib::Count; ++attr)
    {
        uint8_t numA, numB;
        AttribType::Enum typeA, typeB;
        bool normA, normB, intA, intB;
        a.decode(Attrib::Enum(attr), numA, typeA, normA, intA);
        b.decode(Attrib::Enum(attr), numB, typeB, normB, intB);
        // A component count of 0 means the attribute is absent. If it is absent in both layouts
        // the other decoded values do not matter and are not compared; if present, type, flags and
        // offset have to agree as well.
        if (numA != numB || (numA != 0 && (typeA != typeB || normA != normB || intA != intB ||
                                           a.getOffset(Attrib::Enum(attr)) != b.getOffset(Attrib::Enum(attr)))))
            return false;
    }
    return true;
}

// Gives equal layouts one shared handle. Each successful call adds a reference that must be paired
// with a ReleaseLayout: buffers do so when destroyed, transient buffers at the end of the frame,
// and layouts created by the application through destroy.
uint16_t Context::FindOrCreateLayout(const VertexLayout& inLayout)
{
    VertexLayout layout = inLayout;
    // A hash of 0 is taken as a sign that the layout has not been finished yet. end() is called on
    // the local copy, as the caller's layout is const.
    if (layout.getHash() == 0)
        layout.end();
    auto it = layoutByHash.find(layout.getHash());
    if (it != layoutByHash.end() && layoutHandles.IsAlive(it->second) && SameLayout(layouts[it->second].layout, layout))
    {
        ++layouts[it->second].refCount;
        return it->second;
    }
    const uint16_t idx = layoutHandles.Alloc();
    if (idx == kInvalidHandle)
    {
        Log(LogLevel::Error, "createVertexLayout: out of vertex layout handles");
        return kInvalidHandle;
    }
    layouts[idx].layout = layout;
    layouts[idx].refCount = 1;
    layouts[idx].pendingRelease = 0;
    // A layout that lost out on a collision is not in the map, so it is not found again: asking
    // for it once more produces another handle. Sharing is lost in that case, but the contents are
    // correct.
    layoutByHash.emplace(layout.getHash(), idx); // on a hash collision the first layout keeps the entry
    return idx;
}

// Drops one reference and frees the layout with the last one. Handles that are not alive are
// ignored, so the failure paths of the buffer functions can pass on whatever FindOrCreateLayout
// returned.
void Context::ReleaseLayout(uint16_t idx)
{
    if (!layoutHandles.IsAlive(idx))
        return;
    LayoutRec& rec = layouts[idx];
    if (rec.refCount > 1)
    {
        --rec.refCount;
        return;
    }
    auto it = layoutByHash.find(rec.layout.getHash());
    // The entry may belong to another layout with the same hash, so it is removed only if it
    // points to this one.
    if (it != layoutByHash.end() && it->second == idx)
        layoutByHash.erase(it);
    rec = LayoutRec{};
    layoutHandles.Free(idx);
}

// Uniforms are shared by name: a second request for a known name returns the same handle with one
// more reference. That is how a uniform created by the application and one listed in a shader
// become the same object. The type has to match, the frequency of the first creation stays, and
// the array size can grow but not shrink.
UniformHandle Context::CreateUniform(const char* name, UniformFreq::Enum freq, UniformType::Enum type, uint16_t num)
{
    if (!name || !*name)
    {
        Log(LogLevel::Error, "createUniform: empty name");
        return {};
    }
    if (type >= UniformType::Count || type == UniformType::End)
    {
        Log(LogLevel::Error, "createUniform \"%s\": bad type %d", name, int(type));
        return {};
    }
    if (IsPredefinedUniformName(name))
    {
        Log(LogLevel::Error, "createUniform \"%s\": the name is reserved for a built-in uniform", name);
        return {};
    }
    num = std::max<uint16_t>(1, num);
    auto it = uniformByName.find(name);
    if (it != uniformByName.end())
    {
        UniformRec& rec = uniforms[it->second];
        if (rec.type != type)
        {
            Log(LogLevel::Error, "createUniform \"%s\": already exists with another type", name);
            return {};
        }
        ++rec.refCount;
        if (num > rec.num)
        {
            // A larger request enlarges the existing array; resize keeps the old values and adds
            // zeros. A Vec4 uniform going from 4 to 8 elements grows from 16 to 32 floats. The
            // device is told again under the same handle, so its CreateUniform must cope with a
            // handle it already knows.
            rec.num = num;
            rec.frameValue.resize(size_t(num) * UniformFloats(type), 0.0f);
            if (device)
                device->CreateUniform(*this, it->second);
        }
        return UniformHandle{it->second};
    }
    const uint16_t idx = uniformHandles.Alloc();
    if (idx == kInvalidHandle)
    {
        Log(LogLevel::Error, "createUniform \"%s\": out of uniform handles", name);
        return {};
    }
    UniformRec& rec = uniforms[idx];
    rec = UniformRec{};
    rec.name = name;
    rec.type = type;
    // A frequency outside the enum is replaced by Draw instead of failing the call.
    rec.freq = freq < UniformFreq::Count ? freq : UniformFreq::Draw;
    rec.num = num;
    rec.refCount = 1;
    rec.frameValue.assign(size_t(num) * UniformFloats(type), 0.0f);
    uniformByName.emplace(rec.name, idx);
    if (device)
        device->CreateUniform(*this, idx);
    return UniformHandle{idx};
}

// Counterpart of CreateUniform and of the references programs take. The last release tells the
// device first, then removes the name from the map while the record still holds it, and clears the
// record after that. The name can then be used again with a different type.
void Context::ReleaseUniform(uint16_t idx)
{
    if (!uniformHandles.IsAlive(idx))
        return;
    UniformRec& rec = uniforms[idx];
    if (rec.refCount > 1)
    {
        --rec.refCount;
        return;
    }
    if (device)
        device->Destroy(*this, DestroyCmd::Uniform, idx);
    uniformByName.erase(rec.name);
    rec = UniformRec{};
    uniformHandles.Free(idx);
}

} // namespace gfx::detail

// =================================================================================================
// Public API

namespace gfx
{
using namespace detail;

namespace
{
// Returned by getCaps and getStats without a context, so callers always get a pointer they can
// read.
const Caps s_noCaps{};
const Stats s_noStats{};


// Makes the block behind alloc, copy and makeRef. With copyData the bytes belong to the block and
// are freed by the lambda; without it the block refers to the caller's memory, and release, which
// may be null, tells the caller when that memory is no longer needed. Release finishes both sorts
// in the same way.
const Memory* NewMemory(uint32_t size, const void* source, bool copyData, ReleaseFn release, void* userData)
{
    MemoryBlock* block = new MemoryBlock();
    block->size = size;
    if (copyData)
    {
        // At least one byte is allocated, so data is a real address for size 0 too. Without a
        // source, as in alloc, the contents are uninitialized until the caller writes them.
        block->data = new uint8_t[size > 0 ? size : 1];
        block->owned = true;
        if (source && size > 0)
            std::memcpy(block->data, source, size);
        block->release = [](void* ptr, void*) { delete[] static_cast<uint8_t*>(ptr); };
    }
    else
    {
        block->data = const_cast<uint8_t*>(static_cast<const uint8_t*>(source));
        block->release = release;
        block->userData = userData;
    }
    return block;
}

// Samples a render-target texture asks for, and the flags with that count clamped to the device.
uint64_t ClampMsaa(uint64_t flags, uint8_t maxSamples, uint8_t& outSamples)
{
    // The field holds log2(samples) + 1: 1 is a plain render target, 2 means 2 samples, 3 means 4
    // and so on. With field 4 and a device limit of 4, the 8 samples are halved to 4 and the field
    // is rebuilt as 3. Flags whose field is 0 or 1 pass through unchanged with one sample.
    const uint64_t field = (flags & GFX_TEXTURE_RT_MSAA_MASK) >> GFX_TEXTURE_RT_MSAA_SHIFT;
    outSamples = 1;
    if (field <= 1)
        return flags;
    uint32_t samples = 1u << (field - 1);
    while (samples > maxSamples && samples > 1)
        samples >>= 1;
    uint64_t newField = 1;
    for (uint32_t s = samples; s > 1; s >>= 1)
        ++newField;
    outSamples = uint8_t(samples);
    return (flags & ~GFX_TEXTURE_RT_MSAA_MASK) | (newField << GFX_TEXTURE_RT_MSAA_SHIFT);
}

// Shared path of the three public create calls; what is the caller's name for log lines. It
// consumes mem on all paths. Checks come before the handle is allocated, so an early failure has
// nothing to undo but the memory.
TextureHandle CreateTexture(uint16_t width, uint16_t height, uint16_t depth, bool cube, bool hasMips, uint16_t numLayers,
                            TextureFormat::Enum format, uint64_t flags, const Memory* mem, uint8_t skipMips, const char* what)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
    {
        Log(LogLevel::Error, "%s: the device is not initialized", what);
        Release(mem);
        return {};
    }
    numLayers = std::max<uint16_t>(1, numLayers);
    depth = std::max<uint16_t>(1, depth);
    if (width == 0 || height == 0 || format >= TextureFormat::Count || format == TextureFormat::Unknown || format == TextureFormat::UnknownDepth)
    {
        Log(LogLevel::Error, "%s: bad size %ux%u or format %d", what, width, height, int(format));
        Release(mem);
        return {};
    }
    const uint32_t maxSize = ctx->caps.limits.maxTextureSize;
    if (width > maxSize || height > maxSize || depth > maxSize)
    {
        Log(LogLevel::Error, "%s: %ux%ux%u is larger than the device's %u", what, width, height, depth, maxSize);
        Release(mem);
        return {};
    }
    if (!isTextureValid(depth, cube, numLayers, format, flags))
    {
        Log(LogLevel::Error, "%s: format %s with flags 0x%llx is not supported", what, getName(format), (unsigned long long)flags);
        Release(mem);
        return {};
    }
    TextureInfo info;
    calcTextureSize(info, width, height, depth, cube, hasMips, numLayers, format);
    // Checked against the complete texture, before mips are skipped: the caller supplies data for
    // all mips even if some are not to be used. More data than needed is accepted. A null mem is
    // fine and creates the texture without contents.
    if (mem && mem->size < info.storageSize)
    {
        Log(LogLevel::Error, "%s: %u bytes of data for a texture that needs %u", what, mem->size, info.storageSize);
        Release(mem);
        return {};
    }

    // Skipping mips: the texture starts at mip s; the data of each layer drops its first s mips.
    const uint8_t skip = std::min<uint8_t>(skipMips, uint8_t(info.numMips - 1));
    const Memory* data = mem;
    if (skip > 0)
    {
        const uint32_t sides = cube ? 6 : 1;
        uint32_t skipped = 0, kept = 0;
        for (uint8_t m = 0; m < info.numMips; ++m)
        {
            // The parentheses of std::max force a comparison of ints, as a shifted uint16_t is
            // promoted to int. Sizes stop at 1 instead of reaching 0 for the long side's last
            // mips.
            const uint32_t size = MipSize(format, std::max(1, width >> m), std::max(1, height >> m), std::max(1, depth >> m));
            (m < skip ? skipped : kept) += size;
        }
        if (mem)
        {
            const Memory* compact = NewMemory(kept * sides * numLayers, nullptr, true, nullptr, nullptr);
            uint8_t* out = compact->data;
            const uint8_t* in = mem->data;
            // The data is laid out part by part, one part per layer and side, each with its full
            // mip chain from large to small. For each part the leading mips are stepped over and
            // the rest is copied in one piece. Example: with skipped = 20 and kept = 12, part 1 is
            // read from byte 32 + 20 = 52 and written at byte 12.
            for (uint32_t part = 0; part < sides * numLayers; ++part)
            {
                in += skipped;
                std::memcpy(out, in, kept);
                in += kept;
                out += kept;
            }
            // The compact copy takes the place of the caller's block, and from here on data is the
            // one pointer to release.
            Release(mem);
            data = compact;
        }
        width = uint16_t(std::max(1, width >> skip));
        height = uint16_t(std::max(1, height >> skip));
        depth = uint16_t(std::max(1, depth >> skip));
    }

    const uint16_t idx = ctx->textureHandles.Alloc();
    if (idx == kInvalidHandle)
    {
        Log(LogLevel::Error, "%s: out of texture handles", what);
        Release(data);
        return {};
    }
    TextureRec& rec = RecordFor(ctx->textures, idx);
    rec = TextureRec{};
    rec.width = width;
    rec.height = height;
    rec.depth = depth;
    rec.numLayers = numLayers;
    // The size, depth and mip count in the record describe the texture as created, after skipping.
    // Later checks in updates, blits and attachments count mips from this new top level.
    rec.numMips = uint8_t(info.numMips - skip);
    rec.cubeMap = cube;
    rec.is3D = depth > 1;
    rec.format = format;
    rec.flags = ClampMsaa(flags, ctx->maxSamples, rec.samples);
    if ((rec.flags & GFX_TEXTURE_RT_MSAA_MASK) == 0)
        rec.samples = 1;
    if (!ctx->device->CreateTexture(*ctx, idx, data, 0))
    {
        // Undoes the record and the handle before reporting, so a callback that looks at the
        // context finds no half-made texture.
        ctx->textures[idx] = TextureRec{};
        ctx->textureHandles.Free(idx);
        Release(data);
        ctx->callback->fatal(__FILE__, uint16_t(__LINE__), Fatal::UnableToCreateTexture, "unable to create texture");
        return {};
    }
    Release(data);
    return TextureHandle{idx};
}

// Checks a box against one mip of the texture. The coordinates come in as 32-bit values widened
// from 16 bits, so the sums cannot wrap. Empty boxes are refused, which also protects the row
// calculation in UpdateTexture from multiplying out to zero rows.
bool ValidUpdateRect(const TextureRec& rec, uint8_t mip, uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t h, uint32_t d)
{
    if (mip >= rec.numMips || w == 0 || h == 0 || d == 0)
        return false;
    const uint32_t mw = std::max(1, rec.width >> mip);
    const uint32_t mh = std::max(1, rec.height >> mip);
    const uint32_t md = std::max(1, rec.depth >> mip);
    uint32_t bw, bh;
    MipExtent(rec.format, mw, mh, 0, bw, bh);
    return x + w <= bw && y + h <= bh && z + d <= md;
}

uint32_t RowBytes(TextureFormat::Enum format, uint32_t width)
{
    const FormatInfo& info = GetFormatInfo(format);
    // Rounds up to whole blocks, since compressed formats store nothing smaller: a width of 5 with
    // 4-pixel blocks takes 2 blocks. For formats with a block width of 1 this is simply width
    // times the block size.
    const uint32_t blocks = (width + info.blockWidth - 1) / info.blockWidth;
    return blocks * info.blockSize;
}

// Shared path of the texture updates. It verifies handle, region and amount of data in that order,
// passes the data to the device, and releases the memory in each case, so the caller does not have
// to look at the outcome.
void UpdateTexture(TextureHandle handle, uint16_t layer, uint8_t side, uint8_t mip, uint16_t x, uint16_t y, uint16_t z,
                   uint16_t width, uint16_t height, uint16_t depth, const Memory* mem, uint16_t pitch, const char* what)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !mem || !ctx->textureHandles.IsAlive(handle.idx))
    {
        Log(LogLevel::Error, "%s: invalid texture or data", what);
        Release(mem);
        return;
    }
    const TextureRec& rec = ctx->textures[handle.idx];
    if (layer >= rec.numLayers || side >= (rec.cubeMap ? 6 : 1) || !ValidUpdateRect(rec, mip, x, y, z, width, height, depth))
    {
        Log(LogLevel::Error, "%s: region outside texture \"%s\"", what, rec.name.c_str());
        Release(mem);
        return;
    }
    const FormatInfo& info = GetFormatInfo(rec.format);
    const uint32_t rowBytes = RowBytes(rec.format, width);
    const uint32_t rows = (uint32_t(height) + info.blockHeight - 1) / info.blockHeight;
    // UINT16_MAX stands for tightly packed rows. A given pitch is in bytes per row of blocks and
    // may be larger than needed, but not smaller.
    const uint32_t srcPitch = pitch == UINT16_MAX ? rowBytes : pitch;
    // The last row needs no padding after it, so the pitch is counted for one row fewer. Ten rows
    // of 128 bytes with a pitch of 256 need 256 * 9 + 128 = 2432 bytes. Computed in 64 bits,
    // because pitch times rows times depth can exceed 32 bits.
    const uint64_t needed = uint64_t(srcPitch) * (rows * uint64_t(depth) - 1) + rowBytes;
    if (srcPitch < rowBytes || mem->size < needed)
    {
        Log(LogLevel::Error, "%s: %u bytes of data for a region that needs %llu", what, mem->size, (unsigned long long)needed);
        Release(mem);
        return;
    }
    ctx->device->UpdateTexture(*ctx, handle.idx, layer, side, mip, x, y, z, width, height, depth, mem, srcPitch);
    Release(mem);
}

// Final step of the setVertexBuffer overloads: writes one stream of the pending draw. The buffer's
// extent is given in bytes and turned into vertices with the layout's stride, and the range asked
// for is cut to what exists. An invalid buffer or a dead layout unbinds the stream.
void SetVertexStream(uint8_t stream, BufferKind kind, uint16_t handle, uint16_t layout, uint32_t baseBytes, uint32_t totalBytes,
                     uint32_t startVertex, uint32_t numVertices)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    if (stream >= kMaxStreams)
    {
        Log(LogLevel::Error, "setVertexBuffer: stream %u out of range", stream);
        return;
    }
    Draw& d = ctx->encoder.draw;
    if (handle == kInvalidHandle || !ctx->layoutHandles.IsAlive(layout))
    {
        d.streamMask = uint8_t(d.streamMask & ~(1u << stream));
        d.streams[stream] = StreamBinding{};
        return;
    }
    // The lower limit of 1 prevents a division by zero for a layout without a stride.
    const uint32_t stride = std::max<uint32_t>(1, ctx->layouts[layout].layout.getStride());
    const uint32_t total = totalBytes / stride;
    // Clamping the start first makes the subtraction below unable to wrap. With 100 bytes and a
    // stride of 12 there are 8 vertices; starting at 6 and asking for UINT32_MAX gives 2 vertices
    // at byte 72 past the base.
    startVertex = std::min(startVertex, total);
    StreamBinding& s = d.streams[stream];
    s.handle = handle;
    s.kind = kind;
    s.layout = layout;
    s.byteOffset = baseBytes + startVertex * stride;
    s.numVertices = std::min(numVertices, total - startVertex);
    d.streamMask = uint8_t(d.streamMask | (1u << stream));
}

void SetIndex(BufferKind kind, uint16_t handle, bool index32, uint32_t baseBytes, uint32_t totalBytes, uint32_t firstIndex, uint32_t numIndices)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    IndexBinding& ib = ctx->encoder.draw.index;
    if (handle == kInvalidHandle)
    {
        ib = IndexBinding{};
        return;
    }
    // Index width decides both the number of indices in the buffer and the byte offset. As with
    // vertex streams the start is clamped before the count, so a start past the end yields 0
    // indices and not a wrapped number.
    const uint32_t size = index32 ? 4 : 2;
    const uint32_t total = totalBytes / size;
    firstIndex = std::min(firstIndex, total);
    ib.handle = handle;
    ib.kind = kind;
    ib.index32 = index32;
    ib.byteOffset = baseBytes + firstIndex * size;
    ib.numIndices = std::min(numIndices, total - firstIndex);
}

// Unlike the vertex path, the extent arrives as a number of instances, because the callers know it
// or have computed it. A stride of 0 removes the binding, as no instance could be addressed with
// it.
void SetInstance(BufferKind kind, uint16_t handle, uint16_t stride, uint32_t baseBytes, uint32_t totalNum, uint32_t start, uint32_t num)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    InstanceBinding& inst = ctx->encoder.draw.instance;
    if (handle == kInvalidHandle || stride == 0)
    {
        inst = InstanceBinding{};
        return;
    }
    start = std::min(start, totalNum);
    inst.handle = handle;
    inst.kind = kind;
    inst.stride = stride;
    inst.byteOffset = baseBytes + start * stride;
    inst.num = std::min(num, totalNum - start);
}

// Common path of the three uniform setters. Frame values are written into the uniform's record and
// persist until replaced; view and draw values are copied into the frame and referred to by
// offset, not by pointer, since uniformData may move as it grows. A view of -1 marks a draw value.
void StoreUniform(UniformHandle handle, const void* value, uint16_t num, int view, bool frameValue)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !value || num == 0)
        return;
    if (!ctx->uniformHandles.IsAlive(handle.idx))
    {
        Log(LogLevel::Error, "setUniform: invalid uniform handle %u", handle.idx);
        return;
    }
    UniformRec& rec = ctx->uniforms[handle.idx];
    // Samplers carry no value of their own; setTexture links them to a stage.
    if (rec.type == UniformType::Sampler)
        return;
    // UINT16_MAX asks for the full declared size. A larger number is cut to it, which keeps the
    // copy into frameValue within its bounds. The caller's data must cover the resulting element
    // count.
    const uint16_t n = num == UINT16_MAX ? rec.num : std::min(num, rec.num);
    const uint32_t floats = UniformFloats(rec.type) * n;
    if (frameValue)
    {
        std::memcpy(rec.frameValue.data(), value, floats * sizeof(float));
        // Keeps the largest count set so far, so a shorter update changes the first elements and
        // leaves the others in effect. A value above 0 is also what makes BeginFrame pick up the
        // uniform.
        rec.frameNum = std::max(rec.frameNum, n);
        return;
    }
    Frame& f = ctx->frame;
    const uint32_t offset = uint32_t(f.uniformData.size());
    const float* src = static_cast<const float*>(value);
    f.uniformData.insert(f.uniformData.end(), src, src + floats);
    if (view >= 0)
        f.viewUniforms.push_back(ViewUniformCmd{uint16_t(view), handle.idx, n, offset});
    else
        f.uniformCmds.push_back(UniformCmd{handle.idx, n, offset});
}

void SetObjectName(DestroyCmd::Kind kind, uint16_t idx, const char* name, int32_t len)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !ctx->IsLive(kind, idx))
        return;
    std::string text = NameFrom(name, len);
    // Uniforms and vertex layouts have no name to set here and leave through the default case
    // without notifying the device.
    switch (kind)
    {
    case DestroyCmd::Shader: ctx->shaders[idx].name = std::move(text); break;
    case DestroyCmd::Program: ctx->programs[idx].name = std::move(text); break;
    case DestroyCmd::VertexBuffer: ctx->vertexBuffers[idx].name = std::move(text); break;
    case DestroyCmd::IndexBuffer: ctx->indexBuffers[idx].name = std::move(text); break;
    case DestroyCmd::DynamicVertexBuffer: ctx->dynamicVertexBuffers[idx].name = std::move(text); break;
    case DestroyCmd::DynamicIndexBuffer: ctx->dynamicIndexBuffers[idx].name = std::move(text); break;
    case DestroyCmd::Texture: ctx->textures[idx].name = std::move(text); break;
    case DestroyCmd::FrameBuffer: ctx->frameBuffers[idx].name = std::move(text); break;
    default: return;
    }
    ctx->device->SetName(*ctx, kind, idx);
}

// Front end of all destroy overloads. It checks the handle and queues the work; DestroyNow does it
// after the replay. The invalid handle is accepted quietly, so callers can destroy handles that
// were never filled in.
void DestroyHandle(DestroyCmd::Kind kind, uint16_t idx, const char* what)
{
    Context* ctx = s_ctx.get();
    if (!ctx || idx == kInvalidHandle)
        return;
    if (!ctx->IsLive(kind, idx))
    {
        Log(LogLevel::Error, "destroy(%s): handle %u is not alive", what, idx);
        return;
    }
    if (kind == DestroyCmd::Uniform || kind == DestroyCmd::VertexLayout)
    {
        uint32_t& pending = kind == DestroyCmd::Uniform ? ctx->uniforms[idx].pendingRelease : ctx->layouts[idx].pendingRelease;
        const uint32_t refs = kind == DestroyCmd::Uniform ? ctx->uniforms[idx].refCount : ctx->layouts[idx].refCount;
        // Each queued request will take one reference, so there may be no more of them than
        // references. With a count of 2, two destroys within a frame are accepted and a third is
        // reported and dropped.
        if (pending >= refs)
        {
            ReportMisuse(__FILE__, __LINE__, "destroy(%s): handle %u destroyed more often than created", what, idx);
            return;
        }
        ++pending;
        ctx->QueueDestroy(kind, idx);
        return;
    }
    // The handle stays alive until the end of the frame, so the liveness test above cannot notice
    // a second destroy. The flag does.
    if (ctx->destroyPending[kind][idx])
    {
        ReportMisuse(__FILE__, __LINE__, "destroy(%s): handle %u destroyed twice", what, idx);
        return;
    }
    ctx->QueueDestroy(kind, idx);
    if (kind == DestroyCmd::Program)
    {
        const ProgramRec& rec = ctx->programs[idx];
        if (rec.destroyShaders)
        {
            // A program that owns its shaders queues them right behind itself, so it is taken down
            // before them. Shaders that were already destroyed, or are queued by the caller, are
            // left out to avoid a second command.
            for (uint16_t sh : {rec.vsh, rec.fsh})
            {
                if (ctx->shaderHandles.IsAlive(sh) && !ctx->destroyPending[DestroyCmd::Shader][sh])
                    ctx->QueueDestroy(DestroyCmd::Shader, sh);
            }
        }
    }
}
} // namespace

// -------------------------------------------------------------------------------------------------
// Lifetime

bool init(const Init& initDesc)
{
    if (s_ctx)
    {
        Log(LogLevel::Error, "gfx::init: already initialized");
        return false;
    }
    // The context has to be in place before its Init runs, because code reached from there may ask
    // for it through Ctx(). If Init fails it is removed again, and init can be tried anew.
    s_ctx = std::make_unique<Context>();
    if (!s_ctx->Init(initDesc))
    {
        // The device has logged why it could not start.
        s_ctx.reset();
        return false;
    }
    return true;
}

void shutdown()
{
    if (!s_ctx)
        return;
    // Shutdown runs while s_ctx is still set, for the same reason as in init: the device may reach
    // the context through Ctx() while it tears things down.
    s_ctx->Shutdown();
    s_ctx.reset();
}

bool isInitialized() { return s_ctx != nullptr; }

void reset(uint32_t width, uint32_t height, uint32_t flags, TextureFormat::Enum)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    const uint16_t w = uint16_t(std::clamp<uint32_t>(width, 1, 16384));
    const uint16_t h = uint16_t(std::clamp<uint32_t>(height, 1, 16384));
    // Calls with unchanged values cost nothing, so an application may call this each frame. The
    // comparison uses the clamped sizes, which means a height of 0 and a height of 1 count as the
    // same.
    if (w == ctx->width && h == ctx->height && flags == ctx->resetFlags)
        return;
    ctx->width = w;
    ctx->height = h;
    ctx->resetFlags = flags;
    // Done before the device is told, so the device finds the new size and a matching text grid in
    // the context.
    ctx->ResizeDebugText();
    ctx->device->Reset(*ctx);
}

uint32_t frame(bool capture)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return 0;
    return ctx->FrameEnd(capture);
}

RenderFrame::Enum renderFrame(int32_t) { return RenderFrame::NoContext; }

void setDebug(uint32_t debugFlags)
{
    if (s_ctx)
        s_ctx->debugFlags = debugFlags;
}

RendererType::Enum getRendererType() { return s_ctx ? s_ctx->caps.rendererType : RendererType::Noop; }

const char* getRendererName(RendererType::Enum type) { return kRendererNames[type < RendererType::Count ? type : RendererType::Count]; }

const Caps* getCaps() { return s_ctx ? &s_ctx->caps : &s_noCaps; }

const Stats* getStats()
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return &s_noStats;
    // The object counts are taken at the time of the call, while timings and draw counts are those
    // of the last finished frame. The pointer refers to the context's own record: later calls
    // update it in place, and it ends with shutdown.
    Stats& s = ctx->stats;
    s.numDynamicIndexBuffers = uint16_t(ctx->dynamicIndexBufferHandles.Count());
    s.numDynamicVertexBuffers = uint16_t(ctx->dynamicVertexBufferHandles.Count());
    s.numFrameBuffers = uint16_t(ctx->frameBufferHandles.Count());
    s.numIndexBuffers = uint16_t(ctx->indexBufferHandles.Count());
    s.numPrograms = uint16_t(ctx->programHandles.Count());
    s.numShaders = uint16_t(ctx->shaderHandles.Count());
    s.numTextures = uint16_t(ctx->textureHandles.Count());
    s.numUniforms = uint16_t(ctx->uniformHandles.Count());
    s.numVertexBuffers = uint16_t(ctx->vertexBufferHandles.Count());
    s.numVertexLayouts = uint16_t(ctx->layoutHandles.Count());
    s.width = ctx->width;
    s.height = ctx->height;
    s.textWidth = ctx->debugText.cols;
    s.textHeight = ctx->debugText.rows;
    return &s;
}

// -------------------------------------------------------------------------------------------------
// Memory

const Memory* alloc(uint32_t size) { return NewMemory(size, nullptr, true, nullptr, nullptr); }
const Memory* copy(const void* data, uint32_t size) { return NewMemory(size, data, true, nullptr, nullptr); }
// Takes no copy, so the data must stay valid until releaseFn is called. The create and update
// functions here release the block before they return. A null releaseFn means no notice is given.
const Memory* makeRef(const void* data, uint32_t size, ReleaseFn releaseFn, void* userData)
{
    return NewMemory(size, data, false, releaseFn, userData);
}

// -------------------------------------------------------------------------------------------------
// Shaders, programs, uniforms

ShaderHandle createShader(const Memory* mem)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !mem)
    {
        Log(LogLevel::Error, "createShader: %s", ctx ? "no data" : "the device is not initialized");
        Release(mem);
        return {};
    }
    ShaderStage stage;
    std::vector<ShaderUniformDesc> table;
    std::string glsl;
    // Unpacks the binary into a stage, a uniform table and the source text, all held in local
    // objects. That is why the memory can be released right away, before a handle is allocated.
    if (!readShaderBinary(mem->data, mem->size, stage, table, glsl))
    {
        Log(LogLevel::Error, "createShader: the shader binary is damaged or of an unknown version");
        Release(mem);
        return {};
    }
    Release(mem);
    const uint16_t idx = ctx->shaderHandles.Alloc();
    if (idx == kInvalidHandle)
    {
        Log(LogLevel::Error, "createShader: out of shader handles");
        return {};
    }
    ShaderRec& rec = ctx->shaders[idx];
    rec = ShaderRec{};
    rec.stage = stage;
    for (const ShaderUniformDesc& u : table)
    {
        if (IsPredefinedUniformName(u.name))
            continue;
        const UniformHandle h = ctx->CreateUniform(u.name.c_str(), UniformFreq::Draw, u.type, u.num);
        // A uniform that cannot be created, for instance because its name exists with another
        // type, has been logged by CreateUniform. The shader is still built, without that uniform
        // in its list.
        if (!isValid(h))
            continue;
        // A table may list a name twice. CreateUniform has then added a second reference, which is
        // returned at once, so the shader holds exactly one reference per uniform in its list and
        // releases exactly one.
        if (std::find(rec.uniforms.begin(), rec.uniforms.end(), h.idx) != rec.uniforms.end())
        {
            ctx->ReleaseUniform(h.idx);
            continue;
        }
        rec.uniforms.push_back(h.idx);
    }
    if (!ctx->device->CreateShader(*ctx, idx, stage, glsl))
    {
        // Gives back the references collected above, in the same way DestroyNow would, because the
        // shader never became visible to the caller.
        for (uint16_t u : rec.uniforms)
            ctx->ReleaseUniform(u);
        rec = ShaderRec{};
        ctx->shaderHandles.Free(idx);
        ctx->callback->fatal(__FILE__, uint16_t(__LINE__), Fatal::InvalidShader, "shader compilation failed");
        return {};
    }
    return ShaderHandle{idx};
}

uint16_t getShaderUniforms(ShaderHandle handle, UniformHandle* uniforms, uint16_t max)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !ctx->shaderHandles.IsAlive(handle.idx))
        return 0;
    const std::vector<uint16_t>& list = ctx->shaders[handle.idx].uniforms;
    if (uniforms)
    {
        for (uint16_t i = 0; i < max && i < list.size(); ++i)
            uniforms[i] = UniformHandle{list[i]};
    }
    // Returns the full number of uniforms, even if max was smaller or uniforms was null. A caller
    // can therefore ask for the count first and then provide an array of that size.
    return uint16_t(list.size());
}

// Links two live shaders of the right stages into a program. The program keeps its own list of
// uniforms with its own references, so the shaders may be destroyed without taking the uniforms
// away from it.
ProgramHandle createProgram(ShaderHandle vsh, ShaderHandle fsh, bool destroyShaders)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !ctx->shaderHandles.IsAlive(vsh.idx) || !ctx->shaderHandles.IsAlive(fsh.idx))
    {
        Log(LogLevel::Error, "createProgram: invalid shader handle");
        return {};
    }
    if (ctx->shaders[vsh.idx].stage != ShaderStage::Vertex || ctx->shaders[fsh.idx].stage != ShaderStage::Fragment)
    {
        Log(LogLevel::Error, "createProgram: needs a vertex and a fragment shader");
        return {};
    }
    const uint16_t idx = ctx->programHandles.Alloc();
    if (idx == kInvalidHandle)
    {
        Log(LogLevel::Error, "createProgram: out of program handles");
        return {};
    }
    ProgramRec& rec = ctx->programs[idx];
    rec = ProgramRec{};
    rec.vsh = vsh.idx;
    rec.fsh = fsh.idx;
    rec.destroyShaders = destroyShaders;
    for (uint16_t sh : {fsh.idx, vsh.idx})
    {
        for (uint16_t u : ctx->shaders[sh].uniforms)
        {
            // A uniform used by both stages is entered once, with one reference, matching the
            // single release per entry in DestroyNow. The fragment shader's uniforms come first in
            // the list.
            if (std::find(rec.uniforms.begin(), rec.uniforms.end(), u) == rec.uniforms.end())
            {
                rec.uniforms.push_back(u);
                ++ctx->uniforms[u].refCount;
            }
        }
    }
    if (!ctx->device->CreateProgram(*ctx, idx))
    {
        for (uint16_t u : rec.uniforms)
            ctx->ReleaseUniform(u);
        rec = ProgramRec{};
        ctx->programHandles.Free(idx);
        return {};
    }
    return ProgramHandle{idx};
}

void setName(ShaderHandle handle, const char* name, int32_t len) { SetObjectName(DestroyCmd::Shader, handle.idx, name, len); }
void setName(ProgramHandle handle, const char* name, int32_t len) { SetObjectName(DestroyCmd::Program, handle.idx, name, len); }

UniformHandle createUniform(const char* name, UniformType::Enum type, uint16_t num)
{
    return createUniform(name, UniformFreq::Draw, type, num);
}

UniformHandle createUniform(const char* name, UniformFreq::Enum freq, UniformType::Enum type, uint16_t num)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
    {
        Log(LogLevel::Error, "createUniform: the device is not initialized");
        return {};
    }
    return ctx->CreateUniform(name, freq, type, num);
}

void getUniformInfo(UniformHandle handle, UniformInfo& info)
{
    info = UniformInfo{};
    Context* ctx = s_ctx.get();
    if (!ctx || !ctx->uniformHandles.IsAlive(handle.idx))
        return;
    const UniformRec& rec = ctx->uniforms[handle.idx];
    // Long names are cut to leave room for the terminator, which memcpy does not write.
    const size_t len = std::min(rec.name.size(), sizeof(info.name) - 1);
    std::memcpy(info.name, rec.name.data(), len);
    info.name[len] = 0;
    info.type = rec.type;
    info.num = rec.num;
    info.freq = rec.freq;
}

// Calls naming a view past the last one are dropped; the first of a frame says so, the rest
// stay quiet so a runaway view counter does not flood the log.
static void LogViewOutOfRange(Context* ctx, const char* what, uint32_t view)
{
    // Quiet until ResetFrame lowers the flag at the end of the frame. The flag is shared by the
    // calls that take a view, so a bad view in one of them also silences the others for that
    // frame.
    if (!ctx || ctx->viewRangeWarned)
        return;
    ctx->viewRangeWarned = true;
    Log(LogLevel::Error, "%s: view %u out of range (views 0-%u; further calls naming such views this frame are dropped silently)",
        what, view, kMaxViews - 1);
}

void setUniform(UniformHandle handle, const void* value, uint16_t num) { StoreUniform(handle, value, num, -1, false); }

void setViewUniform(ViewId view, UniformHandle handle, const void* value, uint16_t num)
{
    if (view >= kMaxViews)
    {
        LogViewOutOfRange(s_ctx.get(), "setViewUniform", view);
        return;
    }
    StoreUniform(handle, value, num, view, false);
}

void setFrameUniform(UniformHandle handle, const void* value, uint16_t num) { StoreUniform(handle, value, num, -1, true); }

// -------------------------------------------------------------------------------------------------
// Buffers

VertexLayoutHandle createVertexLayout(const VertexLayout& layout)
{
    Context* ctx = s_ctx.get();
    if (!ctx || layout.getStride() == 0)
    {
        Log(LogLevel::Error, "createVertexLayout: %s", ctx ? "empty layout" : "the device is not initialized");
        return {};
    }
    return VertexLayoutHandle{ctx->FindOrCreateLayout(layout)};
}

VertexBufferHandle createVertexBuffer(const Memory* mem, const VertexLayout& layout, uint16_t flags)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !mem || layout.getStride() == 0)
    {
        Log(LogLevel::Error, "createVertexBuffer: %s", !ctx ? "the device is not initialized" : (!mem ? "no data" : "empty layout"));
        Release(mem);
        return {};
    }
    const uint16_t layoutIdx = ctx->FindOrCreateLayout(layout);
    // No buffer handle is taken if the layout failed. The shared error path then releases the
    // layout, which does nothing for an invalid one and drops the fresh reference if it was the
    // buffer handles that ran out.
    const uint16_t idx = layoutIdx == kInvalidHandle ? kInvalidHandle : ctx->vertexBufferHandles.Alloc();
    if (idx == kInvalidHandle)
    {
        Log(LogLevel::Error, "createVertexBuffer: out of handles");
        ctx->ReleaseLayout(layoutIdx);
        Release(mem);
        return {};
    }
    VertexBufferRec& rec = RecordFor(ctx->vertexBuffers, idx);
    // The record is written before the device is called, as the device receives just the index and
    // the data and finds the size and flags in the record.
    rec = VertexBufferRec{};
    rec.layout = layoutIdx;
    rec.size = mem->size;
    rec.flags = flags;
    ctx->device->CreateVertexBuffer(*ctx, idx, mem);
    Release(mem);
    return VertexBufferHandle{idx};
}

IndexBufferHandle createIndexBuffer(const Memory* mem, uint16_t flags)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !mem)
    {
        Log(LogLevel::Error, "createIndexBuffer: %s", ctx ? "no data" : "the device is not initialized");
        Release(mem);
        return {};
    }
    const uint16_t idx = ctx->indexBufferHandles.Alloc();
    if (idx == kInvalidHandle)
    {
        Log(LogLevel::Error, "createIndexBuffer: out of handles");
        Release(mem);
        return {};
    }
    IndexBufferRec& rec = RecordFor(ctx->indexBuffers, idx);
    rec = IndexBufferRec{};
    rec.size = mem->size;
    rec.flags = flags;
    ctx->device->CreateIndexBuffer(*ctx, idx, mem);
    Release(mem);
    return IndexBufferHandle{idx};
}

// Serves both public overloads. A null mem means the buffer is created with the given size but
// without contents; with data, size is the size of that data.
static DynamicVertexBufferHandle CreateDynamicVb(uint32_t size, const Memory* mem, const VertexLayout& layout, uint16_t flags)
{
    Context* ctx = s_ctx.get();
    if (!ctx || layout.getStride() == 0)
    {
        Log(LogLevel::Error, "createDynamicVertexBuffer: %s", ctx ? "empty layout" : "the device is not initialized");
        Release(mem);
        return {};
    }
    const uint16_t layoutIdx = ctx->FindOrCreateLayout(layout);
    const uint16_t idx = layoutIdx == kInvalidHandle ? kInvalidHandle : ctx->dynamicVertexBufferHandles.Alloc();
    if (idx == kInvalidHandle)
    {
        Log(LogLevel::Error, "createDynamicVertexBuffer: out of handles");
        ctx->ReleaseLayout(layoutIdx);
        Release(mem);
        return {};
    }
    DynamicVertexBufferRec& rec = RecordFor(ctx->dynamicVertexBuffers, idx);
    rec = DynamicVertexBufferRec{};
    rec.layout = layoutIdx;
    rec.size = size;
    rec.flags = flags;
    ctx->device->CreateDynamicVertexBuffer(*ctx, idx, mem);
    Release(mem);
    return DynamicVertexBufferHandle{idx};
}

DynamicVertexBufferHandle createDynamicVertexBuffer(uint32_t num, const VertexLayout& layout, uint16_t flags)
{
    // The layout's stride turns the vertex count into bytes. A stride of 0 gives size 0 here and
    // is refused in CreateDynamicVb.
    return CreateDynamicVb(num * layout.getStride(), nullptr, layout, flags);
}

DynamicVertexBufferHandle createDynamicVertexBuffer(const Memory* mem, const VertexLayout& layout, uint16_t flags)
{
    if (!mem)
    {
        Log(LogLevel::Error, "createDynamicVertexBuffer: no data");
        return {};
    }
    return CreateDynamicVb(mem->size, mem, layout, flags);
}

static DynamicIndexBufferHandle CreateDynamicIb(uint32_t size, const Memory* mem, uint16_t flags)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
    {
        Log(LogLevel::Error, "createDynamicIndexBuffer: the device is not initialized");
        Release(mem);
        return {};
    }
    const uint16_t idx = ctx->dynamicIndexBufferHandles.Alloc();
    if (idx == kInvalidHandle)
    {
        Log(LogLevel::Error, "createDynamicIndexBuffer: out of handles");
        Release(mem);
        return {};
    }
    DynamicIndexBufferRec& rec = RecordFor(ctx->dynamicIndexBuffers, idx);
    rec = DynamicIndexBufferRec{};
    rec.size = size;
    rec.flags = flags;
    ctx->device->CreateDynamicIndexBuffer(*ctx, idx, mem);
    Release(mem);
    return DynamicIndexBufferHandle{idx};
}

DynamicIndexBufferHandle createDynamicIndexBuffer(uint32_t num, uint16_t flags)
{
    // The index width is fixed by the flag at creation. update and setIndexBuffer read the same
    // flag from the record again to turn index positions into byte offsets.
    return CreateDynamicIb(num * ((flags & GFX_BUFFER_INDEX32) ? 4 : 2), nullptr, flags);
}

DynamicIndexBufferHandle createDynamicIndexBuffer(const Memory* mem, uint16_t flags)
{
    if (!mem)
    {
        Log(LogLevel::Error, "createDynamicIndexBuffer: no data");
        return {};
    }
    return CreateDynamicIb(mem->size, mem, flags);
}

// Checks an update of bytes [offset, offset + size) of a dynamic buffer of ioCapacity bytes
// and grows the capacity when the buffer allows resizing; false (with a log line) otherwise.
static bool GrowDynamicBufferFor(uint32_t& ioCapacity, uint16_t flags, uint64_t offset, uint32_t size,
                                 const char* kind, const std::string& name)
{
    // Added up in 64 bits, so that an offset near 4 GiB cannot wrap round and look small. A buffer
    // of 100 bytes updated with 20 bytes at offset 90 ends at 110: with resizing allowed the
    // capacity becomes exactly 110, without it the update is refused as 10 bytes too long. The
    // capacity is unchanged when the result is false.
    const uint64_t end = offset + size;
    if (end > UINT32_MAX)
    {
        Log(LogLevel::Error, "update: dynamic %s buffer \"%s\" would exceed 4 GiB", kind, name.c_str());
        return false;
    }
    if (end <= ioCapacity)
        return true;
    if (!(flags & GFX_BUFFER_ALLOW_RESIZE))
    {
        Log(LogLevel::Error, "update: %llu bytes past the end of dynamic %s buffer \"%s\"",
            (unsigned long long)(end - ioCapacity), kind, name.c_str());
        return false;
    }
    ioCapacity = uint32_t(end);
    return true;
}

void update(DynamicVertexBufferHandle handle, uint32_t startVertex, const Memory* mem)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !mem || !ctx->dynamicVertexBufferHandles.IsAlive(handle.idx))
    {
        Log(LogLevel::Error, "update: invalid dynamic vertex buffer or data");
        Release(mem);
        return;
    }
    DynamicVertexBufferRec& rec = ctx->dynamicVertexBuffers[handle.idx];
    // The layout is alive as long as the buffer is, because the buffer holds a reference to it, so
    // it can be read without a further check.
    const uint64_t offset = uint64_t(startVertex) * ctx->layouts[rec.layout].layout.getStride();
    // Saved first, as the next call may raise rec.size in place. The device gets the old size as
    // an argument and finds the new one in the record, and can tell from the two that its storage
    // has to grow.
    const uint32_t oldSize = rec.size;
    if (!GrowDynamicBufferFor(rec.size, rec.flags, offset, mem->size, "vertex", rec.name))
    {
        Release(mem);
        return;
    }
    ctx->device->UpdateDynamicVertexBuffer(*ctx, handle.idx, uint32_t(offset), mem, oldSize);
    Release(mem);
}

void update(DynamicIndexBufferHandle handle, uint32_t startIndex, const Memory* mem)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !mem || !ctx->dynamicIndexBufferHandles.IsAlive(handle.idx))
    {
        Log(LogLevel::Error, "update: invalid dynamic index buffer or data");
        Release(mem);
        return;
    }
    DynamicIndexBufferRec& rec = ctx->dynamicIndexBuffers[handle.idx];
    // The start is a position in indices, so it is scaled by 4 or 2 bytes according to the width
    // chosen at creation.
    const uint64_t offset = uint64_t(startIndex) * ((rec.flags & GFX_BUFFER_INDEX32) ? 4 : 2);
    const uint32_t oldSize = rec.size;
    if (!GrowDynamicBufferFor(rec.size, rec.flags, offset, mem->size, "index", rec.name))
    {
        Release(mem);
        return;
    }
    ctx->device->UpdateDynamicIndexBuffer(*ctx, handle.idx, uint32_t(offset), mem, oldSize);
    Release(mem);
}

void setName(VertexBufferHandle handle, const char* name, int32_t len) { SetObjectName(DestroyCmd::VertexBuffer, handle.idx, name, len); }
void setName(IndexBufferHandle handle, const char* name, int32_t len) { SetObjectName(DestroyCmd::IndexBuffer, handle.idx, name, len); }
void setName(DynamicVertexBufferHandle handle, const char* name, int32_t len)
{
    SetObjectName(DestroyCmd::DynamicVertexBuffer, handle.idx, name, len);
}
void setName(DynamicIndexBufferHandle handle, const char* name, int32_t len)
{
    SetObjectName(DestroyCmd::DynamicIndexBuffer, handle.idx, name, len);
}

uint32_t getAvailTransientVertexBuffer(uint32_t num, const VertexLayout& layout)
{
    Context* ctx = s_ctx.get();
    const uint32_t stride = layout.getStride();
    if (!ctx || stride == 0)
        return 0;
    // The position is rounded up to a multiple of the stride, so that the block can be addressed
    // as a whole number of vertices. With 100 bytes used and a stride of 24 it starts at 120; a
    // capacity of 200 then leaves 80 / 24 = 3 vertices. allocTransientVertexBuffer repeats this
    // calculation and must stay in step with it.
    const uint32_t offset = AlignUp(ctx->frame.transientVbUsed, stride);
    const uint32_t capacity = uint32_t(ctx->transientVb.size());
    return offset >= capacity ? 0 : std::min(num, (capacity - offset) / stride);
}

uint32_t getAvailTransientIndexBuffer(uint32_t num, bool index32)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return 0;
    const uint32_t size = index32 ? 4 : 2;
    const uint32_t offset = AlignUp(ctx->frame.transientIbUsed, size);
    const uint32_t capacity = uint32_t(ctx->transientIb.size());
    return offset >= capacity ? 0 : std::min(num, (capacity - offset) / size);
}

uint32_t getAvailInstanceDataBuffer(uint32_t num, uint16_t stride)
{
    Context* ctx = s_ctx.get();
    if (!ctx || stride == 0)
        return 0;
    // Instance data starts at multiples of 16 bytes, whatever the stride is.
    // allocInstanceDataBuffer uses the same rounding and both have to agree.
    const uint32_t offset = AlignUp(ctx->frame.instanceUsed, 16);
    const uint32_t capacity = uint32_t(ctx->instanceData.size());
    return offset >= capacity ? 0 : std::min(num, (capacity - offset) / stride);
}

static void WarnExhausted(Context& ctx, const char* what, uint32_t asked, uint32_t avail)
{
    // One flag serves all the transient allocators, so the first shortage of a frame is logged and
    // later ones are not, even if they concern another buffer.
    if (ctx.transientWarned)
        return;
    ctx.transientWarned = true;
    Log(LogLevel::Warning, "%s: %u asked, only %u fit in this frame's budget", what, asked, avail);
}

// Cuts a block from this frame's vertex storage. The caller writes into tvb->data before frame();
// after that the storage is given out again from the start, so neither the pointer nor the
// structure may be used in a later frame. The structure is cleared first, so a failed call leaves
// null data, which setVertexBuffer treats as unbinding.
bool allocTransientVertexBuffer(TransientVertexBuffer* tvb, uint32_t num, const VertexLayout& layout)
{
    Context* ctx = s_ctx.get();
    if (!tvb)
        return false;
    *tvb = TransientVertexBuffer{};
    if (!ctx || num == 0 || layout.getStride() == 0)
        return false;
    const uint32_t avail = getAvailTransientVertexBuffer(num, layout);
    if (avail < num)
    {
        WarnExhausted(*ctx, "allocTransientVertexBuffer", num, avail);
        return false;
    }
    const uint16_t layoutIdx = ctx->FindOrCreateLayout(layout);
    if (layoutIdx == kInvalidHandle)
        return false;
    // Passes the reference just taken to the frame, which releases it in ResetFrame. Without this,
    // each allocation would leave one reference behind and the layout would never be freed.
    ctx->frameLayoutRefs.push_back(layoutIdx);
    const uint32_t stride = layout.getStride();
    const uint32_t offset = AlignUp(ctx->frame.transientVbUsed, stride);
    tvb->data = ctx->transientVb.data() + offset;
    tvb->size = num * stride;
    // A whole number thanks to the alignment: offset 120 with a stride of 24 is vertex 5.
    // setVertexBuffer multiplies it by the stride again to get the byte offset.
    tvb->startVertex = offset / stride;
    tvb->stride = uint16_t(stride);
    tvb->handle = TransientVertexBufferHandle{kTransientHandle};
    tvb->layoutHandle = VertexLayoutHandle{layoutIdx};
    ctx->frame.transientVbUsed = offset + tvb->size;
    return true;
}

bool allocTransientIndexBuffer(TransientIndexBuffer* tib, uint32_t num, bool index32)
{
    Context* ctx = s_ctx.get();
    if (!tib)
        return false;
    *tib = TransientIndexBuffer{};
    if (!ctx || num == 0)
        return false;
    const uint32_t avail = getAvailTransientIndexBuffer(num, index32);
    if (avail < num)
    {
        WarnExhausted(*ctx, "allocTransientIndexBuffer", num, avail);
        return false;
    }
    const uint32_t size = index32 ? 4 : 2;
    // Aligned to the index width, since 16-bit and 32-bit blocks share this storage: after three
    // 16-bit indices, 6 bytes, a 32-bit block begins at byte 8, which is startIndex 2.
    const uint32_t offset = AlignUp(ctx->frame.transientIbUsed, size);
    tib->data = ctx->transientIb.data() + offset;
    tib->size = num * size;
    tib->startIndex = offset / size;
    tib->handle = TransientIndexBufferHandle{kTransientHandle};
    tib->isIndex16 = !index32;
    ctx->frame.transientIbUsed = offset + tib->size;
    return true;
}

bool allocTransientBuffers(TransientVertexBuffer* tvb, const VertexLayout& layout, uint32_t numVertices, TransientIndexBuffer* tib,
                           uint32_t numIndices, bool index32)
{
    if (!tvb || !tib)
        return false;
    // Both budgets are checked before anything is taken. Allocating one after the other without
    // this test could use up vertex space for a mesh whose indices then do not fit.
    if (getAvailTransientVertexBuffer(numVertices, layout) < numVertices || getAvailTransientIndexBuffer(numIndices, index32) < numIndices)
    {
        *tvb = TransientVertexBuffer{};
        *tib = TransientIndexBuffer{};
        if (Context* ctx = s_ctx.get())
            WarnExhausted(*ctx, "allocTransientBuffers", numVertices, getAvailTransientVertexBuffer(numVertices, layout));
        return false;
    }
    return allocTransientVertexBuffer(tvb, numVertices, layout) && allocTransientIndexBuffer(tib, numIndices, index32);
}

bool allocInstanceDataBuffer(InstanceDataBuffer* idb, uint32_t num, uint16_t stride)
{
    Context* ctx = s_ctx.get();
    if (!idb)
        return false;
    *idb = InstanceDataBuffer{};
    if (!ctx || num == 0 || stride == 0)
        return false;
    const uint32_t avail = getAvailInstanceDataBuffer(num, stride);
    if (avail < num)
    {
        WarnExhausted(*ctx, "allocInstanceDataBuffer", num, avail);
        return false;
    }
    const uint32_t offset = AlignUp(ctx->frame.instanceUsed, 16);
    idb->data = ctx->instanceData.data() + offset;
    idb->size = num * stride;
    idb->offset = offset;
    idb->num = num;
    idb->stride = stride;
    // Marked as a transient handle, not as a buffer from the pool. The place of the data is given
    // by offset, which setInstanceDataBuffer passes on as the base.
    idb->handle = VertexBufferHandle{kTransientHandle};
    ctx->frame.instanceUsed = offset + idb->size;
    return true;
}

// -------------------------------------------------------------------------------------------------
// Textures and frame buffers

bool isTextureValid(uint16_t depth, bool cubeMap, uint16_t numLayers, TextureFormat::Enum format, uint64_t flags)
{
    Context* ctx = s_ctx.get();
    if (!ctx || format >= TextureFormat::Count || format == TextureFormat::Unknown || format == TextureFormat::UnknownDepth)
        return false;
    const uint16_t supported = ctx->caps.formats[format];
    const bool srgb = (flags & GFX_TEXTURE_SRGB) != 0;
    uint16_t need;
    if (cubeMap)
        need = srgb ? GFX_CAPS_FORMAT_TEXTURE_CUBE_SRGB : GFX_CAPS_FORMAT_TEXTURE_CUBE;
    else if (depth > 1)
        need = srgb ? GFX_CAPS_FORMAT_TEXTURE_3D_SRGB : GFX_CAPS_FORMAT_TEXTURE_3D;
    else
        need = srgb ? GFX_CAPS_FORMAT_TEXTURE_2D_SRGB : GFX_CAPS_FORMAT_TEXTURE_2D;
    if (flags & GFX_TEXTURE_RT_MASK)
        need |= GFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
    if ((supported & need) != need)
        return false;
    if (numLayers > 1)
    {
        const uint64_t cap = cubeMap ? GFX_CAPS_TEXTURE_CUBE_ARRAY : GFX_CAPS_TEXTURE_2D_ARRAY;
        // Array layers and depth exclude each other: a 3D texture with several layers is refused
        // regardless of what the device supports.
        if (!(ctx->caps.supported & cap) || depth > 1 || numLayers > ctx->caps.limits.maxTextureLayers)
            return false;
    }
    if (depth > 1 && !(ctx->caps.supported & GFX_CAPS_TEXTURE_3D))
        return false;
    return true;
}

TextureHandle createTexture2D(uint16_t width, uint16_t height, bool hasMips, uint16_t numLayers, TextureFormat::Enum format,
                              uint64_t flags, const Memory* mem, uint8_t skipMips)
{
    return CreateTexture(width, height, 1, false, hasMips, numLayers, format, flags, mem, skipMips, "createTexture2D");
}

TextureHandle createTexture3D(uint16_t width, uint16_t height, uint16_t depth, bool hasMips, TextureFormat::Enum format, uint64_t flags,
                              const Memory* mem)
{
    return CreateTexture(width, height, std::max<uint16_t>(1, depth), false, hasMips, 1, format, flags, mem, 0, "createTexture3D");
}

TextureHandle createTextureCube(uint16_t size, bool hasMips, uint16_t numLayers, TextureFormat::Enum format, uint64_t flags,
                                const Memory* mem)
{
    return CreateTexture(size, size, 1, true, hasMips, numLayers, format, flags, mem, 0, "createTextureCube");
}

void updateTexture2D(TextureHandle handle, uint16_t layer, uint8_t mip, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                     const Memory* mem, uint16_t pitch)
{
    UpdateTexture(handle, layer, 0, mip, x, y, 0, width, height, 1, mem, pitch, "updateTexture2D");
}

void updateTexture3D(TextureHandle handle, uint8_t mip, uint16_t x, uint16_t y, uint16_t z, uint16_t width, uint16_t height,
                     uint16_t depth, const Memory* mem)
{
    UpdateTexture(handle, 0, 0, mip, x, y, z, width, height, depth, mem, UINT16_MAX, "updateTexture3D");
}

void updateTextureCube(TextureHandle handle, uint16_t layer, uint8_t side, uint8_t mip, uint16_t x, uint16_t y, uint16_t width,
                       uint16_t height, const Memory* mem, uint16_t pitch)
{
    Context* ctx = s_ctx.get();
    // Without this check a 2D texture would pass with side 0, as the shared function allows that
    // side for any texture. A dead handle is let through on purpose, since UpdateTexture logs it
    // and releases the memory.
    if (ctx && ctx->textureHandles.IsAlive(handle.idx) && !ctx->textures[handle.idx].cubeMap)
    {
        Log(LogLevel::Error, "updateTextureCube: texture \"%s\" is not a cube map", ctx->textures[handle.idx].name.c_str());
        Release(mem);
        return;
    }
    UpdateTexture(handle, layer, side, mip, x, y, 0, width, height, 1, mem, pitch, "updateTextureCube");
}

uint32_t readTexture(TextureHandle handle, void* data, uint8_t mip)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !data || !ctx->textureHandles.IsAlive(handle.idx) || mip >= ctx->textures[handle.idx].numMips)
    {
        Log(LogLevel::Error, "readTexture: invalid texture, mip or destination");
        return UINT32_MAX;
    }
    // Records the request; the data arrives during the replay. The destination is kept as a bare
    // pointer, so it has to stay valid, and large enough for the mip, until frame() has returned
    // the number given back here. UINT32_MAX signals an error.
    ctx->frame.reads.push_back(ReadCmd{handle.idx, mip, data});
    return ctx->frameNumber + 1;
}

void setName(TextureHandle handle, const char* name, int32_t len) { SetObjectName(DestroyCmd::Texture, handle.idx, name, len); }

FrameBufferHandle createFrameBuffer(uint16_t width, uint16_t height, TextureFormat::Enum format, uint64_t textureFlags)
{
    const TextureHandle texture = createTexture2D(width, height, false, 1, format, textureFlags | GFX_TEXTURE_RT);
    if (!isValid(texture))
        return {};
    // The frame buffer is made the owner of the texture, so destroying it destroys the texture
    // too. If its creation fails there is no owner, and the texture is queued for destruction
    // here.
    const FrameBufferHandle fb = createFrameBuffer(1, &texture, true);
    if (!isValid(fb))
        destroy(texture);
    return fb;
}

FrameBufferHandle createFrameBuffer(uint8_t num, const TextureHandle* handles, bool destroyTextures)
{
    if (!handles || num == 0 || num > kMaxAttachments)
    {
        Log(LogLevel::Error, "createFrameBuffer: %u attachments", num);
        return {};
    }
    Attachment attachments[kMaxAttachments];
    for (uint8_t i = 0; i < num; ++i)
        attachments[i].init(handles[i]);
    return createFrameBuffer(num, attachments, destroyTextures);
}

// All checks are made before a handle is taken, and none of them changes ownership: after a
// failure the textures still belong to the caller, even with destroyTextures set.
FrameBufferHandle createFrameBuffer(uint8_t num, const Attachment* attachments, bool destroyTextures)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !attachments || num == 0 || num > kMaxAttachments)
    {
        Log(LogLevel::Error, "createFrameBuffer: %s", ctx ? "bad attachment list" : "the device is not initialized");
        return {};
    }
    // Start at the maximum and shrink to the smallest attachment. A 1024-wide texture attached at
    // mip 1 counts as 512, and together with a 256-wide one the frame buffer becomes 256 wide.
    uint16_t width = UINT16_MAX, height = UINT16_MAX;
    uint32_t depthCount = 0;
    uint8_t samples = 0;
    for (uint8_t i = 0; i < num; ++i)
    {
        const Attachment& a = attachments[i];
        if (!ctx->textureHandles.IsAlive(a.handle.idx))
        {
            Log(LogLevel::Error, "createFrameBuffer: attachment %u is not a live texture", i);
            return {};
        }
        const TextureRec& tex = ctx->textures[a.handle.idx];
        // The meaning of layer depends on the texture: faces times array layers for a cube, slices
        // for a 3D texture, array layers otherwise. A cube array with 2 layers accepts layers 0 to
        // 11.
        const uint16_t layers = tex.cubeMap ? uint16_t(tex.numLayers * 6) : (tex.is3D ? tex.depth : tex.numLayers);
        if (a.mip >= tex.numMips || a.layer >= layers)
        {
            Log(LogLevel::Error, "createFrameBuffer: attachment %u names mip %u layer %u outside texture \"%s\"", i, a.mip, a.layer, tex.name.c_str());
            return {};
        }
        // 0 means no attachment has been seen yet; the first one sets the count the others have to
        // match.
        if (samples != 0 && tex.samples != samples)
        {
            Log(LogLevel::Error, "createFrameBuffer: attachments with different sample counts");
            return {};
        }
        samples = tex.samples;
        depthCount += IsDepthFormat(tex.format) ? 1 : 0;
        width = std::min<uint16_t>(width, uint16_t(std::max(1, tex.width >> a.mip)));
        height = std::min<uint16_t>(height, uint16_t(std::max(1, tex.height >> a.mip)));
    }
    if (depthCount > 1)
    {
        Log(LogLevel::Error, "createFrameBuffer: more than one depth attachment");
        return {};
    }
    const uint16_t idx = ctx->frameBufferHandles.Alloc();
    if (idx == kInvalidHandle)
    {
        Log(LogLevel::Error, "createFrameBuffer: out of frame buffer handles");
        return {};
    }
    FrameBufferRec& rec = ctx->frameBuffers[idx];
    rec = FrameBufferRec{};
    rec.num = num;
    for (uint8_t i = 0; i < num; ++i)
        rec.attachments[i] = attachments[i];
    rec.destroyTextures = destroyTextures;
    rec.width = width;
    rec.height = height;
    if (!ctx->device->CreateFrameBuffer(*ctx, idx))
    {
        rec = FrameBufferRec{};
        ctx->frameBufferHandles.Free(idx);
        return {};
    }
    return FrameBufferHandle{idx};
}

TextureHandle getTexture(FrameBufferHandle handle, uint8_t attachment)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !ctx->frameBufferHandles.IsAlive(handle.idx) || attachment >= ctx->frameBuffers[handle.idx].num)
        return {};
    return ctx->frameBuffers[handle.idx].attachments[attachment].handle;
}

void setName(FrameBufferHandle handle, const char* name, int32_t len) { SetObjectName(DestroyCmd::FrameBuffer, handle.idx, name, len); }

void requestScreenShot(FrameBufferHandle handle, const char* filePath)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    // An invalid handle passes this test and is recorded as it is, since it stands for the main
    // output. Just a handle that looks valid but is not alive is an error.
    if (isValid(handle) && !ctx->frameBufferHandles.IsAlive(handle.idx))
    {
        Log(LogLevel::Error, "requestScreenShot: invalid frame buffer %u", handle.idx);
        return;
    }
    Frame& f = ctx->frame;
    // Entries from earlier frames are overwritten before new ones are added, which reuses their
    // path strings. The counter, not the size of the vector, therefore tells how many requests
    // belong to this frame.
    if (f.numScreenShots < f.screenShots.size())
    {
        f.screenShots[f.numScreenShots].frameBuffer = handle.idx;
        f.screenShots[f.numScreenShots].filePath = filePath ? filePath : "";
    }
    else
    {
        f.screenShots.push_back(ScreenShotCmd{handle.idx, filePath ? filePath : ""});
    }
    ++f.numScreenShots;
}

// -------------------------------------------------------------------------------------------------
// Destruction

void destroy(ShaderHandle handle) { DestroyHandle(DestroyCmd::Shader, handle.idx, "shader"); }
void destroy(ProgramHandle handle) { DestroyHandle(DestroyCmd::Program, handle.idx, "program"); }
void destroy(UniformHandle handle) { DestroyHandle(DestroyCmd::Uniform, handle.idx, "uniform"); }
void destroy(VertexLayoutHandle handle) { DestroyHandle(DestroyCmd::VertexLayout, handle.idx, "vertex layout"); }
void destroy(VertexBufferHandle handle) { DestroyHandle(DestroyCmd::VertexBuffer, handle.idx, "vertex buffer"); }
void destroy(IndexBufferHandle handle) { DestroyHandle(DestroyCmd::IndexBuffer, handle.idx, "index buffer"); }
void destroy(DynamicVertexBufferHandle handle) { DestroyHandle(DestroyCmd::DynamicVertexBuffer, handle.idx, "dynamic vertex buffer"); }
void destroy(DynamicIndexBufferHandle handle) { DestroyHandle(DestroyCmd::DynamicIndexBuffer, handle.idx, "dynamic index buffer"); }
void destroy(TextureHandle handle) { DestroyHandle(DestroyCmd::Texture, handle.idx, "texture"); }
void destroy(FrameBufferHandle handle) { DestroyHandle(DestroyCmd::FrameBuffer, handle.idx, "frame buffer"); }

// -------------------------------------------------------------------------------------------------
// Views

static ViewState* View(ViewId view, const char* what)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return nullptr;
    if (view >= kMaxViews)
    {
        LogViewOutOfRange(ctx, what, view);
        return nullptr;
    }
    return &ctx->views[view];
}

void setViewName(ViewId view, const char* name, int32_t len)
{
    if (ViewState* v = View(view, "setViewName"))
    {
        if (!name)
        {
            v->name.clear();
            return;
        }
        const size_t n = (len < 0 || len == INT32_MAX) ? strlen(name) : strnlen(name, size_t(len));
        v->name.assign(name, n);
    }
}

void setViewRect(ViewId view, uint16_t x, uint16_t y, uint16_t width, uint16_t height)
{
    if (ViewState* v = View(view, "setViewRect"))
        v->rect = Rect{x, y, width, height};
}

void setViewScissor(ViewId view, uint16_t x, uint16_t y, uint16_t width, uint16_t height)
{
    if (ViewState* v = View(view, "setViewScissor"))
        v->scissor = Rect{x, y, width, height};
}

void setViewClear(ViewId view, uint16_t flags, uint32_t rgba, float depth, uint8_t stencil)
{
    if (ViewState* v = View(view, "setViewClear"))
    {
        v->clearFlags = flags;
        v->clearRgba = rgba;
        v->clearDepth = depth;
        v->clearStencil = stencil;
    }
}

void setViewMode(ViewId view, ViewMode::Enum mode)
{
    // An unknown mode becomes the default mode, so SortFrame does not have to deal with values
    // outside the enum.
    if (ViewState* v = View(view, "setViewMode"))
        v->mode = mode < ViewMode::Count ? mode : ViewMode::Default;
}

void setViewFrameBuffer(ViewId view, FrameBufferHandle handle)
{
    if (ViewState* v = View(view, "setViewFrameBuffer"))
    {
        // Passing an invalid handle is the way to return the view to the main output. A dead
        // handle leaves the previous target in place. s_ctx needs no test here because View
        // returned a state.
        if (isValid(handle) && !s_ctx->frameBufferHandles.IsAlive(handle.idx))
        {
            Log(LogLevel::Error, "setViewFrameBuffer: invalid frame buffer %u", handle.idx);
            return;
        }
        v->frameBuffer = handle.idx;
    }
}

void setViewTransform(ViewId view, const void* viewMtx, const void* projMtx)
{
    if (ViewState* v = View(view, "setViewTransform"))
    {
        // A null matrix resets that one to identity instead of leaving the old value, so passing
        // null for one of the two does not preserve it.
        if (viewMtx)
            std::memcpy(v->view, viewMtx, sizeof(v->view));
        else
            MtxIdentity(v->view);
        if (projMtx)
            std::memcpy(v->proj, projMtx, sizeof(v->proj));
        else
            MtxIdentity(v->proj);
    }
}

void resetView(ViewId view)
{
    if (ViewState* v = View(view, "resetView"))
    {
        *v = ViewState{};
        MtxIdentity(v->view);
        MtxIdentity(v->proj);
    }
}

void touch(ViewId view)
{
    // Marks the view as active in this frame without a draw. submit sets the same flag, and
    // ResetFrame clears it again.
    if (View(view, "touch"))
        s_ctx->frame.touched[view] = true;
}

// -------------------------------------------------------------------------------------------------
// Per-draw state

void setState(uint64_t state, uint32_t rgba)
{
    if (Context* ctx = s_ctx.get())
    {
        // Replaces the whole state word and colour; bits from an earlier call are not merged in.
        // The values stay for later draws until Discard resets them.
        ctx->encoder.draw.state = state;
        ctx->encoder.draw.rgba = rgba;
    }
}

void setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    // Four zeros switch the scissor off. An empty rectangle at another position is recorded as a
    // real scissor.
    if (width == 0 && height == 0 && x == 0 && y == 0)
    {
        ctx->encoder.draw.scissor = UINT16_MAX;
        return;
    }
    // Indices are 16 bits wide and UINT16_MAX is taken by "none", so the list ends at 65535
    // entries with a highest index of 65534. When it is full the call has no effect and the draw
    // keeps the scissor it had.
    if (ctx->frame.scissors.size() >= UINT16_MAX)
        return;
    ctx->encoder.draw.scissor = uint16_t(ctx->frame.scissors.size());
    ctx->frame.scissors.push_back(Rect{x, y, width, height});
}

uint32_t setTransform(const void* mtx, uint16_t num)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !mtx || num == 0)
        return 0;
    Frame& f = ctx->frame;
    // Counted in matrices of 16 floats. Index 0 is the identity, so the first call of a frame with
    // 2 matrices returns 1 and the next one returns 3. A result of 0 therefore signals failure;
    // the pending draw then keeps its previous transform.
    const uint32_t first = uint32_t(f.matrices.size() / 16);
    if (first + num > kMaxMatrices)
    {
        Log(LogLevel::Error, "setTransform: more than %u matrices in one frame", kMaxMatrices);
        return 0;
    }
    const float* src = static_cast<const float*>(mtx);
    f.matrices.insert(f.matrices.end(), src, src + size_t(num) * 16);
    ctx->encoder.draw.matrix = first;
    ctx->encoder.draw.numMatrices = num;
    return first;
}

// The buffer tables a draw binds from: the handle pool and the records of one kind of buffer.
template <class Rec>
struct BufferTable
{
    // Pointers to members name the table without needing a context, so the four tables below can
    // be constants. The functions combine them with the current context through the ->* and .*
    // operators.
    HandlePool Context::*pool;
    std::vector<Rec> Context::*records;
    BufferKind kind;
    const char* what; ///< the buffer's name in error lines
};

constexpr BufferTable<VertexBufferRec> kVertexBuffers{&Context::vertexBufferHandles, &Context::vertexBuffers, BufferKind::Static,
                                                      "vertex buffer"};
constexpr BufferTable<DynamicVertexBufferRec> kDynamicVertexBuffers{&Context::dynamicVertexBufferHandles, &Context::dynamicVertexBuffers,
                                                                    BufferKind::Dynamic, "dynamic vertex buffer"};
constexpr BufferTable<IndexBufferRec> kIndexBuffers{&Context::indexBufferHandles, &Context::indexBuffers, BufferKind::Static,
                                                    "index buffer"};
constexpr BufferTable<DynamicIndexBufferRec> kDynamicIndexBuffers{&Context::dynamicIndexBufferHandles, &Context::dynamicIndexBuffers,
                                                                  BufferKind::Dynamic, "dynamic index buffer"};

/// The record behind a handle a draw binds; null for the invalid handle. A handle that is not
/// alive is logged as an error of function and becomes the invalid handle.
template <class Rec>
static const Rec* BoundRecord(Context& ctx, const BufferTable<Rec>& table, uint16_t& idx, const char* function)
{
    // The index is passed by reference and changed to the invalid handle on error, so the caller
    // goes on with one case instead of two: a null record together with an invalid handle, which
    // clears the binding.
    if (idx != kInvalidHandle && !(ctx.*table.pool).IsAlive(idx))
    {
        Log(LogLevel::Error, "%s: invalid %s %u", function, table.what, idx);
        idx = kInvalidHandle;
    }
    return idx != kInvalidHandle ? &(ctx.*table.records)[idx] : nullptr;
}

template <class Rec>
static void SetVertexBufferFrom(const BufferTable<Rec>& table, uint8_t stream, uint16_t idx, uint32_t startVertex, uint32_t numVertices,
                                VertexLayoutHandle layoutHandle)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    if (stream >= kMaxStreams)
    {
        Log(LogLevel::Error, "setVertexBuffer: stream %u out of range", stream);
        return;
    }
    const Rec* rec = BoundRecord(*ctx, table, idx, "setVertexBuffer");
    // A layout given with the call takes priority over the one the buffer was created with, so the
    // same bytes can be read in another way. Without a record the layout is invalid too, and
    // SetVertexStream unbinds the stream.
    const uint16_t layout = isValid(layoutHandle) ? layoutHandle.idx : (rec ? rec->layout : kInvalidHandle);
    SetVertexStream(stream, table.kind, idx, layout, 0, rec ? rec->size : 0, startVertex, numVertices);
}

template <class Rec>
static void SetIndexBufferFrom(const BufferTable<Rec>& table, uint16_t idx, uint32_t firstIndex, uint32_t numIndices)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    const Rec* rec = BoundRecord(*ctx, table, idx, "setIndexBuffer");
    // The index width is taken from the flags in the buffer's record. The extent is the record's
    // size at this moment, so a dynamic buffer that grows later has to be set again for a draw to
    // see more of it.
    SetIndex(table.kind, idx, rec && (rec->flags & GFX_BUFFER_INDEX32), 0, rec ? rec->size : 0, firstIndex, numIndices);
}

template <class Rec>
static void SetInstanceDataBufferFrom(const BufferTable<Rec>& table, uint16_t idx, uint32_t startVertex, uint32_t num)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    // A handle that is not alive clears the instance binding without a log line, in contrast to
    // the vertex and index paths.
    if (!(ctx->*table.pool).IsAlive(idx))
    {
        SetInstance(table.kind, kInvalidHandle, 0, 0, 0, 0, 0);
        return;
    }
    const Rec& rec = (ctx->*table.records)[idx];
    const uint16_t stride = ctx->layouts[rec.layout].layout.getStride();
    // The buffer's own layout supplies the stride of an instance: 640 bytes with a stride of 64
    // hold 10 instances.
    SetInstance(table.kind, idx, stride, 0, stride ? rec.size / stride : 0, startVertex, num);
}

void setVertexBuffer(uint8_t stream, VertexBufferHandle handle, uint32_t startVertex, uint32_t numVertices, VertexLayoutHandle layoutHandle)
{
    SetVertexBufferFrom(kVertexBuffers, stream, handle.idx, startVertex, numVertices, layoutHandle);
}

void setVertexBuffer(uint8_t stream, DynamicVertexBufferHandle handle, uint32_t startVertex, uint32_t numVertices,
                     VertexLayoutHandle layoutHandle)
{
    SetVertexBufferFrom(kDynamicVertexBuffers, stream, handle.idx, startVertex, numVertices, layoutHandle);
}

void setVertexBuffer(uint8_t stream, const TransientVertexBuffer* tvb, uint32_t startVertex, uint32_t numVertices,
                     VertexLayoutHandle layoutHandle)
{
    if (!tvb || !tvb->data || tvb->stride == 0)
    {
        SetVertexStream(stream, BufferKind::Transient, kInvalidHandle, kInvalidHandle, 0, 0, 0, 0);
        return;
    }
    const uint16_t layout = isValid(layoutHandle) ? layoutHandle.idx : tvb->layoutHandle.idx;
    // The base is where the block starts within the shared storage, and size bounds the range to
    // this block. startVertex counts from the start of the block, not of the storage.
    SetVertexStream(stream, BufferKind::Transient, kTransientHandle, layout, tvb->startVertex * tvb->stride, tvb->size, startVertex, numVertices);
}

void setIndexBuffer(IndexBufferHandle handle, uint32_t firstIndex, uint32_t numIndices)
{
    SetIndexBufferFrom(kIndexBuffers, handle.idx, firstIndex, numIndices);
}

void setIndexBuffer(DynamicIndexBufferHandle handle, uint32_t firstIndex, uint32_t numIndices)
{
    SetIndexBufferFrom(kDynamicIndexBuffers, handle.idx, firstIndex, numIndices);
}

void setIndexBuffer(const TransientIndexBuffer* tib, uint32_t firstIndex, uint32_t numIndices)
{
    if (!tib || !tib->data)
    {
        SetIndex(BufferKind::Transient, kInvalidHandle, false, 0, 0, 0, 0);
        return;
    }
    const uint32_t size = tib->isIndex16 ? 2 : 4;
    // startIndex counts indices of the block's own width, so it is multiplied by that width to get
    // back to bytes.
    SetIndex(BufferKind::Transient, kTransientHandle, !tib->isIndex16, tib->startIndex * size, tib->size, firstIndex, numIndices);
}

void setInstanceDataBuffer(const InstanceDataBuffer* idb, uint32_t start, uint32_t num)
{
    if (!idb || !idb->data)
    {
        SetInstance(BufferKind::Instance, kInvalidHandle, 0, 0, 0, 0, 0);
        return;
    }
    SetInstance(BufferKind::Instance, kTransientHandle, idb->stride, idb->offset, idb->num, start, num);
}

void setInstanceDataBuffer(VertexBufferHandle handle, uint32_t startVertex, uint32_t num)
{
    SetInstanceDataBufferFrom(kVertexBuffers, handle.idx, startVertex, num);
}

void setInstanceDataBuffer(DynamicVertexBufferHandle handle, uint32_t startVertex, uint32_t num)
{
    SetInstanceDataBufferFrom(kDynamicVertexBuffers, handle.idx, startVertex, num);
}

void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t flags)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    if (stage >= kMaxTextureStages)
    {
        Log(LogLevel::Error, "setTexture: stage %u out of range", stage);
        return;
    }
    Encoder& e = ctx->encoder;
    if (!ctx->textureHandles.IsAlive(handle.idx))
    {
        if (isValid(handle))
            Log(LogLevel::Error, "setTexture: invalid texture %u", handle.idx);
        // Binding an invalid texture frees the stage. The old entry stays in the array but is not
        // read while its bit is 0.
        e.textureMask &= ~(1u << stage);
        return;
    }
    e.textures[stage] = TextureBinding{handle.idx, sampler.idx, flags, stage};
    e.textureMask |= 1u << stage;
}

// Turns the accumulated state into one draw of the frame. The copy is complete, so later setters
// do not affect it. What remains in the encoder afterwards is decided by flags, and that applies
// to rejected calls too, so the next draw starts from the same state either way.
void submit(ViewId view, ProgramHandle program, uint32_t depth, uint8_t flags)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    if (view >= kMaxViews)
    {
        LogViewOutOfRange(ctx, "submit", view);
        ctx->Discard(flags);
        return;
    }
    Frame& f = ctx->frame;
    Encoder& e = ctx->encoder;
    if (f.draws.size() >= kMaxDrawCalls)
    {
        if (f.draws.size() == kMaxDrawCalls)
            Log(LogLevel::Error, "submit: more than %u draws in one frame", kMaxDrawCalls);
        ctx->Discard(flags);
        return;
    }
    f.touched[view] = true;
    f.draws.push_back(e.draw);
    Draw& d = f.draws.back();
    d.view = view;
    d.program = program.idx;
    d.depth = depth;
    d.submitIndex = uint32_t(f.draws.size() - 1);
    // The draw owns the uniform commands recorded since the previous submit. Moving the encoder's
    // start to the end of this range gives the next draw a range of its own: if 3 commands follow
    // a start of 5, this draw gets 5 to 8 and the next begins at 8.
    d.uniformBegin = e.uniformBegin;
    d.uniformEnd = uint32_t(f.uniformCmds.size());
    e.uniformBegin = d.uniformEnd;
    d.bindingBegin = uint32_t(f.bindings.size());
    d.numBindings = 0;
    // Each round takes the lowest set bit and then clears it with mask & (mask - 1). A mask of
    // binary 1010 yields stages 1 and 3, which are stored side by side, so the draw needs just a
    // start and a count.
    for (uint32_t mask = e.textureMask; mask != 0; mask &= mask - 1)
    {
        const uint32_t stage = uint32_t(__builtin_ctz(mask));
        f.bindings.push_back(e.textures[stage]);
        ++d.numBindings;
    }
    ctx->Discard(flags);
}

void discard(uint8_t flags)
{
    if (Context* ctx = s_ctx.get())
        ctx->Discard(flags);
}

void blit(ViewId view, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src, uint16_t srcX, uint16_t srcY, uint16_t width,
          uint16_t height)
{
    blit(view, dst, 0, dstX, dstY, 0, src, 0, srcX, srcY, 0, width, height, 1);
}

void blit(ViewId view, TextureHandle dst, uint8_t dstMip, uint16_t dstX, uint16_t dstY, uint16_t dstZ, TextureHandle src, uint8_t srcMip,
          uint16_t srcX, uint16_t srcY, uint16_t srcZ, uint16_t width, uint16_t height, uint16_t depth)
{
    // Checks everything now and records a command already cut to size. Both textures must have the
    // same format. A null context and a full blit list end the call silently; the other refusals
    // are logged.
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    if (view >= kMaxViews)
    {
        LogViewOutOfRange(ctx, "blit", view);
        return;
    }
    if (!ctx->textureHandles.IsAlive(dst.idx) || !ctx->textureHandles.IsAlive(src.idx))
    {
        Log(LogLevel::Error, "blit: invalid view or texture");
        return;
    }
    const TextureRec& s = ctx->textures[src.idx];
    const TextureRec& d = ctx->textures[dst.idx];
    if (srcMip >= s.numMips || dstMip >= d.numMips || s.format != d.format)
    {
        Log(LogLevel::Error, "blit: mips out of range or formats differ (\"%s\" to \"%s\")", s.name.c_str(), d.name.c_str());
        return;
    }
    const uint32_t sw = std::max(1, s.width >> srcMip), sh = std::max(1, s.height >> srcMip);
    const uint32_t dw = std::max(1, d.width >> dstMip), dh = std::max(1, d.height >> dstMip);
    // A 3D texture loses depth with each mip, while the layers of an array and the faces of a cube
    // stay the same in number. At mip 2 a depth of 16 becomes 4, but 16 layers remain 16.
    const uint32_t sd = s.cubeMap ? 6u * s.numLayers : (s.is3D ? std::max(1, s.depth >> srcMip) : s.numLayers);
    const uint32_t dd = d.cubeMap ? 6u * d.numLayers : (d.is3D ? std::max(1, d.depth >> dstMip) : d.numLayers);
    // Each origin has to lie inside its mip. This is also what keeps the subtractions below from
    // wrapping round.
    if (srcX >= sw || srcY >= sh || srcZ >= sd || dstX >= dw || dstY >= dh || dstZ >= dd)
    {
        Log(LogLevel::Error, "blit: origin outside the textures");
        return;
    }
    if (ctx->frame.blits.size() >= kMaxBlits)
        return;
    BlitCmd cmd;
    cmd.view = view;
    cmd.dst = dst.idx;
    cmd.src = src.idx;
    cmd.dstMip = dstMip;
    cmd.srcMip = srcMip;
    cmd.dstX = dstX;
    cmd.dstY = dstY;
    cmd.dstZ = dstZ;
    cmd.srcX = srcX;
    cmd.srcY = srcY;
    cmd.srcZ = srcZ;
    // Cut to what both textures have left. Copying 50 columns from column 80 of a 100-wide source
    // to column 0 of a 64-wide target gives min(50, 20, 64) = 20.
    cmd.width = uint16_t(std::min<uint32_t>({width, sw - srcX, dw - dstX}));
    cmd.height = uint16_t(std::min<uint32_t>({height, sh - srcY, dh - dstY}));
    cmd.depth = uint16_t(std::min<uint32_t>({depth, sd - srcZ, dd - dstZ}));
    ctx->frame.blits.push_back(cmd);
}

// -------------------------------------------------------------------------------------------------
// Debug text

void dbgTextClear(uint8_t attr, bool)
{
    Context* ctx = s_ctx.get();
    if (!ctx)
        return;
    DebugTextGrid& grid = ctx->debugText;
    std::fill(grid.chars.begin(), grid.chars.end(), 0);
    std::fill(grid.attrs.begin(), grid.attrs.end(), attr);
    // Without text PrepareDebugText ignores this grid, so the attributes set here become visible
    // only after something has been printed. Text stays in the grid over several frames until it
    // is cleared.
    grid.anyText = false;
}

void dbgTextPrintfVargs(uint16_t x, uint16_t y, uint8_t attr, const char* format, va_list args)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !format)
        return;
    DebugTextGrid& grid = ctx->debugText;
    if (y >= grid.rows || x >= grid.cols)
        return;
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, args);
    const size_t row = size_t(y) * grid.cols;
    // Text is cut at the right edge and does not continue on the next row. A newline is stored
    // like any other character. The flag is raised inside the loop, so an empty string does not
    // count as text.
    for (uint32_t i = 0; buffer[i] != 0 && x + i < grid.cols; ++i)
    {
        grid.chars[row + x + i] = uint8_t(buffer[i]);
        grid.attrs[row + x + i] = attr;
        grid.anyText = true;
    }
}

void dbgTextPrintf(uint16_t x, uint16_t y, uint8_t attr, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    dbgTextPrintfVargs(x, y, attr, format, args);
    va_end(args);
}

// -------------------------------------------------------------------------------------------------
// Recording

const RecordedFrame* getRecordedFrame()
{
    Context* ctx = s_ctx.get();
    // Null unless the context runs the Noop device with recording switched on. The pointer leads
    // into the context and is not valid after shutdown.
    return ctx && ctx->recordingDevice ? &ctx->recorded : nullptr;
}

const RecordedBuffer* getRecordedBuffer(VertexBufferHandle handle)
{
    Context* ctx = s_ctx.get();
    // The recorded list may be shorter than the handle table, so the index is tested against its
    // size in addition to being alive.
    if (!ctx || !ctx->recordingDevice || !ctx->vertexBufferHandles.IsAlive(handle.idx) || handle.idx >= ctx->recordedVertexBuffers.size())
        return nullptr;
    return &ctx->recordedVertexBuffers[handle.idx];
}

const RecordedBuffer* getRecordedBuffer(IndexBufferHandle handle)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !ctx->recordingDevice || !ctx->indexBufferHandles.IsAlive(handle.idx) || handle.idx >= ctx->recordedIndexBuffers.size())
        return nullptr;
    return &ctx->recordedIndexBuffers[handle.idx];
}

uint32_t getRecordedBufferDestroys()
{
    Context* ctx = s_ctx.get();
    return ctx && ctx->recordingDevice ? ctx->recordedBufferDestroys : 0;
}

const RecordedTexture* getRecordedTexture(TextureHandle handle)
{
    Context* ctx = s_ctx.get();
    if (!ctx || !ctx->recordingDevice || !ctx->textureHandles.IsAlive(handle.idx))
        return nullptr;
    // The record is filled from the texture's current data on each call. Asking again for the same
    // handle returns the same address with refreshed values, so an earlier result changes along
    // with it.
    const TextureRec& rec = ctx->textures[handle.idx];
    // At its full size from the first call on, so that the records handed out never move.
    if (ctx->recordedTextures.empty())
        ctx->recordedTextures.resize(kMaxTextures);
    RecordedTexture& out = ctx->recordedTextures[handle.idx];
    out.width = rec.width;
    out.height = rec.height;
    out.depth = rec.depth;
    out.numLayers = rec.numLayers;
    out.numMips = rec.numMips;
    out.samples = rec.samples;
    out.cubeMap = rec.cubeMap;
    out.format = rec.format;
    out.flags = rec.flags;
    out.name = rec.name;
    return &out;
}

} // namespace gfx
