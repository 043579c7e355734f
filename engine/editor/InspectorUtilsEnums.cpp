// The inspector's combos: enums and flag enums, game object layers and layer masks.

#include "editor/InspectorUtils.h"

#include "reflection/ReflectedTypeEnum.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace InspectorUtils
{
namespace
{
// One filter text serves the enum combos in turn. DrawFilter empties it when a popup appears, so a
// word typed for one enum does not hide entries of the next.
std::string g_enumNameFilter;

/// Whether every bit of entry is set in value (always for an entry of 0).
bool AllBitsSet(uint64_t entry, uint64_t value) { return (entry & ~value) == 0; }

/// Ends a row's open combo; whether its click stands. ImGui acts on read-only selectables and
/// check boxes, so a click in a read-only section is dropped: nothing stored, nothing reported.
bool EndRowCombo(bool clicked)
{
    ImGui::EndCombo();
    return clicked && !IsReadOnly();
}

std::string LayerName(int layer) { return GameObject::Layer::GetName(static_cast<GameObject::Layer::Enum>(layer)); }
} // namespace

std::string& EnumNameFilter() { return g_enumNameFilter; }

// A plain enum matches by equality, so a value without an entry gives an empty preview. Flags list
// each entry whose bits are all set: with A = 1, B = 2 and AB = 3, the value 3 reads "A | B | AB".
std::string EnumPreview(const ReflectedTypeEnumBase* type, uint64_t value)
{
    std::string preview;
    const bool isFlags = type->IsFlags();
    for (const EnumEntry& entry : type->GetEnumEntries())
    {
        if (isFlags ? !AllBitsSet(entry.value, value) : entry.value != value)
            continue;
        if (!preview.empty())
            preview += " | ";
        preview += entry.name;
    }
    return preview;
}

void DrawInspectorEnum(void* object, ReflectedTypeEnumBase* type, const std::string& fieldName, const editor_utils::VarInfo& varInfo)
{
    // A working copy: clicks below change value, and the object is written once, after EndRowCombo
    // has let the click stand.
    uint64_t value = type->CastToU64(object);
    bool changed = false;
    const std::string preview = EnumPreview(type, value);
    if (ImGui::BeginCombo(LabelPrefix(fieldName).c_str(), preview.c_str(), ImGuiComboFlags_None))
    {
        const std::span<const EnumEntry> entries = type->GetEnumEntries();
        bool enterPressed = false;
        // Short lists get no search box, so the shared filter is cleared here; text left in it
        // would hide rows with no box to clear it.
        if (entries.size() >= 4)
            DrawFilter(g_enumNameFilter, enterPressed);
        else
            g_enumNameFilter.clear();
        const bool isFlags = type->IsFlags();
        std::string name;
        for (const EnumEntry& entry : entries)
        {
            if (!IsValidForFilter(entry.name, g_enumNameFilter))
                continue;
            name.assign(entry.name);
            if (isFlags)
            {
                bool checked = AllBitsSet(entry.value, value);
                // Some but not all of the entry's bits are set. Entry 6 against value 2: 6 & ~2 =
                // 4, so it is not checked, and 6 & 2 = 2, so it is mixed. A click then checks it
                // and value becomes 2 | 6 = 6.
                const bool mixed = !checked && (entry.value & value) != 0;
                if (mixed)
                    ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
                if (ImGui::Checkbox(name.c_str(), &checked))
                {
                    value = checked ? value | entry.value : value & ~entry.value;
                    changed = true;
                }
                if (mixed)
                    ImGui::PopItemFlag();
            }
            else if (ImGui::Selectable(name.c_str(), false, ImGuiSelectableFlags_None))
            {
                value = entry.value;
                changed = true;
            }
        }
        // Enter closes the list without choosing anything. This has to run before EndRowCombo,
        // while the combo's popup is still the current one.
        if (enterPressed)
            ImGui::CloseCurrentPopup();
        changed = EndRowCombo(changed);
        if (changed)
            type->CastFromU64(object, value);
    }
    // A click is a complete edit, so the same flag says changed and finished. The call comes after
    // the object is written, because it notifies the root object and records the step.
    GenericFieldChange(varInfo, changed, changed);
}

void DrawInspectorLayerSelector(GameObject::Layer::Enum* layer, std::string_view fieldName, const editor_utils::VarInfo& varInfo,
                                const SkipSerializationHelper& /*prevSerializationInfo*/)
{
    bool changed = false;
    const std::string preview = GameObject::Layer::GetName(*layer);
    if (ImGui::BeginCombo(LabelPrefix(fieldName).c_str(), preview.c_str(), ImGuiComboFlags_None))
    {
        int chosen = 0;
        for (int i = 0; i < GameObject::Layer::Count; ++i)
        {
            // The index keeps the ids apart when two layers share a name.
            ImGui::PushID(i);
            if (ImGui::Selectable(LayerName(i).c_str(), false))
            {
                chosen = i;
                changed = true;
            }
            ImGui::PopID();
        }
        changed = EndRowCombo(changed);
        if (changed)
            *layer = static_cast<GameObject::Layer::Enum>(chosen);
    }
    GenericFieldChange(varInfo, changed, changed);
}

// "[all]" needs all 64 bits set; a mask that merely covers the named layers is spelled out. Mask 5
// (bits 0 and 2) gives the names of layers 0 and 2 joined by " | ".
std::string LayerMaskPreview(uint64_t mask)
{
    if (mask == ~0ull)
        return "[all]";
    if (mask == 0)
        return "[none]";
    std::string preview;
    for (int i = 0; i < GameObject::Layer::Count; ++i)
    {
        // The 64-bit 1 matters: shifting a plain int would not reach the upper half of the mask.
        if ((mask & (1ull << i)) == 0)
            continue;
        if (!preview.empty())
            preview += " | ";
        preview += LayerName(i);
    }
    return preview;
}

void DrawInspectorLayerMaskSelector(GameObject::LayerMask::Enum* mask, std::string_view fieldName, const editor_utils::VarInfo& varInfo,
                                    const SkipSerializationHelper& /*prevSerializationInfo*/)
{
    bool changed = false;
    uint64_t value = *mask;
    const std::string preview = LayerMaskPreview(value);
    if (ImGui::BeginCombo(LabelPrefix(fieldName).c_str(), preview.c_str(), ImGuiComboFlags_None))
    {
        for (int i = 0; i < GameObject::Layer::Count; ++i)
        {
            ImGui::PushID(i);
            bool checked = (value & (1ull << i)) != 0;
            if (ImGui::Checkbox(LayerName(i).c_str(), &checked))
            {
                // Just this layer's bit changes, so bits beyond the listed layers survive an edit.
                // Unticking layer 2 in mask 5 gives 5 & ~4 = 1. A check box leaves the combo open,
                // so several layers can be toggled in turn, each click reported as its own
                // finished edit.
                value = checked ? value | (1ull << i) : value & ~(1ull << i);
                changed = true;
            }
            ImGui::PopID();
        }
        changed = EndRowCombo(changed);
        if (changed)
            *mask = static_cast<GameObject::LayerMask::Enum>(value);
    }
    GenericFieldChange(varInfo, changed, changed);
}
} // namespace InspectorUtils
