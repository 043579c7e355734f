// Entry of VarnholtEngineExe: the engine, its editor, the game and the built-in test runner
// in one executable.

#include "app/EngineMain.h"
#include "TestRunner.h"

int main(int argc, char** argv)
{
    SetTestRunner(&RunBuiltInTests);
    return EngineMain(argc, const_cast<const char**>(argv));
}
