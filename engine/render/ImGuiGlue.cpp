// The Dear ImGui context and frame, and the device side that draws the frame on view 255.

#include "render/ImGuiGlue.h"

#include "core/Logging.h"
#include "serialization/Config.h"

#include <SDL_scancode.h>
#include <algorithm>
#include <cstring>
#include <backends/imgui_impl_sdl.h>
#include <cstdio>
#include <imgui.h>
#include <string>
#include <utility>

namespace
{
ImGuiContext* g_context = nullptr;
bool g_inFrame = false;

// The frame hooks of the UI test layer; they die with the context.
struct FrameHooks
{
    ImGuiGlue::FrameHook before = nullptr;
    ImGuiGlue::FrameHook after = nullptr;
    void* user = nullptr;
    ImGuiGlue::FrameReading reading = nullptr;
};
FrameHooks g_hooks;
// Frames without a window or hook count as shown; dies with the context.
bool g_headlessFramesShown = false;

// The folder of the fonts-dejavu-core package.
constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";
// The icon font of the fonts-font-awesome package.
constexpr const char* kIconFontPath = "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.ttf";
// The icons merged into the default font; ImGui keeps the pointer until the atlas is built.
constexpr ImWchar kIconRanges[] = {ImGuiGlue::kIconFirst, ImGuiGlue::kIconLast, 0};

// The default font of the atlas has the icons; a missing icon font is reported once per context.
bool g_hasIconFont = false;
bool g_iconFontWarned = false;

// The device side, alive between imguiCreate and imguiDestroy.
struct DeviceSide
{
    bool created = false;
    gfx::VertexLayout layout;
    gfx::TextureHandle fontTexture;
    gfx::UniformHandle sampler;
    gfx::UniformHandle imageLod;
    gfx::ProgramHandle program;
};
DeviceSide g_device;

// The font size, folder and icon font the context's atlas was last built with by imguiCreate; a
// size of 0 when the atlas holds only what Create put there. A second imguiCreate with the same
// three keeps the atlas instead of rasterising every glyph again.
float g_atlasFontSize = 0.0f;
std::string g_atlasFontFolder;
std::string g_atlasIconFont;

bool FileExists(const std::string& path)
{
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        std::fclose(file);
        return true;
    }
    return false;
}

// Adds a TrueType font of the folder, or ImGui's own font with a warning when the file is missing.
void AddFont(ImFontAtlas& atlas, const std::string& folder, const char* fileName, float fontSize)
{
    const std::string path = folder + fileName;
    if (FileExists(path) && atlas.AddFontFromFileTTF(path.c_str(), fontSize))
        return;
    LOG_WARNING("ImGui font '%s' not found, using ImGui's own font instead", path.c_str());
    ImFontConfig config;
    config.SizePixels = fontSize;
    atlas.AddFontDefault(&config);
}

// Rasterises the context's atlas when it is not built yet and, with a device side, uploads it
// as the font texture once; the atlas of a device side is built on first use, not by
// imguiCreate, so a run whose frames nobody sees never pays for it.
void EnsureFontTexture()
{
    if (!g_context || !g_device.created || gfx::isValid(g_device.fontTexture) || !gfx::isInitialized())
        return;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    if (!pixels || width <= 0 || height <= 0)
        return;
    g_device.fontTexture = gfx::createTexture2D(uint16_t(width), uint16_t(height), false, 1, gfx::TextureFormat::RGBA8, 0,
                                                gfx::copy(pixels, uint32_t(width) * uint32_t(height) * 4));
    gfx::setName(g_device.fontTexture, "ImGui font atlas");
}

// Merges the icon font at path into the atlas's last font, warning once when it is missing.
void MergeIcons(ImFontAtlas& atlas, float fontSize, const char* path)
{
    g_hasIconFont = ImGuiGlue::MergeIconFont(atlas, fontSize, path);
    if (!g_hasIconFont && !g_iconFontWarned)
    {
        LOG_WARNING("Icon font '%s' not found (package fonts-font-awesome): the toolbar shows text instead", path);
        g_iconFontWarned = true;
    }
}
} // namespace

namespace ImGuiGlue
{
bool Create()
{
    if (g_context)
        return true;
    IMGUI_CHECKVERSION();
    g_context = ImGui::CreateContext();
    ImGui::SetCurrentContext(g_context);
    ImGuiIO& io = ImGui::GetIO();
    // Layout files belong to the editor, which names its own.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1.0f, 1.0f);
    // Keys are SDL scancodes, as the SDL platform backend reports them; keyboard navigation
    // needs the map even before a backend exists.
    const std::pair<ImGuiKey, SDL_Scancode> keys[] = {
        {ImGuiKey_Tab, SDL_SCANCODE_TAB},         {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
        {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
        {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
        {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
        {ImGuiKey_End, SDL_SCANCODE_END},         {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
        {ImGuiKey_Delete, SDL_SCANCODE_DELETE},   {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
        {ImGuiKey_Space, SDL_SCANCODE_SPACE},     {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
        {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},   {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
        {ImGuiKey_A, SDL_SCANCODE_A},             {ImGuiKey_C, SDL_SCANCODE_C},
        {ImGuiKey_V, SDL_SCANCODE_V},             {ImGuiKey_X, SDL_SCANCODE_X},
        {ImGuiKey_Y, SDL_SCANCODE_Y},             {ImGuiKey_Z, SDL_SCANCODE_Z},
    };
    for (const auto& [key, scancode] : keys)
        io.KeyMap[key] = scancode;
    // The atlas is rasterised by the first frame begun: a device's imguiCreate replaces its
    // fonts before then, and a run that never begins a frame never pays for it.
    io.Fonts->AddFontDefault();
    MergeIcons(*io.Fonts, 13.0f, kIconFontPath);
    g_inFrame = false;
    return true;
}

void Destroy()
{
    if (!g_context)
        return;
    imguiDestroy();
    if (g_inFrame)
        ImGui::EndFrame();
    ImGui::DestroyContext(g_context);
    g_context = nullptr;
    g_atlasFontSize = 0.0f;
    g_atlasFontFolder.clear();
    g_atlasIconFont.clear();
    g_hasIconFont = false;
    g_iconFontWarned = false;
    g_inFrame = false;
    g_hooks = {};
    g_headlessFramesShown = false;
}

bool IsCreated()
{
    return g_context != nullptr;
}

bool IsInFrame()
{
    return g_inFrame;
}

void BeginFrame(int width, int height, float deltaTime)
{
    if (!g_context || g_inFrame)
        return;
    ImGuiIO& io = ImGui::GetIO();
    if (!IsFrameShown())
    {
        // Nobody would see the frame, so it is not begun: no window is built and the atlas is
        // not rasterised for it. No widget holds the keyboard or mouse across unseen frames.
        io.WantCaptureKeyboard = false;
        io.WantCaptureMouse = false;
        io.WantTextInput = false;
        return;
    }
    if (io.BackendPlatformUserData)
    {
        // The SDL binding sets the display size in points, the frame buffer scale, the mouse.
        ImGui_ImplSDL2_NewFrame();
    }
    else
    {
        io.DisplaySize = ImVec2(static_cast<float>(std::max(width, 0)), static_cast<float>(std::max(height, 0)));
        io.MousePos = ImVec2(0.0f, 0.0f);
    }
    // ImGui rejects a frame that took no time.
    io.DeltaTime = std::max(deltaTime, 1.0e-6f);
    if (!io.Fonts->IsBuilt())
    {
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    EnsureFontTexture();
    if (g_hooks.before)
        g_hooks.before(g_hooks.user);
    ImGui::NewFrame();
    g_inFrame = true;
}

bool IsFrameShown()
{
    if (!g_context)
        return false;
    if (g_headlessFramesShown)
        return true;
    if ((g_hooks.before || g_hooks.after) && (!g_hooks.reading || g_hooks.reading(g_hooks.user)))
        return true;
    // A drawing device shows the frame; the Recording device keeps it for whoever reads it.
    if (g_device.created && (gfx::getRendererType() != gfx::RendererType::Noop || gfx::getRecordedFrame()))
        return true;
    return ImGui::GetCurrentContext() && ImGui::GetIO().BackendPlatformUserData != nullptr;
}

void SetHeadlessFramesShown(bool shown)
{
    g_headlessFramesShown = shown;
}

void GetHeadlessDisplaySize(int& outWidth, int& outHeight)
{
    outWidth = CfgGet<int>("forcedInitialScreenWidth", 1280);
    outHeight = CfgGet<int>("forcedInitialScreenHeight", 720);
    if (outWidth <= 0 || outHeight <= 0)
    {
        outWidth = 1280;
        outHeight = 720;
    }
}

void EndFrame()
{
    if (!g_context || !g_inFrame)
        return;
    ImGui::Render();
    g_inFrame = false;
    if (g_device.created && gfx::isValid(g_device.program))
        RenderDrawData(ImGui::GetDrawData());
    if (g_hooks.after)
        g_hooks.after(g_hooks.user);
}

void SetFrameHooks(FrameHook before, FrameHook after, void* user, FrameReading reading)
{
    g_hooks = {before, after, user, reading};
}

bool imguiCreate(float fontSize, gfx::ProgramHandle program, const char* fontFolder, const char* iconFontPath)
{
    if (!gfx::isInitialized())
    {
        LOG_ERROR("imguiCreate: no render device runs");
        return false;
    }
    if (!Create())
        return false;
    if (g_device.created)
        imguiDestroy();
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "qx_gfx";
    ImFontAtlas& atlas = *io.Fonts;
    const std::string folder = fontFolder ? fontFolder : kDejaVuFolder;
    const char* icons = iconFontPath ? iconFontPath : kIconFontPath;
    if (g_atlasFontSize != fontSize || g_atlasFontFolder != folder || g_atlasIconFont != icons || !atlas.IsBuilt())
    {
        atlas.Clear();
        ImFontConfig config;
        config.SizePixels = fontSize;
        atlas.AddFontDefault(&config);
        AddFont(atlas, folder, "DejaVuSansMono.ttf", fontSize);
        AddFont(atlas, folder, "DejaVuSans.ttf", fontSize);
        MergeIcons(atlas, fontSize, icons);
        g_atlasFontSize = fontSize;
        g_atlasFontFolder = folder;
        g_atlasIconFont = icons;
    }
    io.FontDefault = atlas.Fonts.Size > 2 ? atlas.Fonts[2] : nullptr;
    // A null texture id stands for the atlas.
    atlas.SetTexID(nullptr);

    g_device.layout.begin()
        .add(gfx::Attrib::Position, 2, gfx::AttribType::Float)
        .add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float)
        .add(gfx::Attrib::Color0, 4, gfx::AttribType::Uint8, true)
        .end();
    // The atlas is rasterised and uploaded when a frame first needs it (EnsureFontTexture).
    g_device.fontTexture = gfx::TextureHandle{gfx::kInvalidHandle};
    g_device.sampler = gfx::createUniform("s_tex", gfx::UniformType::Sampler);
    g_device.imageLod = gfx::createUniform("u_imageLodEnabled", gfx::UniformType::Vec4);
    g_device.program = program;
    g_device.created = true;
    return true;
}

void imguiSetProgram(gfx::ProgramHandle program)
{
    g_device.program = program;
}

void imguiDestroy()
{
    if (!g_device.created)
        return;
    // After the device stopped its objects are gone with it.
    if (gfx::isInitialized())
    {
        if (gfx::isValid(g_device.fontTexture))
            gfx::destroy(g_device.fontTexture);
        gfx::destroy(g_device.sampler);
        gfx::destroy(g_device.imageLod);
    }
    g_device = DeviceSide{};
    if (g_context)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.BackendRendererName = nullptr;
    }
}

bool MergeIconFont(ImFontAtlas& atlas, float fontSize, const char* path)
{
    if (atlas.Fonts.empty() || !path || !FileExists(path))
        return false;
    ImFontConfig config;
    config.MergeMode = true;
    config.PixelSnapH = true;
    config.GlyphMinAdvanceX = fontSize;
    return atlas.AddFontFromFileTTF(path, fontSize, &config, kIconRanges) != nullptr;
}

bool HasIconFont()
{
    return g_context && g_hasIconFont;
}

bool HasDeviceSide()
{
    return g_device.created;
}

gfx::TextureHandle GetFontTexture()
{
    EnsureFontTexture();
    return g_device.fontTexture;
}

ImFont* GetMonoFont()
{
    if (!ImGui::GetCurrentContext())
        return nullptr;
    const ImVector<ImFont*>& fonts = ImGui::GetIO().Fonts->Fonts;
    // imguiCreate adds ImGui's own font, then the monospaced one.
    return g_device.created && fonts.Size > 1 ? fonts[1] : (fonts.Size > 0 ? fonts[0] : nullptr);
}

void RenderDrawData(const ImDrawData* drawData)
{
    if (!g_device.created || !gfx::isValid(g_device.program) || !drawData || !drawData->Valid)
        return;
    EnsureFontTexture();
    const float scaleX = drawData->FramebufferScale.x > 0.0f ? drawData->FramebufferScale.x : 1.0f;
    const float scaleY = drawData->FramebufferScale.y > 0.0f ? drawData->FramebufferScale.y : 1.0f;
    const int fbWidth = int(drawData->DisplaySize.x * scaleX);
    const int fbHeight = int(drawData->DisplaySize.y * scaleY);
    if (fbWidth <= 0 || fbHeight <= 0)
        return;

    const gfx::ViewId view = kViewId;
    gfx::setViewName(view, "ImGui");
    gfx::setViewMode(view, gfx::ViewMode::Sequential);
    float ortho[16];
    const float x = drawData->DisplayPos.x;
    const float y = drawData->DisplayPos.y;
    gfx::mtxOrtho(ortho, x, x + drawData->DisplaySize.x, y + drawData->DisplaySize.y, y, 0.0f, 1000.0f, 0.0f,
                  gfx::getCaps()->homogeneousDepth);
    gfx::setViewTransform(view, nullptr, ortho);
    gfx::setViewRect(view, 0, 0, uint16_t(std::min(fbWidth, 65535)), uint16_t(std::min(fbHeight, 65535)));

    const ImVec2 clipPos = drawData->DisplayPos;
    for (int n = 0; n < drawData->CmdListsCount; ++n)
    {
        const ImDrawList* list = drawData->CmdLists[n];
        const uint32_t numVertices = uint32_t(list->VtxBuffer.size());
        const uint32_t numIndices = uint32_t(list->IdxBuffer.size());
        if (numVertices == 0 || numIndices == 0)
            continue;
        gfx::TransientVertexBuffer tvb;
        gfx::TransientIndexBuffer tib;
        // The device logs once when the frame's transient memory runs out.
        if (!gfx::allocTransientBuffers(&tvb, g_device.layout, numVertices, &tib, numIndices, sizeof(ImDrawIdx) == 4))
            break;
        std::memcpy(tvb.data, list->VtxBuffer.Data, size_t(numVertices) * sizeof(ImDrawVert));
        std::memcpy(tib.data, list->IdxBuffer.Data, size_t(numIndices) * sizeof(ImDrawIdx));

        for (const ImDrawCmd* cmd = list->CmdBuffer.begin(); cmd != list->CmdBuffer.end(); ++cmd)
        {
            if (cmd->UserCallback)
            {
                if (cmd->UserCallback != ImDrawCallback_ResetRenderState)
                    cmd->UserCallback(list, cmd);
                continue;
            }
            if (cmd->ElemCount == 0)
                continue;
            uint64_t state = gfx::GFX_STATE_MSAA;
            gfx::TextureHandle texture = g_device.fontTexture;
            uint8_t mip = 0;
            if (cmd->TextureId)
            {
                const uintptr_t id = reinterpret_cast<uintptr_t>(cmd->TextureId);
                state |= TextureIdWriteMask(uint32_t(id));
                texture.idx = uint16_t(id & 0xffffu);
                if (id & kTextureIdAlphaBlend)
                    state |= gfx::GFX_STATE_BLEND_ALPHA;
                mip = uint8_t((id >> 24) & 0xffu);
            }
            else
            {
                state |= gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_BLEND_ALPHA;
            }
            const float clipX0 = (cmd->ClipRect.x - clipPos.x) * scaleX;
            const float clipY0 = (cmd->ClipRect.y - clipPos.y) * scaleY;
            const float clipX1 = (cmd->ClipRect.z - clipPos.x) * scaleX;
            const float clipY1 = (cmd->ClipRect.w - clipPos.y) * scaleY;
            if (clipX0 >= float(fbWidth) || clipY0 >= float(fbHeight) || clipX1 < 0.0f || clipY1 < 0.0f)
                continue;
            const float left = std::max(clipX0, 0.0f);
            const float top = std::max(clipY0, 0.0f);
            const float right = std::min(clipX1, float(fbWidth));
            const float bottom = std::min(clipY1, float(fbHeight));
            if (right <= left || bottom <= top)
                continue;
            gfx::setScissor(uint16_t(left), uint16_t(top), uint16_t(right - left), uint16_t(bottom - top));
            gfx::setState(state);
            gfx::setTexture(0, g_device.sampler, texture);
            const float lod[4] = {float(mip), mip != 0 ? 1.0f : 0.0f, 0.0f, 0.0f};
            gfx::setUniform(g_device.imageLod, lod);
            gfx::setVertexBuffer(0, &tvb, 0, numVertices);
            gfx::setIndexBuffer(&tib, cmd->IdxOffset, cmd->ElemCount);
            gfx::submit(view, g_device.program);
        }
    }
}
} // namespace ImGuiGlue
