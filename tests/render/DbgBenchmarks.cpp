// Benchmarks of the debug draw on the Recording device: 50,000 segments queued and drawn by
// Dbg::DrawAll (two passes, 200,000 vertices, within the frame's transient budget), in one
// colour and in alternating colours, against a plain loop that writes the same vertices into
// transient buffers and submits them with the same states. Queueing alone is measured too, so
// DrawAll's own share can be read off.

#include <catch2/catch.hpp>

#include "DbgTestSupport.h"

#include <cstring>
#include <vector>

using namespace dbg_tests;

namespace
{
constexpr int kSegments = 50000;

struct Segments
{
    std::vector<qx::Vector3> points;
    std::vector<Color> colors;
};

Segments MakeSegments(bool alternating)
{
    Segments s;
    for (int i = 0; i < kSegments; ++i)
    {
        const float x = float(i % 250), z = float(i / 250);
        s.points.emplace_back(x, 0.0f, z);
        s.points.emplace_back(x + 1.0f, 0.5f, z);
        s.colors.push_back(alternating && i % 2 ? Colors::green : Colors::red);
    }
    return s;
}

void Queue(const Segments& s)
{
    for (int i = 0; i < kSegments; ++i)
        Dbg::DrawLine(s.points[size_t(2 * i)], s.points[size_t(2 * i + 1)], s.colors[size_t(i)]);
}
} // namespace

TEST_CASE("Dbg::DrawAll of 50,000 segments against a plain transient-buffer loop", "[render][!benchmark]")
{
    DbgDevice device;
    REQUIRE(device.ok);
    const Segments oneColor = MakeSegments(false);
    const Segments alternating = MakeSegments(true);

    // The baseline draws what DrawAll draws: each pass's vertices in one submit.
    const gfx::ProgramHandle ddLikeProgram = [] {
        const char* vs = "in vec3 a_position; in vec4 a_color0; uniform mat4 u_viewProj; out vec4 v_color;"
                         " void main() { gl_Position = u_viewProj * vec4(a_position, 1.0); v_color = a_color0; }\n";
        const char* fs = "in vec4 v_color; out vec4 o_color; void main() { o_color = v_color; }\n";
        const std::vector<uint8_t> v = gfx::writeShaderBinary(gfx::ShaderStage::Vertex, {}, vs);
        const std::vector<uint8_t> f = gfx::writeShaderBinary(gfx::ShaderStage::Fragment, {}, fs);
        return gfx::createProgram(gfx::createShader(gfx::copy(v.data(), uint32_t(v.size()))),
                                  gfx::createShader(gfx::copy(f.data(), uint32_t(f.size()))), true);
    }();
    gfx::VertexLayout layout;
    layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).add(gfx::Attrib::Color0, 4, gfx::AttribType::Uint8, true).end();
    const uint64_t base = gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_BLEND_ALPHA | gfx::GFX_STATE_MSAA |
                          gfx::GFX_STATE_PT_LINES;

    // Check once that DrawAll submits what the baseline does.
    Queue(alternating);
    const std::vector<gfx::RecordedDraw> draws = device.DrawFrame();
    REQUIRE(draws.size() == 2);
    REQUIRE(draws[1].numVertices == uint32_t(2 * kSegments));

    BENCHMARK("queue 50,000 segments, one colour, then ClearAll")
    {
        Queue(oneColor);
        Dbg::ClearAll();
    };
    BENCHMARK("queue 50,000 segments, one colour, DrawAll and frame")
    {
        Queue(oneColor);
        Dbg::DrawAll(kDbgView);
        return gfx::frame();
    };
    BENCHMARK("queue 50,000 segments, alternating colours, DrawAll and frame")
    {
        Queue(alternating);
        Dbg::DrawAll(kDbgView);
        return gfx::frame();
    };
    BENCHMARK("baseline: the same vertices filled into transient buffers, two submits and frame")
    {
        const float alphas[2] = {0.1f, 1.0f};
        const uint64_t states[2] = {base, base | gfx::GFX_STATE_DEPTH_TEST_LESS};
        for (int pass = 0; pass < 2; ++pass)
        {
            gfx::TransientVertexBuffer tvb;
            if (!gfx::allocTransientVertexBuffer(&tvb, uint32_t(2 * kSegments), layout))
                return 0u;
            DdVertex* out = reinterpret_cast<DdVertex*>(tvb.data);
            for (int i = 0; i < kSegments; ++i)
            {
                Color c = alternating.colors[size_t(i)];
                c.a *= alphas[pass];
                const uint32_t abgr = c.ToIntABGR();
                const qx::Vector3& a = alternating.points[size_t(2 * i)];
                const qx::Vector3& b = alternating.points[size_t(2 * i + 1)];
                out[2 * i] = DdVertex{a.x, a.y, a.z, abgr};
                out[2 * i + 1] = DdVertex{b.x, b.y, b.z, abgr};
            }
            gfx::setVertexBuffer(0, &tvb);
            gfx::setState(states[pass]);
            gfx::submit(kDbgView, ddLikeProgram);
        }
        return gfx::frame();
    };
    gfx::destroy(ddLikeProgram);
}
