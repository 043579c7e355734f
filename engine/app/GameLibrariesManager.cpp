// Loading, merging, unmerging and unloading of game libraries.

#include "app/GameLibrariesManager.h"

#include "app/Engine.h"
#include "app/GameLibrary.h"
#include "core/Logging.h"
#include "core/System.h"
#include "core/TinyProfilerSnapshots.h"
#include "reflection/ReflectUtils.h"
#include "serialization/Config.h"

#include <SDL_loadso.h>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Builds the list of game libraries from the configuration, taking each from the executable or
// from a shared object, and makes their registrations visible to the engine. Init first creates
// every library, then initialises them in list order and copies the registrators and types of
// shared objects into the executable's storage. Term walks the list backwards and undoes this, and
// a shared object is unloaded only after its registrations and its library object are gone. The
// systems must have terminated before Term, as EngineImpl::Term arranges.
GameLibrariesManager* g_manager = nullptr;

/// The engine's own code as a library.
class EngineLib final : public GameLibrary
{
public:
    bool Init(Engine* engine) override { return GameLibrary::Init(engine); }
    void Term() override { GameLibrary::Term(); }
    GameLibraryStaticStorage& GetStaticStorage() override { return GameLibraryStaticStorage::Get(); }
};

// Every registration storage is this one class, in the executable and in each shared object.
GameLibraryStaticStorageImpl& ImplOf(GameLibraryStaticStorage& storage)
{
    return static_cast<GameLibraryStaticStorageImpl&>(storage);
}

template <class T>
void RemoveFirst(std::vector<T*>& list, T* value)
{
    // Takes out one entry at most and keeps the order of the rest; a value that is not in the list
    // is ignored.
    const auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end())
        list.erase(it);
}

// The names of a "libraries" value given as one text, as the command line gives every value:
// "Duskwarren", "A,B" or "[A, B]".
std::vector<std::string> NamesFromText(std::string_view text)
{
    // For "[A, ,B]" the brackets go first, leaving "A, ,B". The first comma yields "A", the blank
    // part between the commas trims to nothing and is skipped, and "B" has no comma after it,
    // which ends the loop.
    std::vector<std::string> names;
    const auto trim = [](std::string_view part) {
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t'))
            part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t'))
            part.remove_suffix(1);
        return part;
    };
    text = trim(text);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    while (!text.empty())
    {
        const size_t comma = text.find(',');
        const std::string_view name = trim(text.substr(0, comma));
        if (!name.empty())
            names.emplace_back(name);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return names;
}

// The folder of the program path up to and including its last "/"; "./" when it has none, so
// that a bare file name never falls back to the system's library search path.
std::string FolderOf(std::string_view path)
{
    // "bin/game" has its last slash at 3 and gives "bin/"; "game" has none and gives "./".
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return "./";
    return std::string(path.substr(0, slash + 1));
}
} // namespace

GameLibrariesManager::~GameLibrariesManager()
{
    // Covers a manager destroyed without Term; after a Term the list is empty and nothing runs
    // twice.
    if (!libraries.empty())
        Term();
    if (g_manager == this)
        g_manager = nullptr;
}

GameLibrariesManager* GameLibrariesManager::Get()
{
    return g_manager;
}

bool GameLibrariesManager::Init()
{
    // Stays set after Term, until the destructor, so Get() can return a manager whose list is
    // empty.
    g_manager = this;
    GameLibraryStaticStorageImpl& exeStorage = GameLibraryStaticStorage::Get();

    // The engine must be entry 0: the index tells it apart from linked-in libraries, which have no
    // object handle either.
    libraries.push_back(LibraryHandle{"EngineLib", std::make_shared<EngineLib>(), {}, nullptr});

    std::vector<std::string> names = CfgGet("libraries", std::vector<std::string>());
    // The text form is read only when the list form yields no names.
    if (names.empty())
        names = NamesFromText(CfgGet("libraries", std::string()));
    const std::string root = CfgGet("librariesRoot", std::string()) + "/";
    Engine* engine = Engine::Get();
    const std::string exeFolder = FolderOf(engine ? std::string_view(engine->GetExePath()) : std::string_view());
    // "./" keeps the working folder a folder: "libX.so" alone would be looked up on the
    // system's library search path instead.
    const std::string prefixes[] = {"./", exeFolder, root};

    std::vector<std::string> loadedNames;
    for (const std::string& name : names)
    {
        if (std::find(loadedNames.begin(), loadedNames.end(), name) != loadedNames.end())
        {
            LOG_WARNING("Library '%s' is listed more than once; it is loaded once", name.c_str());
            continue;
        }
        // Recorded before the load is tried, so a repeated name is not tried again even if its
        // first load failed.
        loadedNames.push_back(name);

        GameLibraryCreationFunction createLibraryFunc = nullptr;
        std::string libraryPath;
        void* objectHandle = nullptr;

        bool foundStatic = false;
        // Libraries linked into the executable come first: a match means no file is searched for,
        // and path and handle stay empty.
        for (const auto& [staticName, creator] : exeStorage.libraryRegistrators)
        {
            if (staticName && name == staticName)
            {
                createLibraryFunc = creator;
                foundStatic = true;
                break;
            }
        }

        if (!foundStatic)
        {
            const std::string fileName = "lib" + name + ".so";
            std::string errors;
            for (const std::string& prefix : prefixes)
            {
                const std::string path = prefix + fileName;
                LOG("Trying to load '%s'", path.c_str());
                objectHandle = SDL_LoadObject(path.c_str());
                if (objectHandle)
                {
                    libraryPath = path;
                    break;
                }
                // SDL keeps only the latest error, so the text is collected after each failed
                // prefix and the log can show the reason for every path tried.
                errors += SDL_GetError();
                errors += "\n";
            }
            if (!objectHandle)
            {
                LOG_ERROR("Failed to load lib '%s': '%s'", name.c_str(), errors.c_str());
                // A library that cannot be loaded is skipped and the others go on; Init still
                // returns true.
                continue;
            }

            createLibraryFunc =
                reinterpret_cast<GameLibraryCreationFunction>(SDL_LoadFunction(objectHandle, kQuorvexCreateLibraryFunctionName));
            if (!createLibraryFunc)
            {
                LOG_ERROR("Failed to load lib entry function '%s' from '%s': '%s'", kQuorvexCreateLibraryFunctionName,
                          name.c_str(), SDL_GetError());
                // No list entry will hold this handle, so Term could not unload it later.
                SDL_UnloadObject(objectHandle);
                continue;
            }
            LOG("Loaded library create function for '%s'", name.c_str());
        }

        if (!createLibraryFunc)
        {
            LOG_ERROR("createLibraryFunc == NULL");
            continue;
        }

        GameLibrary* library = createLibraryFunc();
        if (!library)
        {
            if (objectHandle)
                SDL_UnloadObject(objectHandle);
            continue;
        }
        // The shared pointer takes ownership of the created object; the handle is kept beside it
        // for Term to unload.
        libraries.push_back(LibraryHandle{name, std::shared_ptr<GameLibrary>(library), libraryPath, objectHandle});
    }

    for (size_t i = 0; i < libraries.size(); ++i)
    {
        LibraryHandle& handle = libraries[i];
        // True only for libraries linked into the executable: entry 0 is the engine itself, and a
        // handle marks a shared object.
        handle.library->isStaticLibrary = i != 0 && !handle.objectHandle;
        handle.library->Init(engine);
        // Only a shared object brings a storage of its own to merge. The loops below need two
        // distinct storages, since appending to the vector being walked would invalidate its
        // iterators.
        if (handle.objectHandle)
        {
            GameLibraryStaticStorageImpl& libraryStorage = ImplOf(handle.library->GetStaticStorage());
            exeStorage.GetSerializationInfoStorage().Register(libraryStorage.GetSerializationInfoStorage());
            for (SystemRegistratorBase* registrator : libraryStorage.systemRegistrators)
                exeStorage.systemRegistrators.push_back(registrator);
            for (SceneSystemRegistratorBase* registrator : libraryStorage.sceneSystemRegistrators)
                exeStorage.sceneSystemRegistrators.push_back(registrator);
        }
    }

    // Waits until every library is merged, so the types of all of them are registered before the
    // first is initialised here.
    for (ReflectedTypeBase* type : exeStorage.GetSerializationInfoStorage().GetAllTypes())
        ReflectUtils::EnsureInited(type);
    return true;
}

void GameLibrariesManager::Term()
{
    GameLibraryStaticStorageImpl& exeStorage = GameLibraryStaticStorage::Get();
    // The test compares i before lowering it, so three entries are visited as 2, 1, 0 and the
    // unsigned index never wraps inside the body.
    for (size_t i = libraries.size(); i-- > 0;)
    {
        LibraryHandle& handle = libraries[i];
        if (!handle.library)
            continue;
        GameLibraryStaticStorageImpl& libraryStorage = ImplOf(handle.library->GetStaticStorage());
        if (handle.objectHandle && i > 0)
        {
            // The merged lists hold pointers to the library's registrators, so they must be taken
            // out while the shared object is still loaded.
            for (SceneSystemRegistratorBase* registrator : libraryStorage.sceneSystemRegistrators)
                RemoveFirst(exeStorage.sceneSystemRegistrators, registrator);
            for (SystemRegistratorBase* registrator : libraryStorage.systemRegistrators)
                RemoveFirst(exeStorage.systemRegistrators, registrator);
            exeStorage.GetSerializationInfoStorage().Unregister(libraryStorage.GetSerializationInfoStorage());
        }
        handle.library->Term();
        // Must come before the unload: the library's destructor is code inside the shared object.
        // Another owner of this pointer would keep the library alive past that point.
        handle.library.reset();
        if (handle.objectHandle)
        {
            // The profiler's frames may name the library's scopes: they keep copies from now on.
            TinyProfilerSnapshots::PersistThreadFrames();
            SDL_UnloadObject(handle.objectHandle);
            handle.objectHandle = nullptr;
        }
    }
    // Leaves the list empty, which tells the destructor that termination has been done.
    libraries.clear();
}
