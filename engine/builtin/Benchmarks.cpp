// The built-in benchmark cases: the empty main loop, adding and removing game objects,
// engine start-up, object serialization, string hashing and interning, and the octree.
// Three run inside an engine started by the harness, "benchmark/startup" starts engines as
// its timed work, and two need no engine. Set-up that is not meant to be measured happens
// outside the timed runs. With "--skip-benchmarks" every case still does its set-up, its
// engine and its checks, and times nothing (QX_BENCHMARK). Results go to the run's reporter;
// "-r jsonBenchmark" writes each benchmark's mean under its name.

#include "app/Engine.h"
#include "builtin/BuiltInTests.h"
#include "builtin/TestInEngine.h"
#include "containers/Octree.h"
#include "core/DenseHashSet.h"
#include "core/StringUtils.h"
#include "core/TinyProfiler.h"
#include "math/AABB.h"
#include "math/Quaternion.h"
#include "math/Random.h"
#include "math/Vector3.h"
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
#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::builtin_tests
{
namespace
{
constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

/// Game objects added and removed by one timed run of the scene benchmarks.
constexpr int kObjectsPerRun = 1000;
/// Objects of the scene that "Instantiate 1K Objects scene" copies, besides their children.
constexpr int kSceneObjects = 1000;

constexpr std::string_view kHashedText = "hello how are you doing / fsdfsd /d/g df/g df//g d/fg df/g /fd";
static_assert(kHashedText.size() == 62);
/// Strings interned by one "find add" run, and the slots of its set.
constexpr size_t kInternedStrings = 1000;
constexpr size_t kInternSetSlots = 65536;

constexpr size_t kOctreePoints = 1000000;
const qx::Vector3 kOctreeCenter(0.5f, 0.5f, 0.5f);
constexpr float kOctreeHalfSize = 0.5f;
const AABB kOctreeQuery(qx::Vector3(0.45f, 0.45f, 0.45f), qx::Vector3(0.55f, 0.55f, 0.55f));

struct Fnv1ViewHash
{
    size_t operator()(std::string_view text) const { return static_cast<size_t>(Fnv1SignedHash(text)); }
};

struct Xxh3ViewHash
{
    size_t operator()(std::string_view text) const { return static_cast<size_t>(XXH3_64bits(text.data(), text.size())); }
};

/// Compares by length and bytes; the empty view marks the set's free slots.
struct ViewEqual
{
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

/// One "find add" run: a fresh set, one rand()-picked string inserted per string held.
template <class Hash>
size_t FindAddStrings(const std::vector<std::string>& strings)
{
    DenseHashSet<std::string_view, Hash, ViewEqual> set(std::string_view(), kInternSetSlots);
    for (size_t i = 0; i < strings.size(); ++i)
    {
        const std::string_view text = strings[static_cast<size_t>(std::rand()) % strings.size()];
        if (!set.Contains(text))
            set.Insert(text);
    }
    return set.Size();
}

std::vector<std::shared_ptr<GameObject>> MakeGameObjects(size_t count)
{
    std::vector<std::shared_ptr<GameObject>> objects;
    objects.reserve(count);
    for (size_t i = 0; i < count; ++i)
        objects.push_back(std::make_shared<GameObject>());
    return objects;
}

/// The half-open range of the objects of one run, clamped to the list.
std::pair<size_t, size_t> RunRange(size_t objectCount, int run, int perRun)
{
    const size_t begin = std::min(objectCount, static_cast<size_t>(std::max(run, 0)) * static_cast<size_t>(std::max(perRun, 0)));
    const size_t end = std::min(objectCount, begin + static_cast<size_t>(std::max(perRun, 0)));
    return {begin, end};
}

Engine& RunningEngine()
{
    return *System<Engine>::GetInternal();
}
} // namespace

uint64_t Fnv1SignedHash(std::string_view text)
{
    uint64_t hash = kFnvOffsetBasis;
    for (const char c : text)
    {
        hash *= kFnvPrime;
        hash ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(c)));
    }
    return hash;
}

std::shared_ptr<GameObject> MakeSerializationBenchmarkObject()
{
    auto object = std::make_shared<GameObject>();
    object->tag = "some game object";
    const std::shared_ptr<Transform> transform = object->AddComponent<Transform>();
    if (transform)
    {
        transform->SetPosition(qx::Vector3(42.1f, -100.0f, 1.0f));
        // The angles as they stand: the conversion takes radians.
        transform->SetRotation(qx::Quaternion::FromEulerAngles(qx::Vector3(42.0f, 100.0f, 1.0f)));
        transform->SetScale(qx::Vector3(2.0f, 2.0f, 2.0f));
    }
    // The renderer's default sphere and material (null where the running engine has none).
    if (const std::shared_ptr<MeshRenderer> renderer = object->AddComponent<MeshRenderer>())
    {
        const Render* render = Render::Get();
        const std::shared_ptr<DefaultRenderAssets> assets = render ? render->GetDefaultAssets() : nullptr;
        renderer->mesh = assets ? assets->unitSphere : nullptr;
        renderer->material = assets ? assets->defaultMaterial : nullptr;
    }
    auto child = std::make_shared<GameObject>();
    child->tag = "child game object";
    child->SetParent(object);
    child->AddComponent<Transform>();
    return object;
}

void AddGameObjectsOfRun(Scene& scene, const std::vector<std::shared_ptr<GameObject>>& objects, int run, int perRun)
{
    const auto [begin, end] = RunRange(objects.size(), run, perRun);
    for (size_t i = begin; i < end; ++i)
        scene.AddGameObject(objects[i]);
}

void RemoveGameObjectsOfRun(Scene& scene, const std::vector<std::shared_ptr<GameObject>>& objects, int run,
                            int perRun)
{
    const auto [begin, end] = RunRange(objects.size(), run, perRun);
    for (size_t i = begin; i < end; ++i)
        scene.RemoveGameObject(objects[i]);
}
} // namespace qx::builtin_tests

using namespace qx::builtin_tests;

QX_BUILTIN_BENCHMARK(130, "benchmark/empty engine", "")
{
    TestInEngine(EngineTestArgs::None, [] {
        Engine& engine = RunningEngine();
        QX_BENCHMARK("Engine MainLoop")
        {
            engine.MainLoopTick(true);
        };
    });
}

QX_BUILTIN_BENCHMARK(140, "benchmark/scene operations", "")
{
    TestInEngine(EngineTestArgs::None, [] {
        const int objectsPerRun = kObjectsPerRun;

        QX_BENCHMARK_ADVANCED("Add1000GameObjects")(Catch::Benchmark::Chronometer meter)
        {
            auto scene = std::make_shared<Scene>();
            scene->Init(false);
            const std::vector<std::shared_ptr<GameObject>> objects =
                MakeGameObjects(static_cast<size_t>(objectsPerRun) * static_cast<size_t>(meter.runs()));
            meter.measure([&](int run) { AddGameObjectsOfRun(*scene, objects, run, objectsPerRun); });
            scene->Term();
        };

        QX_BENCHMARK_ADVANCED("Remove1000GameObjects")(Catch::Benchmark::Chronometer meter)
        {
            auto scene = std::make_shared<Scene>();
            scene->Init(false);
            const size_t count = static_cast<size_t>(objectsPerRun) * static_cast<size_t>(meter.runs());
            std::vector<std::shared_ptr<GameObject>> objects;
            objects.reserve(count);
            for (size_t i = 0; i < count; ++i)
            {
                objects.push_back(std::make_shared<GameObject>());
                scene->AddGameObject(objects.back());
            }
            meter.measure([&](int run) { RemoveGameObjectsOfRun(*scene, objects, run, objectsPerRun); });
            scene->Term();
        };
    });
}

QX_BUILTIN_BENCHMARK(150, "benchmark/startup", "")
{
    QX_BENCHMARK("Headless")
    {
        TestInEngine(EngineTestArgs::None);
    };
    QX_BENCHMARK("Headless no assets")
    {
        TestInEngine(EngineTestArgs::NoConfig | EngineTestArgs::NoSettings, [] { RunningEngine().Quit(); });
    };
}

QX_BUILTIN_BENCHMARK(160, "benchmark/serialization", "")
{
    // The engine's own assets are mounted so that the renderer's default sphere and material
    // exist: without a mounted folder the default render assets are empty and the object's
    // mesh renderer would be written with two null references.
    TestInEngine(EngineTestArgs::WithEngineAssets, [] {
        const std::shared_ptr<GameObject> object = MakeSerializationBenchmarkObject();
        const std::shared_ptr<MeshRenderer> renderer = object->GetComponent<MeshRenderer>();
        REQUIRE(renderer);
        REQUIRE(renderer->mesh);
        REQUIRE(renderer->material);

        auto scene = std::make_shared<Scene>();
        for (int i = 0; i < kSceneObjects; ++i)
            scene->AddGameObject(MakeSerializationBenchmarkObject());

        QX_BENCHMARK("Instantiate")
        {
            return Object::Instantiate(object);
        };
        QX_BENCHMARK("Serialize To Binary")
        {
            BinarySerializerContext context;
            Object::SerializeToContext(object, context);
            return context.buffer.TotalSize();
        };

        BinarySerializerContext binaryContext;
        Object::SerializeToContext(object, binaryContext);
        QX_BENCHMARK("Deserialize From Binary")
        {
            binaryContext.buffer.reader.Seek(0);
            return Object::Instantiate(BinarySerializer(&binaryContext, false));
        };
        QX_BENCHMARK("Serialize To Text")
        {
            TextSerializerContext context;
            Object::SerializeToContext(object, context);
            return context.yamlTree;
        };

        TextSerializerContext textContext;
        Object::SerializeToContext(object, textContext);
        QX_BENCHMARK("Deserialize From Text")
        {
            return Object::Instantiate(textContext.GetRoot());
        };
        QX_BENCHMARK("Instantiate 1K Objects scene")
        {
            return Object::Instantiate(scene);
        };
    });
}

QX_BUILTIN_BENCHMARK(170, "benchmark/functions", "")
{
    TinyProfilerPause();
    const std::string_view text = kHashedText;
    std::vector<std::string> strings;
    strings.reserve(kInternedStrings);
    for (size_t i = 0; i < kInternedStrings; ++i)
    {
        // Drawn one by one: the order of a call's arguments is not fixed.
        const unsigned a = static_cast<unsigned>(std::rand());
        const unsigned b = static_cast<unsigned>(std::rand());
        const unsigned c = static_cast<unsigned>(std::rand());
        strings.push_back(FormatString("hello how are you doing/%u/%u/%u", a, b, c));
    }

    QX_BENCHMARK("string_view hash 1")
    {
        return Fnv1SignedHash(text);
    };
    QX_BENCHMARK("string_view hash 2")
    {
        return XXH3_64bits(text.data(), text.size());
    };
    QX_BENCHMARK("find add 1")
    {
        return FindAddStrings<Fnv1ViewHash>(strings);
    };
    QX_BENCHMARK("find add 2")
    {
        return FindAddStrings<Xxh3ViewHash>(strings);
    };
}

QX_BUILTIN_BENCHMARK(180, "benchmark/octree", "")
{
    std::vector<qx::Vector3> points;
    points.reserve(kOctreePoints);
    for (size_t i = 0; i < kOctreePoints; ++i)
    {
        // x, then y, then z: drawn one by one.
        const float x = Random::Range(0.0f, 1.0f);
        const float y = Random::Range(0.0f, 1.0f);
        const float z = Random::Range(0.0f, 1.0f);
        points.emplace_back(x, y, z);
    }
    const AABB query = kOctreeQuery;
    Octree<bool, qx::Vector3> octree(kOctreeCenter, kOctreeHalfSize);
    for (const qx::Vector3& point : points)
        octree.Insert(true, point);

    size_t countForTest = 0;
    octree.IterateIntersection(query, [&](const bool&) { ++countForTest; });
    const size_t countBruteforce =
        static_cast<size_t>(std::count_if(points.begin(), points.end(), [&](const qx::Vector3& p) { return query.Contains(p); }));
    REQUIRE(countBruteforce == countForTest);

    QX_BENCHMARK("tree insert")
    {
        Octree<bool, qx::Vector3> tree(kOctreeCenter, kOctreeHalfSize);
        for (const qx::Vector3& point : points)
            tree.Insert(true, point);
        return tree.nodes.size();
    };
    QX_BENCHMARK("vector insert")
    {
        std::vector<qx::Vector3> copy;
        for (const qx::Vector3& point : points)
            copy.push_back(point);
        return copy.size();
    };
    QX_BENCHMARK("tree query")
    {
        size_t counter = 0;
        octree.IterateIntersection(query, [&](const bool&) { ++counter; });
        return counter;
    };
    QX_BENCHMARK("vector query")
    {
        size_t counter = 0;
        for (const qx::Vector3& point : points)
            counter += query.Contains(point) ? 1 : 0;
        return counter;
    };
}
