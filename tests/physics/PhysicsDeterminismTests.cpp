// Determinism: 500 boxes in columns, one impulse at tick 100, 300 ticks: every Transform and
// every event the same, bit for bit, in two loads in this process and in a load in a child
// process (this test executable run again on a hidden case that prints its digest).

#include <catch2/catch.hpp>

#include "PhysicsTestSupport.h"

#include "core/ExternalProgram.h"

#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace physics_tests;

namespace
{
struct Run
{
    std::vector<float> transforms; ///< Every box's world matrix after the last tick.
    std::vector<std::string> events;
    std::vector<float> impulses;
    float pushedDistance = 0.0f; ///< How far the pushed box went after its impulse.

    uint64_t Digest() const
    {
        XXH3_state_t* state = XXH3_createState();
        XXH3_64bits_reset(state);
        XXH3_64bits_update(state, transforms.data(), transforms.size() * sizeof(float));
        for (const std::string& e : events)
            XXH3_64bits_update(state, e.data(), e.size() + 1);
        XXH3_64bits_update(state, impulses.data(), impulses.size() * sizeof(float));
        const uint64_t digest = XXH3_64bits_digest(state);
        XXH3_freeState(state);
        return digest;
    }
};

Run Simulate()
{
    Run run;
    PhysicsWorkspace w;
    std::vector<std::shared_ptr<RigidBody>> boxes = BuildBoxColumns(*w.scene, 500);
    w.world->OnAfterSceneLoaded();
    int tick = 0;
    for (const auto& rb : boxes)
        rb->onCollisionEnter.Subscribe([&run, &tick](const OnCollisionEvent& e) {
            run.events.push_back(std::to_string(tick) + ":" + e.bodyA->gameObject()->tag + ">" + e.bodyB->gameObject()->tag);
            run.impulses.insert(run.impulses.end(), {e.impulseA.x, e.impulseA.y, e.impulseA.z});
        });
    for (const auto& rb : boxes)
        rb->onCollision.Subscribe([&run, &tick](const OnCollisionEvent& e) {
            run.events.push_back(std::to_string(tick) + " collision:" + e.bodyA->gameObject()->tag + ">" +
                                 e.bodyB->gameObject()->tag);
            run.impulses.insert(run.impulses.end(), {e.impulseA.x, e.impulseA.y, e.impulseA.z});
        });
    qx::Vector3 beforePush;
    for (tick = 0; tick < 300; ++tick)
    {
        if (tick == 100)
        {
            beforePush = boxes[252]->GetPosition();
            boxes[252]->ApplyLinearImpulse(qx::Vector3(6.0f, 2.0f, 3.0f));
        }
        w.Tick();
    }
    run.pushedDistance = (boxes[252]->GetPosition() - beforePush).Length();
    for (const auto& rb : boxes)
    {
        const qx::Matrix4& m = rb->gameObject()->transform()->GetMatrix();
        for (int i = 0; i < 16; ++i)
            run.transforms.push_back(m(i));
    }
    return run;
}

std::string Hex(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}
} // namespace

TEST_CASE("Physics determinism child: prints the digest of one run", "[physics][.physics-determinism-child]")
{
    const Run run = Simulate();
    REQUIRE(run.transforms.size() == 500 * 16);
    REQUIRE(run.pushedDistance > 0.2f);
    std::printf("physics-digest: %s\n", Hex(run.Digest()).c_str());
    std::fflush(stdout);
}

TEST_CASE("Determinism: two loads in this process and one in another agree bit for bit", "[physics]")
{
    const Run first = Simulate();
    const Run second = Simulate();
    REQUIRE(first.transforms.size() == 500 * 16);
    CHECK(first.events.size() > 500); // every box lands on something
    CHECK(std::memcmp(first.transforms.data(), second.transforms.data(), first.transforms.size() * sizeof(float)) == 0);
    CHECK(first.events == second.events);
    CHECK(first.impulses == second.impulses);
    CHECK(first.pushedDistance > 0.2f); // the impulse took effect

    std::string output;
    const ExternalProgram::RunResult result =
        ExternalProgram::Run("/proc/self/exe", {"[physics-determinism-child]"}, output);
    REQUIRE(result.Succeeded());
    CHECK(output.find("physics-digest: " + Hex(first.Digest())) != std::string::npos);
}
