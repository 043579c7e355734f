// The game's pictures, painted here and committed under assets/textures/: the zombies' albedo
// pictures (four looks of two variants each, laid out in the figure cells of GameContent.h),
// the player's and the pickups', the ground, wall and roof tiles (which wrap seamlessly), the
// decal pictures of bullet holes and blood splats with their alpha, a soft particle for the
// explosion, and the touch sticks' ring and knob. Pictures with alpha get a ".meta" file that
// clamps them at their edges and keeps them uncompressed.

#include "GameContent.h"

#include "render/TextureTestSupport.h"

#include <stb_image.h>

#include <functional>

namespace game_content
{
namespace
{
struct Rgb
{
    float r, g, b;
};

Rgb operator*(Rgb c, float f) { return {c.r * f, c.g * f, c.b * f}; }
Rgb Mix(Rgb a, Rgb b, float f) { return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f}; }

constexpr float kTau = 6.2831853f;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
float Smooth(float edge0, float edge1, float v)
{
    const float t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

/// A square RGBA picture of colours in [0, 1] (sRGB-encoded, as stored).
struct Picture
{
    explicit Picture(int inSize) : size(inSize), texels(size_t(inSize) * size_t(inSize) * 4, 0.0f) {}

    void Set(int x, int y, Rgb c, float a = 1.0f)
    {
        float* t = &texels[(size_t(y) * size_t(size) + size_t(x)) * 4];
        t[0] = c.r, t[1] = c.g, t[2] = c.b, t[3] = a;
    }
    Rgb Get(int x, int y) const
    {
        const float* t = &texels[(size_t(y) * size_t(size) + size_t(x)) * 4];
        return {t[0], t[1], t[2]};
    }
    std::string Encode() const
    {
        std::vector<uint8_t> bytes(texels.size());
        for (size_t i = 0; i < texels.size(); ++i)
            bytes[i] = uint8_t(std::lround(Clamp01(texels[i]) * 255.0f));
        return Png(size, size, bytes);
    }

    int size;
    std::vector<float> texels;
};

/// Smooth noise in [0, 1) that repeats every period texels: random values on a lattice of cells
/// texels apart, blended smoothly, summed over octaves of halving cell size.
class TilingNoise
{
public:
    TilingNoise(uint64_t seed, int inPeriod, int inCell, int octaves) : period(inPeriod), cell(inCell)
    {
        ContentRandom random(seed);
        for (int o = 0; o < octaves && cell >> o >= 1; ++o)
        {
            const int n = std::max(1, period / (cell >> o));
            std::vector<float> lattice(size_t(n) * size_t(n));
            for (float& v : lattice)
                v = float(random.Unit());
            layers.push_back(std::move(lattice));
        }
    }

    float At(float x, float y) const
    {
        float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
        for (size_t o = 0; o < layers.size(); ++o)
        {
            const int n = std::max(1, period / (cell >> o));
            const float fx = x / float(cell >> o), fy = y / float(cell >> o);
            const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
            const float tx = Smooth(0.0f, 1.0f, fx - float(x0)), ty = Smooth(0.0f, 1.0f, fy - float(y0));
            const auto v = [&](int i, int j) { return layers[o][size_t(((j % n) + n) % n) * size_t(n) + size_t(((i % n) + n) % n)]; };
            const float top = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * tx;
            const float bottom = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * tx;
            sum += (top + (bottom - top) * ty) * amplitude;
            weight += amplitude;
            amplitude *= 0.5f;
        }
        return sum / weight;
    }

private:
    int period, cell;
    std::vector<std::vector<float>> layers;
};

/// The colours of one figure's picture, by cell.
struct Palette
{
    Rgb skin, scalp, wound, shirt, trousers, shoes, metal, grip;
    Rgb eyes, pupils;
};

const Palette kZombiePalettes[] = {
    // Slow: grey-green skin, a brown work shirt.
    {{0.47f, 0.56f, 0.40f}, {0.22f, 0.20f, 0.16f}, {0.45f, 0.10f, 0.08f}, {0.42f, 0.30f, 0.20f}, {0.25f, 0.30f, 0.42f}, {0.20f, 0.16f, 0.13f},
     {}, {}, {0.85f, 0.80f, 0.45f}, {0.55f, 0.05f, 0.05f}},
    // Medium: pale skin, a red shirt.
    {{0.62f, 0.64f, 0.60f}, {0.35f, 0.25f, 0.15f}, {0.50f, 0.08f, 0.08f}, {0.55f, 0.15f, 0.14f}, {0.30f, 0.28f, 0.25f}, {0.12f, 0.12f, 0.12f},
     {}, {}, {0.90f, 0.88f, 0.80f}, {0.20f, 0.20f, 0.20f}},
    // Fast: yellowish skin, a black shirt.
    {{0.66f, 0.66f, 0.42f}, {0.10f, 0.10f, 0.10f}, {0.55f, 0.12f, 0.06f}, {0.14f, 0.14f, 0.16f}, {0.38f, 0.33f, 0.22f}, {0.30f, 0.20f, 0.12f},
     {}, {}, {0.95f, 0.85f, 0.20f}, {0.70f, 0.10f, 0.00f}},
    // Big: purple-grey skin, a dirty white vest.
    {{0.52f, 0.46f, 0.55f}, {0.18f, 0.14f, 0.14f}, {0.42f, 0.06f, 0.10f}, {0.80f, 0.78f, 0.70f}, {0.20f, 0.24f, 0.20f}, {0.15f, 0.12f, 0.10f},
     {}, {}, {0.80f, 0.82f, 0.70f}, {0.35f, 0.00f, 0.10f}},
};

const Palette kPlayerPalette = {{0.80f, 0.62f, 0.48f}, {0.30f, 0.20f, 0.12f}, {0.75f, 0.55f, 0.42f}, {0.33f, 0.38f, 0.22f},
                                {0.20f, 0.22f, 0.26f}, {0.10f, 0.09f, 0.08f}, {0.22f, 0.23f, 0.25f}, {0.35f, 0.22f, 0.12f},
                                {0.95f, 0.95f, 0.95f}, {0.15f, 0.30f, 0.55f}};

/// Paints every texel of a picture laid out in cells: paint(cell, u, v, x, y) gives the colour
/// of texel (x, y), which lies at (u, v) inside its cell (0 to 1 from the cell's top left).
void PaintCells(Picture& p, const std::function<Rgb(Cell, float, float, int, int)>& paint)
{
    const float cellSize = float(p.size) / kCellsPerRow;
    for (int y = 0; y < p.size; ++y)
        for (int x = 0; x < p.size; ++x)
        {
            const Cell cell = CellAt(x, y, p.size);
            const float u = (float(x) - float(CellColumn(cell)) * cellSize + 0.5f) / cellSize;
            const float v = (float(y) - float(CellRow(cell)) * cellSize + 0.5f) / cellSize;
            p.Set(x, y, paint(cell, u, v, x, y));
        }
}

/// Paints the cells of a figure picture. undead adds stains, tears and blood.
void PaintFigure(Picture& p, const Palette& c, uint64_t seed, bool undead)
{
    const TilingNoise grain(seed, p.size, 8, 3), blotches(seed + 1, p.size, 16, 3), streaks(seed + 2, p.size, 4, 2);
    PaintCells(p, [&](Cell cell, float u, float v, int x, int y) {
        const float g = 0.85f + 0.3f * grain.At(float(x), float(y));
        const float blot = blotches.At(float(x), float(y));
        Rgb out = c.skin * g;
        switch (cell)
        {
        case Cell::Skin: out = undead && blot > 0.68f ? Mix(out, c.wound, 0.5f) : out; break;
        case Cell::Face:
        {
            out = c.skin * g;
            for (float eyeX : {0.3f, 0.7f})
            {
                const float d = std::hypot(u - eyeX, (v - 0.42f) * 1.4f);
                if (d < 0.13f)
                    out = d < 0.06f ? c.pupils : c.eyes;
                else if (undead && d < 0.18f)
                    out = out * 0.55f; // sunken sockets
            }
            if (v > 0.68f && v < 0.84f && u > 0.24f && u < 0.76f)
            {
                const bool tooth = (undead ? v < 0.74f : v < 0.72f) && int(u * 12.0f) % 2 == 0;
                out = tooth ? Rgb{0.85f, 0.82f, 0.65f} : Rgb{0.12f, 0.04f, 0.04f};
            }
            if (!undead && v > 0.28f && v < 0.32f && (std::fabs(u - 0.3f) < 0.12f || std::fabs(u - 0.7f) < 0.12f))
                out = c.scalp; // eyebrows
            break;
        }
        case Cell::Scalp: out = streaks.At(float(x), float(y) * 0.25f) > (undead ? 0.45f : 0.2f) ? c.scalp * g : c.skin * (g * 0.9f); break;
        case Cell::Wound: out = blot > 0.45f ? c.wound * g : c.skin * g; break;
        case Cell::Shirt:
        case Cell::ShirtBack:
        {
            out = c.shirt * g;
            if (undead)
            {
                if (blot > 0.62f)
                    out = Mix(out, c.wound, 0.6f); // blood
                else if (blot < 0.3f)
                    out = out * 0.7f; // dirt
                if (cell == Cell::Shirt && streaks.At(float(x) * 0.5f, float(y)) > 0.78f)
                    out = c.skin * g; // tears
            }
            else if (int(v * 8.0f) % 4 == 0)
                out = out * 0.85f; // seams
            break;
        }
        case Cell::Trousers: out = c.trousers * (0.9f + 0.2f * streaks.At(float(x) * 4.0f, float(y) * 0.25f)) * (undead && blot < 0.3f ? 0.7f : 1.0f); break;
        case Cell::Shoes: out = v > 0.82f ? Rgb{0.08f, 0.07f, 0.06f} : c.shoes * g; break;
        case Cell::Metal: out = c.metal * (0.9f + 0.2f * streaks.At(float(x) * 4.0f, float(y) * 0.3f)); break;
        case Cell::Grip: out = c.grip * g; break;
        default: break;
        }
        return out;
    });
}

/// The pickups' crate picture: wood, metal straps with rivets, gun metal and grenade green.
Picture Pickups()
{
    Picture p(kPickupPictureSize);
    const TilingNoise grain(701, p.size, 4, 3);
    PaintCells(p, [&](Cell cell, float u, float v, int x, int y) {
        const float g = 0.85f + 0.3f * grain.At(float(x), float(y));
        Rgb out{0.5f, 0.5f, 0.5f};
        switch (cell)
        {
        case Cell::Wood:
        {
            const float plank = std::fmod(v * 3.0f, 1.0f);
            out = Rgb{0.55f, 0.38f, 0.20f} * ((0.8f + 0.3f * grain.At(float(x) * 0.2f, float(y) * 3.0f)) * (plank < 0.08f ? 0.6f : 1.0f));
            break;
        }
        case Cell::Band:
        {
            const bool rivet = std::hypot(std::fmod(u * 2.0f, 1.0f) - 0.5f, std::fmod(v * 2.0f, 1.0f) - 0.5f) < 0.12f;
            out = rivet ? Rgb{0.55f, 0.55f, 0.55f} : Rgb{0.25f, 0.25f, 0.27f} * g;
            break;
        }
        case Cell::Metal: out = Rgb{0.20f, 0.20f, 0.22f} * g; break;
        case Cell::Grip: out = Rgb{0.35f, 0.22f, 0.12f} * g; break;
        case Cell::Shirt: out = Rgb{0.30f, 0.38f, 0.18f} * g; break;
        default: out = Rgb{0.5f, 0.5f, 0.5f} * g; break;
        }
        return out;
    });
    return p;
}

/// Packed earth with pebbles.
Picture Ground()
{
    Picture p(128);
    const TilingNoise earth(801, 128, 32, 5), pebbles(802, 128, 4, 1);
    for (int y = 0; y < p.size; ++y)
        for (int x = 0; x < p.size; ++x)
        {
            const float e = earth.At(float(x), float(y));
            Rgb c = Mix(Rgb{0.30f, 0.27f, 0.22f}, Rgb{0.42f, 0.38f, 0.31f}, e);
            if (pebbles.At(float(x), float(y)) > 0.82f)
                c = Rgb{0.52f, 0.50f, 0.46f} * (0.8f + 0.4f * e);
            p.Set(x, y, c);
        }
    return p;
}

/// Rows of bricks in mortar, every other row shifted by half a brick.
Picture Wall()
{
    Picture p(128);
    const TilingNoise grain(811, 128, 8, 3);
    ContentRandom random(812);
    float shade[4][2];
    for (auto& row : shade)
        for (float& s : row)
            s = float(random.Range(0.8, 1.1));
    for (int y = 0; y < p.size; ++y)
        for (int x = 0; x < p.size; ++x)
        {
            const int row = y / 32;
            const int shifted = (x + (row % 2) * 32) % 128;
            const bool mortar = (y + 1) % 32 < 3 || (shifted + 1) % 64 < 3;
            const float g = 0.85f + 0.3f * grain.At(float(x), float(y));
            p.Set(x, y, mortar ? Rgb{0.60f, 0.58f, 0.55f} * g : Rgb{0.50f, 0.25f, 0.18f} * (shade[row][shifted / 64] * g));
        }
    return p;
}

/// Overlapping slate shingles, each darker towards its lower edge.
Picture Roof()
{
    Picture p(128);
    const TilingNoise grain(821, 128, 8, 3);
    for (int y = 0; y < p.size; ++y)
        for (int x = 0; x < p.size; ++x)
        {
            const int row = y / 16;
            const int shifted = (x + (row % 2) * 16) % 128;
            const float down = float(y % 16) / 16.0f;
            const bool gap = (shifted + 1) % 32 < 2;
            const float g = 0.85f + 0.3f * grain.At(float(x), float(y));
            p.Set(x, y, Rgb{0.25f, 0.26f, 0.30f} * ((gap ? 0.45f : 1.1f - 0.45f * down) * g));
        }
    return p;
}

/// The distance of texel (x, y) from the picture's centre, in halves of its side.
float Radius(const Picture& p, int x, int y)
{
    const float half = float(p.size) * 0.5f;
    return std::hypot(float(x) + 0.5f - half, float(y) + 0.5f - half) / half;
}

} // namespace

/// Decal pictures and sprites draw nothing beyond this radius, in halves of their side.
constexpr float kShapeRadius = 0.94f;

namespace
{
/// A dark hole with a cracked grey rim.
Picture BulletHole()
{
    Picture p(64);
    ContentRandom random(831);
    float cracks[7];
    for (float& a : cracks)
        a = float(random.Range(0.0, kTau));
    for (int y = 0; y < p.size; ++y)
        for (int x = 0; x < p.size; ++x)
        {
            const float r = Radius(p, x, y);
            const float angle = std::atan2(float(y) - 31.5f, float(x) - 31.5f) + 3.14159265f;
            float alpha = 0.0f;
            Rgb c{0.05f, 0.04f, 0.04f};
            if (r < 0.36f)
                alpha = 1.0f;
            else if (r < 0.8f)
            {
                c = Rgb{0.22f, 0.21f, 0.20f};
                alpha = 0.85f * (1.0f - Smooth(0.5f, 0.8f, r));
            }
            for (float a : cracks)
            {
                const float off = std::fabs(std::remainder(angle - a, kTau)) * r * 32.0f;
                if (r >= 0.36f && r < kShapeRadius - 0.04f && off < 1.0f)
                {
                    c = Rgb{0.08f, 0.07f, 0.07f};
                    alpha = std::max(alpha, 0.8f * (1.0f - Smooth(0.6f, kShapeRadius - 0.04f, r)));
                }
            }
            p.Set(x, y, c, alpha);
        }
    return p;
}

/// A splat of blood: a middle pool, blobs around it and a few drops.
Picture BloodSplat()
{
    Picture p(128);
    ContentRandom random(841);
    struct Blob
    {
        float x, y, r;
    };
    std::vector<Blob> blobs = {{0.0f, 0.0f, 0.45f}};
    for (int i = 0; i < 14; ++i)
    {
        const float r = float(random.Range(0.05, 0.16));
        const float d = float(random.Range(0.3, kShapeRadius - 0.04 - r));
        const float a = float(random.Range(0.0, kTau));
        blobs.push_back({d * std::cos(a), d * std::sin(a), r});
    }
    const TilingNoise grain(842, 128, 8, 3);
    for (int y = 0; y < p.size; ++y)
        for (int x = 0; x < p.size; ++x)
        {
            const float px = (float(x) + 0.5f) / 64.0f - 1.0f, py = (float(y) + 0.5f) / 64.0f - 1.0f;
            float inside = 0.0f;
            for (const Blob& b : blobs)
                inside = std::max(inside, 1.0f - Smooth(b.r - 0.03f, b.r, std::hypot(px - b.x, py - b.y)));
            const float g = grain.At(float(x), float(y));
            p.Set(x, y, Rgb{0.42f, 0.03f, 0.03f} * (0.7f + 0.5f * g), inside * 0.92f);
        }
    return p;
}

/// A white-ish picture of side size whose colour and alpha depend on the distance from its
/// middle alone: paint(r, colour, alpha) with r in halves of the side.
Picture Radial(int size, const std::function<void(float, Rgb&, float&)>& paint)
{
    Picture p(size);
    for (int y = 0; y < p.size; ++y)
        for (int x = 0; x < p.size; ++x)
        {
            Rgb colour{1.0f, 1.0f, 1.0f};
            float alpha = 0.0f;
            paint(Radius(p, x, y), colour, alpha);
            p.Set(x, y, colour, alpha);
        }
    return p;
}

/// A warm white disc whose alpha falls smoothly to nothing at its rim.
Picture SoftParticle()
{
    return Radial(64, [](float r, Rgb& colour, float& alpha) {
        const float s = r / kShapeRadius;
        colour = Rgb{1.0f, 0.95f, 0.85f};
        alpha = s < 1.0f ? (1.0f - s * s) * (1.0f - s * s) : 0.0f;
    });
}

/// The touch stick's ring, faint inside.
Picture TouchRing()
{
    return Radial(128, [](float r, Rgb&, float& alpha) {
        const float ring = Smooth(0.76f, 0.80f, r) * (1.0f - Smooth(kShapeRadius - 0.04f, kShapeRadius, r));
        alpha = std::max(ring * 0.85f, r < 0.8f ? 0.12f : 0.0f);
    });
}

/// The touch stick's knob: a grey-rimmed white disc.
Picture TouchKnob()
{
    return Radial(64, [](float r, Rgb& colour, float& alpha) {
        alpha = 0.8f * (1.0f - Smooth(kShapeRadius - 0.06f, kShapeRadius, r));
        colour = r > 0.75f ? Rgb{0.75f, 0.75f, 0.78f} : Rgb{0.95f, 0.95f, 0.95f};
    });
}

/// The import settings of a picture with alpha: clamped at its edges, kept as RGBA8; sprites
/// drawn at screen size without mips.
std::string AlphaMeta(bool mips)
{
    return std::string("TextureMeta:\n  hasMips: ") + (mips ? "true" : "false") + "\n  wrapMode: Clamp\n  formatEnum: RGBA8\n";
}

/// Which pictures carry alpha, and which of them are screen sprites.
struct AlphaPicture
{
    const char* file;
    bool sprite;
};
const AlphaPicture kAlphaPictures[] = {{"bulletHole.png", false}, {"bloodSplat.png", false}, {"explosionParticle.png", false},
                                       {"touchStickRing.png", true}, {"touchStickKnob.png", true}};
} // namespace

/// The texture files, with the ".meta" files of the pictures with alpha.
Files TextureFiles()
{
    Files files;
    const auto add = [&](const std::string& file, const Picture& picture) { files.emplace_back("textures/" + file, picture.Encode()); };
    for (int kind = 0; kind < 4; ++kind)
        for (int variant = 0; variant < kZombieVariants; ++variant)
        {
            Palette palette = kZombiePalettes[kind];
            if (variant == 1)
            {
                // The second variant: another shirt and darker trousers.
                const Rgb shirts[] = {{0.30f, 0.36f, 0.25f}, {0.20f, 0.30f, 0.50f}, {0.45f, 0.40f, 0.30f}, {0.50f, 0.45f, 0.25f}};
                palette.shirt = shirts[kind];
                palette.trousers = palette.trousers * 0.75f;
            }
            Picture p(kFigurePictureSize);
            PaintFigure(p, palette, 100 + uint64_t(kind) * 10 + uint64_t(variant), true);
            add(std::string("zombie") + kZombieKinds[kind] + std::to_string(variant + 1) + ".png", p);
        }
    Picture player(kFigurePictureSize);
    PaintFigure(player, kPlayerPalette, 200, false);
    add("player.png", player);
    add("pickups.png", Pickups());
    add("ground.png", Ground());
    add("wall.png", Wall());
    add("roof.png", Roof());
    add("bulletHole.png", BulletHole());
    add("bloodSplat.png", BloodSplat());
    add("explosionParticle.png", SoftParticle());
    add("touchStickRing.png", TouchRing());
    add("touchStickKnob.png", TouchKnob());
    for (const AlphaPicture& p : kAlphaPictures)
        files.emplace_back(std::string("textures/") + p.file + ".meta", AlphaMeta(!p.sprite));
    return files;
}
} // namespace game_content

namespace
{
using namespace game_content;

/// A decoded PNG: RGBA8 rows from the top.
struct Decoded
{
    int width = 0, height = 0;
    std::vector<uint8_t> texels;
    const uint8_t* At(int x, int y) const { return &texels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

Decoded Decode(const std::string& png)
{
    Decoded d;
    int channels = 0;
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &d.width, &d.height, &channels, 4);
    REQUIRE(data);
    d.texels.assign(data, data + size_t(d.width) * size_t(d.height) * 4);
    stbi_image_free(data);
    return d;
}

/// The mean colour of a cell of a figure picture.
std::array<float, 3> CellMean(const Decoded& d, Cell cell)
{
    const int cellSize = d.width / kCellsPerRow;
    std::array<float, 3> sum = {0, 0, 0};
    for (int y = CellRow(cell) * cellSize; y < (CellRow(cell) + 1) * cellSize; ++y)
        for (int x = CellColumn(cell) * cellSize; x < (CellColumn(cell) + 1) * cellSize; ++x)
            for (int c = 0; c < 3; ++c)
                sum[size_t(c)] += float(d.At(x, y)[c]) / float(cellSize * cellSize);
    return sum;
}

float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}
} // namespace

TEST_CASE("The committed game content: textures are the generator's and import as built", "[game]")
{
    const Files files = TextureFiles();
    const fs::path scratch = CheckCommitted("textures", files);

    texture_test::Device device;
    REQUIRE(device.ok);
    texture_test::Workspace w("game_content_textures");
    std::vector<Decoded> zombies;
    for (const auto& [path, bytes] : files)
    {
        w.Write(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    for (const auto& [path, bytes] : files)
    {
        if (path.size() < 4 || path.substr(path.size() - 4) != ".png")
            continue;
        INFO(path);
        const std::shared_ptr<Texture> texture = w.Load(path);
        REQUIRE(texture);
        const Decoded decoded = Decode(bytes);
        CHECK(texture->GetWidth() == decoded.width);
        CHECK(texture->GetHeight() == decoded.height);
        CHECK(texture->format == TextureFormat::RGBA8);
        const std::string file = fs::path(path).filename().string();
        const AlphaPicture* alpha = nullptr;
        for (const AlphaPicture& p : kAlphaPictures)
            if (file == p.file)
                alpha = &p;
        if (!alpha)
        {
            // Opaque pictures: every texel's alpha is whole, and the importer keeps no alpha.
            int translucent = 0;
            for (size_t i = 3; i < decoded.texels.size(); i += 4)
                translucent += decoded.texels[i] != 255 ? 1 : 0;
            CHECK(translucent == 0);
            CHECK_FALSE(texture->hasAlpha);
            CHECK(texture->GetMipCount() > 1);
            if (file.rfind("zombie", 0) == 0)
                zombies.push_back(decoded);
            continue;
        }
        // Decals and sprites: alpha kept, nothing drawn outside their shape, solid inside.
        CHECK(texture->hasAlpha);
        CHECK((texture->GetMipCount() == 1) == alpha->sprite);
        const float half = float(decoded.width) * 0.5f;
        int outsideDrawn = 0, outside = 0;
        for (int y = 0; y < decoded.height; ++y)
            for (int x = 0; x < decoded.width; ++x)
                if (std::hypot(float(x) + 0.5f - half, float(y) + 0.5f - half) / half > kShapeRadius)
                {
                    ++outside;
                    outsideDrawn += decoded.At(x, y)[3] >= 128 ? 1 : 0;
                }
        CHECK(outside > 0);
        CHECK(outsideDrawn == 0);
        const int middle = decoded.width / 2;
        if (file == "touchStickRing.png")
            CHECK(decoded.At(middle, middle)[3] < 64); // a ring: see-through inside
        else
            CHECK(decoded.At(middle, middle)[3] >= 200);
    }
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);

    // Eight zombie pictures, no two alike in their shirts, all in the cells the models use.
    REQUIRE(zombies.size() == 8);
    for (size_t i = 0; i < zombies.size(); ++i)
        for (size_t j = 0; j < i; ++j)
        {
            INFO("zombie pictures " << i << " and " << j);
            CHECK(Distance(CellMean(zombies[i], Cell::Shirt), CellMean(zombies[j], Cell::Shirt)) > 10.0f);
        }
    for (const Decoded& z : zombies)
        CHECK(Distance(CellMean(z, Cell::Skin), CellMean(z, Cell::Trousers)) > 20.0f);

    // The tiles repeat without a seam: the step from the last column to the first (and the
    // last row to the first) is no larger than the largest step between neighbouring columns
    // (rows) inside the picture.
    for (const char* tile : {"textures/ground.png", "textures/wall.png", "textures/roof.png"})
    {
        INFO(tile);
        const auto found = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == tile; });
        REQUIRE(found != files.end());
        const Decoded d = Decode(found->second);
        const auto step = [&](int x0, int y0, int x1, int y1) {
            float s = 0.0f;
            for (int c = 0; c < 3; ++c)
                s += std::fabs(float(d.At(x0, y0)[c]) - float(d.At(x1, y1)[c]));
            return s;
        };
        const auto columns = [&](int a, int b) {
            float s = 0.0f;
            for (int k = 0; k < d.height; ++k)
                s += step(a, k, b, k);
            return s;
        };
        const auto rows = [&](int a, int b) {
            float s = 0.0f;
            for (int k = 0; k < d.width; ++k)
                s += step(k, a, k, b);
            return s;
        };
        float columnsMax = 0.0f, rowsMax = 0.0f;
        for (int i = 0; i + 1 < d.width; ++i)
        {
            columnsMax = std::max(columnsMax, columns(i, i + 1));
            rowsMax = std::max(rowsMax, rows(i, i + 1));
        }
        CHECK(columns(d.width - 1, 0) <= columnsMax);
        CHECK(rows(d.height - 1, 0) <= rowsMax);
    }
}
