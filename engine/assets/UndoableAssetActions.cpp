// Field paths, the undoable inspector edits and the re-serialization behind them, the
// creation hints, the add, remove and copy actions, and the editor's host slot. Each action
// does its database and tree work itself; the host, when the editor installed one, keeps
// the step for undo and marks the file for saving.

#include "assets/UndoableAssetActions.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "core/StringsStorage.h"
#include "reflection/ReflectUtils.h"
#include "reflection/ReflectedTypeStdVector.h"
#include "serialization/GenericObject.h"
#include "serialization/Object.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <utility>

// Keeps objects and their entries in an asset's serialized tree in step, and packs each change as
// an action that can be undone. An inspector edit holds two snapshots of one entry, before and
// after the change; ApplyTree writes one of them back and has the database read the result again.
// The add and remove actions hold such edits next to the objects they register or drop.
// ReserializeAfterEdit goes the other way and writes an object's current values into its entry.
// The functions in the execute namespace make the change first and hand the action to the host
// afterwards.
REFLECT_BEGIN(DefaultObjectCreatorAttribute)
REFLECT_END()

namespace editor_utils
{
// The value holds the asset path first and the system path second. The key is a shared pointer, so
// a hint keeps its object alive until the hint is removed.
std::unordered_map<std::shared_ptr<Object>, std::pair<std::string, std::string>> assetCreationPathHints;

namespace
{
// Set by the editor while it runs; nothing else writes it.
IAssetActionsHost* s_host = nullptr;

// Written at the edited field of the scratch mask in ReserializeAfterEdit, so that the field
// counts as present there; it does not go into the asset's own tree.
constexpr std::string_view kSerializeFullyMarker = "serializethisvarfullyplease";

// Looked up at each call, so an edit undone much later works on the database that runs then. The
// add action differs: it keeps the pointer it was made with.
AssetDatabase* Database()
{
    return System<AssetDatabase>::GetInternal();
}

// Hands a performed action to the editor; without one it is dropped.
void RecordDone(std::unique_ptr<UndoableAction> action)
{
    if (IAssetActionsHost* host = GetAssetActionsHost())
        host->AddDoneAction(std::move(action));
}

// Marks a file for the editor's next save; an empty path names no file.
void MarkDirty(std::string_view path)
{
    IAssetActionsHost* host = GetAssetActionsHost();
    if (host && !path.empty())
        host->SetDirty(path);
}

// One undo step for the length of a scope, when an editor runs.
class AtomicStep
{
public:
    AtomicStep()
        : m_host(GetAssetActionsHost())
    {
        if (m_host)
            m_host->BeginAtomicAction();
    }
    ~AtomicStep()
    {
        // A host that was replaced or taken away during the scope gets no end call through the old
        // pointer, and a new host gets none for a step it never began.
        if (m_host && m_host == GetAssetActionsHost())
            m_host->EndAtomicAction();
    }
    // A copy would end the same step a second time.
    AtomicStep(const AtomicStep&) = delete;
    AtomicStep& operator=(const AtomicStep&) = delete;

private:
    IAssetActionsHost* m_host;
};

// An object in a file with another extension gets no serializer context, and ReserializeAfterEdit
// then returns an action that just reads the whole file again.
bool IsYamlAssetPath(std::string_view path)
{
    const std::string_view extension = AssetDatabase::GetFileExtension(path);
    return extension == "asset" || extension == "meta";
}

// The serialized tree of a YAML asset, loading the asset when nothing of it is loaded and
// its file is there.
std::shared_ptr<qx::yaml::Tree> LoadedTree(AssetDatabase& database, std::string_view path)
{
    // A tree that is already there is used as it is, since it may hold edits not yet saved. After
    // a load the result can still be null, so callers check it.
    std::shared_ptr<qx::yaml::Tree> tree = database.GetOriginalSerializedAssetTree(path);
    if (!tree && !path.empty() && database.CanReadAssetFile(path))
    {
        database.LoadAll(path);
        tree = database.GetOriginalSerializedAssetTree(path);
    }
    return tree;
}

// Makes the root of an asset tree a map; false when it holds something else.
bool MakeRootMap(qx::yaml::Tree& tree)
{
    const qx::yaml::NodeRef root = tree.Root();
    if (root.IsMap())
        return true;
    // Entries are keyed, so the root has to be a map before one is appended. A root with no
    // children, as in a new asset, can be turned into one without losing entries; a sequence with
    // items is left untouched.
    if (root.NumChildren() != 0)
        return false;
    root.SetType(qx::yaml::NodeType::Map);
    return true;
}

// A snapshot of the entry of uid: a root holding a copy of the entry, key included, or nothing.
qx::yaml::Tree TakeSnapshot(AssetDatabase* database, const AssetPathDescriptor& uid)
{
    qx::yaml::Tree snapshot;
    // An object without an entry leaves the snapshot's root empty. ApplyTree reads that as "no
    // entry", which is how one kind of edit can also stand for adding or removing an entry.
    const qx::yaml::NodeRef entry = database ? database->GetOriginalSerializedObjectNode(uid) : qx::yaml::NodeRef();
    if (entry.IsValid())
        YamlUtils::DuplicateSerialized(entry, snapshot.Root().AppendChild(entry.Key()), true);
    return snapshot;
}

// Writes parent as an object reference under the entry's "__parent", named from path.
void WriteParentReference(AssetDatabase& database, const std::shared_ptr<qx::yaml::Tree>& tree, qx::yaml::NodeRef entry,
                          const std::shared_ptr<Object>& parent, std::string_view path)
{
    TextSerializerContext context;
    context.yamlTree = tree;
    context.database = &database;
    context.assetFilePathForUIDLocality = std::string(path);
    // The reference is requested on the entry but flushed through the tree's root, and this has to
    // happen before the local context goes out of scope.
    TextSerializer(&context, entry).Child(AssetDatabase::parentNodePath).RequestSerialization(parent);
    TextSerializer(&context, tree->Root()).FlushRequiestedToSerialize();
}
} // namespace

// ---------------------------------------------------------------------------------------
// Field paths

VarInfo VarInfo::Child(std::string_view fieldPath) const
{
    // Dots part field names, so "limits.max" adds two name steps. An element of a vector is
    // reached through the overload that takes an index.
    VarInfo result = *this;
    for (const std::string_view part : qx::string_utils::Split(fieldPath, '.'))
        result.path.emplace_back(part);
    return result;
}

VarInfo VarInfo::Child(int index) const
{
    // The index is not checked here; GetVariableAndType refuses one that is negative or past the
    // end when it resolves the path.
    VarInfo result = *this;
    result.path.emplace_back(index);
    return result;
}

// Walks the path from the root object, carrying an address and its reflected type from step to
// step. An empty path gives the root object itself. The address points into the object, or into a
// vector's storage, so it holds only while the object lives and no vector on the way reallocates.
void GetVariableAndType(const VarInfo& varInfo, void*& outVariable, ReflectedTypeBase*& outType)
{
    outVariable = nullptr;
    outType = nullptr;
    if (!varInfo.rootObject)
        return;
    // The fields are reached from the start of the whole object, which may differ from the address
    // of its Object base.
    void* variable = dynamic_cast<void*>(varInfo.rootObject.get());
    ReflectedTypeBase* type = varInfo.rootObject->GetType();
    for (const VarInfo::FieldName& step : varInfo.path)
    {
        if (step.isString && type == GenericObject::TypeOf())
        {
            // A script property set's fields sit under "data", as in its stored form.
            const auto* generic = static_cast<const GenericObject*>(variable);
            // For the path "data.speed" this step moves on to the held data and its own type, and
            // the next step looks for "speed" there. Another name, or a property set without type
            // or data, ends the walk with both outputs null.
            if (step.name != "data" || !generic->type || !generic->data)
                return;
            variable = generic->data;
            type = generic->type.get();
        }
        else if (step.isString)
        {
            // A vector, a shared pointer or a primitive has no fields: a name step on it fails.
            const ReflectedField* found = nullptr;
            for (const ReflectedField& field : type->fields)
                if (field.name == step.name)
                {
                    found = &field;
                    break;
                }
            if (!found)
                return;
            variable = found->GetPtr(variable);
            type = found->type;
        }
        else
        {
            if (!type->IsQxVector())
                return;
            const auto* vectorType = static_cast<const ReflectedTypeStdVectorBase*>(type);
            const size_t count = vectorType->GetCount(variable);
            // The sign is tested before the cast, which would turn -1 into a huge number. With
            // three elements, indices 0 to 2 pass.
            if (step.index < 0 || static_cast<size_t>(step.index) >= count)
                return;
            ReflectedTypeBase* elementType = vectorType->GetElementType();
            // Elements lie one after another, so index 2 with an element size of 16 bytes is 32
            // bytes past the start of the data.
            variable = static_cast<char*>(vectorType->GetData(variable)) + static_cast<size_t>(step.index) * elementType->SizeOf();
            type = elementType;
        }
    }
    // The outputs are set after the last step, so a path that fails half-way never hands out the
    // address of a parent field.
    outVariable = variable;
    outType = type;
}

// ---------------------------------------------------------------------------------------
// The host

void SetAssetActionsHost(IAssetActionsHost* host)
{
    // The pointer is kept but not owned. Whoever installs a host has to set null here before the
    // host is destroyed, as later actions ask for it again.
    s_host = host;
}

IAssetActionsHost* GetAssetActionsHost()
{
    return s_host;
}

// ---------------------------------------------------------------------------------------
// Inspector edits

UndoableInspectorEdit::UndoableInspectorEdit(const AssetPathDescriptor& inUid, qx::yaml::Tree inTreeBefore,
                                             qx::yaml::Tree inTreeAfter, bool inApplyToFullTree)
    : uid(inUid)
    , treeBefore(std::move(inTreeBefore))
    , treeAfter(std::move(inTreeAfter))
    , applyToFullTree(inApplyToFullTree)
{
}

// Puts one snapshot into the asset's tree, then has the database read what changed. The snapshot
// replaces the whole tree, replaces or appends one entry, or, when it is empty, takes the entry
// out.
void UndoableInspectorEdit::ApplyTree(const qx::yaml::Tree& tree)
{
    AssetDatabase* database = Database();
    if (!database)
        return;
    const std::string_view path = uid.GetAssetPath();
    // The asset may have been unloaded since the edit was made: it is read again first.
    const std::shared_ptr<qx::yaml::Tree> assetTree = LoadedTree(*database, path);
    if (!assetTree || !MakeRootMap(*assetTree))
    {
        LOG_ERROR("Failed to apply an edit of '%.*s': the asset has no serialized tree", QX_VIEW_ARG(uid.GetFullPath()));
        return;
    }

    // An address without an id names the file itself; the target is then the root, and the whole
    // file is read again.
    const bool hasId = !uid.GetAssetId().empty();
    // Assigned into the existing tree object rather than swapped for a new one, so everyone who
    // shares the pointer, the asset's record included, sees the new content.
    if (applyToFullTree)
        *assetTree = tree;
    else
    {
        const qx::yaml::NodeRef root = assetTree->Root();
        qx::yaml::NodeRef target = hasId ? database->GetOriginalSerializedObjectNode(uid) : root;
        // The snapshot is only read: DuplicateSerialized takes its nodes as editable handles.
        const qx::yaml::NodeRef entry = const_cast<qx::yaml::Tree&>(tree).Root().FirstChild();
        // A first child without key, value and children counts as no entry, just like a missing
        // one. Undoing the addition of "Light$7" comes here: the snapshot from before was empty,
        // so the entry is removed.
        const bool noEntry = !entry.IsValid() || (entry.Key().empty() && entry.Val().empty() && entry.NumChildren() == 0);
        if (noEntry)
        {
            if (target == root)
                root.ClearChildren();
            else if (target.IsValid())
                target.Remove();
        }
        else
        {
            // The entry is gone from the tree, as when a removal is undone. It comes back under
            // the key kept in the snapshot, at the end of the map rather than at its old place.
            if (!target.IsValid())
                target = root.AppendChild(entry.Key());
            YamlUtils::DuplicateSerialized(entry, target, true);
        }
    }
    MarkDirty(path);
    // With one entry changed, reading that object again is enough. After the whole tree was
    // replaced any entry may differ, so the file is read as a whole.
    if (hasId && !applyToFullTree)
        database->ReDeserialize(uid);
    else
        database->ReDeserialize(path);
}

// The snapshot from before is taken here, so the helper has to be made before the entry is added,
// changed or removed.
UndoableInspectorEdit::UndoableInspectorEditHelper::UndoableInspectorEditHelper(const AssetPathDescriptor& inUid)
    : uid(inUid)
    , originalTree(TakeSnapshot(Database(), inUid))
{
}

// Looks the entry up again by its address, so it may have been made, replaced or removed since the
// start. Call it once, after all writing is flushed: the first snapshot is moved out into the
// edit.
std::unique_ptr<UndoableInspectorEdit> UndoableInspectorEdit::UndoableInspectorEditHelper::EndInspectorEdit()
{
    return std::make_unique<UndoableInspectorEdit>(uid, std::move(originalTree), TakeSnapshot(Database(), uid), false);
}

// Doing and undoing are the same, because the action holds a path and no snapshot.
void UndoableReserialize::Do()
{
    if (AssetDatabase* database = Database())
        database->ReDeserialize(path);
}

void UndoableReserialize::Undo()
{
    if (AssetDatabase* database = Database())
        database->ReDeserialize(path);
}

// ---------------------------------------------------------------------------------------
// Creation hints and the object's entry

void AddAssetCreationPathHint(const std::shared_ptr<Object>& obj, const std::string& objPath, const std::string& objSystemPath)
{
    // A second hint for the same object replaces the first, and a null object is ignored.
    if (obj)
        assetCreationPathHints[obj] = {objPath, objSystemPath};
}

void RemoveAssetCreationPathHint(const std::shared_ptr<Object>& obj)
{
    assetCreationPathHints.erase(obj);
}

// Prepares a serializer on the object's entry and makes what is lacking on the way: the asset from
// a creation hint, the tree by loading the file, and the entry itself. On false both outputs are
// unchanged, though a hinted object may have been added to its asset by then. The serializer keeps
// a pointer to outContext, so the context has to outlive it.
bool FindOrTryToCreateContext(const std::shared_ptr<Object>& object, TextSerializerContext& outContext,
                              TextSerializer& outSerializer)
{
    AssetDatabase* database = Database();
    if (!database || !object)
        return false;
    std::string path(database->GetAssetFilePath(object));
    if (path.empty())
    {
        const auto hint = assetCreationPathHints.find(object);
        if (hint == assetCreationPathHints.end())
            return false;
        // Copied: the creator of a new object may replace or remove the hint.
        const std::pair<std::string, std::string> target = hint->second;
        undoable_actions::execute::AddObjectToAsset(target.first, object, nullptr, target.second);
        // Asked again instead of taking the hint's path: the database tells whether the object was
        // really registered, and where.
        path = std::string(database->GetAssetFilePath(object));
        if (path.empty())
            return false;
    }
    if (!IsYamlAssetPath(path))
        return false;

    const std::shared_ptr<qx::yaml::Tree> tree = LoadedTree(*database, path);
    if (!tree || !MakeRootMap(*tree))
    {
        LOG_ERROR("Failed to write '%.*s': its asset has no serialized tree", QX_VIEW_ARG(database->GetAssetUID(object)));
        return false;
    }
    outContext.yamlTree = tree;

    qx::yaml::NodeRef entry = database->GetOriginalSerializedObjectNode(object);
    if (!entry.IsValid())
    {
        // The asset lists the object nowhere: its entry is made as an undo step of its own.
        const AssetPathDescriptor uid(database->GetAssetUID(object));
        // Begun while the entry does not exist, so its first snapshot is empty and undoing the
        // step takes the entry out again.
        auto edit = undoable_actions::BeginInspectorEdit(uid);
        // Asked before the entry is appended: GetSerializationParent trusts an entry once there is
        // one, and a new, empty entry would tell it that the object has no parent.
        const std::shared_ptr<Object> parent = database->GetSerializationParent(object);
        // Type "Light" and id "7" give "Light$7"; the lookup takes the part after the first "$" as
        // the id.
        const std::string key = std::string(object->GetType()->GetName()) + "$" + std::string(uid.GetAssetId());
        entry = tree->Root().AppendChild(key);
        entry.SetType(qx::yaml::NodeType::Map);
        if (parent)
            WriteParentReference(*database, tree, entry, parent, path);
        // Recorded before the caller begins its own edit, so undoing a field change leaves the new
        // entry in place and a further undo removes it.
        RecordDone(edit->EndInspectorEdit());
    }
    outSerializer = TextSerializer(&outContext, entry);
    outContext.database = database;
    outContext.assetFilePathForUIDLocality = path;
    return true;
}

// ---------------------------------------------------------------------------------------
// Adding and removing objects

UndoableAddObjectToAssetDatabase::UndoableAddObjectToAssetDatabase(AssetDatabase* inDatabase, std::string_view inPath,
                                                                   std::shared_ptr<Object> inObject,
                                                                   std::shared_ptr<Object> inParent,
                                                                   std::string_view inSystemPathHint)
    : database(inDatabase)
    , object(std::move(inObject))
    , path(inPath)
    , parent(std::move(inParent))
    , systemPathHint(inSystemPathHint)
{
}

// The first run lets the database choose an id and builds the entry. A later run puts the same
// object back under the same id, so addresses written in the meantime still name it.
void UndoableAddObjectToAssetDatabase::Do()
{
    if (!database || !object || path.empty())
        return;
    AtomicStep step;
    if (!systemPathHint.empty())
        database->SetNonExistingAssetSystemPath(path, systemPathHint);
    if (!idKnown)
    {
        // An existing file is read before it is added to, or its next save would keep only
        // the new object.
        if (!database->GetOriginalSerializedAssetTree(path) && database->CanReadAssetFile(path))
            database->LoadAll(path);
        // The cast picks the overload that takes a file path and returns the new id; the one used
        // for a redo takes a full address.
        objectId = std::string(database->AddObjectToAsset(std::string_view(path), object));
        idKnown = true;
        const AssetPathDescriptor uid(path, objectId);
        const std::shared_ptr<qx::yaml::Tree> tree = database->GetOriginalSerializedAssetTree(path);
        if (tree && MakeRootMap(*tree))
        {
            auto edit = undoable_actions::BeginInspectorEdit(uid);
            const std::string key = std::string(object->GetType()->GetName()) + "$" + objectId;
            qx::yaml::NodeRef entry = tree->Root().AppendChild(key);
            // The entry starts as an empty map and gets at most a parent reference here; the
            // object's field values are not written by this action.
            entry.SetType(qx::yaml::NodeType::Map);
            if (parent)
                WriteParentReference(*database, tree, entry, parent, path);
            // Kept in this action rather than recorded by itself, so that the object and its entry
            // come and go in one undo.
            assetYamlEdit = edit->EndInspectorEdit();
        }
        else
            LOG_ERROR("'%s$%s' has no entry: its asset has no serialized tree", path.c_str(), objectId.c_str());
    }
    else
    {
        // The object is registered before its entry is put back, because applying the edit ends in
        // reading that address again.
        database->AddObjectToAsset(AssetPathDescriptor(path, objectId), object);
        if (assetYamlEdit)
            assetYamlEdit->Do();
    }
    MarkDirty(path);
}

void UndoableAddObjectToAssetDatabase::Undo()
{
    // Before the first Do no id is known and there is nothing to take back. The id stays known
    // after an undo, which makes the next Do a redo.
    if (!database || !object || !idKnown)
        return;
    // The action's own shared pointer keeps the object alive while it is out of the asset.
    database->RemoveObjectFromAsset(object);
    if (assetYamlEdit)
        assetYamlEdit->Undo();
    MarkDirty(path);
}

void UndoableRemoveObjectsAssetDatabase::Do()
{
    AssetDatabase* database = Database();
    if (!database)
        return;
    // The first run stores one id for each object, so equal sizes mean that the ids and edits are
    // already there and only need to be applied again. An empty object list also takes the redo
    // branch, where it does nothing.
    if (objectsIds.size() != objects.size())
    {
        objectsIds.clear();
        assetYamlEdit.clear();
        for (const std::shared_ptr<Object>& object : objects)
        {
            const AssetPathDescriptor uid(database->GetAssetUID(object));
            // An empty id is stored too, because Undo walks ids and objects by the same index. The
            // edits have no such pairing: three objects of which one has no address give three ids
            // and two edits.
            objectsIds.emplace_back(uid.GetAssetId());
            // An object without an address has no entry to keep, and none to come back to.
            if (uid.GetAssetId().empty())
                continue;
            if (path.empty())
                path = std::string(uid.GetAssetPath());
            auto edit = undoable_actions::BeginInspectorEdit(uid);
            const qx::yaml::NodeRef entry = database->GetOriginalSerializedObjectNode(uid);
            if (entry.IsValid())
                entry.Remove();
            assetYamlEdit.push_back(edit->EndInspectorEdit());
        }
    }
    else
    {
        for (const std::unique_ptr<UndoableAction>& edit : assetYamlEdit)
            edit->Do();
    }
    // Done after the loop above, which still needs the database to know each object's address and
    // entry.
    for (const std::shared_ptr<Object>& object : objects)
        database->RemoveObjectFromAsset(object);
}

void UndoableRemoveObjectsAssetDatabase::Undo()
{
    AssetDatabase* database = Database();
    if (!database)
        return;
    // All objects are registered again before the first entry returns: putting an entry back reads
    // its object again, and the removed objects may refer to one another.
    for (size_t i = 0; i < objects.size() && i < objectsIds.size(); ++i)
        if (!objectsIds[i].empty())
            database->AddObjectToAsset(AssetPathDescriptor(path, objectsIds[i]), objects[i]);
    for (auto it = assetYamlEdit.rbegin(); it != assetYamlEdit.rend(); ++it)
        (*it)->Undo();
}

namespace undoable_actions
{
std::unique_ptr<UndoableInspectorEditHelper> BeginInspectorEdit(const AssetPathDescriptor& uid)
{
    return std::make_unique<UndoableInspectorEdit::UndoableInspectorEditHelper>(uid);
}

// Lets callers run and record the result without testing for null.
std::unique_ptr<UndoableAction> Empty()
{
    return std::make_unique<EmptyUndoable>();
}

// Writes the object's present values into its entry and returns the edit from the old entry to the
// new one. The tree already holds the result when this returns, but the object is not read again;
// callers do that by running the action or by reading the file. Without a database or object, or
// when an object without an asset path gets no context, the result is an empty action.
std::unique_ptr<UndoableAction> ReserializeAfterEdit(VarInfo varInfo, bool isReset, const TextSerializer* copyFieldsHint)
{
    AssetDatabase* database = Database();
    const std::shared_ptr<Object>& object = varInfo.rootObject;
    if (!database || !object)
        return Empty();
    TextSerializerContext context;
    TextSerializer serializer;
    // A null rootObjectParentPtr means "keep the present parent", while a pointer to a null shared
    // pointer means "write no parent". The present parent has to be read before the entry is
    // cleared below, which removes the reference.
    const std::shared_ptr<Object> parent =
        varInfo.rootObjectParentPtr ? *varInfo.rootObjectParentPtr : database->GetSerializationParent(object);
    if (!FindOrTryToCreateContext(object, context, serializer))
    {
        const std::string_view path = database->GetAssetFilePath(object);
        if (!path.empty())
            return std::make_unique<UndoableReserialize>(path);
        return Empty();
    }

    const AssetPathDescriptor uid(database->GetAssetUID(object));
    // Begun after the context was made, so that the first snapshot includes an entry that was
    // created just now.
    auto edit = BeginInspectorEdit(uid);

    // The mask: a copy of the entry as it stands, with the edited field forced in (or out).
    qx::yaml::Tree previous;
    const qx::yaml::NodeRef previousEntry = previous.Root().AppendChild(serializer.GetYamlNode().Key());
    // This has to be a copy, since the real entry is emptied further down while the mask is still
    // being read.
    YamlUtils::DuplicateSerialized(serializer.GetYamlNode(), previousEntry, true);
    TextSerializerContext scratch;
    TextSerializer field(&scratch, previousEntry);
    // A path of the name "items" and the index 2 goes down to "items" and then to its third
    // element, in the mask and not in the asset's tree.
    for (const VarInfo::FieldName& step : varInfo.path)
        field = step.isString ? field.Child(std::string_view(step.name)) : field.Child(step.index);
    field.ClearValue();
    // A reset takes the field out of the mask. A defined hint gives the field the hint's own
    // content, which limits what is written below it; a missing or undefined hint falls back to
    // the marker.
    if (isReset)
        field.Clear();
    else if (copyFieldsHint && copyFieldsHint->IsDefined())
        YamlUtils::DuplicateSerialized(copyFieldsHint->GetYamlNode(), field.GetYamlNode(), false);
    else
        field << kSerializeFullyMarker;

    // Emptied first, or fields that the mask now leaves out would remain from the last time the
    // entry was written.
    serializer.ClearValue();
    serializer.skipSerializationHelper = SkipSerializationHelper(false, previousEntry);
    object->GetType()->Serialize(serializer, dynamic_cast<const void*>(object.get()));
    // Clearing the entry also removed its parent reference, so it is requested anew.
    if (parent)
        serializer.Child(AssetDatabase::parentNodePath).RequestSerialization(parent);
    context.assetFilePathForUIDLocality = std::string(uid.GetAssetPath());
    // The flush has to come before EndInspectorEdit, or the second snapshot would be taken without
    // the requested references.
    TextSerializer(&context, context.yamlTree->Root()).FlushRequiestedToSerialize();

    MarkDirty(uid.GetAssetPath());
    return edit->EndInspectorEdit();
}

// Builds the action for the running database without performing it; nothing is registered until
// its Do is called.
std::unique_ptr<UndoableAddObjectToAssetDatabase> AddObjectToAsset(std::string_view filePath, std::shared_ptr<Object> newObject,
                                                                   std::shared_ptr<Object> parent, std::string_view systemPathHint)
{
    return std::make_unique<UndoableAddObjectToAssetDatabase>(Database(), filePath, std::move(newObject), std::move(parent),
                                                              systemPathHint);
}

std::unique_ptr<UndoableRemoveObjectsAssetDatabase> RemoveObjectFromDatabase(std::shared_ptr<Object> objectToRemove)
{
    std::vector<std::shared_ptr<Object>> objects;
    if (objectToRemove)
        objects.push_back(std::move(objectToRemove));
    // Breadth first: the object, what it owns, what that owns, and so on.
    for (size_t i = 0; i < objects.size(); ++i)
    {
        // Copied out of the list: GetChildObjects appends to the same vector, and a reference into
        // it would dangle once it grows.
        const std::shared_ptr<Object> owner = objects[i];
        ReflectUtils::GetChildObjects(owner.get(), objects);
    }
    return std::make_unique<UndoableRemoveObjectsAssetDatabase>(std::move(objects));
}

namespace execute
{
void ApplyFieldChange(const VarInfo& varInfo, const TextSerializer* copyFieldsHint)
{
    // A path without a root names a copy (a row drawn on a local value): its owner reports
    // the real change, and an empty step here would only pad the history.
    if (!varInfo.rootObject)
        return;
    std::unique_ptr<UndoableAction> action = ReserializeAfterEdit(varInfo, false, copyFieldsHint);
    // The tree is already written; running the action brings the object in line with it before the
    // step is recorded.
    action->Do();
    RecordDone(std::move(action));
}

void ApplyFieldChange(const std::shared_ptr<Object>& object, std::string_view fieldPath, const TextSerializer* copyFieldsHint)
{
    // The null second argument sets no other parent, so the object keeps the one it has.
    ApplyFieldChange(VarInfo(object, nullptr).Child(fieldPath), copyFieldsHint);
}

void ResetField(const VarInfo& varInfo)
{
    VarInfo reset = varInfo;
    // Resetting "__parent" writes the entry without one: the object loses its parent.
    std::shared_ptr<Object> noParent;
    // Matches just the path made of that one name. The pointer refers to a local, which lives
    // until the function ends and so outlasts the call that reads it.
    if (reset.path.size() == 1 && reset.path[0].isString && reset.path[0].name == AssetDatabase::parentNodePath)
        reset.rootObjectParentPtr = &noParent;
    // Recorded without running it: the tree has lost the field by now, and the object takes its
    // new value from the file's reread below.
    RecordDone(ReserializeAfterEdit(reset, true, nullptr));
    AssetDatabase* database = Database();
    const std::string_view path = database ? database->GetAssetFilePath(varInfo.rootObject) : std::string_view();
    if (!path.empty())
        database->ReDeserialize(path);
}

void AddObjectToAsset(std::string_view filePath, std::shared_ptr<Object> newObject, std::shared_ptr<Object> parent,
                      std::string_view systemPathHint)
{
    AddObjectToAsset(Database(), filePath, std::move(newObject), std::move(parent), systemPathHint);
}

void AddObjectToAsset(AssetDatabase* database, std::string_view filePath, std::shared_ptr<Object> newObject,
                      std::shared_ptr<Object> parent, std::string_view systemPathHint)
{
    if (!database || !newObject || filePath.empty())
    {
        LOG_ERROR("Failed to add an object to asset '%.*s': %s", QX_VIEW_ARG(filePath),
                  !database ? "no asset database" : (!newObject ? "no object" : "no file path"));
        return;
    }
    // Noted before parent is moved into the action, after which it could no longer be tested.
    const bool hasParent = parent != nullptr;
    auto action = std::make_unique<UndoableAddObjectToAssetDatabase>(database, filePath, newObject, std::move(parent),
                                                                     systemPathHint);
    action->Do();
    if (!GetAssetActionsHost())
        LOG_VERBOSE("Added '%.*s$%s' in memory only: no editor runs to record the step and save the file",
                    QX_VIEW_ARG(filePath), action->GetObjectId().c_str());
    // The action is gone after this call, so the log line above has to read its id first.
    RecordDone(std::move(action));

    if (hasParent)
        return;
    // Runs last, when the object has its address and its step is recorded, so steps that the
    // creator records follow that one. An object with a parent does not get this far.
    const auto* creator = static_cast<const DefaultObjectCreatorAttribute*>(
        newObject->GetType()->FindAttribute(DefaultObjectCreatorAttribute::TypeOf()));
    if (creator && creator->defaultCreator)
        creator->defaultCreator(newObject);
}

void RemoveObjectFromDatabase(std::shared_ptr<Object> objectToRemove)
{
    // The qualified name picks the function that builds the action; the bare name would find this
    // function itself.
    std::unique_ptr<UndoableRemoveObjectsAssetDatabase> action = undoable_actions::RemoveObjectFromDatabase(std::move(objectToRemove));
    action->Do();
    RecordDone(std::move(action));
}

void CopyFileContents(std::string_view assetFilePathFrom, std::string_view assetFilePathTo)
{
    AssetDatabase* database = Database();
    const std::shared_ptr<qx::yaml::Tree> from = database ? database->GetOriginalSerializedAssetTree(assetFilePathFrom) : nullptr;
    const std::shared_ptr<qx::yaml::Tree> to = database ? database->GetOriginalSerializedAssetTree(assetFilePathTo) : nullptr;
    if (!from || !to)
    {
        LOG_ERROR("Failed to copy '%.*s' over '%.*s': '%.*s' is not a loaded YAML asset", QX_VIEW_ARG(assetFilePathFrom),
                  QX_VIEW_ARG(assetFilePathTo), QX_VIEW_ARG(!from ? assetFilePathFrom : assetFilePathTo));
        return;
    }
    // Both trees are copied into the action, so later edits of either file do not change what undo
    // and redo write. The last argument makes ApplyTree replace the whole tree instead of one
    // entry.
    auto action = std::make_unique<UndoableInspectorEdit>(AssetPathDescriptor(assetFilePathTo), *to, *from, true);
    action->Do();
    RecordDone(std::move(action));
}
} // namespace execute
} // namespace undoable_actions
} // namespace editor_utils
