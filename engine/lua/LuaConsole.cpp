// The Lua console's command line. The field itself is not built yet, so the foot of the
// "Logs" window stays empty.

#include "lua/LuaConsole.h"

void LuaConsole::DrawInputField()
{
}
