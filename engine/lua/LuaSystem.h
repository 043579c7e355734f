#pragma once
// LuaSystem: the scripting system. The systems manager publishes every global system to it
// before any system's Init, so the Lua system accepts raw global objects before its own Init
// and makes them Lua globals once its Lua state exists. Scripting is not part of this build
// yet: no LuaSystem is registered, so LuaSystem::Get() is null and nothing is published;
// an instance made by hand (tests) records what it is given.

#include "core/System.h"

#include <string>
#include <string_view>
#include <vector>

class LuaSystem : public System<LuaSystem>
{
public:
    static constexpr int32_t updateOrder = -900;

    /// One object to be made a Lua global.
    struct RawGlobalObject
    {
        std::string name;
        ReflectedTypeBase* type = nullptr;
        void* object = nullptr;
    };

    /// Records object as the Lua global name bound through type; it becomes a global when
    /// the Lua state is created.
    void RegisterRawGlobalObject(std::string_view name, ReflectedTypeBase* type, void* object);
    /// The recorded objects, in recording order.
    const std::vector<RawGlobalObject>& GetRawGlobalObjects() const { return rawGlobalObjects; }

    std::vector<RawGlobalObject> rawGlobalObjects;
};
