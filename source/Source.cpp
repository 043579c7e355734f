// The game's registration with the executable: the library "Duskwarren" and its creator.

#include "Duskwarren.h"

#include "serialization/GameLibraryStaticStorage.h"

namespace
{
GameLibrary* CreateDuskwarren()
{
    return new Duskwarren();
}

struct DuskwarrenRegistration
{
    DuskwarrenRegistration() { GameLibraryStaticStorage::Get().AddStaticLibrary(Duskwarren::kName, &CreateDuskwarren); }
};
const DuskwarrenRegistration g_registration;
} // namespace
