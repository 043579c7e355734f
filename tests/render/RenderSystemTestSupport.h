#pragma once
// Fixtures of the Render system tests: a run of the renderer over a device of the test's choice
// (Recording unless said) and a scratch asset database, stand-ins for the editor, input,
// materials and shadows the renderer asks through its interfaces, and blit programs built from
// GLSL text.

#include "assets/AssetDatabase.h"
#include "assets/AssetTestSupport.h"
#include "mesh/Material.h"
#include "render/Dbg.h"
#include "render/Graphics.h"
#include "render/ImGuiGlue.h"
#include "render/Render.h"
#include "render/RenderInterfaces.h"
#include "render/RenderTypesTestSupport.h"
#include "render/Shader.h"
#include "TestLogCapture.h"

#include <catch2/catch.hpp>
#include <gfx/gfx.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace render_system_tests
{
namespace fs = std::filesystem;

/// Keys held and pressed, as the input system would answer.
class FakeInput final : public IRenderInput
{
public:
    FakeInput() { RenderInterfaces::SetInput(this); }
    ~FakeInput() override { RenderInterfaces::SetInput(nullptr); }
    bool GetKeyDown(int scancode) const override { return down.count(scancode) != 0; }
    bool GetKey(int scancode) const override { return held.count(scancode) != 0; }
    bool IsTouchModeActive() const override { return false; }
    std::set<int> down;
    std::set<int> held;
};

/// The editor's answers, set by the test.
class FakeEditor final : public IRenderEditor
{
public:
    FakeEditor() { RenderInterfaces::SetEditor(this); }
    ~FakeEditor() override { RenderInterfaces::SetEditor(nullptr); }
    bool IsInEditMode() const override { return editMode; }
    bool HasUnsavedFiles() const override { return unsaved; }
    bool IsGameViewInWindow() const override { return inWindow; }
    void DrawGameViewOverlay(qx::Vector2Int, qx::Vector2Int, const std::shared_ptr<Scene>&) override { ++overlays; }
    bool editMode = false;
    bool unsaved = false;
    bool inWindow = false;
    int overlays = 0;
};

/// Materials as the material code would answer: a shader and a program per material.
class TestMaterials final : public IRenderMaterials
{
public:
    struct Entry
    {
        std::shared_ptr<Shader> shader;
        gfx::ProgramHandle program;
        int variant = 0;
    };
    TestMaterials() { RenderInterfaces::SetMaterials(this); }
    ~TestMaterials() override { RenderInterfaces::SetMaterials(nullptr); }
    const Shader* GetShader(const Material& material) const override
    {
        const auto found = entries.find(&material);
        return found != entries.end() ? found->second.shader.get() : nullptr;
    }
    int GetShaderVariantIndex(const Material& material) const override
    {
        const auto found = entries.find(&material);
        return found != entries.end() ? found->second.variant : 0;
    }
    gfx::ProgramHandle GetProgram(const Material& material) const override
    {
        const auto found = entries.find(&material);
        return found != entries.end() ? found->second.program : gfx::ProgramHandle{};
    }
    void ApplyMaterialProperties(const Material& material, bool, bool) const override { applied.push_back(&material); }

    /// A material with a new shader drawn with program.
    std::shared_ptr<Material> Make(gfx::ProgramHandle program)
    {
        auto material = std::make_shared<Material>();
        auto shader = std::make_shared<Shader>();
        shader->debugName = "test shader " + std::to_string(entries.size() + 1);
        entries[material.get()] = Entry{shader, program};
        return material;
    }

    std::map<const Material*, Entry> entries;
    mutable std::vector<const Material*> applied;
};

/// Collects Dbg::Text lines.
class TextLines final : public IDbgTextSystem
{
public:
    TextLines() { Dbg::RegisterTextSystem(this); }
    ~TextLines() override { Dbg::UnregisterTextSystem(this); }
    void AddText(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

/// Counts the shadow objects made and terminated.
class FakeShadows final : public IRenderShadows
{
public:
    struct Atlas final : IShadowmapBuffer
    {
        explicit Atlas(FakeShadows& inOwner, int inSize) : owner(inOwner), size(inSize) {}
        void Term() override { ++owner.atlasTerms; }
        FakeShadows& owner;
        int size;
    };
    struct Renderer final : IShadowRenderer
    {
        explicit Renderer(FakeShadows& inOwner) : owner(inOwner) {}
        void Term(Render::RenderData*) override { ++owner.rendererTerms; }
        FakeShadows& owner;
    };
    FakeShadows() { RenderShadows::Set(this); }
    ~FakeShadows() override { RenderShadows::Set(nullptr); }
    std::shared_ptr<IShadowmapBuffer> CreateShadowmap(int size) override
    {
        ++atlases;
        lastAtlasSize = size;
        return std::make_shared<Atlas>(*this, size);
    }
    std::shared_ptr<IShadowRenderer> CreateShadowRenderer(Render::RenderData*) override
    {
        ++renderers;
        return std::make_shared<Renderer>(*this);
    }
    int atlases = 0, renderers = 0, atlasTerms = 0, rendererTerms = 0, lastAtlasSize = 0;
};

inline gfx::ShaderHandle MakeShader(gfx::ShaderStage stage, const char* glsl, const std::vector<gfx::ShaderUniformDesc>& uniforms)
{
    const std::vector<uint8_t> binary = gfx::writeShaderBinary(stage, uniforms, glsl);
    return gfx::createShader(gfx::copy(binary.data(), uint32_t(binary.size())));
}

/// The vertex stage of blit programs: the quad's position and texture coordinate.
inline const char* BlitVertexShader()
{
    return R"(
in vec3 a_position;
in vec2 a_texcoord0;
uniform mat4 u_modelViewProj;
out vec2 v_texcoord0;
void main()
{
    gl_Position = u_modelViewProj * vec4(a_position, 1.0);
    v_texcoord0 = a_texcoord0;
}
)";
}

/// A blit program: the quad's position and texture coordinate, the source times u_tint.
inline gfx::ProgramHandle BlitProgram()
{
    static const char* const fs = R"(
in vec2 v_texcoord0;
uniform sampler2D s_texColor;
uniform vec4 u_tint;
out vec4 o_color;
void main() { o_color = texture(s_texColor, v_texcoord0) * u_tint; }
)";
    return gfx::createProgram(MakeShader(gfx::ShaderStage::Vertex, BlitVertexShader(), {}),
                              MakeShader(gfx::ShaderStage::Fragment, fs,
                                         {{"s_texColor", gfx::UniformType::Sampler, 1}, {"u_tint", gfx::UniformType::Vec4, 1}}),
                              true);
}

/// Copies the render data's output through blit into a read-back texture of size, ends the
/// frame and waits for the copy: RGBA rows top-down, empty when it never arrived.
inline std::vector<uint8_t> ReadOutput(Render& render, const Render::RenderData& data, const std::shared_ptr<Material>& blit,
                                       qx::Vector2Int size)
{
    const gfx::TextureHandle target = gfx::createTexture2D(uint16_t(size.x), uint16_t(size.y), false, 1, gfx::TextureFormat::RGBA8,
                                                           gfx::GFX_TEXTURE_RT | gfx::GFX_TEXTURE_READ_BACK);
    std::vector<uint8_t> pixels(size_t(size.x) * size_t(size.y) * 4, 0xEE);
    bool done = false;
    if (Graphics::Blit(blit, data.outputTexture, target, size))
    {
        const uint32_t ready = gfx::readTexture(target, pixels.data());
        render.SubmitFrame();
        for (int i = 0; i < 8 && !done; ++i)
            done = gfx::frame() >= ready;
    }
    else
        render.SubmitFrame();
    gfx::destroy(target);
    if (!done)
        return {};
    if (!gfx::getCaps()->originBottomLeft)
        return pixels;
    std::vector<uint8_t> rows(pixels.size());
    const size_t stride = size_t(size.x) * 4;
    for (int y = 0; y < size.y; ++y)
        std::memcpy(&rows[size_t(y) * stride], &pixels[size_t(size.y - 1 - y) * stride], stride);
    return rows;
}

/// A scratch folder with "game" mounted as the assets, a device, a database and a renderer.
class RenderRun
{
public:
    explicit RenderRun(std::string_view name, gfx::RendererType::Enum type = gfx::RendererType::Noop, bool recording = true,
                       const std::function<void(gfx::Init&)>& adjust = {})
        : types()
        , workspace(std::string("render-system-") + std::string(name), "mountAssets: [game]\nmountLibraries: [library]\n")
    {
        fs::create_directories("game/resources");
        gfx::Init init;
        init.type = type;
        init.recording = recording && type == gfx::RendererType::Noop;
        init.resolution.width = 64;
        init.resolution.height = 64;
        if (adjust)
            adjust(init);
        deviceOk = gfx::init(init);
    }
    ~RenderRun()
    {
        StopRender();
        StopDatabase();
        ImGuiGlue::Destroy();
        gfx::shutdown();
    }
    RenderRun(const RenderRun&) = delete;
    RenderRun& operator=(const RenderRun&) = delete;

    /// Writes the default render assets file of the resources folder.
    void WriteDefaultAssets(std::string_view text = "DefaultRenderAssets: {}\n")
    {
        assets_test::WriteFile("game/resources/defaultRenderAssets.asset", text);
    }
    /// Mounts the engine's own assets (its shaders, materials and default render assets), which
    /// the build's shader compiler converts for the running device on first load.
    void MountEngineAssets()
    {
        workspace.SetConfig(std::string("mountAssets: [\"") + QX_TEST_ENGINE_ROOT + "/assets\"]\nmountLibraries: [library]\n" +
                            "engineRootFolder: \"" + QX_TEST_ENGINE_ROOT + "\"\ntoolsDir: \"" + QX_TEST_TOOLS_DIR +
                            "\"\nassetConvertionEnabled: true\n");
        convertForDevice = true;
    }
    void StartDatabase()
    {
        AssetDatabaseConfig config;
        if (convertForDevice)
            config.targetRendererTypes = {AssetDatabaseConfig::BgfxRendererTypeFwd(gfx::getRendererType())};
        database = std::make_unique<AssetDatabase>(config);
        REQUIRE(database->Init());
    }
    void StopDatabase()
    {
        if (!database)
            return;
        database->Term();
        database.reset();
    }
    /// Database (unless one runs) and renderer.
    void Start()
    {
        if (!database)
            StartDatabase();
        render = std::make_unique<Render>();
        REQUIRE(render->Init());
        REQUIRE(Render::Get() == render.get());
    }
    void StopRender()
    {
        if (!render)
            return;
        render->Term();
        render.reset();
    }

    render_tests::TypeRegistryScope types;
    assets_test::ScratchWorkspace workspace;
    bool deviceOk = false;
    /// The database converts shaders and textures for the running device (MountEngineAssets).
    bool convertForDevice = false;
    std::unique_ptr<AssetDatabase> database;
    std::unique_ptr<Render> render;
};
} // namespace render_system_tests
