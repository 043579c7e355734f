// Meshes drawn by the OpenGL device: a unit cube, stored (half floats, written and read back)
// and built at run time, drawn into 64x64 with a shader that outputs the decoded normal.

#include <catch2/catch.hpp>

#include "../../layers/gfx/tests/GfxTestUtils.h"
#include "MeshTestSupport.h"

#include "core/BinaryReader.h"
#include "render/Render.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Builds one cube as two meshes, one made at run time and one read back from the record the first
// one writes, then draws both from three directions and reads the pixels back. The pictures are
// compared with each other, with the expected silhouette and with the colour computed for each
// face. View supplies both the matrix for drawing and the pixel to look at, so the two must stay
// in step. Everything runs twice on a fresh device, with and without half-float vertex attributes,
// and is skipped where no context starts.
bool GlRequired()
{
    // Mesa picks its software rasterizer through this variable, so a machine that sets it has no
    // excuse for a missing context: the test then fails where it would otherwise be skipped.
    const char* driver = std::getenv("GALLIUM_DRIVER");
    return driver && std::strcmp(driver, "llvmpipe") == 0;
}

// A macro, because the return has to leave the test case itself. FAIL ends the test by throwing,
// so the warning is reached only where a missing context is acceptable.
#define REQUIRE_GL(started)                                                                                            \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(started))                                                                                                \
        {                                                                                                              \
            if (GlRequired())                                                                                          \
                FAIL("no OpenGL 4.5 context although llvmpipe is expected");                                           \
            WARN("no OpenGL 4.5 context here: skipped");                                                               \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

// Packed normals arrive in [0, 1] and are decoded with x2-1, as the engine's mesh shaders do;
// the colour shows the decoded normal mapped back to [0, 1].
const char* const kNormalVs = R"(
in vec4 a_position;
in vec4 a_normal;
uniform mat4 u_modelViewProj;
out vec3 v_normal;
void main()
{
    gl_Position = u_modelViewProj * vec4(a_position.xyz, 1.0);
    v_normal = a_normal.xyz * 2.0 - 1.0;
}
)";
const char* const kNormalFs = R"(
in vec3 v_normal;
out vec4 o_color;
void main() { o_color = vec4(v_normal * 0.5 + 0.5, 1.0); }
)";

struct V3
{
    float x, y, z;
};
V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The vector must not be zero, since its length is the divisor.
V3 Normalized(V3 a)
{
    const float l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

/// An orthographic view from direction toViewer: x right, y up, nearer is smaller z.
struct View
{
    V3 right, up, toViewer;
    explicit View(V3 d)
    {
        toViewer = Normalized(d);
        // Looking nearly straight along y, the usual up vector would be almost parallel to
        // toViewer and their cross product close to zero, so -z takes its place.
        const V3 worldUp = std::fabs(toViewer.y) > 0.99f ? V3{0.0f, 0.0f, -1.0f} : V3{0.0f, 1.0f, 0.0f};
        right = Normalized(Cross(worldUp, toViewer));
        // Needs no normalizing: both factors are unit vectors at right angles. For toViewer (0, 0,
        // 1), right is (1, 0, 0) and up is (0, 1, 0).
        up = Cross(toViewer, right);
    }
    void Matrix(float* m) const
    {
        // The depth row is negated so that nearer points get smaller z, and scaled by 0.1: a cube
        // corner is at most 0.87 from the centre, so depth stays within 0.087 of zero and nothing
        // is clipped.
        const float rows[3][3] = {{right.x, right.y, right.z}, {up.x, up.y, up.z}, {-0.1f * toViewer.x, -0.1f * toViewer.y, -0.1f * toViewer.z}};
        std::memset(m, 0, 16 * sizeof(float));
        // Stored column by column, as OpenGL expects; the translation stays zero and w stays 1.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[c * 4 + r] = rows[r][c];
        m[15] = 1.0f;
    }
    /// The pixel (x, y from the top) a point lands on in a 64x64 target.
    void Pixel(V3 p, int& x, int& y) const
    {
        // Maps -1..1 to 0..64, 32 pixels per unit, so -0.5 lands on 16 and 0.5 on 48. The y line
        // flips the sign because rows count from the top.
        x = int(std::floor((Dot(right, p) + 1.0f) * 32.0f));
        y = int(std::floor((1.0f - Dot(up, p)) * 32.0f));
    }
};

/// The 24 corners (four per face, each with its face normal) and 36 indices of the unit cube.
void UnitCube(std::vector<RawVertexData>& vertices, std::vector<uint32_t>& indices)
{
    const V3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const V3& n : normals)
    {
        // Any axis not parallel to n will do; a parallel one would make the cross product zero and
        // collapse the face.
        const V3 helper = std::fabs(n.y) > 0.5f ? V3{1, 0, 0} : V3{0, 1, 0};
        const V3 a = Cross(helper, n);
        const V3 b = Cross(n, a); // a x b = n: the corners below wind counter-clockwise seen from outside
        const uint32_t base = uint32_t(vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            RawVertexData v;
            v.pos = qx::Vector3(0.5f * (n.x + c[0] * a.x + c[1] * b.x), 0.5f * (n.y + c[0] * a.y + c[1] * b.y),
                                0.5f * (n.z + c[0] * a.z + c[1] * b.z));
            v.normal = qx::Vector3(n.x, n.y, n.z);
            v.tangent = qx::Vector4(a.x, a.y, a.z, 1.0f);
            vertices.push_back(v);
        }
        // Both triangles share the diagonal from corner 0 to corner 2 and wind the same way, which
        // the culling in Draw relies on.
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

using Image = std::vector<uint8_t>;

// The read-back rows start at the bottom on devices with a bottom-left origin, so yTop 0 is row 63
// there. The pointer is valid only as long as the image.
uint8_t* At(Image& image, int x, int yTop)
{
    const int row = gfx::getCaps()->originBottomLeft ? 63 - yTop : yTop;
    return image.data() + (size_t(row) * 64 + size_t(x)) * 4;
}

/// Draws the mesh from each view into its own 64x64 image.
std::vector<Image> Draw(const Mesh& mesh, const std::vector<View>& views)
{
    const gfx::ProgramHandle program = gfxtest::MakeProgram(kNormalVs, {}, kNormalFs, {});
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(64, 64, gfx::TextureFormat::RGBA8);
    std::vector<Image> images;
    for (const View& view : views)
    {
        float m[16];
        view.Matrix(m);
        gfx::setViewFrameBuffer(0, fb);
        gfx::setViewRect(0, 0, 0, 64, 64);
        // The whole transform goes in as the projection, with no separate view matrix.
        gfx::setViewTransform(0, nullptr, m);
        gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
        mesh.SetToBgfx(0);
        // There is no depth test: culling the clockwise triangles removes the far faces, which is
        // enough for a convex shape.
        gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_CULL_CW);
        gfx::submit(0, program);
        // The fill differs from the clear colour, so an image that is never written fails the
        // silhouette check.
        Image image(64 * 64 * 4, 0xee);
        // The pixels arrive only once the returned frame number is reached, so the image must stay
        // alive while frames are pumped. The limit of 8 keeps a stuck device from hanging the
        // test.
        const uint32_t ready = gfx::readTexture(gfx::getTexture(fb), image.data());
        for (int i = 0; i < 8 && gfx::frame() < ready; ++i)
        {
        }
        images.push_back(std::move(image));
    }
    gfx::destroy(program);
    gfx::destroy(fb);
    return images;
}

/// The colour a face of normal n shows: n packed to a byte (trunc(v x 127 + 128)) and decoded.
uint8_t FaceChannel(float n)
{
    // For n = 0 the byte is 128 and the result 128; 1 gives 255, and -1 gives byte 1 and the
    // result 1. Zero is thus not exactly the middle of the range.
    const float packed = std::trunc(n * 127.0f + 128.0f) / 255.0f;
    return uint8_t(std::lround((packed * 2.0f - 1.0f) * 0.5f * 255.0f + 0.5f * 255.0f));
}
} // namespace

TEST_CASE("A unit cube, stored and built at run time, draws its faces' normals into 64x64", "[meshes][gl]")
{
    for (const bool half : {true, false})
    {
        gfx::Init init;
        init.type = gfx::RendererType::OpenGL;
        init.resolution.width = 64;
        init.resolution.height = 64;
        if (!half)
            init.capabilities &= ~gfx::GFX_CAPS_VERTEX_ATTRIB_HALF;
        // Declared before the log and the renderer, so it is destroyed after them.
        gfxtest::ScopedDevice device(init);
        REQUIRE_GL(device.ok);
        INFO((half ? "half" : "float") << " vertex attributes");
        gfxtest::LogCapture log;
        Render render;
        VertexLayoutSystem::InitInternal();

        std::vector<RawVertexData> vertices;
        std::vector<uint32_t> indices;
        UnitCube(vertices, indices);
        std::shared_ptr<Mesh> raw = Mesh::CreateFromRaw(vertices, indices);
        std::vector<uint8_t> record;
        raw->WriteRecord(record);
        Mesh stored;
        qx::BinaryReader reader(record.data(), record.size(), "cube");
        REQUIRE(stored.ReadRecord(reader));
        // The stored layout is 20 bytes per vertex in both passes; only the run-time layout
        // checked below widens to 32 without half floats.
        REQUIRE(stored.layout.getStride() == 20);
        stored.Init();
        CHECK(CreateLayout(true, false).getStride() == (half ? 20 : 32));

        // The second view sees the three positive faces and the third the three negative ones, so
        // together they cover the cube.
        const std::vector<View> views = {View({0, 0, 1}), View({1, 1, 1}), View({-1, -1, -1})};
        const std::vector<Image> fromStored = Draw(stored, views);
        const std::vector<Image> fromRaw = Draw(*raw, views);
        REQUIRE(fromStored.size() == 3);
        REQUIRE(fromRaw.size() == 3);

        // Both meshes give the same pictures within 1/255.
        int worst = 0;
        for (size_t v = 0; v < views.size(); ++v)
            for (size_t i = 0; i < fromStored[v].size(); ++i)
                worst = std::max(worst, std::abs(int(fromStored[v][i]) - int(fromRaw[v][i])));
        CHECK(worst <= 1);

        for (const std::vector<Image>* images : {&fromStored, &fromRaw})
        {
            Image front = (*images)[0];
            // The silhouette from the front is the square of pixels 16 to 47.
            int wrong = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                {
                    const bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
                    const uint8_t* p = At(front, x, y);
                    const bool clear = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255;
                    // Counts both kinds of error, a hole inside and a stray pixel outside. A face
                    // cannot pass for the black clear colour, because its normal's zero components
                    // show as about 128.
                    wrong += inside == clear ? 1 : 0;
                }
            CHECK(wrong == 0);

            // Each face shows its normal's colour at its centre, in the view that sees it.
            struct Face
            {
                V3 normal;
                size_t view;
            };
            const Face faces[] = {{{0, 0, 1}, 0}, {{1, 0, 0}, 1}, {{0, 1, 0}, 1}, {{0, 0, 1}, 1}, {{-1, 0, 0}, 2}, {{0, -1, 0}, 2}, {{0, 0, -1}, 2}};
            for (const Face& face : faces)
            {
                // A copy, because At takes an image it may modify.
                Image image = (*images)[face.view];
                int x = 0, y = 0;
                // The face centre is half the normal. For +x in view 1 it lands on pixel (43, 38).
                views[face.view].Pixel({face.normal.x * 0.5f, face.normal.y * 0.5f, face.normal.z * 0.5f}, x, y);
                const uint8_t* p = At(image, x, y);
                INFO("face " << face.normal.x << "," << face.normal.y << "," << face.normal.z << " at " << x << "," << y);
                CHECK(std::abs(int(p[0]) - int(FaceChannel(face.normal.x))) <= 1);
                CHECK(std::abs(int(p[1]) - int(FaceChannel(face.normal.y))) <= 1);
                CHECK(std::abs(int(p[2]) - int(FaceChannel(face.normal.z))) <= 1);
            }
        }
        CHECK(log.Count(gfx::LogLevel::Error) == 0);
        // Both meshes are released, and one more frame run, while the device still exists.
        stored.Term();
        raw.reset();
        gfx::frame();
    }
}
