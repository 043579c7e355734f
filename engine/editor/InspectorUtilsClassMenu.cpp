// The "Add Component" and "Add Object" class lists of the inspector.

#include "editor/InspectorClassMenu.h"

#include "core/StringUtils.h"
#include "editor/InspectorUtils.h"
#include "scene/AbstractClassAttribute.h"
#include "scene/Component.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"

#include <imgui.h>

#include <algorithm>

namespace InspectorUtils
{
namespace
{
// Per-menu state kept between frames, because the popup is redrawn each frame while its candidate
// list is built once per opening.
struct ClassMenuState
{
    std::string filter;
    /// The sorted list of the current opening.
    std::vector<ReflectedTypeBase*> candidates;
};
ClassMenuState g_menus[2];

// The enum value is the array index, so it has to stay below the size of g_menus.
ClassMenuState& StateOf(ClassMenu menu) { return g_menus[static_cast<int>(menu)]; }
} // namespace

// Walks every registered type on each call and returns a fresh list, which is why
// DrawClassMenuRows caches the result.
std::vector<ReflectedTypeBase*> ClassMenuCandidates(ClassMenu menu)
{
    const ReflectedTypeBase* base = menu == ClassMenu::AddComponent ? Component::TypeOf() : Object::TypeOf();
    std::vector<ReflectedTypeBase*> candidates;
    for (ReflectedTypeBase* type : GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetAllTypes())
    {
        if (!type || !ReflectedTypeBase::IsAssignable(base, type))
            continue;
        if (menu == ClassMenu::AddComponent && type->FindAttribute(AbstractClassAttribute::TypeOf()))
            continue;
        candidates.push_back(type);
    }
    // std::sort is not stable, so names that compare equal have no guaranteed order.
    std::sort(candidates.begin(), candidates.end(), [](const ReflectedTypeBase* a, const ReflectedTypeBase* b) {
        return qx::string_utils::CompareI(a->GetName(), b->GetName()) < 0;
    });
    return candidates;
}

// Returns the type picked in this frame, or null in frames without a pick. Enter takes the first
// row that passes the filter: with rows A, B, C and a filter matching B and C, it picks B.
ReflectedTypeBase* DrawClassMenuRows(ClassMenu menu, bool closeOnEnter)
{
    ClassMenuState& state = StateOf(menu);
    if (ImGui::IsWindowAppearing())
        state.candidates = ClassMenuCandidates(menu);
    bool enterPressed = false;
    DrawFilter(state.filter, enterPressed);
    ReflectedTypeBase* chosen = nullptr;
    for (ReflectedTypeBase* type : state.candidates)
    {
        if (!IsValidForFilter(type->GetName(), state.filter))
            continue;
        // Selectable is evaluated before the check on chosen, so the rows after a pick are still
        // drawn in that frame.
        if (ImGui::Selectable(type->GetName(), false) && !chosen)
            chosen = type;
        else if (enterPressed && !chosen)
        {
            chosen = type;
            // A clicked Selectable closes its popup by default, but Enter does not, so it is
            // closed explicitly here.
            if (closeOnEnter)
                ImGui::CloseCurrentPopup();
        }
        if (chosen)
            enterPressed = false;
    }
    return chosen;
}

// Also empties the cached candidates, which are filled again when a menu window next appears.
void ResetClassMenuFilters()
{
    for (ClassMenuState& state : g_menus)
        state = ClassMenuState();
}
} // namespace InspectorUtils
