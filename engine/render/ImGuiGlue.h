#pragma once
// ImGuiGlue: the Dear ImGui context of one engine run and its frame. Every main-loop
// iteration begins an ImGui frame and ends it, so editor and debug windows can be built in
// any update. Without a renderer the context is headless: a display size, a built font atlas
// and no platform or render backend; the frame's draw data is produced and not drawn.

namespace ImGuiGlue
{
/// Creates the context (display size 1 x 1, font atlas built, no ini file); true.
bool Create();
/// Destroys the context; nothing when there is none.
void Destroy();
/// True while a context exists.
bool IsCreated();
/// Begins a frame of the given size in pixels, deltaTime seconds after the previous one.
void BeginFrame(int width, int height, float deltaTime);
/// Ends the frame and produces its draw data.
void EndFrame();
} // namespace ImGuiGlue
