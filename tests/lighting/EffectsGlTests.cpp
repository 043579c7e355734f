// Decal atlases and particles on the OpenGL device: the texels the decal system packs (tinted
// PBR pictures, the neutral one for parameters without, repacked after a re-read, each picture
// on its own rectangle texel for texel), and a burst
// of white particles drawn by the particle system with the engine's particle shader over a
// grey view, hidden behind an opaque cube.

#include "TestGl.h"

#include <catch2/catch.hpp>

#include "../../layers/gfx/tests/GfxTestUtils.h"
#include "EffectsTestSupport.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace effects_tests;

namespace
{
bool FrameUntil(uint32_t n)
{
    for (int i = 0; i < 8; ++i)
        if (gfx::frame() >= n)
            return true;
    return false;
}

std::vector<uint8_t> ReadBack(gfx::TextureHandle texture, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xee);
    const uint32_t ready = gfx::readTexture(texture, pixels.data());
    REQUIRE(FrameUntil(ready));
    return pixels;
}

/// The texel at (x, y) counted from the first texel of the texture's memory.
const uint8_t* Texel(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
}

/// The pixel at (x, y from the top) of a 64 x 64 colour read-back.
const uint8_t* Pixel(const std::vector<uint8_t>& image, int x, int yTop)
{
    const int row = gfx::getCaps()->originBottomLeft ? 63 - yTop : yTop;
    return Texel(image, 64, x, row);
}

/// Writes a read-back as a binary PPM (for looking at it) into the working folder.
void WritePpm(const std::vector<uint8_t>& image, const char* name)
{
    if (FILE* f = std::fopen(name, "wb"))
    {
        std::fprintf(f, "P6 64 64 255\n");
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                std::fwrite(Pixel(image, x, y), 1, 3, f);
        std::fclose(f);
    }
}

#define START_GL_RUN(run)                                                                                              \
    if (!(run).device.ok)                                                                                              \
    {                                                                                                                  \
        QX_REPORT_NO_GL_CONTEXT();                                                                                     \
        return;                                                                                                        \
    }                                                                                                                  \
    REQUIRE((run).ok)
} // namespace

TEST_CASE("Decal atlases on GL: albedo and tinted PBR texels at one place, repacked after a re-read, texel for texel", "[effects][gl]")
{
    EffectsRun run("gl-decal-atlas", gfx::RendererType::OpenGL);
    START_GL_RUN(run);
    // The atlases are drawn through the engine's own blit shader, which applies the tint.
    REQUIRE(gfx::isValid(run.blitShader->GetProgram(0)));

    auto scene = scene_tests::MakeScene();
    auto* system = static_cast<DecalSystemImpl*>(SceneSystem<DecalSystem>::Get(scene));
    REQUIRE(system);

    const std::vector<uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    const std::vector<uint8_t> grey = {100, 200, 200, 255, 100, 200, 200, 255, 100, 200, 200, 255, 100, 200, 200, 255};
    auto albedoOnly = std::make_shared<DecalParameters>();
    albedoOnly->textureAlbedo = MakePicture(2, 2, &red);
    albedoOnly->metalicMultiplier = 0.5f;
    albedoOnly->roughnessMultiplier = 0.25f;
    auto withPbr = std::make_shared<DecalParameters>();
    withPbr->textureAlbedo = MakePicture(2, 2, &red);
    withPbr->texturePbr = MakePicture(2, 2, &grey);
    withPbr->metalicMultiplier = 1.0f;
    withPbr->roughnessMultiplier = 0.5f;
    system->AddUsed(albedoOnly);
    system->AddUsed(withPbr);
    system->OnBeforeRender();

    struct Expected
    {
        std::shared_ptr<DecalParameters> look;
        int pbr[4];
    };
    auto checkAtlases = [&](const std::vector<Expected>& expected) {
        const std::vector<uint8_t> albedo = ReadBack(system->GetDecalsTextureAlbedo()->handle, 1024, 1024);
        const std::vector<uint8_t> pbr = ReadBack(system->GetDecalsTexturePbr()->handle, 1024, 1024);
        for (const Expected& e : expected)
        {
            const qx::Vector4Int r = system->texturePackerAlbedo.rectPacker.GetRectOffsetSize(system->FindInfo(e.look.get())->albedoIndex);
            REQUIRE(r.z == 2);
            for (int y = r.y; y < r.y + 2; ++y)
                for (int x = r.x; x < r.x + 2; ++x)
                {
                    INFO("texel " << x << "," << y);
                    const uint8_t* a = Texel(albedo, 1024, x, y);
                    CHECK(int(a[0]) == 255);
                    CHECK(int(a[1]) == 0);
                    CHECK(int(a[3]) == 255);
                    const uint8_t* p = Texel(pbr, 1024, x, y);
                    for (int c = 0; c < 4; ++c)
                        CHECK(std::abs(int(p[c]) - e.pbr[c]) <= 1);
                }
        }
        // Texels outside every rectangle stay transparent black.
        CHECK(int(Texel(albedo, 1024, 700, 700)[3]) == 0);
        CHECK(int(Texel(pbr, 1024, 700, 700)[3]) == 0);
    };
    // The neutral picture is white tinted by the multipliers; a PBR picture is tinted in green and blue.
    checkAtlases({{albedoOnly, {255, 128, 64, 255}}, {withPbr, {100, 200, 100, 255}}});

    // A re-read with other multipliers is packed again with them.
    albedoOnly->roughnessMultiplier = 1.0f;
    system->OnChanged(albedoOnly.get());
    system->OnBeforeRender();
    checkAtlases({{albedoOnly, {255, 128, 255, 255}}, {withPbr, {100, 200, 100, 255}}});

    // A picture lands texel for texel on its rectangle, not shifted into its neighbours.
    const std::vector<uint8_t> four = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto checker = std::make_shared<DecalParameters>();
    checker->textureAlbedo = MakePicture(2, 2, &four);
    system->AddUsed(checker);
    system->OnBeforeRender();
    const qx::Vector4Int r = system->texturePackerAlbedo.rectPacker.GetRectOffsetSize(system->FindInfo(checker.get())->albedoIndex);
    REQUIRE(r.z == 2);
    const std::vector<uint8_t> albedo = ReadBack(system->GetDecalsTextureAlbedo()->handle, 1024, 1024);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
        {
            INFO("texel " << x << "," << y << " of the rectangle at " << r.x << "," << r.y);
            const uint8_t* a = Texel(albedo, 1024, r.x + x, r.y + y);
            for (int c = 0; c < 4; ++c)
                CHECK(int(a[c]) == int(four[size_t((y * 2 + x) * 4 + c)]));
        }
    scene->Term();
}

TEST_CASE("Particles on GL: white quads at their projected places, hidden behind an opaque cube", "[effects][gl]")
{
    EffectsRun run("gl-particles", gfx::RendererType::OpenGL);
    START_GL_RUN(run);
    auto scene = scene_tests::MakeScene();
    ParticleSystem* system = SceneSystem<ParticleSystem>::Get(scene);
    REQUIRE(system);
    const ManualCamera camera = ForwardCamera();

    // The geometry view: colour and depth, cleared to grey.
    const gfx::TextureHandle targets[2] = {
        gfx::createTexture2D(64, 64, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_RT),
        gfx::createTexture2D(64, 64, false, 1, gfx::TextureFormat::D24S8, gfx::GFX_TEXTURE_RT)};
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(2, targets, true);
    const gfx::ViewId view = EffectsRun::kGeometryView;
    gfx::setViewFrameBuffer(view, fb);
    gfx::setViewRect(view, 0, 0, 64, 64);
    gfx::setViewClear(view, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, 0x808080ff, 1.0f);
    gfx::setViewTransform(view, &camera.viewMatrix.data_[0].x, &camera.projectionMatrix.data_[0].x);

    // An opaque blue cube of edge 3 centred at (-2, 0, 5), drawn first with depth.
    const gfx::ProgramHandle solid = gfxtest::MakeProgram(
        "in vec3 a_position;\nuniform mat4 u_modelViewProj;\nvoid main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0); }\n", {},
        "out vec4 o_color;\nvoid main() { o_color = vec4(0.0, 0.0, 1.0, 1.0); }\n", {});
    REQUIRE(gfx::isValid(solid));
    gfx::VertexLayout layout;
    layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).end();
    std::vector<float> corners;
    for (int i = 0; i < 8; ++i)
        corners.insert(corners.end(), {-2.0f + (i & 1 ? 1.5f : -1.5f), (i & 2 ? 1.5f : -1.5f), 5.0f + (i & 4 ? 1.5f : -1.5f)});
    const uint16_t faces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    const gfx::VertexBufferHandle vb = gfx::createVertexBuffer(gfx::copy(corners.data(), uint32_t(corners.size() * sizeof(float))), layout);
    const gfx::IndexBufferHandle ib = gfx::createIndexBuffer(gfx::copy(faces, sizeof(faces)));

    // A burst of white particles of size 1 at depth 8: one to the right, one behind the cube,
    // one above both. With a 90° view, (x, y, z) lands on pixel (32 + 32 x / z, 32 - 32 y / z).
    auto white = std::make_shared<Material>();
    white->shader = run.particleShader;
    const std::vector<uint8_t> whiteTexels(16 * 16 * 4, 255);
    white->SetTexture("sparam_albedoTexture", MakePicture(16, 16, &whiteTexels));
    auto go = std::make_shared<GameObject>();
    go->AddComponent(std::make_shared<Transform>());
    go->transform()->SetPosition({0.0f, 0.0f, 8.0f});
    auto emitter = std::make_shared<ParticleEmitter>();
    emitter->material = white;
    emitter->emissionPerSecond = 0.0f;
    emitter->initialBurst = 3.0f;
    emitter->initialVelocity = RandomDistributionVector3();
    go->AddComponent(emitter);
    scene->AddGameObject(go);
    REQUIRE(emitter->particles.size() == 3);
    const qx::Vector3 places[3] = {{2.0f, 0.0f, 8.0f}, {-2.0f, 0.0f, 8.0f}, {1.0f, 2.5f, 8.0f}};
    for (int i = 0; i < 3; ++i)
    {
        emitter->particles[size_t(i)].position = places[i];
        emitter->particles[size_t(i)].size = 1.0f;
        emitter->particles[size_t(i)].rotation = 0.0f;
        emitter->particles[size_t(i)].color = Color(1.0f, 1.0f, 1.0f, 1.0f);
        emitter->particles[size_t(i)].particleIndex = 0;
    }

    gfx::setVertexBuffer(0, vb);
    gfx::setIndexBuffer(ib);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_WRITE_Z | gfx::GFX_STATE_DEPTH_TEST_LESS);
    gfx::submit(view, solid);
    system->Draw(SystemDrawParams{camera, camera});
    const std::vector<uint8_t> image = ReadBack(targets[0], 64, 64);
    WritePpm(image, "particles.ppm");

    auto rgb = [&](int x, int y) {
        const uint8_t* p = Pixel(image, x, y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> whitePx{255, 255, 255}, bluePx{0, 0, 255}, greyPx{128, 128, 128};
    // The quads span 8 x 8 pixels around (40, 32) and (36, 22); their inner pixels are white.
    for (int y = 29; y <= 35; ++y)
        for (int x = 37; x <= 43; ++x)
        {
            INFO(x << "," << y);
            CHECK(rgb(x, y) == whitePx);
        }
    for (int y = 19; y <= 25; ++y)
        for (int x = 33; x <= 39; ++x)
        {
            INFO(x << "," << y);
            CHECK(rgb(x, y) == whitePx);
        }
    // Behind the cube nothing shows: (24, 32) stays blue, like the rest of the cube's face.
    CHECK(rgb(24, 32) == bluePx);
    CHECK(rgb(10, 32) == bluePx);
    // Outside every quad and the cube the view keeps its grey.
    CHECK(rgb(46, 32) == greyPx);
    CHECK(rgb(40, 40) == greyPx);
    CHECK(rgb(56, 8) == greyPx);

    gfx::destroy(vb);
    gfx::destroy(ib);
    gfx::destroy(solid);
    gfx::destroy(fb);
    gfx::frame();
    scene->Term();
}
