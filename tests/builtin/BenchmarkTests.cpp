// The pieces of the built-in benchmark cases that decide what they measure: the FNV-1
// variant of the hashing benchmark, the object ranges of the scene benchmarks' runs, and
// the serialization benchmarks' object with the prepared contexts that every timed run
// reads again.
#include "scene/SceneTestSupport.h"

#include "builtin/BuiltInTests.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "serialization/BinarySerializer.h"
#include "serialization/BinarySerializerContext.h"
#include "serialization/Object.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <catch2/catch.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using qx::builtin_tests::Fnv1SignedHash;

namespace
{
// The text is a view that owns nothing. The cases below build it from string literals, which live
// as long as the program, and its length runs to the literal's first zero byte.
struct HashCase
{
    std::string_view text;
    uint64_t expected;
};

/// Checks a copy of the serialization benchmarks' object, field by field.
void CheckBenchmarkObjectCopy(const std::shared_ptr<GameObject>& copy, const std::shared_ptr<GameObject>& original)
{
    // A null copy ends the test here, because the checks below dereference it. This also catches
    // callers whose dynamic cast failed and gave null.
    REQUIRE(copy);
    CHECK(copy != original);
    CHECK(copy->tag == "some game object");
    const std::shared_ptr<Transform> transform = copy->transform();
    REQUIRE(transform);
    const qx::Vector3 position = transform->GetPosition();
    CHECK(position.x == Approx(42.1f));
    CHECK(position.y == Approx(-100.0f));
    CHECK(position.z == Approx(1.0f));
    CHECK(transform->GetLocalScale().x == Approx(2.0f));
    CHECK(transform->GetLocalScale().z == Approx(2.0f));
    const qx::Quaternion rotation = transform->GetRotation();
    const qx::Quaternion expected = original->transform()->GetRotation();
    // Approx alone allows an error relative to the expected value, which shrinks to nothing for a
    // component at 0. The margin adds an absolute allowance of 0.00001.
    CHECK(rotation.x == Approx(expected.x).margin(1e-5));
    CHECK(rotation.w == Approx(expected.w).margin(1e-5));
    CHECK(copy->GetComponent<MeshRenderer>() != nullptr);

    REQUIRE(copy->GetDirectChildren().size() == 1);
    const std::shared_ptr<GameObject>& child = copy->GetDirectChildren()[0];
    REQUIRE(child);
    // The copy must be deep: a child shared with the original would pass the tag check but not
    // this one.
    CHECK(child != original->GetDirectChildren()[0]);
    CHECK(child->tag == "child game object");
    // The parent link has to lead to the copy. A link taken over unchanged would still lead to the
    // original object.
    CHECK(child->GetParent() == copy);
    CHECK(child->transform());
}
} // namespace

// FNV-1 multiplies first and then xors the byte in. For one-byte texts the product is
// 0xaf63bd4c8601b7df: "a" (0x61) turns the last byte 0xdf into 0xbe. Byte 0x80 widened with its
// sign is 0xffffffffffffff80, so the last byte becomes 0x5f and the seven bytes above it are
// inverted: 0xaf63bd... becomes 0x509c42.... With two such bytes, as in the last case, the second
// multiplication mixes the first inversion in, and the result is no plain inversion.
TEST_CASE("The hashing benchmark's FNV-1 widens the sign of bytes 0x80 and above", "[testrunner]")
{
    // Expected values of standard FNV-1 (64 bits) for texts below 0x80, and of the signed
    // variant for texts above; computed independently of the engine.
    const std::vector<HashCase> cases = {
        {"", 0xcbf29ce484222325ull}, // the offset basis itself
        {"a", 0xaf63bd4c8601b7beull},
        {"abc", 0xd8dcca186bafadcbull},
        {"hello how are you doing / fsdfsd /d/g df/g df//g d/fg df/g /fd", 0x46222e69c0839f5full},
        {"\x80", 0x509c42b379fe485full},            // standard FNV-1: 0xaf63bd4c8601b75f
        {"caf\xc3\xa9", 0xceeaaeb38a06fef1ull},     // standard FNV-1: 0xceea3eb38a0640f1
    };
    for (const HashCase& hashCase : cases)
    {
        // The size is printed as well because texts with bytes above 0x7f may not be readable in
        // the failure message.
        INFO("text of " << hashCase.text.size() << " bytes: " << std::string(hashCase.text));
        CHECK(Fnv1SignedHash(hashCase.text) == hashCase.expected);
    }
    // Only the bytes' sign matters: a view into a longer buffer hashes its own bytes.
    const std::string buffer = "abcdef";
    // The view covers "abc" and is followed by "d" instead of a zero byte. Hashing up to a
    // terminator would give the value of "abcdef", not that of the "abc" case above.
    CHECK(Fnv1SignedHash(std::string_view(buffer).substr(0, 3)) == 0xd8dcca186bafadcbull);
}

TEST_CASE("A scene benchmark run adds or removes exactly the objects of its own range", "[testrunner]")
{
    scene_tests::RegistryScope registry;
    // Run r owns the four objects from index r * 4 on: of the 12 objects run 0 has 0 to 3, run 1
    // has 4 to 7 and run 2 has 8 to 11.
    constexpr int perRun = 4;
    constexpr int runs = 3;
    auto scene = std::make_shared<Scene>();
    scene->Init(false);
    std::vector<std::shared_ptr<GameObject>> objects;
    for (int i = 0; i < perRun * runs; ++i)
        objects.push_back(std::make_shared<GameObject>());

    // Captures by reference, so each call reads the object's scene at that moment, before or after
    // a run.
    auto inScene = [&](size_t i) { return objects[i]->GetScene() == scene; };

    // Catch2 runs the test case anew for each section, so adding and removing both start from a
    // new scene and new objects.
    SECTION("add")
    {
        // The middle run goes first because it has neighbours on both sides: a range that is off
        // by one at either end puts object 3 or 8 into the scene.
        qx::builtin_tests::AddGameObjectsOfRun(*scene, objects, 1, perRun);
        CHECK(scene->GetAllGameObjects().size() == perRun);
        for (size_t i = 0; i < objects.size(); ++i)
        {
            INFO("object " << i);
            CHECK(inScene(i) == (i >= perRun && i < 2 * perRun));
        }
        // Runs 0 and 2 follow out of order, so the range has to come from the run number and not
        // from a count of earlier calls.
        qx::builtin_tests::AddGameObjectsOfRun(*scene, objects, 0, perRun);
        qx::builtin_tests::AddGameObjectsOfRun(*scene, objects, 2, perRun);
        CHECK(scene->GetAllGameObjects().size() == objects.size());
        // A run past the prepared objects touches nothing.
        qx::builtin_tests::AddGameObjectsOfRun(*scene, objects, runs, perRun);
        // Run 3 would start at index 3 * 4 = 12, which is already the number of objects, so the
        // scene keeps its 12.
        CHECK(scene->GetAllGameObjects().size() == objects.size());
    }
    SECTION("remove")
    {
        for (const std::shared_ptr<GameObject>& object : objects)
            scene->AddGameObject(object);
        qx::builtin_tests::RemoveGameObjectsOfRun(*scene, objects, 1, perRun);
        // 12 objects less the 4 of run 1 leave 8. The loop below checks that the right ones left.
        CHECK(scene->GetAllGameObjects().size() == objects.size() - perRun);
        for (size_t i = 0; i < objects.size(); ++i)
        {
            INFO("object " << i);
            CHECK(inScene(i) == !(i >= perRun && i < 2 * perRun));
        }
        qx::builtin_tests::RemoveGameObjectsOfRun(*scene, objects, 2, perRun);
        qx::builtin_tests::RemoveGameObjectsOfRun(*scene, objects, 0, perRun);
        CHECK(scene->GetAllGameObjects().empty());
    }
    scene->Term();
}

TEST_CASE("The serialization benchmarks' object copies whole, and the prepared contexts read again every run",
          "[testrunner]")
{
    scene_tests::RegistryScope registry;
    {
        // The renderer gets the running renderer's default sphere and material.
        Render render;
        // The renderer is only constructed, without Init, so the two defaults that the benchmark
        // object picks up are put in by hand. The enclosing block then destroys the renderer
        // before the next object is made.
        render.defaultAssets = std::make_shared<DefaultRenderAssets>();
        render.defaultAssets->unitSphere = std::make_shared<Mesh>();
        render.defaultAssets->defaultMaterial = std::make_shared<Material>();
        const std::shared_ptr<GameObject> withDefaults = qx::builtin_tests::MakeSerializationBenchmarkObject();
        const std::shared_ptr<MeshRenderer> renderer = withDefaults->GetComponent<MeshRenderer>();
        REQUIRE(renderer);
        CHECK(renderer->mesh == render.defaultAssets->unitSphere);
        CHECK(renderer->material == render.defaultAssets->defaultMaterial);
    }
    const std::shared_ptr<GameObject> object = qx::builtin_tests::MakeSerializationBenchmarkObject();
    REQUIRE(object);
    REQUIRE(object->transform());
    REQUIRE(object->GetDirectChildren().size() == 1);
    // Without a renderer the renderer has neither.
    REQUIRE(object->GetComponent<MeshRenderer>());
    CHECK(object->GetComponent<MeshRenderer>()->mesh == nullptr);

    SECTION("Instantiate")
    {
        CheckBenchmarkObjectCopy(Object::Instantiate(object), object);
    }
    SECTION("binary context, rewound and read twice")
    {
        BinarySerializerContext context;
        // The object is written once, outside the loop, so both runs read the same prepared data.
        Object::SerializeToContext(object, context);
        std::vector<std::shared_ptr<GameObject>> copies;
        for (int run = 0; run < 2; ++run)
        {
            // Reading moves the reader forward. Without going back to 0 the second run would start
            // where the first one ended.
            context.buffer.reader.Seek(0);
            copies.push_back(std::dynamic_pointer_cast<GameObject>(Object::Instantiate(BinarySerializer(&context, false))));
            CheckBenchmarkObjectCopy(copies.back(), object);
        }
        // Both copies are still held by the vector, so different addresses prove two objects. Had
        // the first been freed, the second could have reused its address.
        CHECK(copies[0] != copies[1]);
    }
    SECTION("text context, read twice")
    {
        TextSerializerContext context;
        Object::SerializeToContext(object, context);
        std::vector<std::shared_ptr<GameObject>> copies;
        for (int run = 0; run < 2; ++run)
        {
            // The text form needs no rewinding: each run starts again from the context's root.
            copies.push_back(std::dynamic_pointer_cast<GameObject>(Object::Instantiate(context.GetRoot())));
            CheckBenchmarkObjectCopy(copies.back(), object);
        }
        CHECK(copies[0] != copies[1]);
    }
    SECTION("a scene of such objects")
    {
        auto scene = std::make_shared<Scene>();
        for (int i = 0; i < 3; ++i)
            scene->AddGameObject(qx::builtin_tests::MakeSerializationBenchmarkObject());
        const std::shared_ptr<Scene> copy = Object::Instantiate(scene);
        REQUIRE(copy);
        // The list counts top-level objects: the three roots are in it, while their three children
        // are reached through GetDirectChildren.
        REQUIRE(copy->GetAllGameObjects().size() == 3);
        for (const std::shared_ptr<GameObject>& root : copy->GetAllGameObjects())
        {
            CHECK(root->tag == "some game object");
            CHECK(root->GetDirectChildren().size() == 1);
        }
    }
}
