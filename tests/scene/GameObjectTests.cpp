// GameObject: components by type and name, re-parenting within and across scenes, hierarchical
// activation and static state, inherited (prefab) entries, and the text and binary forms.

#include <catch2/catch.hpp>

#include "SceneTestSupport.h"
#include "TestLogCapture.h"

#include "lighting/Light.h"
#include "mesh/MeshRenderer.h"
#include "scene/Transform.h"
#include "serialization/Object.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <string>
#include <vector>

using namespace scene_tests;

TEST_CASE("GameObject finds components by type, name and up the parent chain", "[scene]")
{
    // Declared first in the test, so it is destroyed last, after the objects made below.
    RegistryScope registry;
    auto grandparent = MakeObject("grandparent");
    auto renderer = grandparent->AddComponent<MeshRenderer>();
    auto parent = MakeObject("parent", grandparent);
    auto go = MakeObject("go", parent);
    auto transform = go->AddComponent<Transform>();
    auto probe = AddProbe<ProbeAt100>(go, "probe");

    // Every component matches the base type, so the first in the list wins: the Transform was
    // added before the probe.
    CHECK(go->GetComponent(Component::TypeOf()) == transform);
    CHECK(go->GetComponent(Probe::TypeOf()) == probe); // a derived class matches its base
    CHECK(go->GetComponent(nullptr) == nullptr);
    // GetComponent looks only at the object itself. GetComponentInParent climbs from go past
    // parent, which has no components, and finds the renderer two levels up.
    CHECK(go->GetComponent<MeshRenderer>() == nullptr);
    CHECK(go->GetComponentInParent(MeshRenderer::TypeOf()) == renderer);
    CHECK(go->GetComponentInParent(nullptr) == nullptr);
    CHECK(go->transform() == transform);
    CHECK(go->GetComponent("ProbeAt100") == probe);
    // Starts after the successful lookup by name, so the one warning counted belongs to the
    // unknown name.
    qxtest::LogCapture log;
    CHECK(go->GetComponent("NoSuchType") == nullptr);
    CHECK(log.Count(LogLevel::Warning, "Unknown type NoSuchType") == 1);
    CHECK(go->GetDbgName() == "GameObject 'go'");
    CHECK(GameObject::Layer::GetName(GameObject::Layer::ReservedPhysics) == "layer 63");
    // The neighbouring layer is tested as well, since a mask that accepts every layer would pass
    // the first check alone.
    CHECK(GameObject::LayerMask::Contains(GameObject::LayerMask::FromLayer(GameObject::Layer::Enum(5)),
                                          GameObject::Layer::Enum(5)));
    CHECK_FALSE(GameObject::LayerMask::Contains(GameObject::LayerMask::FromLayer(GameObject::Layer::Enum(5)),
                                                GameObject::Layer::Enum(6)));
}

TEST_CASE("GameObject adds by type name only creatable component types", "[scene]")
{
    RegistryScope registry;
    struct Case
    {
        const char* typeName;
        bool added;
        // Part of the expected message; left empty and unchecked where the component is added.
        const char* warning;
    };
    // The refusals come in three kinds: a name no type has, a type that is not a component (an
    // object class, a plain value or a pointer to a component), and a component class that is
    // abstract. Each has its own message, so the text shows which check refused.
    const Case cases[] = {
        {"Probe", true, ""},
        {"Transform", true, ""},
        {"NoSuchType", false, "Unknown type NoSuchType"},
        {"GameObject", false, "is not a component type"},
        {"Scene", false, "is not a component type"},
        {"float", false, "is not a component type"},
        {"shared_ptr<Component>", false, "is not a component type"},
        {"AbstractProbe", false, "cannot be created"},
    };
    for (const Case& c : cases)
    {
        INFO(c.typeName);
        // A new capture for each case, so that a count of 1 cannot include a warning from the case
        // before.
        qxtest::LogCapture log;
        auto go = MakeObject("go");
        const std::shared_ptr<Component> component = go->AddComponent(c.typeName);
        CHECK((component != nullptr) == c.added);
        // A refused type must leave no null entry in the list, which the returned pointer alone
        // would not reveal.
        CHECK(go->GetComponents().size() == (c.added ? 1u : 0u));
        if (c.added)
        {
            CHECK(component->gameObject() == go);
            CHECK_FALSE(component->IsEnabled()); // detached: no scene, no OnEnable
        }
        else
            CHECK(log.Count(LogLevel::Warning, c.warning) == 1);
    }
}

TEST_CASE("GameObject components inside and outside a scene", "[scene]")
{
    RegistryScope registry;
    Events().clear();
    auto detached = MakeObject("detached");
    auto probe = AddProbe(detached, "detached");
    // Being enabled takes a scene: the request on a detached object neither changes what IsEnabled
    // reports nor calls OnEnable.
    probe->SetEnabled(true);
    CHECK_FALSE(probe->IsEnabled());
    CHECK(probe->enables == 0);
    auto fresh = std::make_shared<Probe>();
    CHECK_FALSE(fresh->IsEnabled());
    CHECK(fresh->gameObject() == nullptr);

    auto scene = MakeScene();
    auto go = MakeObject("go");
    scene->AddGameObject(go);
    // The object is in the scene already, so adding the component enables it at once, without
    // waiting for a tick.
    auto live = AddProbe(go, "live");
    CHECK(live->IsEnabled());
    CHECK(live->enables == 1);
    std::shared_ptr<Component> asComponent = live;
    // Removal from a live object has to disable first, so OnDisable is counted here and not left
    // to Term.
    go->RemoveComponent(asComponent);
    CHECK(live->disables == 1);
    CHECK(go->GetComponents().empty());
    CHECK(live->gameObject() == go); // the link is left as it was
    std::shared_ptr<Component> stranger = std::make_shared<Probe>();
    go->RemoveComponent(stranger); // not in the list: nothing happens
    // An empty pointer is ignored, so code that walks the list does not meet a null from this
    // call.
    go->AddComponent(std::shared_ptr<Component>());
    CHECK(go->GetComponents().empty());
    scene->Term();
}

TEST_CASE("GameObject removing an inherited component keeps own components own", "[scene]")
{
    RegistryScope registry;
    // Both states are run because in a scene the removed component is enabled and must also be
    // disabled, while the bookkeeping of inherited entries has to come out the same.
    for (const bool inScene : {false, true})
    {
        INFO((inScene ? "in a scene" : "detached"));
        auto scene = MakeScene();
        auto go = MakeObject("prefabInstance");
        auto inheritedA = AddProbe(go, "inheritedA");
        auto inheritedB = AddProbe(go, "inheritedB");
        auto own = AddProbe(go, "own");
        // The count covers the front of the component list: with 2, inheritedA and inheritedB are
        // inherited and own is not. It is set before joining the scene so that both runs start
        // alike.
        go->inheritedComponentsCount = 2;
        if (inScene)
            scene->AddGameObject(go);
        std::shared_ptr<Component> removed = inheritedA;
        go->RemoveComponent(removed);
        // The list is now inheritedB, own. Had the count stayed at 2 it would reach own as well,
        // which would then be taken for inherited and left out of the written text.
        CHECK(go->inheritedComponentsCount == 1);
        CHECK(go->OwnsComponent(own));
        CHECK_FALSE(go->OwnsComponent(inheritedB));
        // A component that is no longer in the list is not owned either, although its link to the
        // object may remain.
        CHECK_FALSE(go->OwnsComponent(inheritedA));
        // Its own component is all the object writes of its components, unless merging.
        TextSerializerContext context;
        // The serializer gets an address together with a reflected type, so the variable must
        // really be a shared_ptr<Object>; the address of go would point to a different pointer
        // type.
        const std::shared_ptr<Object> asObject = go;
        const std::string text =
            TextSerializer::SerializeToString(GetReflectedType<std::shared_ptr<Object>>(), &asObject, &context);
        INFO(text);
        // One entry, own as $1, followed directly by the children key. The absence of Probe$2
        // shows that inheritedB is not written as a separate object either.
        CHECK(text.find("components:\n    - $1\n  children") != std::string::npos);
        CHECK(text.find("Probe$2") == std::string::npos);
        // This form writes inherited entries too, so $1 and $2 are the two components left after
        // the removal.
        const std::string merged = Object::SerializeToString(go);
        CHECK(merged.find("components:\n    - $1\n    - $2\n  children") != std::string::npos);
        scene->Term();
    }
}

TEST_CASE("GameObject re-parenting", "[scene]")
{
    RegistryScope registry;
    Events().clear();

    SECTION("refuses to make an object its own ancestor")
    {
        auto root = MakeObject("root");
        auto child = MakeObject("child", root);
        auto grandchild = MakeObject("grandchild", child);
        // Covers the object itself, a direct child and a deeper descendant; the last is found only
        // by following the whole parent chain.
        for (const auto& target : {root, child, grandchild})
        {
            // Made inside the loop so that each attempt is counted alone.
            qxtest::LogCapture log;
            root->SetParent(target);
            CHECK(log.Count(LogLevel::Error, "cannot become a child") == 1);
            CHECK(root->GetParent() == nullptr);
        }
        // A refusal must leave the existing links whole, not detach the object first and then give
        // up.
        CHECK(child->GetParent() == root);
        CHECK(root->GetDirectChildren().size() == 1);
    }
    SECTION("across scenes: leaves the old scene, links, then joins the new one")
    {
        auto sceneA = MakeScene();
        auto sceneB = MakeScene();
        auto oldParent = MakeObject("oldParent");
        auto mover = MakeObject("mover", oldParent);
        auto moverChild = MakeObject("moverChild", mover);
        // The probe sits one level below the object being moved, so its counts show that the whole
        // subtree changes scene.
        auto probe = AddProbe(moverChild, "moverChild");
        auto newParent = MakeObject("newParent");
        sceneA->AddGameObject(oldParent);
        sceneB->AddGameObject(newParent);
        REQUIRE(probe->enables == 1);

        mover->SetParent(newParent);
        CHECK(mover->GetParent() == newParent);
        CHECK(newParent->GetDirectChildren() == std::vector<std::shared_ptr<GameObject>>{mover});
        CHECK(oldParent->GetDirectChildren().empty());
        CHECK(mover->GetScene() == sceneB);
        CHECK(moverChild->GetScene() == sceneB);
        // mover and moverChild go together: the first scene falls from 3 objects to 1 and the
        // second grows from 1 to 3.
        CHECK(sceneA->GetAllGameObjects().size() == 1);
        CHECK(sceneB->GetAllGameObjects().size() == 3);
        // The probe is disabled once in the old scene and enabled again in the new one; it is not
        // carried over while enabled, so anything tied to the old scene can be let go in
        // OnDisable.
        CHECK(probe->enables == 2);
        CHECK(probe->disables == 1);
        CHECK(probe->IsEnabled());
        sceneA->Term();
        sceneB->Term();
    }
    SECTION("a detached object given a parent in a scene joins it; null only detaches")
    {
        auto scene = MakeScene();
        auto parent = MakeObject("parent");
        scene->AddGameObject(parent);
        auto joiner = MakeObject("joiner");
        auto probe = AddProbe(joiner, "joiner");
        // The link alone is enough: no AddGameObject call is needed when the new parent is in a
        // scene.
        joiner->SetParent(parent);
        CHECK(joiner->GetScene() == scene);
        CHECK(probe->IsEnabled());
        // Losing the parent is not leaving the scene. Code that wants the object gone has to
        // remove it from the scene itself.
        joiner->SetParent(nullptr);
        CHECK(joiner->GetParent() == nullptr);
        CHECK(parent->GetDirectChildren().empty());
        CHECK(joiner->GetScene() == scene); // still in the scene, now as a root
        scene->Term();
    }
}

TEST_CASE("GameObject hierarchical activation", "[scene]")
{
    RegistryScope registry;
    Events().clear();
    auto scene = MakeScene();
    auto root = MakeObject("root");
    auto child = MakeObject("child", root);
    auto grandchild = MakeObject("grandchild", child);
    auto rootProbe = AddProbe(root, "root");
    auto childProbe = AddProbe(child, "child");
    auto grandProbe = AddProbe(grandchild, "grand");
    scene->AddGameObject(root);

    root->SetActive(false);
    CHECK_FALSE(child->IsActiveInHierarchy());
    // Two states are kept apart: the object's own flag, which a parent does not touch, and the
    // effective state, which needs every ancestor active as well.
    CHECK(child->IsActiveSelf());
    CHECK_FALSE(grandProbe->IsEnabled());
    // The child is inactive through its root already, so this changes only its own flag. That flag
    // then keeps child and grandchild down when the root comes back.
    child->SetActive(false);
    root->SetActive(true);
    CHECK(root->IsActiveInHierarchy());
    CHECK_FALSE(child->IsActiveInHierarchy());
    CHECK_FALSE(grandchild->IsActiveInHierarchy());
    CHECK(rootProbe->IsEnabled());
    CHECK_FALSE(grandProbe->IsEnabled());
    child->SetActive(true);
    CHECK(grandProbe->IsEnabled());
    // Enabled on joining the scene, disabled with the root, enabled again with the child: two and
    // one. Switching off the already inactive child added no second OnDisable.
    CHECK(grandProbe->enables == 2);
    CHECK(grandProbe->disables == 1);

    SECTION("deactivation runs components in reverse list order")
    {
        // Added last, so it must be disabled first. The prefix "root" matches both probes of this
        // object and leaves out the events of the child and the grandchild.
        auto second = AddProbe(root, "rootSecond");
        Events().clear();
        root->SetActive(false);
        CHECK(EventsWith("root") == std::vector<std::string>{"rootSecond.OnDisable", "root.OnDisable"});
    }
    SECTION("callbacks may re-parent or remove children while the children are visited")
    {
        auto other = MakeObject("other");
        scene->AddGameObject(other);
        // The hooks are stored in probes that these objects and the scene hold, so owning pointers
        // in them could close a cycle.
        std::weak_ptr<GameObject> weakGrand = grandchild;
        std::weak_ptr<GameObject> weakOther = other;
        std::weak_ptr<Scene> weakScene = scene;
        // Takes the grandchild out of the child's list while the deactivation started at the root
        // is going through that subtree, so the walk must not depend on the list staying
        // unchanged.
        childProbe->onDisable = [&](Probe&) { weakGrand.lock()->SetParent(weakOther.lock()); };
        rootProbe->onEnable = [&](Probe&) { weakScene.lock()->RemoveGameObject(weakOther.lock()); };
        root->SetActive(false);
        CHECK(grandchild->GetParent() == other);
        root->SetActive(true);
        CHECK_FALSE(other->GetScene());
        CHECK(childProbe->IsEnabled());
        // Of root, child, grandchild and other, the last two are gone: the grandchild had moved
        // under other and left the scene with it.
        CHECK(scene->GetAllGameObjects().size() == 2);
        // They capture the section's local pointers by reference. Term runs after those are out of
        // scope and disables the child's probe, which would call the hook.
        childProbe->onDisable = nullptr; // the hooks name this section's objects
        rootProbe->onEnable = nullptr;
    }
    SECTION("outside a scene SetActive only changes the own flag")
    {
        auto detached = MakeObject("detached");
        detached->SetActive(false);
        CHECK_FALSE(detached->IsActiveSelf());
        // Without a scene the own flag still decides the effective state of an object that has no
        // parent.
        CHECK_FALSE(detached->IsActiveInHierarchy());
    }
    scene->Term();
}

TEST_CASE("GameObject static state follows the parent where asked", "[scene]")
{
    auto root = MakeObject("root");
    auto inheriting = MakeObject("inheriting", root);
    auto inheritingChild = MakeObject("inheritingChild", inheriting);
    auto independent = MakeObject("independent", root);
    // Both links of the chain must ask to inherit: the state reaches inheritingChild through
    // inheriting. The independent object has not asked and stays as it is.
    inheriting->SetInheritStaticFromParent(true);
    inheritingChild->SetInheritStaticFromParent(true);
    root->SetStatic(true);
    CHECK(root->IsStatic());
    CHECK(inheriting->IsStatic());
    CHECK(inheritingChild->IsStatic());
    CHECK_FALSE(independent->IsStatic());
    root->SetStatic(false);
    CHECK_FALSE(inheritingChild->IsStatic());
    // The state travels only downwards: a static child does not make its parent static.
    independent->SetStatic(true);
    CHECK(independent->IsStatic());
    CHECK_FALSE(root->IsStatic());
}

TEST_CASE("GameObject text and binary forms keep the subtree", "[scene]")
{
    RegistryScope registry;
    auto root = MakeObject("root");
    root->SetLayer(GameObject::Layer::Enum(12));
    root->SetFlag(GameObject::Flags::IsStaticSelf, true);
    auto transform = root->AddComponent<Transform>();
    transform->SetPosition(qx::Vector3(1.0f, 2.0f, 3.0f));
    auto child = MakeObject("child", root);
    child->SetActive(false);
    AddProbe(child, "probe");

    const std::string text = Object::SerializeToString(root);
    const size_t components = text.find("components:"), children = text.find("children:"), tag = text.find("tag:"),
                 flags = text.find("flags:"), layer = text.find("layer: 12");
    // find returns npos, the largest size_t, for a missing key, so this chain also proves that the
    // keys exist: a missing one could not be less than the next. Only layer, the last, needs its
    // own check against npos.
    CHECK(components < children);
    CHECK(children < tag);
    CHECK(tag < flags);
    CHECK(flags < layer);
    CHECK(layer != std::string::npos);
    CHECK(text.find("IsActiveSelf|IsStaticSelf") != std::string::npos);

    // Shared by both sections, so the text and the binary form are held to the same result. The
    // values differ from those of a new object, such as layer 12 and the inactive child, to show
    // that they were really read.
    auto check = [&](const std::shared_ptr<GameObject>& copy) {
        REQUIRE(copy);
        CHECK(copy != root);
        CHECK(copy->tag == "root");
        CHECK(copy->GetLayer() == 12);
        CHECK(copy->HasFlag(GameObject::Flags::IsStaticSelf));
        REQUIRE(copy->transform());
        CHECK(copy->transform()->GetPosition() == qx::Vector3(1.0f, 2.0f, 3.0f));
        // The links from component to object and from child to parent must lead to the copies; a
        // link to the source would pass a check for null alone.
        CHECK(copy->transform()->gameObject() == copy);
        REQUIRE(copy->GetDirectChildren().size() == 1);
        const auto& copiedChild = copy->GetDirectChildren()[0];
        CHECK(copiedChild->GetParent() == copy);
        CHECK_FALSE(copiedChild->IsActiveSelf());
        REQUIRE(copiedChild->GetComponent<Probe>());
        CHECK(copiedChild->GetComponent<Probe>()->gameObject() == copiedChild);
    };
    SECTION("text")
    {
        // Instantiate from text returns the base class, so the cast gives null for any other type,
        // which the REQUIRE inside check reports.
        check(std::dynamic_pointer_cast<GameObject>(Object::Instantiate(std::string_view(text))));
    }
    SECTION("binary (the deep copy)")
    {
        const std::shared_ptr<GameObject> copy = Object::Instantiate(root);
        check(copy);
        // The source has no prefab part, so the copy must own all its components; otherwise they
        // would be left out when it is written.
        CHECK(copy->inheritedComponentsCount == 0);
    }
}

TEST_CASE("GameObject read with an unresolved component drops it with a warning", "[scene]")
{
    RegistryScope registry;
    qxtest::LogCapture log;
    // Nothing in the text defines $7. It stands between two valid entries to show that reading
    // goes on after it: $1 and $2 are kept, and no null remains in the list.
    const std::string text = "GameObject$0:\n"
                             "  components: [$1, $7, $2]\n"
                             "  tag: broken\n"
                             "Probe$1: {}\n"
                             "Probe$2: {}\n";
    const auto go = std::dynamic_pointer_cast<GameObject>(Object::Instantiate(std::string_view(text)));
    REQUIRE(go);
    CHECK(go->GetComponents().size() == 2);
    CHECK(log.Count(LogLevel::Warning, "nullptr component in '") == 1);
    for (const auto& component : go->GetComponents())
        CHECK(component->gameObject() == go);
}

TEST_CASE("GameObject finds a light by its base class, and lights keep their scene's lists", "[scene]")
{
    RegistryScope registry;
    auto scene = MakeScene();
    auto go = MakeObject("lamp");
    auto transform = go->AddComponent<Transform>();
    go->AddComponent<MeshRenderer>();
    auto point = go->AddComponent<PointLight>();
    auto sun = MakeObject("sun");
    auto dir = sun->AddComponent<DirLight>();
    // The search by Light passes over the Transform and the MeshRenderer and matches the derived
    // PointLight, while the search by Component stops at the first entry.
    CHECK(go->GetComponent(Light::TypeOf()) == point);
    CHECK(go->GetComponent(Component::TypeOf()) == transform);
    scene->AddGameObject(go);
    scene->AddGameObject(sun);
    // The scene's lists hold raw pointers and own nothing, so a light must be taken out when it is
    // disabled, or the list would outlive what it points to.
    CHECK(scene->pointLights == std::vector<PointLight*>{point.get()});
    CHECK(scene->dirLights == std::vector<DirLight*>{dir.get()});
    CHECK(scene->spotLights.empty());
    go->SetActive(false);
    CHECK(scene->pointLights.empty());
    scene->Term();
    // The sun was never deactivated by hand; Term has to take its light out of the list.
    CHECK(scene->dirLights.empty());
}

TEST_CASE("GameObject read listing itself or an ancestor as a child refuses that child", "[scene]")
{
    RegistryScope registry;
    qxtest::LogCapture log;
    // Set in each section and tested after it, when the section's own pointers are gone. Children
    // are held by shared pointers, so a loop that got through would keep the objects alive and
    // this would not expire.
    std::weak_ptr<GameObject> watched;
    SECTION("text")
    {
        const std::string text = "GameObject$0:\n"
                                 "  children: [$0, $1]\n"
                                 "  tag: root\n"
                                 "GameObject$1:\n"
                                 "  children: [$0, $2]\n"
                                 "  tag: child\n"
                                 "GameObject$2:\n"
                                 "  children: [$1]\n"
                                 "  tag: grandchild\n";
        const auto root = std::dynamic_pointer_cast<GameObject>(Object::Instantiate(std::string_view(text)));
        REQUIRE(root);
        watched = root;
        REQUIRE(root->GetDirectChildren().size() == 1);
        const auto child = root->GetDirectChildren()[0];
        CHECK(child->tag == "child");
        CHECK(child->GetParent() == root);
        REQUIRE(child->GetDirectChildren().size() == 1);
        const auto grandchild = child->GetDirectChildren()[0];
        CHECK(grandchild->GetParent() == child);
        CHECK(grandchild->GetDirectChildren().empty());
        // One for each bad entry: $0 lists itself, $1 lists its parent $0, and $2 lists its parent
        // $1. The valid entries beside them are still linked.
        CHECK(log.Count(LogLevel::Error, "itself or one of its ancestors") == 3);
    }
    SECTION("text: a child two objects list belongs to the first, so no loop passes through it")
    {
        // second would take shared from first, and shared's list would then close a loop
        // with first that the parent links do not show.
        const std::string text = "GameObject$0:\n"
                                 "  children: [$1]\n"
                                 "  tag: first\n"
                                 "GameObject$3:\n"
                                 "  children: [$1]\n"
                                 "  tag: second\n"
                                 "GameObject$1:\n"
                                 "  children: [$0]\n"
                                 "  tag: shared\n";
        const auto root = std::dynamic_pointer_cast<GameObject>(Object::Instantiate(std::string_view(text)));
        REQUIRE(root);
        watched = root;
        REQUIRE(root->GetDirectChildren().size() == 1);
        const auto shared = root->GetDirectChildren()[0];
        CHECK(shared->tag == "shared");
        CHECK(shared->GetParent() == root);
        CHECK(shared->GetDirectChildren().empty());
        // Messages about ancestors contain the wider phrase too, so they are subtracted: 2
        // refusals minus 1 about an ancestor leaves the one for second, which came too late to
        // claim shared.
        CHECK(log.Count(LogLevel::Error, "as a child: refused") - log.Count(LogLevel::Error, "itself or one of its ancestors") == 1);
        CHECK(log.Count(LogLevel::Error, "itself or one of its ancestors") == 1);
    }
    SECTION("text: ancestors far up a deep chain are found as near ones are")
    {
        // $0 .. $40 each the parent of the next; the deepest lists the root, an object 37
        // levels up and a new object.
        std::string text;
        // Writes $0 to $39, each listing the next number, so $39 names $40, which is added after
        // the loop with its three entries.
        for (int i = 0; i < 40; ++i)
            text += "GameObject$" + std::to_string(i) + ":\n  children: [$" + std::to_string(i + 1) + "]\n";
        text += "GameObject$40:\n  children: [$0, $3, $41]\n  tag: deepest\n";
        text += "GameObject$41:\n  tag: leaf\n";
        const auto root = std::dynamic_pointer_cast<GameObject>(Object::Instantiate(std::string_view(text)));
        REQUIRE(root);
        watched = root;
        std::shared_ptr<GameObject> deepest = root;
        // Forty steps lead from $0 to $40. A level that does not have exactly one child yields
        // null, which ends the walk and fails the REQUIRE below.
        for (int i = 0; i < 40 && deepest; ++i)
            deepest = deepest->GetDirectChildren().size() == 1 ? deepest->GetDirectChildren()[0] : nullptr;
        REQUIRE(deepest);
        CHECK(deepest->tag == "deepest");
        // Of the three entries only $41 is accepted; $0 and $3 account for the two errors counted
        // below.
        REQUIRE(deepest->GetDirectChildren().size() == 1);
        CHECK(deepest->GetDirectChildren()[0]->tag == "leaf");
        CHECK(log.Count(LogLevel::Error, "itself or one of its ancestors") == 2);
    }
    SECTION("binary (the deep copy)")
    {
        auto root = MakeObject("root");
        auto child = MakeObject("child", root);
        // Damaged in memory as a crafted file would be: the child lists the root.
        child->children.push_back(root);
        const std::shared_ptr<GameObject> copy = Object::Instantiate(root);
        // Root and child now own each other through shared pointers. Clearing the list breaks that
        // loop in the source, and it comes before the REQUIRE so that a failure there cannot skip
        // it.
        child->children.clear();
        REQUIRE(copy);
        watched = copy;
        REQUIRE(copy->GetDirectChildren().size() == 1);
        CHECK(copy->GetDirectChildren()[0]->GetDirectChildren().empty());
        CHECK(log.Count(LogLevel::Error, "itself or one of its ancestors") == 1);
    }
    // Nothing keeps the refused hierarchy alive.
    CHECK(watched.expired());
}
