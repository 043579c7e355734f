// The type object of CustomInspectorAttribute and the default-inspector hook the editor fills.

#include "scene/CustomInspectorAttribute.h"

#include "reflection/Reflection.h"
#include "serialization/Object.h"

REFLECT_BEGIN(CustomInspectorAttribute)
REFLECT_END()

namespace CustomInspector
{
namespace
{
// Null stands for no editor; both hooks are plain globals, tested before each call, and a later
// Set call replaces the earlier function.
CustomInspectorFunction g_defaultDrawer = nullptr;
ObjectDrawerFunction g_objectDrawer = nullptr;
} // namespace

void SetDefaultDrawer(CustomInspectorFunction drawer) { g_defaultDrawer = drawer; }

void DrawDefault(CustomInspectorArgs args)
{
    if (g_defaultDrawer)
        g_defaultDrawer(args);
}

void SetObjectDrawer(ObjectDrawerFunction drawer) { g_objectDrawer = drawer; }

bool DrawObject(std::shared_ptr<Object> object)
{
    if (!g_objectDrawer)
        return false;
    // The reference is passed on, not copied. True means that a drawer was called, whatever it
    // drew.
    g_objectDrawer(std::move(object));
    return true;
}
} // namespace CustomInspector
