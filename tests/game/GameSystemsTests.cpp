// The game's registration and global systems across engine lifetimes: a new library object and
// new GameEvents and DuskwarrenGame instances in every run, initialised last among the systems
// of order 0; the creep-death event with handlers that unsubscribe themselves; god mode from the
// configuration.

#include "GameTestSupport.h"

#include "DuskwarrenGame.h"
#include "Duskwarren.h"

#include "app/GameLibrariesManager.h"
#include "app/GameLibrary.h"
#include "app/SystemsManager.h"
#include "serialization/Config.h"

#include <string>
#include <vector>

using namespace game_tests;

namespace
{
/// The position of system in the run's systems (their initialisation order); -1 when absent.
int IndexOf(const SystemBase* system)
{
    const std::vector<SystemBase*>& systems = SystemsManager::Get()->GetSystems();
    const auto it = std::find(systems.begin(), systems.end(), system);
    return it == systems.end() ? -1 : static_cast<int>(it - systems.begin());
}

/// The run's library object "Duskwarren"; null when there is none.
std::shared_ptr<GameLibrary> GameLibraryOfRun()
{
    for (const LibraryHandle& handle : GameLibrariesManager::Get()->libraries)
        if (handle.name == "Duskwarren")
            return handle.library;
    return nullptr;
}

/// Some controller address to hand through the event; the class is only declared here.
EnemyCreepController* FakeController()
{
    static int storage = 0;
    return reinterpret_cast<EnemyCreepController*>(&storage);
}
} // namespace

TEST_CASE("Every engine run makes its own game library and game systems, initialised last of order 0", "[game]")
{
    std::weak_ptr<GameLibrary> previousLibrary;
    std::weak_ptr<int> previousHandlerState;
    for (int lifetime = 0; lifetime < 2; ++lifetime)
    {
        INFO("lifetime " << lifetime);
        CHECK(GameSystem<GameEvents>::Get() == nullptr);
        CHECK(GameSystem<DuskwarrenGame>::Get() == nullptr);
        {
            qxtest::LogCapture log;
            GameRun run("systems-lifetimes", "libraries: [Duskwarren]\n");

            // The library: a fresh object from the static entry, not the one of the run before.
            const std::shared_ptr<GameLibrary> library = GameLibraryOfRun();
            REQUIRE(library != nullptr);
            CHECK(dynamic_cast<Duskwarren*>(library.get()) != nullptr);
            CHECK(library->isStaticLibrary);
            CHECK(previousLibrary.expired());
            CHECK((previousLibrary.owner_before(library) || library.owner_before(previousLibrary)));
            previousLibrary = library;

            // The instances are the ones this run's systems manager created and runs.
            GameEvents* events = GameSystem<GameEvents>::Get();
            DuskwarrenGame* game = GameSystem<DuskwarrenGame>::Get();
            REQUIRE(events != nullptr);
            REQUIRE(game != nullptr);
            const int eventsIndex = IndexOf(events);
            const int gameIndex = IndexOf(game);
            REQUIRE(eventsIndex >= 0);
            CHECK(gameIndex == eventsIndex + 1);
            CHECK(events->GetUpdateOrder() == 0);
            CHECK(game->GetUpdateOrder() == 0);
            CHECK(SystemsManager::GetSystemName(events) == "GameEvents");
            CHECK(SystemsManager::GetSystemName(game) == "DuskwarrenGame");
            // Every other system of order 0 comes before them; whatever follows has a higher order.
            const std::vector<SystemBase*>& systems = SystemsManager::Get()->GetSystems();
            for (size_t i = 0; i < systems.size(); ++i)
            {
                INFO(SystemsManager::GetSystemName(systems[i]));
                if (static_cast<int>(i) < eventsIndex)
                    CHECK(systems[i]->GetUpdateOrder() <= 0);
                else if (static_cast<int>(i) > gameIndex)
                    CHECK(systems[i]->GetUpdateOrder() > 0);
            }
            const int eventsInit = log.Find("Init GameEvents");
            const int gameInit = log.Find("Init DuskwarrenGame");
            CHECK(eventsInit >= 0);
            CHECK(gameInit > eventsInit);
            CHECK(log.Find("All systems inited", gameInit) > gameInit);

            // A new GameEvents starts without the handlers of the run before; the handlers it
            // holds at the end are destroyed with it.
            CHECK(previousHandlerState.expired());
            int calls = 0;
            events->creepDeath.Invoke(FakeController());
            auto state = std::make_shared<int>(lifetime);
            previousHandlerState = state;
            events->creepDeath.Subscribe([state, &calls](EnemyCreepController*) { ++calls; });
            state.reset();
            events->creepDeath.Invoke(FakeController());
            CHECK(calls == 1);
            CHECK_FALSE(previousHandlerState.expired());
        }
        CHECK(previousHandlerState.expired());
        CHECK(previousLibrary.expired());
    }
    CHECK(GameSystem<GameEvents>::Get() == nullptr);
    CHECK(GameSystem<DuskwarrenGame>::Get() == nullptr);
}

TEST_CASE("A creepDeath handler that unsubscribes itself during the event leaves the others run once, in order", "[game]")
{
    GameRun game("creep-death");
    GameEvent<EnemyCreepController*>& creepDeath = GameSystem<GameEvents>::Get()->creepDeath;
    for (int leaving = 0; leaving < 3; ++leaving)
    {
        INFO("handler " << leaving << " unsubscribes itself");
        std::vector<std::string> calls;
        GameEventHandle handles[3];
        for (int h = 0; h < 3; ++h)
        {
            handles[h] = creepDeath.Subscribe([&, h](EnemyCreepController* controller) {
                calls.push_back(std::to_string(h) + (controller == FakeController() ? "" : "?"));
                if (h == leaving)
                    creepDeath.Unsubscribe(handles[h]);
            });
        }
        creepDeath.Invoke(FakeController());
        CHECK(calls == std::vector<std::string>{"0", "1", "2"});

        // The one that left is gone for good; the others stay subscribed.
        calls.clear();
        creepDeath.Invoke(FakeController());
        std::vector<std::string> expected;
        for (int h = 0; h < 3; ++h)
            if (h != leaving)
                expected.push_back(std::to_string(h));
        CHECK(calls == expected);
        for (const GameEventHandle& handle : handles)
            creepDeath.Unsubscribe(handle);
        calls.clear();
        creepDeath.Invoke(FakeController());
        CHECK(calls.empty());
    }
}

TEST_CASE("God mode is on unless the configuration says the player can die", "[game]")
{
    struct Case
    {
        const char* config;
        bool godMode;
    };
    const Case cases[] = {
        {"", true},
        {"playerCanDie: false\n", true},
        {"playerCanDie: true\n", false},
        {"playerCanDie: sometimes\n", true},
    };
    for (const Case& c : cases)
    {
        INFO("config: " << c.config);
        GameRun game("god-mode", c.config);
        const DuskwarrenGame* duskwarren = GameSystem<DuskwarrenGame>::Get();
        REQUIRE(duskwarren != nullptr);
        CHECK(duskwarren->IsGodMode() == c.godMode);
        CHECK(duskwarren->IsGodMode() == c.godMode);
    }
    // The command line overrides the file, and every call reads the configuration again.
    GameRun overridden("god-mode", "playerCanDie: true\n", {"playerCanDie=false"});
    const DuskwarrenGame* duskwarren = GameSystem<DuskwarrenGame>::Get();
    CHECK(duskwarren->IsGodMode());
    qx::yaml::NodeRef key;
    REQUIRE(CfgGetNode(key, "playerCanDie"));
    key.SetVal("true");
    CHECK_FALSE(duskwarren->IsGodMode());
}

TEST_CASE("A newer game system instance takes the slot over, and any one destroyed empties it", "[game]")
{
    REQUIRE(GameSystem<GameEvents>::Get() == nullptr);
    {
        GameEvents first;
        CHECK(GameSystem<GameEvents>::Get() == &first);
        {
            GameEvents second;
            CHECK(GameSystem<GameEvents>::Get() == &second);
            CHECK(GameSystem<DuskwarrenGame>::Get() == nullptr);
        }
        CHECK(GameSystem<GameEvents>::Get() == nullptr);
    }
    CHECK(GameSystem<GameEvents>::Get() == nullptr);
}
