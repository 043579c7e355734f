// The bridge's registrations: the type lists that every build of the Lua state registers.

#include "lua/LuaReflect.h"

#include "core/StringsStorage.h"
#include "lua/LuaObjectRef.h"
#include "serialization/ReflectedGenericObject.h"

#include <algorithm>

namespace
{
void AddOnce(std::vector<ReflectedTypeBase*>& list, ReflectedTypeBase* type)
{
    if (type && std::find(list.begin(), list.end(), type) == list.end())
        list.push_back(type);
}
} // namespace

void LuaReflect::Register(lua_State* L, ReflectedTypeBase* type)
{
    (void)L;
    AddOnce(registeredTypesSimpleInLua, type);
}

void LuaReflect::RegisterShared(lua_State* L, ReflectedTypeBase* type)
{
    (void)L;
    AddOnce(registeredTypesInLua, type);
}

void LuaReflect::RegisterEnum(lua_State* L, ReflectedTypeBase* type)
{
    (void)L;
    (void)type;
}

std::shared_ptr<ReflectedTypeBase> LuaReflect::GenerateReflectedTypeForLuaObject(lua_State* L, int idx,
                                                                                 const char* moduleName)
{
    (void)L;
    (void)idx;
    return std::make_shared<ReflectedGenericObject>(StringsStorage::Get(moduleName));
}
