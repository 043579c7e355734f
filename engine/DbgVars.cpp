// The list of debug-variable records.

#include "DbgVars.h"

void DbgVarsSystem::AddDbgVar(DbgVarBase* var)
{
    GetVars().push_back(var);
}

std::vector<DbgVarBase*>& DbgVarsSystem::GetVars()
{
    static std::vector<DbgVarBase*> vars;
    return vars;
}
