// The texture packer on the OpenGL device: tinted blits land in their rectangles of a cleared
// atlas, read back pixel by pixel (offscreen).

#include "render/RenderSystemTestSupport.h"

#include "render/DefaultRenderAssets.h"
#include "render/TexturePacker.h"

#include <image/image.h>

namespace render_system_tests
{
// Blits one white 2 x 2 texture twice into a 64 x 64 atlas, tinted red and then half-transparent
// green, and compares every texel of the readback with the expected picture. The renderer is
// started and given a blit material before the packer exists. The readback is requested after both
// AddTexture calls, and frames are pumped until it has arrived, all while the packer is alive. The
// comparison then works on the CPU copy alone.
TEST_CASE("TexturePacker: tinted 2x2 textures read back in their rectangles of a transparent black atlas", "[render][gl][packer]")
{
    RenderRun run("gl-packer", gfx::RendererType::OpenGL, false);
    REQUIRE(run.deviceOk);
    REQUIRE(gfx::getRendererType() == gfx::RendererType::OpenGL);
    run.Start();
    Render& render = *run.render;
    REQUIRE(render.defaultAssets);
    TestMaterials materials;
    const gfx::ProgramHandle program = BlitProgram();
    render.defaultAssets->simpleBlitMat = materials.Make(program);

    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    auto source = std::make_shared<Texture>();
    source->handle = gfx::createTexture2D(2, 2, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_SAMPLER_POINT | gfx::GFX_SAMPLER_UVW_CLAMP,
                                          gfx::copy(white, sizeof(white)));
    source->size = {2, 2};
    REQUIRE(gfx::isValid(source->handle));

    std::vector<uint8_t> pixels;
    {
        TexturePacker packer(64, TextureFormat::RGBA8, false);
        render.BeginFrame();
        const int red = packer.AddTexture(source, Color(1.0f, 0.0f, 0.0f, 1.0f), {0, 0});
        REQUIRE(red == 0);
        CHECK(packer.rectPacker.GetRectOffsetSize(red) == qx::Vector4Int(0, 0, 2, 2));
        // A second one in half-transparent green stacks below it, at (0, 2).
        const int green = packer.AddTexture(source, Color(0.0f, 1.0f, 0.0f, 0.5f), {0, 0});
        REQUIRE(green == 1);
        CHECK(packer.rectPacker.GetRectOffsetSize(green) == qx::Vector4Int(0, 2, 2, 2));

        // Filled with 0xEE so that a readback that writes nothing cannot pass for transparent
        // black.
        pixels.assign(64 * 64 * 4, 0xEE);
        const uint32_t ready = gfx::readTexture(packer.GetTexture()->handle, pixels.data());
        REQUIRE(ready != UINT32_MAX);
        bool done = false;
        // The texels are valid only once gfx::frame() reaches the number readTexture returned. The
        // limit of 8 frames turns a readback that never arrives into a failure instead of a hang.
        for (int i = 0; i < 8 && !done; ++i)
            done = gfx::frame() >= ready;
        REQUIRE(done);
    }

    std::vector<uint8_t> png;
    image::Error error;
    // Written before the comparison, so the picture is there to look at when texels are wrong.
    if (image::imageWritePng(png, 64, 64, 64 * 4, pixels.data(), image::TextureFormat::RGBA8, false, &error))
        image::writeFileAtomically("packer.png", png.data(), png.size(), &error);

    int wrong = 0;
    for (int y = 0; y < 64; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            const uint8_t* p = pixels.data() + (size_t(y) * 64 + size_t(x)) * 4;
            // Red goes into the top byte, so opaque red reads 0xFF0000FF whatever the byte order
            // of the machine.
            const uint32_t got = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
            uint32_t expected = 0x00000000u;
            // Rows 0 and 1 are taken by this branch, so the y < 4 test below only matches rows 2
            // and 3, the second rectangle.
            if (x < 2 && y < 2)
                expected = 0xFF0000FFu;
            else if (x < 2 && y < 4)
                expected = 0x00FF0080u;
            // The 0.5 alpha may round either way.
            const bool ok = expected == 0x00FF0080u ? (got & 0xFFFFFF00u) == 0x00FF0000u && (p[3] == 0x7F || p[3] == 0x80)
                                                    : got == expected;
            // wrong++ runs for each bad texel, but only the first 8 are printed; the final check
            // still sees the full count.
            if (!ok && wrong++ < 8)
                FAIL_CHECK("pixel " << x << ", " << y << ": 0x" << std::hex << got << " instead of 0x" << expected);
        }
    }
    CHECK(wrong == 0);
    gfx::destroy(source->handle);
    source->handle = gfx::TextureHandle{};
    gfx::destroy(program);
}
} // namespace render_system_tests
