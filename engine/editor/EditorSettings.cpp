// The editor settings' reflection.

#include "editor/EditorSettings.h"

#include "scene/Scene.h"

REFLECT_BEGIN(EditorSettings)
REFLECT_FIELD(defaultScene);
REFLECT_END()
