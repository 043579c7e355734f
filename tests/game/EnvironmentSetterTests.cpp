// The environment setter: enabling installs its environment into its scene (an empty one clears
// it), disabling leaves the scene as it is, and the setter enabled last wins.

#include "GameTestSupport.h"

#include "EnvironmentSetter.h"

#include "scene/SceneEnvironment.h"

using namespace game_tests;

namespace
{
/// A detached object with a setter of environment.
std::shared_ptr<GameObject> MakeSetter(const std::shared_ptr<SceneEnvironment>& environment)
{
    const std::shared_ptr<GameObject> go = MakeObject(PrefabWith("EnvironmentSetter"));
    // Set while the object is still in no scene, so the value is in place when joining one enables
    // the setter.
    ComponentOf<EnvironmentSetter>(go)->environment = environment;
    return go;
}
} // namespace

TEST_CASE("An environment setter installs its environment when enabled and leaves it when disabled", "[game]")
{
    // Catch2 runs this body afresh for each section, so none sees an environment installed by
    // another.
    GameRun game("environment-setter");
    const std::shared_ptr<Scene> scene = game.MakeScene();
    const auto day = std::make_shared<SceneEnvironment>();
    const auto night = std::make_shared<SceneEnvironment>();

    SECTION("enabling installs the asset, disabling keeps it")
    {
        const std::shared_ptr<GameObject> setter = MakeSetter(day);
        // Creating the setter alone must not touch the scene; the install comes with
        // AddGameObject.
        CHECK(scene->environment == nullptr);
        scene->AddGameObject(setter);
        CHECK(scene->environment == day);
        setter->SetActive(false);
        CHECK(scene->environment == day);
        scene->RemoveGameObject(setter);
        CHECK(scene->environment == day);
    }
    SECTION("an empty setter clears the scene's environment")
    {
        // Starts from a non-null environment, so the null checked below can only come from the
        // setter.
        scene->environment = night;
        scene->AddGameObject(MakeSetter(nullptr));
        CHECK(scene->environment == nullptr);
    }
    SECTION("the setter enabled last wins")
    {
        const std::shared_ptr<GameObject> first = MakeSetter(day);
        const std::shared_ptr<GameObject> second = MakeSetter(night);
        scene->AddGameObject(first);
        scene->AddGameObject(second);
        CHECK(scene->environment == night);
        first->SetActive(false);
        CHECK(scene->environment == night);
        // The second setter is still active here, yet day replaces night: what counts is the
        // latest enabling, not the order of joining the scene.
        first->SetActive(true);
        CHECK(scene->environment == day);
    }
    SECTION("a setter read from a scene's objects installs its environment at the scene's start")
    {
        // Built by hand because MakeScene calls Init at once, and here the setter has to be in the
        // scene before Init.
        const auto loaded = std::make_shared<Scene>();
        loaded->AddGameObject(MakeSetter(night));
        CHECK(loaded->environment == nullptr);
        loaded->Init(false);
        CHECK(loaded->environment == night);
        // GameRun ends only the scenes from MakeScene, so this one is ended here, while the engine
        // still runs.
        loaded->Term();
    }
}
