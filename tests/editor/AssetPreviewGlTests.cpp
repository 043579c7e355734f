// The asset preview in an editor with an OpenGL window under Xvfb: a red material on the
// default cube, the exported picture against a read-back of the view, the export refused by a
// folder in the way, texture images showing one channel or one mip level, and the menu bar's
// channel buttons and "Material" choice. The pictures are kept in the scratch folder
// (preview-*.png) to be looked at.

#include "AssetPreviewTestSupport.h"
#include "EditorViewsTestSupport.h"
#include "TestGl.h"
#include "TestLogCapture.h"

#include "render/Graphics.h"
#include "render/RenderBackend.h"
#include "render/RenderInterfaces.h"

#include <image/image.h>
#include <stb_image.h>

#include <array>
#include <cstring>
#include <filesystem>

using namespace editor_tests;
namespace fs = std::filesystem;

namespace
{
// Start puts the preview window at (900, 300) with a size of 300 x 300, so it reaches to x = 1200
// and y = 600. The screen size given here has to hold all of that, because the texture test reads
// the window's pixels from the back buffer.
std::vector<std::string> GlArguments()
{
    return {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11", "forcedInitialScreenWidth=1280",
            "forcedInitialScreenHeight=720"};
}

/// Starts r; false, reported, when its OpenGL device did not start.
bool StartGl(PreviewRun& r)
{
    // Start runs frames and places the window before the device is asked about. Each test returns
    // as soon as this gives false, ahead of any read-back or texture creation.
    r.Start();
    if (RenderBackend::GetWindow() && gfx::isInitialized())
        return true;
    QX_REPORT_NO_GL_CONTEXT();
    return false;
}

/// RGBA rows, top row first.
struct Picture
{
    int width = 0;
    int height = 0;
    // Four bytes per pixel with no padding between rows. Empty means that nothing was read, and
    // the tests require it to be non-empty before they call At or Save.
    std::vector<uint8_t> pixels;

    // The position is not checked. In a picture 300 wide, At(1, 1) points at byte (300 + 1) * 4 =
    // 1204. The pointer goes stale once pixels is assigned or resized.
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    /// Keeps the picture as a PNG in the scratch folder.
    void Save(const std::string& name) const
    {
        image::writePngFile((fs::path(QX_TEST_SCRATCH_DIR) / "editor" / name).string(), uint32_t(width), uint32_t(height),
                            uint32_t(width) * 4, pixels.data(), image::TextureFormat::RGBA8, false);
    }
};

/// The preview view's output, read back within the next frame (after the preview drew in it).
Picture ReadPreviewOutput(PreviewRun& r, const std::function<void()>& alsoInFrame = {})
{
    Picture picture;
    // UINT32_MAX means that no read has been queued: the callback has not run, the view has no
    // valid render data, or the blit failed. If it still stands after the loop, the caller gets an
    // empty picture.
    uint32_t ready = UINT32_MAX;
    IRenderScheduler* scheduler = RenderInterfaces::GetScheduler();
    REQUIRE(scheduler);
    scheduler->CallRenderDelayed(0, [&] {
        const Render::RenderData& data = r.preview().gv.renderData;
        if (!data.IsValid())
            return;
        picture.width = data.gBuffer.size.x;
        picture.height = data.gBuffer.size.y;
        // The buffer needs its full size before the read is queued, since the pixels arrive in it
        // some frames later. It must not be resized or moved until then.
        picture.pixels.assign(size_t(picture.width) * size_t(picture.height) * 4, 0xEE);
        // The view's output is copied into a texture made with the read-back flag, and the read is
        // made from that copy. RGBA8 matches the four bytes per pixel that Picture counts on.
        const gfx::TextureHandle target = gfx::createTexture2D(uint16_t(picture.width), uint16_t(picture.height), false, 1,
                                                               gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_RT | gfx::GFX_TEXTURE_READ_BACK);
        if (Graphics::Blit(r.defaults().simpleBlitMat, data.outputTexture, target, data.gBuffer.size))
            ready = gfx::readTexture(target, picture.pixels.data());
        // Reached whether or not the blit worked, so the temporary texture is released on both
        // paths.
        gfx::destroy(target);
        // Runs after this function's own read is queued, in the same callback, which lets a caller
        // take a second picture of the same frame. It is skipped when the view has no valid render
        // data.
        if (alsoInFrame)
            alsoInFrame();
    });
    // readTexture gives the number of the frame that delivers the pixels, and the wait ends once a
    // later frame has been rendered: with ready at 12, the last rendered frame must be 13. The
    // limit of ten frames keeps a callback that never comes from hanging the test.
    for (int i = 0; i < 10 && (ready == UINT32_MAX || Render::Get()->GetLastRenderedFrameNum() <= ready); ++i)
        r.run.Frame();
    if (ready == UINT32_MAX)
        return {};
    if (gfx::getCaps()->originBottomLeft)
    {
        // With the origin at the bottom left, the first row read is the lowest one. The copy
        // reverses the rows, so at height 300 row 0 comes from row 299. The export test compares
        // byte by byte and needs both pictures in the same row order.
        std::vector<uint8_t> rows(picture.pixels.size());
        const size_t stride = size_t(picture.width) * 4;
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(&rows[size_t(y) * stride], &picture.pixels[size_t(picture.height - 1 - y) * stride], stride);
        picture.pixels = std::move(rows);
    }
    return picture;
}

/// The back buffer as a picture (kept as name.png).
Picture BackBuffer(PreviewRun& r, const std::string& name)
{
    Picture picture;
    // The texture test indexes this picture with ImGui screen coordinates, which holds only while
    // one ImGui unit is one back-buffer pixel.
    picture.pixels = Screenshot(r.run, name, picture.width, picture.height);
    return picture;
}

/// A texture of a 4 x 4 level 0 and mips, each level filled with its colour.
std::shared_ptr<Texture> MakeFilledTexture(int side, const std::vector<std::array<uint8_t, 4>>& levels)
{
    auto texture = std::make_shared<Texture>();
    texture->size = qx::Vector2Int(side, side);
    texture->mipCount = int(levels.size());
    texture->handle = gfx::createTexture2D(uint16_t(side), uint16_t(side), levels.size() > 1, 1, gfx::TextureFormat::RGBA8,
                                           gfx::GFX_SAMPLER_POINT);
    for (size_t level = 0; level < levels.size(); ++level)
    {
        // Each level halves the side and stops at 1: a side of 64 with four levels gives 64, 32,
        // 16 and 8.
        const int size = std::max(side >> level, 1);
        std::vector<uint8_t> texels(size_t(size) * size_t(size) * 4);
        for (size_t i = 0; i < texels.size(); i += 4)
            std::memcpy(&texels[i], levels[level].data(), 4);
        // The upload gets its own copy of the texels, because the vector is destroyed at the end
        // of this pass of the loop.
        gfx::updateTexture2D(texture->handle, 0, uint8_t(level), 0, 0, uint16_t(size), uint16_t(size),
                             gfx::copy(texels.data(), uint32_t(texels.size())));
    }
    return texture;
}

/// A copy of the default material that glows in colour: the built-in preview scene has no light.
std::shared_ptr<Material> GlowingMaterial(PreviewRun& r, const Color& color)
{
    // The default material is shared with the rest of the editor, so the colours are set on an
    // instance of it.
    const std::shared_ptr<Material> material = Object::Instantiate<Material>(r.defaults().defaultMaterial);
    REQUIRE(material);
    material->SetColor("uparam_albedoTint", color);
    material->SetColor("uparam_emissiveColor", color);
    return material;
}

// Compares red, green and blue and ignores alpha, so three bytes behind each pointer are enough.
// The tolerance is inclusive: with 3, the values 200 and 203 are near, 200 and 204 are not.
bool Near(const uint8_t* a, const uint8_t* b, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > tolerance)
            return false;
    return true;
}
} // namespace

TEST_CASE("Asset preview under GL: a red material on the default cube, the clear colour around it", "[editor][gl]")
{
    PreviewRun r("preview-gl-red", false, GlArguments());
    if (!StartGl(r))
        return;
    r.Show(GlowingMaterial(r, Color(1.0f, 0.0f, 0.0f, 1.0f)));
    r.run.Frame();
    REQUIRE(r.preview().previewGameObject);
    const Picture picture = ReadPreviewOutput(r);
    REQUIRE_FALSE(picture.pixels.empty());
    picture.Save("preview-gl-red");
    const qx::Vector2Int size = r.preview().gv.renderData.gBuffer.size;
    CHECK(picture.width == size.x);
    CHECK(picture.height == size.y);

    const uint8_t* middle = picture.At(picture.width / 2, picture.height / 2);
    INFO("middle " << int(middle[0]) << "," << int(middle[1]) << "," << int(middle[2]));
    // Shading may darken the cube, so the test asks for a clearly red pixel and not for an exact
    // value: with red at 200, green and blue must each stay below 50.
    CHECK(middle[0] > 100);
    CHECK(middle[1] < middle[0] / 4);
    CHECK(middle[2] < middle[0] / 4);
    const Color clear = Camera::GetMain(r.preview().previewScene)->clearColor;
    // Adding 0.5 rounds to the nearest byte where the cast alone would cut off: 0.5 becomes 128,
    // not 127. The corners must then show the clear colour within 3 steps per channel.
    const uint8_t expected[3] = {uint8_t(clear.r * 255.0f + 0.5f), uint8_t(clear.g * 255.0f + 0.5f), uint8_t(clear.b * 255.0f + 0.5f)};
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{picture.width - 2, 1}, std::pair{1, picture.height - 2},
                               std::pair{picture.width - 2, picture.height - 2}})
    {
        INFO("corner " << x << "," << y << ": " << int(picture.At(x, y)[0]) << "," << int(picture.At(x, y)[1]) << ","
                       << int(picture.At(x, y)[2]));
        CHECK(Near(picture.At(x, y), expected, 3));
    }
}

TEST_CASE("Asset preview under GL: the export is the view's picture; a folder in its way is left alone", "[editor][gl]")
{
    PreviewRun r("preview-gl-export", false, GlArguments());
    if (!StartGl(r))
        return;
    const fs::path file = r.run.folder.Path() / "export.png";
    r.Show(GlowingMaterial(r, Color(0.2f, 0.6f, 1.0f, 1.0f)));
    r.run.Frame();
    // Capturing starts after the editor is up and the material is shown, so messages from startup
    // do not count against the export.
    qxtest::LogCapture log;
    // The export and the comparison read-back are made in the same frame.
    const Picture readBack = ReadPreviewOutput(r, [&r] { r.preview().ExportAsPng(); });
    REQUIRE_FALSE(readBack.pixels.empty());
    // The file may appear later than the read-back finishes, so up to eight more frames are
    // allowed for it.
    for (int i = 0; i < 8 && !fs::exists(file); ++i)
        r.run.Frame();
    REQUIRE(fs::exists(file));
    CHECK(log.CountAtLeast(LogLevel::Error) == 0);
    Picture exported;
    int channels = 0;
    // The last argument makes stb_image deliver four channels whatever the file holds, so the
    // buffer has the same layout as the read-back. The channels variable only receives the file's
    // own count.
    stbi_uc* data = stbi_load(file.string().c_str(), &exported.width, &exported.height, &channels, 4);
    REQUIRE(data);
    exported.pixels.assign(data, data + size_t(exported.width) * size_t(exported.height) * 4);
    stbi_image_free(data);
    readBack.Save("preview-gl-export-readback");
    exported.Save("preview-gl-export");
    CHECK(exported.width == r.preview().gv.renderData.gBuffer.size.x);
    CHECK(exported.height == r.preview().gv.renderData.gBuffer.size.y);
    // The loop below uses one index for both pictures, which means the same pixel only when the
    // sizes are equal.
    REQUIRE(exported.width == readBack.width);
    REQUIRE(exported.height == readBack.height);
    int worst = 0;
    int lit = 0;
    for (size_t i = 0; i < exported.pixels.size(); ++i)
    {
        if (i % 4 == 3)
            continue;
        worst = std::max(worst, std::abs(int(exported.pixels[i]) - int(readBack.pixels[i])));
        // Counts colour bytes, not pixels: a bright pixel can add three, so 334 such pixels are
        // enough to pass 1000.
        lit += exported.pixels[i] > 40 ? 1 : 0;
    }
    CHECK(worst <= 1);
    // Something was drawn: the cube.
    CHECK(lit > 1000);

    // A folder of that name: one error line, and the folder as it was.
    fs::remove(file);
    // The exported file has to be removed first, as a folder cannot be created under a name that a
    // file still holds.
    fs::create_directories(file);
    r.run.folder.WriteFile("export.png/keep.txt", "kept");
    log.Clear();
    // The picture is not needed here; the call is made for its hook, which starts the export at
    // the same point of a frame as before.
    ReadPreviewOutput(r, [&r] { r.preview().ExportAsPng(); });
    for (int i = 0; i < 4; ++i)
        r.run.Frame();
    // The two counts work together: the first finds the expected message once, the second rules
    // out any further error beside it.
    CHECK(log.Count(LogLevel::Error, "cannot write 'export.png'") == 1);
    CHECK(log.CountAtLeast(LogLevel::Error) == 1);
    CHECK(fs::is_directory(file));
    CHECK(r.run.folder.ReadFile("export.png/keep.txt") == "kept");
}

TEST_CASE("Asset preview under GL: a texture image shows only the chosen channels, and the chosen mip level", "[editor][gl]")
{
    PreviewRun r("preview-gl-texture", false, GlArguments());
    if (!StartGl(r))
        return;
    AssetPreviewSystem& preview = r.preview();
    ImGui::SetWindowSize("AssetPreview", ImVec2(300.0f, 300.0f));

    // Catch2 runs the test case from its start for each section, so the channels switched off in
    // this one do not carry over to the mip section.
    SECTION("red alone")
    {
        const std::shared_ptr<Texture> texture = MakeFilledTexture(4, {{200, 100, 50, 255}});
        // Shows the texture, finds its image in the window's draw commands and reads the back
        // buffer there. The colour returned is that of the pixel three in from the top left
        // corner; the scan shows that the rest of the image, its centre included, matches it
        // within 1.
        const auto shownCentre = [&](const std::string& name) -> std::array<int, 3> {
            r.Show(texture);
            r.run.Frame();
            const std::optional<ImRect> rect = ImageRectOf(preview.MakeTextureImageId(*texture, 0));
            REQUIRE(rect);
            // An empty scan would count no differing pixels and pass. More than 20 pixels of width
            // leaves columns to compare after three are cut from each side.
            REQUIRE(rect->GetWidth() > 20.0f);
            const Picture shot = BackBuffer(r, name);
            REQUIRE_FALSE(shot.pixels.empty());
            // Every pixel well inside the image shows the same colour.
            const int x0 = int(rect->Min.x) + 3, x1 = int(rect->Max.x) - 3, y0 = int(rect->Min.y) + 3, y1 = int(rect->Max.y) - 3;
            const uint8_t* first = shot.At(x0, y0);
            int differing = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    differing += Near(shot.At(x, y), first, 1) ? 0 : 1;
            CHECK(differing == 0);
            return {first[0], first[1], first[2]};
        };
        const std::array<int, 3> full = shownCentre("preview-gl-texture-full");
        INFO("full " << full[0] << "," << full[1] << "," << full[2]);
        // The limits lie well below the 200, 100 and 50 written to the texture. The measured
        // colour, not the written one, is the reference for the red-only picture later.
        CHECK(full[0] > 150);
        CHECK(full[1] > 50);
        CHECK(full[2] > 20);
        // The menu bar's channel buttons switch green, blue and alpha off.
        CHECK(RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
            for (const char* channel : {"G", "B", "A"})
                ctx.ItemClick(std::string("AssetPreview/##menubar/") + channel);
        }) == qx::uitest::TestStatus::Success);
        CHECK(preview.showWithRed);
        CHECK_FALSE(preview.showWithGreen);
        CHECK_FALSE(preview.showWithBlue);
        CHECK_FALSE(preview.showWithAlpha);
        CHECK(preview.GetTextureImageFlags() == 0x22);
        const std::array<int, 3> redOnly = shownCentre("preview-gl-texture-red");
        INFO("red only " << redOnly[0] << "," << redOnly[1] << "," << redOnly[2]);
        CHECK(std::abs(redOnly[0] - full[0]) <= 1);
        CHECK(redOnly[1] == 0);
        CHECK(redOnly[2] == 0);
    }

    SECTION("mip 1")
    {
        // Each level has a colour of its own, so the pixel at the centre tells which level was
        // drawn: green is level 1.
        const std::vector<std::array<uint8_t, 4>> levels = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
        const std::shared_ptr<Texture> texture = MakeFilledTexture(64, levels);
        preview.textureMipLevel = 1;
        r.Show(texture);
        r.run.Frame();
        // Selecting the texture must leave a level that it has as it was set.
        CHECK(preview.textureMipLevel == 1);
        const std::optional<ImRect> rect = ImageRectOf(preview.MakeTextureImageId(*texture, 1));
        REQUIRE(rect);
        // The image is drawn at the size of the chosen level: 64 halved once is 32, which fits the
        // 300 wide window.
        CHECK(rect->GetWidth() == 32.0f);
        const Picture shot = BackBuffer(r, "preview-gl-texture-mip1");
        REQUIRE_FALSE(shot.pixels.empty());
        const uint8_t* centre = shot.At(int(rect->GetCenter().x), int(rect->GetCenter().y));
        INFO("centre " << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]));
        const uint8_t green[3] = {0, 255, 0};
        CHECK(Near(centre, green, 2));
    }
}

TEST_CASE("Asset preview under GL: the Material choice of a mesh preview", "[editor][gl]")
{
    PreviewRun r("preview-gl-material-choice", false, GlArguments());
    if (!StartGl(r))
        return;
    AssetPreviewSystem& preview = r.preview();
    const std::shared_ptr<Material> chosen = r.run.database().Load<Material>("engine/materials/simpleBlit.asset");
    REQUIRE(chosen);
    // Set before the mesh is selected, so that its preview starts with two materials to choose
    // from. The order matters: the default comes first and is expected as the starting choice, and
    // the other has index 1 in the menu.
    preview.settings->previewMaterials = {r.defaults().defaultMaterial, chosen};
    // Wide enough for the lock, both check boxes and the choice.
    ImGui::SetWindowPos("AssetPreview", ImVec2(300.0f, 200.0f));
    ImGui::SetWindowSize("AssetPreview", ImVec2(700.0f, 300.0f));
    r.Show(r.defaults().unitSphere);
    r.run.Frame();
    CHECK(preview.showMaterialSelector);
    CHECK(preview.meshPreviewMaterial == r.defaults().defaultMaterial);
    // ImGui opens a combo's list as a window of its own, named ##Combo_00 at the first level, so
    // the path does not begin with AssetPreview. The $$1 part is the integer id 1, the index of
    // the chosen material in the list.
    const std::string entry = "##Combo_00/$$1/" + Object::GetDbgName(chosen);
    CHECK(RunUiTest(r.run, [entry](qx::uitest::TestContext& ctx) {
        ctx.ItemClick("AssetPreview/##menubar/Material");
        ctx.ItemClick(entry);
    }) == qx::uitest::TestStatus::Success);
    CHECK(preview.meshPreviewMaterial == chosen);
    r.run.Frame();
    // The mesh is drawn with a copy of the chosen material from then on.
    REQUIRE(preview.previewGameObject);
    const std::shared_ptr<MeshRenderer> renderer = preview.previewGameObject->GetComponent<MeshRenderer>();
    REQUIRE(renderer);
    // The choice itself is the very object from the list, but the renderer must hold another one
    // with the same shader, so that changes to the drawn material do not reach the chosen asset.
    CHECK(renderer->material != chosen);
    CHECK(renderer->material->shader == chosen->shader);
    // The settings' list is the choice; the settings asset is not changed by choosing.
    CHECK(preview.settings->previewMaterials.size() == 2);
}
