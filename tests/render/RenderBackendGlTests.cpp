// The render backend on a display (xvfb-run): the window over X11, directly and through the
// retry from the default "wayland", a presented frame read back from the X server, the window
// placement kept for the next start, a resize, and SDL's events reaching Dear ImGui.

#include <catch2/catch.hpp>

#include "input/Input.h"
#include "render/Render.h"
#include "render/RenderTestSupport.h"
#include "TestLogCapture.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <imgui.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace render_tests
{
namespace
{
bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none, just like an unset one.
    return display && *display;
}

// A macro and not a function, since its return has to leave the test case itself. The do-while
// makes it act as one statement.
#define REQUIRE_DISPLAY()                                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!HasDisplay())                                                                                             \
        {                                                                                                              \
            WARN("no X display here: skipped");                                                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

struct XWindowOf
{
    // Stays null when the window is not on X11, and callers test it before any Xlib call. The
    // connection is SDL's own, so it must not be closed here.
    Display* display = nullptr;
    ::Window window = 0;
};

XWindowOf XOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL fails the query unless the caller has filled in the version it was compiled against.
    SDL_VERSION(&info.version);
    XWindowOf out;
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    {
        out.display = info.info.x11.display;
        out.window = info.info.x11.window;
    }
    return out;
}

// The window's pixels as the X server holds them, as 0xRRGGBB, row by row.
std::vector<uint32_t> ReadWindow(SDL_Window* window, int& outWidth, int& outHeight)
{
    const XWindowOf x = XOf(window);
    // A failed read gives an empty vector. Zeroing the sizes first keeps the caller from comparing
    // uninitialised values when there is no X window.
    outWidth = outHeight = 0;
    if (!x.display)
        return {};
    // Sends the requests still buffered on this connection and waits until the server has handled
    // them, so the size and pixels read next are current.
    XSync(x.display, False);
    XWindowAttributes attributes;
    XGetWindowAttributes(x.display, x.window, &attributes);
    outWidth = attributes.width;
    outHeight = attributes.height;
    XImage* image = XGetImage(x.display, x.window, 0, 0, unsigned(outWidth), unsigned(outHeight), AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<uint32_t> pixels(size_t(outWidth) * outHeight);
    for (int y = 0; y < outHeight; ++y)
        for (int xx = 0; xx < outWidth; ++xx)
            pixels[size_t(y) * outWidth + xx] = uint32_t(XGetPixel(image, xx, y)) & 0xffffffu;
    // XGetImage allocates the image and leaves it to the caller to free.
    XDestroyImage(image);
    return pixels;
}

// Presents a frame whose back buffer is cleared to rgba.
void PresentCleared(int width, int height, uint32_t rgba)
{
    gfx::setViewRect(0, 0, 0, uint16_t(width), uint16_t(height));
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, rgba);
    // The view has no draws, and without the touch its clear could be left out.
    gfx::touch(0);
    gfx::frame();
}

// Every pixel equals rgb.
bool AllPixels(const std::vector<uint32_t>& pixels, uint32_t rgb)
{
    // An empty vector means that the read failed; the loop alone would accept it as all equal.
    if (pixels.empty())
        return false;
    for (uint32_t pixel : pixels)
        if (pixel != rgb)
            return false;
    return true;
}
} // namespace

TEST_CASE("RenderBackend: a window opens over X11 and shows the presented frame", "[render][gl]")
{
    REQUIRE_DISPLAY();
    struct Row
    {
        const char* what;
        std::vector<std::string> arguments;
        const char* displayServerLine;
    };
    const Row rows[] = {
        {"x11 asked for", {"linuxDisplayServer=x11"}, "displayServer: x11"},
        {"the default wayland, then SDL's own choice", {}, "displayServer: wayland"},
    };
    for (const Row& row : rows)
    {
        // Catch2 runs the test case again for each section, so every row gets its own backend,
        // started and stopped apart from the other.
        DYNAMIC_SECTION(row.what)
        {
            BackendRun run("window", row.arguments);
            // Has to exist before Start, which logs the display server line counted below.
            qxtest::LogCapture log;
            REQUIRE(run.Start());
            CHECK(log.CountExact(row.displayServerLine) == 1);
            REQUIRE(run.backend->window);
            // Both rows must end on X11. The second logs the wayland it asked for first, and this
            // check shows that the retry took over.
            CHECK(std::string(SDL_GetCurrentVideoDriver()) == "x11");
            // The settings ask for Vulkan; the device runs OpenGL and the settings keep the request.
            CHECK(run.settings->backend == gfx::RendererType::Vulkan);
            REQUIRE(gfx::getRendererType() == gfx::RendererType::OpenGL);
            CHECK((SDL_GetWindowFlags(run.backend->window) & SDL_WINDOW_OPENGL) != 0);
            CHECK(ImGui::GetIO().BackendPlatformUserData != nullptr);

            int width = 0, height = 0;
            // The device's size is compared in pixels, which can differ from the window's logical
            // size on a scaled display.
            SDL_GetWindowSizeInPixels(run.backend->window, &width, &height);
            CHECK(gfx::getStats()->width == width);
            CHECK(gfx::getStats()->height == height);
            PresentCleared(width, height, 0x336699ff);
            int readWidth = 0, readHeight = 0;
            const std::vector<uint32_t> pixels = ReadWindow(run.backend->window, readWidth, readHeight);
            CHECK(readWidth == width);
            CHECK(readHeight == height);
            // The clear colour was given as 0xRRGGBBAA, so 0x336699ff is read back as 0x336699
            // with its alpha byte gone.
            CHECK(AllPixels(pixels, 0x336699));
        }
    }
}

TEST_CASE("RenderBackend: a second start reopens at the stored size and position; a resize presents at the new size",
          "[render][gl]")
{
    REQUIRE_DISPLAY();
    BackendRun run("placement", {"linuxDisplayServer=x11"});
    REQUIRE(run.Start());
    SDL_Window* window = run.backend->window;
    REQUIRE(window);
    SDL_SetWindowSize(window, 400, 300);
    SDL_SetWindowPosition(window, 30, 40);
    // Lets SDL take in the X server's answers to the new size and position before the backend is
    // stopped.
    SDL_PumpEvents();
    run.Stop();
    // The placement is looked up after Stop. The fallbacks 0 and -1 differ from the expected
    // values, so a setting that was not stored fails the check.
    CHECK(SettingsTryGet("screenWidth", 0) == 400);
    CHECK(SettingsTryGet("screenHeight", 0) == 300);
    CHECK(SettingsTryGet("screenPosX", -1) == 30);
    CHECK(SettingsTryGet("screenPosY", -1) == 40);

    REQUIRE(run.Start());
    // Stop ended the first window, so the pointer has to be fetched again before use.
    window = run.backend->window;
    REQUIRE(window);
    const XWindowOf x = XOf(window);
    REQUIRE(x.display);
    XSync(x.display, False);
    XWindowAttributes attributes;
    XGetWindowAttributes(x.display, x.window, &attributes);
    CHECK(attributes.width == 400);
    CHECK(attributes.height == 300);
    int rootX = 0, rootY = 0;
    ::Window child;
    // A window manager may put the window inside a frame of its own, and its attributes then give
    // a position within that frame. Translating the corner (0, 0) to the root window gives the
    // position on the screen.
    XTranslateCoordinates(x.display, x.window, DefaultRootWindow(x.display), 0, 0, &rootX, &rootY, &child);
    CHECK(rootX == 30);
    CHECK(rootY == 40);
    CHECK(gfx::getStats()->width == 400);

    // The window is resized; the device follows at the next reset.
    SDL_SetWindowSize(window, 320, 200);
    SDL_PumpEvents();
    // Resizing the SDL window does not resize the back buffer by itself here; the test makes the
    // reset call with the new size.
    gfx::reset(320, 200);
    CHECK(gfx::getStats()->width == 320);
    CHECK(gfx::getStats()->height == 200);
    // Mesa takes the window's new size at the first swap after it: the second frame fills it.
    PresentCleared(320, 200, 0xcc3311ff);
    PresentCleared(320, 200, 0xcc3311ff);
    int readWidth = 0, readHeight = 0;
    const std::vector<uint32_t> pixels = ReadWindow(window, readWidth, readHeight);
    CHECK(readWidth == 320);
    CHECK(readHeight == 200);
    CHECK(AllPixels(pixels, 0xcc3311));

    // Full screen on and off through the renderer and the one helper.
    Render render;
    CHECK_FALSE(render.IsFullScreen());
    render.SetFullScreen(true);
    CHECK(render.IsFullScreen());
    // This SDL flag is made of more than one bit, so the whole mask is compared. A test for
    // non-zero would also accept exclusive full screen.
    CHECK((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP);
    render.SetFullScreen(false);
    CHECK_FALSE(render.IsFullScreen());
    CHECK_FALSE(RenderBackend::IsWindowFullScreen(window));
}

TEST_CASE("Input: SDL's events reach Dear ImGui while a window exists, and SDL_QUIT is the quit request", "[render][gl]")
{
    REQUIRE_DISPLAY();
    BackendRun run("events", {"linuxDisplayServer=x11"});
    REQUIRE(run.Start());
    REQUIRE(run.backend->window);
    Input input;
    REQUIRE(input.Init());
    // Takes in the events that opening the window has queued, so the checks below see only the
    // pushed ones.
    input.RenderUpdate();

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The event must name the backend's window, as a real one does, so that it can be matched to
    // it.
    text.text.windowID = SDL_GetWindowID(run.backend->window);
    std::strcpy(text.text.text, "q");
    REQUIRE(SDL_PushEvent(&text) == 1);
    // Pushing only queues an event; nothing is handled until RenderUpdate runs.
    CHECK_FALSE(Input::GetQuit());
    input.RenderUpdate();
    const ImVector<ImWchar>& queue = ImGui::GetIO().InputQueueCharacters;
    // Exactly one character shows that the event was neither lost nor delivered twice, and it
    // guards the index below.
    REQUIRE(queue.Size == 1);
    CHECK(queue[0] == ImWchar('q'));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    REQUIRE(SDL_PushEvent(&quit) == 1);
    input.RenderUpdate();
    CHECK(Input::GetQuit());
    // Input ends before run leaves scope and takes the window and the ImGui context with it.
    input.Term();
}
} // namespace render_tests
