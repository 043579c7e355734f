// Game libraries: the engine's own library, static libraries by name, shared objects loaded
// from the working folder, the executable's folder or "librariesRoot", their registrations
// merged for the run and taken out at its end, and the libraries that cannot be loaded.

#include <catch2/catch.hpp>

#include "EngineTestSupport.h"

#include "app/GameLibrariesManager.h"
#include "app/GameLibrary.h"
#include "app/SystemsManager.h"
#include "Duskwarren.h"

#include <dlfcn.h>
#include <xxhash.h>

using namespace engine_tests;

namespace
{
// These tests start a whole engine in a scratch folder whose config.yaml or command line names
// libraries, then read the outcome from three places: the manager's list of libraries, the
// process-wide GameLibraryStaticStorage, and the captured log. The engine's own library sits at
// index 0, so a library under test is found at index 1. Folder, static registration and log
// capture are set up before Initialize, which does the loading. The manager and its list exist
// only until Terminate; the storage outlives it, which lets a test check that registrations were
// taken out again.
const char* const kLibraryType = "QuorvexTestLibraryType";
const char* const kLibrarySystem = "QuorvexTestLibrarySystem";
const char* const kLibrarySceneSystem = "QuorvexTestLibrarySceneSystem";

/// The scratch folder with config.yaml extended by extraConfig.
struct LibraryFolder : ScratchWorkingFolder
{
    // The base is constructed first, so the config.yaml read here is the one in the scratch
    // folder. The extra text goes to the end of the file and therefore has to consist of complete
    // top-level YAML lines, each with its newline.
    LibraryFolder(const std::string& name, const std::string& extraConfig)
        : ScratchWorkingFolder(name)
    {
        WriteFile("config.yaml", ReadFile("config.yaml") + extraConfig);
    }

    /// Copies the test library into the folder under relativePath.
    void CopyTestLibrary(const std::string& relativePath) const
    {
        // copy_file creates no folders. For "plugins/libQuorvexTestLibrary.so" this makes
        // "plugins"; for a bare file name the parent is the scratch folder itself and nothing
        // changes.
        fs::create_directories((Path() / relativePath).parent_path());
        fs::copy_file(QX_TEST_LIBRARY_FILE, Path() / relativePath, fs::copy_options::overwrite_existing);
    }
};

// Gives null for a name that is not registered. The tests look a type up anew after Terminate
// instead of keeping the earlier pointer.
ReflectedTypeBase* FindType(const char* name)
{
    return GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetTypeByName(name);
}

// A template because systems and scene systems are kept in lists of different registrator types.
// It counts instead of stopping at the first match, so a registration merged twice shows up as 2.
template <class List>
int CountNamed(const List& registrators, const char* name)
{
    int count = 0;
    // The conversion to std::string makes this a comparison of characters, not of the addresses of
    // two name strings.
    for (const auto* registrator : registrators)
        count += std::string(registrator->systemName) == name ? 1 : 0;
    return count;
}

// Dereferences the manager without a test for null, so it may be called only between Initialize
// and Terminate.
bool HasSystem(const char* name)
{
    for (const SystemBase* system : SystemsManager::Get()->GetSystems())
        if (SystemsManager::GetSystemName(system) == name)
            return true;
    return false;
}

class StaticTestLibrary final : public GameLibrary
{
public:
    // Returns the very storage that FindType reads, so this library brings no registrations of its
    // own.
    GameLibraryStaticStorage& GetStaticStorage() override { return GameLibraryStaticStorage::Get(); }
};

// Has the plain function signature that ScopedStaticLibrary takes. The new object ends up in the
// smart pointer of the manager's list entry.
GameLibrary* CreateStaticTestLibrary()
{
    return new StaticTestLibrary();
}

// "Init <name>", "Term <name>" and "Destroy <name>" of the ordered libraries, as they happen.
std::vector<std::string> g_libraryEvents;

/// A static library that journals its life under its name.
template <int Id>
class OrderedLibrary final : public GameLibrary
{
public:
    ~OrderedLibrary() override { g_libraryEvents.push_back("Destroy " + Name()); }
    bool Init(Engine* engine) override
    {
        // Written before the base call, so the journal shows the order in which the calls begin.
        g_libraryEvents.push_back("Init " + Name());
        return GameLibrary::Init(engine);
    }
    void Term() override
    {
        g_libraryEvents.push_back("Term " + Name());
        GameLibrary::Term();
    }
    GameLibraryStaticStorage& GetStaticStorage() override { return GameLibraryStaticStorage::Get(); }

private:
    // Static and dependent on Id alone, so the destructor can use it as well. Id 0 gives "First",
    // any other value "Second".
    static std::string Name() { return Id == 0 ? "First" : "Second"; }
};

// The factory takes no arguments, so the identity has to be part of its type: each Id yields a
// separate function whose address can be registered under its own name.
template <int Id>
GameLibrary* CreateOrderedLibrary()
{
    return new OrderedLibrary<Id>();
}
} // namespace

TEST_CASE("Without libraries only the engine's own library loads and fills the registry", "[engine]")
{
    ScratchWorkingFolder folder("libraries-none");
    qxtest::LogCapture log;
    EngineRun run;
    REQUIRE(run.Initialize());
    const auto& libraries = GameLibrariesManager::Get()->libraries;
    REQUIRE(libraries.size() == 1);
    CHECK(libraries[0].name == "EngineLib");
    CHECK_FALSE(libraries[0].library->isStaticLibrary);
    // The engine's library is not marked static, yet no file is searched for it either.
    CHECK(log.CountStartingWith("Trying to load") == 0);
    CHECK(FindType("Engine") == Engine::TypeOf());
    CHECK(FindType("TimeSettings") != nullptr);
    // The reference "libraries" points into the manager, which this call destroys; nothing below
    // may use it.
    run.Terminate();
    // The engine library's Term empties the registry; the next run fills it again.
    CHECK(FindType("Engine") == nullptr);
    CHECK(GameLibrariesManager::Get() == nullptr);
}

TEST_CASE("A shared-object library loads from the working folder, merges its registry and unmerges it",
          "[engine]")
{
    LibraryFolder folder("libraries-shared", "libraries: [QuorvexTestLibrary]\n");
    folder.CopyTestLibrary("libQuorvexTestLibrary.so");
    auto& storage = GameLibraryStaticStorage::Get();
    // Taken before the run as a baseline, since the executable's own registrators are already in
    // these lists.
    const size_t systemRegistrators = storage.systemRegistrators.size();
    const size_t sceneRegistrators = storage.sceneSystemRegistrators.size();

    qxtest::LogCapture log;
    EngineRun run;
    REQUIRE(run.Initialize());
    const auto& libraries = GameLibrariesManager::Get()->libraries;
    REQUIRE(libraries.size() == 2);
    CHECK(libraries[1].name == "QuorvexTestLibrary");
    CHECK(libraries[1].libraryPath == "./libQuorvexTestLibrary.so");
    CHECK(libraries[1].objectHandle != nullptr);
    CHECK_FALSE(libraries[1].library->isStaticLibrary);
    // The first place searched holds the file, so there is exactly one attempt.
    CHECK(log.CountExact("Trying to load './libQuorvexTestLibrary.so'") == 1);
    CHECK(log.CountExact("Loaded library create function for 'QuorvexTestLibrary'") == 1);

    // Its type, its system and its scene system take part in the run.
    ReflectedTypeBase* type = FindType(kLibraryType);
    REQUIRE(type != nullptr);
    REQUIRE(type->fields.size() == 1);
    CHECK(HasSystem(kLibrarySystem));
    CHECK(CountNamed(storage.systemRegistrators, kLibrarySystem) == 1);
    CHECK(CountNamed(storage.sceneSystemRegistrators, kLibrarySceneSystem) == 1);
    // The engine's own types are still the engine's.
    CHECK(FindType("SystemBase") == SystemBase::TypeOf());

    run.Terminate();
    CHECK(FindType(kLibraryType) == nullptr);
    CHECK(CountNamed(storage.systemRegistrators, kLibrarySystem) == 0);
    CHECK(CountNamed(storage.sceneSystemRegistrators, kLibrarySceneSystem) == 0);
    // Equal sizes show more than the two name checks: no other registrator stayed behind, and none
    // of the executable's own was removed along with the library's.
    CHECK(storage.systemRegistrators.size() == systemRegistrators);
    CHECK(storage.sceneSystemRegistrators.size() == sceneRegistrators);

    // A second engine run loads it again from scratch.
    EngineRun again;
    REQUIRE(again.Initialize());
    CHECK(FindType(kLibraryType) != nullptr);
    CHECK(HasSystem(kLibrarySystem));
    again.Terminate();
}

TEST_CASE("A library found neither in the working folder, the program's folder nor the root is skipped",
          "[engine]")
{
    struct Case
    {
        std::string programPath;
        std::string extraConfig;
        // The complete paths in the order in which they are attempted.
        std::vector<std::string> tried;
    };
    // A program path without a folder makes the second place the working folder again, so the
    // first row expects "./libMissing.so" twice. In the second row the folder comes from
    // everything before the last slash, and the root is put in front of the file name.
    const Case cases[] = {
        {"quorvex_tests", "", {"./libMissing.so", "./libMissing.so", "/libMissing.so"}},
        {"/opt/quorvex/bin/VarnholtEngineExe", "librariesRoot: plugins\n",
         {"./libMissing.so", "/opt/quorvex/bin/libMissing.so", "plugins/libMissing.so"}},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.programPath);
        LibraryFolder folder("libraries-missing", "libraries: [Missing]\n" + c.extraConfig);
        qxtest::LogCapture log;
        EngineRun run({}, c.programPath);
        REQUIRE(run.Initialize());
        std::vector<std::string> tried;
        for (const qxtest::LogCapture::Line& line : log.Lines())
        {
            // The view points into the line held by the log's list; emplace_back below copies the
            // part that is kept.
            const std::string_view text = line.Stripped();
            // rfind with position 0 tests for a prefix. The prefix has 16 characters and the
            // closing quote is one more, hence 16 and size - 17: "Trying to load
            // './libMissing.so'" has 32 characters and yields the 15 of "./libMissing.so".
            if (text.rfind("Trying to load '", 0) == 0)
                tried.emplace_back(text.substr(16, text.size() - 17));
        }
        CHECK(tried == c.tried);
        // One message covers all three attempts, and start-up goes on with the engine's library
        // alone.
        CHECK(log.CountStartingWith("Failed to load lib 'Missing': '") == 1);
        CHECK(GameLibrariesManager::Get()->libraries.size() == 1);
        CHECK(log.Find("Engine Inited") >= 0);
        run.Terminate();
    }
}

TEST_CASE("librariesRoot is the third place a library is looked for", "[engine]")
{
    LibraryFolder folder("libraries-root", "libraries: [QuorvexTestLibrary]\nlibrariesRoot: plugins\n");
    folder.CopyTestLibrary("plugins/libQuorvexTestLibrary.so");
    EngineRun run;
    REQUIRE(run.Initialize());
    const auto& libraries = GameLibrariesManager::Get()->libraries;
    REQUIRE(libraries.size() == 2);
    // The path is the root as configured plus the file name, with no "./" in front.
    CHECK(libraries[1].libraryPath == "plugins/libQuorvexTestLibrary.so");
    CHECK(FindType(kLibraryType) != nullptr);
    run.Terminate();
}

TEST_CASE("A library listed twice is loaded once, with a warning", "[engine]")
{
    LibraryFolder folder("libraries-twice", "libraries: [QuorvexTestLibrary, QuorvexTestLibrary]\n");
    folder.CopyTestLibrary("libQuorvexTestLibrary.so");
    qxtest::LogCapture log;
    EngineRun run;
    REQUIRE(run.Initialize());
    // The engine's library and a single entry for the name listed twice.
    CHECK(GameLibrariesManager::Get()->libraries.size() == 2);
    CHECK(log.CountExact("Library 'QuorvexTestLibrary' is listed more than once; it is loaded once") == 1);
    CHECK(CountNamed(GameLibraryStaticStorage::Get().systemRegistrators, kLibrarySystem) == 1);
    run.Terminate();
}

TEST_CASE("A statically registered library is created by name without touching the file system", "[engine]")
{
    LibraryFolder folder("libraries-static", "libraries: [EngineTestStaticLibrary]\n");
    // Must exist before Initialize looks the name up. Being declared before the run, it is also
    // destroyed after it.
    ScopedStaticLibrary registration("EngineTestStaticLibrary", &CreateStaticTestLibrary);
    qxtest::LogCapture log;
    EngineRun run;
    REQUIRE(run.Initialize());
    const auto& libraries = GameLibrariesManager::Get()->libraries;
    REQUIRE(libraries.size() == 2);
    CHECK(libraries[1].name == "EngineTestStaticLibrary");
    CHECK(libraries[1].library->isStaticLibrary);
    CHECK(libraries[1].libraryPath.empty());
    // No shared object was opened, so there is no handle to close.
    CHECK(libraries[1].objectHandle == nullptr);
    CHECK(log.CountStartingWith("Trying to load") == 0);
    run.Terminate();
}

TEST_CASE("The game's library \"Duskwarren\" is registered statically by the game's sources", "[engine]")
{
    // Named in the configuration file or on the command line: no shared object is looked for.
    struct Case
    {
        const char* what;
        std::string extraConfig;
        std::vector<std::string> arguments;
    };
    // The command line accepts the name both bare and in brackets.
    const Case cases[] = {
        {"config.yaml", "libraries: [Duskwarren]\n", {}},
        {"command line", "", {"libraries=Duskwarren"}},
        {"command line, as a list", "", {"libraries=[Duskwarren]"}},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        LibraryFolder folder("libraries-duskwarren", c.extraConfig);
        qxtest::LogCapture log;
        EngineRun run(c.arguments);
        REQUIRE(run.Initialize());
        const auto& libraries = GameLibrariesManager::Get()->libraries;
        REQUIRE(libraries.size() == 2);
        CHECK(libraries[1].name == "Duskwarren");
        // The entry's name comes from the configuration; the cast proves that the object really is
        // the game's class.
        CHECK(dynamic_cast<Duskwarren*>(libraries[1].library.get()) != nullptr);
        CHECK(libraries[1].library->isStaticLibrary);
        CHECK(libraries[1].libraryPath.empty());
        CHECK(libraries[1].objectHandle == nullptr);
        CHECK(log.CountStartingWith("Trying to load") == 0);
        CHECK(log.Count(LogLevel::Error, "Failed to load lib") == 0);
        // Its registrations are the executable's: the engine's types stay registered once.
        CHECK(FindType("Engine") == Engine::TypeOf());
        run.Terminate();
    }
}

TEST_CASE("A shared object without the entry function is skipped", "[engine]")
{
    Dl_info info{};
    // dladdr tells which file an address was loaded from, and returns 0 on failure. This gives the
    // test a real, loadable shared object that lacks the entry function, provided xxHash is linked
    // as a shared library.
    REQUIRE(dladdr(reinterpret_cast<void*>(&XXH3_64bits), &info) != 0);
    LibraryFolder folder("libraries-no-entry", "libraries: [NoEntry]\n");
    // The new name follows the pattern "lib" + name + ".so" that the search uses for "NoEntry".
    fs::copy_file(info.dli_fname, folder.Path() / "libNoEntry.so");
    qxtest::LogCapture log;
    EngineRun run;
    REQUIRE(run.Initialize());
    // This message belongs to the step after opening the file, so the object itself was found and
    // loaded.
    CHECK(log.CountStartingWith("Failed to load lib entry function 'Quorvex_CreateLibrary' from 'NoEntry': '") == 1);
    CHECK(GameLibrariesManager::Get()->libraries.size() == 1);
    run.Terminate();
}

TEST_CASE("Libraries initialise in list order and are terminated and destroyed in reverse", "[engine]")
{
    LibraryFolder folder("libraries-order", "libraries: [EngineTestSecond, EngineTestFirst]\n");
    ScopedStaticLibrary first("EngineTestFirst", &CreateOrderedLibrary<0>);
    ScopedStaticLibrary second("EngineTestSecond", &CreateOrderedLibrary<1>);
    // The journal is a global and may hold events from earlier in the process.
    g_libraryEvents.clear();
    EngineRun run;
    REQUIRE(run.Initialize());
    // The list's order, not the order of registration.
    CHECK(g_libraryEvents == std::vector<std::string>{"Init Second", "Init First"});
    run.Terminate();
    // Each library is destroyed before the next one is terminated; the calls are not grouped into
    // all Terms and then all destructions.
    CHECK(g_libraryEvents == std::vector<std::string>{"Init Second", "Init First", "Term First", "Destroy First",
                                                      "Term Second", "Destroy Second"});
    g_libraryEvents.clear();
}
