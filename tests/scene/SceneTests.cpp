// Scene: taking objects in and out (before and after Init, twice, from callbacks during Init
// and during a running pass), Term, tag searches and the mesh-renderer index.

#include <catch2/catch.hpp>

#include "SceneTestSupport.h"
#include "TestLogCapture.h"

#include "mesh/MeshRenderer.h"
#include "scene/Transform.h"
#include "serialization/Object.h"

#include <string>
#include <vector>

using namespace scene_tests;

namespace
{
/// A renderer that has a mesh and a material as far as the scene asks.
class IndexedRenderer : public MeshRenderer
{
public:
    bool HasMeshAndMaterial() const override { return drawable; }
    // A unit sphere at the local origin keeps the expected world bounds easy to work out: the
    // centre is the transform's position and the radius is the scale factor.
    Sphere GetLocalBoundingSphere() const override
    {
        ++sphereReads;
        return Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    }
    bool drawable = true;
    mutable int sphereReads = 0;
};

// Counts entries instead of reporting presence, so a renderer left behind at its old place after a
// move would show up as 2 and not pass for a correct 1.
size_t CountInTree(const Octree<MeshRenderer*, Sphere>& tree, const MeshRenderer* renderer)
{
    size_t count = 0;
    // The box reaches 10000 units each way on every axis, far beyond the positions used here (10
    // and -50), so position never decides whether a renderer is counted.
    tree.IterateIntersection(AABB(qx::Vector3(-1e4f, -1e4f, -1e4f), qx::Vector3(1e4f, 1e4f, 1e4f)),
                             [&](MeshRenderer* const& r) { count += r == renderer ? 1 : 0; });
    return count;
}
} // namespace

TEST_CASE("Scene takes whole subtrees in and out", "[scene]")
{
    // Declared first so that it is destroyed last, after the scenes and objects of the section.
    // Catch runs the test case from the top for each section, so each one gets its own scope and
    // an emptied event list.
    RegistryScope registry;
    Events().clear();

    SECTION("into an initialised scene, and out again with the child still linked")
    {
        auto scene = MakeScene();
        auto parent = MakeObject("parent");
        auto child = MakeObject("child", parent);
        auto probe = AddProbe(child, "child");
        scene->AddGameObject(parent);
        // Parent and child are counted separately: the list holds every object of the subtree, not
        // just the root that was passed in.
        CHECK(scene->GetAllGameObjects().size() == 2);
        CHECK(child->GetScene() == scene);
        CHECK(child->IsActiveInHierarchy());
        CHECK(probe->IsEnabled());
        scene->RemoveGameObject(parent);
        CHECK(scene->GetAllGameObjects().empty());
        // Leaving as part of a subtree clears the child's scene but keeps its parent link, so the
        // same tree could be added again as a whole.
        CHECK(child->GetParent() == parent);
        CHECK_FALSE(child->GetScene());
        CHECK_FALSE(probe->IsEnabled());
        CHECK(probe->disables == 1);
        CHECK(child->IsActiveSelf()); // the own flag survives leaving
        scene->Term();
    }
    SECTION("before Init only the root is recorded; Init takes the subtree in and enables it")
    {
        // Built without MakeScene(), which would call Init() at once and hide the state before it.
        auto scene = std::make_shared<Scene>();
        auto parent = MakeObject("parent");
        auto child = MakeObject("child", parent);
        auto probe = AddProbe(child, "child");
        scene->AddGameObject(parent);
        CHECK(scene->GetAllGameObjects().size() == 1);
        CHECK_FALSE(probe->IsEnabled());
        // A root that is only recorded does not yet know its scene; Init() sets that up along with
        // enabling the components.
        CHECK_FALSE(parent->GetScene());
        scene->Init(false);
        CHECK(scene->GetAllGameObjects().size() == 2);
        CHECK(probe->IsEnabled());
        CHECK(probe->enables == 1);
        scene->Term();
        CHECK(scene->GetAllGameObjects().empty());
        CHECK(probe->disables == 1);
        // Term() drops the systems as well as the objects, so system pointers obtained earlier
        // must not be used after it.
        CHECK(scene->GetAllSystems().empty());
    }
    SECTION("adding an object twice logs an error, active or not")
    {
        // Both states are tried because an inactive object has no enabled components: detecting
        // the duplicate must not depend on activity.
        for (const bool active : {true, false})
        {
            // Capture, scene and object are created anew in each pass, so the expected count is 1
            // both times and does not add up to 2.
            qxtest::LogCapture log;
            auto scene = MakeScene();
            auto go = MakeObject("twice");
            go->SetActive(active);
            scene->AddGameObject(go);
            scene->AddGameObject(go);
            CHECK(log.Count(LogLevel::Error, "Trying to add already added gameObject") == 1);
            CHECK(scene->GetAllGameObjects().size() == 1);
            scene->Term();
        }
    }
    SECTION("removing null or a stranger warns and changes nothing")
    {
        qxtest::LogCapture log;
        auto scene = MakeScene();
        auto other = MakeScene();
        auto stranger = MakeObject("stranger");
        other->AddGameObject(stranger);
        scene->RemoveGameObject(nullptr);
        scene->RemoveGameObject(stranger);
        // One warning for the null pointer and one for the stranger make 2. The stranger has a
        // scene, just not this one, and must stay in it.
        CHECK(log.Count(LogLevel::Warning, "Trying to remove nullptr or gameObject that wasn't added") == 2);
        CHECK(stranger->GetScene() == other);
        scene->Term();
        other->Term();
    }
}

TEST_CASE("Scene re-entrancy: objects added and removed from callbacks", "[scene]")
{
    RegistryScope registry;
    Events().clear();

    SECTION("a removal requested from OnEnable during Init waits until every object is in")
    {
        auto scene = std::make_shared<Scene>();
        auto first = MakeObject("first");
        auto second = MakeObject("second");
        auto remover = AddProbe(first, "remover");
        auto victim = AddProbe(second, "victim");
        bool initedWhenDisabled = false;
        // The hooks capture these locals by reference, so they may fire only while the section is
        // still running.
        std::weak_ptr<Scene> weakScene = scene;
        std::weak_ptr<GameObject> target = second;
        // Init() reaches first before second, so this request arrives while second is still
        // waiting to be taken in.
        remover->onEnable = [&](Probe&) { weakScene.lock()->RemoveGameObject(target.lock()); };
        // Records the scene's state at the moment of removal. True means that Init() had finished
        // its pass before the postponed removal was carried out.
        victim->onDisable = [&](Probe&) { initedWhenDisabled = weakScene.lock()->IsInited(); };
        scene->AddGameObject(first);
        scene->AddGameObject(second);
        scene->Init(false);
        CHECK(victim->enables == 1); // taken in first ...
        CHECK(victim->disables == 1); // ... then removed normally
        CHECK(initedWhenDisabled);
        CHECK(scene->GetAllGameObjects().size() == 1);
        CHECK_FALSE(second->GetScene());
        scene->Term();
    }
    SECTION("an object removed while it waits in a running addition pass is never taken in")
    {
        auto scene = MakeScene();
        auto parent = MakeObject("parent");
        auto child = MakeObject("child", parent);
        auto sibling = MakeObject("sibling", parent);
        auto parentProbe = AddProbe(parent, "parent");
        auto childProbe = AddProbe(child, "child");
        auto siblingProbe = AddProbe(sibling, "sibling");
        std::weak_ptr<Scene> weakScene = scene;
        std::weak_ptr<GameObject> target = child;
        // The scene is already initialised, so AddGameObject() below runs the pass itself. The
        // parent is enabled first, and its hook removes the child before the child's turn comes.
        parentProbe->onEnable = [&](Probe&) { weakScene.lock()->RemoveGameObject(target.lock()); };
        scene->AddGameObject(parent);
        CHECK(childProbe->enables == 0);
        CHECK(siblingProbe->enables == 1); // the cursor skipped nothing
        CHECK_FALSE(child->GetScene());
        // Here the child itself is removed, so it is also cut from its parent. That differs from
        // removing a root, where links inside the subtree stay.
        CHECK_FALSE(child->GetParent());
        CHECK(scene->GetAllGameObjects().size() == 2);
        scene->Term();
    }
    SECTION("subtrees added and removed from OnEnable and OnDisable")
    {
        auto scene = MakeScene();
        auto spawnerObject = MakeObject("spawner");
        auto spawner = AddProbe(spawnerObject, "spawner");
        auto extra = MakeObject("extra");
        auto extraChild = MakeObject("extraChild", extra);
        auto extraProbe = AddProbe(extraChild, "extraChild");
        std::weak_ptr<Scene> weakScene = scene;
        spawner->onEnable = [&](Probe&) { weakScene.lock()->AddGameObject(extra); };
        spawner->onDisable = [&](Probe&) { weakScene.lock()->RemoveGameObject(extra); };
        scene->AddGameObject(spawnerObject);
        // The spawner plus extra and extraChild make 3: the nested addition is complete by the
        // time the outer call returns.
        CHECK(scene->GetAllGameObjects().size() == 3);
        CHECK(extraProbe->IsEnabled());
        scene->RemoveGameObject(spawnerObject);
        CHECK(scene->GetAllGameObjects().empty());
        CHECK_FALSE(extraProbe->IsEnabled());
        CHECK(extraProbe->disables == 1);
        CHECK(extraChild->GetParent() == extra);
        scene->Term();
    }
    SECTION("Term takes out objects that callbacks add while it runs")
    {
        auto scene = MakeScene();
        auto go = MakeObject("go");
        auto probe = AddProbe(go, "go");
        auto late = MakeObject("late");
        auto lateProbe = AddProbe(late, "late");
        std::weak_ptr<Scene> weakScene = scene;
        // Fires while Term() is emptying the scene, so an object arrives after the removal has
        // begun. Term() has to keep going until nothing is left.
        probe->onDisable = [&](Probe&) { weakScene.lock()->AddGameObject(late); };
        scene->AddGameObject(go);
        scene->Term();
        CHECK(scene->GetAllGameObjects().empty());
        // Compares the two counters instead of fixing a number: the late object may be refused (0
        // and 0) or taken in and out (1 and 1), but it must not stay enabled.
        CHECK(lateProbe->enables == lateProbe->disables);
    }
}

TEST_CASE("Scene finds objects by tag at every depth, in dense order", "[scene]")
{
    RegistryScope registry;
    auto scene = MakeScene();
    auto root = MakeObject("root");
    // The middle object is held only through its parent link, since the temporary pointer to it is
    // gone after this statement.
    auto deep = MakeObject("target", MakeObject("middle", root));
    auto later = MakeObject("target");
    scene->AddGameObject(root);
    scene->AddGameObject(later);
    CHECK(scene->FindGameObjectByTag("target") == deep);
    // Objects are listed as they were taken in: root, middle, deep, later. Hence deep comes before
    // later although it sits two levels down, and the single search returns it too.
    CHECK(scene->FindAllGameObjectByTag("target") == std::vector<std::shared_ptr<GameObject>>{deep, later});
    // Tags are compared exactly, including case.
    CHECK(scene->FindGameObjectByTag("Target") == nullptr);
    CHECK(scene->FindGameObjectByTag("middle") != nullptr);
    scene->Term();
}

TEST_CASE("Scene indexes enabled mesh renderers that have a mesh and a material", "[scene]")
{
    RegistryScope registry;
    auto scene = MakeScene();
    auto go = MakeObject("renderer");
    auto transform = go->AddComponent<Transform>();
    transform->SetPosition(qx::Vector3(10.0f, 0.0f, 0.0f));
    auto renderer = std::make_shared<IndexedRenderer>();
    go->AddComponent(renderer);
    auto silent = std::make_shared<IndexedRenderer>();
    // Set before the object enters the scene, so the renderer should be indexed for drawing but be
    // absent from the shadow caster tree.
    silent->castsShadows = false;
    auto silentObject = MakeObject("silent");
    // Only a renderer on an object with a transform is drawable.
    silentObject->AddComponent<Transform>();
    silentObject->AddComponent(silent);
    auto bare = std::make_shared<IndexedRenderer>();
    bare->drawable = false;
    auto bareObject = MakeObject("bare");
    bareObject->AddComponent(bare);
    scene->AddGameObject(go);
    scene->AddGameObject(silentObject);
    scene->AddGameObject(bareObject);

    CHECK(CountInTree(scene->enabledMeshRenderersTree, renderer.get()) == 1);
    CHECK(CountInTree(scene->enabledShadowCastersTree, renderer.get()) == 1);
    CHECK(CountInTree(scene->enabledMeshRenderersTree, silent.get()) == 1);
    CHECK(CountInTree(scene->enabledShadowCastersTree, silent.get()) == 0);
    CHECK(CountInTree(scene->enabledMeshRenderersTree, bare.get()) == 0);

    // Moving re-indexes it at the new place; scaling grows its sphere.
    transform->SetPosition(qx::Vector3(-50.0f, 0.0f, 0.0f));
    transform->SetScale(qx::Vector3(3.0f, 1.0f, 1.0f));
    std::vector<MeshRenderer*> near;
    // With the centre at x = -50 and the unit radius scaled by 3, the sphere reaches x = -53. The
    // box from -52.9 to -52.5 lies inside that, but outside the unscaled sphere, which ends at
    // -51. A hit therefore proves both the move and the growth, and that the largest axis scale
    // sets the radius.
    scene->enabledMeshRenderersTree.IterateIntersection(
        AABB(qx::Vector3(-52.9f, -0.1f, -0.1f), qx::Vector3(-52.5f, 0.1f, 0.1f)),
        [&](MeshRenderer* const& r) { near.push_back(r); });
    CHECK(near == std::vector<MeshRenderer*>{renderer.get()});
    // Still exactly one entry, so the one at the old position x = 10 was taken out when the new
    // one went in.
    CHECK(CountInTree(scene->enabledMeshRenderersTree, renderer.get()) == 1);

    renderer->SetEnabled(false);
    CHECK(CountInTree(scene->enabledMeshRenderersTree, renderer.get()) == 0);
    CHECK(CountInTree(scene->enabledShadowCastersTree, renderer.get()) == 0);
    scene->Term();
    // This renderer was still enabled when Term() ran, so its entry has to be removed by the
    // shutdown itself.
    CHECK(CountInTree(scene->enabledMeshRenderersTree, silent.get()) == 0);
}

TEST_CASE("Scene stored forms carry the root objects and rebuild the scene", "[scene]")
{
    RegistryScope registry;
    Events().clear();
    auto scene = MakeScene();
    auto root = MakeObject("root");
    auto child = MakeObject("child", root);
    AddProbe(child, "child");
    auto hidden = MakeObject("editorHelper");
    // Set before the object is added; it is a full member of the running scene and is left out
    // only when the scene is written.
    hidden->SetRuntimeFlag(GameObject::RuntimeFlags::DontSerialize, true);
    scene->AddGameObject(root);
    scene->AddGameObject(hidden);

    const std::string text = Object::SerializeToString(scene);
    // Catch prints the text only if a later check in this scope fails.
    INFO(text);
    CHECK(text.find("gameObjects:\n    - $1\n") != std::string::npos); // the root only
    CHECK(text.find("editorHelper") == std::string::npos);
    CHECK(text.find("tag: child") != std::string::npos); // written through its parent

    // Shared by both ways of copying. It expects a scene that has not been initialised, and it
    // runs Init() and Term() on the copy itself.
    auto checkCopy = [&](const std::shared_ptr<Scene>& copy) {
        REQUIRE(copy);
        CHECK(copy != scene);
        CHECK(copy->GetAllGameObjects().size() == 1); // recorded, not yet taken in
        copy->Init(false);
        CHECK(copy->GetAllGameObjects().size() == 2);
        const auto copiedChild = copy->FindGameObjectByTag("child");
        REQUIRE(copiedChild);
        // Different pointers show that the child was rebuilt and is not shared with the source
        // scene.
        CHECK(copiedChild != child);
        REQUIRE(copiedChild->GetComponent<Probe>());
        CHECK(copiedChild->GetComponent<Probe>()->IsEnabled());
        copy->Term();
    };
    SECTION("from the text form")
    {
        // The string_view argument selects reading from text. The result comes back as a base
        // type, so a failed or wrong read turns into null here and is stopped by the REQUIRE in
        // checkCopy.
        checkCopy(std::dynamic_pointer_cast<Scene>(Object::Instantiate(std::string_view(text))));
    }
    SECTION("as a deep copy for play")
    {
        checkCopy(Object::Instantiate(scene));
        // Root, child and the helper make 3. The copy has only 2 because the helper is not
        // serialized.
        CHECK(scene->GetAllGameObjects().size() == 3); // the original is untouched
    }
    SECTION("a root that does not resolve is dropped with a warning")
    {
        qxtest::LogCapture log;
        // $1 is defined in the text and $5 is not. The unresolved entry has to vanish from the
        // list, leaving size 1, rather than stay as a null that later passes would meet.
        const auto broken = std::dynamic_pointer_cast<Scene>(
            Object::Instantiate(std::string_view("Scene$0:\n  gameObjects: [$1, $5]\nGameObject$1:\n  tag: kept\n")));
        REQUIRE(broken);
        CHECK(broken->GetAllGameObjects().size() == 1);
        CHECK(log.Count(LogLevel::Warning, "nullptr object in scene") == 1);
    }
    SECTION("read again in place, a running scene is terminated and started again")
    {
        auto probe = child->GetComponent<Probe>();
        // The two callbacks bracket a read: the first terminates the running scene, then the list
        // is replaced, and the second starts the scene again.
        scene->OnBeforeDeserializeCallback();
        CHECK_FALSE(scene->IsInited());
        CHECK(probe->disables == 1);
        // Stands for the freshly read list. Only the root is given, so the restart yields root and
        // child, 2 objects, and the helper is gone.
        scene->gameObjects = {root};
        scene->OnAfterDeserializeCallback();
        CHECK(scene->IsInited());
        CHECK(scene->GetAllGameObjects().size() == 2);
        // One enable from the first addition and one from the restart.
        CHECK(probe->enables == 2);
    }
    scene->Term();
}

TEST_CASE("Scene systems are created once per scene and found by type or by a base type", "[scene]")
{
    RegistryScope registry;
    auto scene = MakeScene();
    // A plain pointer to a system the scene keeps. It is valid until Term(), and after that the
    // test only asks for the system again without touching this pointer.
    auto* derived = scene->GetSystem<TestDerivedSystem>();
    REQUIRE(derived);
    CHECK(derived->inits == 1);
    CHECK(derived->GetScene() == scene);
    CHECK(derived->GetUpdateOrder() == 500);
    CHECK(scene->GetSystem(TestSystemFamily::TypeOf()) == derived); // a base type finds it
    CHECK(SceneSystem<TestDerivedSystem>::Get(scene) == derived);
    CHECK(scene->GetSystem(nullptr) == nullptr);
    // Probe is a reflected type but a component, so the lookup by type finds no system for it.
    CHECK(scene->GetSystem(Probe::TypeOf()) == nullptr);
    // Ascending update order in the creation list.
    const auto& systems = scene->GetAllSystems();
    // Starts at 1 to compare each system with the one before it. Equal orders are allowed, as
    // several systems may share one.
    for (size_t i = 1; i < systems.size(); ++i)
        CHECK(systems[i - 1]->GetUpdateOrder() <= systems[i]->GetUpdateOrder());
    scene->Init(false); // a second Init creates nothing
    CHECK(scene->GetSystem<TestDerivedSystem>() == derived);
    CHECK(derived->inits == 1);
    scene->Term();
    CHECK(scene->GetSystem<TestDerivedSystem>() == nullptr);
    // Without a scene the static accessor returns null, so callers can pass an object's scene
    // without testing it first.
    CHECK(SceneSystem<TestDerivedSystem>::Get(nullptr) == nullptr);
}
