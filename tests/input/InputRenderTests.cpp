// The renderer's questions to the input system: the full-screen key from real key events.

#include "input/InputTestSupport.h"
#include "render/Render.h"
#include "render/RenderInterfaces.h"

namespace input_tests
{
TEST_CASE("Input: Alt+Enter pressed through SDL toggles the renderer's full screen", "[input]")
{
    {
        InputFixture fixture;
        ScopedRenderQuery query;
        REQUIRE(RenderInterfaces::GetInput() != nullptr);
        Render render;
        qxtest::LogCapture log;
        const auto frame = [&] {
            fixture.RenderFrame();
            ScopedRenderQuery::renderTick = true;
            render.BeginFrame();
            ScopedRenderQuery::renderTick = false;
        };
        InputFixture::Key(SDL_SCANCODE_LALT, true);
        frame();
        InputFixture::Key(SDL_SCANCODE_RETURN, true);
        frame();
        CHECK(render.IsFullScreen());
        // Held Return is not pressed again.
        frame();
        CHECK(render.IsFullScreen());
        InputFixture::Key(SDL_SCANCODE_RETURN, false);
        frame();
        InputFixture::Key(SDL_SCANCODE_RETURN, true);
        frame();
        CHECK_FALSE(render.IsFullScreen());
        CHECK(log.Texts(LogLevel::Info) == std::vector<std::string>{"SetFullScreen 1", "SetFullScreen 0"});
        // Return without Alt does nothing.
        InputFixture::Key(SDL_SCANCODE_LALT, false);
        InputFixture::Key(SDL_SCANCODE_RETURN, false);
        frame();
        InputFixture::Key(SDL_SCANCODE_RETURN, true);
        frame();
        CHECK_FALSE(render.IsFullScreen());
    }
    // A stopped input system no longer answers.
    CHECK(RenderInterfaces::GetInput() == nullptr);
}
} // namespace input_tests
