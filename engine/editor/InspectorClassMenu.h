#pragma once
// The inspector's menus of reflected classes to make ("Add Component", "Add Object"): a filter
// box over the classes of every loaded game library that the menu lists, sorted by name
// ignoring case each time the menu opens, with Enter choosing the first class shown.

#include <string>
#include <vector>

class ReflectedTypeBase;

namespace InspectorUtils
{
/// The menus, each with a filter of its own kept between openings.
enum class ClassMenu
{
    AddComponent,
    AddObject,
};

/// The classes menu lists, sorted by name ignoring case: component classes that are not
/// abstract for AddComponent, every object class for AddObject.
std::vector<ReflectedTypeBase*> ClassMenuCandidates(ClassMenu menu);
/// Inside the open popup of menu: the filter and one row per listed class that passes it.
/// The clicked class, or with Enter the first one shown (the popup closes then only when
/// closeOnEnter); null while nothing is chosen.
ReflectedTypeBase* DrawClassMenuRows(ClassMenu menu, bool closeOnEnter);
/// Empties both filters and the cached lists.
void ResetClassMenuFilters();
} // namespace InspectorUtils
