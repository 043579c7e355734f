#pragma once
// Debug variables: plain global floats, ints and bools that developers tune at run time.
// Each is declared with DBG_VAR next to the code that reads it, which also registers a small
// record (name, menu path, default, minimum, maximum) before the program's entry:
//
//     DBG_VAR(int, dbg_fixedfps, "FixedFps/fps", 30, 0, 60);
//
// Readers use the global directly. The records are listed by DbgVarsSystem::GetVars(); the
// "Debug Vars" window and "dbgvars.yaml" are built on that list.

#include "GetReflectedType.h"

#include <string_view>
#include <vector>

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

    /// The variable itself.
    virtual void* ValuePtr() = 0;
    /// The default value.
    virtual const void* DefaultPtr() const = 0;
    /// The smallest value offered.
    virtual const void* MinPtr() const = 0;
    /// The largest value offered.
    virtual const void* MaxPtr() const = 0;
    /// True when the variable equals its default exactly.
    virtual bool IsDefaulted() const = 0;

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

    void* ValuePtr() override { return valuePtr; }
    const void* DefaultPtr() const override { return &defaultValue; }
    const void* MinPtr() const override { return &min; }
    const void* MaxPtr() const override { return &max; }
    bool IsDefaulted() const override { return *valuePtr == defaultValue; }

    T* valuePtr;
    T defaultValue;
    T min;
    T max;
};

/// The registry of debug-variable records.
class DbgVarsSystem
{
public:
    /// Appends a record; valid from any static initialiser and at any time.
    static void AddDbgVar(DbgVarBase* var);
    /// Every registered record, in registration order.
    static std::vector<DbgVarBase*>& GetVars();
};

template <class T>
DbgVar<T>::DbgVar(T* inValuePtr, std::string_view inVarName, std::string_view inPath, T inDefault, T inMin, T inMax)
    : DbgVarBase(GetReflectedType<T>(), inVarName, inPath)
    , valuePtr(inValuePtr)
    , defaultValue(inDefault)
    , min(inMin)
    , max(inMax)
{
    DbgVarsSystem::AddDbgVar(this);
}

/// Defines the debug variable `name` of type T with its initial (default) value and range,
/// and its file-local record dbgVar_<name>.
#define DBG_VAR(T, name, path, defaultValue, minValue, maxValue)                                                     \
    T name = defaultValue;                                                                                           \
    static DbgVar<T> dbgVar_##name(&name, #name, path, defaultValue, minValue, maxValue)
