// The render backend without a display: the renderer choice, the window request, the
// device's callbacks (log, profiler, PNG screenshots) and the assertion handler.

#include <catch2/catch.hpp>

#include "core/Asserts.h"
#include "app/EngineTestSupport.h"
#include "render/Render.h"
#include "core/TinyProfiler.h"
#include "render/RenderTestSupport.h"
#include "TestLogCapture.h"

#include <SDL.h>
#include <stb_image.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace render_tests
{
namespace
{
using gfx::RendererType;

// Turns the renderer type into its name, copied into a std::string so that == compares characters,
// and a failed CHECK prints two readable names instead of two numbers.
std::string Text(RendererType::Enum type)
{
    return gfx::getRendererName(type);
}

// Calls bxAssertHandler with a printf-style message.
bool Assert(const char* file, uint32_t line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The result is kept in a local because va_end has to run before the function returns.
    const bool stop = bxAssertHandler(gfx::Location{file, line}, 0, format, args);
    va_end(args);
    return stop;
}

// Packs its variable arguments into a va_list, the form traceVargs takes, so a test can write a
// trace line like a printf call. The file name and line passed along are fixed.
void Trace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    callbacksForBgfx.traceVargs("file.cpp", 3, format, args);
    va_end(args);
}
} // namespace

TEST_CASE("RenderBackend: the configuration picks the renderer over the settings asset", "[render]")
{
    // One configuration with its outcome. The outcome is given as the renderer in the settings
    // object and as whether the headless switch is logged.
    struct Row
    {
        const char* what;
        RendererType::Enum settingsBackend;
        std::vector<std::string> arguments;
        RendererType::Enum expectedSetting; // the settings object after Init, also what the device was asked for
        bool headlessLine;
    };
    // All rows end at Noop, so none needs a display or a GPU. The OpenGL row shows that the key
    // really overwrites the asset: the settings start as OpenGL, "renderer=Noop" is given, and
    // Noop is read back. With "headless=true" and "renderer=OpenGL" together, headless decides.
    const Row rows[] = {
        {"headless switches the default to Noop", RendererType::Vulkan, {"headless=true"}, RendererType::Noop, true},
        {"headless wins over renderer", RendererType::Vulkan, {"headless=true", "renderer=OpenGL"}, RendererType::Noop, true},
        {"renderer names Noop", RendererType::Vulkan, {"renderer=Noop"}, RendererType::Noop, false},
        {"renderer is written into the settings", RendererType::OpenGL, {"renderer=Noop", "headless=false"}, RendererType::Noop,
         false},
        {"a settings asset asking for Noop", RendererType::Noop, {}, RendererType::Noop, false},
        {"an unreadable renderer name keeps the value", RendererType::Noop, {"renderer=Glide"}, RendererType::Noop, false},
    };
    for (const Row& row : rows)
    {
        // Catch2 runs the test case again from the top for each dynamic section, so every row gets
        // its own BackendRun and no device is carried over from the row before.
        DYNAMIC_SECTION(row.what)
        {
            BackendRun run("choice", row.arguments);
            // The asset's value must be in place before Start, which is where the configuration
            // keys are weighed against it.
            run.settings->backend = row.settingsBackend;
            // Capturing begins before Start because the lines counted below are written during
            // startup.
            qxtest::LogCapture log;
            REQUIRE(run.Start());
            CHECK(Text(run.backend->settings->backend) == Text(row.expectedSetting));
            // The backend works on the very settings object of the run, not on a copy, so the
            // chosen renderer is visible to whoever else holds that object.
            CHECK(run.backend->settings == run.settings);
            CHECK(Text(gfx::getRendererType()) == Text(RendererType::Noop));
            CHECK(run.backend->window == nullptr);
            CHECK(RenderBackend::GetWindow() == nullptr);
            // The switch line belongs to the headless key alone. "renderer=Noop" ends at the same
            // renderer without it, so the count is 0 for that row.
            CHECK(log.CountExact("got headless config, switching to noop backend") == (row.headlessLine ? 1 : 0));
            // This line appears in every row, also where the headless key is absent: ending at
            // Noop is enough to skip the window.
            CHECK(log.CountExact("Skipping window creation, running in headless mode") == 1);
            CHECK(log.CountExact("displayServer: wayland") == 1);
            // No window: a 1 x 1 back buffer.
            CHECK(gfx::getStats()->width == 1);
            CHECK(gfx::getStats()->height == 1);
            // The ImGui device side exists while the device does. It is present after Start and
            // gone again after Stop.
            CHECK(ImGuiGlue::HasDeviceSide());
            run.Stop();
            CHECK_FALSE(gfx::isInitialized());
            CHECK_FALSE(ImGuiGlue::HasDeviceSide());
            // Without a window nothing is stored.
            int stored = -1;
            CHECK_FALSE(SettingsTryGet("screenWidth", &stored, GetReflectedType<int>()));
            CHECK_FALSE(SettingsTryGet("screenPosX", &stored, GetReflectedType<int>()));
            // SDL_WasInit returns the mask of running subsystems, so 0 means that Stop left none
            // of them initialised for the next row.
            CHECK(SDL_WasInit(SDL_INIT_EVERYTHING) == 0);
        }
    }
}

TEST_CASE("RenderBackend: the window request from the window keys", "[render]")
{
    // These two flags are expected in every row. The rows add maximized, high DPI and full screen
    // to them.
    constexpr uint32_t kBase = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    // SDL defines this position as an unsigned constant. The cast gives it the type of the x and y
    // fields it is compared with.
    constexpr int kUndefined = int(SDL_WINDOWPOS_UNDEFINED);
    struct Row
    {
        // In the table, placed and the maximized flag exclude each other: a known size gives a
        // placed window, an unknown one a maximized window at 1280 x 720.
        const char* what;
        std::vector<std::string> arguments;
        std::string settings;
        uint32_t flags;
        bool placed;
        int x, y, width, height;
    };
    // Width and height count only as a pair. A forced width of 640 with no height gives 1280 x
    // 720, not 640 x 720, and a stored 800 x 0 is dropped the same way. A known size without a
    // stored position is placed at 0, 0. Full screen ignores even a complete set of stored values.
    const Row rows[] = {
        {"first start: maximized at the default size", {}, "", kBase | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_ALLOW_HIGHDPI, false,
         kUndefined, kUndefined, 1280, 720},
        {"stored size and position",
         {},
         "screenWidth: 800\nscreenHeight: 600\nscreenPosX: 10\nscreenPosY: 20\n",
         kBase | SDL_WINDOW_ALLOW_HIGHDPI,
         true,
         10,
         20,
         800,
         600},
        {"a forced width without any height knows no size",
         {"forcedInitialScreenWidth=640"},
         "",
         kBase | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_ALLOW_HIGHDPI,
         false,
         kUndefined,
         kUndefined,
         1280,
         720},
        {"forced sizes replace the stored ones",
         {"forcedInitialScreenWidth=640", "forcedInitialScreenHeight=480"},
         "screenWidth: 800\nscreenHeight: 600\n",
         kBase | SDL_WINDOW_ALLOW_HIGHDPI,
         true,
         0,
         0,
         640,
         480},
        {"full screen sets no size or position",
         {"fullscreen=true"},
         "screenWidth: 800\nscreenHeight: 600\nscreenPosX: 10\nscreenPosY: 20\n",
         kBase | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_FULLSCREEN_DESKTOP,
         false,
         kUndefined,
         kUndefined,
         1280,
         720},
        {"highDpi false leaves the flag off",
         {"highDpi=false"},
         "screenWidth: 800\nscreenHeight: 600\n",
         kBase,
         true,
         0,
         0,
         800,
         600},
        {"a zero stored height knows no size", {}, "screenWidth: 800\nscreenHeight: 0\n",
         kBase | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_ALLOW_HIGHDPI, false, kUndefined, kUndefined, 1280, 720},
    };
    for (const Row& row : rows)
    {
        DYNAMIC_SECTION(row.what)
        {
            // The run is constructed but never started. The request is worked out from the
            // arguments and the stored settings text, so no window or device is needed to check
            // it.
            BackendRun run("request", row.arguments, row.settings);
            const RenderBackend::WindowRequest request = RenderBackend::GetWindowRequest();
            CHECK(request.flags == row.flags);
            CHECK(request.placed == row.placed);
            CHECK(request.x == row.x);
            CHECK(request.y == row.y);
            CHECK(request.width == row.width);
            CHECK(request.height == row.height);
        }
    }
}

TEST_CASE("RenderBackend: Term after a start that never ran or stopped early", "[render]")
{
    // The lifecycle terminates every system after a failed start, even one never initialised.
    BackendRun run("term", {"headless=true"});
    // The backend object is created by hand because Start is not called. Stop then has an object
    // to terminate whose Init never ran.
    run.backend = std::make_unique<RenderBackend>();
    qxtest::LogCapture log;
    run.Stop();
    // Terminating an uninitialised backend must be quiet as well as harmless to the stored
    // settings, so nothing of Warning level or above may appear.
    CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
    CHECK_FALSE(gfx::isInitialized());
    int stored = -1;
    CHECK_FALSE(SettingsTryGet("screenWidth", &stored, GetReflectedType<int>()));

    // A second lifetime in the same process starts and stops as the first.
    for (int pass = 0; pass < 2; ++pass)
    {
        // The same run is started again after a Stop, first after the one without a Start and then
        // after a complete lifetime. State left behind by Term would show up here.
        REQUIRE(run.Start());
        CHECK(gfx::isInitialized());
        run.Stop();
        CHECK_FALSE(gfx::isInitialized());
        CHECK(SDL_WasInit(SDL_INIT_EVERYTHING) == 0);
    }
}

TEST_CASE("RenderBackend: the device's log, errors and trace text reach the engine log", "[render]")
{
    BackendRun run("log", {"headless=true"});
    REQUIRE(run.Start());
    // The capture starts after Start, so the startup lines stay out of the counts below.
    qxtest::LogCapture log;
    // A layer line: destroying an unknown handle.
    gfx::destroy(gfx::TextureHandle{4000});
    CHECK(log.Count(LogLevel::Error, "handle 4000 is not alive") == 1);

    callbacksForBgfx.fatal("file.cpp", 12, gfx::Fatal::DeviceLost, "device lost: 7");
    // A null description must be accepted. It adds no Error line, which the count of two below
    // depends on.
    callbacksForBgfx.fatal("file.cpp", 12, gfx::Fatal::DeviceLost, nullptr);
    Trace("compiled %d shaders\n", 3);
    const auto errors = log.Texts(LogLevel::Error);
    // The two errors are the unknown handle 4000 and "device lost: 7", in that order. The fatal
    // call with a null text would otherwise have made a third.
    REQUIRE(errors.size() == 2);
    CHECK(errors[1] == "device lost: 7");
    // This holds the captured lines with their levels, and the loop below picks out the Verbose
    // one. The trace text keeps its trailing newline, so the comparison includes it.
    const auto verbose = log.Lines();
    bool traced = false;
    for (const auto& line : verbose)
        traced = traced || (line.level == LogLevel::Verbose && line.text == "compiled 3 shaders\n");
    CHECK(traced);

    // No program cache.
    char buffer[4] = {};
    // A size of 0 and a failed read both tell the device that there is no cached program for this
    // id.
    CHECK(callbacksForBgfx.cacheReadSize(1) == 0);
    CHECK_FALSE(callbacksForBgfx.cacheRead(1, buffer, sizeof(buffer)));
    run.Stop();

    // After Term the layer logs to standard error again, not into the engine log.
    log.Clear();
    // This device is initialised directly, without passing the engine's callbacks. A line in the
    // capture would mean that the log route set up by the backend outlived its Term.
    gfx::Init noop;
    noop.type = gfx::RendererType::Noop;
    gfx::init(noop);
    gfx::destroy(gfx::TextureHandle{4000});
    gfx::shutdown();
    CHECK(log.Empty());
}

TEST_CASE("RenderBackend: a failed check of the device layer goes through bxAssertHandler", "[render]")
{
    // Each section runs with a fresh capture, because Catch2 enters the test case anew for every
    // section.
    qxtest::LogCapture log;
    SECTION("two lines, carrying on")
    {
        // False means that the program carries on after the report instead of stopping in the
        // debugger.
        CHECK_FALSE(Assert("Context.cpp", 42, "handle %u destroyed twice", 7u));
        // One failed check makes two lines: the place as file and line, then the formatted
        // message. Here %u with 7u becomes "handle 7 destroyed twice".
        CHECK(log.Texts(LogLevel::Error) == std::vector<std::string>{"bx assertion triggered in Context.cpp:42", "handle 7 destroyed twice"});
        CHECK(log.Size() == 2);
    }
    SECTION("the crash handler's report asks to stop")
    {
        // The true result is tied to the kind of report: this call passes "Exception Handler" as
        // the file and 0 as the line, where the section above passes a source file and gets false.
        CHECK(Assert("Exception Handler", 0, "signal %d", 11));
    }
    SECTION("installed by Init: a texture destroyed twice")
    {
        BackendRun run("assert", {"headless=true"});
        REQUIRE(run.Start());
        const gfx::TextureHandle texture = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
        // Drops whatever startup and texture creation logged, so that the two errors below can
        // come from the destroy calls alone.
        log.Clear();
        gfx::destroy(texture);
        // The first destroy is valid and the second one fails the device layer's check. The test
        // gets past this line only because the handler answers that the program may carry on.
        gfx::destroy(texture);
        const auto errors = log.Texts(LogLevel::Error);
        REQUIRE(errors.size() == 2);
        // rfind with position 0 can match at the start only, which makes this a prefix test. The
        // line number of the check is left open, so edits in Context.cpp do not break the test.
        CHECK(errors[0].rfind("bx assertion triggered in ", 0) == 0);
        CHECK(errors[0].find("Context.cpp:") != std::string::npos);
        CHECK(errors[1] == "destroy(texture): handle " + std::to_string(texture.idx) + " destroyed twice");
    }
}

TEST_CASE("RenderBackend: the device's profiler scopes become frame-profiler events", "[render]")
{
    // Profiler events belong to the thread, so leftovers from earlier tests are dropped before a
    // new frame is opened.
    TinyProfilerResetThread();
    TinyProfilerFrame();
    // The temporary string dies at the end of this statement, while its text is read after the
    // frame. The name therefore has to be copied by the callback, not kept as a pointer.
    callbacksForBgfx.profilerBegin(std::string("shadow pass").c_str(), 0, "file.cpp", 1);
    callbacksForBgfx.profilerBeginLiteral("blit", 0, "file.cpp", 2);
    // Scopes close in reverse order: the first end belongs to "blit", the second to "shadow pass".
    callbacksForBgfx.profilerEnd();
    callbacksForBgfx.profilerEnd();
    // Closing the frame turns the events recorded so far into the last frame's events, which are
    // read next.
    TinyProfilerFrame();
    const std::vector<TinyProfilerEvent>& events = TinyProfilerGetLastFrameEvents();
    REQUIRE(events.size() == 2);
    CHECK(std::string(events[0].dynamicName) == "shadow pass");
    CHECK(std::string(events[1].dynamicName) == "blit");
    // Index 0 is "shadow pass", so "blit" was recorded as nested inside it and not as a second
    // root.
    CHECK(events[1].parentIndex == 0);
    CHECK(events[0].endTime != 0);
    CHECK(events[1].endTime != 0);
    TinyProfilerResetThread();
}

TEST_CASE("RenderBackend: with profile set every replayed view is a profiler scope named after it", "[render]")
{
    BackendRun run("profile", {"headless=true"});
    // The flag is set before Start, since the device is told at its initialisation whether to
    // profile.
    run.settings->profile = true;
    REQUIRE(run.Start());
    TinyProfilerResetThread();
    TinyProfilerFrame();
    // View 3 gets a name and view 9 stays unnamed, so both ways of labelling a scope are covered.
    // touch makes a view part of the frame without drawing anything.
    gfx::setViewName(3, "shadows");
    gfx::touch(3);
    gfx::touch(9);
    gfx::frame();
    TinyProfilerFrame();
    std::vector<std::string> names;
    for (const TinyProfilerEvent& event : TinyProfilerGetLastFrameEvents())
        names.emplace_back(event.dynamicName ? event.dynamicName : "");
    TinyProfilerResetThread();
    // The Noop device replays nothing; the Recording device replays every view.
    CHECK(names.empty());
    // The backend's device has to be shut down before gfx::init can bring up the recording one
    // below.
    run.Stop();

    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    init.recording = true;
    init.profile = true;
    // No backend takes part in this half, so the callbacks that open and close the profiler scopes
    // are passed by hand.
    init.callback = &callbacksForBgfx;
    REQUIRE(gfx::init(init));
    TinyProfilerFrame();
    gfx::setViewName(3, "shadows");
    gfx::touch(3);
    gfx::touch(9);
    gfx::frame();
    TinyProfilerFrame();
    names.clear();
    for (const TinyProfilerEvent& event : TinyProfilerGetLastFrameEvents())
        names.emplace_back(event.dynamicName ? event.dynamicName : "");
    gfx::shutdown();
    TinyProfilerResetThread();
    // The scopes come in view order. An unnamed view falls back to "view " and its id, here "view
    // 9".
    CHECK(names == std::vector<std::string>{"shadows", "view 9"});
}

TEST_CASE("RenderBackend: screenshots are PNG files of the path with \".png\" added", "[render]")
{
    BackendRun run("png", {"headless=true"});
    // Only "shots" is created. The row for a missing folder relies on "missing" not existing, and
    // the relative paths given to the callback have to resolve against run.folder.
    fs::create_directories(run.folder / "shots");
    // 3 x 2 pixels; rows of 16 bytes (4 of padding), delivered bottom row first.
    const uint8_t rgba[2][16] = {
        {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 128, 0xEE, 0xEE, 0xEE, 0xEE},
        {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 0, 0xEE, 0xEE, 0xEE, 0xEE},
    };
    // Three grey pixels and one byte of padding give a pitch of 4. The 0xEE filler appears in no
    // expected result, so a writer that ignored the pitch would be noticed.
    const uint8_t gray[2][4] = {{11, 22, 33, 0xEE}, {44, 55, 66, 0xEE}};
    struct Row
    {
        const char* what;
        const char* path;
        gfx::TextureFormat::Enum format;
        const void* data;
        uint32_t pitch;
        bool yflip;
        const char* file; // null: no file may exist
        int channels;
        std::vector<uint8_t> expected; // top row first, as decoded
    };
    // With yflip the second source row comes out on top, so the expected bytes begin with 1, 2, 3.
    // Without it the rows keep their order. For BGRA8 the first pixel 10, 20, 30, 255 becomes 30,
    // 20, 10, 255, with alpha left alone.
    const Row rows[] = {
        {"RGBA8 with yflip", "shots/flip", gfx::TextureFormat::RGBA8, rgba, 16, true, "shots/flip.png", 4,
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 0, 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 128}},
        {"BGRA8 swaps blue and red", "shots/bgra", gfx::TextureFormat::BGRA8, rgba, 16, false, "shots/bgra.png", 4,
         {30, 20, 10, 255, 60, 50, 40, 255, 90, 80, 70, 128, 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 0}},
        {"R8 is grey", "shots/gray", gfx::TextureFormat::R8, gray, 4, false, "shots/gray.png", 1, {11, 22, 33, 44, 55, 66}},
        {"a name ending in .png gets a second one", "shots/named.png", gfx::TextureFormat::RGBA8, rgba, 16, false,
         "shots/named.png.png", 4,
         {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 128, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 0}},
        {"a format the writer cannot take", "shots/half", gfx::TextureFormat::RGBA16F, rgba, 16, false, nullptr, 0, {}},
        {"a missing folder", "missing/shot", gfx::TextureFormat::RGBA8, rgba, 16, false, nullptr, 0, {}},
    };
    for (const Row& row : rows)
    {
        DYNAMIC_SECTION(row.what)
        {
            qxtest::LogCapture log;
            // The size argument covers both rows with padding: 2 * 16 = 32 bytes for the colour
            // rows and 2 * 4 = 8 for the grey one.
            callbacksForBgfx.screenShot(row.path, 3, 2, row.pitch, row.format, row.data, 2 * row.pitch, row.yflip);
            const std::string expectedFile = std::string(row.path) + ".png";
            if (!row.file)
            {
                CHECK_FALSE(fs::exists(run.folder / expectedFile));
                CHECK(log.Count(LogLevel::Warning, "'" + expectedFile + "'") == 1);
                // A refused screenshot gives exactly one line, the warning that names the file.
                CHECK(log.Size() == 1);
                // Nothing else (no temporary file) is left beside it either.
                for (const auto& entry : fs::directory_iterator(run.folder / "shots"))
                    CHECK(entry.path().filename().string().find("half") == std::string::npos);
                continue;
            }
            CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
            int width = 0, height = 0, channels = 0;
            // The last argument 0 asks stb for the channel count stored in the file. Any other
            // value would convert the pixels and hide whether grey was written as one channel.
            stbi_uc* decoded = stbi_load((run.folder / row.file).c_str(), &width, &height, &channels, 0);
            REQUIRE(decoded);
            CHECK(width == 3);
            CHECK(height == 2);
            CHECK(channels == row.channels);
            // The pixels are copied out before the decoder's buffer is freed. The length is 3 * 2
            // * 4 = 24 bytes for colour and 3 * 2 * 1 = 6 for grey.
            const std::vector<uint8_t> pixels(decoded, decoded + size_t(width) * height * channels);
            stbi_image_free(decoded);
            CHECK(pixels == row.expected);
        }
    }

    SECTION("data shorter than the rows it claims writes nothing")
    {
        qxtest::LogCapture log;
        // Two rows of 16 bytes need 32, and 28 even without the last padding, but 20 are given.
        // The size has to be checked before the second row is read.
        callbacksForBgfx.screenShot("shots/short", 3, 2, 16, gfx::TextureFormat::RGBA8, rgba, 20, false);
        CHECK_FALSE(fs::exists(run.folder / "shots/short.png"));
        CHECK(log.Count(LogLevel::Warning, "'shots/short.png'") == 1);
    }
    SECTION("an existing file is replaced")
    {
        // The temporary stream closes at the end of the statement, so the old text is on disk
        // before the screenshot is taken. stb cannot decode that text, which makes a successful
        // load proof of the replacement.
        std::ofstream(run.folder / "shots/old.png") << "not a png";
        callbacksForBgfx.screenShot("shots/old", 3, 2, 16, gfx::TextureFormat::RGBA8, rgba, 32, false);
        int width = 0, height = 0, channels = 0;
        stbi_uc* decoded = stbi_load((run.folder / "shots/old.png").c_str(), &width, &height, &channels, 4);
        REQUIRE(decoded);
        stbi_image_free(decoded);
        CHECK(width == 3);
    }
}

TEST_CASE("RenderBackend: full screen without a window is only remembered", "[render]")
{
    qxtest::LogCapture log;
    // Without a window both functions answer false and log nothing.
    CHECK_FALSE(RenderBackend::SetWindowFullScreen(nullptr, true));
    CHECK_FALSE(RenderBackend::IsWindowFullScreen(nullptr));
    CHECK(log.Empty());

    BackendRun run("fullscreen", {"headless=true"});
    REQUIRE(run.Start());
    log.Clear();
    Render render;
    CHECK_FALSE(render.IsFullScreen());
    render.SetFullScreen(true);
    CHECK(render.IsFullScreen());
    render.SetFullScreen(false);
    CHECK_FALSE(render.IsFullScreen());
    // Each request logs one line, with the flag printed as 1 or 0, even though no window is there
    // to change.
    CHECK(log.Texts(LogLevel::Info) == std::vector<std::string>{"SetFullScreen 1", "SetFullScreen 0"});
}
TEST_CASE("RenderBackend: an engine starts it headless, and SDL_QUIT ends the main loop", "[render]")
{
    engine_tests::ScratchWorkingFolder folder("render-quit");
    engine_tests::FakeClock clock;
    engine_tests::EngineRun run;
    // The capture is in place before Initialize because both counted lines are written while the
    // engine starts.
    qxtest::LogCapture log;
    REQUIRE(run.Initialize());
    CHECK(log.CountExact("Init RenderBackend") == 1);
    CHECK(log.CountExact("got headless config, switching to noop backend") == 1);
    CHECK(gfx::isInitialized());
    CHECK(gfx::getRendererType() == gfx::RendererType::Noop);
    // An iteration without any event comes first, to show that the quit request below is caused by
    // SDL_QUIT and not by starting up.
    run.Tick();
    CHECK_FALSE(run.engine->IsQuitPending());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // value on an error. The test cannot go on without the event.
    REQUIRE(SDL_PushEvent(&quit) == 1);
    clock.Advance(16);
    // One iteration drains the queue and takes the quit request; MainLoop would stop after it.
    run.Tick();
    CHECK(run.engine->IsQuitPending());
    run.Terminate();
    CHECK_FALSE(gfx::isInitialized());
    CHECK(SDL_WasInit(SDL_INIT_EVERYTHING) == 0);
}
} // namespace render_tests
