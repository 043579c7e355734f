#pragma once
// Shared fixtures of the font library tests: the UI font the build copies (read into memory),
// a scoped Recording device (so atlas textures, programs and buffers are real handles), and
// small readers of the atlas's CPU copy and of quads in a text buffer.

#include "ui/font/Atlas.h"
#include "ui/font/FontManager.h"
#include "ui/font/TextBuffer.h"

#include "TestLogCapture.h"

#include <catch2/catch.hpp>
#include <gfx/gfx.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fonttest
{
/// The bytes of the UI font the build copies (DejaVu Sans Mono).
inline const std::vector<uint8_t>& UiFontBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream file(QX_TEST_UI_FONT, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

/// A Recording device for one test, shut down on every exit path.
struct RecordingDevice
{
    RecordingDevice()
    {
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        init.recording = true;
        init.resolution.width = 128;
        init.resolution.height = 64;
        ok = gfx::init(init);
        REQUIRE(ok);
    }
    ~RecordingDevice() { gfx::shutdown(); }
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;
    bool ok = false;
};

/// A device, a 512 font manager with the UI font loaded, and a 48-pixel coverage font.
struct FontFixture
{
    RecordingDevice device;
    qxtest::LogCapture log;
    FontManager fonts{512};
    TrueTypeHandle ttf;
    FontHandle font;

    FontFixture()
    {
        REQUIRE(UiFontBytes().size() > 1000);
        ttf = fonts.createTtf(UiFontBytes().data(), uint32_t(UiFontBytes().size()));
        REQUIRE(isValid(ttf));
        font = fonts.createFontByPixelSize(ttf, 0, 48, FONT_TYPE_ALPHA, 8, 8);
        REQUIRE(isValid(font));
    }
};

/// Byte k of texel (x, y) of a face in the atlas's CPU copy.
inline uint8_t TexelByte(const Atlas& atlas, uint32_t face, uint32_t x, uint32_t y, uint32_t k)
{
    const uint32_t size = atlas.getTextureSize();
    return atlas.getTextureBuffer()[(size_t(face) * size * size + size_t(y) * size + x) * 4 + k];
}

/// The corners of quad q of a text buffer: x0, y0 (vertex 0) and x1, y1 (vertex 2).
struct Quad
{
    float x0, y0, x1, y1;
    uint32_t rgba;
    uint8_t style;
};

inline Quad QuadAt(const TextBuffer& text, uint32_t q)
{
    const TextBuffer::TextVertex* v = text.getVertices() + q * 4;
    return {v[0].x, v[0].y, v[2].x, v[2].y, v[0].rgba, text.getStyleBuffer()[q * 4]};
}
} // namespace fonttest
