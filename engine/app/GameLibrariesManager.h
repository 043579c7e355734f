#pragma once
// GameLibrariesManager: loads the game libraries of one engine run and unloads them at its
// end. "EngineLib", the engine's own code, always comes first; the configuration key
// "libraries" names the others, each looked up among the libraries the executable registered
// statically and otherwise loaded from "lib" + name + ".so" (the working folder, the
// executable's folder, then "librariesRoot"). A shared object's registrations (types, systems,
// scene systems) are merged into the executable's registry after its Init and taken out
// again before it is unloaded.

#include <memory>
#include <string>
#include <vector>

class GameLibrary;

/// One loaded library.
struct LibraryHandle
{
    std::string name;
    std::shared_ptr<GameLibrary> library;
    /// The path that loaded the shared object; empty for the engine's and static libraries.
    std::string libraryPath;
    /// The loaded shared object (SDL_LoadObject); null for the engine's and static libraries.
    void* objectHandle = nullptr;
};

class GameLibrariesManager
{
public:
    GameLibrariesManager() = default;
    /// Terminates the libraries when Term was not called.
    ~GameLibrariesManager();
    GameLibrariesManager(const GameLibrariesManager&) = delete;
    GameLibrariesManager& operator=(const GameLibrariesManager&) = delete;

    /// Loads and initialises every library; a library that fails is logged and skipped. True.
    bool Init();
    /// Unmerges, terminates and releases every library in reverse load order.
    void Term();

    /// The manager of the current engine run, or null.
    static GameLibrariesManager* Get();

    std::vector<LibraryHandle> libraries;
};
