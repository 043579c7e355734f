// Imported textures on the OpenGL device (Mesa's llvmpipe in CI): a shader fetches every texel
// into a frame buffer that is read back. A linear 2x2 PNG comes back exactly, an sRGB one as
// its decoded values, and a 64x64 PNG converted to BC3 within the block encoder's error.
// Skipped with a warning where no GL 4.5 context exists, except when llvmpipe is expected.

#include "TextureTestSupport.h"

#include "TestGl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace texture_test;

namespace
{
gfx::ShaderHandle Shader(gfx::ShaderStage stage, const char* glsl, const std::vector<gfx::ShaderUniformDesc>& uniforms)
{
    const std::vector<uint8_t> binary = gfx::writeShaderBinary(stage, uniforms, glsl);
    // gfx::copy takes its own copy of the bytes, so binary may go out of scope before the device
    // has used them.
    return gfx::createShader(gfx::copy(binary.data(), uint32_t(binary.size())));
}

/// Draws texture texel for texel into an RGBA8 frame buffer of its size and reads it back.
class TexelFetch
{
public:
    // Creates device objects, so a working device must exist before the constructor runs and until
    // the destructor has run.
    TexelFetch()
    {
        const char* vs = R"(
in vec3 a_position;
void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }
)";
        // texelFetch reads level 0 by integer position without filtering. gl_FragCoord is at pixel
        // centres, so 0.5 is cut to 0 and texel (x, y) lands on pixel (x, y). The decoding of an
        // sRGB texture still takes place.
        const char* fs = R"(
uniform sampler2D s_tex;
out vec4 o_color;
void main() { o_color = texelFetch(s_tex, ivec2(gl_FragCoord.xy), 0); }
)";
        program = gfx::createProgram(Shader(gfx::ShaderStage::Vertex, vs, {}),
                                     Shader(gfx::ShaderStage::Fragment, fs, {{"s_tex", gfx::UniformType::Sampler, 1}}), true);
        sampler = gfx::createUniform("s_tex", gfx::UniformType::Sampler);
        gfx::VertexLayout layout;
        layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).end();
        // One triangle reaching to 3 on both axes covers the whole square from -1 to 1, so a
        // single draw fills every pixel.
        const float vertices[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
        triangle = gfx::createVertexBuffer(gfx::copy(vertices, sizeof(vertices)), layout);
    }
    ~TexelFetch()
    {
        gfx::destroy(triangle);
        gfx::destroy(sampler);
        gfx::destroy(program);
    }
    // The destructor destroys the handles, so a copy would destroy them a second time.
    TexelFetch(const TexelFetch&) = delete;
    TexelFetch& operator=(const TexelFetch&) = delete;

    std::vector<uint8_t> Draw(const Texture& texture)
    {
        const auto w = uint16_t(texture.GetWidth());
        const auto h = uint16_t(texture.GetHeight());
        const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(w, h, gfx::TextureFormat::RGBA8);
        gfx::setViewFrameBuffer(view, fb);
        gfx::setViewRect(view, 0, 0, w, h);
        gfx::setTexture(0, sampler, texture.handle);
        gfx::setVertexBuffer(0, triangle);
        // Nothing but the write masks is set: without blending, texels with alpha 0 or 128 reach
        // the frame buffer as they were fetched.
        gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
        gfx::submit(view, program);
        std::vector<uint8_t> pixels(size_t(w) * h * 4, 0xEE);
        // The pixels arrive later, once frame() has reached the returned number, so the vector
        // must stay alive and keep its size through the loop below.
        const uint32_t ready = gfx::readTexture(gfx::getTexture(fb), pixels.data());
        bool done = false;
        for (int i = 0; i < 8 && !done; ++i)
            done = gfx::frame() >= ready;
        REQUIRE(done);
        gfx::destroy(fb);
        // Every draw gets a view of its own, so the frame buffer and rectangle of an earlier one
        // are not reused.
        ++view;
        return pixels;
    }

    gfx::ProgramHandle program;
    gfx::UniformHandle sampler;
    gfx::VertexBufferHandle triangle;
    gfx::ViewId view = 0;
};

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // The loop indexes b by the size of a, so the sizes must match before it starts.
    REQUIRE(a.size() == b.size());
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}
} // namespace

TEST_CASE("Imported textures sampled by the GPU give back their texels", "[render][gl]")
{
    Device device(gfx::RendererType::OpenGL, false);
    if (!device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    // Declared after the device so that it is destroyed first, while the device can still release
    // its handles.
    TexelFetch fetch;
    REQUIRE(gfx::isValid(fetch.program));
    Workspace w("texture_gl");

    SECTION("a 2x2 RGBA8 PNG, exactly; with the sRGB flag, as its decoded values")
    {
        // Two texels have colour under alpha 128 and 0, so premultiplying or blending anywhere on
        // the way would break the exact comparison.
        const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 200, 0, 128, 10, 20, 250, 0, 90, 160, 30, 255};
        w.Write("tiny.png", Png(2, 2, texels));
        w.WriteText("tiny.png.meta", "TextureMeta:\n  isSrgbIn: false\n  isSrgbOut: false\n");
        // This copy gets no meta file, so it loads with the default settings, which are sRGB.
        w.Write("tiny_srgb.png", Png(2, 2, texels));

        const auto linear = w.Load("tiny.png");
        REQUIRE(linear != nullptr);
        REQUIRE(linear->isLinear);
        CHECK(fetch.Draw(*linear) == texels);

        const auto srgb = w.Load("tiny_srgb.png");
        REQUIRE(srgb != nullptr);
        REQUIRE_FALSE(srgb->isLinear);
        const std::vector<uint8_t> drawn = fetch.Draw(*srgb);
        std::vector<uint8_t> decoded = texels;
        // Every fourth byte is alpha, which is not decoded. A colour byte of 160 becomes about 90,
        // a difference of 70, well past the 40 asked for below.
        for (size_t i = 0; i < decoded.size(); ++i)
            if (i % 4 != 3)
                decoded[i] = uint8_t(std::lround(image::toLinear(texels[i] / 255.0f) * 255.0f));
        CHECK(MaxDifference(drawn, decoded) <= 1);
        CHECK(MaxDifference(drawn, texels) > 40); // the device decoded sRGB: not the stored bytes
    }
    SECTION("a 64x64 PNG converted to BC3 samples close to its source")
    {
        // The largest values are 252, 254 and 255, so no channel wraps, and the slopes are gentle
        // enough for a 4x4 block to follow. Alpha falls to 129, which is why hasAlpha is expected.
        const std::vector<uint8_t> texels = Pixels(64, 64, [](uint32_t x, uint32_t y, uint8_t* t) {
            t[0] = uint8_t(x * 4);
            t[1] = uint8_t(y * 4);
            t[2] = uint8_t(128 + (x + y));
            t[3] = uint8_t(255 - y * 2);
        });
        w.Write("block.png", Png(64, 64, texels));
        // Both sides are linear so that the sampled values can be compared with the source bytes
        // directly.
        w.WriteText("block.png.meta", "TextureMeta:\n  formatEnum: BC3\n  isSrgbIn: false\n  isSrgbOut: false\n");
        const auto texture = w.Load("block.png");
        REQUIRE(texture != nullptr);
        REQUIRE(texture->format == TextureFormat::BC3);
        CHECK(texture->hasAlpha);
        const std::vector<uint8_t> drawn = fetch.Draw(*texture);
        CHECK(MaxDifference(drawn, texels) <= 12);
        // Draw fills its buffer with 0xEE beforehand; a result equal to that fill would mean that
        // nothing was read back.
        CHECK(MaxDifference(drawn, std::vector<uint8_t>(drawn.size(), 0xEE)) > 0);
    }
}
