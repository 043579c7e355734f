// Shader parameters: lookups by name, and the bake of a material's parameters against shaders
// compiled by the shader tool (variant choice, precedence, stage counting, the two hints, the
// list capacity) and its application to the device.

#include "render/BakedShaderParameters.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "render/ShaderAssetTestSupport.h"
#include "render/ShaderParameters.h"

#include <catch2/catch.hpp>

#include <string>
#include <vector>

using namespace shader_asset_test;

namespace
{
// The GPU texture is a 1x1 RGBA8 one whatever the arguments say. hasAlpha and format are set on
// the Texture object alone, so a test can pose as having an ASTC or BC5 map without any block
// data. A device must be up first, since a GPU handle is created here.
std::shared_ptr<Texture> MakeTexture(bool hasAlpha, TextureFormat format = TextureFormat::RGBA8)
{
    auto texture = std::make_shared<Texture>();
    texture->handle = gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA8);
    texture->hasAlpha = hasAlpha;
    texture->format = format;
    return texture;
}

// A baked entry carries a uniform handle and no name, so the name is asked back from gfx. This
// needs the uniform to be alive, which holds while its shader is loaded.
std::string NameOf(const BakedShaderParameter& entry)
{
    gfx::UniformInfo info;
    gfx::getUniformInfo(entry.uniformHandle, info);
    return info.name;
}

// Keeps the list's order and its duplicates, so comparing the result with an expected vector
// checks position and uniqueness as well as presence.
std::vector<std::string> Names(const BakedShaderParameter* list, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(NameOf(list[i]));
    return names;
}

// Gives the first entry of that name, or nullptr. The pointer goes into the caller's list, so it
// has to be looked up again after a new bake into the same object.
const BakedShaderParameter* Find(const BakedShaderParameter* list, int count, const std::string& name)
{
    for (int i = 0; i < count; ++i)
        if (NameOf(list[i]) == name)
            return &list[i];
    return nullptr;
}

// Exact float comparison is enough here: the values compared are small whole numbers or binary
// fractions such as 0.25 and 0.125, which a float holds without rounding.
bool Same(const qx::Vector4& a, const qx::Vector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

/// A device, a shader workspace and a renderer whose default assets name a black texture.
struct BakeRun
{
    // The body already creates a GPU texture, which works because device is a member and is
    // therefore constructed before the body runs. The black texture gives the bake something to
    // fall back on when no source names a texture.
    explicit BakeRun(const std::string& name) : w(name)
    {
        render.defaultAssets = std::make_shared<DefaultRenderAssets>();
        render.defaultAssets->blackTexture = MakeTexture(false);
    }
    /// Writes and loads the shader name.asset over a vertex and a fragment stage.
    std::shared_ptr<::Shader> Make(const std::string& name, const std::string& vsBody, const std::string& fsBody, const std::string& rest = "")
    {
        // The include goes in front of both bodies, so the tests' sources can use names such as
        // a_position and o_color without declaring them.
        w.WriteGame(name + ".vs", "#include \"common.sh\"\n" + vsBody);
        w.WriteGame(name + ".fs", "#include \"common.sh\"\n" + fsBody);
        // rest is appended YAML and needs its own two-space indentation and line ends. The stage
        // files are written before the asset that names them. A shader named by depthOnlyShader is
        // likewise made first by the tests, so that its asset exists when the main one loads.
        w.WriteGame(name + ".asset", ShaderAssetText(name + ".vs", name + ".fs", rest));
        std::shared_ptr<::Shader> shader = w.Load(name + ".asset");
        REQUIRE(shader);
        // Stops the test at a failed compile. Without a program a bake gives an empty list, and
        // the later checks would fail far from the cause. This looks at variant 0 and no further.
        REQUIRE(gfx::isValid(shader->GetCompiledVariant(0).program));
        return shader;
    }
    // Members are built in this order and destroyed in reverse, so the device outlives the
    // workspace and the renderer with its black texture.
    Device device;
    ShaderWorkspace w;
    Render render;
};

// Declares no uparam_ or sparam_ uniform of its own, so in tests using it the baked entries come
// from the fragment stage.
const char* const kPlainVs = "void main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0); }\n";
// The position in this list is the variant index the tests expect: Default is 0 and HasAlpha is 1.
const char* const kTwoVariants = "  variants:\n    - condition: Default\n    - condition: HasAlpha\n";
} // namespace

TEST_CASE("ShaderParameters look up the first entry of a name; textures without one are passed over", "[render]")
{
    ShaderParameters params;
    const auto first = std::make_shared<Texture>();
    const auto second = std::make_shared<Texture>();
    params.vectors = {{"uparam_a", qx::Vector4(1, 2, 3, 4)}, {"uparam_a", qx::Vector4(5, 6, 7, 8)}, {"uparam_B", qx::Vector4(9, 9, 9, 9)}};
    // sparam_t starts with a null texture, so the lookup has to go on to the next entry of the
    // same name and stop there, before second. sparam_empty has nothing but a null and must act
    // like a missing name.
    params.textures = {{"sparam_t", nullptr}, {"sparam_t", first}, {"sparam_t", second}, {"sparam_empty", nullptr}};

    CHECK(Same(params.GetVector4("uparam_a", qx::Vector4(0, 0, 0, 0)), qx::Vector4(1, 2, 3, 4)));
    CHECK(Same(params.GetVector4("uparam_b", qx::Vector4(-1, -1, -1, -1)), qx::Vector4(-1, -1, -1, -1))); // names are case-sensitive
    // The same entry read as a color maps x, y, z, w to r, g, b, a.
    const Color color = params.GetColor("uparam_a", Color(0, 0, 0, 0));
    CHECK((color.r == 1 && color.g == 2 && color.b == 3 && color.a == 4));
    const Color fallback = params.GetColor("missing", Color(0.5f, 0.25f, 0.125f, 1.0f));
    CHECK((fallback.r == 0.5f && fallback.g == 0.25f && fallback.b == 0.125f && fallback.a == 1.0f));
    CHECK(params.GetTexture("sparam_t", nullptr) == first);
    CHECK(params.GetTexture("sparam_empty", second) == second);
    CHECK(params.GetTexture("sparam_missing", nullptr) == nullptr);
}

TEST_CASE("Baking picks the variant by the alpha decision for both passes", "[render]")
{
    BakeRun run("bake-variants");
    // Both inputs of the alpha decision are declared: the w of uparam_albedoTint and the hasAlpha
    // of the texture in sparam_albedoTexture.
    const std::string fs = "uniform vec4 uparam_albedoTint;\nuniform sampler2D sparam_albedoTexture;\n"
                           "void main() { o_color = uparam_albedoTint * texture(sparam_albedoTexture, vec2(0.5)); }\n";
    const auto depth = run.Make("depth", kPlainVs, fs, kTwoVariants);
    // The depth shader has the same variant list in the same order, so one expected index serves
    // both passes.
    const auto shader = run.Make("main", kPlainVs, fs, std::string(kTwoVariants) + "  depthOnlyShader: depth.asset\n");
    // Despite its name this shader has both conditions, with HasAlpha at 0 and Default at 1.
    // Choosing simply the first variant would give 0 where the row expects 1.
    const auto hasAlphaOnly = run.Make("alphaOnly", kPlainVs, fs, "  variants:\n    - condition: HasAlpha\n    - condition: Default\n");
    const auto onlyHasAlpha = run.Make("onlyAlpha", kPlainVs, fs, "  variants:\n    - condition: HasAlpha\n");
    // The reference resolves to the very object Make returned, not to a second copy.
    REQUIRE(shader->depthOnlyShader == depth);
    const auto opaque = MakeTexture(false);
    const auto withAlpha = MakeTexture(true);
    shader->defaultParameters.textures = {{"sparam_albedoTexture", opaque}};

    struct Row
    {
        const char* what;
        std::shared_ptr<::Shader> shader;
        ShaderParameters params;
        bool forceHasAlpha;
        int expected;
    };
    // In params the first inner braces are the vectors and the second the textures. Example: a
    // tint w of 0.5 is below 1, so alpha is wanted and index 1 is expected, though the default
    // albedo is opaque. The last row has no Default to choose, so its sole variant 0 is taken even
    // with no alpha wanted.
    const std::vector<Row> rows = {
        {"no albedo entries, the shader's opaque default", shader, {}, false, 0},
        {"tint w 0.5", shader, {{{"uparam_albedoTint", qx::Vector4(1, 1, 1, 0.5f)}}, {}}, false, 1},
        {"tint w 1", shader, {{{"uparam_albedoTint", qx::Vector4(1, 1, 1, 1)}}, {}}, false, 0},
        {"an albedo with alpha", shader, {{}, {{"sparam_albedoTexture", withAlpha}}}, false, 1},
        {"forceHasAlpha", shader, {{}, {{"sparam_albedoTexture", opaque}}}, true, 1},
        {"HasAlpha listed first, no alpha wanted: Default wins", hasAlphaOnly, {}, false, 1},
        {"a shader with only HasAlpha", onlyHasAlpha, {}, false, 0},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        BakedShaderParameters baked;
        baked.BakeFrom(row.params, row.shader.get(), row.forceHasAlpha);
        CHECK(baked.isBaked);
        CHECK(baked.shaderVariantDefault == row.expected);
        // The other two shaders are made without a depthOnlyShader line, so they have no
        // depth-only index to compare.
        if (row.shader == shader)
            CHECK(baked.shaderVariantDepthOnly == row.expected);
        // The tint and the albedo sampler are listed even in rows where no source gives them a
        // value.
        CHECK(baked.paramsCount == 2);
    }
}

TEST_CASE("Baking resolves values by precedence and lists each uniform once at its fragment position", "[render]")
{
    BakeRun run("bake-precedence");
    // s_private lacks the sparam_ prefix and is declared ahead of sparam_t, which makes it visible
    // whether an unlisted sampler still uses up a stage.
    const std::string fs = "uniform sampler2D s_private;\n"
                           "uniform vec4 uparam_shared;\nuniform vec4 uparam_v;\nuniform sampler2D sparam_t;\nuniform mat4 uparam_matrix;\n"
                           "void main() { o_color = uparam_shared + uparam_v + texture(s_private, vec2(0.5)) + texture(sparam_t, vec2(0.5))"
                           " + uparam_matrix[0]; }\n";
    // uparam_vsOnly is declared before uparam_shared here, yet it is expected last: the fragment
    // program's uniforms come first and the vertex program adds what is left.
    const std::string vs = "uniform vec4 uparam_vsOnly;\nuniform vec4 uparam_shared;\n"
                           "void main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0) + uparam_vsOnly + uparam_shared; }\n";
    const auto depth = run.Make("depth", vs, fs);
    const auto shader = run.Make("main", vs, fs, "  depthOnlyShader: depth.asset\n");
    const auto materialTexture = MakeTexture(false);
    const auto shaderTexture = MakeTexture(false);
    const auto depthTexture = MakeTexture(false);
    const gfx::TextureHandle black = run.render.defaultAssets->blackTexture->handle;

    BakedShaderParameters baked;
    // With no material values and no shader defaults, the entries must still be there, holding
    // zero vectors and the black texture.
    baked.BakeFrom({}, shader.get(), false);
    // The non-public sampler takes stage 0; the matrix and the private sampler are not listed;
    // uparam_shared of both programs appears once, where the fragment program has it.
    const std::vector<std::string> order = {"uparam_shared", "uparam_v", "sparam_t", "uparam_vsOnly"};
    CHECK(Names(baked.params, baked.paramsCount) == order);
    CHECK(Names(baked.depthOnlyParams, baked.depthOnlyParamsCount) == order);
    REQUIRE(baked.paramsCount == 4);
    CHECK(baked.params[2].isTexture);
    CHECK(baked.params[2].value.texture.stage == 1);
    CHECK(baked.params[2].value.texture.texture.idx == black.idx);
    CHECK_FALSE(baked.params[1].isTexture);
    CHECK(Same(baked.params[1].value.vec, qx::Vector4(0, 0, 0, 0)));

    // The numbers name the source a vector came from: 1 the material, 2 the shader, 3 the pass
    // shader, 0 none. A null texture pointer stands for the black one.
    struct Row
    {
        const char* what;
        bool material, shaderDefault, depthDefault;
        float mainVector, depthVector;
        const Texture* mainTexture;
        const Texture* depthPassTexture;
    };
    // The second row shows where the two kinds differ. In the depth-only pass the vector comes
    // from the main shader (2), while the texture skips that source and comes from the pass
    // shader.
    const std::vector<Row> rows = {
        {"all three", true, true, true, 1, 1, materialTexture.get(), materialTexture.get()},
        {"the shader and the pass shader", false, true, true, 2, 2, shaderTexture.get(), depthTexture.get()},
        {"only the pass shader", false, false, true, 0, 3, nullptr, depthTexture.get()},
        {"nowhere", false, false, false, 0, 0, nullptr, nullptr},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        ShaderParameters params;
        // The shaders live across rows, so defaults left by an earlier row would leak into this
        // one. Changing depth here reaches the bake because shader refers to this same object.
        shader->defaultParameters = {};
        depth->defaultParameters = {};
        if (row.material)
        {
            params.vectors = {{"uparam_v", qx::Vector4(1, 1, 1, 1)}};
            // The null entry in front must not hide the real texture behind it.
            params.textures = {{"sparam_t", nullptr}, {"sparam_t", materialTexture}};
        }
        if (row.shaderDefault)
        {
            shader->defaultParameters.vectors = {{"uparam_v", qx::Vector4(2, 2, 2, 2)}};
            shader->defaultParameters.textures = {{"sparam_t", shaderTexture}};
        }
        if (row.depthDefault)
        {
            depth->defaultParameters.vectors = {{"uparam_v", qx::Vector4(3, 3, 3, 3)}};
            depth->defaultParameters.textures = {{"sparam_t", depthTexture}};
        }
        baked.BakeFrom(params, shader.get(), false);
        // Looked up after the bake, since the lists inside baked are rewritten for each row.
        const BakedShaderParameter* mainVector = Find(baked.params, baked.paramsCount, "uparam_v");
        const BakedShaderParameter* depthVector = Find(baked.depthOnlyParams, baked.depthOnlyParamsCount, "uparam_v");
        const BakedShaderParameter* mainTexture = Find(baked.params, baked.paramsCount, "sparam_t");
        const BakedShaderParameter* depthPassTexture = Find(baked.depthOnlyParams, baked.depthOnlyParamsCount, "sparam_t");
        REQUIRE((mainVector && depthVector && mainTexture && depthPassTexture));
        // Vectors: material, its shader, the pass shader, zero. The main pass is its own pass
        // shader, so only the depth-only pass reaches the third source.
        CHECK(mainVector->value.vec.x == row.mainVector);
        CHECK(depthVector->value.vec.x == row.depthVector);
        // Textures: material, the pass shader, black.
        CHECK(mainTexture->value.texture.texture.idx == (row.mainTexture ? row.mainTexture->handle.idx : black.idx));
        CHECK(depthPassTexture->value.texture.texture.idx == (row.depthPassTexture ? row.depthPassTexture->handle.idx : black.idx));
    }
}

TEST_CASE("Baking sets the alpha and normal-format hints of uparam_metallicRoughnessMult", "[render]")
{
    BakeRun run("bake-hints");
    const std::string fs = "uniform vec4 uparam_metallicRoughnessMult;\nuniform vec4 uparam_albedoTint;\n"
                           "uniform sampler2D sparam_albedoTexture;\nuniform sampler2D sparam_normalTexture;\n"
                           "void main() { o_color = uparam_metallicRoughnessMult + uparam_albedoTint + texture(sparam_albedoTexture, vec2(0.5))"
                           " + texture(sparam_normalTexture, vec2(0.5)); }\n";
    const auto shader = run.Make("hints", kPlainVs, fs);
    // z and w are the expected hints: z is 0 for an ASTC normal map and 0.5 for the other formats
    // tried, w is 1 for opaque and 0 when alpha is wanted.
    struct Row
    {
        const char* what;
        TextureFormat normalFormat;
        bool albedoAlpha;
        float tintW;
        float z, w;
    };
    const std::vector<Row> rows = {
        {"ASTC normal map, opaque albedo", TextureFormat::ASTC4x4, false, 1.0f, 0.0f, 1.0f},
        {"ASTC 12x12 normal map", TextureFormat::ASTC12x12, false, 1.0f, 0.0f, 1.0f},
        {"BC5 normal map, albedo with alpha", TextureFormat::BC5, true, 1.0f, 0.5f, 0.0f},
        {"RGBA8 normal map, tint w 0.5", TextureFormat::RGBA8, false, 0.5f, 0.5f, 0.0f},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        ShaderParameters params;
        // The two 9s must be overwritten by the hints, while x and y pass through. With BC5 and an
        // alpha albedo, (0.25, 0.75, 9, 9) becomes (0.25, 0.75, 0.5, 0).
        params.vectors = {{"uparam_metallicRoughnessMult", qx::Vector4(0.25f, 0.75f, 9, 9)}, {"uparam_albedoTint", qx::Vector4(1, 1, 1, row.tintW)}};
        params.textures = {{"sparam_albedoTexture", MakeTexture(row.albedoAlpha)}, {"sparam_normalTexture", MakeTexture(false, row.normalFormat)}};
        BakedShaderParameters baked;
        baked.BakeFrom(params, shader.get(), false);
        const BakedShaderParameter* mult = Find(baked.params, baked.paramsCount, "uparam_metallicRoughnessMult");
        REQUIRE(mult);
        CHECK(Same(mult->value.vec, qx::Vector4(0.25f, 0.75f, row.z, row.w)));
    }
}

TEST_CASE("ApplyToBgfx sets one list, with the textures' own sampler flags", "[render]")
{
    BakeRun run("bake-apply");
    const std::string fs = "uniform vec4 uparam_v;\nuniform sampler2D sparam_main;\n"
                           "void main() { o_color = uparam_v + texture(sparam_main, vec2(0.5)); }\n";
    // Its sampler has a different name from the main shader's, so the texture bound in a draw
    // tells which list was applied. Each program has a single sampler, hence stage 0 in both.
    const std::string depthFs = "uniform sampler2D sparam_depth;\nvoid main() { o_color = texture(sparam_depth, vec2(0.5)); }\n";
    run.Make("depth", kPlainVs, depthFs);
    const auto shader = run.Make("main", kPlainVs, fs, "  depthOnlyShader: depth.asset\n");
    const auto mainTexture = MakeTexture(false);
    const auto depthTexture = MakeTexture(false);
    ShaderParameters params;
    params.vectors = {{"uparam_v", qx::Vector4(0.5f, 0.25f, 0.125f, 1.0f)}};
    // The material names both textures, and each list takes just what its own program declares:
    // two entries for the main pass, one for the depth-only pass.
    params.textures = {{"sparam_main", mainTexture}, {"sparam_depth", depthTexture}};
    BakedShaderParameters baked;
    baked.BakeFrom(params, shader.get(), false);
    REQUIRE(baked.paramsCount == 2);
    REQUIRE(baked.depthOnlyParamsCount == 1);

    // Both turns submit with the main program. The checks read what ApplyToBgfx set for the draw,
    // so the depth-only list needs no program of its own here.
    const gfx::ProgramHandle program = shader->GetCompiledVariant(0).program;
    gfx::setViewRect(0, 0, 0, 8, 8);
    for (const bool depthOnly : {true, false})
    {
        INFO("depth only: " << depthOnly);
        baked.ApplyToBgfx(depthOnly);
        gfx::submit(0, program);
        // Ends the frame, so the recording read next holds this turn's single draw and nothing
        // from the other turn.
        gfx::frame();
        const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
        REQUIRE(frame);
        REQUIRE(frame->views.size() == 1);
        REQUIRE(frame->views[0].draws.size() == 1);
        const gfx::RecordedDraw& draw = frame->views[0].draws[0];
        REQUIRE(draw.textures.size() == 1);
        CHECK(draw.textures[0].texture.idx == (depthOnly ? depthTexture : mainTexture)->handle.idx);
        CHECK(draw.textures[0].stage == 0);
        CHECK(draw.textures[0].flags == gfx::GFX_SAMPLER_INTERNAL_DEFAULT);
        if (!depthOnly)
        {
            // Stays empty if the uniform was never set, which then fails the comparison below.
            std::vector<float> value;
            for (const gfx::RecordedUniform& u : draw.uniforms)
                if (u.name == "uparam_v")
                    value = u.values;
            CHECK(value == std::vector<float>{0.5f, 0.25f, 0.125f, 1.0f});
        }
    }

    SECTION("a depth-only shader without a compiled program leaves that list empty")
    {
        // Has to come before the load of broken.asset. The shaders made earlier are already
        // compiled and keep their programs.
        run.w.SetCompilerWritesNothing(true);
        const std::string brokenFs = "uniform vec4 uparam_x;\nvoid main() { o_color = uparam_x; }\n";
        run.w.WriteGame("broken.vs", std::string("#include \"common.sh\"\n") + kPlainVs);
        run.w.WriteGame("broken.fs", "#include \"common.sh\"\n" + brokenFs);
        run.w.WriteGame("broken.asset", ShaderAssetText("broken.vs", "broken.fs"));
        // Loaded by hand because Make insists on a valid program. The load is still expected to
        // return a shader object, just one without a program.
        const std::shared_ptr<::Shader> broken = run.w.Load("broken.asset");
        REQUIRE(broken);
        shader->depthOnlyShader = broken;
        // Bakes into the object that held one depth-only entry, so the 0 below also shows that the
        // old count is not kept.
        baked.BakeFrom(params, shader.get(), false);
        CHECK(baked.isBaked);
        CHECK(baked.paramsCount == 2);
        CHECK(baked.depthOnlyParamsCount == 0);
    }
}

TEST_CASE("A bake stops at 16 entries per list and warns once naming the shader", "[render]")
{
    BakeRun run("bake-capacity");
    std::string fs, sum = "vec4(0.0)";
    // One uniform more than the list holds. Each is also added to the sum, because a shader
    // compiler may drop a uniform that is never used.
    for (int i = 0; i < 17; ++i)
    {
        fs += "uniform vec4 uparam_v" + std::to_string(i) + ";\n";
        sum += " + uparam_v" + std::to_string(i);
    }
    fs += "void main() { o_color = " + sum + "; }\n";
    const auto shader = run.Make("many", kPlainVs, fs);
    BakedShaderParameters baked;
    baked.depthOnlyParamsCount = 5; // cleared by the bake
    baked.BakeFrom({}, shader.get(), false);
    CHECK(baked.isBaked);
    CHECK(baked.paramsCount == BakedShaderParameters::MaxParamsCount);
    CHECK(baked.depthOnlyParamsCount == 0); // no depth-only shader anywhere
    const std::vector<std::string> names = Names(baked.params, baked.paramsCount);
    REQUIRE(names.size() == 16);
    CHECK(names.front() == "uparam_v0");
    // The first 16 in declaration order are kept, v0 to v15, and uparam_v16 is the one left out.
    CHECK(names.back() == "uparam_v15");
    // A single warning may mention the limit and a single one the shader's name, so a message per
    // dropped uniform or per pass would fail here.
    CHECK(run.w.log.Count(LogLevel::Warning, "more than 16 public uniforms") == 1);
    CHECK(run.w.log.Count(LogLevel::Warning, shader->GetDbgName()) == 1);
}
