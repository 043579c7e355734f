// The debug-draw module: an encoder that turns lines, circles and cones into vertex lists,
// and at each state change or at end submits them from transient memory with one built-in
// program (position and colour, through the view's view-projection matrix).

#include "Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gfx
{
namespace
{
// The attribute and uniform names are the ones the GL device looks up when it links a program:
// a_position and a_color0 become vertex inputs and u_viewProj is filled per view. A name changed
// only here would no longer be fed.
const char* const kDdVs = R"(
in vec3 a_position;
in vec4 a_color0;
uniform mat4 u_viewProj;
out vec4 v_color;
void main()
{
    gl_Position = u_viewProj * vec4(a_position, 1.0);
    v_color = a_color0;
}
)";
const char* const kDdFs = R"(
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

constexpr float kPi = 3.14159265358979323846f;

DdVertex Sub(const DdVertex& a, const DdVertex& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
DdVertex Cross(const DdVertex& a, const DdVertex& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A vector no longer than 1e-12 comes back as +Z instead of being divided by almost zero. A circle
// with a zero normal therefore lies in the XY plane, and so does the base of a cone whose two ends
// coincide.
DdVertex Normalized(const DdVertex& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 1e-12f ? DdVertex{v.x / len, v.y / len, v.z / len} : DdVertex{0.0f, 0.0f, 1.0f};
}

// Describes 16 bytes per vertex: three floats, then four colour bytes scaled to 0..1. flush()
// copies Vertex records byte for byte under this layout, so the two must change together.
gfx::VertexLayout DdLayout()
{
    gfx::VertexLayout layout;
    layout.begin().add(Attrib::Position, 3, AttribType::Float).add(Attrib::Color0, 4, AttribType::Uint8, true).end();
    return layout;
}
} // namespace

void ddInit()
{
    detail::Context* ctx = detail::Ctx();
    if (!ctx)
    {
        detail::Log(LogLevel::Error, "ddInit: the device is not initialized");
        return;
    }
    if (ctx->ddProgram != kInvalidHandle)
        return;
    const std::vector<uint8_t> vs = writeShaderBinary(ShaderStage::Vertex, {}, kDdVs);
    const std::vector<uint8_t> fs = writeShaderBinary(ShaderStage::Fragment, {}, kDdFs);
    const ShaderHandle vsh = createShader(copy(vs.data(), uint32_t(vs.size())));
    const ShaderHandle fsh = createShader(copy(fs.data(), uint32_t(fs.size())));
    if (!isValid(vsh) || !isValid(fsh))
    {
        // One stage can fail alone, so the one that succeeded is released here. ddProgram stays
        // invalid, and begin() then refuses to start.
        if (isValid(vsh))
            destroy(vsh);
        if (isValid(fsh))
            destroy(fsh);
        return;
    }
    const ProgramHandle program = createProgram(vsh, fsh, true);
    ctx->ddProgram = program.idx;
}

void ddShutdown()
{
    detail::Context* ctx = detail::Ctx();
    if (!ctx || ctx->ddProgram == kInvalidHandle)
        return;
    destroy(ProgramHandle{ctx->ddProgram});
    // Resetting the handle lets a later ddInit() build the program again, and makes begin() and
    // flush() treat it as absent.
    ctx->ddProgram = kInvalidHandle;
}

void DebugDrawEncoder::begin(ViewId view, bool depthTestLess, void*)
{
    detail::Context* ctx = detail::Ctx();
    // Geometry of an earlier pass that never reached end() is discarded, so the setState() below
    // finds nothing to submit under the new view.
    m_lines.clear();
    m_triangles.clear();
    m_active = ctx && ctx->ddProgram != kInvalidHandle;
    if (!m_active)
    {
        detail::Log(LogLevel::Error, "DebugDrawEncoder::begin: ddInit has not run on this device");
        return;
    }
    m_view = view;
    // Must be stored before setState() runs, which reads it to choose between the LESS and GREATER
    // depth tests.
    m_depthTestLess = depthTestLess;
    m_abgr = 0xffffffff;
    m_lod = 0;
    m_wireframe = false;
    m_hasPen = false;
    setState(true, false, false);
}

void DebugDrawEncoder::end()
{
    if (!m_active)
        return;
    flush();
    m_active = false;
}

void DebugDrawEncoder::setState(bool depthTest, bool depthWrite, bool clockwise)
{
    uint64_t state = GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_A | GFX_STATE_BLEND_ALPHA | GFX_STATE_MSAA;
    if (depthTest)
        state |= m_depthTestLess ? GFX_STATE_DEPTH_TEST_LESS : GFX_STATE_DEPTH_TEST_GREATER;
    if (depthWrite)
        state |= GFX_STATE_WRITE_Z;
    // Queued geometry belongs to the old state, and flush() reads m_state and m_clockwise, so it
    // has to run before they are overwritten. Setting the same state again submits nothing and
    // lets the batch grow.
    if (state != m_state || clockwise != m_clockwise)
        flush();
    m_state = state;
    m_clockwise = clockwise;
}

void DebugDrawEncoder::setColor(uint32_t abgr) { m_abgr = abgr; }
void DebugDrawEncoder::setLod(uint8_t lod) { m_lod = lod > 3 ? 3 : lod; }
void DebugDrawEncoder::setWireframe(bool wireframe) { m_wireframe = wireframe; }

void DebugDrawEncoder::moveTo(float x, float y, float z)
{
    m_pen = DdVertex{x, y, z};
    m_hasPen = true;
}

// With no pen set, the first point only places it; each later point adds a segment from the pen
// and moves it. Three calls after begin() give two segments, stored as four vertices.
void DebugDrawEncoder::lineTo(float x, float y, float z)
{
    if (!m_active)
        return;
    if (m_hasPen)
    {
        m_lines.push_back(Vertex{m_pen.x, m_pen.y, m_pen.z, m_abgr});
        m_lines.push_back(Vertex{x, y, z, m_abgr});
    }
    moveTo(x, y, z);
}

void DebugDrawEncoder::drawLineList(uint32_t numVertices, const DdVertex* vertices, uint32_t numIndices, const uint16_t* indices)
{
    if (!m_active || !vertices)
        return;
    if (indices && numIndices > 0)
    {
        // An odd last index is ignored: with 5 indices i takes 0 and 2, giving two segments. A
        // pair that reaches past numVertices is skipped alone.
        for (uint32_t i = 0; i + 1 < numIndices; i += 2)
        {
            if (indices[i] >= numVertices || indices[i + 1] >= numVertices)
                continue;
            const DdVertex& a = vertices[indices[i]];
            const DdVertex& b = vertices[indices[i + 1]];
            m_lines.push_back(Vertex{a.x, a.y, a.z, m_abgr});
            m_lines.push_back(Vertex{b.x, b.y, b.z, m_abgr});
        }
        return;
    }
    const size_t count = numVertices & ~1u; // whole segments only
    // Growing to at least double keeps many small calls from reallocating each time: with 90 of
    // 100 slots used and 20 more wanted, it reserves max(110, 200) = 200.
    if (m_lines.capacity() - m_lines.size() < count)
        m_lines.reserve(std::max(m_lines.size() + count, m_lines.capacity() * 2));
    for (size_t i = 0; i < count; ++i)
        m_lines.push_back(Vertex{vertices[i].x, vertices[i].y, vertices[i].z, m_abgr});
}

// Each level halves the count: 48, 24, 12, 6. setLod() stops at 3, so a ring has at least 6
// points.
uint32_t DebugDrawEncoder::segments() const { return 48u >> m_lod; }

// Fills m_points, scratch storage the next call overwrites. u and v are unit vectors with u x v =
// n, so the points turn counter-clockwise about the normal.
void DebugDrawEncoder::circlePoints(const DdVertex& normal, const DdVertex& center, float radius, uint32_t count)
{
    const DdVertex n = Normalized(normal);
    // The helper must not be parallel to n, or the cross product would vanish. X serves until n
    // comes within about 26 degrees of it, then Y does.
    const DdVertex helper = std::fabs(n.x) < 0.9f ? DdVertex{1.0f, 0.0f, 0.0f} : DdVertex{0.0f, 1.0f, 0.0f};
    const DdVertex u = Normalized(Cross(n, helper));
    const DdVertex v = Cross(n, u);
    m_points.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        const float angle = 2.0f * kPi * float(i) / float(count);
        const float c = std::cos(angle) * radius, s = std::sin(angle) * radius;
        m_points.push_back(DdVertex{center.x + u.x * c + v.x * s, center.y + u.y * c + v.y * s, center.z + u.z * c + v.z * s});
    }
}

void DebugDrawEncoder::drawCircle(const DdVertex& normal, const DdVertex& center, float radius, float)
{
    if (!m_active)
        return;
    const uint32_t count = segments();
    circlePoints(normal, center, radius, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const DdVertex& a = m_points[i];
        // The modulo closes the ring: with 6 points, segment 5 joins point 5 to point 0.
        const DdVertex& b = m_points[(i + 1) % count];
        if (m_wireframe)
        {
            m_lines.push_back(Vertex{a.x, a.y, a.z, m_abgr});
            m_lines.push_back(Vertex{b.x, b.y, b.z, m_abgr});
        }
        else
        {
            m_triangles.push_back(Vertex{center.x, center.y, center.z, m_abgr});
            m_triangles.push_back(Vertex{a.x, a.y, a.z, m_abgr});
            m_triangles.push_back(Vertex{b.x, b.y, b.z, m_abgr});
        }
    }
}

void DebugDrawEncoder::drawCone(const DdVertex& from, const DdVertex& to, float radius)
{
    if (!m_active)
        return;
    const uint32_t count = segments();
    circlePoints(Sub(to, from), from, radius, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const DdVertex& a = m_points[i];
        const DdVertex& b = m_points[(i + 1) % count];
        if (m_wireframe)
        {
            m_lines.push_back(Vertex{a.x, a.y, a.z, m_abgr});
            m_lines.push_back(Vertex{b.x, b.y, b.z, m_abgr});
            m_lines.push_back(Vertex{a.x, a.y, a.z, m_abgr});
            m_lines.push_back(Vertex{to.x, to.y, to.z, m_abgr});
        }
        else
        {
            // The base takes b before a and the side takes a before b, so both triangles wind to
            // face out of the cone and culling treats them alike.
            const Vertex tri[6] = {{from.x, from.y, from.z, m_abgr}, {b.x, b.y, b.z, m_abgr}, {a.x, a.y, a.z, m_abgr},
                                   {to.x, to.y, to.z, m_abgr},       {a.x, a.y, a.z, m_abgr}, {b.x, b.y, b.z, m_abgr}};
            m_triangles.insert(m_triangles.end(), tri, tri + 6);
        }
    }
}

void DebugDrawEncoder::flush()
{
    detail::Context* ctx = detail::Ctx();
    if (!m_active || !ctx || ctx->ddProgram == kInvalidHandle)
    {
        m_lines.clear();
        m_triangles.clear();
        return;
    }
    const VertexLayout layout = DdLayout();
    const uint64_t cull = m_clockwise ? GFX_STATE_CULL_CCW : GFX_STATE_CULL_CW;
    const struct
    {
        std::vector<Vertex>* vertices;
        uint64_t state;
        uint32_t primitiveSize;
    } batches[] = {{&m_triangles, m_state | cull, 3}, {&m_lines, m_state | GFX_STATE_PT_LINES, 2}};
    for (const auto& batch : batches)
    {
        std::vector<Vertex>& vertices = *batch.vertices;
        if (vertices.empty())
            continue;
        // What does not fit in the frame's transient memory is dropped, whole primitives only;
        // the rest is still drawn.
        const uint32_t wanted = uint32_t(vertices.size());
        uint32_t num = getAvailTransientVertexBuffer(wanted, layout);
        // With room for 100 of 300 triangle vertices, 100 % 3 = 1 is taken off and 99 vertices, 33
        // triangles, are drawn.
        num -= num % batch.primitiveSize;
        if (num < wanted && !ctx->transientWarned)
        {
            ctx->transientWarned = true;
            detail::Log(LogLevel::Warning, "DebugDrawEncoder: %u vertices asked, only %u fit in this frame's budget", wanted, num);
        }
        TransientVertexBuffer tvb;
        if (num > 0 && allocTransientVertexBuffer(&tvb, num, layout))
        {
            std::memcpy(tvb.data, vertices.data(), size_t(num) * sizeof(Vertex));
            gfx::setVertexBuffer(0, &tvb);
            gfx::setState(batch.state);
            gfx::submit(m_view, ProgramHandle{ctx->ddProgram});
        }
        // Cleared even when nothing could be allocated; otherwise the dropped vertices would come
        // back in the next flush.
        vertices.clear();
    }
}

} // namespace gfx
