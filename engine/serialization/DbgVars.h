#pragma once
// Debug variables: plain global floats, ints and bools that developers tune at run time.
// Each is declared with DBG_VAR next to the code that reads it, which also registers a small
// record (name, menu path, default, minimum, maximum) before the program's entry:
//
//     DBG_VAR(int, dbg_fixedfps, "FixedFps/fps", 30, 0, 60);
//
// Readers use the global directly. DbgVarsSystem captures the defaults when it initialises,
// shows every record in the "Debug Vars" window, turns triggers (bools whose minimum equals
// their maximum) into one-tick pulses and keeps the values that differ from their defaults
// in "dbgvars.yaml". The file and the triggers are live only when the configuration says
// "godMode: true" and not "disableDbgVars: true".

#include "core/System.h"
#include "reflection/GetReflectedType.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DbgVarsWindow;
class IEditorWindow;

/// The type-independent record of one debug variable.
class DbgVarBase
{
public:
    DbgVarBase(ReflectedTypeBase* inType, std::string_view inVarName, std::string_view inPath)
        : type(inType)
        , varName(inVarName)
        , path(inPath)
    {
    }
    virtual ~DbgVarBase() = default;
    DbgVarBase(const DbgVarBase&) = delete;
    DbgVarBase& operator=(const DbgVarBase&) = delete;

    /// The variable itself.
    virtual void* ValuePtr() = 0;
    /// The default value.
    virtual void* DefaultPtr() = 0;
    /// The smallest value offered.
    virtual const void* MinPtr() const = 0;
    /// The largest value offered.
    virtual const void* MaxPtr() const = 0;
    /// True when the variable equals its default exactly.
    virtual bool IsDefaulted() const = 0;
    /// True for a bool whose minimum equals its maximum: shown as a button, true for one tick.
    virtual bool IsTrigger() const = 0;

    ReflectedTypeBase* type;
    std::string_view varName;
    std::string_view path;
    bool toggleNextFrame = false;
};

/// The record of a debug variable of type T (float, int or bool).
template <class T>
class DbgVar final : public DbgVarBase
{
public:
    /// Describes the global *inValuePtr and registers the record.
    DbgVar(T* inValuePtr, std::string_view inVarName, std::string_view inPath, T inDefault, T inMin, T inMax);
    /// Unregisters the record (a game library unloaded before the process ends).
    ~DbgVar() override;

    void* ValuePtr() override { return valuePtr; }
    void* DefaultPtr() override { return &defaultValue; }
    const void* MinPtr() const override { return &min; }
    const void* MaxPtr() const override { return &max; }
    bool IsDefaulted() const override { return *valuePtr == defaultValue; }
    bool IsTrigger() const override
    {
        if constexpr (std::is_same_v<T, bool>)
            return min == max;
        else
            return false;
    }

    T* valuePtr;
    T defaultValue;
    T min;
    T max;
};

/// The registry of debug-variable records and the system that loads, saves and pulses them.
class DbgVarsSystem : public System<DbgVarsSystem>
{
    REFLECTED_CLASS(DbgVarsSystem)

public:
    /// Runs after the systems of order 0, so triggers pulse after their readers' fixed update.
    static constexpr int32_t updateOrder = 1;
    /// The file of the non-default values, in the working folder.
    static constexpr const char* kFileName = "dbgvars.yaml";

    DbgVarsSystem();
    ~DbgVarsSystem() override;

    /// Appends a record; valid from any static initialiser and at any time.
    static void AddDbgVar(DbgVarBase* var);
    /// Removes a record; nothing when it is not registered.
    static void RemoveDbgVar(DbgVarBase* var);
    /// Every registered record: sorted by path once a system initialised, later ones at the end.
    static std::vector<DbgVarBase*>& GetVars();

    /// Captures the defaults, sorts the records by path, reads the switches and, when enabled, the file.
    bool Init() override;
    /// Pulses the triggers: a pressed one is true for this fixed update, every other one false.
    void Update() override;
    /// Saves when enabled and puts every variable back to its default for the next engine run;
    /// nothing when Init did not run.
    void Term() override;

    /// Reads "dbgvars.yaml" into the variables it names; false when there is none or it is not
    /// a readable map (such a file is moved to "dbgvars.yaml.bad" so no save overwrites it).
    bool Load();
    /// Writes the variables that differ from their defaults to "dbgvars.yaml"; false (and a
    /// warning, the previous file kept) when it cannot be written, or when the file existed
    /// at start-up but could not be read.
    bool Save();

    /// The "Debug Vars" window; null before Init and after Term.
    DbgVarsWindow* GetWindow() const { return m_window.get(); }

    /// Whether the file is read and written and triggers fire ("godMode" and not "disableDbgVars").
    bool useDbgVars = true;

    /// Deletes the window; defined with the window (editor/DbgVarsWindow.cpp).
    struct WindowDeleter
    {
        void operator()(DbgVarsWindow* window) const;
    };
    /// Makes the window over system; defined with the window (editor/DbgVarsWindow.cpp).
    static DbgVarsWindow* CreateWindow(DbgVarsSystem& system);
    /// The window as the registry sees it; defined with the window.
    static IEditorWindow* AsEditorWindow(DbgVarsWindow* window);

private:
    std::unique_ptr<DbgVarsWindow, WindowDeleter> m_window;
    bool m_initialised = false;
    // The file exists but could not be read: saving would destroy it.
    bool m_keepUnreadableFile = false;
};

template <class T>
DbgVar<T>::DbgVar(T* inValuePtr, std::string_view inVarName, std::string_view inPath, T inDefault, T inMin, T inMax)
    : DbgVarBase(GetReflectedType<T>(), inVarName, inPath)
    , valuePtr(inValuePtr)
    , defaultValue(inDefault)
    , min(inMin)
    , max(inMax)
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, bool>,
                  "debug variables are float, int or bool");
    DbgVarsSystem::AddDbgVar(this);
}

template <class T>
DbgVar<T>::~DbgVar()
{
    DbgVarsSystem::RemoveDbgVar(this);
}

/// Defines the debug variable `name` of type T with its initial (default) value and range,
/// and its file-local record dbgVar_<name>.
#define DBG_VAR(T, name, path, defaultValue, minValue, maxValue)                                                     \
    T name = defaultValue;                                                                                           \
    static DbgVar<T> dbgVar_##name(&name, #name, path, defaultValue, minValue, maxValue)

// The engine-wide switches defined beside the registry, for readers in the render, shadow,
// probe, texture, physics, input and editor code.
extern bool dbg_genEmbeded;
extern bool dbg_makeBuild;
extern bool dbg_drawGizmosInEditMode;
extern bool dbg_drawGizmosInGameMode;
extern bool dbg_hideEditorInPlayMode;
extern bool dbg_readInputsFromFile;
extern float dbg_meshLodOffset;
extern float dbg_meshLodScreenSizeScale;
extern bool dbg_meshLodTransitionEnabled;
extern bool dbg_lodUseScreenCoverage;
extern bool dbg_capturePerf;
extern bool dbg_drawPhysShapes;
extern bool dbg_debugCulling;
extern bool dbg_debugShadows;
extern bool dbg_disableRender;
extern bool dbg_drawBones;
extern bool dbg_drawStaticShadowsEveryFrame;
extern bool dbg_alwaysConservativeRender;
extern bool dbg_wireframeAll;
extern float dbg_drawProbesScale;
extern bool dbg_debugProbeRender;
extern bool dbg_drawCalcPoses;
extern bool dbg_drawProbesDepth;
extern bool dbg_rebakeEveryFrame;
extern int dbg_skippedTextureMips;
