#pragma once
// EditorCameraType: which camera the editor's game view renders with, the game's own camera
// or the editor's fly camera (a Camera on an object tagged "EditorCamera"). The editor holds
// the choice (Editor::inGameCameraType); cameras read it through InGameCameraChoice when
// they pick the main camera, since the renderer comes before the editor. Without an editor
// the choice is GameCamera.

#include "reflection/Reflection.h"

#include <cstdint>

enum class EditorCameraType : int32_t
{
    GameCamera = 0,
    EditorCamera = 1
};
REFLECT_ENUM(EditorCameraType, "EditorCameraType", GameCamera, EditorCamera)

/// Where cameras read the editor's camera choice from.
class InGameCameraChoice
{
public:
    /// The editor's choice, or GameCamera while no editor is attached.
    static EditorCameraType Get();
    /// The editor attaches its choice while it lives; a second attach replaces the first.
    static void Attach(const EditorCameraType* choice);
    /// Detaches choice when it is the attached one; nothing otherwise.
    static void Detach(const EditorCameraType* choice);
};
