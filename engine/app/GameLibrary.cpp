// The default start and stop of a game library: its own registry is filled and emptied.

#include "app/GameLibrary.h"

bool GameLibrary::Init(Engine* /*engine*/)
{
    if (!isStaticLibrary)
        GetStaticStorage().Init();
    return true;
}

void GameLibrary::Term()
{
    if (!isStaticLibrary)
        GetStaticStorage().Term();
}
