// The renderer's frame steps. No Render system is registered in this build, so these run
// only on an instance made by hand, which has no render device and draws nothing.

#include "render/Render.h"

void Render::BeginFrame()
{
}

void Render::DrawMain()
{
}

void Render::SubmitFrame()
{
}
