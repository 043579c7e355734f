#pragma once
// CustomInspectorAttribute: a class that wants its own inspector instead of the plain field
// list names the function that draws it. Plain data here: the editor's inspector window finds
// the attribute on the type, calls the function with CustomInspectorArgs, and installs
// itself as the default drawer that such a function may fall back to (CustomInspector::DrawDefault)
// and as the drawer of whole objects for windows below the editor (CustomInspector::DrawObject).

#include "reflection/ClassAttribute.h"
#include "core/ReflectionMacros.h"

#include <memory>
#include <string_view>

class Object;
class ReflectedTypeBase;
struct SkipSerializationHelper;
namespace editor_utils
{
struct VarInfo;
}

/// What a custom inspector receives: the value to draw, its type, its row name, its field path
/// and the defaulted-state walker positioned on it.
struct CustomInspectorArgs
{
    void* object = nullptr;
    ReflectedTypeBase* type = nullptr;
    std::string_view fieldName;
    const editor_utils::VarInfo* varInfo = nullptr;
    const SkipSerializationHelper* prevSerializationInfo = nullptr;
};

using CustomInspectorFunction = void (*)(CustomInspectorArgs args);

class CustomInspectorAttribute : public ClassAttribute
{
    REFLECTED_CLASS(CustomInspectorAttribute)

public:
    explicit CustomInspectorAttribute(CustomInspectorFunction inFunction = nullptr)
        : ClassAttribute(true)
        , inspectorFunction(inFunction)
    {
    }

    /// Draws the class's inspector in place of the default field list.
    CustomInspectorFunction inspectorFunction = nullptr;
};

namespace CustomInspector
{
/// Installed by the editor's inspector window while it exists (null removes it).
void SetDefaultDrawer(CustomInspectorFunction drawer);
/// Draws the standard field-by-field inspector of args' object; does nothing without an editor.
void DrawDefault(CustomInspectorArgs args);

/// What draws a whole object with undo inside another window.
using ObjectDrawerFunction = void (*)(std::shared_ptr<Object> object);
/// Installed by the editor's inspector window while it exists (null removes it).
void SetObjectDrawer(ObjectDrawerFunction drawer);
/// Draws object's inspector rows into the current window; false (nothing drawn) without an editor.
bool DrawObject(std::shared_ptr<Object> object);
} // namespace CustomInspector
