#pragma once
// Fixtures of the scripting tests: a scratch folder whose "game" folder is the assets root
// (scripts under "game/scripts/"), an asset database that imports "lua" files, a file-change
// listener that is never started (tests fire its file events by hand), and a Lua system
// driven by hand. Chunks of test text run on a sandboxed thread of the system's state, as a
// module would, and report their results or their error.

#include "assets/AssetDatabase.h"
#include "assets/AssetDatabase_AssetChangeListenerSystem.h"
#include "assets/AssetTestSupport.h"
#include "lua/LuaCompat.h"
#include "lua/LuaScript.h"
#include "lua/LuaSettings.h"
#include "lua/LuaSystem.h"
#include "serialization/SerializationInfoStorage.h"

#include <catch2/catch.hpp>
#include <lua.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lua_test
{
/// The registry of the script workspaces: the script type with its importer.
inline SerializationInfoStorage& ScriptTypes()
{
    static SerializationInfoStorage types;
    if (types.GetAllTypes().empty())
        types.Register(LuaScript::TypeOf(), std::make_shared<LuaScriptImporter>());
    return types;
}

/// The configuration of a workspace; conversion on or off.
inline std::string WorkspaceConfig(bool conversion)
{
    return std::string("mountAssets: [game]\nmountLibraries: [library]\nassetConvertionEnabled: ") +
           (conversion ? "true\n" : "false\n");
}

/// What a chunk of test text gave: its error (empty on success) and its results as text.
struct ChunkResult
{
    std::string error;
    std::vector<std::string> results;
};

class LuaWorkspace
{
public:
    explicit LuaWorkspace(std::string_view name, bool conversion = true)
        : workspace(name, WorkspaceConfig(conversion))
    {
        std::filesystem::create_directories("game/scripts");
        database.SetTypeRegistry(&ScriptTypes());
        REQUIRE(database.Init());
    }
    ~LuaWorkspace()
    {
        lua.Term();
        database.Term();
    }
    LuaWorkspace(const LuaWorkspace&) = delete;
    LuaWorkspace& operator=(const LuaWorkspace&) = delete;

    /// Writes text as the asset file path (under the assets root).
    void Write(const std::string& path, std::string_view text) const { assets_test::WriteFile("game/" + path, text); }
    /// Turns conversion on or off.
    void SetConversion(bool conversion) { workspace.SetConfig(WorkspaceConfig(conversion)); }
    /// The real path of a script's library file "bytecode".
    static std::filesystem::path LibraryFile(const std::string& assetPath) { return "library/" + assetPath + "/bytecode"; }

    /// Starts the Lua system (the settings and the state, every module run).
    bool Start() { return lua.Init(); }

    /// Runs text as the chunk "T" on a sandboxed thread of the state.
    ChunkResult Run(std::string_view text)
    {
        ChunkResult result;
        lua_State* L = lua.L;
        REQUIRE(L != nullptr);
        const int top = lua_gettop(L);
        lua_State* co = lua_newthread(L);
        qx::lua::SandboxThread(co);
        int status = luaL_loadbuffer(co, text.data(), text.size(), "=T");
        if (status == 0)
            status = lua_resume(co, 0);
        if (status != 0)
        {
            const char* message = lua_gettop(co) > 0 ? lua_tostring(co, -1) : nullptr;
            result.error = message ? message : "<no message>";
        }
        else
        {
            for (int i = 1; i <= lua_gettop(co); ++i)
            {
                if (lua_isnil(co, i))
                    result.results.emplace_back("nil");
                else if (lua_isboolean(co, i))
                    result.results.emplace_back(lua_toboolean(co, i) ? "true" : "false");
                else if (const char* text = lua_tostring(co, i))
                    result.results.emplace_back(text);
                else
                    result.results.emplace_back(luaL_typename(co, i));
            }
        }
        lua_settop(L, top);
        return result;
    }

    /// The one result of text, or its error prefixed with "error: ".
    std::string Eval(std::string_view text)
    {
        const ChunkResult result = Run(text);
        if (!result.error.empty())
            return "error: " + result.error;
        std::string joined;
        for (size_t i = 0; i < result.results.size(); ++i)
            joined += (i ? " " : "") + result.results[i];
        return joined;
    }

    /// Fires the file-change event of an asset file, as the listener does after a change.
    void FireFileChanged(const std::string& assetPath)
    {
        for (size_t i = 0; i < listener.eventListenerKeys.size(); ++i)
            if (listener.eventListenerKeys[i] == assetPath)
                listener.eventListeners[i]->Invoke(assetPath);
    }

    assets_test::ScratchWorkspace workspace;
    AssetDatabase_AssetChangeListenerSystem listener;
    AssetDatabase database{AssetDatabaseConfig()};
    LuaSystem lua;
    assets_test::LogCapture log;
};
} // namespace lua_test
