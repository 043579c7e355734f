// Corpse removal: a scene keeps 100 corpses; in the update after more were handed in, the oldest
// beyond the limit leave the scene together, oldest first. The system removes from its own
// scene, so a scene that is not the current one loses its corpses the same way.

#include "GameTestSupport.h"

#include "CorpseRemoveSystem.h"

#include "scene/SceneTestSupport.h"

#include <functional>
#include <string>
#include <vector>

using namespace game_tests;

namespace
{
/// A corpse in scene whose disabling is recorded as "<name>.OnDisable".
std::shared_ptr<GameObject> AddCorpse(Scene& scene, const std::string& name)
{
    const std::shared_ptr<GameObject> corpse = MakeObject(PrefabWith("NoWorkProbe", "{}"));
    ComponentOf<scene_tests::NoWorkProbe>(corpse)->name = name;
    scene.AddGameObject(corpse);
    return corpse;
}

/// The "<name>.OnDisable" events recorded since the last clear.
std::vector<std::string> Disabled()
{
    std::vector<std::string> names;
    for (const std::string& event : scene_tests::Events())
        if (event.size() > 10 && event.compare(event.size() - 10, 10, ".OnDisable") == 0)
            names.push_back(event.substr(0, event.size() - 10));
    return names;
}
} // namespace

TEST_CASE("Corpses beyond 100 leave their scene in the next update, oldest first", "[game]")
{
    GameRun game("corpses");
    struct Case
    {
        const char* what;
        std::function<std::shared_ptr<Scene>()> scene;
        std::function<void(Scene&)> update; ///< one fixed tick of that scene
    };
    const Case cases[] = {
        {"the current scene", [] { return GameRun::CurrentScene(); }, [&game](Scene&) { game.Tick(); }},
        {"a scene that is not the current one", [&game] { return game.MakeScene(); }, [](Scene& s) { GameRun::Step(s); }},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        const std::shared_ptr<Scene> scene = c.scene();
        REQUIRE(scene != nullptr);
        CorpseRemoveSystem* system = SceneSystem<CorpseRemoveSystem>::Get(scene);
        REQUIRE(system != nullptr);
        qxtest::LogCapture log;
        scene_tests::Events().clear();

        std::vector<std::shared_ptr<GameObject>> corpses;
        for (int i = 0; i < 100; ++i)
        {
            corpses.push_back(AddCorpse(*scene, std::to_string(i)));
            system->Add(corpses.back());
        }
        c.update(*scene);
        c.update(*scene);
        CHECK(system->corpses.size() == 100);
        CHECK(Disabled().empty());

        // The 101st: the first leaves in the next update.
        corpses.push_back(AddCorpse(*scene, "100"));
        system->Add(corpses.back());
        CHECK(corpses[0]->GetScene() == scene);
        c.update(*scene);
        CHECK(corpses[0]->GetScene() == nullptr);
        CHECK(corpses[1]->GetScene() == scene);
        CHECK(Disabled() == std::vector<std::string>{"0"});
        CHECK(system->corpses.front() == corpses[1]);
        CHECK(system->corpses.back() == corpses[100]);

        // Five within one tick: all five oldest leave together in the next update.
        for (int i = 101; i < 106; ++i)
        {
            corpses.push_back(AddCorpse(*scene, std::to_string(i)));
            system->Add(corpses.back());
        }
        CHECK(system->corpses.size() == 105);
        c.update(*scene);
        CHECK(Disabled() == std::vector<std::string>{"0", "1", "2", "3", "4", "5"});
        CHECK(system->corpses.size() == 100);
        CHECK(system->corpses.front() == corpses[6]);
        for (int i = 0; i < 106; ++i)
            CHECK(corpses[static_cast<size_t>(i)]->GetScene() == (i < 6 ? nullptr : scene));
        c.update(*scene);
        CHECK(Disabled().size() == 6);

        CHECK(log.Count(LogLevel::Warning) == 0);
        for (const std::shared_ptr<GameObject>& corpse : corpses)
            if (corpse->GetScene())
                scene->RemoveGameObject(corpse);
        system->corpses.clear();
        scene_tests::Events().clear();
    }
}

TEST_CASE("A removed corpse is destroyed once nothing else holds it", "[game]")
{
    GameRun game("corpses-destroyed");
    const std::shared_ptr<Scene> scene = game.MakeScene();
    CorpseRemoveSystem* system = SceneSystem<CorpseRemoveSystem>::Get(scene);
    REQUIRE(system != nullptr);
    std::weak_ptr<GameObject> first;
    for (int i = 0; i < 101; ++i)
    {
        const std::shared_ptr<GameObject> corpse = AddCorpse(*scene, std::to_string(i));
        if (i == 0)
            first = corpse;
        system->Add(corpse);
    }
    CHECK_FALSE(first.expired());
    GameRun::Step(*scene);
    CHECK(first.expired());
    scene_tests::Events().clear();
}
