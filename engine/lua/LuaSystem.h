#pragma once
// LuaSystem: the scripting system. It owns the one LuaJIT state of the process, built from
// LuaSettings when the system starts: the whitelisted libraries, the engine's global functions
// ("require", "print", the LOG functions, "assert", "vector", "length"), then every ".lua"
// file under "scripts/" imported into cached bytecode and run as a module on a sandboxed
// thread of its own. Modules reach each other through require. Each fixed tick the system
// reloads when F7 went down or a script changed, steps the garbage collector and sweeps the
// engine-object cache. A reload closes the state and builds it anew between the events
// onBeforeScriptsReloading and onAfterScriptsReloading.
//
// Engine functions and objects become globals through RegisterFunction, RegisterGlobalObject
// and RegisterRawGlobalObject: recorded first and published again by every build of the
// state, so they survive reloads. The systems manager publishes every global system this way
// before any system's Init; the system itself publishes "Instantiate". ExecuteLuaString runs
// the console's text.
// Every C++ entry into Lua that can raise goes through one protected trampoline: an error
// outside a protected call would end the process.

#include "core/GameEvent.h"
#include "core/System.h"
#include "lua/LuaCompat.h"
#include "reflection/ReflectedMethod.h"
#include "reflection/ReflectedMethodBinding.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class LuaObjectRef;
class LuaScript;
class LuaSettings;
class Object;
struct lua_State;

class LuaSystem : public System<LuaSystem>
{
    REFLECTED_CLASS(LuaSystem)

public:
    static constexpr int32_t updateOrder = -900;
    /// The folder under the assets root that holds the modules.
    static constexpr std::string_view scriptsFolder = "scripts/";
    /// The collector's work per fixed tick, in KB of allocation debt (LUA_GCSTEP). Large
    /// enough to keep up with per-tick garbage, small enough to stay incremental: in LuaJIT a
    /// budget of 65536 finishes a whole cycle every tick, 22-34 ms at 69 MB of live data.
    static constexpr int gcStepSizeKB = 64;

    /// One module's code as the importer compiled or read it.
    struct CompiledCode
    {
        /// The library file's bytes: our header and LuaJIT's dump, or 0 and a compile error.
        std::vector<uint8_t> code;
        std::shared_ptr<LuaScript> scriptObj;
        /// The asset file the module was imported from (a reload unloads it).
        std::string assetPath;
    };

    /// One engine object to be made a Lua global.
    struct RawGlobalObject
    {
        std::string name;
        ReflectedTypeBase* type = nullptr;
        void* object = nullptr;
    };

    LuaSystem();
    ~LuaSystem() override;

    /// This Lua system's number, unique in the process: subscriptions to its events name the
    /// system they were made with, so a component outliving it never unsubscribes from the next.
    uint64_t GetInstanceId() const { return m_instanceId; }

    /// Loads the settings and builds the state.
    bool Init() override;
    /// Closes the state and drops every registration.
    void Term() override;
    /// Reload trigger, debugger hook, garbage-collection step, cache sweep.
    void Update() override;

    /// Builds the state and runs every module; false only when the debugger hook refuses
    /// the state (or none can be made).
    bool InitLua();
    /// Closes the state and forgets its modules.
    void TermLua();
    /// Closes and rebuilds the state between the two reload events.
    void ReloadScripts();
    /// Marks a reload for the next fixed tick (a script file changed).
    void HandleScriptChanged() { needToReloadScripts = true; }

    /// Imports every module file and runs every module.
    void RegisterAndRunAll();
    /// Runs one module on a sandboxed thread made from on (the main state, or the module
    /// thread that requires it) unless it has started in this state already; true when it had
    /// started or ran to the end.
    bool Run(lua_State* on, std::string_view moduleName, const CompiledCode& code);
    /// The C function behind the global "require".
    static int LuaRequire(lua_State* L);
    /// Pushes the module's value (nil when absent) onto the main state; true when not nil.
    /// A module whose value is a string or a number raises that value.
    bool PushModule(const char* moduleName);

    /// PushModule from the loaded main functions (for a script debugger).
    bool PushModuleRootFuncDbg(const char* moduleName);
    /// The full file path of a module's source (for a script debugger).
    std::string GetModuleFullFilePathDbg(const char* moduleName) const;
    /// The module named by a full source path, or empty (for a script debugger).
    std::string GetModuleNameFromModuleFullFilePathDbg(std::string_view path) const;

    /// The system that owns the state of L, or null.
    static LuaSystem* FromState(lua_State* L);

    /// Reports a failed script assertion through SDL; 1 when the answer is to break.
    static int Lua_AssertHandler(const char* expression, const char* file, int line, const char* function);

    /// Records a free function (object type "void") as the Lua global of its name; published
    /// at once when the state exists, and again by every build of the state.
    void RegisterFunction(const ReflectedMethod& method);
    /// RegisterFunction for a plain function pointer, published as name.
    template <class R, class... A>
    void RegisterFunction(const char* name, R (*function)(A...))
    {
        RegisterFunction(GenerateMethodBinding(name, function));
    }
    /// Records object as the Lua global name (its table); published like RegisterFunction.
    void RegisterGlobalObject(std::string_view name, const std::shared_ptr<Object>& object);
    /// Records object as the Lua global name bound through type, without owning it (the
    /// caller keeps it alive while the state can reach it); published like RegisterFunction.
    void RegisterRawGlobalObject(std::string_view name, ReflectedTypeBase* type, void* object);
    /// The recorded objects, in recording order.
    const std::vector<RawGlobalObject>& GetRawGlobalObjects() const { return registeredRawGlobalObjects; }
    /// Publishes the function record at index (nothing for an index out of range).
    void RegisterFunctionInternal(int index);
    /// Publishes the object record at index (nothing for an index out of range).
    void RegisterGlobalObjectInternal(int index);
    /// Publishes the raw object record at index (nothing for an index out of range).
    void RegisterRawGlobalObjectInternal(int index);

    /// Writes the annotation file of everything published to scripts to path (relative,
    /// without ".."; a complete file replaces the old one), or logs its text when path is
    /// empty; false with one error line when the path is refused or the file cannot be written.
    bool GenerateLuaBindings(std::string_view path);
    /// The annotation text of the current registrations.
    std::string BuildLuaBindings() const;

    /// Runs a line of console text on a thread of the state and prints its results through
    /// "_PRETTYPRINT" or "print"; returns the compile error, or an empty text (runtime
    /// errors are logged).
    std::string ExecuteLuaString(const std::string& text);

    GameEvent<> onBeforeScriptsReloading;
    GameEvent<> onAfterScriptsReloading;
    /// The main state; null before Init and between TermLua and the next InitLua.
    lua_State* L = nullptr;
    /// The compile options of the current state (from the settings); null without a state.
    std::unique_ptr<qx::lua::LuaCompileOptions> compilerOptions;
    /// Every module compiled or read in the current state, by name.
    std::unordered_map<std::string, CompiledCode> compiledCode;
    /// The modules Run has started in the current state.
    std::unordered_set<std::string> allLuaAssets;
    /// Free functions published as Lua globals.
    std::vector<ReflectedMethod> registeredFunctions;
    /// Objects published as Lua globals.
    std::vector<std::pair<std::string, std::shared_ptr<Object>>> registeredGlobalObjects;
    /// Engine objects published without ownership, among them every system.
    std::vector<RawGlobalObject> registeredRawGlobalObjects;
    /// One object's entry in the bridge's cache: the object, weakly, and its table.
    struct SharedPointerEntry
    {
        std::weak_ptr<Object> object;
        std::shared_ptr<LuaObjectRef> ref;
    };
    /// The bridge's engine-object cache, by object address; an entry whose weak pointer names
    /// another control block (a reused address) is dead.
    std::unordered_map<const Object*, SharedPointerEntry> sharedPointersInLua;
    /// A script changed: the next fixed tick reloads.
    bool needToReloadScripts = false;
    /// The last collection step finished a cycle, and the heap's size right after that step:
    /// while nothing was allocated since, there is no garbage and the step is skipped.
    bool gcCycleFinished = false;
    size_t heapBytesAfterGcStep = 0;
    /// The importer's file-change subscriptions of the current state, by asset path.
    std::vector<std::pair<std::string, GameEventHandle>> fileListenerHandles;
    std::shared_ptr<LuaSettings> settings;

    /// The modules whose require is in progress, outermost first.
    static inline std::vector<std::string> currentRequireStack;

private:
    uint64_t m_instanceId = 0;
    /// Runs body(state) in the protected trampoline on on; an error is logged through "%s" as
    /// "<what> '<name>' : <error>" (without the name when it is empty).
    template <class F>
    bool RunProtected(lua_State* on, const char* what, std::string_view name, F&& body);
    /// Step 10 of a run: the module's value becomes its script's type (inside the trampoline).
    void BuildModuleType(lua_State* on, std::string_view moduleName, const CompiledCode& code);
    /// Registers the bridge's types with the new state.
    static void RegisterReflectedTypes(lua_State* state);
    /// Publishes the recorded functions and objects as globals of the new state.
    void PublishRegisteredGlobals();
    /// Runs publish(state) in the trampoline when the state exists.
    template <class F>
    void PublishNow(F&& publish);
    /// Pushes the module's value from the registry table onto on.
    static void PushModuleValue(lua_State* on, const char* table, const char* moduleName);
};
