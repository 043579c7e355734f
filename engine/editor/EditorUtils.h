#pragma once
// EditorUtils: the editor's undoable edits of scene objects and of values read from YAML. A
// component is added together with the components its class requires, removed only when no
// other component of its game object requires it, an object takes over another's serialized
// state, and a YAML node (a pasted clipboard text) is read into a field; each is one undo
// step, written into the asset's tree through the undoable asset actions:
//
//     auto body = EditorUtils::AddComponent<RigidBody>(gameObject);   // a Transform too, if missing
//
// A game object outside every asset (a play-mode copy) changes in memory only: its steps do
// nothing, and no file is marked for saving.
//
// EditorUtils is also a reflected type ("EditorUtils") whose bound SaveCurrentSceneAs can be
// called by name: it writes the current scene to "assets/<name>.asset" under the write folder,
// replacing the old file only once the new one is complete (the input debug window's
// "saveScene" buttons reach it through InputDebugServices while the editor runs). In
// editor_utils, BeautifyVarName gives the label the inspector shows for a field name (the
// ground grid's DrawGrid is declared in editor/EditorGrid.h):
//
//     EditorUtils::SaveCurrentSceneAs("levels/test");          // assets/levels/test.asset
//     editor_utils::BeautifyVarName("m_requestedPausedTicks"); // "requested paused ticks"

#include "assets/UndoableAssetActions.h"
#include "core/ReflectionMacros.h"

#include <memory>
#include <string>
#include <string_view>

class Component;
class GameObject;
class Object;
class ReflectedTypeBase;
class TextSerializerContext;

namespace qx::yaml
{
class NodeRef;
}

class EditorUtils
{
    // ---- Reflected members: the type "EditorUtils" and its bound "SaveCurrentSceneAs".
    REFLECTED_CLASS(EditorUtils)

public:
    virtual ~EditorUtils() = default;

    /// Writes the current scene to "assets/<name>.asset" under the write folder; true when
    /// the file was written. Without a scene, for an empty or absolute name, a name with a
    /// ".." part, or when writing fails, one line is logged, the old file is kept and the
    /// answer is false.
    static bool SaveCurrentSceneAs(std::string_view name);
    // ---- End of the reflected members.

    /// Runs the before- and after-deserialize callbacks of an object changed in place: of
    /// every component of its game object and of the game object itself for a component or a
    /// game object, of the object alone otherwise.
    static void CallOnAfterDeserialize(const std::shared_ptr<Object>& object);
    /// Reads the part of node keyed by the value's type name (node itself, or its first such
    /// child) into the value field names (object and type when the path does not resolve),
    /// runs the callbacks and records the change with that part as copy-fields hint. Nothing
    /// changes when no part matches.
    static void DeserializeFromYaml(const editor_utils::VarInfo& field, void* object, ReflectedTypeBase* type,
                                    const qx::yaml::NodeRef& node);
    /// Gives copyInto the serialized state of copyFrom (same run-time type only), as an
    /// undoable change of copyInto listing exactly the fields copyFrom's entry lists.
    static void CopyObject(const std::shared_ptr<Object>& copyFrom, const std::shared_ptr<Object>& copyInto);

    /// Adds a new component of componentType, and before it those its class requires that
    /// the game object lacks, as one undo step; null (nothing added) for a type that is not a
    /// component class, an abstract class, or a requirement that cannot be added.
    static std::shared_ptr<Component> AddComponent(const std::shared_ptr<GameObject>& gameObject,
                                                   ReflectedTypeBase* componentType);
    /// AddComponent for the component class T.
    template <class T>
    static std::shared_ptr<T> AddComponent(const std::shared_ptr<GameObject>& gameObject)
    {
        return std::static_pointer_cast<T>(AddComponent(gameObject, T::TypeOf()));
    }
    /// False when another component of gameObject requires component's class (or one it
    /// derives from); outReason, when given, then names each, one line per requirement.
    static bool CanRemoveComponent(const std::shared_ptr<GameObject>& gameObject, const std::shared_ptr<Component>& component,
                                   std::string* outReason);
    /// Removes component and everything it owns from gameObject and its asset, as one undo
    /// step; nothing when CanRemoveComponent refuses.
    static void RemoveComponent(const std::shared_ptr<GameObject>& gameObject, std::shared_ptr<Component> component);
};

namespace editor_utils
{
/// Writes object alone as the one entry of a new scratch tree of ioContext (an empty context,
/// given the asset database) and returns that entry: the serialized form of an object outside
/// every YAML asset.
qx::yaml::NodeRef SerializeToScratchTree(const std::shared_ptr<Object>& object, TextSerializerContext& ioContext);
/// The inspector label of a variable name: one prefix ("m_", "u_", an "m" before a capital,
/// "uparam_", "sparam_") dropped, underscores dropped, capitals lowered after a space.
std::string BeautifyVarName(std::string_view varName);
} // namespace editor_utils
