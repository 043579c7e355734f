// The cost of one recorded re-parenting: EditorUIUtils::SetParent of one object in a scene of
// 10,000 objects (which records both parents' children and the scene's root list) against the
// bare GameObject::SetParent. One edit should take well under a frame.

#include "UndoableEditSupport.h"

#include "editor/EditorUIUtils.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

#include <string>

using namespace undo_tests;

TEST_CASE("Recorded re-parenting in a 10,000-object scene against the bare SetParent", "[editor][!benchmark]")
{
    EditWorkspace w("reparent-bench");
    constexpr int kObjects = 10000;
    std::string text = "Scene$s:\n  gameObjects: [";
    for (int i = 1; i <= kObjects; ++i)
        text += (i > 1 ? ", $" : "$") + std::to_string(i);
    text += "]\n";
    for (int i = 1; i <= kObjects; ++i)
    {
        const std::string id = std::to_string(i);
        text += "GameObject$" + id + ":\n  tag: go" + id + "\n  components: [$t" + id + "]\nTransform$t" + id +
                ":\n  pos: [" + id + ", 0, 0]\n";
    }
    EditWorkspace::Write("big.asset", text);
    const auto scene = w.database.Load<Scene>("big.asset");
    REQUIRE(scene);
    scene->Init(true);
    REQUIRE(scene->GetAllGameObjects().size() == size_t(kObjects));
    const auto moved = w.database.Load<GameObject>("big.asset$10");
    const auto first = w.database.Load<GameObject>("big.asset$20");
    const auto second = w.database.Load<GameObject>("big.asset$30");
    REQUIRE(moved);
    REQUIRE(first);
    REQUIRE(second);

    bool toFirst = true;
    BENCHMARK("EditorUIUtils::SetParent, recorded")
    {
        EditorUIUtils::SetParent(moved, toFirst ? first : second);
        toFirst = !toFirst;
    };
    CHECK(w.Actions() > 0);
    BENCHMARK("GameObject::SetParent, bare")
    {
        moved->SetParent(toFirst ? first : second);
        toFirst = !toFirst;
    };
    scene->Term();
}
