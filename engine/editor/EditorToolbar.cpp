// The editing keys of the editor frame and the toolbar in its main menu bar: undo, redo and
// delete, play, pause and "Sim one frame", the transform tools and their space, the "gizmos"
// combo of debug drawing, the "Editor camera" switch of play mode, and F to frame the selection.

#include "editor/EditorUIImpl.h"

#include "assets/Resources.h"
#include "editor/Editor.h"
#include "editor/EditorPicking.h"
#include "editor/EditorUIUtils.h"
#include "editor/ImGuiCompat.h"
#include "editor/UndoSystem.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Sphere.h"
#include "render/Camera.h"
#include "render/ImGuiGlue.h"
#include "render/Texture.h"
#include "scene/GameObject.h"
#include "scene/SceneManager.h"
#include "scene/Transform.h"
#include "serialization/DbgVars.h"

#include <imgui.h>

#include <cstdio>
#include <iterator>

namespace
{
/// Where the tool buttons' pictures are kept, under the resources folder.
constexpr const char* kIconFolder = "editor_only/";

/// The names of the debug-drawing kinds, by bit.
constexpr const char* kDebugDrawNames[] = {"BoundingSpheres", "BoundingBoxes", "RigidBodies", "Grid", "GameUI", "GameUIBorders"};
// A debug-drawing kind added without a name here fails to compile. The order is not checked,
// though: the combo uses a name's index as its bit number.
static_assert(std::size(kDebugDrawNames) == size_t(DebugDrawOptions::Count));

/// A small button of id showing the icon-font glyph, or fallback without the icon font, with
/// its tooltip; highlighted when active. True when pressed.
bool IconButton(const char* id, const char* glyph, const char* fallback, const char* tooltip, bool highlighted)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // The colour is pushed in both cases, the ordinary one when not highlighted, so the single pop
    // below matches.
    ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[highlighted ? ImGuiCol_ButtonActive : ImGuiCol_Button]);
    char label[32];
    // ImGui takes the button's identity only from what follows "###", so the visible part may
    // switch between glyph and fallback without making it another button. The buffer holds 31
    // characters; a longer label is cut at the end, where the id stands.
    std::snprintf(label, sizeof(label), "%s###%s", ImGuiGlue::HasIconFont() ? glyph : fallback, id);
    const bool pressed = ImGui::SmallButton(label);
    ImGui::SetItemTooltip("%s", tooltip);
    ImGui::PopStyleColor();
    return pressed;
}

/// Pulls the next button in, so a group of buttons sits close together.
void TightenAfterButton()
{
    // Moves the cursor left by one and a half times the horizontal frame padding: with a padding
    // of 4, the next button starts 6 pixels earlier.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() - ImGui::GetStyle().FramePadding.x * 1.5f);
}
} // namespace

void EditorUIImpl::HandleEditingKeys()
{
    if (UndoSystem* undo = UndoSystem::Get())
    {
        if (IsHotkey({SDL_SCANCODE_Z, true, false}))
            undo->UndoOneAction();
        if (IsHotkey({SDL_SCANCODE_Z, true, true}))
            undo->RedoOneAction();
    }
    if (IsHotkey({SDL_SCANCODE_DELETE, false, false}))
    {
        const Editor* editor = Editor::Get();
        // Assets, components and settings objects are not deleted from here.
        if (const auto go = editor ? std::dynamic_pointer_cast<GameObject>(editor->GetSelectedObject()) : nullptr)
            EditorUIUtils::RemoveGameObjectFromScene(go);
    }
}

void EditorUIImpl::DrawPlayButtons()
{
    Editor* editor = Editor::Get();
    if (!editor)
        return;
    // Read once before the button, so its highlight and tooltip still describe the state before a
    // press in this frame.
    const bool playing = !Editor::IsInEditMode();
    // Play (U+F04B), pause (U+F04C) and step (U+F051) of Font Awesome.
    if (IconButton("play", "\xef\x81\x8b", ">", playing ? "Stop(F4)" : "Play(F4)", playing))
        editor->ToggleEditMode();
    ImGui::SameLine(0.0f, -1.0f);
    TightenAfterButton();
    if (IconButton("pause", "\xef\x81\x8c", "||", editor->m_isPaused ? "Unpause" : "Pause", editor->m_isPaused))
        editor->m_isPaused = !editor->m_isPaused;
    ImGui::SameLine(0.0f, -1.0f);
    TightenAfterButton();
    // Reads the flag after the pause button may have flipped it, so pausing enables the step
    // button in the same frame.
    ImGui::BeginDisabled(!editor->m_isPaused);
    // Assigned, not added: several presses before the request is consumed still ask for one tick.
    if (IconButton("step", "\xef\x81\x91", ">|", "Sim one frame", false))
        editor->m_requestedPausedTicks = 1;
    ImGui::EndDisabled();
}

// Moves the focused scene's editor camera straight back from the selection's bounding sphere,
// keeping its orientation. The key is read here, so this has to run each frame for F to work.
void EditorUIImpl::FrameSelection()
{
    const SceneManager* sceneManager = SceneManager::Get();
    const Editor* editor = Editor::Get();
    const std::shared_ptr<Camera> camera = GetEditorCamera(sceneManager ? sceneManager->GetFocusedScene() : nullptr);
    const std::shared_ptr<GameObject> cameraObject = camera ? camera->gameObject() : nullptr;
    const std::shared_ptr<Transform> cameraTransform = cameraObject ? cameraObject->transform() : nullptr;
    if (!cameraTransform || !IsHotkey({SDL_SCANCODE_F, false, false}) || !editor || !editor->GetSelectedObject())
        return;
    const std::shared_ptr<GameObject> go = GetGameObject(editor->GetSelectedObject());
    Sphere sphere{{0.0f, 0.0f, 0.0f}, 0.0f};
    // A component selected in place of its object is framed through the object it belongs to;
    // anything without a game object or a sphere leaves the camera where it is.
    if (!go || !GetSphere(sphere, go))
        return;

    // The camera's orientation without its scale.
    qx::Matrix4 matrix = cameraTransform->GetMatrix();
    const qx::Vector3 scale = matrix.ScaleVector3D();
    for (int i = 0; i < 3; ++i)
    {
        const float s = i == 0 ? scale.x : (i == 1 ? scale.y : scale.z);
        // Dividing an axis by its length makes it a unit vector: a scale of 2 multiplies the
        // column by 0.5. A zero axis is left alone, which avoids a division by zero.
        if (s > 0.0f)
        {
            qx::Vector4 column = matrix.GetColumn(i);
            column *= 1.0f / s;
            matrix.SetColumn(i, column);
        }
    }
    qx::Quaternion rotation = qx::Quaternion::FromMatrix(qx::Matrix4::ToRotationMatrix(matrix));
    rotation.Normalize();

    qx::Matrix4 framed = qx::Matrix4::Identity();
    framed.SetColumn(3, qx::Vector4(sphere.pos, 1.0f));
    // The camera's local +Z, turned by its rotation and scaled by a negative factor, points behind
    // it. An unrotated camera and a radius of 2 give (0, 0, -5).
    const qx::Vector3 back = (rotation * qx::Vector3(0.0f, 0.0f, 1.0f)) * (sphere.radius * -2.5f);
    // The sphere's centre is the left factor, so the offset is added to it unrotated: a centre of
    // (10, 0, 0) with the offset above puts the camera at (10, 0, -5). The unit scale replaces the
    // one the camera had.
    framed = framed * qx::Matrix4::Transform(back, rotation.ToMatrix(), qx::Vector3(1.0f, 1.0f, 1.0f));
    cameraTransform->SetMatrix(framed);
}

bool EditorUIImpl::ToolButton(const char* id, const char* fileName, const char* tooltip, bool selected)
{
    std::shared_ptr<Texture> texture;
    if (fileName && *fileName)
    {
        auto found = resources.find(fileName);
        if (found == resources.end())
        {
            // Loaded once per run, also when it is missing.
            Resources* loader = Resources::Get();
            std::shared_ptr<Texture> loaded = loader ? loader->Load<Texture>(std::string(kIconFolder) + fileName) : nullptr;
            found = resources.emplace(fileName, std::move(loaded)).first;
        }
        texture = found->second;
    }
    // Without a texture the button is still drawn with an invalid handle, so the tool keeps its
    // place and its tooltip.
    const gfx::TextureHandle handle = texture ? texture->handle : gfx::TextureHandle{gfx::kInvalidHandle};
    const ImTextureID textureId = reinterpret_cast<ImTextureID>(uintptr_t(ImGuiGlue::MakeTextureId(handle, true, 0)));

    const ImGuiStyle& style = ImGui::GetStyle();
    if (selected)
        ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_ButtonActive]);
    const float side = ImGui::GetTextLineHeight();
    const bool pressed = ImGui::ImageButton(id, textureId, ImVec2(side, side), ImVec2(0, 0), ImVec2(1, 1), ImVec4(0, 0, 0, 0),
                                            ImVec4(1, 1, 1, 1));
    // Guarded by the same flag as the push, which keeps ImGui's style stack balanced.
    if (selected)
        ImGui::PopStyleColor();
    ImGui::SetItemTooltip("%s", tooltip);
    return pressed;
}

// Handles the tool keys on every call and draws the buttons only when drawButtons is set, so the
// shortcuts keep working while the toolbar is not drawn.
void EditorUIImpl::DrawToolButtons(bool drawButtons)
{
    struct Tool
    {
        SDL_Scancode key;
        const char* id;
        const char* fileName;
        const char* tooltip;
        // Empty for the Select tool. Two empty optionals compare equal, so Select is the
        // highlighted button when no operation is current.
        std::optional<qx::gizmo::Operation> operation;
    };
    const Tool tools[] = {
        {SDL_SCANCODE_Q, "Select", "cursor.png", "Select (Q)", std::nullopt},
        {SDL_SCANCODE_W, "Translate", "move.png", "Translate (W)", qx::gizmo::Translate},
        {SDL_SCANCODE_E, "Rotate", "rotate.png", "Rotate (E)", qx::gizmo::Rotate},
        {SDL_SCANCODE_R, "Scale", "expand.png", "Scale (R)", qx::gizmo::Scale},
    };
    for (const Tool& tool : tools)
    {
        const bool fired = IsHotkey({tool.key, false, false});
        const bool pressed = drawButtons && ToolButton(tool.id, tool.fileName, tool.tooltip, mCurrentGizmoOperation == tool.operation);
        // Tools are tried in order and a later one overwrites an earlier one: Q and W in the same
        // frame end in Translate.
        if (pressed || fired)
            mCurrentGizmoOperation = tool.operation;
        // Scale is the last of its group and keeps the normal gap before the space toggle.
        if (drawButtons && tool.key != SDL_SCANCODE_R)
            TightenAfterButton();
    }
    // The new mode is derived from this one reading, so the key and the button in the same frame
    // flip it once, not twice. The button's id stays the same while picture and tooltip change, so
    // it remains one button to ImGui.
    const bool world = mCurrentGizmoMode == qx::gizmo::World;
    const bool fired = IsHotkey({SDL_SCANCODE_T, false, false});
    const bool pressed = drawButtons && ToolButton("toggleGizmosMode", world ? "3d-world.png" : "3d-model.png",
                                                   world ? "World Space Gizmos (T)" : "Local Space Gizmos (T)", false);
    if (pressed || fired)
        mCurrentGizmoMode = world ? qx::gizmo::Local : qx::gizmo::World;
    // What follows has no shortcut keys, so nothing is lost by leaving here.
    if (!drawButtons)
        return;

    ImGui::SameLine(0.0f, -1.0f);
    DrawDebugDrawCombo();

    ImGui::SameLine(0.0f, -1.0f);
    Editor* editor = Editor::Get();
    if (editor && !Editor::IsInEditMode())
    {
        // The checkbox works on a local copy because the setting is an enum; a click then swaps
        // the enum between its two cameras.
        bool editorCamera = editor->inGameCameraType == EditorCameraType::EditorCamera;
        if (ImGui::Checkbox("Editor camera", &editorCamera))
            editor->inGameCameraType =
                editor->inGameCameraType == EditorCameraType::EditorCamera ? EditorCameraType::GameCamera : EditorCameraType::EditorCamera;
    }
}

void EditorUIImpl::DrawDebugDrawCombo()
{
    ImGuiCompat::SetNextItemWidthFitPreview("gizmos");
    // EndCombo may be called only when BeginCombo returned true, so a closed combo leaves here.
    if (!ImGui::BeginCombo("##gizmos", "gizmos"))
        return;
    ImGui::Checkbox("DrawGizmosInEditor", &dbg_drawGizmosInEditMode);
    ImGui::Checkbox("DrawGizmosInGame", &dbg_drawGizmosInGameMode);
    uint64_t flags = GetDebugDrawFlags();
    bool changed = false;
    for (size_t bit = 0; bit < std::size(kDebugDrawNames); ++bit)
    {
        const uint64_t mask = uint64_t(1) << bit;
        // The popup flag keeps the list open after a click, so several kinds can be switched in
        // one go.
        if (ImGui::Selectable(kDebugDrawNames[bit], (flags & mask) != 0, ImGuiSelectableFlags_NoAutoClosePopups))
        {
            // Flips only this kind's bit: with flags 5 (bits 0 and 2), clicking bit 2 gives 1, and
            // clicking bit 1 gives 7.
            flags ^= mask;
            changed = true;
        }
    }
    // The flags are stored only after a click, not in every frame the list is open.
    if (changed)
        SetDebugDrawFlags(flags);
    ImGui::EndCombo();
}
