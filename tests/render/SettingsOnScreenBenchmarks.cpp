// What each render setting costs on OpenGL (llvmpipe under Xvfb): one 1280 × 720 frame of
// 1,000 lit cubes on a ground under a sun, drawn by DrawSceneToTexture with every setting off,
// then with shadows, SSAO, MSAA 4x and depth of field each on alone, and with all four on. Each
// frame ends with a small read-back of the output, so the device has finished the frame's work
// when the sample ends. A setting's cost is its frame's time minus the frame with all off.
// The same frame with anisotropic filtering off and on must give the same picture.
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/default/quorvex_tests "[settings-cost]" --benchmark-samples 5

#include "SettingsOnScreenSupport.h"

#include "TestGl.h"

using namespace settings_on_screen_tests;

namespace
{
// 40 × 25 cubes of a material, 1.5 apart, on a 64 × 40 ground, seen from behind and above,
// under a sun.
void AddCubeField(SettingsScene& s, const std::shared_ptr<Material>& grey)
{
    s.AddBox({0.0f, -0.05f, 10.0f}, {64.0f, 0.1f, 40.0f}, s.white, SettingsScene::kGround);
    for (int z = 0; z < 25; ++z)
        for (int x = 0; x < 40; ++x)
            s.AddCube({(float(x) - 19.5f) * 1.5f, 0.5f, float(z) * 1.5f}, grey);
    s.AddSun({0.5f, -1.0f, 0.4f});
    s.LookAt({0.0f, 14.0f, -16.0f}, {0.0f, 0.0f, 12.0f}, 50.0f, 80.0f);
}

// One frame drawn and read back through a small target, so the device has finished it.
struct FinishedFrame
{
    explicit FinishedFrame(SettingsScene& scene)
        : s(scene), target(gfx::createTexture2D(16, 9, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_RT | gfx::GFX_TEXTURE_READ_BACK)),
          pixels(16 * 9 * 4)
    {
    }
    ~FinishedFrame() { gfx::destroy(target); }
    FinishedFrame(const FinishedFrame&) = delete;
    FinishedFrame& operator=(const FinishedFrame&) = delete;

    bool operator()()
    {
        s.DrawScene();
        Graphics::Blit(s.render->defaultAssets->simpleBlitMat, s.data.outputTexture, target, {16, 9});
        const uint32_t ready = gfx::readTexture(target, pixels.data());
        s.render->SubmitFrame();
        bool done = false;
        for (int i = 0; i < 8 && !done; ++i)
            done = gfx::frame() >= ready;
        return done;
    }

    SettingsScene& s;
    gfx::TextureHandle target;
    std::vector<uint8_t> pixels;
};

// A warm-up frame read back whole, and kept as <scratch>/settings/<name>.png for a look.
std::vector<uint8_t> LookAt(SettingsScene& s, std::string name)
{
    s.DrawScene();
    std::vector<uint8_t> look = render_system_tests::ReadOutput(*s.render, s.data, s.render->defaultAssets->simpleBlitMat, s.size);
    REQUIRE(look.size() == size_t(s.size.x) * size_t(s.size.y) * 4);
    const std::filesystem::path folder = std::filesystem::path(QX_TEST_SCRATCH_DIR) / "settings";
    std::filesystem::create_directories(folder);
    std::replace(name.begin(), name.end(), ' ', '-');
    stbi_write_png((folder / (name + ".png")).string().c_str(), s.size.x, s.size.y, 4, look.data(), s.size.x * 4);
    return look;
}
} // namespace

TEST_CASE("Render settings on GL: the cost of shadows, SSAO, MSAA and depth of field in a 1280 x 720 frame of 1,000 lit cubes",
          "[render][gl][settings-cost][!benchmark]")
{
    SettingsScene s("gl-settings-cost", {1280, 720});
    if (!s.run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    // The cubes are moving objects, so their shadows are drawn every frame. The shadow atlas is
    // the fixture's (2048 texels, regions of 1024).
    AddCubeField(s, s.Material(Color(0.7f, 0.7f, 0.7f, 1.0f)));
    RenderSettings& settings = s.settings();
    settings.disablePostProcess = false;
    settings.dofFocusPoint = 20.0f;
    settings.dofMaxBlurSize = 10.0f;
    REQUIRE(s.render->defaultAssets->ssao);

    struct Row
    {
        const char* name;
        bool shadows, ssao, msaa, dof;
    };
    const Row rows[] = {{"every setting off", false, false, false, false},   {"shadows on", true, false, false, false},
                        {"SSAO on", false, true, false, false},              {"MSAA 4x on", false, false, true, false},
                        {"depth of field on", false, false, false, true},    {"all four on", true, true, true, true}};
    FinishedFrame frame(s);
    for (const Row& row : rows)
    {
        s.sun->shadowDrawingMode = row.shadows ? ShadowDrawingMode::DynamicAndStaticSplit : ShadowDrawingMode::None;
        settings.ssao = row.ssao;
        settings.dofFocusScale = row.dof ? 0.1f : 0.0f;
        if ((settings.msaa != MsaaType::None) != row.msaa)
        {
            settings.msaa = row.msaa ? MsaaType::x4 : MsaaType::None;
            s.TermData();
            s.InitData();
        }
        // A warm-up frame, kept as <scratch>/settings/cost-<row>.png for a look.
        LookAt(s, std::string("cost-") + row.name);
        CHECK(s.data.aoRenderedThisFrame == row.ssao);
        BENCHMARK(row.name) { return frame(); };
    }
    CHECK(s.log.Count(LogLevel::Error) == 0);
}

TEST_CASE("Render settings on GL: anisotropic filtering in the 1280 x 720 frame of 1,000 lit cubes costs little and changes no "
          "texel",
          "[render][gl][settings-cost][!benchmark]")
{
    SettingsScene s("gl-anisotropy-cost", {1280, 720});
    if (!s.run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    // The cubes' pictures are 1 x 1 and without mips, with the anisotropic sampling that
    // imported textures of the linear mode ask for: nothing for anisotropy to choose from.
    const auto solid = [](uint32_t rgba) {
        const gfx::Memory* memory = gfx::alloc(4);
        for (int i = 0; i < 4; ++i)
            memory->data[i] = uint8_t(rgba >> (24 - 8 * i));
        auto texture = std::make_shared<Texture>();
        texture->handle = gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA8,
                                               gfx::GFX_SAMPLER_MIN_ANISOTROPIC | gfx::GFX_SAMPLER_MAG_ANISOTROPIC, memory);
        texture->size = {1, 1};
        return texture;
    };
    const std::shared_ptr<Material> grey = s.Material(Color(0.7f, 0.7f, 0.7f, 1.0f));
    grey->SetTexture("sparam_albedoTexture", solid(0xFFFFFFFFu));
    grey->SetTexture("sparam_normalTexture", solid(0x8080FFFFu));
    AddCubeField(s, grey);
    RenderSettings& settings = s.settings();
    FinishedFrame frame(s);
    settings.maxAnisotropy = false;
    const std::vector<uint8_t> off = LookAt(s, "anisotropy-off");
    BENCHMARK("anisotropy off") { return frame(); };
    settings.maxAnisotropy = true;
    const std::vector<uint8_t> on = LookAt(s, "anisotropy-on");
    BENCHMARK("anisotropy on") { return frame(); };
    CHECK(on == off);
    CHECK(s.log.Count(LogLevel::Error) == 0);
}
