// The scripting system: the Lua state's life, its global functions, modules and require, the
// script importer, and the static registration of the scripting unit.

#include "lua/LuaSystem.h"

#include "assets/AssetDatabase.h"
#include "assets/SettingsManager.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "core/StringsStorage.h"
#include "core/TinyProfiler.h"
#include "input/Input.h"
#include "lua/LuaDebugger.h"
#include "lua/LuaImGui.h"
#include "lua/LuaObjectRef.h"
#include "lua/LuaReflect.h"
#include "lua/LuaScript.h"
#include "lua/LuaSettings.h"
#include "math/Vector3.h"
#include "reflection/Reflection.h"
#include "serialization/EditorButtonAttribute.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"

#include <atomic>
#include <SDL_assert.h>
#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>

// Registration, in this order: the script type, its importer, the system, the settings type
// and the system's type.
REFLECT_BEGIN(LuaScript)
REFLECT_END()

static BinaryAssetImporterRegistrator<LuaScriptImporter> BinaryAssetImporterRegistrator_LuaScript(LuaScript::TypeOf());

static SystemRegistrator<LuaSystem, LuaSystem> luaSystemRegistrator("LuaSystem");

REFLECT_BEGIN(LuaSettings)
REFLECT_FIELD(optimize);
REFLECT_FIELD(debug);
REFLECT_METHOD(GenerateLuaBindings).AddAttribute<EditorButtonAttribute>();
REFLECT_END()

REFLECT_BEGIN(LuaSystem)
REFLECT_METHOD(GenerateLuaBindings);
REFLECT_END()

void LuaSettings::GenerateLuaBindings()
{
    // With no Lua system running the button does nothing.
    if (LuaSystem* system = LuaSystem::Get())
        system->GenerateLuaBindings(bindingsPath);
}

namespace
{
/// The registry key under which a state finds the system that owns it.
constexpr const char* kSystemKey = "qx.luasystem";

LuaSystem* SystemOf(lua_State* L)
{
    return LuaSystem::FromState(L);
}

// Global functions -------------------------------------------------------------------------

/// Logs every argument by tostring's rules, joined by single spaces, as one line at level.
int LogWithLevel(lua_State* L, LogLevel level)
{
    // The count is taken before the loop because ToLString leaves its text on the stack; the pop
    // at the end of each round restores the stack, so index i keeps meaning the i-th argument.
    const int count = lua_gettop(L);
    std::string text;
    for (int i = 1; i <= count; ++i)
    {
        size_t length = 0;
        const char* part = qx::lua::ToLString(L, i, &length);
        // Up to the first zero byte, as a C string would be.
        text.append(part, strnlen(part, length));
        if (i < count)
            text.push_back(' ');
        lua_pop(L, 1);
    }
    // The text goes through "%s" so that a percent sign in a script's message is printed and not
    // read as a format.
    LOG(level, "%s", text.c_str());
    return 0;
}

int lua_logLog(lua_State* L)
{
    return LogWithLevel(L, LogLevel::Info);
}
int lua_logError(lua_State* L)
{
    return LogWithLevel(L, LogLevel::Error);
}
int lua_logWarning(lua_State* L)
{
    return LogWithLevel(L, LogLevel::Warning);
}
int lua_logCritical(lua_State* L)
{
    return LogWithLevel(L, LogLevel::Critical);
}
int lua_logVerbose(lua_State* L)
{
    return LogWithLevel(L, LogLevel::Verbose);
}

/// assert(v, message): every argument when v is truthy, else an error at the caller's position.
int lua_engineAssert(lua_State* L)
{
    luaL_checkany(L, 1);
    // The arguments still lie on the stack in order, so returning their count hands them all back:
    // assert(f()) passes every result of f through.
    if (lua_toboolean(L, 1))
        return lua_gettop(L);
    // A missing or nil message gives the default text and a number converts, but a table or
    // another type raises an argument error instead of the assertion's own.
    const char* message = luaL_optlstring(L, 2, "assertion failed!", nullptr);
    return luaL_error(L, "%s", message);
}

/// vector(x, y, z): numbers and numeric strings convert, anything else reads as 0.
int lua_vectorCtr(lua_State* L)
{
    // lua_tonumber yields 0 for a missing or non-numeric argument, so vector(1, "2") is (1, 2, 0)
    // and never an error.
    qx::lua::PushVector(L, static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)),
                        static_cast<float>(lua_tonumber(L, 3)));
    return 1;
}

/// length(v): the length of the last argument, which must be a vector.
int lua_vectorLength(lua_State* L)
{
    // length(a, b) measures b. With no argument at all the index is still 1, so the error below
    // names argument 1.
    const int arg = std::max(lua_gettop(L), 1);
    const float* v = qx::lua::ToVector(L, arg);
    if (!v)
        return luaL_argerror(L, arg, "vector expected");
    lua_pushnumber(L, qx::Vector3{v[0], v[1], v[2]}.Length());
    return 1;
}

// InitLua copies this list into the globals table after the libraries are opened, so these
// versions of names such as print and assert replace any that the libraries put there. The null
// pair ends the list for luaL_register.
const luaL_Reg kGlobalFunctions[] = {
    {"require", LuaSystem::LuaRequire},
    {"print", lua_logLog},
    {"LOG", lua_logLog},
    {"LOG_ERROR", lua_logError},
    {"LOG_WARNING", lua_logWarning},
    {"LOG_CRITICAL", lua_logCritical},
    {"LOG_VERBOSE", lua_logVerbose},
    {"assert", lua_engineAssert},
    {"vector", lua_vectorCtr},
    {"length", lua_vectorLength},
    {nullptr, nullptr},
};

/// Pops the last entry of the require stack when it leaves its scope, also when an error
/// unwinds through it.
struct RequireStackEntry
{
    explicit RequireStackEntry(const std::string& name) { LuaSystem::currentRequireStack.push_back(name); }
    ~RequireStackEntry() { LuaSystem::currentRequireStack.pop_back(); }
    // A copy would pop a second time and remove the entry of an outer require.
    RequireStackEntry(const RequireStackEntry&) = delete;
    RequireStackEntry& operator=(const RequireStackEntry&) = delete;
};
} // namespace

// The system ----------------------------------------------------------------------------------

LuaSystem* LuaSystem::FromState(lua_State* L)
{
    // Every coroutine of a state shares one registry, so this works from any thread. A state
    // without the key gives null, because lua_touserdata returns null for nil.
    lua_getfield(L, LUA_REGISTRYINDEX, kSystemKey);
    auto* system = static_cast<LuaSystem*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return system;
}

LuaSystem::LuaSystem()
{
    // Numbers only grow, across every engine of the process: none is ever given twice.
    static std::atomic<uint64_t> s_nextInstanceId{1};
    // Relaxed order is enough: only the uniqueness of the number matters, and no other memory is
    // published with it.
    m_instanceId = s_nextInstanceId.fetch_add(1, std::memory_order_relaxed);
}

LuaSystem::~LuaSystem()
{
    // Covers a system destroyed without Term; after Term the pointer is already null.
    if (L)
        TermLua();
}

// Published globals ---------------------------------------------------------------------------

namespace
{
/// The closure of a published free function: upvalues (record index, system).
int CallRegisteredFunction(lua_State* L)
{
    // The closure carries an index and not a pointer to the record, since the vector may move its
    // records when it grows.
    const auto index = static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(1)));
    const auto* system = static_cast<const LuaSystem*>(lua_touserdata(L, lua_upvalueindex(2)));
    // A negative index has become a huge unsigned value, so the one comparison rejects both ends
    // of the range.
    if (!system || index >= system->registeredFunctions.size())
        return luaL_error(L, "Function %d is not registered", static_cast<int>(index));
    return LuaReflect::CallFunctionFromLua(L, system->registeredFunctions[index]);
}
} // namespace

// Without a state nothing happens and nothing is lost: the caller has already recorded the global,
// and PublishRegisteredGlobals publishes each record at the next build. With a state, the body
// runs protected, so a Lua error is logged and not thrown at the engine code that registers.
template <class F>
void LuaSystem::PublishNow(F&& publish)
{
    if (L)
        RunProtected(L, "Failed to publish to Lua", {}, publish);
}

void LuaSystem::RegisterFunction(const ReflectedMethod& method)
{
    // Recording comes before publishing, because the publishing step finds its record by index:
    // the third function gets index 2. The record outlives a script reload and goes only in Term.
    registeredFunctions.push_back(method);
    RegisterFunctionInternal(static_cast<int>(registeredFunctions.size()) - 1);
}

void LuaSystem::RegisterGlobalObject(std::string_view name, const std::shared_ptr<Object>& object)
{
    registeredGlobalObjects.emplace_back(std::string(name), object);
    RegisterGlobalObjectInternal(static_cast<int>(registeredGlobalObjects.size()) - 1);
}

void LuaSystem::RegisterRawGlobalObject(std::string_view name, ReflectedTypeBase* type, void* object)
{
    // Only the address is stored, with no ownership. The object must stay valid until Term drops
    // the record, since each rebuild of the state pushes the same pointer again.
    registeredRawGlobalObjects.push_back(RawGlobalObject{std::string(name), type, object});
    RegisterRawGlobalObjectInternal(static_cast<int>(registeredRawGlobalObjects.size()) - 1);
}

void LuaSystem::RegisterFunctionInternal(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= registeredFunctions.size())
        return;
    PublishNow([this, index](lua_State* state) {
        const ReflectedMethod& method = registeredFunctions[static_cast<size_t>(index)];
        // The order of these two pushes fixes the upvalue numbers that CallRegisteredFunction
        // reads: 1 is the index, 2 the system.
        lua_pushinteger(state, index);
        lua_pushlightuserdata(state, this);
        lua_pushcclosure(state, CallRegisteredFunction, 2);
        LuaReflect::WrapFreeFunction(state, method);
        // Takes the value on top of the stack as the global. When two records share a name, the
        // one registered later is published later and wins.
        lua_setfield(state, LUA_GLOBALSINDEX, method.name);
    });
}

void LuaSystem::RegisterGlobalObjectInternal(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= registeredGlobalObjects.size())
        return;
    PublishNow([this, index](lua_State* state) {
        const auto& [name, object] = registeredGlobalObjects[static_cast<size_t>(index)];
        LuaReflect::Push(state, object);
        lua_setfield(state, LUA_GLOBALSINDEX, name.c_str());
    });
}

void LuaSystem::RegisterRawGlobalObjectInternal(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= registeredRawGlobalObjects.size())
        return;
    PublishNow([this, index](lua_State* state) {
        const RawGlobalObject& record = registeredRawGlobalObjects[static_cast<size_t>(index)];
        LuaReflect::PushRawPointer(state, record.type, record.object);
        lua_setfield(state, LUA_GLOBALSINDEX, record.name.c_str());
    });
}

void LuaSystem::PublishRegisteredGlobals()
{
    // "Instantiate" is recorded once; every build publishes it again with the rest.
    using InstantiateFunction = std::shared_ptr<Object> (*)(const std::shared_ptr<Object>&);
    // The search by name keeps a reload from adding a second record, as the list survives TermLua.
    // After Term the list is empty and the next Init adds it again. The cast picks the overload of
    // Object::Instantiate that takes just the object.
    if (std::none_of(registeredFunctions.begin(), registeredFunctions.end(),
                     [](const ReflectedMethod& method) { return std::strcmp(method.name, "Instantiate") == 0; }))
        registeredFunctions.push_back(
            GenerateMethodBinding("Instantiate", static_cast<InstantiateFunction>(&Object::Instantiate)));
    // Each record is published in a protected call of its own, so one that fails costs only its
    // own global.
    for (size_t i = 0; i < registeredFunctions.size(); ++i)
        RegisterFunctionInternal(static_cast<int>(i));
    for (size_t i = 0; i < registeredGlobalObjects.size(); ++i)
        RegisterGlobalObjectInternal(static_cast<int>(i));
    for (size_t i = 0; i < registeredRawGlobalObjects.size(); ++i)
        RegisterRawGlobalObjectInternal(static_cast<int>(i));
}

std::string LuaSystem::ExecuteLuaString(const std::string& text)
{
    // The returned text reports a missing state or a compile error. An error while the text runs
    // is logged instead, and the result is then empty, as on success.
    if (!L)
        return "No Lua state is running";
    const int top = lua_gettop(L);
    // Mode "t" accepts source text only, so a precompiled chunk is refused. The "=" makes messages
    // name the chunk plainly as stdin.
    if (luaL_loadbufferx(L, text.data(), text.size(), "=stdin", "t") != 0)
    {
        size_t length = 0;
        const char* message = lua_tolstring(L, -1, &length);
        std::string error = message ? std::string(message, length) : std::string();
        lua_settop(L, top);
        return error;
    }
    // The thread shares the state's globals, so console globals stay for later lines.
    lua_State* co = lua_newthread(L);
    // Puts the new thread below the chunk, so that the move takes the chunk and leaves the thread
    // on L. There it is reachable; otherwise the collector could free it while it runs.
    lua_insert(L, -2);
    lua_xmove(L, co, 1);
    const qx::lua::ScriptImGuiScope imguiScope;
    const int status = lua_resume(co, 0);
    if (status != 0)
    {
        std::string message;
        // LUA_YIELD is non-zero too, so a text that yields at its top level lands in this branch,
        // where its yielded values must not be taken for an error message.
        if (status == LUA_YIELD)
            message = "thread yielded unexpectedly";
        else if (lua_gettop(co) > 0)
            if (const char* error = lua_tostring(co, -1))
                message = error;
        message += "\nstack backtrace:\n";
        // A failed lua_resume leaves the coroutine's stack as it was at the error, so the trace
        // can still be taken here. It is pushed on L, not on co.
        luaL_traceback(L, co, nullptr, 0);
        size_t length = 0;
        const char* trace = lua_tolstring(L, -1, &length);
        message.append(trace ? trace : "", trace ? length : 0);
        LOG_ERROR("%s", message.c_str());
    }
    else if (const int results = lua_gettop(co); results > 0)
    {
        // The printer needs stack room of its own; a text that returned too much is reported
        // instead of raising outside any protected call.
        if (!lua_checkstack(co, 20))
            LOG_ERROR("too many results to print");
        else
        {
            // A script can define _PRETTYPRINT to take over the printing; otherwise the results go
            // to print and so to the log.
            lua_getfield(co, LUA_GLOBALSINDEX, "_PRETTYPRINT");
            if (lua_isnil(co, -1))
            {
                lua_pop(co, 1);
                lua_getfield(co, LUA_GLOBALSINDEX, "print");
            }
            // Moves the printer under its arguments: after "return 1, 2" the stack 1, 2, print
            // becomes print, 1, 2, which is the layout lua_pcall needs for two arguments.
            lua_insert(co, 1);
            lua_pcall(co, results, 0, 0);
        }
    }
    // Drops the thread and any trace, so the stack is as high as before the call.
    lua_settop(L, top);
    return {};
}

template <class F>
bool LuaSystem::RunProtected(lua_State* on, const char* what, std::string_view name, F&& body)
{
    // Filled by CallProtected when the body raises. Callers that ignore the result still get the
    // error in the log, with the name added if there is one.
    std::string error;
    if (qx::lua::CallProtected(on, body, error))
        return true;
    if (name.empty())
        LOG_ERROR("%s : %s", what, error.c_str());
    else
        LOG_ERROR("%s '%.*s' : %s", what, QX_VIEW_ARG(name), error.c_str());
    return false;
}

bool LuaSystem::Init()
{
    QX_PROFILE_FUNCTION();
    settings = SettingsManager::Load<LuaSettings>();
    return InitLua();
}

bool LuaSystem::InitLua()
{
    QX_PROFILE_FUNCTION();
    // Load may have given nothing; the defaults then apply, optimize on and debug off, which means
    // optimisation level 2 and debug level 0. A reload comes straight here and reuses the settings
    // object that Init loaded.
    if (!settings)
        settings = std::make_shared<LuaSettings>();
    compilerOptions = std::make_unique<qx::lua::LuaCompileOptions>();
    compilerOptions->optimizationLevel = !settings->optimize ? 0 : settings->debug ? 1 : 2;
    compilerOptions->debugLevel = settings->debug ? 2 : 0;
    // This is the name under which kGlobalFunctions installs the constructor; change both
    // together.
    compilerOptions->vectorCtor = "vector";

    L = luaL_newstate();
    if (!L)
    {
        LOG_ERROR("Failed to create the Lua state");
        return false;
    }
    // L stays set on this failure, so Term or the destructor still closes the state.
    if (!LuaDebugger::Init(L))
        return false;

    // Everything the build makes stays reachable: collecting meanwhile would only walk it again
    // and again as the registrations grow the heap.
    lua_gc(L, LUA_GCSTOP, 0);
    RunProtected(L, "Failed to build the Lua state", {}, [this](lua_State* state) {
        // Stored first, so that whatever the later steps install can find its system through
        // FromState.
        lua_pushlightuserdata(state, this);
        lua_setfield(state, LUA_REGISTRYINDEX, kSystemKey);
        // The Lua 5.1 API offers no call to get from a coroutine to its main thread, so the state
        // keeps it in its registry.
        lua_pushthread(state);
        lua_setfield(state, LUA_REGISTRYINDEX, qx::lua::kMainThreadKey);
        qx::lua::OpenSafeLibraries(state);
        qx::lua::RegisterVectorType(state);
        // With a null library name, luaL_register fills the table on top of the stack, which here
        // is the globals table.
        lua_pushvalue(state, LUA_GLOBALSINDEX);
        luaL_register(state, nullptr, kGlobalFunctions);
        lua_pop(state, 1);
        qx::lua::RegisterImGuiBindings(state);
        qx::lua::StoreSharedGlobals(state);
        // The FFI's calls pay off in compiled code only; the interpreter keeps the C closures.
        if (settings->optimize)
            LuaReflect::EnableFastCalls(state);
        RegisterReflectedTypes(state);
    });
    // Outside the protected call, so that collection resumes even when the build raised an error.
    lua_gc(L, LUA_GCRESTART, 0);

    // Types, then globals, then modules: the globals are objects and functions of registered
    // types, and a module's top-level code may use both as soon as it runs.
    PublishRegisteredGlobals();
    RegisterAndRunAll();
    return true;
}

void LuaSystem::RegisterReflectedTypes(lua_State* state)
{
    // The types of the previous state that the registry does not list (registered while the
    // engine ran) first, then every reflected type once.
    const std::vector<ReflectedTypeBase*>& allTypes =
        GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetAllTypes();
    // The types that this test finds are left to the last loop, so none is registered twice.
    const auto listed = [&](ReflectedTypeBase* type) {
        return std::find(allTypes.begin(), allTypes.end(), type) != allTypes.end();
    };
    // The old lists are taken out before anything is registered, so the loops below never walk a
    // list that registration may be filling. The clear calls then make the moved-from vectors
    // surely empty.
    const std::vector<ReflectedTypeBase*> simpleTypes = std::move(LuaReflect::registeredTypesSimpleInLua);
    const std::vector<ReflectedTypeBase*> objectTypes = std::move(LuaReflect::registeredTypesInLua);
    LuaReflect::registeredTypesSimpleInLua.clear();
    LuaReflect::registeredTypesInLua.clear();
    LuaReflect::registeredTypesSimpleMetaRefInLua.clear();
    for (ReflectedTypeBase* type : simpleTypes)
        if (!listed(type))
        {
            if (type->IsEnum())
                LuaReflect::RegisterEnum(state, type);
            else
                LuaReflect::Register(state, type);
        }
    for (ReflectedTypeBase* type : objectTypes)
        if (!listed(type))
            LuaReflect::RegisterShared(state, type);
    for (ReflectedTypeBase* type : allTypes)
    {
        // The first match decides. Types derived from Object, such as LuaScript, are registered as
        // shared; of the rest, enums and plain types each go their own way.
        if (ReflectedTypeBase::IsAssignable(Object::TypeOf(), type))
            LuaReflect::RegisterShared(state, type);
        else if (type->IsEnum())
            LuaReflect::RegisterEnum(state, type);
        else
            LuaReflect::Register(state, type);
    }
}

void LuaSystem::TermLua()
{
    QX_PROFILE_FUNCTION();
    LuaDebugger::Term();
    // Without this, each reload would leave its listeners behind and one edit would be answered
    // several times.
    if (AssetDatabase* database = AssetDatabase::Get())
        for (const auto& [path, handle] : fileListenerHandles)
            database->RemoveFileListener(path, handle);
    // Each import of the next state subscribes again.
    fileListenerHandles.clear();
    // The referenced objects learn of the end while the state still exists. lua_close then runs
    // the remaining finalisers, and by that time the cache is already empty.
    for (auto& [address, entry] : sharedPointersInLua)
        if (entry.ref)
            entry.ref->HandleLuaStateDestroyed();
    LuaReflect::registeredTypesSimpleMetaRefInLua.clear();
    sharedPointersInLua.clear();
    // There may be no state to close, for example when Term follows a failed luaL_newstate.
    if (L)
        lua_close(L);
    gcCycleFinished = false;
    heapBytesAfterGcStep = 0;
    LuaReflect::ForgetState();
    // A null L is how PublishNow, ExecuteLuaString and Update know that no state is running.
    L = nullptr;
    // Run skips names in this set, so it must be empty for the next state to run its modules.
    // ReloadScripts therefore reads it before calling TermLua.
    allLuaAssets.clear();
    compiledCode.clear();
    compilerOptions.reset();
}

void LuaSystem::Term()
{
    QX_PROFILE_FUNCTION();
    TermLua();
    sharedPointersInLua.clear();
    // The records of published globals go here and not in TermLua, because a reload needs them to
    // fill the next state.
    registeredGlobalObjects.clear();
    registeredRawGlobalObjects.clear();
    registeredFunctions.clear();
    LuaReflect::registeredTypesSimpleInLua.clear();
    LuaReflect::registeredTypesInLua.clear();
    currentRequireStack.clear();
}

namespace
{
/// The bytes the state's heap holds.
size_t HeapBytes(lua_State* L)
{
    // Lua reports whole kilobytes and the remaining bytes separately: 3 and 200 give 3 * 1024 +
    // 200 = 3272.
    return static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB, 0));
}
} // namespace

void LuaSystem::Update()
{
    QX_PROFILE_FUNCTION();
    // F7 and a changed script in the same tick give one reload.
    if (Input::GetKeyDown(SDL_SCANCODE_F7) || needToReloadScripts)
        ReloadScripts();
    LuaDebugger::Update();
    // Steps go on each tick until a cycle ends, then pause until the heap has grown past its size
    // after the last step, so an idle state costs no collection work. L is null here if a reload
    // failed to create a state.
    if (L && (!gcCycleFinished || HeapBytes(L) > heapBytesAfterGcStep))
    {
        // Stays 0 if the step raises an error, so the cycle counts as unfinished and the next
        // Update tries again. lua_gc returns 1 when the step completed a cycle.
        int finished = 0;
        RunProtected(L, "Lua garbage collection failed", {},
                     [&finished](lua_State* state) { finished = lua_gc(state, LUA_GCSTEP, gcStepSizeKB); });
        gcCycleFinished = finished == 1;
        heapBytesAfterGcStep = HeapBytes(L);
    }

    // Engine objects whose only other owner is their Lua userdata leave the cache.
    for (auto it = sharedPointersInLua.begin(); it != sharedPointersInLua.end();)
    {
        // The cache entry holds a weak pointer, which does not count as an owner. This local
        // counts one and the Lua userdata another, so a count of 2 means that no engine code holds
        // the object; with one component holding it the count is 3 and the entry stays.
        const std::shared_ptr<Object> object = it->second.object.lock();
        if (!object || object.use_count() == 2)
        {
            // Its userdata is garbage now: the next step must run to finalise it.
            it = sharedPointersInLua.erase(it);
            gcCycleFinished = false;
        }
        else
            ++it;
    }
}

void LuaSystem::ReloadScripts()
{
    QX_PROFILE_FUNCTION();
    LOG("Reloading Lua scripts");
    // Cleared before any work, so that a request made while the reload runs survives until the
    // next Update.
    needToReloadScripts = false;
    {
        QX_PROFILE_SCOPE("onBeforeScriptsReloading");
        // Subscribers run while the old state is still whole, so they can still reach their Lua
        // values and let go of them.
        onBeforeScriptsReloading.Invoke();
    }
    // Each module's own file, wherever under "scripts/" it lies, is imported again.
    if (AssetDatabase* database = AssetDatabase::Get())
        for (const std::string& name : allLuaAssets)
        {
            // Unloading makes the Load in RegisterAndRunAll import the file again. The recorded
            // path is preferred; a module with no record falls back to the path formed from its
            // name.
            const auto entry = compiledCode.find(name);
            if (entry != compiledCode.end() && !entry->second.assetPath.empty())
                database->Unload(entry->second.assetPath);
            else
                database->Unload(std::string(scriptsFolder) + name + ".lua");
        }
    // Must follow the loop above, since it empties both allLuaAssets and compiledCode.
    TermLua();
    InitLua();
    {
        QX_PROFILE_SCOPE("onAfterScriptsReloading");
        onAfterScriptsReloading.InvokeReversedOrder();
    }
}

// Modules -------------------------------------------------------------------------------------

void LuaSystem::RegisterAndRunAll()
{
    QX_PROFILE_FUNCTION();
    AssetDatabase* database = AssetDatabase::Get();
    if (!database || !L)
        return;
    // Loading only fills compiledCode, through the importer; no script runs yet. With every module
    // known before the first one starts, a require works whatever the order of names. With
    // "scripts/" as the folder, 12 is the length of the folder plus ".lua".
    for (const std::string& path : database->GetAllAssetFilePathsInAssetsFolder(scriptsFolder, false, true))
        if (path.size() >= 12 && path.ends_with(".lua") && path.starts_with(scriptsFolder))
            database->Load(path, nullptr);

    // In name order, so that a run's log reads the same every time.
    std::vector<std::string> names;
    names.reserve(compiledCode.size());
    for (const auto& [name, code] : compiledCode)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        // A module that an earlier one required has already run, and Run returns at once for it:
        // if "a" requires "b", then "b" runs inside "a" and its own turn here does nothing.
        const CompiledCode& code = compiledCode.at(name);
        RunProtected(L, "Failed to load module", name, [&](lua_State* state) { Run(state, name, code); });
    }
}

bool LuaSystem::Run(lua_State* on, std::string_view moduleName, const CompiledCode& code)
{
    const std::string name(moduleName);
    // True means only that the module was started in this state. One that failed is not tried
    // again until the next state, and its missing value shows up in require.
    if (allLuaAssets.count(name))
        return true;
    // Entered before the code runs, so that a require leading back to this module cannot start it
    // a second time.
    allLuaAssets.insert(name);

    const int top = lua_gettop(on);
    // The thread stays on the caller's stack until the settop, which keeps it from being collected
    // while the module runs.
    lua_State* co = lua_newthread(on);
    qx::lua::SandboxThread(co);
    if (qx::lua::LoadCompiled(co, code.code, name, *compilerOptions) != 0)
    {
        const char* message = lua_tostring(co, -1);
        LOG_ERROR("Failed to load module '%s' : %s", name.c_str(), message ? message : "");
        lua_settop(on, top);
        return false;
    }

    // Keeps the module's main function for PushModuleRootFuncDbg. The function is copied first
    // because lua_resume consumes the original, and it is stored before the run, so it is there
    // even for a module that fails.
    luaL_findtable(on, LUA_REGISTRYINDEX, "_MODULES_ROOT_FUNC", 1);
    lua_pushvalue(co, -1);
    lua_xmove(co, on, 1);
    lua_setfield(on, -2, name.c_str());
    lua_pop(on, 1);
    LuaDebugger::OnNewModuleLoaded(name.c_str());

    // A yield at the top level counts as a failure too; the thread is never resumed again.
    if (lua_resume(co, 0) != 0)
    {
        // A bare yield leaves nothing on the thread's stack, so there may be no message to read.
        const char* message = lua_gettop(co) > 0 ? lua_tostring(co, -1) : nullptr;
        LOG_ERROR("Failed to load module '%s' : %s", name.c_str(), message ? message : "");
        lua_settop(on, top);
        return false;
    }
    // Only a single result becomes the module's value. A script that returns nothing, or two
    // values, leaves no entry in _MODULES, and requiring it then reports 'nil'.
    if (lua_gettop(co) == 1)
    {
        luaL_findtable(on, LUA_REGISTRYINDEX, "_MODULES", 1);
        lua_xmove(co, on, 1);
        lua_setfield(on, -2, name.c_str());
    }
    lua_settop(on, top);

    // A value that is a string or a number raises here: it is logged and kept, so that a
    // require of the module reports its type.
    return RunProtected(on, "Failed to load module", name,
                        [&](lua_State* state) { BuildModuleType(state, name, code); });
}

void LuaSystem::BuildModuleType(lua_State* on, std::string_view moduleName, const CompiledCode& code)
{
    const std::string name(moduleName);
    PushModuleValue(on, "_MODULES", name.c_str());
    // lua_isstring also accepts numbers. The value itself is raised as the error, so its text ends
    // up in the log through RunProtected.
    if (!lua_isnil(on, -1) && lua_isstring(on, -1))
        lua_error(on);
    std::shared_ptr<ReflectedTypeBase> type = LuaReflect::GenerateReflectedTypeForLuaObject(on, -1, name.c_str());
    // Sets the type on the script object the importer made, which is how the result of a run gets
    // from the Lua state to the asset.
    if (code.scriptObj)
        code.scriptObj->luaEditorType = std::move(type);
    lua_pop(on, 1);
}

void LuaSystem::PushModuleValue(lua_State* on, const char* table, const char* moduleName)
{
    // Creates the registry table if it is missing, so an unknown module gives nil and not an
    // error. Removing the table from under the value leaves exactly one new stack entry.
    luaL_findtable(on, LUA_REGISTRYINDEX, table, 1);
    lua_getfield(on, -1, moduleName);
    lua_remove(on, -2);
}

int LuaSystem::LuaRequire(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const std::string name(text, length);
    LuaSystem* system = SystemOf(L);
    if (!system)
        return luaL_error(L, "No Lua system owns this state");

    // Only modules now being required are on this stack. If c requires a, a requires b and b
    // requires a, the stack holds a and b at the last call, and the message lists a, b, a.
    if (std::find(currentRequireStack.begin(), currentRequireStack.end(), name) != currentRequireStack.end())
    {
        std::string chain;
        for (const std::string& entry : currentRequireStack)
            chain.append("\t").append(entry).append("\n");
        chain.append("\t").append(name);
        return luaL_error(L, "Circular module require: \n%s", chain.c_str());
    }
    {
        // The inner block ends the entry's life before the result is judged, so the name is off
        // the stack by the time the error below is raised.
        const RequireStackEntry entry(name);
        // Runs the module on first use. An unknown name and a failed run are not told apart here:
        // both leave nil in _MODULES, which the check below turns into an error.
        if (!system->allLuaAssets.count(name))
            if (const auto code = system->compiledCode.find(name); code != system->compiledCode.end())
                system->Run(L, name, code->second);
        PushModuleValue(L, "_MODULES", name.c_str());
    }
    // Only a table is accepted as a module; a script that returns a function is refused with
    // 'function' in the message.
    if (lua_istable(L, -1))
        return 1;
    return luaL_error(L, "Module '%s' returned '%s' as a result", name.c_str(), luaL_typename(L, -1));
}

bool LuaSystem::PushModule(const char* moduleName)
{
    // One value is left on the stack even when the result is false, so the caller has to pop it
    // either way. A string or number raises a Lua error, so the call belongs inside a protected
    // one.
    PushModuleValue(L, "_MODULES", moduleName);
    if (!lua_isnil(L, -1) && lua_isstring(L, -1))
        lua_error(L);
    return !lua_isnil(L, -1);
}

bool LuaSystem::PushModuleRootFuncDbg(const char* moduleName)
{
    // As in PushModule, a nil stays on the stack when the result is false; this one does not raise
    // on a string or number.
    PushModuleValue(L, "_MODULES_ROOT_FUNC", moduleName);
    return !lua_isnil(L, -1);
}

std::string LuaSystem::GetModuleFullFilePathDbg(const char* moduleName) const
{
    const AssetDatabase* database = AssetDatabase::Get();
    // The path is formed from the name alone, whether or not such a module is loaded. Without a
    // database the asset path is used as it stands.
    const std::string assetPath = std::string(scriptsFolder) + moduleName + ".lua";
    return std::filesystem::current_path().string() + "/" +
           (database ? database->AssetFilePathToSystemPath(assetPath) : assetPath);
}

std::string LuaSystem::GetModuleNameFromModuleFullFilePathDbg(std::string_view path) const
{
    // Both sides are lowered so that a path matches whatever its letter case. The root's closing
    // slash stops a sibling folder whose name merely begins the same from matching.
    std::string lowered(path);
    qx::string_utils::ToLowerInplace(lowered);
    std::string root = std::filesystem::current_path().string() + "/";
    qx::string_utils::ToLowerInplace(root);
    const AssetDatabase* database = AssetDatabase::Get();
    if (!database || !lowered.starts_with(root))
        return {};
    std::string name = database->SystemPathToAssetFileName(lowered.substr(root.size()));
    if (name.starts_with("assets/"))
        name.erase(0, 7);
    // An empty result means that the path is not a script of this project.
    if (!name.starts_with(scriptsFolder))
        return {};
    name.erase(0, scriptsFolder.size());
    if (name.ends_with(".lua"))
        name.resize(name.size() - 4);
    // Lowering has lost the original spelling, so it is looked up among the started modules:
    // "player" gives back "Player". A module that has not started is returned in lower case.
    for (const std::string& started : allLuaAssets)
        if (qx::string_utils::CompareI(started, name) == 0)
            return started;
    return name;
}

int LuaSystem::Lua_AssertHandler(const char* expression, const char* file, int line, const char* function)
{
    // SDL keeps every reported record in its list until its report is reset: records live
    // as long as the process.
    static std::vector<std::unique_ptr<SDL_AssertData>> records;
    auto record = std::make_unique<SDL_AssertData>();
    // The record keeps plain character pointers and outlives this call, so the texts must come
    // from the strings storage and not from temporaries.
    record->condition = StringsStorage::Get(FormatString("Lua assert': '%s", expression ? expression : ""));
    record->filename = StringsStorage::Get(file ? file : "");
    record->linenum = line;
    record->function = StringsStorage::Get(function ? function : "");
    // Moving the unique_ptr into the list does not move the record, so this pointer stays valid,
    // also when the vector grows later.
    SDL_AssertData* data = record.get();
    records.push_back(std::move(record));
    // Returns 1 when the answer to the assertion was to break, and 0 for any other answer.
    return SDL_ReportAssertion(data, data->function, data->filename, line) == SDL_ASSERTION_BREAK ? 1 : 0;
}

// The importer --------------------------------------------------------------------------------

std::vector<std::string> LuaScriptImporter::GetListOfAcceptableFileExtentions() const
{
    return {"lua"};
}

void LuaScriptImporter::GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos,
                                             const AssetDatabase_BinaryImporterHandle& databaseHandle)
{
    (void)databaseHandle;
    // The identifier must be the one ImportAll passes to AddAssetNewToLoaded.
    outObjectInfos.emplace_back(LuaScript::TypeOf(), "script");
}

bool LuaScriptImporter::ImportAll(AssetDatabase_BinaryImporterHandle& handle)
{
    const std::string_view path = handle.GetAssetFilePath();
    const std::string fileName(AssetDatabase::GetFileName(path, true));
    QX_PROFILE_FUNCTION_DYNAMIC(StringsStorage::Get(FormatString("Import LuaScript '%s'", fileName.c_str())));
    LuaSystem* system = LuaSystem::Get();
    if (!system)
    {
        handle.LogError("No Lua system runs: scripts cannot be imported");
        return false;
    }

    AssetDatabase* database = handle.database ? handle.database : AssetDatabase::Get();
    GameEventHandle listener;
    // The subscription comes before any check that can fail, so a script that does not compile is
    // still watched and correcting it triggers a reload.
    if (database)
        listener = database->AddFileListener(path, [](std::string) {
            // Looks the system up when the change arrives and captures nothing, so the callback
            // does not depend on the system that was running at import.
            if (LuaSystem* running = LuaSystem::Get())
                running->HandleScriptChanged();
        });
    system->fileListenerHandles.emplace_back(std::string(path), listener);

    // Cuts the four characters of the extension: "enemy.lua" becomes "enemy", while a file named
    // just ".lua" leaves an empty name and is refused.
    const std::string name = fileName.size() >= 4 ? fileName.substr(0, fileName.size() - 4) : std::string();
    if (name.empty())
    {
        handle.LogError("Trying to register module with empty name");
        return false;
    }
    // The same file imported again (a reload, a build's own database) replaces its module;
    // another file of the same name collides with it.
    if (const auto registered = system->compiledCode.find(name);
        registered != system->compiledCode.end() && registered->second.assetPath != path)
        handle.LogError(FormatString("Module with name '%s' already registered", name.c_str()));

    std::vector<uint8_t> code;
    // Stays false when conversion is not allowed and also when reading or compiling the source
    // failed. In each case the library file is tried next, so a script with a syntax error goes on
    // with the bytecode of its last good import, if there is one.
    bool compiled = false;
    if (handle.ConvertionAllowed())
    {
        std::vector<uint8_t> source;
        if (!handle.ReadAssetAsBinary(source))
            handle.LogError("Failed to read source lua file");
        // A scratch state of its own: an import may happen while a script runs on the main state.
        else if (!qx::lua::CompileSource(nullptr,
                                         std::string_view(reinterpret_cast<const char*>(source.data()), source.size()),
                                         name, code))
            handle.LogError("Failed to compile module");
        else
        {
            compiled = true;
            // The library folder has to exist before the write.
            handle.EnsureForderForLibraryFileExists("bytecode");
            handle.WriteToLibraryFile("bytecode", code);
        }
    }
    if (!compiled)
    {
        std::string reason;
        const bool read = handle.ReadFromLibraryFile("bytecode", code);
        // The bytes from the library are checked before they are accepted, since they may come
        // from an earlier import. The reason is filled only by that check, so a failed read logs
        // the plain message.
        if (!read || !qx::lua::CheckCompiled(code, reason))
        {
            // Removes the module's earlier entry, so RegisterAndRunAll and require do not run code
            // that this import failed to renew.
            system->compiledCode.erase(name);
            handle.LogError(read ? "Failed to read bytecode from library: " + reason : "Failed to read bytecode from library");
            return false;
        }
    }

    // Creates the entry or overwrites the one of that name, so of two files with the same name the
    // one imported last provides the module.
    LuaSystem::CompiledCode& entry = system->compiledCode[name];
    entry.code = std::move(code);
    entry.assetPath = std::string(path);
    const std::shared_ptr<LuaScript> script = handle.AddAssetNewToLoaded<LuaScript>("script");
    // The type is not known yet: BuildModuleType fills luaEditorType through this link once the
    // module has run.
    entry.scriptObj = script;
    script->name = name;
    return true;
}
