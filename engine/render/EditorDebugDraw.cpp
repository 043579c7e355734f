// The slot through which the editor answers debug-drawing questions.

#include "render/EditorDebugDraw.h"

REGISTER_REFLECTED_TYPE(DebugDrawOptions)

namespace
{
// Not owned: the installer keeps the object alive while it is set.
IEditorDebugDraw* g_editorDebugDraw = nullptr;
}

void SetEditorDebugDraw(IEditorDebugDraw* editor)
{
    g_editorDebugDraw = editor;
}

IEditorDebugDraw* GetEditorDebugDraw()
{
    return g_editorDebugDraw;
}

bool IsEditorDebugDrawEnabled(const std::shared_ptr<Scene>& scene, DebugDrawOptions option)
{
    // The null test short-circuits, so the virtual call happens only with an editor installed.
    return g_editorDebugDraw && g_editorDebugDraw->IsDebugDrawEnabled(scene, option);
}
