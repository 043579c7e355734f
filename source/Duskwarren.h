#pragma once
// Duskwarren: the game's library. Its code is linked into the executable, so its types,
// importers and systems are the executable's own registrations; the library is registered
// statically under the name "Duskwarren" (Source.cpp), and a configuration whose "libraries"
// names it loads it without looking for a shared object.

#include "app/GameLibrary.h"

class Duskwarren final : public GameLibrary
{
public:
    /// The name the library is registered and configured under.
    static constexpr const char* kName = "Duskwarren";

    bool Init(Engine* engine) override { return GameLibrary::Init(engine); }
    GameLibraryStaticStorage& GetStaticStorage() override { return GameLibraryStaticStorage::Get(); }
};
