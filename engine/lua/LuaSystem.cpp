// The Lua system's list of raw global objects.

#include "lua/LuaSystem.h"

void LuaSystem::RegisterRawGlobalObject(std::string_view name, ReflectedTypeBase* type, void* object)
{
    rawGlobalObjects.push_back(RawGlobalObject{std::string(name), type, object});
}
