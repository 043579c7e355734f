// The built-in cases of the object forms: fixture objects read from a YAML test asset and
// compared field by field (references inside the file, an owned child object, an object
// built on a parent), a scene of game objects that inherit components and children from one
// another, and copies through Object::Instantiate.

#include "assets/Resources.h"
#include "builtin/BuiltInTests.h"
#include "builtin/TempTests.h"
#include "builtin/TestInEngine.h"
#include "core/Logging.h"
#include "core/System.h"
#include "lighting/Light.h"
#include "math/Color.h"
#include "math/Vector3.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Transform.h"

#include <catch2/catch.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
template <class T>
std::shared_ptr<T> LoadResource(std::string_view path)
{
    // Without a resources system the result is null, which the callers below turn into a failed
    // requirement.
    Resources* resources = System<Resources>::GetInternal();
    return resources ? resources->Load<T>(path) : nullptr;
}

/// The object tagged goTag in the current scene or, with a parentTag, the first direct child
/// of the object tagged parentTag whose tag is goTag.
std::shared_ptr<GameObject> FindTestObject(const std::string& goTag, const std::string& parentTag)
{
    const std::shared_ptr<Scene> scene = SceneManager::Get()->GetCurrentScene();
    if (!scene)
        return nullptr;
    // An empty parentTag searches the whole scene. Tags such as "p3" occur under several parents,
    // so those objects need the parent's tag to be told apart.
    if (parentTag.empty())
        return scene->FindGameObjectByTag(goTag);
    const std::shared_ptr<GameObject> parent = scene->FindGameObjectByTag(parentTag);
    // A missing parent fails the case here; a missing child returns null and fails at the caller's
    // own requirement.
    REQUIRE(parent);
    for (const std::shared_ptr<GameObject>& child : parent->GetDirectChildren())
        if (child && child->tag == goTag)
            return child;
    return nullptr;
}

/// The checks of one object of "inheritance.asset": its components (a transform first when
/// it has one, then its point lights with their intensity, radius and colour, one list entry
/// per light in component order), its position and its number of children.
void TestGO(const std::string& goTag, const std::string& parentTag, bool hasTrasform, int32_t lightsCount,
            int32_t childrentCount, const std::vector<float>& intencities, const std::vector<float>& radiuses,
            const std::vector<Color>& colors, const qx::Vector3& pos)
{
    // Catch2 attaches this message to failures until the function returns, so a failed check names
    // the object it was looking at.
    INFO("game object '" << goTag << "' under '" << parentTag << "'");
    const std::shared_ptr<GameObject> go = FindTestObject(goTag, parentTag);
    REQUIRE(go);
    // The count is exact, so an extra component fails too: a transform and one light need 2, no
    // transform and four lights need 4. It also keeps the index in the light loop within the
    // component list.
    const size_t numComponents = static_cast<size_t>(hasTrasform ? lightsCount + 1 : lightsCount);
    REQUIRE(go->GetComponents().size() == numComponents);
    REQUIRE(hasTrasform == bool(go->transform()));
    // pos is read only for objects with a transform; for the others any value may be passed.
    if (hasTrasform)
        REQUIRE(go->transform()->GetPosition() == pos);
    const size_t firstLight = hasTrasform ? 1 : 0;
    for (int32_t i = 0; i < lightsCount; ++i)
    {
        const std::shared_ptr<Component>& component = go->GetComponents()[firstLight + static_cast<size_t>(i)];
        // static_pointer_cast checks nothing at run time, so the reflected type is tested first. A
        // null component or one of another type leaves light null and fails the requirement below.
        const bool isPointLight =
            component && ReflectedTypeBase::IsAssignable(PointLight::TypeOf(), component->GetType());
        const std::shared_ptr<PointLight> light = isPointLight ? std::static_pointer_cast<PointLight>(component) : nullptr;
        REQUIRE(light);
        // The lists must hold at least lightsCount entries, as they are indexed without a check.
        // Intensity and radius are compared exactly, so the expected literals must give the very
        // same floats as the loaded values.
        REQUIRE(light->intensity == intencities[static_cast<size_t>(i)]);
        REQUIRE(light->radius == radiuses[static_cast<size_t>(i)]);
        // Colours are compared in their packed integer form, so a difference lost in that packing
        // does not count.
        REQUIRE(light->color.ToIntRGBA() == colors[static_cast<size_t>(i)].ToIntRGBA());
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
    REQUIRE(childrentCount == go->GetDirectChildren().size());
#pragma GCC diagnostic pop
}
} // namespace

QX_BUILTIN_TEST(70, "test/Deserialization", "")
{
    TestInEngine(EngineTestArgs::WithAssets, [] {
        // Declared first so that it is destroyed last, after the shared pointers below and also
        // when a requirement throws. It must stay inside this function, since its destructor needs
        // the running engine's resources.
        const SelfReferenceBreaker breakCyclesAtEnd;
        const std::shared_ptr<TestObject> object = LoadResource<TestObject>("test_object.asset");
        REQUIRE(object != nullptr);
        REQUIRE(object->intField == 42);
        REQUIRE(object->intField2 == 40);

        // Each structure is compared both ways: it must equal its own expected value and differ
        // from the other. The filled value loads its referenced objects by path and pointers
        // compare by identity, so equality also needs both loads to give the same instances.
        object->childStructField.RequireCompare(true, TestClassWithAllFields(true));
        object->childStructField.RequireCompare(false, TestClassWithAllFields());
        object->defaultedStructField.RequireCompare(true, TestClassWithAllFields());
        object->defaultedStructField.RequireCompare(false, TestClassWithAllFields(true));
        // CompareFields leaves genericObjectPtrField2 out, so it is checked here: two references
        // to one object must resolve to the same instance.
        REQUIRE(object->childStructField.genericObjectPtrField2 == object->childStructField.genericObjectPtrField);

        const std::shared_ptr<TestObject> objectParented = LoadResource<TestObject>("test_object.asset$TestObjectParented");
        REQUIRE(objectParented != nullptr);
        REQUIRE(objectParented != object);
        // intField agrees with the first object's 42, while intField2 has its own value, 43
        // instead of 40.
        REQUIRE(objectParented->intField == 42);
        REQUIRE(objectParented->intField2 == 43);
        REQUIRE(objectParented->childStructField.typedObjectPtrField != nullptr);
        // The parented object must have a child of its own instead of sharing the first object's.
        // Its typed reference has to lead to that new child, and the child's own reference back to
        // the child itself, not to the child it was modelled on.
        REQUIRE(objectParented->childStructField.typedObjectPtrField != object->childStructField.typedObjectPtrField);
        REQUIRE(objectParented->childObject != object->childObject);
        REQUIRE(objectParented->childObject == objectParented->childStructField.typedObjectPtrField);
        REQUIRE(objectParented->childStructField.typedObjectPtrField->childStructField.typedObjectPtrField ==
                objectParented->childStructField.typedObjectPtrField);
        REQUIRE(objectParented->childStructField.genericObjectPtrField2 != object->childStructField.genericObjectPtrField2);
        // Null here although the same field of the first object is set, so a null must be able to
        // replace a value.
        REQUIRE(objectParented->childStructField.genericObjectPtrField2 == nullptr);

        // Starts from the filled values and changes only what should differ. Elements 1 and 2 of
        // the array were filled with TestObject3 and are pointed at the object's own child, while
        // element 0 stays null. The child is taken from the object under test, so its identity
        // rests on the requirements above.
        TestClassWithAllFields expected(true);
        expected.intField = 481516;
        expected.typedObjectPtrField = objectParented->childStructField.typedObjectPtrField;
        expected.typedObjectPtrVectorField[1] = expected.typedObjectPtrField;
        expected.typedObjectPtrVectorField[2] = expected.typedObjectPtrField;
        objectParented->childStructField.RequireCompare(true, expected);

        const std::shared_ptr<TestObject> objectDefaulted = LoadResource<TestObject>("test_object.asset$TestObjectDefaulted");
        REQUIRE(objectDefaulted != nullptr);
        objectDefaulted->childStructField.RequireCompare(true, TestClassWithAllFields());
    });
}

QX_BUILTIN_TEST(210, "test/game object inheritance", "[headless]")
{
    // The scene is requested in a callback of its own, and the checks in the last callback read it
    // as the current scene.
    TestInEngine(
        EngineTestArgs::WithAssets, [] {}, [] { SceneManager::Get()->LoadScene(LoadSceneParams("inheritance.asset")); },
        [] {
            const std::shared_ptr<Scene> scene = SceneManager::Get()->GetCurrentScene();
            REQUIRE(scene);
            LOG("Scene name is '%s'", SceneManager::Get()->GetCurrentScenePath().c_str());
            REQUIRE(SceneManager::Get()->GetCurrentScenePath() == "inheritance.asset");

            // Passed for objects without a transform, where TestGO does not look at the position.
            const qx::Vector3 unchecked(0.0f, 0.0f, 0.0f);
            const Color white = Colors::white;
            const Color pink = Color::FromIntRGBA(0xFFA2A2FF);
            TestGO("TestGameObject", "", true, 1, 0, {1.0f}, {9.88769f}, {white}, qx::Vector3(0.0f, 2.0f, 1.0f));
            TestGO("p1", "", false, 2, 1, {1.0f, 1.0f}, {1.0f, 2.0f}, {white, pink}, unchecked);
            // Compared with "p1", the second radius is 2.2 instead of 2.0 and two lights are
            // added. "p5" in turn matches "p2" except for the third radius, 3.3 instead of 3.0,
            // and the colour of the fourth light.
            TestGO("p2", "", false, 4, 2, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 2.2f, 3.0f, 4.0f}, {white, pink, white, white}, unchecked);
            TestGO("p5", "", false, 4, 2, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 2.2f, 3.3f, 4.0f},
                   {white, pink, white, Color::FromIntRGBA(0x871E1EFF)}, unchecked);
            // The same tag under three parents: the lights agree except under "p5", where the
            // second one has another colour. A change made for one parent must not show under the
            // others.
            TestGO("p3", "p1", false, 2, 0, {1.0f, 2.55256f}, {5.0f, 10.6951f}, {white, white}, unchecked);
            TestGO("p3", "p2", false, 2, 0, {1.0f, 2.55256f}, {5.0f, 10.6951f}, {white, white}, unchecked);
            TestGO("p3", "p5", false, 2, 0, {1.0f, 2.55256f}, {5.0f, 10.6951f}, {white, Color::FromIntRGBA(0xE64C4CFF)}, unchecked);
            // An object without components or children; the empty lists are fine because the light
            // loop does not run.
            TestGO("p4", "p2", false, 0, 0, {}, {}, {}, unchecked);
            TestGO("p4", "p5", false, 0, 0, {}, {}, {}, unchecked);
        });
}

QX_BUILTIN_TEST(230, "test/Instantiate", "[headless]")
{
    TestInEngine(EngineTestArgs::None, [] {
        const auto originalObject = std::make_shared<TestObject>();
        const std::shared_ptr<TestObject> copiedObject = Object::Instantiate(originalObject);
        REQUIRE(copiedObject->intField == originalObject->intField);
        // intField starts at 0 in any new TestObject, so the first comparison would also hold for
        // a fresh object. Copying again after the change to 666 shows that the value is carried
        // over and that the copy reflects the original's present state.
        originalObject->intField = 666;
        const std::shared_ptr<TestObject> copiedObject2 = Object::Instantiate(originalObject);
        REQUIRE(copiedObject2->intField == originalObject->intField);
    });
}
