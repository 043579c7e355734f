#pragma once
// Fixtures of the debug-draw tests: a render device (Recording by default) with the debug-draw
// module started and the static instance current and empty, and the decoding of the vertices
// the debug-draw encoder submitted (position and ABGR colour, 16 bytes each).

#include "render/Dbg.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace dbg_tests
{
/// The view the tests draw the queue into.
constexpr gfx::ViewId kDbgView = 7;

/// One vertex as the encoder submits it.
struct DdVertex
{
    float x, y, z;
    uint32_t abgr;
};
static_assert(sizeof(DdVertex) == 16);

/// A device for one test with Dbg started on it; everything queued before is gone.
struct DbgDevice
{
    explicit DbgDevice(bool homogeneousDepth = true, gfx::RendererType::Enum type = gfx::RendererType::Noop)
    {
        gfx::Init init;
        init.type = type;
        init.recording = type == gfx::RendererType::Noop;
        init.noopCaps.homogeneousDepth = homogeneousDepth;
        init.resolution.width = 64;
        init.resolution.height = 64;
        ok = gfx::init(init);
        Dbg::currentInstance = &Dbg::staticInstance;
        Dbg::ClearAll();
        Dbg::SetSeeThroughEnabled(true);
        if (ok)
            Dbg::Init();
    }
    ~DbgDevice()
    {
        Dbg::Term();
        gfx::shutdown();
    }
    DbgDevice(const DbgDevice&) = delete;
    DbgDevice& operator=(const DbgDevice&) = delete;

    /// Draws the current instance into kDbgView, runs the frame and returns the view's draws
    /// (none when the view did not take part in the frame).
    std::vector<gfx::RecordedDraw> DrawFrame()
    {
        Dbg::DrawAll(kDbgView);
        gfx::frame();
        for (const gfx::RecordedView& view : gfx::getRecordedFrame()->views)
            if (view.id == kDbgView)
                return view.draws;
        return {};
    }

    bool ok = false;
};

/// The vertices of one recorded draw.
inline std::vector<DdVertex> Vertices(const gfx::RecordedDraw& draw)
{
    std::vector<DdVertex> out(draw.transientVertexBytes.size() / sizeof(DdVertex));
    if (!out.empty())
        std::memcpy(out.data(), draw.transientVertexBytes.data(), out.size() * sizeof(DdVertex));
    return out;
}

inline uint8_t Alpha(uint32_t abgr) { return uint8_t(abgr >> 24); }
inline uint32_t Rgb(uint32_t abgr) { return abgr & 0x00ffffffu; }
} // namespace dbg_tests
