// The pictures of the editor toolbar's tool buttons, drawn here and committed under
// engineRoot/assets/resources/editor_only/: "cursor.png" (select), "move.png" (translate),
// "rotate.png", "expand.png" (scale), "3d-world.png" and "3d-model.png" (world and local space).
// Each is a 32 x 32 light-grey line drawing on a transparent ground, every pixel the covered
// share of 8 x 8 samples, with a ".meta" file keeping it uncompressed. Made again with the
// game's media:
//
//   QX_WRITE_GAME_CONTENT=1 build/default/quorvex_tests "The committed game content*"

#include "game/content/GameContent.h"

#include <stb_image.h>

#include <functional>

namespace
{
using game_content::Files;
namespace fs = std::filesystem;

constexpr int kSize = 32;
constexpr int kSamples = 8;
constexpr float kPi = 3.14159265f;

/// Where the icons are committed, and the folder they are under there.
fs::path EditorOnlyFolder()
{
    return fs::path(QX_TEST_ENGINE_ROOT) / "assets" / "resources" / "editor_only";
}

struct Point
{
    float x, y;
};

/// Distance from p to the segment a-b.
float SegmentDistance(Point p, Point a, Point b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    float t = lengthSquared > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = p.x - (a.x + dx * t);
    const float ey = p.y - (a.y + dy * t);
    return std::sqrt(ex * ex + ey * ey);
}

/// True inside the polygon (even-odd rule).
bool InPolygon(Point p, std::initializer_list<Point> polygon)
{
    bool inside = false;
    const Point* points = polygon.begin();
    const size_t count = polygon.size();
    for (size_t i = 0, j = count - 1; i < count; j = i++)
    {
        const Point a = points[i];
        const Point b = points[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

/// A line of width w from a to b.
bool OnLine(Point p, Point a, Point b, float w)
{
    return SegmentDistance(p, a, b) <= w * 0.5f;
}

/// An arrow head at tip pointing away from from: a triangle of the given length and width.
bool InArrowHead(Point p, Point from, Point tip, float length, float width)
{
    const float dx = tip.x - from.x;
    const float dy = tip.y - from.y;
    const float l = std::sqrt(dx * dx + dy * dy);
    const Point u{dx / l, dy / l};
    const Point base{tip.x - u.x * length, tip.y - u.y * length};
    const Point side{-u.y * width * 0.5f, u.x * width * 0.5f};
    return InPolygon(p, {tip, {base.x + side.x, base.y + side.y}, {base.x - side.x, base.y - side.y}});
}

/// An arrow from a to b with its head at b.
bool OnArrow(Point p, Point a, Point b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float l = std::sqrt(dx * dx + dy * dy);
    const Point shaftEnd{b.x - dx / l * 4.0f, b.y - dy / l * 4.0f};
    return OnLine(p, a, shaftEnd, 2.5f) || InArrowHead(p, a, b, 7.0f, 8.0f);
}

/// The ring of radii r +- w / 2 around c.
bool OnRing(Point p, Point c, float r, float w)
{
    const float d = std::hypot(p.x - c.x, p.y - c.y);
    return std::fabs(d - r) <= w * 0.5f;
}

/// The outline of the ellipse of radii rx, ry around c, w wide.
bool OnEllipse(Point p, Point c, float rx, float ry, float w)
{
    const float nx = (p.x - c.x) / rx;
    const float ny = (p.y - c.y) / ry;
    const float k = std::sqrt(nx * nx + ny * ny);
    if (k <= 0.0f)
        return false;
    // Distance along the ray from the centre, close enough for a thin outline.
    const float along = std::hypot(p.x - c.x, p.y - c.y);
    return std::fabs(along - along / k) <= w * 0.5f;
}

using Shape = std::function<bool(Point)>;

/// The PNG of shape in light grey, each pixel covered by its share of samples.
std::string Draw(const Shape& shape)
{
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4, 0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    covered += shape({x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples}) ? 1 : 0;
            uint8_t* texel = &rgba[(size_t(y) * kSize + size_t(x)) * 4];
            texel[0] = texel[1] = texel[2] = 230;
            texel[3] = uint8_t(std::lround(255.0f * float(covered) / float(kSamples * kSamples)));
        }
    return game_content::Png(kSize, kSize, rgba);
}

bool Cursor(Point p)
{
    return InPolygon(p, {{8, 3}, {8, 26}, {13.5f, 21}, {17.5f, 29.5f}, {21.5f, 27.5f}, {17.5f, 19.5f}, {25, 19}});
}

bool Move(Point p)
{
    constexpr Point c{16, 16};
    return OnArrow(p, c, {16, 2}) || OnArrow(p, c, {16, 30}) || OnArrow(p, c, {2, 16}) || OnArrow(p, c, {30, 16});
}

bool Rotate(Point p)
{
    constexpr Point c{16, 16};
    constexpr float r = 10.0f;
    // Three quarters of a ring, from the top clockwise round to the left, and a head at its end.
    const float angle = std::atan2(p.y - c.y, p.x - c.x);
    const bool onArc = OnRing(p, c, r, 2.5f) && !(angle < -kPi * 0.5f && angle > -kPi);
    const Point end{c.x - r, c.y};
    return onArc || InArrowHead(p, {end.x, end.y + 6.0f}, {end.x, end.y - 4.0f}, 7.0f, 9.0f);
}

bool Expand(Point p)
{
    constexpr Point c{16, 16};
    return OnArrow(p, c, {3, 3}) || OnArrow(p, c, {29, 3}) || OnArrow(p, c, {3, 29}) || OnArrow(p, c, {29, 29});
}

bool World(Point p)
{
    constexpr Point c{16, 16};
    // A globe: its outline, a meridian, the equator and two parallels.
    return OnRing(p, c, 12.5f, 2.0f) || OnEllipse(p, c, 5.5f, 12.5f, 2.0f) || OnLine(p, {3.5f, 16}, {28.5f, 16}, 2.0f) ||
           OnLine(p, {6, 9.5f}, {26, 9.5f}, 1.6f) || OnLine(p, {6, 22.5f}, {26, 22.5f}, 1.6f);
}

bool Model(Point p)
{
    // A cube seen from above a corner: its outline and the three edges meeting at the near corner.
    constexpr Point top{16, 3}, upperRight{28, 9.5f}, lowerRight{28, 22.5f}, bottom{16, 29}, lowerLeft{4, 22.5f},
        upperLeft{4, 9.5f}, centre{16, 16};
    constexpr float w = 2.2f;
    return OnLine(p, top, upperRight, w) || OnLine(p, upperRight, lowerRight, w) || OnLine(p, lowerRight, bottom, w) ||
           OnLine(p, bottom, lowerLeft, w) || OnLine(p, lowerLeft, upperLeft, w) || OnLine(p, upperLeft, top, w) ||
           OnLine(p, upperLeft, centre, w) || OnLine(p, upperRight, centre, w) || OnLine(p, centre, bottom, w);
}

/// The icons by file name under "editor_only/", each with a ".meta" file that keeps it sharp:
/// uncompressed, without mips, clamped at its edges.
Files MakeIcons()
{
    const std::pair<const char*, Shape> drawings[] = {
        {"cursor.png", Cursor}, {"move.png", Move},       {"rotate.png", Rotate},
        {"expand.png", Expand}, {"3d-world.png", World}, {"3d-model.png", Model},
    };
    Files files;
    for (const auto& [name, shape] : drawings)
    {
        files.emplace_back(name, Draw(shape));
        files.emplace_back(std::string(name) + ".meta", "TextureMeta:\n  hasMips: false\n  wrapMode: Clamp\n  formatEnum: RGBA8\n");
    }
    return files;
}
} // namespace

TEST_CASE("The committed game content: the editor's tool icons are the generator's, 32 x 32 with alpha", "[editor]")
{
    const Files icons = MakeIcons();
    const char* write = std::getenv("QX_WRITE_GAME_CONTENT");
    if (write && std::string_view(write) == "1")
        for (const auto& [name, bytes] : icons)
            game_content::WriteFile(EditorOnlyFolder() / name, bytes);
    for (const std::string& name : game_content::DifferingFiles(EditorOnlyFolder(), icons))
        FAIL_CHECK("the committed editor_only/" << name << " is not what its generator makes: run QX_WRITE_GAME_CONTENT=1 "
                                                          "build/default/quorvex_tests \"The committed game content*\"");

    for (const auto& [name, bytes] : icons)
    {
        if (name.ends_with(".meta"))
            continue;
        CAPTURE(name);
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &width, &height,
                                                &channels, 4);
        REQUIRE(pixels);
        CHECK(width == kSize);
        CHECK(height == kSize);
        // A drawing: some pixels opaque, the border clear, edges smoothed.
        int opaque = 0, partial = 0;
        for (int i = 0; i < kSize * kSize; ++i)
        {
            const int alpha = pixels[i * 4 + 3];
            opaque += alpha == 255;
            partial += alpha > 0 && alpha < 255;
        }
        CHECK(opaque > 40);
        CHECK(partial > 20);
        CHECK(pixels[3] == 0);
        stbi_image_free(pixels);
    }
    // Every icon is its own drawing.
    for (size_t i = 0; i < icons.size(); i += 2)
        for (size_t j = i + 2; j < icons.size(); j += 2)
            CHECK(icons[i].second != icons[j].second);
}
