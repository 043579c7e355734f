// The type object of CustomInspectorAttribute and the default-inspector hook the editor fills.

#include "scene/CustomInspectorAttribute.h"

#include "reflection/Reflection.h"

REFLECT_BEGIN(CustomInspectorAttribute)
REFLECT_END()

namespace CustomInspector
{
namespace
{
CustomInspectorFunction g_defaultDrawer = nullptr;
}

void SetDefaultDrawer(CustomInspectorFunction drawer) { g_defaultDrawer = drawer; }

void DrawDefault(CustomInspectorArgs args)
{
    if (g_defaultDrawer)
        g_defaultDrawer(args);
}
} // namespace CustomInspector
