// The text buffer manager on the Recording device: a program per font type, render states and
// blend factor, the programs' uniforms, the three buffer types, empty buffers, the handle pool
// and a frame whose transient memory is used up.

#include "ui/font/TextBufferManager.h"

#include "FontTestSupport.h"

#include <catch2/catch.hpp>

#include <set>

using namespace fonttest;

namespace
{
/// The draws of the last frame in view 0.
std::vector<gfx::RecordedDraw> Draws()
{
    // A recorded frame must exist, so callers run gfx::frame() first.
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame != nullptr);
    // The draws are returned by value, so a test can keep them while it records the next frame. A
    // frame without view 0 gives an empty list.
    for (const gfx::RecordedView& view : frame->views)
        if (view.id == 0)
            return view.draws;
    return {};
}

// Returns a pointer into the draw, valid only as long as the draw is, or null when the draw did
// not set that uniform.
const gfx::RecordedUniform* FindUniform(const gfx::RecordedDraw& draw, const std::string& name)
{
    for (const gfx::RecordedUniform& uniform : draw.uniforms)
        if (uniform.name == name)
            return &uniform;
    return nullptr;
}

// Reads the first four components, so the uniform must hold at least four. A missing uniform gives
// an empty vector, which fails a comparison with four numbers instead of crashing.
std::vector<float> Values(const gfx::RecordedDraw& draw, const std::string& name)
{
    const gfx::RecordedUniform* uniform = FindUniform(draw, name);
    return uniform ? std::vector<float>(uniform->values.begin(), uniform->values.begin() + 4) : std::vector<float>{};
}
} // namespace

TEST_CASE("Each font type draws with its own program, state and uniforms", "[ui]")
{
    FontFixture f;
    // Declared after the fixture, so the manager is destroyed while the device and the fonts still
    // exist.
    TextBufferManager texts(&f.fonts);
    const uint32_t types[] = {FONT_TYPE_ALPHA,
                              FONT_TYPE_DISTANCE,
                              FONT_TYPE_DISTANCE_SUBPIXEL,
                              FONT_TYPE_DISTANCE_OUTLINE,
                              FONT_TYPE_DISTANCE_OUTLINE_IMAGE,
                              FONT_TYPE_DISTANCE_DROP_SHADOW,
                              FONT_TYPE_DISTANCE_DROP_SHADOW_IMAGE,
                              FONT_TYPE_DISTANCE_OUTLINE_DROP_SHADOW_IMAGE};
    // A set drops duplicates, so its final size of 8 proves that no two types share a program.
    std::set<uint16_t> programs;
    for (uint32_t type : types)
    {
        INFO("font type 0x" << std::hex << type);
        REQUIRE(gfx::isValid(texts.getProgram(type)));
        programs.insert(texts.getProgram(type).idx);

        const TextBufferHandle text = texts.createTextBuffer(type, BufferType::Transient);
        // Every parameter is set for every type, so the checks below also show which ones a type
        // ignores.
        texts.setTextColor(text, 0x11223344);
        texts.setOutlineWidth(text, 2.5f);
        texts.setDropShadowColor(text, 0x336699CC);
        texts.setDropShadowSoftener(text, 1.5f);
        texts.appendText(text, f.font, "Hi");
        texts.submitTextBuffer(text, 0, 7, gfx::GFX_STATE_DEPTH_TEST_LEQUAL);
        gfx::frame();
        const std::vector<gfx::RecordedDraw> draws = Draws();
        REQUIRE(draws.size() == 1);
        const gfx::RecordedDraw& draw = draws[0];
        CHECK(draw.drawn);
        CHECK(draw.program == texts.getProgram(type));
        CHECK(draw.depth == 7);
        // Two glyphs at 6 indices and 4 vertices each give 12 and 8. This holds for the
        // drop-shadow types too, because the text uses the fixture's alpha font: the buffer's type
        // picks the program, while the font's type decides whether shadow quads are laid out.
        CHECK(draw.numIndices == 12);
        CHECK(draw.numVertices == 8);
        REQUIRE(draw.textures.size() == 1);
        CHECK(draw.textures[0].texture == f.fonts.getAtlas()->getTextureHandle());
        CHECK(draw.textures[0].stage == 0);
        // Subpixel text passes its colour as the draw's blend factor, so its render state differs
        // from the state the other seven types share.
        if (type == FONT_TYPE_DISTANCE_SUBPIXEL)
        {
            CHECK(draw.state == 0x4C4C027);
            CHECK(draw.rgba == 0x11223344);
        }
        else
        {
            CHECK(draw.state == 0x6565027);
        }

        // The drop-shadow colour goes out as B, G, R, A.
        const std::vector<float> shadow = {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 0xCC / 255.0f};
        // In u_params the third component is the shadow softener and the fourth the outline width.
        // Each stays 0 for a type without that effect, although both were set above: a plain
        // outline gives {0, 1, 0, 2.5}, a plain shadow {0, 1, 1.5, 0}.
        switch (type)
        {
        case FONT_TYPE_ALPHA:
        case FONT_TYPE_DISTANCE_SUBPIXEL:
            CHECK(FindUniform(draw, "u_params") == nullptr);
            break;
        case FONT_TYPE_DISTANCE: CHECK(Values(draw, "u_params") == std::vector<float>{0, 1, 0, 0}); break;
        case FONT_TYPE_DISTANCE_OUTLINE:
        case FONT_TYPE_DISTANCE_OUTLINE_IMAGE: CHECK(Values(draw, "u_params") == std::vector<float>{0, 1, 0, 2.5f}); break;
        case FONT_TYPE_DISTANCE_DROP_SHADOW:
        case FONT_TYPE_DISTANCE_DROP_SHADOW_IMAGE:
            CHECK(Values(draw, "u_params") == std::vector<float>{0, 1, 1.5f, 0});
            CHECK(Values(draw, "u_dropShadowColor") == shadow);
            break;
        // Only the type with both outline and drop shadow is left here, so both values appear
        // together.
        default:
            CHECK(Values(draw, "u_params") == std::vector<float>{0, 1, 1.5f, 2.5f});
            CHECK(Values(draw, "u_dropShadowColor") == shadow);
            break;
        }
        texts.destroyTextBuffer(text);
    }
    CHECK(programs.size() == 8);

    // A type outside the table submits without a program: nothing is drawn.
    const TextBufferHandle odd = texts.createTextBuffer(0x42, BufferType::Transient);
    texts.appendText(odd, f.font, "Hi");
    texts.submitTextBuffer(odd, 0);
    gfx::frame();
    // Passes both when no draw was recorded and when one was recorded but not drawn.
    for (const gfx::RecordedDraw& draw : Draws())
        CHECK_FALSE(draw.drawn);
}

TEST_CASE("Static buffers keep their first text, dynamic ones follow, empty ones submit nothing", "[ui]")
{
    FontFixture f;
    TextBufferManager texts(&f.fonts);
    const TextBufferHandle fixed = texts.createTextBuffer(FONT_TYPE_ALPHA, BufferType::Static);
    const TextBufferHandle moving = texts.createTextBuffer(FONT_TYPE_ALPHA, BufferType::Dynamic);
    // Never given text, so each submit of it must add no draw.
    const TextBufferHandle empty = texts.createTextBuffer(FONT_TYPE_ALPHA, BufferType::Transient);
    for (TextBufferHandle text : {fixed, moving})
        texts.appendText(text, f.font, "ab");
    for (TextBufferHandle text : {fixed, moving, empty})
        texts.submitTextBuffer(text, 0);
    gfx::frame();
    std::vector<gfx::RecordedDraw> draws = Draws();
    // Three buffers were submitted but only two hold text. Draws come in submit order: the static
    // one first, then the dynamic one.
    REQUIRE(draws.size() == 2);
    CHECK(draws[0].numIndices == 12);
    CHECK(draws[1].numIndices == 12);
    // The vertex buffer handles are kept to check that the second frame uses the same buffers
    // again.
    const uint16_t staticVb = draws[0].vertexBuffer;
    const uint16_t dynamicVb = draws[1].vertexBuffer;

    // Both buffers now hold "abcde", but only the dynamic one shows it: 5 glyphs make 30 indices
    // and 20 vertices.
    for (TextBufferHandle text : {fixed, moving})
        texts.appendText(text, f.font, "cde");
    for (TextBufferHandle text : {fixed, moving, empty})
        texts.submitTextBuffer(text, 0);
    gfx::frame();
    draws = Draws();
    REQUIRE(draws.size() == 2);
    CHECK(draws[0].numIndices == 12); // the static buffer's first text
    CHECK(draws[0].vertexBuffer == staticVb);
    CHECK(draws[1].numIndices == 30);
    CHECK(draws[1].numVertices == 20);
    CHECK(draws[1].vertexBuffer == dynamicVb);

    // Destroying and making buffers reuses the lowest handle; invalid handles are no-ops.
    texts.destroyTextBuffer(fixed);
    // The other two buffers still hold their handles, so the freed one is the lowest available.
    CHECK(texts.createTextBuffer(FONT_TYPE_ALPHA, BufferType::Static).idx == fixed.idx);
    texts.submitTextBuffer(TextBufferHandle{}, 0);
    // Handle 40 is in range but was never created, unlike the default handle, which is invalid by
    // value. Both kinds must be ignored, and the rectangle query must still return an empty
    // result.
    texts.appendText(TextBufferHandle{40}, f.font, "x");
    CHECK(texts.getRectangle(TextBufferHandle{40}).width == 0);
    texts.destroyTextBuffer(TextBufferHandle{});
    gfx::frame();
    CHECK(Draws().empty());
}

TEST_CASE("The 65th text buffer is refused; a frame out of transient memory skips texts with one warning", "[ui]")
{
    // The fixture cannot be used here, because the small transient limits have to be set before
    // gfx::init.
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    init.recording = true;
    init.limits.transientVbSize = 40 * 100;
    // Indices take two bytes each, so 300 bytes hold 150 of them.
    init.limits.transientIbSize = 2 * 150;
    REQUIRE(gfx::init(init));
    // Shuts the device down even when a REQUIRE throws. It is declared before the managers, so
    // they are destroyed first, while the device is still running.
    struct Shutdown
    {
        ~Shutdown() { gfx::shutdown(); }
    } shutdown;
    qxtest::LogCapture log;
    {
        FontManager fonts(512);
        const TrueTypeHandle ttf = fonts.createTtf(UiFontBytes().data(), uint32_t(UiFontBytes().size()));
        const FontHandle font = fonts.createFontByPixelSize(ttf, 0, 48);
        TextBufferManager texts(&fonts);
        std::vector<TextBufferHandle> handles;
        for (int i = 0; i < 64; ++i)
            handles.push_back(texts.createTextBuffer(FONT_TYPE_ALPHA, BufferType::Transient));
        // The 64 handles run from 0 to 63; the next request returns an invalid handle and logs one
        // warning.
        CHECK(handles.back().idx == 63);
        CHECK_FALSE(isValid(texts.createTextBuffer(FONT_TYPE_ALPHA, BufferType::Transient)));
        CHECK(log.Count(LogLevel::Warning) == 1);
        // Cleared so that the counts below start from zero.
        log.Clear();

        // Ten glyphs (40 vertices, 60 indices) fit twice in this frame's 150 indices, not three times.
        for (int i = 0; i < 4; ++i)
            texts.appendText(handles[i], font, "abcdefghij");
        for (int i = 0; i < 4; ++i)
            texts.submitTextBuffer(handles[i], 0);
        gfx::frame();
        CHECK(Draws().size() == 2);
        // The first two texts use 120 indices, leaving 30 where the third and the fourth need 60
        // each. Both are skipped, yet the frame logs a single warning.
        CHECK(log.Count(LogLevel::Warning, "transient") == 1);
        // The same texts are submitted again: the new frame has its transient memory back, so two
        // are drawn once more, and the warning may be logged again, which makes two in total.
        for (int i = 0; i < 4; ++i)
            texts.submitTextBuffer(handles[i], 0);
        gfx::frame();
        CHECK(Draws().size() == 2);
        CHECK(log.Count(LogLevel::Warning, "transient") == 2);
        for (TextBufferHandle handle : handles)
            texts.destroyTextBuffer(handle);
    }
}
