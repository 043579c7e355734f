// The render events system's registration.

#include "render/RenderEvents.h"

REFLECT_BEGIN(RenderEvents)
REFLECT_END()

static SystemRegistrator<RenderEvents> renderEventsRegistrator("RenderEvents");
