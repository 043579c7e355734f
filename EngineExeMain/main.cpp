// Entry of VarnholtEngineExe: the engine, its editor, the game and the built-in test runner
// in one executable.
#include <cstdio>

int main(int, char**)
{
    // The engine lifecycle (configuration, systems, main loop) is not built yet.
    std::puts("Quorvex: the engine lifecycle is not built yet; nothing to run.");
    return 0;
}
