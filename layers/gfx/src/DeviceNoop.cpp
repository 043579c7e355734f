// The Noop device (every call succeeds, nothing is drawn: the headless device) and the
// Recording device, a Noop that keeps what each frame replayed view by view, with the state,
// buffers, textures and resolved uniform values of every draw, for tests.

#include "Context.h"

#include <algorithm>
#include <cstring>

namespace gfx::detail
{
namespace
{
// Baseline bits given to each real format. Init then removes the render-target and MSAA bits from
// compressed formats and adds kSrgbCaps where HasSrgbVariant agrees.
constexpr uint16_t kAllFormatCaps = GFX_CAPS_FORMAT_TEXTURE_2D | GFX_CAPS_FORMAT_TEXTURE_3D | GFX_CAPS_FORMAT_TEXTURE_CUBE |
                                    GFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER | GFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER_MSAA |
                                    GFX_CAPS_FORMAT_TEXTURE_MSAA | GFX_CAPS_FORMAT_TEXTURE_VERTEX;
constexpr uint16_t kSrgbCaps = GFX_CAPS_FORMAT_TEXTURE_2D_SRGB | GFX_CAPS_FORMAT_TEXTURE_3D_SRGB | GFX_CAPS_FORMAT_TEXTURE_CUBE_SRGB;

// Decides which formats advertise the sRGB bits. The default branch is a range test, so it relies
// on the ASTC enumerators being contiguous from ASTC4x4 to ASTC12x12. A new format outside that
// range reports no sRGB support until it is listed here.
bool HasSrgbVariant(TextureFormat::Enum format)
{
    switch (format)
    {
    case TextureFormat::BC1:
    case TextureFormat::BC2:
    case TextureFormat::BC3:
    case TextureFormat::BC7:
    case TextureFormat::ETC2:
    case TextureFormat::ETC2A:
    case TextureFormat::ETC2A1:
    case TextureFormat::RGB8:
    case TextureFormat::BGRA8:
    case TextureFormat::RGBA8: return true;
    default: return format >= TextureFormat::ASTC4x4 && format <= TextureFormat::ASTC12x12;
    }
}

class NoopDevice : public Device
{
public:
    explicit NoopDevice(bool recording) : m_recording(recording) {}

    // Also reported when recording, so callers cannot tell the two modes apart by type.
    RendererType::Enum Type() const override { return RendererType::Noop; }

    bool Init(Context& ctx, const gfx::Init& init, Caps& caps) override
    {
        const NoopDeviceCaps& noop = init.noopCaps;
        caps.homogeneousDepth = noop.homogeneousDepth;
        caps.originBottomLeft = noop.originBottomLeft;
        // Clamped so that a zero in the init settings still yields a usable limit of 1. The
        // explicit template argument lets the literal and the field differ in type.
        caps.limits.maxTextureSize = std::max<uint32_t>(1, noop.maxTextureSize);
        caps.supported = GFX_CAPS_BLEND_INDEPENDENT | GFX_CAPS_INDEX32 | GFX_CAPS_INSTANCING | GFX_CAPS_TEXTURE_2D_ARRAY |
                         GFX_CAPS_TEXTURE_3D | GFX_CAPS_TEXTURE_BLIT | GFX_CAPS_TEXTURE_COMPARE_ALL | GFX_CAPS_TEXTURE_CUBE_ARRAY |
                         GFX_CAPS_TEXTURE_READ_BACK | GFX_CAPS_VERTEX_ATTRIB_HALF | GFX_CAPS_VERTEX_ATTRIB_UINT10 | GFX_CAPS_VERTEX_ID |
                         GFX_CAPS_FRAGMENT_DEPTH | GFX_CAPS_ALPHA_TO_COVERAGE;
        for (uint32_t f = 0; f < TextureFormat::Count; ++f)
        {
            const TextureFormat::Enum format = TextureFormat::Enum(f);
            // The two Unknown enumerators separate groups of formats and describe no texture, so
            // their caps entries keep whatever value they came in with.
            if (format == TextureFormat::Unknown || format == TextureFormat::UnknownDepth)
                continue;
            uint16_t bits = kAllFormatCaps;
            // Block-compressed formats can be sampled but not rendered to, so the framebuffer and
            // MSAA bits are masked out and the 2D, 3D, cube and vertex-sampling bits stay.
            if (GetFormatInfo(format).compressed)
                bits &= uint16_t(~(GFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER | GFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER_MSAA | GFX_CAPS_FORMAT_TEXTURE_MSAA));
            if (HasSrgbVariant(format))
                bits |= kSrgbCaps;
            caps.formats[f] = bits;
        }
        ctx.maxSamples = std::max<uint8_t>(1, noop.maxSamples);
        return true;
    }

    void Shutdown(Context&) override {}

    // Queues a copy of the update on the Context rather than on the frame record, and Record moves
    // the queue into the next recorded frame. The bytes are stored exactly as supplied, without
    // applying the unnamed last argument. A null mem leaves no entry.
    void UpdateTexture(Context& ctx, uint16_t handle, uint16_t layer, uint8_t side, uint8_t mip, uint16_t x, uint16_t y, uint16_t z,
                       uint16_t width, uint16_t height, uint16_t depth, const Memory* mem, uint32_t) override
    {
        if (!m_recording || !mem)
            return;
        RecordedTextureUpdate& u = ctx.pendingTextureUpdates.emplace_back();
        u.texture = TextureHandle{handle};
        u.layer = layer;
        u.side = side;
        u.mip = mip;
        u.x = x;
        u.y = y;
        u.z = z;
        u.width = width;
        u.height = height;
        u.depth = depth;
        u.bytes.assign(mem->data, mem->data + mem->size);
    }

    void CreateVertexBuffer(Context& ctx, uint16_t idx, const Memory* mem) override
    {
        if (!m_recording)
            return;
        RecordedBuffer& rec = Slot(ctx.recordedVertexBuffers, idx);
        // Handle indices can be reused, so the slot is reset to keep the name, bytes and flags of
        // an earlier buffer from leaking into the new one. This also means SetName only sticks
        // when it comes after creation.
        rec = RecordedBuffer{};
        if (mem)
            rec.bytes.assign(mem->data, mem->data + mem->size);
        const VertexBufferRec& vb = ctx.vertexBuffers[idx];
        rec.flags = vb.flags;
        // The Context's vertex buffer entry must be filled in before this call, since flags and
        // layout are read from it. With an out-of-range layout index the stride keeps its default.
        if (vb.layout < ctx.layouts.size())
            rec.stride = ctx.layouts[vb.layout].layout.getStride();
    }

    void CreateIndexBuffer(Context& ctx, uint16_t idx, const Memory* mem) override
    {
        if (!m_recording)
            return;
        RecordedBuffer& rec = Slot(ctx.recordedIndexBuffers, idx);
        rec = RecordedBuffer{};
        if (mem)
            rec.bytes.assign(mem->data, mem->data + mem->size);
        rec.flags = ctx.indexBuffers[idx].flags;
    }

    void CreateDynamicVertexBuffer(Context& ctx, uint16_t idx, const Memory* mem) override
    {
        if (!m_recording)
            return;
        RecordedBuffer& rec = Slot(ctx.recordedDynamicVertexBuffers, idx);
        rec = RecordedBuffer{};
        if (mem)
            rec.bytes.assign(mem->data, mem->data + mem->size);
        rec.flags = ctx.dynamicVertexBuffers[idx].flags;
    }

    // Patches the mirrored contents in place, growing them when the write runs past the end. With
    // 16 bytes stored, a write of 8 bytes at offset 12 resizes to 20 and overwrites bytes 12 to
    // 19. Any gap before the offset is zero-filled by resize.
    void UpdateDynamicVertexBuffer(Context& ctx, uint16_t idx, uint32_t byteOffset, const Memory* mem, uint32_t) override
    {
        if (!m_recording || !mem)
            return;
        std::vector<uint8_t>& bytes = Slot(ctx.recordedDynamicVertexBuffers, idx).bytes;
        // The offset is widened to size_t before adding, so on 64-bit targets the sum cannot wrap
        // around in 32 bits.
        if (bytes.size() < size_t(byteOffset) + mem->size)
            bytes.resize(size_t(byteOffset) + mem->size);
        // Skips the copy for an empty update, because memcpy must not be given a null pointer even
        // when the size is zero.
        if (mem->size)
            std::memcpy(bytes.data() + byteOffset, mem->data, mem->size);
    }

    void SetName(Context& ctx, DestroyCmd::Kind kind, uint16_t idx) override
    {
        if (!m_recording)
            return;
        if (kind == DestroyCmd::VertexBuffer)
            Slot(ctx.recordedVertexBuffers, idx).name = ctx.vertexBuffers[idx].name;
        else if (kind == DestroyCmd::IndexBuffer)
            Slot(ctx.recordedIndexBuffers, idx).name = ctx.indexBuffers[idx].name;
    }

    // Clears the slot instead of erasing it, because the tables are indexed by handle and erasing
    // would shift the later entries. Only static vertex and index buffers count towards
    // recordedBufferDestroys.
    void Destroy(Context& ctx, DestroyCmd::Kind kind, uint16_t idx) override
    {
        if (!m_recording)
            return;
        if (kind == DestroyCmd::VertexBuffer)
        {
            Slot(ctx.recordedVertexBuffers, idx) = RecordedBuffer{};
            ++ctx.recordedBufferDestroys;
        }
        else if (kind == DestroyCmd::IndexBuffer)
        {
            Slot(ctx.recordedIndexBuffers, idx) = RecordedBuffer{};
            ++ctx.recordedBufferDestroys;
        }
        else if (kind == DestroyCmd::DynamicVertexBuffer)
            Slot(ctx.recordedDynamicVertexBuffers, idx) = RecordedBuffer{};
    }

    // Without recording the frame is ignored completely: the uniform resolver does not run and the
    // draw and blit counters in ctx.stats are not raised here.
    void Submit(Context& ctx, Frame& frame) override
    {
        if (!m_recording)
            return;
        Record(ctx, frame);
    }

private:
    // Grows the table on demand so that idx is valid. Growth can reallocate, so a returned
    // reference must not be held across another Slot call on the same table.
    static RecordedBuffer& Slot(std::vector<RecordedBuffer>& table, uint16_t idx)
    {
        if (table.size() <= idx)
            table.resize(size_t(idx) + 1);
        return table[idx];
    }

    // Copies the values that the resolver holds at this point, so it must run after ApplyDraw for
    // the same draw and before the next one. Uniforms for which the resolver returns no data are
    // left out, so the list can be shorter than the program's own.
    static void RecordUniforms(const Context& ctx, const ProgramRec& program, RecordedDraw& out)
    {
        for (uint16_t handle : program.uniforms)
        {
            uint16_t num;
            uint32_t version;
            const float* data = ctx.resolver.Value(handle, num, version);
            if (!data)
                continue;
            const UniformRec& rec = ctx.uniforms[handle];
            // Floats per array element: 16 for Mat4, 9 for Mat3 and 4 for every other type. A Mat4
            // array with num 2 therefore copies 32 floats.
            const uint32_t floats = rec.type == UniformType::Mat4 ? 16 : rec.type == UniformType::Mat3 ? 9 : 4;
            RecordedUniform u;
            u.handle = UniformHandle{handle};
            u.name = rec.name;
            u.type = rec.type;
            u.num = num;
            u.values.assign(data, data + size_t(num) * floats);
            out.uniforms.push_back(std::move(u));
        }
    }

    /// Stride of the stream's layout and, for transient memory, a copy of the bytes drawn.
    static void RecordVertices(const Context& ctx, const StreamBinding& stream, RecordedDraw& out)
    {
        // The index is range-checked and the layout must also still be alive. If either test
        // fails, the draw keeps its default stride and gets no vertex bytes.
        if (stream.layout >= ctx.layouts.size() || !ctx.layoutHandles.IsAlive(stream.layout))
            return;
        out.vertexStride = ctx.layouts[stream.layout].layout.getStride();
        if (stream.kind != BufferKind::Transient)
            return;
        const size_t begin = stream.byteOffset;
        const size_t bytes = size_t(stream.numVertices) * out.vertexStride;
        // Testing begin first keeps the subtraction from wrapping below zero. With 100 bytes of
        // transient data and begin 40, a range of 60 bytes is accepted and one of 61 is dropped
        // whole rather than truncated.
        if (begin > ctx.transientVb.size() || bytes > ctx.transientVb.size() - begin)
            return;
        out.transientVertexBytes.assign(ctx.transientVb.begin() + ptrdiff_t(begin), ctx.transientVb.begin() + ptrdiff_t(begin + bytes));
    }

    // Replays the frame in view order and overwrites ctx.recorded, so only the latest frame is
    // kept. The resolver has to be driven in sequence, BeginFrame, then BeginView for each view,
    // then ApplyDraw for each draw, for RecordUniforms to see the right values.
    void Record(Context& ctx, Frame& frame)
    {
        RecordedFrame& rec = ctx.recorded;
        rec.frameNumber = ctx.frameNumber + 1;
        rec.views.clear();
        rec.debugText.clear();
        rec.numReadBacks = uint32_t(frame.reads.size());
        rec.numScreenShots = frame.numScreenShots;
        rec.resetFlags = ctx.resetFlags;
        rec.width = ctx.width;
        rec.height = ctx.height;
        // The swap hands over the queued updates without copying their bytes. The queue then holds
        // the previous frame's updates, which the clear on the next line discards.
        rec.textureUpdates.swap(ctx.pendingTextureUpdates);
        ctx.pendingTextureUpdates.clear();
        ctx.resolver.BeginFrame(ctx, frame);

        for (uint32_t v = 0; v < kMaxViews; ++v)
        {
            const bool hasDraws = frame.viewEnd[v] > frame.viewBegin[v];
            const bool hasBlits = frame.blitEnd[v] > frame.blitBegin[v];
            // A view is recorded if it has draws, was touched or has blits. Other views get no
            // entry, so a view must be looked up by its id and not by its position in rec.views.
            if (!hasDraws && !frame.touched[v] && !hasBlits)
                continue;
            const ViewState& view = ctx.views[v];
            // Paired with CloseViewScope at the end of the iteration. The skip above comes before
            // the scope opens, and the later continue statements belong to the inner loops, so the
            // pair stays balanced.
            ctx.OpenViewScope(uint16_t(v));
            ctx.resolver.BeginView(ctx, frame, uint16_t(v));
            RecordedView& out = rec.views.emplace_back();
            out.mode = view.mode;
            out.id = ViewId(v);
            out.name = view.name;
            out.rect[0] = view.rect.x;
            out.rect[1] = view.rect.y;
            out.rect[2] = view.rect.width;
            out.rect[3] = view.rect.height;
            out.clearFlags = view.clearFlags;
            out.clearRgba = view.clearRgba;
            out.clearDepth = view.clearDepth;
            out.clearStencil = view.clearStencil;
            // A touched view clears even without draws, but a view that is here only for its blits
            // does not count as cleared.
            out.cleared = (hasDraws || frame.touched[v]) && view.clearFlags != 0;
            out.frameBuffer = FrameBufferHandle{view.frameBuffer};
            std::memcpy(out.view, view.view, sizeof(out.view));
            std::memcpy(out.proj, view.proj, sizeof(out.proj));
            for (uint32_t b = frame.blitBegin[v]; b < frame.blitEnd[v]; ++b)
            {
                const BlitCmd& cmd = frame.blits[b];
                // Texture liveness is tested at replay time, so a blit whose source or destination
                // is gone is neither recorded nor counted in numBlit.
                if (!ctx.textureHandles.IsAlive(cmd.src) || !ctx.textureHandles.IsAlive(cmd.dst))
                    continue;
                out.blits.push_back(RecordedBlit{TextureHandle{cmd.dst}, TextureHandle{cmd.src}, cmd.dstX, cmd.dstY, cmd.srcX, cmd.srcY,
                                                 cmd.width, cmd.height});
                ++ctx.stats.numBlit;
            }
            for (uint32_t i = frame.viewBegin[v]; i < frame.viewEnd[v]; ++i)
            {
                // viewBegin and viewEnd index sortOrder, not draws. Draws are thus recorded in
                // sorted execution order, and submitIndex keeps the link to the order of
                // submission.
                const Draw& draw = frame.draws[frame.sortOrder[i]];
                // Must come before the program check: an entry without a program is not recorded
                // as a draw, but the resolver still has to process it.
                ctx.resolver.ApplyDraw(frame, draw);
                if (draw.program == kInvalidHandle)
                    continue;
                RecordedDraw& d = out.draws.emplace_back();
                d.program = ProgramHandle{draw.program};
                d.state = draw.state;
                d.rgba = draw.rgba;
                d.depth = draw.depth;
                d.submitIndex = draw.submitIndex;
                // draw.matrix counts whole 4x4 matrices of 16 floats, so matrix 3 starts at float
                // 48. The numMatrices matrices from there on are copied.
                const float* m = frame.matrices.data() + size_t(draw.matrix) * 16;
                d.transforms.assign(m, m + size_t(draw.numMatrices) * 16);
                // Only stream 0 is described in the record. When its mask bit is clear, the count
                // is 0 and the handle invalid, whatever the other streams hold.
                d.numVertices = (draw.streamMask & 1) ? draw.streams[0].numVertices : 0;
                d.vertexBuffer = (draw.streamMask & 1) ? draw.streams[0].handle : kInvalidHandle;
                if (draw.streamMask & 1)
                    RecordVertices(ctx, draw.streams[0], d);
                d.indexBuffer = draw.index.handle;
                d.numIndices = draw.index.kind != BufferKind::None ? draw.index.numIndices : 0;
                d.index32 = draw.index.index32;
                // Turns the byte offset into an index position: offset 12 gives 6 with 16-bit
                // indices and 3 with 32-bit ones.
                d.firstIndex = draw.index.kind != BufferKind::None ? draw.index.byteOffset / (draw.index.index32 ? 4u : 2u) : 0;
                // Depends on RecordVertices having filled in vertexStride just before. The stride
                // test avoids a division by zero when no layout was found. Offset 240 with stride
                // 24 gives start vertex 10.
                if ((draw.streamMask & 1) && d.vertexStride)
                    d.startVertex = draw.streams[0].byteOffset / d.vertexStride;
                // A zero stride would divide by zero below, so such a draw gets no instance
                // stride, start or bytes, although numInstances is still set from the binding.
                if (draw.instance.kind != BufferKind::None && draw.instance.stride)
                {
                    d.instanceStride = draw.instance.stride;
                    d.instanceStart = draw.instance.byteOffset / draw.instance.stride;
                    const uint8_t* source = nullptr;
                    size_t sourceSize = 0;
                    // Bytes can be copied from the shared instance data or from the mirrored
                    // dynamic vertex buffers. For other kinds source stays null and only the
                    // stride, start and count are recorded.
                    if (draw.instance.kind == BufferKind::Instance)
                    {
                        source = ctx.instanceData.data();
                        sourceSize = ctx.instanceData.size();
                    }
                    else if (draw.instance.kind == BufferKind::Dynamic && draw.instance.handle < ctx.recordedDynamicVertexBuffers.size())
                    {
                        source = ctx.recordedDynamicVertexBuffers[draw.instance.handle].bytes.data();
                        sourceSize = ctx.recordedDynamicVertexBuffers[draw.instance.handle].bytes.size();
                    }
                    if (source)
                    {
                        const size_t begin = draw.instance.byteOffset;
                        const size_t bytes = size_t(draw.instance.num) * draw.instance.stride;
                        // The same wrap-free range check as for transient vertices: an instance
                        // range that does not fit leaves instanceBytes unfilled.
                        if (begin <= sourceSize && bytes <= sourceSize - begin)
                            d.instanceBytes.assign(source + begin, source + begin + bytes);
                    }
                }
                // A draw without an instance buffer counts as a single instance.
                d.numInstances = draw.instance.kind != BufferKind::None ? draw.instance.num : 1;
                for (uint32_t t = 0; t < draw.numBindings; ++t)
                {
                    const TextureBinding& b = frame.bindings[draw.bindingBegin + t];
                    d.textures.push_back(RecordedTextureBinding{b.stage, UniformHandle{b.sampler}, TextureHandle{b.texture}, b.flags});
                }
                // UINT16_MAX marks a draw without its own scissor. In that case d.scissor keeps
                // its default, as it does for an index past the end of the frame's list.
                if (draw.scissor != UINT16_MAX && draw.scissor < frame.scissors.size())
                {
                    const Rect& r = frame.scissors[draw.scissor];
                    d.scissor[0] = r.x;
                    d.scissor[1] = r.y;
                    d.scissor[2] = r.width;
                    d.scissor[3] = r.height;
                }
                // A draw whose program is no longer alive still appears in the record with drawn
                // false. It gets no uniforms and does not raise numDraw, and the program table is
                // read only for live handles.
                d.drawn = ctx.programHandles.IsAlive(draw.program);
                if (d.drawn)
                {
                    RecordUniforms(ctx, ctx.programs[draw.program], d);
                    ++ctx.stats.numDraw;
                }
            }
            ctx.CloseViewScope();
        }

        // The old text was cleared at the start of Record, so a frame with the text hidden ends up
        // with no lines.
        if (ctx.textShown)
        {
            const DebugTextGrid& grid = ctx.shownText;
            // anyText sits in the loop condition, so an empty grid is skipped without scanning its
            // cells.
            for (uint16_t row = 0; row < grid.rows && grid.anyText; ++row)
            {
                std::string line;
                for (uint16_t col = 0; col < grid.cols; ++col)
                {
                    const uint8_t c = grid.chars[size_t(row) * grid.cols + col];
                    // Empty cells hold 0 and become spaces, which keeps the column positions of
                    // later characters. The trailing spaces are trimmed afterwards.
                    line.push_back(c ? char(c) : ' ');
                }
                while (!line.empty() && line.back() == ' ')
                    line.pop_back();
                // Blank rows are dropped, so a line's position in debugText is not its row on the
                // grid: text on rows 2 and 5 alone becomes entries 0 and 1.
                if (!line.empty())
                    rec.debugText.push_back(std::move(line));
            }
        }
    }

    // Set once by the constructor. When false, the mirror tables and ctx.recorded are left
    // untouched by this device.
    bool m_recording;
};
} // namespace

std::unique_ptr<Device> CreateNoopDevice(bool recording) { return std::make_unique<NoopDevice>(recording); }

} // namespace gfx::detail
