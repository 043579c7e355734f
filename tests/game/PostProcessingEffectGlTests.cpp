// The game's post-processing pass on the OpenGL device: a game view filled with a known picture,
// the render event raised as the scene draw raises it, and the game view's newest image read
// back. The test effect's fragment shader writes its first vector into the colour, so the picture
// shows exactly what the component handed the material. Pictures go to the scratch folder
// "game-post" as "post_*.png".

#include "../render/RenderSystemTestSupport.h"

#include "PostProcessingEffect.h"
#include "content/GameContent.h"

#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "render/DefaultRenderAssets.h"
#include "render/RenderEvents.h"
#include "render/RenderSettings.h"
#include "render/Texture.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Transform.h"

#include <image/image.h>

#include <cmath>
#include <filesystem>
#include <optional>

using namespace render_system_tests;

namespace
{
/// Materials answered by the name of their first vector parameter, which a material's copy keeps
/// (a copy keeps shaders only when they are loaded assets); one without vectors is a plain blit.
/// The vectors are uploaded under their own names before each submit.
class UploadingMaterials final : public IRenderMaterials
{
public:
    explicit UploadingMaterials(gfx::ProgramHandle inPlainProgram)
        : plainProgram(inPlainProgram)
    {
        RenderInterfaces::SetMaterials(this);
    }
    ~UploadingMaterials() override { RenderInterfaces::SetMaterials(nullptr); }
    const Shader* GetShader(const Material&) const override { return &shader; }
    int GetShaderVariantIndex(const Material&) const override { return 0; }
    gfx::ProgramHandle GetProgram(const Material& material) const override
    {
        if (material.params.vectors.empty())
            return plainProgram;
        const auto found = programs.find(material.params.vectors.front().name);
        return found != programs.end() ? found->second : gfx::ProgramHandle{};
    }
    void ApplyMaterialProperties(const Material& material, bool, bool) const override
    {
        for (const MaterialProperty_Vector& vector : material.params.vectors)
            gfx::setUniform(Render::Get()->GetOrCreateVectorUniform(vector.name), &vector.value);
    }

    /// A material whose first vector uniform, set to value, selects program.
    std::shared_ptr<Material> Make(gfx::ProgramHandle program, const std::string& uniform, const qx::Vector4& value)
    {
        auto material = std::make_shared<Material>();
        material->SetVector4(uniform, value);
        programs[uniform] = program;
        return material;
    }

    Shader shader;
    gfx::ProgramHandle plainProgram;
    std::map<std::string, gfx::ProgramHandle> programs;
};

/// The effect program: the colour is the vector uniform named uniform, the source unused.
gfx::ProgramHandle EffectProgram(const std::string& uniform)
{
    const std::string fs = "in vec2 v_texcoord0;\nuniform sampler2D s_texColor;\nuniform vec4 " + uniform +
                           ";\nout vec4 o_color;\nvoid main() { o_color = " + uniform +
                           " + 0.0 * texture(s_texColor, v_texcoord0); }\n";
    return gfx::createProgram(MakeShader(gfx::ShaderStage::Vertex, BlitVertexShader(), {}),
                              MakeShader(gfx::ShaderStage::Fragment, fs.c_str(),
                                         {{"s_texColor", gfx::UniformType::Sampler, 1}, {uniform.c_str(), gfx::UniformType::Vec4, 1}}),
                              true);
}

/// The engine's passes' picture: every pixel (0.2, 0.4, 0.6, 1).
constexpr uint8_t kBase[4] = {51, 102, 153, 255};

/// A renderer on the OpenGL device with a scene manager running one scene, the render events,
/// an effect object in the scene and the materials of the tests.
struct PostRun
{
    /// With shippedAssets the engine's assets and the game's shaders and materials are mounted
    /// and drawn through the engine's own materials (the game's "materials/postEffect.asset"
    /// compiled for the device); otherwise the test's programs stand in for every material.
    explicit PostRun(const std::string& name, bool editMode = false, uint16_t width = 64, uint16_t height = 64, bool shippedAssets = false)
        : run("post-" + name, gfx::RendererType::OpenGL, false,
              [&](gfx::Init& init) {
                  init.resolution.width = width;
                  init.resolution.height = height;
              })
        , blitProgram(BlitProgram())
    {
        REQUIRE(run.deviceOk);
        if (shippedAssets)
        {
            run.workspace.SetConfig(game_content::MountGameFamilies({"shaders", "materials"}));
            run.convertForDevice = true;
            // The engine's materials, as the mesh library installs them.
            vertexLayouts.emplace();
            REQUIRE(vertexLayouts->Init());
        }
        else
            materials.emplace(blitProgram);
        run.Start();
        render = run.render.get();
        render->renderSettings->disablePostProcess = true;
        // The game view at the test's size, as the main draw makes it for the window.
        const qx::Vector2Int size(width, height);
        render->windowSize = render->windowSizeInPixels = size;
        render->TermRenderData(render->m_renderData);
        render->InitRenderData(render->m_renderData, size, size, 0, BackBufferFormat::Rgba8, false);
        effectProgram = EffectProgram("uparam_effect");
        if (shippedAssets)
        {
            plainBlit = run.database->Load<Material>("engine/materials/simpleBlit.asset");
            effectMaterial = run.database->Load<Material>("materials/postEffect.asset");
            REQUIRE(plainBlit);
            REQUIRE(effectMaterial);
        }
        else
        {
            plainBlit = std::make_shared<Material>();
            effectMaterial = materials->Make(effectProgram, "uparam_effect", qx::Vector4(1.0f, 0.0f, 1.0f, 1.0f));
        }
        render->GetDefaultAssets()->simpleBlitMat = plainBlit;
        const uint32_t texel = 0xff996633u; // RGBA8 bytes 51, 102, 153, 255
        base = gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA8, 0, gfx::copy(&texel, 4));

        SceneManager::LoadSceneParams params(std::make_shared<Scene>());
        params.isForEditing = editMode;
        sceneManager.LoadScene(params);
        sceneManager.Update();
        scene = sceneManager.GetCurrentScene();
        REQUIRE(scene);
        REQUIRE(scene->IsInEditMode() == editMode);
        object = std::make_shared<GameObject>();
        object->tag = "post";
        object->AddComponent<Transform>();
        effect = object->AddComponent<PostProcessingEffect>();
    }
    ~PostRun()
    {
        sceneManager.PreTerm();
        if (vertexLayouts)
            vertexLayouts->Term();
        gfx::destroy(base);
        gfx::destroy(effectProgram);
        gfx::destroy(blitProgram);
    }

    /// Puts the effect into the scene (enabling it).
    void Enable() { scene->AddGameObject(object); }

    /// One frame: the engine's passes leave the base picture in the game view, the render event
    /// is raised, and the newest image is read back (RGBA rows top-down) and written as picture.
    std::vector<uint8_t> Frame(const std::string& picture)
    {
        Render::GBuffer& g = render->m_renderData.gBuffer;
        render->BeginFrame();
        const qx::Vector2Int size = g.size;
        REQUIRE(size == render->windowSizeInPixels);
        render->m_currentlyRenderingRenderData = &render->m_renderData;
        g.lastRenderedBuffer = g.buffer;
        REQUIRE(Graphics::Blit(plainBlit, base, g.buffer, size));
        events.onGameViewRendered.Invoke(*render);
        render->m_currentlyRenderingRenderData = nullptr;
        lastBuffer = g.lastRenderedBuffer;

        const gfx::TextureHandle target = gfx::createTexture2D(uint16_t(size.x), uint16_t(size.y), false, 1, gfx::TextureFormat::RGBA8,
                                                               gfx::GFX_TEXTURE_RT | gfx::GFX_TEXTURE_READ_BACK);
        std::vector<uint8_t> pixels(size_t(size.x) * size_t(size.y) * 4, 0xEE);
        REQUIRE(Graphics::Blit(plainBlit, gfx::getTexture(lastBuffer), target, size));
        const uint32_t ready = gfx::readTexture(target, pixels.data());
        render->SubmitFrame();
        bool done = false;
        for (int i = 0; i < 8 && !done; ++i)
            done = gfx::frame() >= ready;
        gfx::destroy(target);
        REQUIRE(done);
        const std::filesystem::path folder = std::filesystem::path(QX_TEST_SCRATCH_DIR) / "game-post";
        std::filesystem::create_directories(folder);
        image::writePngFile((folder / ("post_" + picture)).string(), uint32_t(size.x), uint32_t(size.y), uint32_t(size.x) * 4, pixels.data(),
                            image::TextureFormat::RGBA8, gfx::getCaps()->originBottomLeft);
        return pixels;
    }

    /// True when every pixel is rgba to 8-bit precision.
    static bool AllPixels(const std::vector<uint8_t>& pixels, const uint8_t rgba[4])
    {
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            for (size_t c = 0; c < 4; ++c)
                if (std::abs(int(pixels[i + c]) - int(rgba[c])) > 1)
                {
                    UNSCOPED_INFO("pixel " << i / 4 << " channel " << c << ": " << int(pixels[i + c]) << " against " << int(rgba[c]));
                    return false;
                }
        return !pixels.empty();
    }

    /// The 8-bit colour of (x, y, z, w).
    static std::array<uint8_t, 4> Bytes(float x, float y, float z, float w)
    {
        return {uint8_t(std::lround(x * 255.0f)), uint8_t(std::lround(y * 255.0f)), uint8_t(std::lround(z * 255.0f)),
                uint8_t(std::lround(w * 255.0f))};
    }

    RenderRun run;
    gfx::ProgramHandle blitProgram;
    /// The test's materials, unless the shipped ones are drawn.
    std::optional<UploadingMaterials> materials;
    /// The engine's materials, when the shipped ones are drawn.
    std::optional<VertexLayoutSystem> vertexLayouts;
    RenderEvents events;
    SceneManager sceneManager;
    Render* render = nullptr;
    gfx::ProgramHandle effectProgram;
    gfx::TextureHandle base;
    std::shared_ptr<Material> plainBlit, effectMaterial;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> object;
    std::shared_ptr<PostProcessingEffect> effect;
    gfx::FrameBufferHandle lastBuffer;
};
} // namespace

TEST_CASE("The post-processing effect blits the game view through its material's copy", "[game][gl]")
{
    PostRun r("play");
    r.effect->material = r.effectMaterial;
    r.effect->enabled = true;
    r.effect->f1 = 0.25f;
    r.effect->f2 = 1.0f;
    r.Enable();
    REQUIRE(r.effect->materialInstance);
    CHECK(r.effect->materialInstance != r.effectMaterial);
    r.effect->intensity = 0.3f;
    r.effect->intensityFromLastHit = 0.5f;
    r.effect->winScreenFade = 0.6f;

    SECTION("enabled, the game view reads (hit + intensity, f1, winScreenFade, f2)")
    {
        const std::vector<uint8_t> pixels = r.Frame("driven");
        CHECK(PostRun::AllPixels(pixels, PostRun::Bytes(0.8f, 0.25f, 0.6f, 1.0f).data()));
        CHECK(r.lastBuffer == r.render->m_renderData.gBuffer.buffer2);
        // The values went into the copy, whose baked values are rebuilt; the asset is untouched.
        const qx::Vector4 written = r.effect->materialInstance->params.vectors.front().value;
        CHECK(written.x == 0.3f + 0.5f);
        CHECK(r.effectMaterial->params.vectors.front().value.x == 1.0f);
        // The next frame follows the values the player controller writes.
        r.effect->intensity = 0.0f;
        r.effect->winScreenFade = 0.2f;
        CHECK(PostRun::AllPixels(r.Frame("driven2"), PostRun::Bytes(0.5f, 0.25f, 0.2f, 1.0f).data()));
    }
    SECTION("enabled false leaves the engine's picture")
    {
        r.effect->enabled = false;
        CHECK(PostRun::AllPixels(r.Frame("disabled"), kBase));
        CHECK(r.lastBuffer == r.render->m_renderData.gBuffer.buffer);
        // Toggling needs no new subscription.
        r.effect->enabled = true;
        CHECK(PostRun::AllPixels(r.Frame("reenabled"), PostRun::Bytes(0.8f, 0.25f, 0.6f, 1.0f).data()));
    }
    SECTION("a selected render debug view skips the pass")
    {
        r.render->renderSettings->debugType = RenderDebugDrawType::Albedo;
        REQUIRE_FALSE(r.render->ShouldDoPostProcessing());
        CHECK(PostRun::AllPixels(r.Frame("debugview"), kBase));
    }
    SECTION("a new material takes effect only after disabling and enabling again")
    {
        const gfx::ProgramHandle other = EffectProgram("uparam_other");
        const std::shared_ptr<Material> otherMaterial = r.materials->Make(other, "uparam_other", qx::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
        r.effect->material = otherMaterial;
        r.effect->f1 = 0.75f;
        CHECK(PostRun::AllPixels(r.Frame("changed"), PostRun::Bytes(0.8f, 0.75f, 0.6f, 1.0f).data()));
        CHECK(r.effect->materialInstance->params.vectors.front().name == "uparam_effect");
        r.effect->SetEnabled(false);
        CHECK(r.effect->materialInstance == nullptr);
        CHECK(PostRun::AllPixels(r.Frame("off"), kBase));
        r.effect->SetEnabled(true);
        r.effect->f2 = 0.0f;
        CHECK(PostRun::AllPixels(r.Frame("rechanged"), PostRun::Bytes(0.8f, 0.75f, 0.6f, 0.0f).data()));
        CHECK(r.effect->materialInstance->params.vectors.front().name == "uparam_other");
        gfx::destroy(other);
    }
    SECTION("removed from the scene it unsubscribes")
    {
        r.scene->RemoveGameObject(r.object);
        CHECK(r.effect->materialInstance == nullptr);
        CHECK(PostRun::AllPixels(r.Frame("removed"), kBase));
    }
}

TEST_CASE("The post-processing effect without a material, without vectors and in edit mode", "[game][gl]")
{
    SECTION("no material never blits")
    {
        PostRun r("nomaterial");
        r.effect->enabled = true;
        r.Enable();
        CHECK(r.effect->materialInstance == nullptr);
        CHECK(PostRun::AllPixels(r.Frame("nomaterial"), kBase));
        CHECK(r.lastBuffer == r.render->m_renderData.gBuffer.buffer);
    }
    SECTION("a material without a vector parameter still blits: a copy")
    {
        PostRun r("novectors");
        r.effect->material = std::make_shared<Material>();
        r.effect->enabled = true;
        r.effect->intensity = 1.0f;
        r.Enable();
        CHECK(PostRun::AllPixels(r.Frame("copy"), kBase));
        CHECK(r.lastBuffer == r.render->m_renderData.gBuffer.buffer2);
        CHECK(r.effect->materialInstance->params.vectors.empty());
    }
    for (const bool enabledInEditMode : {false, true})
    {
        DYNAMIC_SECTION("in edit mode with enabledInEditMode " << enabledInEditMode)
        {
            PostRun r(enabledInEditMode ? "edit-on" : "edit-off", true);
            r.effect->material = r.effectMaterial;
            r.effect->enabled = true;
            r.effect->enabledInEditMode = enabledInEditMode;
            r.effect->f1 = 0.5f;
            r.effect->f2 = 1.0f;
            r.Enable();
            REQUIRE(r.effect->IsEnabled());
            const std::vector<uint8_t> pixels = r.Frame(enabledInEditMode ? "edit_on" : "edit_off");
            if (enabledInEditMode)
                CHECK(PostRun::AllPixels(pixels, PostRun::Bytes(0.0f, 0.5f, 0.0f, 1.0f).data()));
            else
                CHECK(PostRun::AllPixels(pixels, kBase));
        }
    }
}

TEST_CASE("The post-processing pass against a plain blit of a 1280x720 game view", "[game][gl][!benchmark]")
{
    PostRun r("benchmark", false, 1280, 720);
    r.effect->material = r.effectMaterial;
    r.effect->enabled = true;
    r.Enable();
    Render::GBuffer& g = r.render->m_renderData.gBuffer;
    r.Frame("benchmark");
    REQUIRE(g.size == qx::Vector2Int(1280, 720));

    BENCHMARK("the post-processing pass and a frame")
    {
        r.render->BeginFrame();
        r.render->m_currentlyRenderingRenderData = &r.render->m_renderData;
        g.lastRenderedBuffer = g.buffer;
        r.events.onGameViewRendered.Invoke(*r.render);
        r.render->m_currentlyRenderingRenderData = nullptr;
        r.render->SubmitFrame();
        return g.lastRenderedBuffer.idx;
    };
    BENCHMARK("Graphics::Blit of the view with the plain blit material and a frame")
    {
        r.render->BeginFrame();
        const bool blitted = Graphics::Blit(r.plainBlit, g.albedoTexture, g.buffer2, g.size);
        r.render->SubmitFrame();
        return blitted;
    };
}

TEST_CASE("The shipped post effect reddens the corners on a hit and fades the frame to its win colour", "[game][gl]")
{
    PostRun r("shipped", false, 64, 64, true);
    qxtest::LogCapture log;
    r.effect->material = r.effectMaterial;
    r.effect->enabled = true;
    r.Enable();
    REQUIRE(r.effect->materialInstance);
    const auto at = [](const std::vector<uint8_t>& pixels, int x, int y) {
        const uint8_t* p = pixels.data() + (size_t(y) * 64 + size_t(x)) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto near = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
        return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
    };
    const std::array<int, 3> base = {kBase[0], kBase[1], kBase[2]};

    // Nothing driven: the engine's picture passes unchanged.
    std::vector<uint8_t> pixels = r.Frame("shipped_idle");
    CHECK(near(at(pixels, 32, 32), base));
    CHECK(near(at(pixels, 0, 0), base));

    // A hit: red corners, the centre untouched.
    r.effect->intensityFromLastHit = 1.0f;
    pixels = r.Frame("shipped_hit");
    CHECK(near(at(pixels, 32, 32), base));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
    {
        INFO("corner " << x << ", " << y);
        const std::array<int, 3> corner = at(pixels, x, y);
        CHECK(corner[0] > base[0] + 40);
        CHECK(corner[1] < base[1] / 3);
        CHECK(corner[2] < base[2] / 3);
    }
    // Half way to a corner, less red than the corner itself.
    CHECK(at(pixels, 16, 16)[0] < at(pixels, 0, 0)[0]);

    // The win: every pixel is the material's win colour.
    r.effect->intensityFromLastHit = 0.0f;
    r.effect->winScreenFade = 1.0f;
    pixels = r.Frame("shipped_win");
    const qx::Vector4 win = r.effectMaterial->params.GetVector4("uparam_winColor", qx::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    const std::array<int, 3> winBytes = {int(std::lround(win.x * 255.0f)), int(std::lround(win.y * 255.0f)), int(std::lround(win.z * 255.0f))};
    for (const auto& [x, y] : {std::pair{32, 32}, std::pair{0, 0}, std::pair{63, 40}})
        CHECK(near(at(pixels, x, y), winBytes));
    CHECK(log.Count(LogLevel::Error) == 0);
}
