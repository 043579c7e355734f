// Writing baked images: a DDS the image layer reads back, written beside the target and moved
// over it, so that a failure leaves the old file as it was.

#include "lighting/bake/SceneEnvironmentRenderer.h"
#include "assets/AssetTestSupport.h"
#include "TestFiles.h"
#include "TestLogCapture.h"

#include <catch2/catch.hpp>
#include <image/image.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Owns one allocated image and frees it in the destructor, so the image is also released when a
// failed REQUIRE leaves the test early. Catch2 runs the test body once per section, so each
// section gets an image of its own.
struct ImageOwner
{
    image::ImageContainer* image = nullptr;
    ~ImageOwner() { image::imageFree(image); }
};

/// A 2 × 3 RGBA32F image whose texel i holds (i, i / 2, 1 - i, 1).
ImageOwner MakeImage()
{
    std::vector<float> texels;
    // Texel 5 becomes (5, 2.5, -4, 1). Values above one and below zero would show up a writer that
    // clamps colours.
    for (int i = 0; i < 6; ++i)
        texels.insert(texels.end(), {float(i), float(i) * 0.5f, 1.0f - float(i), 1.0f});
    ImageOwner owner;
    owner.image = image::imageAlloc(image::getDefaultAllocator(), image::TextureFormat::RGBA32F, 2, 3, 1, 1, false, false, texels.data());
    return owner;
}
} // namespace

TEST_CASE("SaveImage writes a DDS the image layer reads and keeps old files on failure", "[lighting]")
{
    assets_test::ScratchWorkspace workspace("lighting-save-image");
    const ImageOwner img = MakeImage();
    REQUIRE(img.image);

    SECTION("a written image reads back texel for texel")
    {
        qxtest::LogCapture log;
        CHECK(SaveImage(img.image, "probe.dds"));
        CHECK(log.CountAtLeast(LogLevel::Error) == 0);
        // The bytes go to a ".writing" file first; after a success it must be gone, leaving just
        // the target.
        CHECK_FALSE(fs::exists("probe.dds.writing"));
        const std::string bytes = qxtest::ReadText("probe.dds");
        // rfind with position 0 is a prefix test. The parser is handed the bytes only once the
        // file is known to begin with the DDS magic.
        REQUIRE(bytes.rfind("DDS ", 0) == 0);
        image::ImageContainer* read = image::imageParse(image::getDefaultAllocator(), bytes.data(), uint32_t(bytes.size()));
        REQUIRE(read);
        CHECK(read->width == 2);
        CHECK(read->height == 3);
        CHECK(read->format == image::TextureFormat::RGBA32F);
        CHECK_FALSE(read->cubeMap);
        REQUIRE(read->size >= 6 * 16);
        // Six texels of four 32-bit floats are 6 · 16 = 96 bytes. The comparison is bit for bit,
        // with no tolerance, since nothing on the way may convert the floats.
        CHECK(std::memcmp(static_cast<const uint8_t*>(read->data) + read->offset, img.image->data, 6 * 16) == 0);
        image::imageFree(read);
    }
    SECTION("no image")
    {
        qxtest::LogCapture log;
        CHECK_FALSE(SaveImage(nullptr, "none.dds"));
        CHECK(log.CountExact("no image provided to SaveImage") == 1);
        CHECK_FALSE(fs::exists("none.dds"));
    }
    SECTION("a missing folder and a read-only target")
    {
        qxtest::WriteText("old.dds", "old bytes");
        // Without a write bit the target must refuse the replacement.
        fs::permissions("old.dds", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        struct Row
        {
            const char* path;
            // Null means that the target did not exist before the call and must not exist after
            // it.
            const char* oldBytes;
        };
        for (const Row& row : {Row{"missing/folder/probe.dds", nullptr}, Row{"old.dds", "old bytes"}})
        {
            CAPTURE(row.path);
            qxtest::LogCapture log;
            CHECK_FALSE(SaveImage(img.image, row.path));
            CHECK(log.Count(LogLevel::Error, row.path) == 1);
            // Together with the count above: one error that names the path, and no second one from
            // a lower step.
            CHECK(log.Count(LogLevel::Error) == 1);
            if (row.oldBytes)
                CHECK(qxtest::ReadText(row.path) == row.oldBytes);
            else
                CHECK_FALSE(fs::exists(row.path));
            CHECK_FALSE(fs::exists(std::string(row.path) + ".writing"));
        }
        // Some platforms refuse to delete a read-only file, so write access is given back before
        // the scratch folder goes.
        fs::permissions("old.dds", fs::perms::owner_all);
    }
}
