// The settings objects in use and the reflected type of their base class.

#include "SettingsManager.h"

#include <tsl/robin_map.h>

REFLECT_BEGIN(SettingsBase)
REFLECT_END()

std::weak_ptr<SettingsBase>& SettingsManager::LoadedObject(ReflectedTypeBase* type)
{
    // Weak slots: an object lives only while a system holds it, so no engine run inherits
    // the settings of the previous one.
    static tsl::robin_map<ReflectedTypeBase*, std::weak_ptr<SettingsBase>> objects;
    return objects[type];
}
