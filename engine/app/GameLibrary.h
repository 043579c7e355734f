#pragma once
// GameLibrary: a unit of game code that the engine loads at start-up and unloads at
// termination, with its own registration storage. The engine's own code is the library
// "EngineLib"; a game registers itself statically (AddStaticLibrary) or is built as a shared
// object "lib" + name + ".so" that exports its entry function:
//
//     class MyGame : public GameLibrary
//     {
//     public:
//         GameLibraryStaticStorage& GetStaticStorage() override { return GameLibraryStaticStorage::Get(); }
//     };
//     QUORVEX_GAME_LIBRARY_ENTRY(MyGame)

#include "serialization/GameLibraryStaticStorage.h"

class Engine;

class GameLibrary
{
public:
    virtual ~GameLibrary() = default;

    /// Fills the library's own registry unless the library is part of the executable; true.
    virtual bool Init(Engine* engine);
    /// Empties the library's own registry unless the library is part of the executable.
    virtual void Term();
    /// The registration storage of the image that holds the library's code.
    virtual GameLibraryStaticStorage& GetStaticStorage() = 0;

    /// Set by the manager: the library's registrations are the executable's own.
    bool isStaticLibrary = false;
};

/// The entry function a shared-object library exports.
extern "C" {
typedef GameLibrary* (*QuorvexCreateLibraryFunction)();
}

/// Name of the entry function of a shared-object library.
inline constexpr const char* kQuorvexCreateLibraryFunctionName = "Quorvex_CreateLibrary";

/// Defines the exported entry function of a shared-object library creating a new LibraryClass.
#define QUORVEX_GAME_LIBRARY_ENTRY(LibraryClass)                                                                     \
    extern "C" __attribute__((visibility("default"))) GameLibrary* Quorvex_CreateLibrary()                           \
    {                                                                                                                \
        return new LibraryClass();                                                                                   \
    }
