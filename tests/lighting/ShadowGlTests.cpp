// Shadows on the OpenGL device: a cube's depth drawn by the shadow renderer into the atlas, and
// a plane below it shaded with the engine's own shadow lookup (include/shadows.sh) from the
// uniforms the atlas and the renderer send. Pixels in the cube's shadow come out darker than
// lit ones, and equal to them without shadows.

#include "TestGl.h"

#include <catch2/catch.hpp>

#include "lighting/LightingTestSupport.h"

#include <image/image.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace lighting_tests;

namespace
{
namespace fs = std::filesystem;

/// An engine shader include without its #pragma and #include lines.
std::string IncludeText(const char* name)
{
    // If the file can't be opened, nothing reaches the string stream and the result is an empty
    // string, so a wrong path shows up later, when the receiver program is built.
    std::ifstream in(fs::path(QX_TEST_ENGINE_ROOT) / "assets/engine/shaders/include" / name);
    std::stringstream text;
    text << in.rdbuf();
    std::string out, line;
    // rfind with start position 0 matches at the very beginning of a line, so an indented
    // directive would stay in the text. Each kept line gets back the newline that getline strips.
    while (std::getline(text, line))
        if (line.rfind("#pragma", 0) != 0 && line.rfind("#include", 0) != 0)
            out += line + "\n";
    return out;
}

// The fragment colour has no effect on the shadow map, because DrawCasters switches on depth
// writes and no colour writes.
gfx::ProgramHandle CasterProgram()
{
    static const char* const vs = "in vec3 a_position;\nuniform mat4 u_viewProj;\n"
                                  "void main() { gl_Position = u_viewProj * vec4(a_position, 1.0); }\n";
    static const char* const fs = "out vec4 o_color;\nvoid main() { o_color = vec4(1.0); }\n";
    return gfx::createProgram(MakeShader(gfx::ShaderStage::Vertex, vs, {{"u_viewProj", gfx::UniformType::Mat4, 1}}),
                              MakeShader(gfx::ShaderStage::Fragment, fs, {}), true);
}

/// The plane's program: 0.2 + 0.8 × the lit share of DirectionalShadow.
gfx::ProgramHandle ReceiverProgram()
{
    // The plane's vertices are already in world space, so the position goes straight into
    // v_worldPos without a model matrix.
    static const char* const vs = "in vec3 a_position;\nout vec3 v_worldPos;\nuniform mat4 u_viewProj;\n"
                                  "void main() { v_worldPos = a_position; gl_Position = u_viewProj * vec4(a_position, 1.0); }\n";
    // The define has to precede the included text, which the preprocessor reads after it. Full
    // shadow gives 0.2, which is 51 of 255 in the target, and full light gives 1.0, which is 255.
    const std::string fs = "#define QX_SHADER_TYPE_FRAGMENT 1\nin vec3 v_worldPos;\n" + IncludeText("common.sh") + IncludeText("shadows.sh") +
                           "void main() { o_color = vec4(vec3(0.2 + 0.8 * DirectionalShadow(v_worldPos, vec3(0.0, 1.0, 0.0))), 1.0); }\n";
    return gfx::createProgram(MakeShader(gfx::ShaderStage::Vertex, vs, {{"u_viewProj", gfx::UniformType::Mat4, 1}}),
                              MakeShader(gfx::ShaderStage::Fragment, fs.c_str(),
                                         {{"u_shadowmapOffsetSizes", gfx::UniformType::Vec4, 8},
                                          {"u_shadowmapParams", gfx::UniformType::Vec4, 8},
                                          {"u_shadowmapMatrices", gfx::UniformType::Mat4, 8},
                                          {"u_shadowParams", gfx::UniformType::Vec4, 1},
                                          {"u_cameraPosForShadows", gfx::UniformType::Vec4, 1},
                                          {"s_shadowMap", gfx::UniformType::Sampler, 1}}),
                              true);
}

// Three tightly packed floats per vertex, 12 bytes. The cube and the plane both use this layout,
// so their float lists must hold positions and nothing else.
gfx::VertexLayout PositionLayout()
{
    gfx::VertexLayout layout;
    layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).end();
    return layout;
}

/// Triangles of a box, both windings (no culling is relied on).
std::vector<float> BoxTriangles(const qx::Vector3& a, const qx::Vector3& b)
{
    // Corners 0 to 3 run around the face at a.z, and 4 to 7 repeat the same loop at b.z. The index
    // table below relies on this order.
    const qx::Vector3 c[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                              {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    // Each row walks around one face, so the triangles 0-1-2 and 0-2-3 of a row cover the quad
    // without overlap. Six faces of six vertices give 36 vertices, or 108 floats.
    static constexpr int kQuads[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    std::vector<float> out;
    const auto push = [&](int i) { out.insert(out.end(), {c[i].x, c[i].y, c[i].z}); };
    for (const auto& q : kQuads)
        for (int i : {q[0], q[1], q[2], q[0], q[2], q[3]})
            push(i);
    return out;
}

/// Draws the cube into every shadow view it is asked for.
class CubeCasters final : public IShadowCasterSource
{
public:
    // Takes the place of the registered caster source and remembers the old one. An instance must
    // be destroyed while the device still exists and before the source it replaced, which holds
    // for a local declared after the rig.
    CubeCasters()
    {
        previous = ShadowCasters::Get();
        ShadowCasters::Set(this);
        const std::vector<float> cube = BoxTriangles({-0.5f, 0.5f, -0.5f}, {0.5f, 1.5f, 0.5f});
        vertices = gfx::createVertexBuffer(gfx::copy(cube.data(), uint32_t(cube.size() * sizeof(float))), PositionLayout());
        count = uint32_t(cube.size() / 3);
        program = CasterProgram();
    }
    // The old source goes back first, so that the registry no longer points here when the buffer
    // and program are destroyed.
    ~CubeCasters() override
    {
        ShadowCasters::Set(previous);
        gfx::destroy(vertices);
        gfx::destroy(program);
    }
    AABB CalcRenderAABB(const std::shared_ptr<Scene>&, bool) override
    {
        // The box takes in the plane at y = 0 as well as the cube, so a split fitted to it covers
        // the receiving surface and not just the caster.
        return AABB(qx::Vector3(-5.0f, 0.0f, -5.0f), qx::Vector3(5.0f, 1.5f, 5.0f));
    }
    void DrawCasters(gfx::ViewId view, const ICamera&, const std::shared_ptr<Scene>&, bool, bool) override
    {
        gfx::setVertexBuffer(0, vertices, 0, count);
        // Depth is the sole output. The less-than test keeps the surface nearest to the light,
        // whatever order the cube's faces come in.
        gfx::setState(gfx::GFX_STATE_WRITE_Z | gfx::GFX_STATE_DEPTH_TEST_LESS);
        gfx::submit(view, program);
        // Counted once per view drawn, and compared with the number of passes the mode should run.
        ++draws;
    }
    IShadowCasterSource* previous = nullptr;
    gfx::VertexBufferHandle vertices;
    gfx::ProgramHandle program;
    uint32_t count = 0;
    int draws = 0;
};

// Advances frames until the given frame number is reached. The limit of eight makes a readback
// that doesn't arrive fail the test instead of hanging it.
bool FrameUntil(uint32_t n)
{
    for (int i = 0; i < 8; ++i)
        if (gfx::frame() >= n)
            return true;
    return false;
}
} // namespace

TEST_CASE("Shadows on GL: the plane under a cube is darker in its shadow, alike without shadows", "[lighting][gl]")
{
    // Catch2 runs the whole test case again for each generated value, so every mode starts with a
    // new rig, atlas and cube.
    const ShadowDrawingMode mode = GENERATE(ShadowDrawingMode::StaticOnly, ShadowDrawingMode::DynamicAndStaticCombined,
                                            ShadowDrawingMode::DynamicAndStaticSplit, ShadowDrawingMode::None);
    INFO("mode " << int(mode));
    ShadowRig rig("gl-shadows", 1024, gfx::RendererType::OpenGL);
    if (!rig.run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    rig.casters.box = AABB(); // the cube source below answers instead
    CubeCasters cube;

    // A camera straight above the plane, 60° wide: the plane 10 below spans ±10·tan 30°.
    constexpr int kSize = 128;
    rig.data.gBuffer.size = {kSize, kSize};
    // A quarter turn about x points the camera straight down, so world x and z map directly to the
    // image axes.
    rig.camera.viewMatrix = ViewMatrixAt({0.0f, 10.0f, 0.0f}, qx::Quaternion::FromEulerAngles({1.5707964f, 0.0f, 0.0f}));
    float proj[16];
    gfx::mtxProj(proj, 60.0f, 1.0f, 0.1f, 20.0f, gfx::getCaps()->homogeneousDepth);
    // 10 · tan 30° is about 5.77, so the plane's ±5 fits into the image with a border around it.
    const float halfExtent = 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    rig.camera.projectionMatrix = qx::Matrix4(proj);
    rig.camera.OnBeforeRender(rig.data.gBuffer.size);

    // Light travelling down and towards +x: the cube's shadow falls around x = 0.5 … 1.25.
    DirLight* light = rig.AddDirLight(mode);
    // The light moves 0.5 in x for each unit it falls. The cube's top edge at x = 0.5, y = 1.5
    // therefore lands at x = 0.5 + 0.75 = 1.25.
    light->gameObject()->transform()->SetRotation(
        qx::Quaternion::LookAt(qx::Vector3(0.5f, -1.0f, 0.0f).Normalized(), qx::Vector3(0.0f, 0.0f, 1.0f)));

    const std::vector<float> planeVertices = {-5, 0, -5, 5, 0, -5, 5, 0, 5, -5, 0, -5, 5, 0, 5, -5, 0, 5};
    const gfx::VertexBufferHandle plane =
        gfx::createVertexBuffer(gfx::copy(planeVertices.data(), uint32_t(planeVertices.size() * sizeof(float))), PositionLayout());
    const gfx::ProgramHandle receiver = ReceiverProgram();
    REQUIRE(gfx::isValid(receiver));
    const gfx::FrameBufferHandle target = gfx::createFrameBuffer(kSize, kSize, gfx::TextureFormat::RGBA8);
    const gfx::UniformHandle shadowSampler = rig.run.render->GetOrCreateTextureUniform("s_shadowMap");

    rig.Frame([&]() {
        // As the light preparation does: static maps, dynamic maps, then the atlas uniforms.
        rig.Draw(rig.staticRenderer, light, true);
        rig.Draw(rig.dynamicRenderer, light, false);
        rig.atlas->PrepareUniforms();
        const gfx::ViewId view = rig.run.render->GetNextFreeViewId("lit plane");
        gfx::setViewFrameBuffer(view, target);
        gfx::setViewRect(view, 0, 0, kSize, kSize);
        gfx::setViewClear(view, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, 0xff00ffff);
        gfx::setViewTransform(view, &rig.camera.viewMatrix.data_[0].x, &rig.camera.projectionMatrix.data_[0].x);
        // The dynamic renderer supplies these uniforms in every mode, even in StaticOnly, where
        // its own pass draws nothing.
        rig.dynamicRenderer.ApplyViewUniforms(view, rig.atlas.get());
        std::vector<Render::TextureBindingData> bindings;
        rig.atlas->ApplyTextures(bindings);
        REQUIRE(bindings.size() == 1);
        gfx::setTexture(bindings[0].slot, shadowSampler, bindings[0].texture);
        gfx::setVertexBuffer(0, plane, 0, 6);
        // No depth test or depth write is needed, because the plane is the one thing drawn into
        // this view.
        gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
        gfx::submit(view, receiver);
    });
    // The split mode draws the cube once in the static and once in the dynamic pass. The other two
    // shadowed modes use one pass, and each pass has a single split here.
    const int expectedDraws = mode == ShadowDrawingMode::None ? 0 : mode == ShadowDrawingMode::DynamicAndStaticSplit ? 2 : 1;
    CHECK(cube.draws == expectedDraws);

    // The readback fills this buffer during later frames, so it must keep its size and address
    // until FrameUntil has returned.
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0);
    REQUIRE(FrameUntil(gfx::readTexture(gfx::getTexture(target), pixels.data())));
    // The mode number in the name keeps the four runs from overwriting each other's image.
    const fs::path png = fs::path(QX_TEST_SCRATCH_DIR) / ("lighting-shadow-" + std::to_string(int(mode)) + ".png");
    {
        std::vector<uint8_t> bytes;
        image::Error error;
        REQUIRE(image::imageWritePng(bytes, kSize, kSize, kSize * 4, pixels.data(), image::TextureFormat::RGBA8, false, &error));
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    INFO("image " << png.string());
    // World x maps to pixel columns; world z = 0 is the middle row whichever way rows run.
    const auto red = [&](float worldX, float worldZ) {
        // For example, x = 0.6 gives (0.6 / 5.77 + 1) · 0.5 · 128, about 70.6, so column 70. The
        // result stays within the image as long as the coordinate lies inside ±halfExtent.
        const int column = int((worldX / halfExtent + 1.0f) * 0.5f * kSize);
        const int row = int((worldZ / halfExtent + 1.0f) * 0.5f * kSize);
        // The receiver writes grey, so the first of the four bytes per pixel is enough.
        return int(pixels[(size_t(row) * kSize + size_t(column)) * 4]);
    };
    const int shadowed = red(0.6f, 0.0f);
    const int litLeft = red(-3.0f, 0.0f);
    const int litRight = red(3.5f, 0.0f);
    // Same x as the shadowed point but far beyond the cube's ±0.5 in z. The point at −3.5 is just
    // as lit, so a flipped row order doesn't matter.
    const int litFar = red(0.6f, 3.5f);
    INFO("shadowed " << shadowed << ", lit " << litLeft << " " << litRight << " " << litFar);
    CHECK(litLeft == 255);
    CHECK(litRight == 255);
    CHECK(litFar == 255);
    // Full shadow reads about 51. The limit of 100 leaves room for filtering, up to a lit share of
    // roughly 0.23.
    if (mode == ShadowDrawingMode::None)
        CHECK(shadowed == 255);
    else
        CHECK(shadowed < 100);

    gfx::destroy(plane);
    gfx::destroy(receiver);
    gfx::destroy(target);
}
