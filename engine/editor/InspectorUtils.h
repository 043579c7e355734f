#pragma once
// InspectorUtils: the rows of the editor's inspector. DrawInspector picks the editor for a value
// by its type (FindInspectorRow, one table of rows in a fixed order), draws structured values
// as tree nodes of their fields or through their custom inspector, and the scalar, boolean,
// colour and string editors write straight into the object and report the change for the
// row's field path: the root object's after-deserialize callbacks run in every frame the value
// changes, and one undoable step is recorded when the widget is released.
//
//     editor_utils::VarInfo path(object, nullptr);
//     InspectorUtils::DrawInspector(object.get(), object->GetType(), nullptr, path, SkipSerializationHelper(false), true, "");
//
// Rows whose editors are not built yet show "unknown type" beside the row name.

#include "assets/UndoableAssetActions.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Color;
class GameObject;
class Object;
class RangeAttribute;
class ReflectedTypeSharedPtrBase;
struct AssetReferenceBase;
class ReflectedField;
class ReflectedTypeBase;
struct SkipSerializationHelper;

namespace InspectorUtils
{
/// What a row's widget did in this frame.
struct ValueChangeInfo
{
    ValueChangeInfo() = default;
    ValueChangeInfo(bool inValueChanged, bool inFinishedChanging)
        : valueChanged(inValueChanged)
        , finishedChanging(inFinishedChanging)
    {
    }

    /// Sets each flag that is set in other.
    ValueChangeInfo& operator|=(const ValueChangeInfo& other)
    {
        valueChanged = valueChanged || other.valueChanged;
        finishedChanging = finishedChanging || other.finishedChanging;
        return *this;
    }

    bool valueChanged = false;
    bool finishedChanging = false;
};

/// The rows of the dispatch table, in the order they are tested.
enum class InspectorRow
{
    Bool = 1,
    Float,
    Double,
    Int8,
    Int16,
    Int32,
    Int64,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Vector2,
    Vector3,
    Vector4,
    Vector3Int,
    String,
    Color,
    QxVector,
    LayerSelector,
    LayerMaskSelector,
    Enum,
    SharedPointer,
    AssetReference,
    GameObject,
    Transform,
    MeshRenderer,
    ShaderParams,
    ColorCurve,
    FloatCurve,
    GenericObject,
    Importer,
    ObjectWithFields,
    Unknown,
};

/// The first row of the table whose test the type passes.
InspectorRow FindInspectorRow(ReflectedTypeBase* type);
/// Whether the row offers the right-click menu.
bool RowHasPopup(InspectorRow row);
/// Whether the row's editor is built; the others draw "unknown type".
bool RowIsBuilt(InspectorRow row);
/// The row each DrawInspector call reached, in call order, while recording is on (tests).
void SetDispatchRecording(bool isRecording);
/// The rows recorded since recording was switched on.
const std::vector<InspectorRow>& GetRecordedRows();

/// Draws the value at object of type: picks its editor, draws its method buttons, merges the
/// right-click menu's result where the row has one. field may be null (no field attributes).
ValueChangeInfo DrawInspector(void* object, ReflectedTypeBase* type, const ReflectedField* field, const editor_utils::VarInfo& varInfo,
                              const SkipSerializationHelper& prevSerializationInfo, bool allowCustomInspectorForThis,
                              std::string_view fieldNameOverride);
/// Draws object as the root of an inspector; nothing for null.
void DrawInspectorObject(const std::shared_ptr<Object>& object);
/// A tree node of the value (open at first sight; a drag source for the root object) with its
/// custom inspector or its fields; the fields alone when custom inspectors are not allowed.
void DrawInspectorObjectWithFieldsOrCustomFunction(void* object, ReflectedTypeBase* type, std::string_view fieldName,
                                                   const editor_utils::VarInfo& varInfo,
                                                   const SkipSerializationHelper& prevSerializationInfo, bool allowCustomFunction);
/// Every field of a structured value, without a tree node.
void DrawInspectorObjectWithFields(void* object, ReflectedTypeBase* type, const editor_utils::VarInfo& varInfo,
                                   const SkipSerializationHelper& prevSerializationInfo);
/// The row name with the text "unknown type".
void DrawInspectorUnknown(void* object, ReflectedTypeBase* type, const std::string& fieldName, const editor_utils::VarInfo& varInfo);
/// One button per reflected method marked with EditorButtonAttribute.
void DrawEditorButtons(void* object, ReflectedTypeBase* type);

/// Draws the label column of a row and returns the label for its value widget ("##" + label).
std::string LabelPrefix(std::string_view label);
/// Runs the root's after-deserialize callbacks when changed, records the edit when finished.
void GenericFieldChange(const editor_utils::VarInfo& varInfo, bool isChanged, bool hasFinishedChanging);
/// Records the edit a row reported without its finish once that row's widget is no longer
/// active (always when force): a row that stopped being drawn mid-edit loses nothing.
void FlushPendingFieldChange(bool force);
/// Forgets an unfinished edit without recording it (the editor UI stopping).
void DropPendingFieldChange();
/// A row editing components consecutive values of T (a number, or a vector's components).
template <class T>
ValueChangeInfo DrawInspectorScalar(const ReflectedField* field, T* values, const std::string& fieldName,
                                    const editor_utils::VarInfo& varInfo, int components);
/// The checkbox row of a bool.
void DrawInspectorBool(bool& value, const std::string& fieldName, const editor_utils::VarInfo& varInfo);
/// The colour swatch row of a colour.
ValueChangeInfo DrawInspectorColor(Color& value, const std::string& fieldName, const editor_utils::VarInfo& varInfo);
/// The text box row of a string.
void DrawInspectorString(std::string& value, const std::string& fieldName, const editor_utils::VarInfo& varInfo);

/// The drag speed of a numeric row: its largest absolute component over 100, at least the
/// type's minimum (0.01 for floating point, 0.1 for integers).
template <class T>
float ScalarDragSpeed(const T* values, int components);
/// The limits a numeric row of T passes to its widget for range; false when it passes none
/// (an unclamped range: ImGui then saturates at the type's own range).
template <class T>
bool ScalarLimits(const RangeAttribute& range, T& outMin, T& outMax);

/// The right-click menu of the last drawn item: the title, "reset", "copy", "paste" (the
/// changing ones hidden while read-only), "remove component" for a component and "open in
/// vscode" for an object; {true, true} in the frame "paste" was chosen.
ValueChangeInfo DrawPopupMenu(void* object, ReflectedTypeBase* type, std::string_view fieldName, const editor_utils::VarInfo& varInfo);
/// The "filter" text box of a search popup; empty and focused when its window appears. Sets
/// enterPressed when Enter is pressed (never clears it).
void DrawFilter(std::string& filter, bool& enterPressed);
/// Whether every space-separated word of filter occurs in text, ignoring case.
bool IsValidForFilter(std::string_view text, const std::string& filter);

/// The row of a shared pointer: "@" opens the "Select Object" list (a first click previews,
/// a second click on the same row confirms as one step, the close button restores), a drop
/// of an object the field takes stores it as one step, a click on the name selects it.
ValueChangeInfo DrawInspectorSharedPointer(std::shared_ptr<Object>& object, ReflectedTypeSharedPtrBase* type,
                                           const std::string& fieldName, const editor_utils::VarInfo& varInfo);
/// The pointer row on the object reference names; a drop or a confirmation stores the new
/// address and then records the step. Nothing without the reference's pointer type.
ValueChangeInfo DrawInspectorAssetReference(AssetReferenceBase& reference, const std::string& fieldName,
                                            const editor_utils::VarInfo& varInfo);
/// Puts back the value of a field whose "Select Object" dialog no field drew in the last
/// pass (its object went away or is no longer shown), while its path still names such a field.
void RestoreAbandonedPickDialog();
/// A game object's page: its flags, layer, "open in editor", "__parent", tag, components and
/// the "Add Component" menu.
void DrawInspectorGameObject(GameObject& object, ReflectedTypeBase* type, const std::string& fieldName,
                             const editor_utils::VarInfo& varInfo, const SkipSerializationHelper& prevSerializationInfo);
/// The page of an asset file: its objects (the first becomes the selection when there is
/// none) and, for YAML assets, the "Add Object" menu, which saves at once.
void DrawInspectorFile(const std::string& filePath);
/// Whether "Add Object" is offered for the file: only YAML assets (".asset", ".meta") can hold one.
bool CanAddObjectsToFile(std::string_view filePath);
/// Forgets the pick dialog's state and the add menus' filters (the editor UI stopping).
void ResetPickersAndFilters();

/// True while a row is read-only (ImGui's read-only item flag is pushed).
bool IsReadOnly();
} // namespace InspectorUtils
