// Bullet holes: a scene keeps the 200 newest, the oldest leaving the scene when the 201st comes;
// a hole disabled in the middle leaves the list alone and comes back as the newest; a scene
// without the holes' system keeps no list and fails nothing.

#include "GameTestSupport.h"

#include "BulletDecal.h"

#include <vector>

using namespace game_tests;

namespace
{
/// The prefab the bullets copy for every hole.
std::shared_ptr<GameObject> HolePrefab()
{
    return MakeObject(PrefabWith("BulletDecal"));
}

/// count copies of prefab added to scene one after another.
std::vector<std::shared_ptr<GameObject>> AddHoles(Scene& scene, const std::shared_ptr<GameObject>& prefab, int count)
{
    std::vector<std::shared_ptr<GameObject>> holes;
    for (int i = 0; i < count; ++i)
    {
        holes.push_back(Object::Instantiate(prefab));
        scene.AddGameObject(holes.back());
    }
    return holes;
}

/// The system's list as objects (null for an entry whose object is gone).
std::vector<std::shared_ptr<GameObject>> Listed(const Scene& scene)
{
    const BulletDecalsSystem* system = scene.GetSystem<BulletDecalsSystem>();
    REQUIRE(system != nullptr);
    std::vector<std::shared_ptr<GameObject>> listed;
    for (const std::weak_ptr<GameObject>& entry : system->decalObjects)
        listed.push_back(entry.lock());
    return listed;
}

/// holes[from, to) in order.
std::vector<std::shared_ptr<GameObject>> Slice(const std::vector<std::shared_ptr<GameObject>>& holes, size_t from, size_t to)
{
    return {holes.begin() + static_cast<std::ptrdiff_t>(from), holes.begin() + static_cast<std::ptrdiff_t>(to)};
}
} // namespace

TEST_CASE("The 201st bullet hole makes the oldest leave the scene", "[game]")
{
    GameRun game("bullet-holes-limit");
    const std::shared_ptr<Scene> scene = game.MakeScene();
    const std::vector<std::shared_ptr<GameObject>> holes = AddHoles(*scene, HolePrefab(), 200);
    CHECK(Listed(*scene) == holes);
    for (const std::shared_ptr<GameObject>& hole : holes)
        CHECK(hole->GetScene() == scene);

    const std::vector<std::shared_ptr<GameObject>> more = AddHoles(*scene, HolePrefab(), 1);
    CHECK(holes[0]->GetScene() == nullptr);
    CHECK_FALSE(ComponentOf<BulletDecal>(holes[0])->IsEnabled());
    CHECK(holes[1]->GetScene() == scene);
    std::vector<std::shared_ptr<GameObject>> expected = Slice(holes, 1, 200);
    expected.push_back(more[0]);
    CHECK(Listed(*scene) == expected);

    // Every further hole pushes out the oldest in turn.
    const std::vector<std::shared_ptr<GameObject>> three = AddHoles(*scene, HolePrefab(), 3);
    for (size_t i = 1; i <= 3; ++i)
        CHECK(holes[i]->GetScene() == nullptr);
    CHECK(holes[4]->GetScene() == scene);
    expected = Slice(holes, 4, 200);
    expected.push_back(more[0]);
    expected.insert(expected.end(), three.begin(), three.end());
    CHECK(Listed(*scene) == expected);
}

TEST_CASE("A bullet hole disabled in the middle leaves the list, and comes back as the newest", "[game]")
{
    GameRun game("bullet-holes-middle");
    const std::shared_ptr<Scene> scene = game.MakeScene();
    const std::vector<std::shared_ptr<GameObject>> holes = AddHoles(*scene, HolePrefab(), 5);

    holes[2]->SetActive(false);
    CHECK(Listed(*scene) == std::vector<std::shared_ptr<GameObject>>{holes[0], holes[1], holes[3], holes[4]});
    holes[2]->SetActive(true);
    CHECK(Listed(*scene) == std::vector<std::shared_ptr<GameObject>>{holes[0], holes[1], holes[3], holes[4], holes[2]});

    // The same through the component, and through removal from the scene.
    ComponentOf<BulletDecal>(holes[1])->SetEnabled(false);
    scene->RemoveGameObject(holes[3]);
    CHECK(Listed(*scene) == std::vector<std::shared_ptr<GameObject>>{holes[0], holes[4], holes[2]});
    ComponentOf<BulletDecal>(holes[1])->SetEnabled(true);
    CHECK(Listed(*scene) == std::vector<std::shared_ptr<GameObject>>{holes[0], holes[4], holes[2], holes[1]});

    // A re-enabled hole counts as the newest against the limit as well.
    const std::vector<std::shared_ptr<GameObject>> filling = AddHoles(*scene, HolePrefab(), 197);
    CHECK(holes[0]->GetScene() == nullptr);
    CHECK(holes[4]->GetScene() == scene);
    CHECK(holes[1]->GetScene() == scene);
    CHECK(Listed(*scene).size() == 200);
    CHECK(Listed(*scene).front() == holes[4]);
}

TEST_CASE("A bullet hole in a scene without the holes' system changes nothing", "[game]")
{
    GameRun game("bullet-holes-no-system");
    const std::shared_ptr<Scene> withSystem = game.MakeScene();
    const std::vector<std::shared_ptr<GameObject>> listed = AddHoles(*withSystem, HolePrefab(), 3);

    std::shared_ptr<Scene> bare;
    {
        ScopedSceneSystemLeftOut leftOut("BulletDecalsSystem");
        bare = game.MakeScene();
    }
    REQUIRE(bare->GetSystem<BulletDecalsSystem>() == nullptr);
    const std::vector<std::shared_ptr<GameObject>> holes = AddHoles(*bare, HolePrefab(), 2);
    CHECK(holes[0]->GetScene() == bare);
    CHECK(ComponentOf<BulletDecal>(holes[0])->IsEnabled());
    holes[0]->SetActive(false);
    bare->RemoveGameObject(holes[1]);
    CHECK(holes[0]->GetScene() == bare);
    CHECK(Listed(*withSystem) == listed);
}
