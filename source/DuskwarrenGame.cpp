// The game's global systems: their instance slots and their registration.

#include "DuskwarrenGame.h"

#include "serialization/Config.h"

// Registers both systems by name and defines the slots that GameSystem's constructor fills, its
// destructor nulls and Get() reads.
static SystemRegistrator<GameEvents> gameEventsRegistrator("GameEvents");
static SystemRegistrator<DuskwarrenGame> duskwarrenGameRegistrator("DuskwarrenGame");

template <>
GameEvents*& GameSystem<GameEvents>::GetInternal()
{
    static GameEvents* instance = nullptr;
    // Returned by reference, so the constructor's assignment lands in this one pointer.
    return instance;
}

template <>
DuskwarrenGame*& GameSystem<DuskwarrenGame>::GetInternal()
{
    static DuskwarrenGame* instance = nullptr;
    return instance;
}

bool DuskwarrenGame::IsGodMode() const
{
    // A missing key reads as the fallback false, which the negation turns into god mode on.
    return !CfgGet<bool>("playerCanDie", false);
}
