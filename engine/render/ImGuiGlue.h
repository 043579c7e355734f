#pragma once
// ImGuiGlue: the Dear ImGui context of one engine run and its frame. Every main-loop
// iteration whose frame is shown (see below) begins an ImGui frame and ends it, so editor and
// debug windows can be built in any update; code that builds windows checks IsInFrame. Without
// a render device the context is headless: a display size, a font atlas built by the first
// frame begun (a device's atlas replaces it before then, so only one is rasterised) and no
// platform or render backend; the frame's draw data is produced and not drawn. Once the device
// runs, imguiCreate gives the glue its device side (the three fonts, the sampler and LOD
// uniforms; the atlas is rasterised and uploaded as a texture when a frame or GetFontTexture
// first needs it) and the end of every frame draws the draw data on view 255 with the program
// given by imguiCreate or imguiSetProgram; without a program nothing is drawn.
//
// Texture ids of ImGui::Image and of the draw commands pack a device texture: the handle's
// index in bits 0-15, the alpha-blend flag in bit 16, the device-texture flag in bit 22 and
// the mip level to show in bits 24-31 (MakeTextureId). Every made id carries the
// device-texture flag, so the texture of index 0 is an id like any other: only the null id
// stands for the font atlas, drawn with alpha blending. Bits 17-21 choose the channels an
// image writes: with bit 21 set, bits 17, 18, 19 and 20 become the colour write mask (red,
// green, blue, alpha), so an image drawn over a black one shows only its chosen channels
// (MakeTextureIdWithFlags).
//
// A frame is shown when someone looks at it: the SDL platform binding runs (there is a window),
// a device other than Noop draws it (or the Recording device records it), the frame hooks read it (a UI test runs), or a caller
// asked for headless frames to count as shown (tests that inspect the editor's windows without
// the test layer). Otherwise nothing sees the frame, so BeginFrame does not begin it: no window
// is built, and the keyboard and mouse are not held by ImGui (its capture flags read false).
//
// The default font carries Font Awesome's icons (U+F000-U+F2E0, package fonts-font-awesome),
// in the headless atlas too; without the file the glue warns once and HasIconFont is false,
// and callers show text instead.

#include <gfx/gfx.h>

#include <cstdint>

struct ImDrawData;
struct ImFont;
struct ImFontAtlas;

namespace ImGuiGlue
{
/// The view the ImGui overlay draws on.
constexpr gfx::ViewId kViewId = 255;
/// Bit of a texture id that turns alpha blending on.
constexpr uint32_t kTextureIdAlphaBlend = 0x1u << 16;
/// Bit of a texture id that marks it as made for a device texture (flag 0x40 of the flag byte).
constexpr uint32_t kTextureIdDeviceTexture = 0x40u << 16;
/// Bit of a texture id that makes its channel bits the colour write mask (flag 0x20).
constexpr uint32_t kTextureIdChannelMask = 0x20u << 16;
/// The channel bits of a texture id: red, green, blue, alpha (flags 0x02, 0x04, 0x08, 0x10).
constexpr uint32_t kTextureIdWriteR = 0x02u << 16;
constexpr uint32_t kTextureIdWriteG = 0x04u << 16;
constexpr uint32_t kTextureIdWriteB = 0x08u << 16;
constexpr uint32_t kTextureIdWriteA = 0x10u << 16;

/// The first and last code point of the icons merged into the default font.
constexpr uint16_t kIconFirst = 0xF000;
constexpr uint16_t kIconLast = 0xF2E0;

/// Creates the context (display size 1 x 1, the default font and icons added, no ini file); the
/// atlas is built by the first frame begun, with imguiCreate's fonts when it ran first. True.
bool Create();
/// Destroys the context (and the device side, when it exists); nothing when there is none.
void Destroy();
/// True while a context exists.
bool IsCreated();
/// True between BeginFrame and EndFrame.
bool IsInFrame();
/// Begins a frame of the given size in pixels, deltaTime seconds after the previous one, when
/// it is shown (IsFrameShown); an unseen frame is not begun. With the SDL platform binding
/// running, SDL's mouse and window state come first.
void BeginFrame(int width, int height, float deltaTime);
/// A function called at a point of every frame with its user pointer.
using FrameHook = void (*)(void* user);
/// Whether the hooks read the frame now (a UI test is queued or running).
using FrameReading = bool (*)(void* user);
/// Installs the hooks (null removes them): before runs inside BeginFrame after the platform
/// binding's frame start and before ImGui::NewFrame (simulated input goes into io there), after
/// runs at the end of EndFrame. reading tells IsFrameShown whether they read the frame; without
/// it, installed hooks read every frame.
void SetFrameHooks(FrameHook before, FrameHook after, void* user, FrameReading reading = nullptr);

/// True when the frame is seen: a window, a drawing or recording device, reading frame hooks, or
/// SetHeadlessFramesShown(true).
bool IsFrameShown();
/// Makes frames without a window or hook count as shown (true) or not (false, the default);
/// the setting lasts until the context is destroyed.
void SetHeadlessFramesShown(bool shown);

/// The display size of a frame without a window: the configuration keys
/// "forcedInitialScreenWidth" and "forcedInitialScreenHeight", else 1280 x 720.
void GetHeadlessDisplaySize(int& outWidth, int& outHeight);
/// Ends the frame, produces its draw data and, with a device side and a program, draws it on
/// view 255.
void EndFrame();

/// The device side on the running device: the fonts (ImGui's own, DejaVu Sans Mono and
/// DejaVu Sans at fontSize; a missing file falls back to ImGui's own with a warning, and the
/// third becomes the default font), the atlas texture, the uniforms "s_tex" and
/// "u_imageLodEnabled", and program (may be invalid). Creates the context when there is none.
/// False when no device runs. fontFolder (ending in '/') replaces the package's font folder,
/// iconFontPath the package's icon font.
bool imguiCreate(float fontSize, gfx::ProgramHandle program, const char* fontFolder = nullptr, const char* iconFontPath = nullptr);
/// The program the overlay is drawn with; invalid draws nothing. The caller keeps ownership.
void imguiSetProgram(gfx::ProgramHandle program);
/// Releases the device side; the context stays.
void imguiDestroy();
/// Merges the icons of the TrueType file at path into atlas's last font; false, adding
/// nothing, when the atlas has no font or the file is missing.
bool MergeIconFont(ImFontAtlas& atlas, float fontSize, const char* path);
/// True while the context's default font has the icons.
bool HasIconFont();
/// True while the device side exists.
bool HasDeviceSide();
/// The font atlas texture, rasterised and uploaded on first use; invalid without a device side.
gfx::TextureHandle GetFontTexture();
/// DejaVu Sans Mono of the device side; without one ImGui's own font; null without a context.
ImFont* GetMonoFont();

/// Submits draw data on view 255 (what EndFrame does with the frame's data).
void RenderDrawData(const ImDrawData* drawData);

/// The packed texture id of a device texture (see above).
constexpr uint32_t MakeTextureId(gfx::TextureHandle texture, bool alphaBlend, uint8_t mip)
{
    return uint32_t(texture.idx) | kTextureIdDeviceTexture | (alphaBlend ? kTextureIdAlphaBlend : 0u) | (uint32_t(mip) << 24);
}
/// The packed texture id of a device texture with a whole flag byte (alpha blend 0x01, the
/// channel bits and 0x20; the device-texture flag is added).
constexpr uint32_t MakeTextureIdWithFlags(gfx::TextureHandle texture, uint8_t flags, uint8_t mip)
{
    return uint32_t(texture.idx) | kTextureIdDeviceTexture | (uint32_t(flags) << 16) | (uint32_t(mip) << 24);
}
/// The device state bits of the colour write mask for a texture id: all channels unless the
/// id carries the channel-mask flag.
constexpr uint64_t TextureIdWriteMask(uint32_t id)
{
    if (!(id & kTextureIdChannelMask))
        return gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A;
    return ((id & kTextureIdWriteR) ? gfx::GFX_STATE_WRITE_R : 0u) | ((id & kTextureIdWriteG) ? gfx::GFX_STATE_WRITE_G : 0u) |
           ((id & kTextureIdWriteB) ? gfx::GFX_STATE_WRITE_B : 0u) | ((id & kTextureIdWriteA) ? gfx::GFX_STATE_WRITE_A : 0u);
}
} // namespace ImGuiGlue
