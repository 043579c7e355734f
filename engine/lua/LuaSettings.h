#pragma once
// LuaSettings: the project-wide switches from which the scripting system derives how every
// script is compiled. An ordinary settings asset ("settings/LuaSettings.asset"), read once
// when the Lua system starts; a change takes effect at the next build of the Lua state (a
// script reload, F7). Its inspector button writes the scripts' annotation file.
//
//     optimize  debug   optimisation level  debug level
//     false     false   0                   0
//     false     true    0                   2
//     true      false   2                   0
//     true      true    1                   2

#include "assets/SettingsManager.h"

class LuaSettings : public SettingsBase
{
    REFLECTED_CLASS(LuaSettings, SettingsBase)

public:
    /// Compile scripts with optimisation (level 0 runs them in the interpreter).
    bool optimize = true;
    /// Compile scripts with full debug information; with optimize it lowers level 2 to 1.
    bool debug = false;

    /// Where the inspector button writes the annotation file.
    static constexpr const char* bindingsPath = "temp/luaBindings.lua";
    /// The inspector button: writes the annotation file of the running Lua system.
    void GenerateLuaBindings();
};
