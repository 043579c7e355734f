// The editor's camera choice as cameras see it.

#include "render/EditorCameraType.h"

namespace
{
// Set only while an editor lives: the editor detaches it in its destructor, so no engine run
// sees the choice of an earlier one.
const EditorCameraType* s_choice = nullptr;
} // namespace

EditorCameraType InGameCameraChoice::Get()
{
    return s_choice ? *s_choice : EditorCameraType::GameCamera;
}

void InGameCameraChoice::Attach(const EditorCameraType* choice)
{
    s_choice = choice;
}

void InGameCameraChoice::Detach(const EditorCameraType* choice)
{
    if (s_choice == choice)
        s_choice = nullptr;
}

REGISTER_REFLECTED_TYPE(EditorCameraType)
