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
// Enums are combos of their entries (check boxes for flag enums), growable arrays a "size" row
// over their element rows, the transform its position, rotation in degrees and scale, layers
// and layer masks combos of the 64 layer names, float curves a line plot whose click opens a
// curve editor, and colour curves a gradient bar. A mesh renderer adds its level-of-detail
// statistics, an imported object shows its import settings above itself (read-only), a script
// property set its run-time fields, and a shader parameter set one row per public uniform of
// its shader with the stored lists under "raw". Rows whose editors are not built yet show
// "unknown type" beside the row name.

#include "assets/UndoableAssetActions.h"
#include "scene/GameObject.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gfx
{
struct UniformInfo;
}
struct Color;
struct ColorCurve;
struct FloatCurve;
class AssetImporter;
class GenericObject;
class MeshRenderer;
class Object;
class RangeAttribute;
class ReflectedTypeSharedPtrBase;
struct AssetReferenceBase;
class ReflectedField;
class ReflectedTypeBase;
class ReflectedTypeEnumBase;
class ReflectedTypeStdVectorBase;
struct ShaderParameters;
struct SkipSerializationHelper;
class Transform;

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
/// The row each DrawInspector call reached, in call order, while recording is on (tests).
void SetDispatchRecording(bool isRecording);
/// The rows recorded since recording was switched on.
const std::vector<InspectorRow>& GetRecordedRows();

/// Draws the value at object of type: picks its editor, draws its method buttons, merges the
/// right-click menu's result where the row has one. field may be null (no field attributes).
ValueChangeInfo DrawInspector(void* object, ReflectedTypeBase* type, const ReflectedField* field, const editor_utils::VarInfo& varInfo,
                              const SkipSerializationHelper& prevSerializationInfo, bool allowCustomInspectorForThis,
                              std::string_view fieldNameOverride);
/// Draws object as the root of an inspector (import settings on a copy, with "Apply edits" and
/// "Reset edits"); nothing for null.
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

/// An object the inspector edits on a copy (import settings), changed only by "Apply edits".
struct ObjectCopyToEditHelper
{
    std::shared_ptr<Object> originalObject;
    std::shared_ptr<Object> objectCopy;
    /// ImGui frames since the copy was last asked for; 0 in the frame it was.
    int32_t ticksSinceReferenced = 0;
};
/// True when object holds import settings: its type is an importer's meta type.
bool NeedConfirmationToApplyEdit(const std::shared_ptr<Object>& object);
/// The copy edited in place of object: made on first request and registered as a temporary
/// object with the stored entry of object (looked up, never created) or, without one, with its
/// own serialized form. object itself when no copy can be made.
std::shared_ptr<Object> GetObjectCopyToEdit(const std::shared_ptr<Object>& object);
/// Ages the copies once per ImGui frame (however many windows draw objects) and drops those
/// not asked for in two frames, or reset, with their temporary objects.
void AgeCopiesToEdit();
/// Drops every copy and its temporary object (the editor UI stopping).
void DropCopiesToEdit();
/// Ages the default import settings kept for files without a ".meta" by passes ImGui frames
/// and drops those not shown in the last two, with their creation hints.
void AgeDefaultImportSettings(int32_t passes);
/// The default import settings kept, with the ".meta" path each stands for.
std::vector<std::pair<std::string, std::shared_ptr<Object>>> GetDefaultImportSettings();
/// The copies being edited.
const std::vector<ObjectCopyToEditHelper>& GetCopiesToEdit();

/// Draws the label column of a row and returns the label for its value widget ("##" + label).
std::string LabelPrefix(std::string_view label);
/// Runs the root's after-deserialize callbacks when changed, records the edit when finished;
/// nothing for a path without a root (a row on a copy, whose owner reports on the real path).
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

/// The enum row: a combo of the entries (check boxes for a flag enum), with a filter from four
/// entries on; each click is one undoable edit, stored at the enum's width.
void DrawInspectorEnum(void* object, ReflectedTypeEnumBase* type, const std::string& fieldName, const editor_utils::VarInfo& varInfo);
/// The names of the entries value matches (equal, or for flags all bits set), joined by " | ".
std::string EnumPreview(const ReflectedTypeEnumBase* type, uint64_t value);
/// The filter text every enum combo shares.
std::string& EnumNameFilter();
/// The largest size the vector row's "size" input resizes to.
constexpr int kMaxVectorSizeInput = 1000000;
/// A growable array: a tree node with the "size" input (applied on Enter or a step button, as
/// one undoable edit) over one row per element, named by its index.
void DrawInspectorQxVector(void* object, ReflectedTypeStdVectorBase* type, const std::string& fieldName,
                           const editor_utils::VarInfo& varInfo, const SkipSerializationHelper& prevSerializationInfo);
/// A game object layer: a combo of the 64 layer names.
void DrawInspectorLayerSelector(GameObject::Layer::Enum* layer, std::string_view fieldName, const editor_utils::VarInfo& varInfo,
                                const SkipSerializationHelper& prevSerializationInfo);
/// A layer mask: a combo of one check box per layer, which stays open for several toggles.
void DrawInspectorLayerMaskSelector(GameObject::LayerMask::Enum* mask, std::string_view fieldName, const editor_utils::VarInfo& varInfo,
                                    const SkipSerializationHelper& prevSerializationInfo);
/// "[all]", "[none]" or the names of the mask's layers joined by " | ".
std::string LayerMaskPreview(uint64_t mask);
/// The "Transform" node: local position, Euler angles in degrees and scale, as typed.
void DrawInspectorTransform(Transform& object, const editor_utils::VarInfo& varInfo, const SkipSerializationHelper& skipSerializationHelper);

/// The view of the curve editor: the curve's id, the visible range and the limits of its points.
struct CurveEditContext
{
    ImGuiID id = 0;
    ImVec2 min;
    ImVec2 max;
    ImVec2 hardMin;
    ImVec2 hardMax;
};
/// The view a curve's editor opens with: its points and the origin, widened where flat, bounded
/// by the field's FloatCurveRangeAttribute (field may be null), with a margin of 5 %.
CurveEditContext CurveEditView(const FloatCurve& curve, const ReflectedField* field);
/// Number of samples of a curve's line plot.
constexpr int kCurvePlotSamples = 100;
/// The plot's samples: the curve at kCurvePlotSamples even steps from its first key on.
void CurvePlotSamples(const FloatCurve& curve, float (&outSamples)[kCurvePlotSamples]);
/// The line plot alone; true when clicked with the left button.
bool DrawCurve(const std::string& label, const FloatCurve& curve);
/// The gradient bar alone; true when clicked with the left button.
bool DrawGradient(const std::string& label, const ColorCurve& curve);
/// A float curve: its plot, whose click opens the "Edit Curve" popup; one undoable edit per
/// gesture there, the keys in key order after it. field (optional) bounds the editor.
void DrawInspectorFloatCurve(FloatCurve& object, const std::string& fieldName, const editor_utils::VarInfo& varInfo,
                             const ReflectedField* field, const SkipSerializationHelper& skipSerializationHelper);
/// A colour curve: its gradient bar, not edited here.
void DrawInspectorColorCurve(ColorCurve& object, const std::string& fieldName, const editor_utils::VarInfo& varInfo,
                             const SkipSerializationHelper& skipSerializationHelper);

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
/// A mesh renderer: its fields, then the read-only "stats" node with its level of detail as
/// seen from its scene's main camera ("no stats" without one).
void DrawInspectorMeshRenderer(MeshRenderer& object, ReflectedTypeBase* type, std::string_view fieldName,
                               const editor_utils::VarInfo& varInfo, const SkipSerializationHelper& prevSerializationInfo);
/// An object an importer made: its import settings (defaults, kept while shown, for a file
/// without a ".meta"), then the object itself read-only; nothing when it is stored in no file.
void DrawInspectorWithImporter(Object* object, AssetImporter* importer, ReflectedTypeBase* type, const std::string& fieldName,
                               const editor_utils::VarInfo& varInfo, const SkipSerializationHelper& prevSerializationInfo);
/// A script property set: the fields of its run-time type, edited in place under "data";
/// nothing without a type.
void DrawInspectorGenericObject(GenericObject& object, const std::string& fieldName, const editor_utils::VarInfo& varInfo,
                                const SkipSerializationHelper& prevSerializationInfo);
/// Whether a uniform gets a row of the shader parameters page: one element, a public name,
/// a sampler or a 4-vector.
bool UniformShouldBeExposedToInspector(const gfx::UniformInfo& info);
/// A shader parameters set: one row per public uniform of its shader's fragment stage (a
/// colour, a 4-vector or a texture, the shader's default until the first edit appends an
/// entry), then the stored lists under "raw".
void DrawInspectorShaderParams(ShaderParameters& params, const editor_utils::VarInfo& varInfo, const std::string& fieldName,
                               const SkipSerializationHelper& skipSerializationHelper);

/// True while a row is read-only (ImGui's read-only item flag is pushed).
bool IsReadOnly();
} // namespace InspectorUtils
