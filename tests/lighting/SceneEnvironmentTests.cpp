// The scene environment and its probe field: saved forms, the fog, environment and probe view
// uniforms, the sky colour, texture bindings with their defaults, probe lookups and the bake
// buttons.

#include <catch2/catch.hpp>

#include "lighting/LightingTestSupport.h"

#include "lighting/LightingBake.h"
#include "lighting/SHField.h"
#include "lighting/SceneEnvironmentSystem.h"
#include "render/DefaultRenderAssets.h"
#include "render/RenderInterfaces.h"
#include "render/Texture.h"
#include "scene/SceneEnvironment.h"

#include <image/image.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace lighting_tests;
using render_tests::TopLevelKeys;
using render_tests::WriteYaml;

namespace
{
using Vec4s = std::vector<std::array<float, 4>>;

/// A run with the renderer and the environment system, and a program reading the uniforms.
struct EnvironmentRig
{
    // The device is checked first, as nothing else here can work without it. The renderer is
    // started before the system's Init, and the program is made last.
    EnvironmentRig()
        : run("lighting-environment")
    {
        REQUIRE(run.deviceOk);
        run.Start();
        REQUIRE(system.Init());
        // The numbers are array lengths in vectors. They must match the counts that Apply reads
        // back: 2, 3 and 7.
        program = UniformProgram({{"u_fogParams", gfx::UniformType::Vec4, 2},
                                  {"u_envParams", gfx::UniformType::Vec4, 3},
                                  {"u_shFallbackC", gfx::UniformType::Vec4, 7}});
    }
    // Runs before the members are destroyed, so the system shuts down while the renderer still
    // exists. The texture test calls Term by itself earlier, so a second call has to be harmless.
    ~EnvironmentRig() { system.Term(); }

    /// The three uniforms as one view sees them after ApplyViewUniforms of env.
    struct Seen
    {
        Vec4s fog, env, fallback;
    };
    // Draws one frame with a single view and returns what that view's uniforms were. Passing null
    // stands for a scene without an environment.
    Seen Apply(const std::shared_ptr<SceneEnvironment>& env)
    {
        gfx::ViewId view = 0;
        run.render->BeginFrame();
        view = run.render->GetNextFreeViewId("environment");
        // Has to come before the submit: a draw call takes the uniform values that are set at that
        // moment, so values set later would not belong to this view.
        SceneEnvironment::ApplyViewUniforms(view, env);
        gfx::submit(view, program);
        run.render->SubmitFrame();
        Seen seen;
        const auto read = [&](const char* name, size_t count) {
            Vec4s out;
            const gfx::RecordedUniform* u = RecordedUniformOf(view, name);
            REQUIRE(u);
            // Values are recorded as a flat float list, four per vector, so u_shFallbackC must
            // hold 28. The check also guards the indexing in the loop below.
            REQUIRE(u->values.size() == count * 4);
            for (size_t i = 0; i < count; ++i)
                out.push_back({u->values[4 * i], u->values[4 * i + 1], u->values[4 * i + 2], u->values[4 * i + 3]});
            return out;
        };
        seen.fog = read("u_fogParams", 2);
        seen.env = read("u_envParams", 3);
        seen.fallback = read("u_shFallbackC", 7);
        return seen;
    }

    // Members are destroyed in reverse order, so declaring the run first makes it outlive the
    // system that uses it.
    RenderRun run;
    SceneEnvironmentSystem system;
    gfx::ProgramHandle program;
};

/// A texture of width × width texels with a GPU handle and, when cpuCopy, an RGBA32F copy whose
/// alpha is alpha everywhere.
std::shared_ptr<Texture> MakeTexture(int width, bool cpuCopy, float alpha = 1.0f)
{
    auto texture = std::make_shared<Texture>();
    texture->handle = gfx::createTexture2D(uint16_t(width), uint16_t(width), false, 1, gfx::TextureFormat::RGBA32F);
    texture->size = {width, width};
    if (cpuCopy)
    {
        // No initial data is passed, so the loop below has to write every texel itself.
        texture->rawRGBA32F = image::imageAlloc(nullptr, image::TextureFormat::RGBA32F, uint16_t(width), uint16_t(width), 1, 1, false, false);
        image::ImageMip mip;
        // The mip describes a place inside the image's own buffer rather than a copy. That is why
        // writing through its pointer, after the const_cast, changes the texture's CPU copy.
        REQUIRE(image::imageGetRawData(*texture->rawRGBA32F, 0, 0, texture->rawRGBA32F->data, texture->rawRGBA32F->size, mip));
        auto* texels = reinterpret_cast<float*>(const_cast<uint8_t*>(mip.data));
        for (int i = 0; i < width * width; ++i)
        {
            // Colour is left black because the probe lookups that read this copy are decided by
            // alpha.
            texels[4 * i + 0] = texels[4 * i + 1] = texels[4 * i + 2] = 0.0f;
            texels[4 * i + 3] = alpha;
        }
    }
    return texture;
}

/// Sets the alpha of texel (x, y) of a texture's CPU copy.
void SetAlpha(Texture& texture, int x, int y, float alpha)
{
    image::ImageMip mip;
    REQUIRE(image::imageGetRawData(*texture.rawRGBA32F, 0, 0, texture.rawRGBA32F->data, texture.rawRGBA32F->size, mip));
    auto* texels = reinterpret_cast<float*>(const_cast<uint8_t*>(mip.data));
    // Rows follow each other with four floats per texel, alpha last. Texel (8, 16) of a 40-wide
    // texture is float 4 · (16 · 40 + 8) + 3 = 2595. The coordinates are not range-checked, so
    // callers must stay inside the texture.
    texels[4 * (y * texture.GetWidth() + x) + 3] = alpha;
}

// Compares component by component with Approx, since many expected values are products of floats.
// The sizes are required to agree first because the loop indexes both lists with one counter.
void CheckVec4s(const Vec4s& actual, const Vec4s& expected)
{
    REQUIRE(actual.size() == expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        for (size_t k = 0; k < 4; ++k)
        {
            INFO("vector " << i << " component " << k);
            CHECK(actual[i][k] == Approx(expected[i][k]));
        }
}

/// A probe whose constant terms are (r, g, b).
PackedSH ConstantProbe(float r, float g, float b)
{
    // Only the w components are set, so the probe gives the same colour in every direction and the
    // expected values below can be worked out by hand.
    PackedSH sh;
    sh.cAr.w = r;
    sh.cAg.w = g;
    sh.cAb.w = b;
    return sh;
}

// Stands in for the lighting bake: it registers itself for as long as it lives and records each
// request without baking anything. Both kinds of request append to the same list of clean flags,
// so that list gives the overall order of runs. Destroying it leaves no bake registered.
class CountingBake final : public ILightingBake
{
public:
    CountingBake() { LightingBake::Set(this); }
    ~CountingBake() override { LightingBake::Set(nullptr); }
    bool BakeEnvironment(const std::shared_ptr<SceneEnvironment>& env, const std::shared_ptr<Scene>&, bool clean) override
    {
        environments.push_back(env);
        cleans.push_back(clean);
        return true;
    }
    bool BakeField(const std::shared_ptr<SHField>& field, const std::shared_ptr<Scene>&, bool clean) override
    {
        fields.push_back(field);
        cleans.push_back(clean);
        // Called after the request is recorded and before control returns to the caller's loop,
        // which lets a test change the field between two runs.
        if (onField)
            onField();
        return true;
    }
    std::vector<std::shared_ptr<SceneEnvironment>> environments;
    std::vector<std::shared_ptr<SHField>> fields;
    std::vector<bool> cleans;
    std::function<void()> onField;
};
} // namespace

TEST_CASE("Scene environment and probe field: defaults and key order", "[lighting]")
{
    render_tests::TypeRegistryScope types;
    const SceneEnvironment env;
    CHECK(env.skyboxColor == Color(0.0f, 0.0f, 0.0f, 1.0f));
    CHECK(env.skyboxType == SkyboxType::Color);
    CHECK(env.exposure == 1.0f);
    CHECK_FALSE(env.fog.isEnabled);
    // The comparison covers order as well as names, so moving or renaming a reflected field fails
    // here.
    CHECK(TopLevelKeys(WriteYaml(SceneEnvironment::TypeOf(), &env)) ==
          std::vector<std::string>{"shField", "skyboxColor", "groundColor", "skyboxCubemap", "reflectionProbe", "skyboxType", "exposure",
                                   "acesMixFactor", "fog", "emissiveMultiplier"});
    // The enum is saved by name and not by number, so a saved file does not depend on the order of
    // the enumerators.
    CHECK(WriteYaml(SceneEnvironment::TypeOf(), &env).find("skyboxType: Color") != std::string::npos);
    CHECK(TopLevelKeys(WriteYaml(FogSettings::TypeOf(), &env.fog)) ==
          std::vector<std::string>{"isEnabled", "envFallbackPower", "color", "density", "heightFalloff", "heightFalloffOrigin"});

    // The reflected type creates the object as an untyped shared pointer. It must stay in scope,
    // because the reference below points into it.
    const std::shared_ptr<void> fieldValue = SHField::TypeOf()->MakeShared();
    const SHField& field = *static_cast<SHField*>(fieldValue.get());
    CHECK(TopLevelKeys(WriteYaml(SHField::TypeOf(), &field)) ==
          std::vector<std::string>{"lockPlacement", "cellSize", "intensity", "probesOriginShift", "forceUseFallback", "irradianceTexture",
                                   "visibilityTexture", "fallback", "boundingBox", "gridSize", "bakedIntensityMultiplier", "dbgSphere",
                                   "searchForFallbackProbePosition", "cleanBakesCount", "useSubdiv", "conservativeRaster"});
    CHECK(field.dbgSphere.x == -1);
    CHECK(field.cleanBakesCount == 1);
    // A new field's fallback is zero here, whereas the uniforms used without any field carry 1 in
    // this component, as the next test case shows.
    CHECK(field.fallback.cC.w == 0.0f);
    CHECK(TopLevelKeys(WriteYaml(PackedSH::TypeOf(), &field.fallback)) ==
          std::vector<std::string>{"cAr", "cAg", "cAb", "cBr", "cBg", "cBb", "cC"});

    // Both assets offer the two bake buttons.
    for (const ReflectedTypeBase* type : {SceneEnvironment::TypeOf(), SHField::TypeOf()})
    {
        // Names are collected in declaration order, so the order of the buttons is checked too.
        std::vector<std::string> methods;
        for (const ReflectedMethod& method : type->GetMethods())
            methods.emplace_back(method.name);
        CHECK(methods == std::vector<std::string>{"Bake", "CleanBake"});
    }
}

TEST_CASE("Environment view uniforms: fog, probe field and fallback", "[lighting]")
{
    EnvironmentRig rig;
    // In the third vector, x is the intensity, y is 1 when the fallback is used, z is zero without
    // a field and w tells whether a visibility texture is present.
    const Vec4s noField = {{0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 0, 0}};
    const Vec4s constantFallback = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};

    SECTION("No environment, and a new one")
    {
        const auto none = rig.Apply(nullptr);
        CheckVec4s(none.fog, {{0, 0, 0, 0}, {0, 0, 1, 0}});
        CheckVec4s(none.env, noField);
        CheckVec4s(none.fallback, constantFallback);

        auto env = std::make_shared<SceneEnvironment>();
        const auto fresh = rig.Apply(env);
        CheckVec4s(fresh.fog, {{0, 0, 0, 0}, {0, 0, 1, 0}});
        CheckVec4s(fresh.env, noField);
        env->emissiveMultiplier = 3.0f;
        // The emissive multiplier travels in the second fog vector and is sent even while the fog
        // is disabled; the fog's own components stay zero.
        CheckVec4s(rig.Apply(env).fog, {{0, 0, 0, 0}, {0, 0, 3, 0}});
    }

    SECTION("Fog in the probe field's ambient light")
    {
        auto env = std::make_shared<SceneEnvironment>();
        env->fog.isEnabled = true;
        env->fog.color = Color(0.5f, 0.6f, 0.8f, 1.0f);
        env->fog.density = 0.01f;
        env->fog.heightFalloff = 0.2f;
        env->fog.heightFalloffOrigin = 3.0f;
        env->emissiveMultiplier = 2.0f;
        // Without a field the ambient is white: the fog's own colour.
        CheckVec4s(rig.Apply(env).fog, {{0.5f, 0.6f, 0.8f, 0.2f}, {0.01f, 3.0f, 2.0f, 0.0f}});

        auto field = std::make_shared<SHField>();
        field->fallback = ConstantProbe(0.5f, 0.25f, 1.0f);
        field->intensity = 2.0f;
        // The two factors give 2 · 0.5 = 1, so the expected tints are the same whether both are
        // applied or neither.
        field->bakedIntensityMultiplier = 0.5f;
        env->shField = field;
        struct Row
        {
            float power;
            std::array<float, 3> tint;
        };
        // The tint moves in a straight line from white at power 0 to the probe's colour at power
        // 1. At 0.5, red is 1 + (0.5 - 1) · 0.5 = 0.75 and green is 1 + (0.25 - 1) · 0.5 = 0.625.
        // Power 3 gives the same as 1, so the power is limited; unlimited, red would be -0.5.
        const Row rows[] = {{1.0f, {0.5f, 0.25f, 1.0f}}, {0.0f, {1.0f, 1.0f, 1.0f}}, {0.5f, {0.75f, 0.625f, 1.0f}}, {3.0f, {0.5f, 0.25f, 1.0f}}};
        for (const Row& row : rows)
        {
            INFO("envFallbackPower " << row.power);
            env->fog.envFallbackPower = row.power;
            const auto seen = rig.Apply(env);
            CheckVec4s(seen.fog, {{row.tint[0] * 0.5f, row.tint[1] * 0.6f, row.tint[2] * 0.8f, 0.2f}, {0.01f, 3.0f, 2.0f, 0.0f}});
            // The fallback is sent as the probe holds it, whatever the power is: the power shapes
            // the fog colour and nothing else here.
            CheckVec4s(seen.fallback, {{0, 0, 0, 0.5f}, {0, 0, 0, 0.25f}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        }
    }

    SECTION("A probe field with and without its textures")
    {
        auto env = std::make_shared<SceneEnvironment>();
        auto field = std::make_shared<SHField>();
        env->shField = field;
        // A new field: the fallback, seven zero vectors.
        CheckVec4s(rig.Apply(env).env, {{0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 0}});
        CheckVec4s(rig.Apply(env).fallback, Vec4s(7, {0, 0, 0, 0}));

        // The 4 × 3 × 2 grid in a 40-texel texture (5 tiles a row).
        field->gridSize = {4, 3, 2};
        field->cellSize = 2.0f;
        field->intensity = 3.0f;
        field->bakedIntensityMultiplier = 0.5f;
        field->boundingBox = AABB(qx::Vector3(-4.0f, 1.0f, 2.0f), qx::Vector3(4.0f, 7.0f, 6.0f));
        field->irradianceTexture = MakeTexture(40, false);
        // The first vector is the box minimum and the cell size. The second is 3 · 2 = 6 and 2,
        // the index steps for x and y, then 8 / 40 = 0.2 for a tile's share of the width and 1 /
        // 40 = 0.025 for a texel's. The third starts with 3 · 0.5 = 1.5, the intensity times the
        // baked multiplier, and has 1 / 2 = 0.5 for the inverse cell size.
        CheckVec4s(rig.Apply(env).env, {{-4, 1, 2, 2}, {6, 2, 0.2f, 0.025f}, {1.5f, 0, 0.5f, 0}});
        CHECK(field->currentIrradianceTex.idx == field->irradianceTexture->handle.idx);
        // With no visibility texture the field points at the default black one, so there is still
        // a valid handle to bind.
        CHECK(field->currentVisibilityTex.idx == rig.run.render->GetDefaultAssets()->blackTexture->handle.idx);

        field->visibilityTexture = MakeTexture(40, false);
        // Adding the visibility texture changes just the last component, from 0 to 1.
        CheckVec4s(rig.Apply(env).env, {{-4, 1, 2, 2}, {6, 2, 0.2f, 0.025f}, {1.5f, 0, 0.5f, 1}});
        // Told to use the fallback: the baked multiplier is left out.
        field->forceUseFallback = true;
        // The intensity goes back from 1.5 to 3 and the fallback flag becomes 1. The textures are
        // still assigned, so the grid and texture numbers do not change.
        CheckVec4s(rig.Apply(env).env, {{-4, 1, 2, 2}, {6, 2, 0.2f, 0.025f}, {3.0f, 1, 0.5f, 1}});
    }
}

TEST_CASE("Environment textures at stages 4, 5 and 11 fall back to the defaults", "[lighting]")
{
    EnvironmentRig rig;
    const DefaultRenderAssets& defaults = *rig.run.render->GetDefaultAssets();
    const uint16_t black = defaults.blackTexture->handle.idx;
    const uint16_t cube = defaults.defaultCubemap->handle.idx;
    const auto bind = [&](const std::shared_ptr<SceneEnvironment>& env) {
        // Applying the uniforms first matters: that step also updates the field's current texture
        // handles, as the probe field section above checks, so they are up to date before the
        // bindings are gathered.
        rig.Apply(env);
        std::vector<Render::TextureBindingData> bindings;
        SceneEnvironmentSystem::ApplyTextures(bindings, env);
        // All three bindings are present whatever is missing from the environment, in the fixed
        // order 11, 4, 5. The returned handles are therefore reflection probe, visibility,
        // irradiance.
        REQUIRE(bindings.size() == 3);
        CHECK(bindings[0].slot == 11);
        CHECK(bindings[0].uniform.idx == rig.system.s_reflectionProbe.idx);
        CHECK(bindings[1].slot == 4);
        CHECK(bindings[1].uniform.idx == rig.system.s_texGIVisibility.idx);
        CHECK(bindings[2].slot == 5);
        CHECK(bindings[2].uniform.idx == rig.system.s_texGIIrradiance.idx);
        return std::array<uint16_t, 3>{bindings[0].texture.idx, bindings[1].texture.idx, bindings[2].texture.idx};
    };
    CHECK(bind(nullptr) == std::array<uint16_t, 3>{cube, black, black});
    auto env = std::make_shared<SceneEnvironment>();
    CHECK(bind(env) == std::array<uint16_t, 3>{cube, black, black});
    env->shField = std::make_shared<SHField>();
    CHECK(bind(env) == std::array<uint16_t, 3>{cube, black, black});
    env->reflectionProbe = MakeTexture(8, false);
    env->shField->irradianceTexture = MakeTexture(16, false);
    env->shField->visibilityTexture = MakeTexture(16, false);
    CHECK(bind(env) == std::array<uint16_t, 3>{env->reflectionProbe->handle.idx, env->shField->visibilityTexture->handle.idx,
                                                env->shField->irradianceTexture->handle.idx});
    // A texture without a valid handle counts as missing.
    env->reflectionProbe = std::make_shared<Texture>();
    CHECK(bind(env)[0] == cube);

    // The mesh passes get the same bindings for a scene through the renderer's interface.
    IRenderSceneTextures* passTextures = RenderSceneTextures::Get();
    REQUIRE(passTextures);
    auto scene = std::make_shared<Scene>();
    scene->environment = env;
    std::vector<Render::TextureBindingData> bindings;
    passTextures->ApplyEnvironmentTextures(bindings, scene.get());
    REQUIRE(bindings.size() == 3);
    CHECK(bindings[2].texture.idx == env->shField->irradianceTexture->handle.idx);
    // The list is emptied so that the size check below counts the bindings of the second call
    // alone.
    bindings.clear();
    // A null scene still gets the full set of default textures rather than an empty list.
    passTextures->ApplyEnvironmentTextures(bindings, nullptr);
    REQUIRE(bindings.size() == 3);
    CHECK(bindings[0].texture.idx == cube);
    // Shutting the system down withdraws both registered interfaces, so code that asks for them
    // afterwards gets null and has to check for it.
    rig.system.Term();
    CHECK(RenderSceneTextures::Get() == nullptr);
    CHECK(RenderInterfaces::GetEnvironment() == nullptr);
}

TEST_CASE("Sky colour: FogColor takes the fog in ambient light, the others their own colour", "[lighting]")
{
    EnvironmentRig rig;
    auto scene = std::make_shared<Scene>();
    auto env = std::make_shared<SceneEnvironment>();
    scene->environment = env;
    env->skyboxColor = Color(0.1f, 0.2f, 0.3f, 1.0f);
    env->groundColor = Color(0.4f, 0.5f, 0.6f, 1.0f);
    env->fog.color = Color(0.8f, 0.4f, 0.2f, 1.0f);
    auto field = std::make_shared<SHField>();
    field->fallback = ConstantProbe(0.5f, 1.0f, 0.5f);
    env->shField = field;
    // Fog colour and probe field are both set already, which shows that these three types ignore
    // them.
    for (const SkyboxType type : {SkyboxType::Color, SkyboxType::Cubemap, SkyboxType::Gradient})
    {
        env->skyboxType = type;
        CHECK(env->GetSkyboxColor() == env->skyboxColor);
    }
    env->skyboxType = SkyboxType::FogColor;
    // The fog colour is multiplied by the probe's constants, (0.8 · 0.5, 0.4 · 1, 0.2 · 0.5) =
    // (0.4, 0.4, 0.1), and converted to gamma afterwards. Converting before the product would give
    // another colour.
    const Color expected = Color::ToGamma(Color(0.4f, 0.4f, 0.1f, 1.0f));
    const Color sky = env->GetSkyboxColor();
    CHECK(sky.r == Approx(expected.r));
    CHECK(sky.g == Approx(expected.g));
    CHECK(sky.b == Approx(expected.b));

    // What the scene passes read: the clear colour is the fog's, the sky colours stay.
    RenderEnvironment out;
    REQUIRE(RenderInterfaces::GetSceneEnvironment(*scene, out));
    CHECK(out.skyboxColorForClear[0] == Approx(expected.r));
    CHECK(out.skyboxColorForClear[1] == Approx(expected.g));
    // The stored sky and ground colours are passed on as they are, without the fog tint or the
    // gamma conversion.
    CHECK(out.skyboxColor[0] == 0.1f);
    CHECK(out.groundColor[2] == 0.6f);
    CHECK(out.skyboxType == int(SkyboxType::FogColor));
    // An unset sky cubemap is reported as an invalid handle and not replaced by the default
    // cubemap, unlike the reflection probe binding.
    CHECK_FALSE(gfx::isValid(out.skyboxCubemap));
    env->skyboxCubemap = MakeTexture(8, false);
    REQUIRE(RenderInterfaces::GetSceneEnvironment(*scene, out));
    CHECK(out.skyboxCubemap.idx == env->skyboxCubemap->handle.idx);
    scene->environment.reset();
    // Without an environment the call returns false, so callers must look at the result before
    // using the output.
    CHECK_FALSE(RenderInterfaces::GetSceneEnvironment(*scene, out));
}

TEST_CASE("Probe lookups: cells in the grid, tiles with alpha above one half", "[lighting]")
{
    RenderRun run("lighting-probes");
    REQUIRE(run.deviceOk);
    SHField field;
    field.gridSize = {4, 3, 2};
    CHECK_FALSE(field.HasSHAt({0, 0, 0})); // no texture

    // Alpha starts at zero everywhere, so a lookup can succeed only through a texel that the test
    // sets itself.
    field.irradianceTexture = MakeTexture(40, true, 0.0f);
    Texture& texture = *field.irradianceTexture;
    // Cell (1, 2, 1): index (1 · 3 + 2) · 2 + 1 = 11, the tile at (8 · (11 mod 5), 8 · (11 div 5)) = (8, 16).
    CHECK_FALSE(field.HasSHAt({1, 2, 1}));
    // A single texel, the tile's first corner, decides whether the cell holds a probe.
    SetAlpha(texture, 8, 16, 1.0f);
    CHECK(field.HasSHAt({1, 2, 1}));
    CHECK_FALSE(field.HasSHAt({1, 2, 0})); // index 10: tile (0, 16)
    // The limit itself does not count: 0.5 is refused and 0.51 just below is accepted.
    SetAlpha(texture, 8, 16, 0.5f);
    CHECK_FALSE(field.HasSHAt({1, 2, 1}));
    SetAlpha(texture, 8, 16, 0.51f);
    CHECK(field.HasSHAt({1, 2, 1}));

    // Each cell is one step outside the grid on one axis. The range check is needed because the
    // index alone would land on another cell: (0, 3, 0) gives (0 · 3 + 3) · 2 + 0 = 6, which is
    // also the index of (1, 0, 0).
    for (const qx::Vector3Int cell : {qx::Vector3Int{-1, 0, 0}, qx::Vector3Int{0, -1, 0}, qx::Vector3Int{0, 0, -1}, qx::Vector3Int{4, 0, 0},
                                      qx::Vector3Int{0, 3, 0}, qx::Vector3Int{0, 0, 2}})
    {
        INFO(cell.x << ", " << cell.y << ", " << cell.z);
        CHECK_FALSE(field.HasSHAt(cell));
    }

    // Narrower than one tile: no tile at all, rather than a division by zero.
    field.irradianceTexture = MakeTexture(4, true, 1.0f);
    CHECK_FALSE(field.HasSHAt({0, 0, 0}));
    // Without a CPU copy every cell of the grid counts as holding a probe.
    field.irradianceTexture = MakeTexture(4, false);
    CHECK(field.HasSHAt({3, 2, 1}));
    // The grid limits still apply when there is no CPU copy to read: x = 4 is one past the last
    // cell.
    CHECK_FALSE(field.HasSHAt({4, 2, 1}));
}

TEST_CASE("PackedSH::Sample: the constant term at zero, never negative", "[lighting]")
{
    PackedSH sh;
    // The xyz parts weigh the direction and w is the constant term.
    sh.cAr = qx::Vector4(0.5f, -0.25f, 0.0f, 0.75f);
    sh.cAg = qx::Vector4(0.0f, 0.0f, 0.0f, -0.5f);
    sh.cAb = qx::Vector4(0.0f, 0.0f, 1.0f, 0.25f);
    sh.cBr = qx::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    // The first three components weigh x² - y² for red, green and blue. The 9 in w must not affect
    // any result; the sums below leave it out.
    sh.cC = qx::Vector4(0.5f, 0.0f, -2.0f, 9.0f);
    const Color zero = sh.Sample({0.0f, 0.0f, 0.0f});
    // At the zero vector only the constants remain: red 0.75, green -0.5 raised to 0, blue 0.25.
    // Alpha is 1.
    CHECK(zero == Color(0.75f, 0.0f, 0.25f, 1.0f));

    // Direction (1, 0, 0): r = 0.5 + 0.75 + 0.5 · 1, b = 0.25 − 2 → clamped.
    const Color x = sh.Sample({1.0f, 0.0f, 0.0f});
    CHECK(x.r == Approx(1.75f));
    CHECK(x.g == 0.0f);
    CHECK(x.b == 0.0f);
    CHECK(x.a == 1.0f);
    // Over a sweep of directions no channel goes below zero, and the unclamped value agrees
    // where it is positive.
    for (int i = 0; i < 64; ++i)
    {
        const float a = float(i) * 0.1f;
        // Spherical angles keep the vector at unit length. With a up to 6.3 the polar angle
        // reaches 4.41, past π, so the sweep passes both poles and blue takes both signs before
        // clamping.
        const qx::Vector3 n = qx::Vector3(std::cos(a) * std::sin(a * 0.7f), std::sin(a) * std::sin(a * 0.7f), std::cos(a * 0.7f));
        const Color c = sh.Sample(n);
        CHECK(c.r >= 0.0f);
        CHECK(c.g >= 0.0f);
        CHECK(c.b >= 0.0f);
        const float b = sh.cAb.z * n.z + sh.cAb.w + sh.cC.z * (n.x * n.x - n.y * n.y);
        // Approx's default tolerance is relative and shrinks to almost nothing near zero, where
        // the clamped values lie, so an absolute margin is added.
        CHECK(c.b == Approx(std::max(0.0f, b)).margin(1e-6));
    }
}

TEST_CASE("Bake buttons run the lighting bake, or say that it is unavailable", "[lighting]")
{
    render_tests::TypeRegistryScope types;
    auto env = std::make_shared<SceneEnvironment>();
    auto field = std::make_shared<SHField>();
    {
        // No bake is registered yet in this block, so the buttons have to log a message instead of
        // calling one.
        qxtest::LogCapture log;
        env->Bake();
        field->CleanBake();
        CHECK(log.Contains("Baking is unavailable"));
    }
    // Registered from here to the end of the test, so every later button press is recorded.
    CountingBake bake;
    env->Bake();
    REQUIRE(bake.environments.size() == 1);
    CHECK(bake.environments[0] == nullptr); // not an asset of a database
    CHECK(bake.cleans == std::vector<bool>{false});

    bake.cleans.clear();
    env->shField = field;
    field->cleanBakesCount = 3;
    env->CleanBake();
    // A count of 3 means three runs in total, not three after the clean one: the first starts
    // clean and the other two build on its result.
    CHECK(bake.cleans == std::vector<bool>{true, false, false});
    bake.cleans.clear();
    field->cleanBakesCount = 0;
    env->CleanBake();
    // A count of zero means no run at all, not even the clean one.
    CHECK(bake.cleans.empty());
    env->shField.reset();
    env->CleanBake();
    // Without a probe field there is no count to read, and the button makes one clean run.
    CHECK(bake.cleans == std::vector<bool>{true});

    // The field's count is read before every run: a bake that lowers it stops the loop.
    bake.cleans.clear();
    field->cleanBakesCount = 3;
    // After the first run the count is 1 and one run is done, so the loop ends. Had the count been
    // copied before the loop, three runs would be recorded.
    bake.onField = [&]() { field->cleanBakesCount = 1; };
    field->CleanBake();
    CHECK(bake.cleans == std::vector<bool>{true});
}
