// The inspector's dispatch table and the drawing of objects and structured values.

#include "editor/InspectorUtils.h"

#include "assets/AssetDatabase.h"
#include "assets/AssetReferenceBase.h"
#include "core/Logging.h"
#include "editor/DragDropPayload.h"
#include "editor/EditorUtils.h"
#include "lighting/ParticleCurves.h"
#include "math/Color.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector3Int.h"
#include "math/Vector4.h"
#include "mesh/MeshRenderer.h"
#include "reflection/GetReflectedType.h"
#include "reflection/ReflectedTypeEnum.h"
#include "reflection/ReflectedTypeStdVector.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "reflection/Reflection.h"
#include "render/ShaderParameters.h"
#include "scene/CustomInspectorAttribute.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"
#include "serialization/AssetImporter.h"
#include "serialization/EditorButtonAttribute.h"
#include "serialization/GenericObject.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <charconv>
#include <cstdint>

namespace InspectorUtils
{
namespace
{
// Off by default, so that ordinary drawing doesn't grow the list below; DrawInspector appends to
// it only while this is set.
bool g_recordRows = false;
std::vector<InspectorRow> g_recordedRows;
// One entry per original object being edited through a copy: the original, the copy (null if it
// could not be made) and the frames since it was last asked for. Removal moves the last entry into
// the gap, so the order means nothing.
std::vector<ObjectCopyToEditHelper> g_copiesToEdit;
/// The ImGui frame the copies were last aged in.
const ImGuiContext* g_agedContext = nullptr;
// No real frame count equals -1, and the null context beside it also forces the first
// AgeCopiesToEdit to age.
int g_agedFrame = -1;

/// The type registry the importer row asks; null outside a running asset database.
SerializationInfoStorage* TypeRegistry()
{
    AssetDatabase* database = AssetDatabase::Get();
    return database ? &database->GetTypeRegistry() : nullptr;
}

// Picks the label in order of preference: the caller's override, the type's name for a root (empty
// path), then the last step of the path. A path ending in the field "speed" gives "speed"; one
// ending in array index 3 gives "3".
std::string RowName(ReflectedTypeBase* type, const editor_utils::VarInfo& varInfo, std::string_view fieldNameOverride)
{
    if (!fieldNameOverride.empty())
        return std::string(fieldNameOverride);
    if (varInfo.path.empty())
        return type->GetName();
    const editor_utils::VarInfo::FieldName& last = varInfo.path.back();
    if (last.isString)
        return last.name;
    // to_chars writes no terminating null, so the string is built from the start and end pointers.
    // The longest 32-bit value, "-2147483648", takes 11 of the 16 characters.
    char text[16];
    const std::to_chars_result end = std::to_chars(text, text + sizeof(text), last.index);
    return std::string(text, end.ptr);
}
} // namespace

// Chooses the row by the first test that matches, so the order is part of the result: exact types,
// then special cases ahead of the broader kinds that would also accept them, and plain fields near
// the end. The type must not be null, since it is dereferenced once the table has no match.
InspectorRow FindInspectorRow(ReflectedTypeBase* type)
{
    // Pairs a type object with its row. Types are compared by address, which works because each
    // lookup of a type yields the same object.
    struct ExactRow
    {
        ReflectedTypeBase* type;
        InspectorRow row;
    };
    // Type objects live as long as the process.
    static const ExactRow exactRows[] = {
        {GetReflectedType<bool>(), InspectorRow::Bool},
        {GetReflectedType<float>(), InspectorRow::Float},
        {GetReflectedType<double>(), InspectorRow::Double},
        {GetReflectedType<int8_t>(), InspectorRow::Int8},
        {GetReflectedType<int16_t>(), InspectorRow::Int16},
        {GetReflectedType<int32_t>(), InspectorRow::Int32},
        {GetReflectedType<int64_t>(), InspectorRow::Int64},
        {GetReflectedType<uint8_t>(), InspectorRow::UInt8},
        {GetReflectedType<uint16_t>(), InspectorRow::UInt16},
        {GetReflectedType<uint32_t>(), InspectorRow::UInt32},
        {GetReflectedType<uint64_t>(), InspectorRow::UInt64},
        {qx::Vector2::TypeOf(), InspectorRow::Vector2},
        {qx::Vector3::TypeOf(), InspectorRow::Vector3},
        {qx::Vector4::TypeOf(), InspectorRow::Vector4},
        {qx::Vector3Int::TypeOf(), InspectorRow::Vector3Int},
        {GetReflectedType<std::string>(), InspectorRow::String},
        {Color::TypeOf(), InspectorRow::Color},
    };
    for (const ExactRow& exact : exactRows)
        if (exact.type == type)
            return exact.row;
    if (type->IsQxVector())
        return InspectorRow::QxVector;
    // The two layer types are tested before IsEnum; after it they would get the plain enum row
    // instead of their selectors.
    if (type == GetReflectedType<GameObject::Layer::Enum>())
        return InspectorRow::LayerSelector;
    if (type == GetReflectedType<GameObject::LayerMask::Enum>())
        return InspectorRow::LayerMaskSelector;
    if (type->IsEnum())
        return InspectorRow::Enum;
    if (type->IsSharedPtr())
        return InspectorRow::SharedPointer;
    // Accepts the base and whatever derives from it, unlike the exact comparisons that follow.
    if (ReflectedTypeBase::IsAssignable(AssetReferenceBase::TypeOf(), type))
        return InspectorRow::AssetReference;
    if (type == GameObject::TypeOf())
        return InspectorRow::GameObject;
    if (type == Transform::TypeOf())
        return InspectorRow::Transform;
    if (type == MeshRenderer::TypeOf())
        return InspectorRow::MeshRenderer;
    if (type == ShaderParameters::TypeOf())
        return InspectorRow::ShaderParams;
    if (type == ColorCurve::TypeOf())
        return InspectorRow::ColorCurve;
    if (type == FloatCurve::TypeOf())
        return InspectorRow::FloatCurve;
    if (type == GetReflectedType<GenericObject>())
        return InspectorRow::GenericObject;
    // Must precede the fields test, or an importable type with reflected fields would be drawn as
    // a plain object. Without a running database there is no registry, and such a type falls
    // through to the tests below.
    if (SerializationInfoStorage* registry = TypeRegistry(); registry && registry->GetBinaryImporter(type))
        return InspectorRow::Importer;
    // An Object type without a single field still gets a node here, which gives it a menu and a
    // place to be dragged from; other types without fields end up as Unknown.
    if (!type->fields.empty() || ReflectedTypeBase::IsAssignable(Object::TypeOf(), type))
        return InspectorRow::ObjectWithFields;
    return InspectorRow::Unknown;
}

// Tells DrawInspector whether to draw the popup menu after the row. The Transform and object rows
// answer false because their own functions call DrawPopupMenu right after the tree node, before
// its children; answering true would draw the menu a second time.
bool RowHasPopup(InspectorRow row)
{
    return row != InspectorRow::Transform && row != InspectorRow::MeshRenderer && row != InspectorRow::ObjectWithFields;
}

// Clears the list when switching off as well as on, so the rows have to be read before recording
// is stopped.
void SetDispatchRecording(bool isRecording)
{
    g_recordRows = isRecording;
    g_recordedRows.clear();
}

// Returns the live list, not a snapshot: later draws append to it while recording, and
// SetDispatchRecording empties it.
const std::vector<InspectorRow>& GetRecordedRows() { return g_recordedRows; }

// Draws one value of any reflected type and is the point that nested values come back to: object
// rows call it per field, arrays per element. The object must really be of the given type, as the
// casts below check nothing. The field is null for roots and array elements, which have no field
// description. The result covers this row and its menu only; changes in nested rows are reported
// through their own paths.
ValueChangeInfo DrawInspector(void* object, ReflectedTypeBase* type, const ReflectedField* field, const editor_utils::VarInfo& varInfo,
                              const SkipSerializationHelper& prevSerializationInfo, bool allowCustomInspectorForThis,
                              std::string_view fieldNameOverride)
{
    // Defaulted values are dimmed: the top byte is alpha, so 0x80 is white at about half opacity.
    // Nested rows push their own colour, so a child that is not defaulted shows at full strength
    // under a dimmed parent.
    ImGui::PushStyleColor(ImGuiCol_Text, prevSerializationInfo.IsDefaultedField() ? 0x80FFFFFFu : 0xFFFFFFFFu);
    const std::string name = RowName(type, varInfo, fieldNameOverride);
    const InspectorRow row = FindInspectorRow(type);
    // Recorded before the row is drawn, so a parent comes ahead of its children in the list.
    if (g_recordRows)
        g_recordedRows.push_back(row);

    // Stays at its default for the rows whose functions return nothing, such as strings, enums and
    // arrays.
    ValueChangeInfo result;
    switch (row)
    {
    case InspectorRow::Bool: DrawInspectorBool(*static_cast<bool*>(object), name, varInfo); break;
    case InspectorRow::Float: result = DrawInspectorScalar(field, static_cast<float*>(object), name, varInfo, 1); break;
    case InspectorRow::Double: result = DrawInspectorScalar(field, static_cast<double*>(object), name, varInfo, 1); break;
    case InspectorRow::Int8: result = DrawInspectorScalar(field, static_cast<int8_t*>(object), name, varInfo, 1); break;
    case InspectorRow::Int16: result = DrawInspectorScalar(field, static_cast<int16_t*>(object), name, varInfo, 1); break;
    case InspectorRow::Int32: result = DrawInspectorScalar(field, static_cast<int32_t*>(object), name, varInfo, 1); break;
    case InspectorRow::Int64: result = DrawInspectorScalar(field, static_cast<int64_t*>(object), name, varInfo, 1); break;
    case InspectorRow::UInt8: result = DrawInspectorScalar(field, static_cast<uint8_t*>(object), name, varInfo, 1); break;
    case InspectorRow::UInt16: result = DrawInspectorScalar(field, static_cast<uint16_t*>(object), name, varInfo, 1); break;
    case InspectorRow::UInt32: result = DrawInspectorScalar(field, static_cast<uint32_t*>(object), name, varInfo, 1); break;
    case InspectorRow::UInt64: result = DrawInspectorScalar(field, static_cast<uint64_t*>(object), name, varInfo, 1); break;
    // Vectors go through the scalar row as the address of x and a component count, so their
    // components must lie next to each other in memory, in the order they are shown.
    case InspectorRow::Vector2: result = DrawInspectorScalar(field, &static_cast<qx::Vector2*>(object)->x, name, varInfo, 2); break;
    case InspectorRow::Vector3: result = DrawInspectorScalar(field, &static_cast<qx::Vector3*>(object)->x, name, varInfo, 3); break;
    case InspectorRow::Vector4: result = DrawInspectorScalar(field, &static_cast<qx::Vector4*>(object)->x, name, varInfo, 4); break;
    case InspectorRow::Vector3Int:
        result = DrawInspectorScalar(field, &static_cast<qx::Vector3Int*>(object)->x, name, varInfo, 3);
        break;
    case InspectorRow::String: DrawInspectorString(*static_cast<std::string*>(object), name, varInfo); break;
    case InspectorRow::Color: result = DrawInspectorColor(*static_cast<Color*>(object), name, varInfo); break;
    case InspectorRow::QxVector:
        DrawInspectorQxVector(object, static_cast<ReflectedTypeStdVectorBase*>(type), name, varInfo, prevSerializationInfo);
        break;
    case InspectorRow::LayerSelector:
        DrawInspectorLayerSelector(static_cast<GameObject::Layer::Enum*>(object), name, varInfo, prevSerializationInfo);
        break;
    case InspectorRow::LayerMaskSelector:
        DrawInspectorLayerMaskSelector(static_cast<GameObject::LayerMask::Enum*>(object), name, varInfo, prevSerializationInfo);
        break;
    case InspectorRow::Enum: DrawInspectorEnum(object, static_cast<ReflectedTypeEnumBase*>(type), name, varInfo); break;
    case InspectorRow::Transform: DrawInspectorTransform(*static_cast<Transform*>(object), varInfo, prevSerializationInfo); break;
    case InspectorRow::ColorCurve: DrawInspectorColorCurve(*static_cast<ColorCurve*>(object), name, varInfo, prevSerializationInfo); break;
    case InspectorRow::FloatCurve:
        DrawInspectorFloatCurve(*static_cast<FloatCurve*>(object), name, varInfo, field, prevSerializationInfo);
        break;
    case InspectorRow::SharedPointer:
        result = DrawInspectorSharedPointer(*static_cast<std::shared_ptr<Object>*>(object), static_cast<ReflectedTypeSharedPtrBase*>(type),
                                            name, varInfo);
        break;
    case InspectorRow::AssetReference: result = DrawInspectorAssetReference(*static_cast<AssetReferenceBase*>(object), name, varInfo); break;
    case InspectorRow::GameObject:
        DrawInspectorGameObject(*static_cast<GameObject*>(object), type, name, varInfo, prevSerializationInfo);
        break;
    case InspectorRow::MeshRenderer:
        DrawInspectorMeshRenderer(*static_cast<MeshRenderer*>(object), type, name, varInfo, prevSerializationInfo);
        break;
    case InspectorRow::ShaderParams:
        DrawInspectorShaderParams(*static_cast<ShaderParameters*>(object), varInfo, name, prevSerializationInfo);
        break;
    case InspectorRow::GenericObject:
        DrawInspectorGenericObject(*static_cast<GenericObject*>(object), name, varInfo, prevSerializationInfo);
        break;
    case InspectorRow::Importer:
        // The registry is used without a null check because FindInspectorRow picks this row only
        // when a registry exists and has an importer for the type.
        DrawInspectorWithImporter(static_cast<Object*>(object), TypeRegistry()->GetBinaryImporter(type).get(), type, name, varInfo,
                                  prevSerializationInfo);
        break;
    case InspectorRow::ObjectWithFields:
        DrawInspectorObjectWithFieldsOrCustomFunction(object, type, name, varInfo, prevSerializationInfo, allowCustomInspectorForThis);
        break;
    default: DrawInspectorUnknown(object, type, name, varInfo); break;
    }
    // Undone before the buttons and the menu, so a defaulted value doesn't dim them. Every case
    // has to reach this line: a return from inside the switch would leave the colour on ImGui's
    // stack.
    ImGui::PopStyleColor();

    DrawEditorButtons(object, type);
    // Rows without a result of their own report the menu's alone.
    if (RowHasPopup(row))
        result |= DrawPopupMenu(object, type, name, varInfo);
    return result;
}

// True when the object's exact type is the meta type of a registered importer, that is, when it
// holds import settings. Such objects are edited on a copy until "Apply edits" is pressed; others
// change in place. A null object or a missing database gives false.
bool NeedConfirmationToApplyEdit(const std::shared_ptr<Object>& object)
{
    SerializationInfoStorage* registry = TypeRegistry();
    if (!object || !registry)
        return false;
    const ReflectedTypeBase* type = object->GetType();
    for (const auto& [importer, importedType] : registry->binaryImportersTypes)
        if (importer && importer->GetMetaType() == type)
            return true;
    return false;
}

// Returns the same copy on each call while its entry lives, which is what keeps unapplied edits
// from one frame to the next. The original itself is returned when no copy could be made, so
// callers must compare the two before treating the result as separate.
std::shared_ptr<Object> GetObjectCopyToEdit(const std::shared_ptr<Object>& object)
{
    for (ObjectCopyToEditHelper& helper : g_copiesToEdit)
        if (helper.originalObject == object)
        {
            // Being asked for is what keeps a copy alive: without this reset AgeCopiesToEdit would
            // remove it, edits included, while it is still on screen.
            helper.ticksSinceReferenced = 0;
            return helper.objectCopy ? helper.objectCopy : object;
        }
    std::shared_ptr<Object> copy = Object::Instantiate(object);
    // Stored even when the copy is null, so a failed instantiation isn't repeated every frame
    // while the object stays selected.
    g_copiesToEdit.push_back({object, copy, 0});
    AssetDatabase* database = AssetDatabase::Get();
    if (!copy || !database)
        return object;
    // The stored entry is looked up, never created: creating it (default import settings have
    // only a creation hint) would be an undo step and a file to save for merely looking.
    const qx::yaml::NodeRef stored = database->GetOriginalSerializedObjectNode(object);
    if (stored.IsValid())
    {
        const qx::yaml::ConstNodeRef node = stored;
        database->AddTempObject(copy, &node);
    }
    else
    {
        // With no stored entry, the copy's own state is written to a scratch tree, and that node
        // is registered with it.
        TextSerializerContext context;
        const qx::yaml::ConstNodeRef node = editor_utils::SerializeToScratchTree(copy, context);
        database->AddTempObject(copy, &node);
    }
    return copy;
}

// Ages the copies at most once per frame of a context, then removes those left unused. A copy last
// drawn in frame 10, after that frame's ageing, counts 1, 2 and 3 in frames 11, 12 and 13 and is
// removed in 13.
void AgeCopiesToEdit()
{
    // Several windows draw objects in one frame: a copy ages by frames, not by their calls.
    if (!GImGui || GImGui != g_agedContext || ImGui::GetFrameCount() != g_agedFrame)
    {
        for (ObjectCopyToEditHelper& helper : g_copiesToEdit)
            ++helper.ticksSinceReferenced;
        g_agedContext = GImGui;
        // GetFrameCount needs a current context, so it is asked only when there is one. Without a
        // context each call counts as a new frame.
        g_agedFrame = GImGui ? ImGui::GetFrameCount() : -1;
        AgeDefaultImportSettings(1);
    }
    AssetDatabase* database = AssetDatabase::Get();
    // The sweep runs on every call, even when the frame was already aged, so an entry marked with
    // 999 goes at the next call without waiting for another frame.
    for (size_t i = 0; i < g_copiesToEdit.size();)
    {
        if (g_copiesToEdit[i].ticksSinceReferenced <= 2)
        {
            ++i;
            continue;
        }
        // The copy is unregistered while the entry still holds it; overwriting the entry first
        // would lose the pointer needed for this call.
        if (database && g_copiesToEdit[i].objectCopy)
            database->RemoveTempObject(g_copiesToEdit[i].objectCopy);
        // The last entry fills the gap and i stays put, so the moved entry is tested next. With A
        // expired in A, B, C the list becomes C, B and C is looked at before B.
        g_copiesToEdit[i] = std::move(g_copiesToEdit.back());
        g_copiesToEdit.pop_back();
    }
}

// Removes every copy at once, edits not yet applied included, by pushing each count past the limit
// of 2 and running the ordinary sweep, which also unregisters them from the database.
void DropCopiesToEdit()
{
    for (ObjectCopyToEditHelper& helper : g_copiesToEdit)
        helper.ticksSinceReferenced = 999;
    AgeCopiesToEdit();
    AgeDefaultImportSettings(999);
    // Forgets the aged frame, so the next call ages afresh even if a new context happens to have
    // the same address and frame number.
    g_agedContext = nullptr;
    g_agedFrame = -1;
}

const std::vector<ObjectCopyToEditHelper>& GetCopiesToEdit() { return g_copiesToEdit; }

// Draws a whole object as a root: chooses what to edit (the object or its copy), finds its stored
// node and asset path, and hands both to the dispatch. A null object draws nothing.
void DrawInspectorObject(const std::shared_ptr<Object>& object)
{
    if (!object)
        return;
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFFFFFFFFu);
    const bool needsCopy = NeedConfirmationToApplyEdit(object);
    const std::shared_ptr<Object> edited = needsCopy ? GetObjectCopyToEdit(object) : object;
    AssetDatabase* database = AssetDatabase::Get();
    const qx::yaml::NodeRef node = database ? database->GetOriginalSerializedObjectNode(edited) : qx::yaml::NodeRef();
    const std::string_view assetPath = database ? database->GetAssetFilePath(edited) : std::string_view();
    // The flag is set only for an object that has an asset path but no stored node. An object
    // without a path leaves it clear.
    const SkipSerializationHelper walker(!assetPath.empty() && !node.IsValid(), node);
    std::shared_ptr<Object> parent = database && !assetPath.empty() ? database->GetSerializationParent(edited) : nullptr;
    // Keeps the address of the local parent, so this path must not outlive the call. Without an
    // asset path the pointer is null and no parent row is drawn.
    const editor_utils::VarInfo varInfo(edited, assetPath.empty() ? nullptr : &parent);
    DrawInspector(edited.get(), edited->GetType(), nullptr, varInfo, walker, true, {});
    if (needsCopy)
    {
        // The button is tested first so that it is drawn in either case. When no copy could be
        // made, edited is the object itself and there is nothing to copy.
        if (ImGui::Button("Apply edits") && edited != object)
            EditorUtils::CopyObject(edited, object);
        ImGui::SameLine();
        // The copy goes at the end of this pass; the next draw makes a fresh one.
        if (ImGui::Button("Reset edits"))
            for (ObjectCopyToEditHelper& helper : g_copiesToEdit)
                if (helper.originalObject == object)
                    helper.ticksSinceReferenced = 999;
    }
    ImGui::PopStyleColor();
}

// With allowCustomFunction false it draws the bare fields, without node, menu or custom inspector.
// A custom inspector can use that to show the default fields of its own object; with true it would
// be called again without end.
void DrawInspectorObjectWithFieldsOrCustomFunction(void* object, ReflectedTypeBase* type, std::string_view fieldName,
                                                   const editor_utils::VarInfo& varInfo,
                                                   const SkipSerializationHelper& prevSerializationInfo, bool allowCustomFunction)
{
    if (!allowCustomFunction)
    {
        DrawInspectorObjectWithFields(object, type, varInfo, prevSerializationInfo);
        return;
    }
    // Applies only the first time, so a node the user closes stays closed.
    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    // A string_view need not end in a null character, which TreeNode requires, hence the copy.
    const std::string label(fieldName);
    const bool isOpen = ImGui::TreeNode(label.c_str());
    // The drag source attaches to the last item, so it has to follow the tree node directly. It
    // comes before the test for a closed node, which can therefore be dragged too. Only the root
    // qualifies, because the payload takes its shared pointer.
    if (varInfo.rootObject && object == varInfo.rootObject.get() && ImGui::BeginDragDropSource(ImGuiDragDropFlags_None))
    {
        DragDropPayload* payload = DragDropPayload::GetStaticPtr();
        payload->SetObject(varInfo.rootObject);
        DragDropPayload::SetToImgui(payload);
        ImGui::EndDragDropSource();
    }
    DrawPopupMenu(object, type, fieldName, varInfo);
    // A closed node pushed nothing, so leaving without TreePop keeps ImGui's stack balanced.
    if (!isOpen)
        return;
    const auto* custom = static_cast<const CustomInspectorAttribute*>(type->FindAttribute(CustomInspectorAttribute::TypeOf()));
    // The function draws inside the open node and receives pointers to this call's arguments, so
    // it must not keep them. An attribute without a function falls back to the fields.
    if (custom && custom->inspectorFunction)
        custom->inspectorFunction(CustomInspectorArgs{object, type, fieldName, &varInfo, &prevSerializationInfo});
    else
        DrawInspectorObjectWithFields(object, type, varInfo, prevSerializationInfo);
    ImGui::TreePop();
}

void DrawInspectorObjectWithFields(void* object, ReflectedTypeBase* type, const editor_utils::VarInfo& varInfo,
                                   const SkipSerializationHelper& prevSerializationInfo)
{
    // The object the root inherits from, on the line of its node: a pointer row named "__parent".
    if (varInfo.rootObjectParentPtr && *varInfo.rootObjectParentPtr && object == varInfo.rootObject.get() &&
        ReflectedTypeBase::IsAssignable(Object::TypeOf(), type))
    {
        ImGui::SameLine();
        DrawInspector(varInfo.rootObjectParentPtr, GetReflectedType<std::shared_ptr<Object>>(), nullptr,
                      varInfo.Child(AssetDatabase::parentNodePath), prevSerializationInfo, true, {});
    }
    // The path and the serialization helper go down by the same field name, so a change is
    // reported under the name its stored value is looked up by. Child leaves varInfo itself as it
    // was for the next field.
    for (const ReflectedField& field : type->fields)
        DrawInspector(field.GetPtr(object), field.type, &field, varInfo.Child(field.name), prevSerializationInfo.GetChild(field.name), true,
                      {});
}

// The last resort of the dispatch: it shows the label and never reads the object, whose layout is
// not known.
void DrawInspectorUnknown(void* /*object*/, ReflectedTypeBase* /*type*/, const std::string& fieldName,
                          const editor_utils::VarInfo& /*varInfo*/)
{
    ImGui::LabelText(fieldName.c_str(), "unknown type");
}

// Draws a button for each EditorButtonAttribute on the type's methods and calls the method in the
// frame of the click. DrawInspector calls it after every row, so nested values get their buttons
// too, even beside a closed node.
void DrawEditorButtons(void* object, ReflectedTypeBase* type)
{
    for (const ReflectedMethod& method : type->GetMethods())
        for (const FunctionAttribute* attribute : method.attributes)
        {
            if (!ReflectedTypeBase::IsAssignable(EditorButtonAttribute::TypeOf(), attribute->GetType()))
                continue;
            const auto* button = static_cast<const EditorButtonAttribute*>(attribute);
            const std::string label = button->name.empty() ? editor_utils::BeautifyVarName(method.name) : button->name;
            if (!ImGui::Button(label.c_str()))
                continue;
            // Invoke below passes null for both result and arguments, so a method with either is
            // refused. The test runs on the click: the button is shown regardless, and pressing it
            // logs the error.
            if (method.returnType || method.argsCount > 0)
            {
                LOG_ERROR("Only empty functions with no args and return value are supported as EditorButtonAttribute");
                continue;
            }
            method.Invoke(object, nullptr, nullptr);
        }
}
} // namespace InspectorUtils
