#pragma once
// LuaScript: the asset object of one script file under "scripts/", and its importer. Every
// ".lua" file the asset database loads becomes one LuaScript ("<file>$script") and one
// compiled module of the Lua system, named by the file name without ".lua". The importer
// compiles the source into the library file "bytecode" (our header, then LuaJIT's dump) when
// conversion is allowed and reads that file otherwise; it subscribes to changes of the source
// so that an edit reloads the scripts. A re-import resets the loaded LuaScript in place, so
// components that hold it stay valid.

#include "serialization/AssetImporter.h"
#include "serialization/Object.h"

#include <memory>
#include <string>

class LuaScript : public Object
{
    REFLECTED_CLASS(LuaScript, Object)

public:
    /// The module name, set by the importer.
    std::string name;
    /// The script object type built from the module's value once it ran; empty until then.
    std::shared_ptr<ReflectedTypeBase> luaEditorType;
};

/// The importer of "lua" files.
class LuaScriptImporter : public AssetImporter
{
public:
    /// The single extension "lua".
    std::vector<std::string> GetListOfAcceptableFileExtentions() const override;
    /// Appends the one object {LuaScript, "script"}.
    void GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos,
                              const AssetDatabase_BinaryImporterHandle& databaseHandle) override;
    /// Compiles (or reads from the library) the file's module into the Lua system; false for
    /// an empty module name, no running Lua system, or no usable code.
    bool ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle) override;
    /// No import settings.
    ReflectedTypeBase* GetMetaType() const override { return nullptr; }
};
