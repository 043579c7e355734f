// The weighted spawner: the choice made from one draw of the engine's generator (inverted here
// to reach chosen draws), no draw at all without weight, the share of a half-weighted entry, and
// copies that are new objects in the scene, placed at the position, independent of the prefab.

#include "GameTestSupport.h"

#include "RandomObjectSpawner.h"

#include "math/Random.h"
#include "scene/Transform.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace game_tests;

namespace
{
/// The inverse of x * odd modulo 2^64.
constexpr uint64_t InverseOf(uint64_t odd)
{
    // Any odd number times itself is 1 modulo 8, as 3 * 3 = 9 and 5 * 5 = 25, so the argument
    // serves as its own first guess. An even argument has no inverse modulo 2^64, and the result
    // would be meaningless.
    uint64_t inverse = odd; // right to 3 bits; each step doubles the correct bits
    // The correct bits grow from 3 to 6, 12, 24, 48 and 96, so the fifth round is the first to
    // cover all 64. The products wrap modulo 2^64, which is the arithmetic wanted here.
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}

/// The inverse of z ^ (z >> shift).
constexpr uint64_t UnXorShift(uint64_t y, int shift)
{
    // The top shift bits of y are already those of z, since the shifted term is zero there. Each
    // pass uses the known bits to settle the next shift bits below them: with shift 31, 31 bits
    // are right at first, then 62, then all 64. The shift must be positive or the loop would not
    // end.
    uint64_t z = y;
    for (int bits = shift; bits < 64; bits += shift)
        z = y ^ (z >> shift);
    return z;
}

/// The generator state whose next draw is output: SplitMix64's mixing step run backwards.
constexpr uint64_t StateBefore(uint64_t output)
{
    // The generator adds its constant to the state, then xors with shift 30, multiplies, xors with
    // shift 27, multiplies and xors with shift 31. The steps are undone last to first; in another
    // order the result would not lead to output.
    uint64_t z = UnXorShift(output, 31);
    z = UnXorShift(z * InverseOf(0x94D049BB133111EBull), 27);
    z = UnXorShift(z * InverseOf(0xBF58476D1CE4E5B9ull), 30);
    // The addition comes before the mixing, so it is taken off last, with wrap-around. For output
    // 0 every step above keeps 0, and the state is 0x61C8864680B583EB, which the next addition
    // wraps back to 0.
    return z - 0x9E3779B97F4A7C15ull;
}

/// A prefab with a transform, tagged, at a position of its own, turned and scaled.
std::shared_ptr<GameObject> MakePrefab(const std::string& tag)
{
    std::shared_ptr<GameObject> prefab = MakeObject("GameObject$1:\n"
                                                    "  tag: " +
                                                    tag +
                                                    "\n"
                                                    "  components: [$2]\n"
                                                    "Transform$2: {}\n");
    const std::shared_ptr<Transform> transform = ComponentOf<Transform>(prefab);
    // These values differ from every position the tests spawn at, so a copy left at its prefab's
    // position would be noticed.
    transform->SetPosition(qx::Vector3(7.0f, 8.0f, 9.0f));
    transform->SetRotation(qx::Quaternion::FromAngleAxis(0.5f, qx::Vector3(0.0f, 1.0f, 0.0f)));
    transform->SetScale(qx::Vector3(2.0f, 2.0f, 2.0f));
    return prefab;
}

std::shared_ptr<RandomObjectSpawner> MakeSpawner(const std::vector<PrefabWithWeight>& entries)
{
    auto spawner = std::make_shared<RandomObjectSpawner>();
    // The order of the entries is kept and matters: the tests tell from it which part of the
    // draw's range belongs to which prefab.
    spawner->availableObjects = entries;
    return spawner;
}

/// The objects of scene tagged tag.
size_t CountTagged(const Scene& scene, const std::string& tag)
{
    // Only objects inside the scene are found, so a prefab carrying the same tag outside it does
    // not add to the count.
    return scene.FindAllGameObjectByTag(tag).size();
}
} // namespace

TEST_CASE("The mixing step inverted gives the state before a chosen draw", "[game]")
{
    for (const uint64_t output : {0ull, 1ull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull, 0x123456789ABCDEFull})
    {
        SplitMix64RandGenerator generator;
        generator.seed(StateBefore(output));
        CHECK(generator.next() == output);
    }
}

TEST_CASE("Weights 0 and 1 choose the second entry on every draw but exactly 0", "[game]")
{
    GameRun game("spawner-choice");
    const std::shared_ptr<Scene> scene = game.MakeScene();
    const auto spawner = MakeSpawner({{MakePrefab("first"), 0.0f}, {MakePrefab("second"), 1.0f}});
    struct Case
    {
        // The raw 64-bit output the generator is made to give, before any scaling to the total
        // weight.
        uint64_t draw;
        const char* chosen;
    };
    const Case cases[] = {
        {0, "first"},
        {1, "second"}, // the smallest draw above 0 already passes the empty first entry
        {0x8000000000000000ull, "second"},
        {0xFFFFFFFFFFFFFFFFull, "second"}, // rounds to the total weight: still the second
    };
    for (const Case& c : cases)
    {
        INFO("draw " << c.draw);
        // The scene is shared by all cases and the copies pile up in it, so each case compares
        // with the counts just before its own spawn.
        const size_t firstBefore = CountTagged(*scene, "first");
        const size_t secondBefore = CountTagged(*scene, "second");
        // Seeded directly before the spawn, since any draw in between would use up the chosen
        // output.
        Random::SetSeed(StateBefore(c.draw));
        spawner->Spawn(scene, qx::Vector3(1.0f, 2.0f, 3.0f));
        const bool first = std::string(c.chosen) == "first";
        CHECK(CountTagged(*scene, "first") == firstBefore + (first ? 1 : 0));
        CHECK(CountTagged(*scene, "second") == secondBefore + (first ? 0 : 1));
        // One draw, whatever was chosen.
        SplitMix64RandGenerator oneStep;
        oneStep.seed(StateBefore(c.draw));
        oneStep.next();
        // Each draw moves the state on by the same constant, so a second draw, or none, would
        // leave a different seed.
        CHECK(Random::GetSeed() == oneStep.x);
    }
}

TEST_CASE("A spawner without weight places nothing and draws nothing", "[game]")
{
    GameRun game("spawner-no-weight");
    const std::shared_ptr<Scene> scene = game.MakeScene();
    const size_t objectsBefore = scene->GetAllGameObjects().size();
    const std::vector<std::vector<PrefabWithWeight>> lists = {
        {},
        {{MakePrefab("a"), 0.0f}, {MakePrefab("b"), 0.0f}},
        {{MakePrefab("a"), 0.000005f}, {MakePrefab("b"), 0.000005f}}, // 1e-5 in all
    };
    for (const std::vector<PrefabWithWeight>& list : lists)
    {
        INFO(list.size() << " entries");
        // A single draw always changes the state, so finding the same seed afterwards proves that
        // nothing was drawn.
        Random::SetSeed(12345);
        MakeSpawner(list)->Spawn(scene, qx::Vector3(0.0f, 0.0f, 0.0f));
        CHECK(Random::GetSeed() == 12345);
        CHECK(scene->GetAllGameObjects().size() == objectsBefore);
    }
}

TEST_CASE("Half the weight on an entry without prefab places the other's prefab half of the time", "[game]")
{
    GameRun game("spawner-share");
    const std::shared_ptr<Scene> scene = game.MakeScene();
    // The prefab is left unset; this entry only takes up its share of the draws.
    PrefabWithWeight nothing;
    nothing.weight = 0.5f;
    const auto spawner = MakeSpawner({nothing, {MakePrefab("pickup"), 0.5f}});
    // A fixed seed gives the same sequence, and so the same share, on every run.
    Random::SetSeed(0);
    constexpr int draws = 10000;
    for (int i = 0; i < draws; ++i)
        spawner->Spawn(scene, qx::Vector3(0.0f, 0.0f, 0.0f));
    const double share = static_cast<double>(CountTagged(*scene, "pickup")) / draws;
    // The margin accepts 4800 to 5200 copies. For 10000 even choices the standard deviation is 50
    // copies, so it is four deviations wide on either side.
    CHECK(share == Approx(0.5).margin(0.02));
}

TEST_CASE("A spawned copy is a new object at the position that leaves its prefab as it was", "[game]")
{
    GameRun game("spawner-copy");
    const std::shared_ptr<Scene> scene = game.MakeScene();
    const std::shared_ptr<GameObject> prefab = MakePrefab("crate");
    const auto spawner = MakeSpawner({{prefab, 1.0f}});
    spawner->Spawn(scene, qx::Vector3(1.0f, 2.0f, 3.0f));

    const std::vector<std::shared_ptr<GameObject>> copies = scene->FindAllGameObjectByTag("crate");
    REQUIRE(copies.size() == 1);
    const std::shared_ptr<GameObject> copy = copies.front();
    CHECK(copy != prefab);
    CHECK(copy->GetScene() == scene);
    // The prefab itself must stay outside the scene; only its copy is added.
    CHECK(prefab->GetScene() == nullptr);
    const std::shared_ptr<Transform> placed = ComponentOf<Transform>(copy);
    const std::shared_ptr<Transform> original = ComponentOf<Transform>(prefab);
    CHECK(placed != original);
    CHECK(placed->GetPosition().x == Approx(1.0f));
    CHECK(placed->GetPosition().y == Approx(2.0f));
    CHECK(placed->GetPosition().z == Approx(3.0f));
    // Rotation and scale come from the prefab.
    CHECK(placed->GetScale().x == Approx(2.0f));
    // A turn about the y axis leaves x and z of the quaternion at zero, so y and w describe it
    // fully.
    CHECK(placed->GetRotation().y == Approx(original->GetRotation().y));
    CHECK(placed->GetRotation().w == Approx(original->GetRotation().w));

    // Changing the copy shows whether it shares its tag or its transform with the prefab: the
    // checks below would then see the new values.
    copy->tag = "moved crate";
    placed->SetPosition(qx::Vector3(-5.0f, 0.0f, 0.0f));
    CHECK(prefab->tag == "crate");
    CHECK(original->GetPosition().x == Approx(7.0f));
    CHECK(original->GetPosition().y == Approx(8.0f));
    CHECK(original->GetPosition().z == Approx(9.0f));
    // The only copy now has another tag, so a remaining "crate" would mean the prefab had slipped
    // into the scene.
    CHECK(scene->FindAllGameObjectByTag("crate").empty());
}

TEST_CASE("A spawner read from its asset text places its prefab", "[game]")
{
    GameRun game("spawner-asset");
    const std::shared_ptr<Scene> scene = game.MakeScene();
    // The cast gives null if the text's first object is not a spawner, which the check after it
    // catches before any entry is read.
    const std::shared_ptr<RandomObjectSpawner> spawner =
        std::dynamic_pointer_cast<RandomObjectSpawner>(Object::Instantiate("RandomObjectSpawner$1:\n"
                                                                           "  availableObjects:\n"
                                                                           "    - weight: 3\n"
                                                                           "    - prefab: $2\n"
                                                                           "      weight: 1\n"
                                                                           "GameObject$2:\n"
                                                                           "  tag: ammo\n"
                                                                           "  components: [$3]\n"
                                                                           "Transform$3: {}\n"));
    REQUIRE(spawner != nullptr);
    REQUIRE(spawner->availableObjects.size() == 2);
    // The first entry names no prefab in the text, so it must load as null and still keep its
    // weight.
    CHECK(spawner->availableObjects[0].prefab == nullptr);
    CHECK(spawner->availableObjects[0].weight == 3.0f);
    REQUIRE(spawner->availableObjects[1].prefab != nullptr);
    CHECK(spawner->availableObjects[1].weight == 1.0f);

    // A draw of the largest output lands in the last quarter: the prefab.
    Random::SetSeed(StateBefore(0xFFFFFFFFFFFFFFFFull));
    // The weights add up to 4: the empty entry covers the range up to 3 and the prefab the rest up
    // to 4, where the largest draw falls.
    spawner->Spawn(scene, qx::Vector3(4.0f, 0.0f, 0.0f));
    const std::shared_ptr<GameObject> placed = scene->FindGameObjectByTag("ammo");
    REQUIRE(placed != nullptr);
    CHECK(placed != spawner->availableObjects[1].prefab);
    CHECK(ComponentOf<Transform>(placed)->GetPosition().x == Approx(4.0f));
    // A draw of 0 lands in the first three quarters: nothing.
    Random::SetSeed(StateBefore(0));
    spawner->Spawn(scene, qx::Vector3(4.0f, 0.0f, 0.0f));
    // The one object found is still the copy from the first spawn; the second added none.
    CHECK(scene->FindAllGameObjectByTag("ammo").size() == 1);
}
