// The skyline packer and the glyph atlas, read through the atlas's CPU copy: placement and
// tie rules, the free width, empty and outlined regions, the region limit, faces by type,
// the merging of one-channel bitmaps, and the cube-map coordinates of regions and faces.

#include "ui/font/Atlas.h"
#include "ui/font/RectanglePacker.h"

#include "FontTestSupport.h"

#include <catch2/catch.hpp>

#include <cstring>

using namespace fonttest;

namespace
{
// Flattens the packer's nodes, in the packer's own order, into tuples that compare as a whole, so
// a check on the outline also fails when a segment is missing, split or out of order.
std::vector<std::tuple<int, int, int>> Skyline(const RectanglePacker& packer)
{
    std::vector<std::tuple<int, int, int>> nodes;
    for (const RectanglePacker::Node& n : packer.getSkyline())
        nodes.emplace_back(n.x, n.y, n.width);
    return nodes;
}

// Mirrors the eight bytes packUV writes per corner. The tests pass an array of these as raw bytes
// with sizeof(UV) as the stride, so the order and size of the fields must stay as they are.
struct UV
{
    int16_t u, v, w, t;
    bool operator==(const UV&) const = default;
};

// Lets Catch2 print the four values when a comparison fails.
std::ostream& operator<<(std::ostream& out, const UV& uv)
{
    return out << "(" << uv.u << ", " << uv.v << ", " << uv.w << ", " << uv.t << ")";
}
} // namespace

TEST_CASE("The skyline packer rests rectangles low, prefers narrow segments and keeps its border", "[ui]")
{
    RectanglePacker packer(512, 512);
    // A border of one texel on each side leaves 512 - 2 = 510 free texels, starting at 1, 1.
    CHECK(Skyline(packer) == std::vector<std::tuple<int, int, int>>{{1, 1, 510}});
    // Neither value is a position the packer should give here, so the checks on x and y prove that
    // the call wrote them.
    uint16_t x = 99, y = 99;
    REQUIRE(packer.addRectangle(10, 20, x, y));
    CHECK(x == 1);
    CHECK(y == 1);
    // A node's y is the first free row above what lies under it: 1 + 20 = 21 over the 10 columns
    // taken, and still 1 over the remaining 500.
    CHECK(Skyline(packer) == std::vector<std::tuple<int, int, int>>{{1, 21, 10}, {11, 1, 500}});
    CHECK(packer.getUsedSurface() == 200);
    // The ratio divides by the full 512 x 512, border included, not by the 510 x 510 that can be
    // filled.
    CHECK(packer.getUsageRatio() == Approx(200.0 / (512.0 * 512.0)));

    SECTION("equal heights go to the narrower segment")
    {
        RectanglePacker p(100, 100);
        REQUIRE(p.addRectangle(80, 5, x, y)); // {1,6,80} {81,1,18}
        REQUIRE(p.addRectangle(5, 10, x, y)); // {1,6,80} {81,11,5} {86,1,13}
        REQUIRE(p.addRectangle(13, 5, x, y)); // {1,6,80} {81,11,5} {86,6,13}
        REQUIRE(Skyline(p) == std::vector<std::tuple<int, int, int>>{{1, 6, 80}, {81, 11, 5}, {86, 6, 13}});
        // An 8 wide rectangle rests at y 6 on both the 80 wide and the 13 wide segment. Starting
        // at 81 it would lie partly on the 5 wide step and rest at 11. The 13 wide segment wins
        // the tie.
        REQUIRE(p.addRectangle(8, 3, x, y));
        CHECK(x == 86);
        CHECK(y == 6);
    }
    SECTION("equal heights and widths go to the leftmost segment")
    {
        RectanglePacker p(100, 100);
        REQUIRE(p.addRectangle(10, 5, x, y));
        REQUIRE(p.addRectangle(5, 10, x, y));
        REQUIRE(p.addRectangle(10, 5, x, y));
        // 73 is what remains of the 98 free columns after 10 + 5 + 10, so no floor is left at y 1
        // and the two 10 wide segments at y 6 become the lowest places.
        REQUIRE(p.addRectangle(73, 20, x, y));
        REQUIRE(Skyline(p) == std::vector<std::tuple<int, int, int>>{{1, 6, 10}, {11, 11, 5}, {16, 6, 10}, {26, 21, 73}});
        REQUIRE(p.addRectangle(8, 3, x, y));
        CHECK(x == 1);
        CHECK(y == 6);
    }
    SECTION("the whole free width fits, one texel more does not")
    {
        RectanglePacker p(64, 64);
        CHECK(p.addRectangle(62, 4, x, y));
        CHECK(x == 1);
        RectanglePacker q(64, 64);
        // A failed call has to zero both outputs; x and y still hold 1 from the success above, so
        // the zeros are its own work.
        CHECK_FALSE(q.addRectangle(63, 4, x, y));
        CHECK(x == 0);
        CHECK(y == 0);
        CHECK_FALSE(q.addRectangle(4, 63, x, y));
        // Succeeds at the full free height after two refusals. The skyline below then shows this
        // rectangle alone, so the refusals left no trace: 1 + 62 = 63 over 4 columns, and 62 - 4 =
        // 58 columns untouched.
        CHECK(q.addRectangle(4, 62, x, y));
        CHECK(Skyline(q) == std::vector<std::tuple<int, int, int>>{{1, 63, 4}, {5, 1, 58}});
    }
    SECTION("clear starts over")
    {
        // Catch2 runs the test case from its top for each section, so the packer holds just the 10
        // x 20 rectangle here.
        packer.clear();
        CHECK(Skyline(packer) == std::vector<std::tuple<int, int, int>>{{1, 1, 510}});
        CHECK(packer.getUsedSurface() == 0);
        // A packer built without a size must give 0 rather than divide by an empty area.
        CHECK(RectanglePacker().getUsageRatio() == 0.0f);
    }
}

TEST_CASE("Atlas regions: gutter, outline, empty regions, the region limit and faces by type", "[ui]")
{
    // Declared before the atlas, and so destroyed after it: the atlas's texture belongs to this
    // device.
    RecordingDevice device;
    Atlas atlas(512, 4096);
    REQUIRE(gfx::isValid(atlas.getTextureHandle()));
    const gfx::RecordedTexture* texture = gfx::getRecordedTexture(atlas.getTextureHandle());
    REQUIRE(texture != nullptr);
    CHECK(texture->cubeMap);
    CHECK(texture->width == 512);
    CHECK(texture->format == gfx::TextureFormat::BGRA8);
    // 512 x 512 texels, six cube faces, four bytes a texel: 6,291,456 bytes.
    CHECK(atlas.getTextureBufferSize() == 512u * 512u * 6u * 4u);

    // A 3 x 3 white bitmap with outline 1: the region is the centre texel, the texels keep all nine.
    const uint8_t white[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    const uint16_t solid = atlas.addRegion(3, 3, white, AtlasRegion::TYPE_GRAY, 1);
    REQUIRE(solid == 0);
    const AtlasRegion& centre = atlas.getRegion(solid);
    // The bitmap lands at 1, 1 inside the border. The outline moves the region's origin in by 1,
    // to 2, and takes 1 off each side of its size: 3 - 2 = 1.
    CHECK(centre.x == 2);
    CHECK(centre.y == 2);
    CHECK(centre.width == 1);
    CHECK(centre.height == 1);
    CHECK(centre.getType() == AtlasRegion::TYPE_GRAY);
    CHECK(centre.getFaceIndex() == 0);
    CHECK(centre.getComponentIndex() == 0);
    // The window covers the border at 0, the bitmap at 1 to 3, the gutter at 4 and one texel
    // beyond. Byte 1 staying 0 shows that a gray bitmap is written to its own component alone.
    for (uint32_t ty = 0; ty < 6; ++ty)
        for (uint32_t tx = 0; tx < 6; ++tx)
        {
            INFO(tx << "," << ty);
            const bool inside = tx >= 1 && tx <= 3 && ty >= 1 && ty <= 3;
            CHECK(TexelByte(atlas, 0, tx, ty, 0) == (inside ? 255 : 0));
            CHECK(TexelByte(atlas, 0, tx, ty, 1) == 0);
        }
    // The packer took 3 + 1 gutter texels each way.
    CHECK(atlas.getPacker(0).getUsedSurface() == 16);

    // Width 0: a region is stored and a 1 x 1 gutter cell reserved, no texel written.
    std::vector<uint8_t> before(atlas.getTextureBuffer(), atlas.getTextureBuffer() + atlas.getTextureBufferSize());
    const uint16_t empty = atlas.addRegion(0, 12, nullptr, AtlasRegion::TYPE_GRAY, 0);
    REQUIRE(empty == 1);
    CHECK(atlas.getRegion(empty).width == 0);
    CHECK(atlas.getRegion(empty).height == 12);
    // The gutter is added to both sides of the size, so 0 x 12 takes (0 + 1) x (12 + 1) = 13
    // texels of the packer.
    CHECK(atlas.getPacker(0).getUsedSurface() == 16 + 13);
    CHECK(std::memcmp(before.data(), atlas.getTextureBuffer(), before.size()) == 0);

    // A colour region takes a face of its own; gray regions stay on face 0.
    const uint8_t bgra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint16_t colour = atlas.addRegion(2, 1, bgra, AtlasRegion::TYPE_BGRA8, 0);
    REQUIRE(colour == 2);
    const AtlasRegion image = atlas.getRegion(colour);
    CHECK(image.getFaceIndex() == 1);
    CHECK(image.getType() == AtlasRegion::TYPE_BGRA8);
    CHECK(atlas.getUsedFaces() == 2);
    for (uint32_t k = 0; k < 4; ++k)
    {
        CHECK(TexelByte(atlas, 1, image.x, image.y, k) == bgra[k]);
        CHECK(TexelByte(atlas, 1, image.x + 1, image.y, k) == bgra[4 + k]);
    }
    // Face 0 is chosen although face 1 was opened later: the face follows the region's type, not
    // the order of opening. Of the nine white bytes a 1 x 1 bitmap needs the first.
    CHECK(atlas.getRegion(atlas.addRegion(1, 1, white, AtlasRegion::TYPE_GRAY, 0)).getFaceIndex() == 0);

    // A one-channel bitmap written into component 2 of those texels leaves the other bytes.
    AtlasRegion merged = image;
    // The arguments are type, face and component. The mask changes in a copy, so the atlas's own
    // entry stays a colour region while updateRegion writes gray bytes into byte 2 of the same two
    // texels.
    merged.setMask(AtlasRegion::TYPE_GRAY, 1, 2);
    const uint8_t gray[2] = {200, 201};
    atlas.updateRegion(merged, gray);
    const uint8_t expected[8] = {1, 2, 200, 4, 5, 6, 201, 8};
    for (uint32_t k = 0; k < 4; ++k)
    {
        CHECK(TexelByte(atlas, 1, image.x, image.y, k) == expected[k]);
        CHECK(TexelByte(atlas, 1, image.x + 1, image.y, k) == expected[4 + k]);
    }

    // Sizes whose gutter overflows 16 bits fail, and change nothing.
    const uint16_t count = atlas.getRegionCount();
    // 0xFFFF + 1 would wrap to 0 in 16 bits, and a cell of width 0 would seem to fit anywhere; the
    // size has to be refused before the packer sees it.
    CHECK(atlas.addRegion(0xFFFF, 1, nullptr, AtlasRegion::TYPE_GRAY, 0) == Atlas::kInvalidRegion);
    CHECK(atlas.addRegion(1, 0xFFFF, nullptr, AtlasRegion::TYPE_GRAY, 0) == Atlas::kInvalidRegion);
    CHECK(atlas.getRegionCount() == count);
}

TEST_CASE("An atlas refuses the region past its table, and bitmaps no free face can hold", "[ui]")
{
    RecordingDevice device;
    SECTION("the 4097th region")
    {
        Atlas atlas(512, 4096);
        const uint8_t texel = 7;
        // With its gutter each region takes 2 x 2 texels, 16,384 in all of the 260,100 free ones
        // on a face. The face still has room, so the refusal after the loop comes from the table's
        // limit.
        for (uint32_t i = 0; i < 4096; ++i)
            REQUIRE(atlas.addRegion(1, 1, &texel, AtlasRegion::TYPE_GRAY, 0) == i);
        CHECK(atlas.addRegion(1, 1, &texel, AtlasRegion::TYPE_GRAY, 0) == Atlas::kInvalidRegion);
        CHECK(atlas.getRegionCount() == 4096);
    }
    SECTION("six full faces")
    {
        // The table has room for 100 regions, so the refusals in this section come from the faces.
        Atlas atlas(16, 100);
        // 14 x 14 plus its gutter is wider than the 14 free texels: the face is taken in vain.
        CHECK(atlas.addRegion(14, 14, nullptr, AtlasRegion::TYPE_GRAY, 0) == Atlas::kInvalidRegion);
        CHECK(atlas.getUsedFaces() == 1);
        CHECK(atlas.getRegionCount() == 0);
        // 13 + 1 gutter fills the 14 free texels exactly. The first region goes on the face
        // already opened by the failed call, and each later one must open the next, which keeps id
        // and face equal.
        for (uint32_t face = 0; face < 6; ++face)
        {
            const uint16_t id = atlas.addRegion(13, 13, nullptr, AtlasRegion::TYPE_GRAY, 0);
            REQUIRE(id == face);
            CHECK(atlas.getRegion(id).getFaceIndex() == face);
        }
        // The gray region finds no room on its six faces, and the colour region finds no face left
        // to open.
        CHECK(atlas.addRegion(1, 1, nullptr, AtlasRegion::TYPE_GRAY, 0) == Atlas::kInvalidRegion);
        CHECK(atlas.addRegion(1, 1, nullptr, AtlasRegion::TYPE_BGRA8, 0) == Atlas::kInvalidRegion);
        CHECK(atlas.getUsedFaces() == 6);
        CHECK(atlas.getRegionCount() == 6);
    }
}

TEST_CASE("Atlas coordinates are cube directions in normalised int16, saturated at a face's far edge", "[ui]")
{
    RecordingDevice device;
    Atlas atlas(512, 16);
    UV v[4] = {};
    // Fills the corners with 0x5555 before packing, so that a corner packUV leaves alone can be
    // told from one it wrote.
    const auto pack = [&](const AtlasRegion& region) {
        std::memset(v, 0x55, sizeof(v));
        atlas.packUV(region, reinterpret_cast<uint8_t*>(v), 0, sizeof(UV));
    };

    AtlasRegion region{0, 0, 16, 16, 0};
    region.setMask(AtlasRegion::TYPE_GRAY, 2, 0);
    pack(region);
    // One texel of a 512 face is 65536 / 512 = 128 steps, so 16 texels run from -32767 to -30719.
    // On face 2, v is held, u follows x and w follows y. The corners go top left, bottom left,
    // bottom right, top right.
    CHECK(v[0] == UV{-32767, 32767, -32767, 0});
    CHECK(v[1] == UV{-32767, 32767, -30719, 0});
    CHECK(v[2] == UV{-30719, 32767, -30719, 0});
    CHECK(v[3] == UV{-30719, 32767, -32767, 0});

    // The channel of a one-channel region rides in t.
    region.setMask(AtlasRegion::TYPE_GRAY, 2, 3);
    pack(region);
    // Component 0 gave 0; component 3 gives three quarters of 32767, 24575.25, without its
    // fraction.
    CHECK(v[0].t == 24575);

    // A whole face reaches 32767 at its far edge instead of wrapping to -32768.
    AtlasRegion face{0, 0, 512, 512, 0};
    face.setMask(AtlasRegion::TYPE_GRAY, 2, 0);
    pack(face);
    CHECK(v[2] == UV{32767, 32767, 32767, 0});
    face.setMask(AtlasRegion::TYPE_GRAY, 0, 0);
    pack(face);
    // On face 0, u is held, while v falls with y and w falls with x.
    CHECK(v[0] == UV{32767, 32767, 32767, 0});
    CHECK(v[2] == UV{32767, -32767, -32767, 0});

    // The face of a layer taken by a region, through packFaceLayerUV; an untaken layer writes nothing.
    REQUIRE(atlas.addRegion(1, 1, nullptr, AtlasRegion::TYPE_GRAY, 0) == 0);
    std::memset(v, 0x55, sizeof(v));
    atlas.packFaceLayerUV(0, reinterpret_cast<uint8_t*>(v), 0, sizeof(UV));
    CHECK(v[2] == UV{32767, -32767, -32767, 0});
    std::memset(v, 0x55, sizeof(v));
    atlas.packFaceLayerUV(1, reinterpret_cast<uint8_t*>(v), 0, sizeof(UV));
    CHECK(v[0].u == 0x5555);

    // Face indices past 5 write nothing.
    AtlasRegion bad{0, 0, 4, 4, 0};
    // The mask can hold 7, but a cube has faces 0 to 5, so packUV must check the index itself.
    bad.setMask(AtlasRegion::TYPE_GRAY, 7, 0);
    pack(bad);
    CHECK(v[0].u == 0x5555);
}

TEST_CASE("An atlas rebuilt from saved faces and regions keeps them and takes no more", "[ui]")
{
    RecordingDevice device;
    Atlas source(16, 8);
    const uint8_t bitmap[4] = {10, 20, 30, 40};
    REQUIRE(source.addRegion(2, 2, bitmap, AtlasRegion::TYPE_GRAY, 0) == 0);
    Atlas copy(16, source.getTextureBuffer(), source.getRegionCount(), reinterpret_cast<const uint8_t*>(source.getRegionBuffer()), 8);
    CHECK(copy.getRegionCount() == 1);
    CHECK(copy.getRegion(0).x == source.getRegion(0).x);
    // Equal masks mean equal type, face and component.
    CHECK(copy.getRegion(0).mask == source.getRegion(0).mask);
    CHECK(std::memcmp(copy.getTextureBuffer(), source.getTextureBuffer(), source.getTextureBufferSize()) == 0);
    // One face held data in the source, but the copy counts six as used, which leaves none to
    // open. The refusal below is therefore not for want of room: the table has 7 of its 8 entries
    // free.
    CHECK(copy.getUsedFaces() == 6);
    CHECK(copy.addRegion(1, 1, bitmap, AtlasRegion::TYPE_GRAY, 0) == Atlas::kInvalidRegion);
}
