// The editor's undoable component, copy and YAML-read edits, built on the undoable asset
// actions; each opens an atomic step of the undo system so that one undo reverts it.

#include "editor/EditorUtils.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "editor/Editor.h"
#include "editor/UndoSystem.h"
#include "scene/AbstractClassAttribute.h"
#include "scene/Component.h"
#include "scene/GameObject.h"
#include "scene/RequireComponentAttribute.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

#include <string_view>
#include <utility>

namespace
{
// The change behind the action has already been made by the caller, so it is only filed for undo
// here. Without an undo system the action is dropped and the edit stands.
void AddDoneAction(std::unique_ptr<editor_utils::UndoableAction> action)
{
    if (UndoSystem* undo = UndoSystem::Get())
        undo->AddDoneAction(std::move(action));
}

// Marks the object's asset file for saving; an object outside every asset marks nothing.
void SetDirtyIfInAsset(const std::shared_ptr<Object>& object)
{
    const AssetDatabase* database = AssetDatabase::Get();
    if (database && !database->GetAssetFilePath(object).empty())
        Editor::SetDirty(object);
}

// The type part of a "Type$id" key.
std::string_view TypeNameOfKey(std::string_view key)
{
    // Without a '$', find gives npos and substr keeps the whole key: "Transform$12" and
    // "Transform" both yield "Transform". The result views the key's own characters.
    return key.substr(0, key.find('$'));
}

// The requirement of a class attribute that is exactly a RequireComponentAttribute; null otherwise.
ReflectedTypeBase* RequiredType(const ClassAttribute* attribute)
{
    // The exact type match is what makes the static_cast below valid; an attribute class derived
    // from RequireComponentAttribute counts as no requirement.
    if (!attribute || attribute->GetType() != RequireComponentAttribute::TypeOf())
        return nullptr;
    return static_cast<const RequireComponentAttribute*>(attribute)->requiredComponentType;
}

void CallCallbacks(const std::shared_ptr<Object>& object)
{
    ReflectedTypeBase* type = object->GetType();
    // The callbacks take an untyped pointer that must match the run-time type from GetType, so the
    // cast yields the address of the most derived object, not of its Object base.
    void* value = dynamic_cast<void*>(object.get());
    type->CallOnBeforeDeserializeCallback(value);
    type->CallOnAfterDeserializeCallback(value);
}
} // namespace

void EditorUtils::CallOnAfterDeserialize(const std::shared_ptr<Object>& object)
{
    if (!object)
        return;
    std::shared_ptr<GameObject> gameObject;
    if (ReflectedTypeBase::IsAssignable(GameObject::TypeOf(), object->GetType()))
        gameObject = std::static_pointer_cast<GameObject>(object);
    else if (ReflectedTypeBase::IsAssignable(Component::TypeOf(), object->GetType()))
        gameObject = static_cast<Component&>(*object).gameObject();
    // Reached by objects that are neither game object nor component, and by a component attached
    // to no game object.
    if (!gameObject)
    {
        CallCallbacks(object);
        return;
    }
    // Copied: a callback may change the list.
    const std::vector<std::shared_ptr<Component>> components = gameObject->GetComponents();
    for (const std::shared_ptr<Component>& component : components)
        if (component)
            CallCallbacks(component);
    // The game object comes last, so its own callbacks run when those of its components are done.
    CallCallbacks(gameObject);
}

void EditorUtils::DeserializeFromYaml(const editor_utils::VarInfo& field, void* object, ReflectedTypeBase* type,
                                      const qx::yaml::NodeRef& node)
{
    AssetDatabase* database = AssetDatabase::Get();
    TextSerializerContext context;
    context.database = database;
    AssetDatabase_BinaryImporterHandle handle(database, "");
    if (database)
        context.databaseHandle = &handle;

    void* variable = nullptr;
    ReflectedTypeBase* variableType = nullptr;
    // Both outputs start null, so a path that does not resolve is seen as a null variable and the
    // caller's object and type step in together.
    editor_utils::GetVariableAndType(field, variable, variableType);
    if (!variable)
    {
        variable = object;
        variableType = type;
    }
    if (!variable || !variableType)
        return;

    const std::string_view typeName = variableType->GetName();
    qx::yaml::NodeRef part;
    // Both shapes of input are accepted: an entry that is itself keyed "Type$id", as CopyObject
    // passes, or a parent holding such entries, of which the first match wins.
    if (node.HasKey() && TypeNameOfKey(node.Key()) == typeName)
        part = node;
    else
        for (qx::yaml::NodeRef child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
            if (TypeNameOfKey(child.Key()) == typeName)
            {
                part = child;
                break;
            }
    if (!part.IsValid())
        return;

    const TextSerializer serializer(&context, part);
    // The order matters: the value is read, the loading queue then fills in its references, and
    // only after that do the callbacks run, so they see a complete object. The change is recorded
    // last.
    variableType->Deserialize(serializer, variable);
    // A loading pass resolves the object references the read asked for.
    if (database)
        database->ProcessLoadingQueue();
    // The callbacks go to the object that holds the field, since the value read may be just a
    // nested part of it.
    CallOnAfterDeserialize(field.rootObject);
    editor_utils::undoable_actions::execute::ApplyFieldChange(field, &serializer);
}

void EditorUtils::CopyObject(const std::shared_ptr<Object>& copyFrom, const std::shared_ptr<Object>& copyInto)
{
    if (!copyFrom || !copyInto || copyFrom->GetType() != copyInto->GetType())
        return;
    TextSerializerContext context;
    TextSerializer serializer;
    qx::yaml::NodeRef entry;
    if (editor_utils::FindOrTryToCreateContext(copyFrom, context, serializer))
        entry = serializer.GetYamlNode();
    else
    {
        // Not in a YAML asset: its serialized form is written into a scratch tree.
        context = TextSerializerContext();
        // The failed lookup may have left something in the context, and SerializeToScratchTree
        // expects an empty one. The context owns the scratch tree, so it has to outlive the use of
        // entry below.
        entry = editor_utils::SerializeToScratchTree(copyFrom, context);
    }
    DeserializeFromYaml(editor_utils::VarInfo(copyInto, nullptr), dynamic_cast<void*>(copyInto.get()), copyInto->GetType(), entry);
}

std::shared_ptr<Component> EditorUtils::AddComponent(const std::shared_ptr<GameObject>& gameObject, ReflectedTypeBase* componentType)
{
    // Checked before the requirements, so that a refused class adds nothing at all.
    if (!gameObject || !componentType || !ReflectedTypeBase::IsAssignable(Component::TypeOf(), componentType) ||
        componentType->FindAttribute(AbstractClassAttribute::TypeOf()))
        return nullptr;
    UndoSystem::AtomicActionScope step;
    // Requirements are added depth first through recursion: if A requires B and B requires C, the
    // object receives C, B, then A. GetComponent is asked anew for each attribute, so a component
    // brought in by an earlier requirement is not added twice.
    for (const ClassAttribute* attribute : componentType->attributes)
    {
        ReflectedTypeBase* required = RequiredType(attribute);
        if (required && !gameObject->GetComponent(required) && !AddComponent(gameObject, required))
            return nullptr;
    }

    const std::shared_ptr<void> value = componentType->MakeShared();
    if (!value)
        return nullptr;
    UndoSystem::AtomicActionScope nested;
    // Shares ownership with value while pointing at the Component. The cast from void* relies on
    // the Component base starting at the object's own address.
    const std::shared_ptr<Component> component(value, static_cast<Component*>(value.get()));
    const AssetDatabase* database = AssetDatabase::Get();
    const std::string path(database ? database->GetAssetFilePath(gameObject) : std::string_view());
    // The asset entry is made before the component joins the game object, so it exists by the time
    // the component list is reserialized below.
    if (!path.empty())
        editor_utils::undoable_actions::execute::AddObjectToAsset(path, component, nullptr, "");
    else if (const auto* creator = static_cast<const DefaultObjectCreatorAttribute*>(
                 componentType->FindAttribute(DefaultObjectCreatorAttribute::TypeOf()));
             creator && creator->defaultCreator)
    {
        // A game object outside every asset: the component lives in memory only.
        creator->defaultCreator(component);
    }
    gameObject->AddComponent(component);
    AddDoneAction(editor_utils::undoable_actions::ReserializeAfterEdit(
        editor_utils::VarInfo(gameObject, nullptr).Child("components"), false, nullptr));
    SetDirtyIfInAsset(gameObject);
    return component;
}

bool EditorUtils::CanRemoveComponent(const std::shared_ptr<GameObject>& gameObject, const std::shared_ptr<Component>& component,
                                     std::string* outReason)
{
    // A component that is not on this game object has nothing to block its removal; outReason is
    // left untouched in this case.
    if (!gameObject || !component || component->gameObject() != gameObject)
        return true;
    if (outReason)
        outReason->clear();
    bool canRemove = true;
    for (const std::shared_ptr<Component>& other : gameObject->GetComponents())
    {
        if (!other || other == component)
            continue;
        for (const ClassAttribute* attribute : other->GetType()->attributes)
        {
            ReflectedTypeBase* required = RequiredType(attribute);
            // A requirement on a base class also protects derived components: if another component
            // requires Collider, a BoxCollider cannot go, even with a second collider present.
            if (!required || !ReflectedTypeBase::IsAssignable(required, component->GetType()))
                continue;
            // The search continues after the first hit so that outReason collects every
            // requirement.
            canRemove = false;
            if (outReason)
                *outReason += FormatString("%s requires %s component\n", other->GetType()->GetName(), required->GetName());
        }
    }
    // Each line ended in a newline; the last one is dropped.
    if (outReason && !outReason->empty())
        outReason->pop_back();
    return canRemove;
}

void EditorUtils::RemoveComponent(const std::shared_ptr<GameObject>& gameObject, std::shared_ptr<Component> component)
{
    if (!gameObject || !component || !CanRemoveComponent(gameObject, component, nullptr))
        return;
    UndoSystem::AtomicActionScope step;
    // The component leaves the list, and that is recorded, before its entry is removed from the
    // database. The by-value parameter keeps it alive in between.
    gameObject->RemoveComponent(component);
    AddDoneAction(editor_utils::undoable_actions::ReserializeAfterEdit(
        editor_utils::VarInfo(gameObject, nullptr).Child("components"), false, nullptr));
    std::unique_ptr<editor_utils::UndoableAction> removal = editor_utils::undoable_actions::RemoveObjectFromDatabase(component);
    // AddDoneAction only files an action, so the removal has to be carried out here first.
    removal->Do();
    AddDoneAction(std::move(removal));
    SetDirtyIfInAsset(gameObject);
}

qx::yaml::NodeRef editor_utils::SerializeToScratchTree(const std::shared_ptr<Object>& object, TextSerializerContext& ioContext)
{
    ioContext.database = AssetDatabase::Get();
    ioContext.yamlTree = std::make_shared<qx::yaml::Tree>();
    // Allowing just this object keeps the objects it refers to from being written as further
    // entries; the request below is what the flush then writes.
    ioContext.objectsAllowedToSerialize.push_back(object);
    ioContext.objectsRequestedToSerialize.push_back(object);
    TextSerializer root = ioContext.GetRoot();
    root.FlushRequiestedToSerialize();
    // The entry belongs to the tree held by ioContext, so the caller must keep the context while
    // using it.
    return ioContext.yamlTree->Root().FirstChild();
}
