// The world and its bodies, headless: a sphere coming to rest on a static box, queries (rays,
// sphere casts, overlaps, masks, starts inside), edit mode, shapes and scale by world bounds,
// sleeping bodies, and the contact pools worlds share.

#include <catch2/catch.hpp>

#include "PhysicsTestSupport.h"
#include "TestLogCapture.h"
#include "physics/BulletInternals.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace physics_tests;

namespace
{
constexpr float kTolerance = 1e-3f;

// The bound is inclusive. A NaN on either side makes the comparison false, so it fails the check.
bool Near(float a, float b, float tolerance = kTolerance)
{
    return std::fabs(a - b) <= tolerance;
}

int LayerMask(const std::string& name)
{
    return Physics::GetLayerAsMask(name);
}
} // namespace

TEST_CASE("A sphere falls on a static box and comes to rest", "[physics]")
{
    PhysicsWorkspace w;
    REQUIRE(w.world != nullptr);
    // The ground's top is at y = 0, so a ball of radius 0.5 should settle with its centre at 0.5.
    AddGround(*w.scene);
    auto ball = MakePlaced("ball", qx::Vector3(0.0f, 3.0f, 0.0f));
    AddSphere(ball, 0.5f);
    auto rb = AddBody(ball);
    w.scene->AddGameObject(ball);
    REQUIRE(rb->GetBodyHandle() != RigidBody::kInvalidBodyId);

    // Ten ticks of 1/60 s are a sixth of a second, too short under ordinary gravity to fall the
    // 2.5 m to the ground, so the ball is still in flight for both checks.
    w.Tick(10);
    const float fallen = ball->transform()->GetPosition().y;
    CHECK(fallen < 3.0f); // the Transform follows the body in the same tick
    CHECK(rb->GetLinearVelocity().y < 0.0f);

    // Five seconds leave time to land, settle and fall asleep.
    w.Tick(300);
    const qx::Vector3 rest = ball->transform()->GetPosition();
    // The height gets a wider tolerance because a resting contact may sink in or hover slightly;
    // nothing pushes the ball sideways, so x and z keep the tight one.
    CHECK(Near(rest.y, 0.5f, 0.02f));
    CHECK(Near(rest.x, 0.0f));
    CHECK(Near(rest.z, 0.0f));
    CHECK(rb->GetLinearVelocity().Length() < 0.05f);
    CHECK(w.world->IsBodySleeping(rb->GetBodyHandle()));
    // The body was just found asleep, so its contact list must survive sleeping. REQUIRE stops the
    // test before the index below could read an empty list.
    REQUIRE(rb->GetContactedObjects().size() == 1);
    CHECK(rb->GetContactedObjects()[0]->tag == "ground");
}

TEST_CASE("Queries: rays, sphere casts and overlaps", "[physics]")
{
    PhysicsLayer solid;
    solid.name = "solid";
    solid.collideWith = {"all"};
    PhysicsLayer other;
    other.name = "other";
    // No body is ever put on "other", so a query with that mask must find nothing.
    PhysicsWorkspace w({solid, other});

    // A 2 m box centred 5 m along +x: its near face at x = 4.
    auto wall = MakePlaced("wall", qx::Vector3(5.0f, 0.0f, 0.0f));
    AddBox(wall, qx::Vector3(2.0f, 2.0f, 2.0f));
    auto wallBody = AddBody(wall, true, "solid");
    w.scene->AddGameObject(wall);

    const Ray along(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(1.0f, 0.0f, 0.0f));
    const int solidMask = LayerMask("solid");

    SECTION("a ray reports fraction, point, normal and body")
    {
        Physics::RaycastHit hit;
        REQUIRE(w.world->Raycast(hit, along, 10.0f, solidMask));
        // The fraction is relative to the length asked for: the face at 4 m on a 10 m ray gives
        // 0.4. The normal points back towards the ray's start.
        CHECK(Near(hit.GetFraction(), 0.4f));
        CHECK(Near(hit.GetPoint().x, 4.0f));
        CHECK(Near(hit.GetNormal().x, -1.0f));
        CHECK(hit.GetRigidBody() == wallBody.get());
        // Short of the wall, and on a mask without its layer: no hit, the result untouched.
        Physics::RaycastHit untouched;
        // 7 lies outside the 0 to 1 range of a fraction, so it can survive only if failed queries
        // leave the result alone.
        untouched.fraction = 7.0f;
        CHECK_FALSE(w.world->Raycast(untouched, along, 3.9f, solidMask));
        CHECK_FALSE(w.world->Raycast(untouched, along, 10.0f, LayerMask("other")));
        CHECK_FALSE(w.world->Raycast(untouched, along, 10.0f, 0));
        CHECK(untouched.fraction == 7.0f);
    }
    SECTION("a sphere cast reports the sphere's centre at first touch")
    {
        Physics::RaycastHit hit;
        REQUIRE(w.world->SphereCast(hit, along, 0.5f, 10.0f, solidMask));
        // The centre stops one radius before the face: 4 - 0.5 = 3.5, and 3.5 / 10 = 0.35. The two
        // tolerances agree, as 0.002 of 10 m is 0.02 m.
        CHECK(Near(hit.GetPoint().x, 3.5f, 0.02f));
        CHECK(Near(hit.GetFraction(), 0.35f, 0.002f));
        CHECK(hit.GetNormal().x < -0.99f);
        CHECK(hit.GetRigidBody() == wallBody.get());
        CHECK_FALSE(w.world->SphereCast(hit, along, 0.5f, 10.0f, LayerMask("other")));
    }
    SECTION("casts that start inside a body hit it at fraction 0")
    {
        // The start is half a metre above the box's centre, well within its half size of 1. The
        // fraction is compared exactly because a start inside must give 0 itself, not a short
        // distance.
        const Ray inside(qx::Vector3(5.0f, 0.5f, 0.0f), qx::Vector3(1.0f, 0.0f, 0.0f));
        Physics::RaycastHit hit;
        REQUIRE(w.world->Raycast(hit, inside, 10.0f, solidMask));
        CHECK(hit.GetFraction() == 0.0f);
        CHECK(hit.GetRigidBody() == wallBody.get());
        Physics::RaycastHit sphereHit;
        REQUIRE(w.world->SphereCast(sphereHit, inside, 0.25f, 10.0f, solidMask));
        CHECK(sphereHit.GetFraction() == 0.0f);
        CHECK(sphereHit.GetRigidBody() == wallBody.get());
        // A sphere that only overlaps the face from outside counts as a start inside too.
        Physics::RaycastHit grazing;
        // The sphere reaches from 3.3 to 4.3, past the face at 4, and is cast away from the wall.
        // Only the overlap at the start can therefore produce the hit.
        REQUIRE(w.world->SphereCast(grazing, Ray(qx::Vector3(3.8f, 0.0f, 0.0f), qx::Vector3(-1.0f, 0.0f, 0.0f)), 0.5f, 10.0f,
                                    solidMask));
        CHECK(grazing.GetFraction() == 0.0f);
    }
    SECTION("an overlap lists a body once per part inside the sphere")
    {
        auto pair = MakePlaced("pair", qx::Vector3(0.0f, 10.0f, 0.0f));
        // The two boxes span x from -0.75 to -0.25 and from 0.25 to 0.75, with a gap between them.
        AddBox(pair, qx::Vector3(0.5f, 0.5f, 0.5f), qx::Vector3(-0.5f, 0.0f, 0.0f));
        AddBox(pair, qx::Vector3(0.5f, 0.5f, 0.5f), qx::Vector3(0.5f, 0.0f, 0.0f));
        auto pairBody = AddBody(pair, true, "solid");
        w.scene->AddGameObject(pair);
        // The same pointer comes back twice because both boxes lie in reach. Code that applies
        // something once per body has to drop the duplicates itself.
        const std::vector<RigidBody*> both = w.world->OverlapSphere(qx::Vector3(0.0f, 10.0f, 0.0f), 2.0f, solidMask);
        CHECK(both == std::vector<RigidBody*>{pairBody.get(), pairBody.get()});
        // This sphere covers x from 0.6 to 1.2, so it touches the right box, which ends at 0.75,
        // and not the left one.
        const std::vector<RigidBody*> one = w.world->OverlapSphere(qx::Vector3(0.9f, 10.0f, 0.0f), 0.3f, solidMask);
        CHECK(one == std::vector<RigidBody*>{pairBody.get()});
        CHECK(w.world->OverlapSphere(qx::Vector3(0.0f, 10.0f, 0.0f), 2.0f, LayerMask("other")).empty());
        CHECK(w.world->OverlapSphere(qx::Vector3(0.0f, 20.0f, 0.0f), 2.0f, solidMask).empty());
    }
    SECTION("the nearest of several bodies along a ray, whatever the order they were added in")
    {
        // The nearest post is added between two farther ones and after the wall, so keeping simply
        // the first or the last body found would give a wrong answer.
        for (const float x : {9.0f, 2.0f, 7.0f})
        {
            auto post = MakePlaced("post", qx::Vector3(x, 0.0f, 0.0f));
            // The ray at y = 0 meets the straight middle part of this upright shape, one radius
            // before its axis: 2 - 0.25 = 1.75.
            auto sphere = std::make_shared<CapsuleCollider>();
            sphere->radius = 0.25f;
            sphere->height = 1.0f;
            post->AddComponent(sphere);
            AddBody(post, true, "solid");
            w.scene->AddGameObject(post);
        }
        Physics::RaycastHit hit;
        REQUIRE(w.world->Raycast(hit, along, 20.0f, solidMask));
        CHECK(Near(hit.GetPoint().x, 1.75f));
        CHECK(hit.GetRigidBody()->gameObject()->tag == "post");
    }
}

TEST_CASE("Shapes: exact primitives through rays, scale and centres by world bounds", "[physics]")
{
    PhysicsWorkspace w;
    const int mask = Physics::GetLayerAsMask("default");

    SECTION("a cylinder and a capsule along Y, hit from the side and from above")
    {
        auto cylinder = MakePlaced("cylinder", qx::Vector3(0.0f, 0.0f, 0.0f));
        // A cylinder's height is its full length, so 2 puts the top at y = 1. A capsule's height
        // leaves out the round ends: 1 + 2 × 0.5 is also 2 in all.
        auto c = std::make_shared<CylinderCollider>();
        c->radius = 0.5f;
        c->height = 2.0f;
        cylinder->AddComponent(c);
        AddBody(cylinder, true);
        w.scene->AddGameObject(cylinder);
        auto capsule = MakePlaced("capsule", qx::Vector3(10.0f, 0.0f, 0.0f));
        auto k = std::make_shared<CapsuleCollider>();
        k->radius = 0.5f;
        k->height = 1.0f;
        capsule->AddComponent(k);
        AddBody(capsule, true);
        w.scene->AddGameObject(capsule);

        Physics::RaycastHit hit;
        // At y = 0.9, close to the top, a cylinder is still at its full radius, so the hit is at
        // -0.5. A capsule of the same total size would already be rounded there and be hit at
        // -0.3.
        REQUIRE(w.world->Raycast(hit, Ray(qx::Vector3(-5.0f, 0.9f, 0.0f), qx::Vector3(1.0f, 0.0f, 0.0f)), 10.0f, mask));
        CHECK(Near(hit.GetPoint().x, -0.5f));
        REQUIRE(w.world->Raycast(hit, Ray(qx::Vector3(0.0f, 5.0f, 0.0f), qx::Vector3(0.0f, -1.0f, 0.0f)), 10.0f, mask));
        CHECK(Near(hit.GetPoint().y, 1.0f));
        CHECK(Near(hit.GetNormal().y, 1.0f));
        // The capsule is 2 long in all: its top at 1.
        REQUIRE(w.world->Raycast(hit, Ray(qx::Vector3(10.0f, 5.0f, 0.0f), qx::Vector3(0.0f, -1.0f, 0.0f)), 10.0f, mask));
        CHECK(Near(hit.GetPoint().y, 1.0f));
        // The bounds are in world space: the capsule's axis at x = 10 less its radius gives 9.5.
        const AABB bounds = w.world->GetBodyBounds(capsule->GetComponent<RigidBody>()->GetBodyHandle());
        CHECK(Near(bounds.max.y, 1.0f, 0.01f));
        CHECK(Near(bounds.min.x, 9.5f, 0.01f));
    }
    SECTION("a sphere scaled by 2 with its centre 1 up grows to radius 2, 2 above the origin")
    {
        auto go = MakePlaced("scaled", qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(2.0f, 2.0f, 2.0f));
        // The scale applies to the centre as well as the radius: the centre 1 up lands at y = 2
        // and the radius becomes 2.
        AddSphere(go, 1.0f, qx::Vector3(0.0f, 1.0f, 0.0f));
        auto rb = AddBody(go, true);
        w.scene->AddGameObject(go);
        Physics::RaycastHit hit;
        REQUIRE(w.world->Raycast(hit, Ray(qx::Vector3(0.0f, 10.0f, 0.0f), qx::Vector3(0.0f, -1.0f, 0.0f)), 20.0f, mask));
        // The top is the scaled centre plus the scaled radius, 2 + 2 = 4. With an unscaled centre
        // it would be 3.
        CHECK(Near(hit.GetPoint().y, 4.0f));
        // Aimed at the height of the scaled centre, where the sphere is widest, so x = -2 measures
        // the radius alone.
        REQUIRE(w.world->Raycast(hit, Ray(qx::Vector3(-10.0f, 2.0f, 0.0f), qx::Vector3(1.0f, 0.0f, 0.0f)), 20.0f, mask));
        CHECK(Near(hit.GetPoint().x, -2.0f));
        CHECK(Near(rb->GetPosition().y, 0.0f)); // poses in and out are the origin's
    }
    SECTION("a box and a sphere make one body; a disabled collider counts, a child's does not")
    {
        auto go = MakePlaced("combo", qx::Vector3(0.0f, 0.0f, 0.0f));
        AddBox(go, qx::Vector3(2.0f, 2.0f, 2.0f));
        auto sphere = AddSphere(go, 0.5f, qx::Vector3(3.0f, 0.0f, 0.0f));
        // Disabled before the object enters the scene, so the flag is already set when the body is
        // built.
        sphere->SetFlag(Component::Flags::IsEnabled, false);
        auto child = MakePlaced("child", qx::Vector3(0.0f, 0.0f, 0.0f));
        AddBox(child, qx::Vector3(1.0f, 1.0f, 1.0f), qx::Vector3(0.0f, 10.0f, 0.0f));
        // The child is attached before the body exists, so its box is there to be picked up if
        // children were searched.
        child->SetParent(go);
        auto rb = AddBody(go);
        w.scene->AddGameObject(go);
        const AABB bounds = w.world->GetBodyBounds(rb->GetBodyHandle());
        // The box gives the left edge, -1. The disabled sphere gives the right one, 3 + 0.5 = 3.5;
        // without it the edge would be 1.
        CHECK(Near(bounds.min.x, -1.0f, 0.06f));
        CHECK(Near(bounds.max.x, 3.5f, 0.06f));
        // The child's box would raise the top to 10.5.
        CHECK(bounds.max.y < 2.0f);
        CHECK(w.world->GetBodyCount() == 1);
        // The origin stays the object's origin though the centre of mass moved towards the sphere.
        CHECK(Near(rb->GetPosition().x, 0.0f));
        // Weighted by volume, the box of 8 and the sphere of about 0.52 at x = 3 would put the
        // centre near 0.18. The check asks only that it moved clearly towards the sphere.
        CHECK(rb->GetCenterOfMassWorld().x > 0.01f);
    }
    SECTION("a thin box keeps its outer size")
    {
        auto go = MakePlaced("plate", qx::Vector3(0.0f, 0.0f, 0.0f));
        // Half the thickness is 0.01, less than Bullet's default collision margin of 0.04. A
        // margin added outside the box would put its top near 0.05 instead of 0.01.
        AddBox(go, qx::Vector3(4.0f, 0.02f, 4.0f));
        AddBody(go, true);
        w.scene->AddGameObject(go);
        Physics::RaycastHit hit;
        REQUIRE(w.world->Raycast(hit, Ray(qx::Vector3(0.0f, 1.0f, 0.0f), qx::Vector3(0.0f, -1.0f, 0.0f)), 2.0f, mask));
        CHECK(Near(hit.GetPoint().y, 0.01f));
        const AABB bounds = w.world->GetBodyBounds(go->GetComponent<RigidBody>()->GetBodyHandle());
        CHECK(Near(bounds.max.y, 0.01f, 1e-4f));
    }
}

TEST_CASE("Bodies: sleeping on creation, edit mode, static bodies, setters", "[physics]")
{
    SECTION("a body added asleep stays put until woken")
    {
        PhysicsWorkspace w;
        auto go = MakePlaced("sleeper", qx::Vector3(0.0f, 5.0f, 0.0f));
        AddSphere(go, 0.5f);
        auto rb = AddBody(go);
        // AddBody leaves the object detached, and the body is created by AddGameObject, so fields
        // changed between the two calls still count.
        rb->activateOnCreation = false;
        w.scene->AddGameObject(go);
        w.Tick(30);
        // Exact equality is intended: even one tick of gravity would change the value.
        CHECK(go->transform()->GetPosition().y == 5.0f);
        rb->ApplyLinearImpulse(qx::Vector3(0.0f, 0.0f, 0.0f)); // an impulse wakes it even when zero
        w.Tick(30);
        // Half a second of ordinary gravity is a drop of about 1.2 m, so 4.5 leaves plenty of
        // room.
        CHECK(go->transform()->GetPosition().y < 4.5f);
    }
    SECTION("in edit mode a moving body keeps its place")
    {
        PhysicsWorkspace w(DefaultLayers(), true);
        auto go = MakePlaced("edited", qx::Vector3(0.0f, 5.0f, 0.0f));
        AddSphere(go, 0.5f);
        auto rb = AddBody(go);
        w.scene->AddGameObject(go);
        // The body has to exist in edit mode too, or keeping its place would prove nothing.
        REQUIRE(rb->GetBodyHandle() != RigidBody::kInvalidBodyId);
        // If the world stepped, one second at this speed would carry the body 3 m along x, apart
        // from its fall.
        rb->SetLinearVelocity(qx::Vector3(3.0f, 0.0f, 0.0f));
        w.Tick(60);
        CHECK(go->transform()->GetPosition().y == 5.0f);
        CHECK(rb->GetPosition().y == 5.0f);
        CHECK(rb->GetPosition().x == 0.0f);
    }
    SECTION("a static body in play mode gets no updates; mass, friction and layer as stored")
    {
        PhysicsWorkspace w;
        auto ground = AddGround(*w.scene);
        CHECK(ground->HasFlag(Component::Flags::IgnoreUpdate));
        // AddGround sets no friction, so this is the component's default as the live body reports
        // it.
        CHECK(ground->GetFriction() == 0.5f);
        ground->SetFriction(0.25f);
        CHECK(ground->GetFriction() == 0.25f);
        // This one never joins an object or scene, so it has no body. Friction then reads 0 and
        // not the default, while the mass comes straight from the field.
        RigidBody detached;
        CHECK(detached.GetFriction() == 0.0f);
        detached.mass = 3.0f;
        CHECK(detached.GetMass() == 3.0f);
        CHECK(detached.GetContactedObjects().empty());
    }
    SECTION("pose setters move the origin and its bounds at once; the centre of mass keeps the origin")
    {
        PhysicsWorkspace w;
        auto go = MakePlaced("mover", qx::Vector3(0.0f, 5.0f, 0.0f));
        AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
        auto rb = AddBody(go);
        // Without gravity, the setters are the only thing that changes the pose in this section.
        rb->gravityFactor = 0.0f;
        w.scene->AddGameObject(go);
        // No tick runs before the checks below, so the setter itself must refresh the bounds that
        // queries use: 10 - 0.5 = 9.5.
        rb->SetPosition(qx::Vector3(10.0f, 5.0f, 0.0f));
        CHECK(Near(w.world->GetBodyBounds(rb->GetBodyHandle()).min.x, 9.5f, 1e-3f));
        Physics::RaycastHit hit;
        // A mask of -1 has all bits set, so it accepts every layer.
        CHECK(w.world->Raycast(hit, Ray(qx::Vector3(10.0f, 10.0f, 0.0f), qx::Vector3(0.0f, -1.0f, 0.0f)), 20.0f, -1));
        // Only the centre of mass moves, to 10.25. The origin and the box must stay where they
        // are, so the bounds still begin at 9.5.
        rb->SetCenterOfMassOffset(qx::Vector3(0.25f, 0.0f, 0.0f));
        CHECK(Near(rb->GetPosition().x, 10.0f));
        CHECK(Near(rb->GetCenterOfMassWorld().x, 10.25f));
        CHECK(Near(w.world->GetBodyBounds(rb->GetBodyHandle()).min.x, 9.5f, 1e-3f));
        // The tick copies the body's pose to the Transform. If the offset were not taken out
        // again, the object would jump by 0.25.
        w.Tick(1);
        CHECK(Near(go->transform()->GetPosition().x, 10.0f));
    }
}

TEST_CASE("Bodies: damping per tick as the engine defines it, and allowed degrees of freedom", "[physics]")
{
    PhysicsWorkspace w;
    struct Case
    {
        float damping;
        float expectedFactor; // velocity kept after one tick of 1/60 s
    };
    // The factor is 1 - damping / 60, not below 0: damping 5 keeps 55/60 of 10 m/s, about 9.17,
    // and 120 would give -1 but must stop the body, not reverse it. Bullet's usual rule, a power
    // of 1 - damping, would already stop it at damping 1.
    for (const Case c : {Case{0.0f, 1.0f}, Case{1.0f, 1.0f - 1.0f / 60.0f}, Case{5.0f, 1.0f - 5.0f / 60.0f}, Case{120.0f, 0.0f}})
    {
        INFO("linear damping " << c.damping);
        auto go = MakePlaced("damped", qx::Vector3(0.0f, 50.0f, 0.0f));
        AddSphere(go, 0.5f);
        auto rb = AddBody(go);
        rb->gravityFactor = 0.0f;
        rb->linearDamping = c.damping;
        w.scene->AddGameObject(go);
        // Set once the body exists. With gravity off, damping alone can change the speed in the
        // single tick that follows.
        rb->SetLinearVelocity(qx::Vector3(10.0f, 0.0f, 0.0f));
        w.Tick();
        CHECK(Near(rb->GetLinearVelocity().x, 10.0f * c.expectedFactor, 2e-3f));
        // Each case places its ball at the same spot, so the last one has to go or the two would
        // overlap and push each other.
        w.scene->RemoveGameObject(go);
    }

    auto go = MakePlaced("planar", qx::Vector3(0.0f, 50.0f, 0.0f));
    AddSphere(go, 0.5f);
    auto rb = AddBody(go);
    // Y and all rotations are left out. The flags are combined as bytes and cast back to the enum.
    rb->allowedDOFs = static_cast<AllowedDOFs>(static_cast<uint8_t>(AllowedDOFs::TranslationX) |
                                               static_cast<uint8_t>(AllowedDOFs::TranslationZ));
    w.scene->AddGameObject(go);
    rb->ApplyLinearImpulse(qx::Vector3(1.0f, 0.0f, 0.0f));
    w.Tick(30);
    CHECK(go->transform()->GetPosition().y == 50.0f); // gravity cannot move it along Y
    CHECK(go->transform()->GetPosition().x > 0.4f);
    // Changes a live body, without adding it again: gravity must act along Y from the next tick
    // on.
    rb->SetAllowedDOFs(AllowedDOFs::All);
    w.Tick(30);
    CHECK(go->transform()->GetPosition().y < 49.0f);
}

TEST_CASE("Bad input: sizes, masses and non-finite values are refused with one line each", "[physics]")
{
    PhysicsWorkspace w;
    qxtest::LogCapture log;
    const float nan = std::nanf("");

    // The text in what serves twice: it labels the case and becomes part of the object's tag, so
    // finding it in the log proves that the error names the object. The field is the quoted name
    // the error must hold.
    struct ShapeCase
    {
        const char* what;
        std::function<void(const std::shared_ptr<GameObject>&)> add;
        const char* field;
    };
    // Each case spoils a single field and leaves the rest valid, so exactly one error can be
    // expected.
    const std::vector<ShapeCase> cases = {
        {"zero radius", [](auto& go) { AddSphere(go, 0.0f); }, "'radius'"},
        {"negative box", [](auto& go) { AddBox(go, qx::Vector3(1.0f, -1.0f, 1.0f)); }, "'size'"},
        {"NaN box", [nan](auto& go) { AddBox(go, qx::Vector3(nan, 1.0f, 1.0f)); }, "'size'"},
        {"infinite cylinder",
         [](auto& go) {
             auto c = std::make_shared<CylinderCollider>();
             c->height = INFINITY;
             go->AddComponent(c);
         },
         "'height'"},
        {"negative capsule height",
         [](auto& go) {
             auto c = std::make_shared<CapsuleCollider>();
             c->height = -1.0f;
             go->AddComponent(c);
         },
         "'height'"},
    };
    for (const ShapeCase& c : cases)
    {
        INFO(c.what);
        // One capture serves the whole test, so it is emptied before each case to count that case
        // alone.
        log.Clear();
        auto go = MakePlaced(std::string("bad ") + c.what, qx::Vector3(0.0f, 0.0f, 0.0f));
        c.add(go);
        auto rb = AddBody(go);
        w.scene->AddGameObject(go);
        // The object itself still joins the scene; it is only the body that is refused, which
        // shows as the invalid handle.
        CHECK(rb->GetBodyHandle() == RigidBody::kInvalidBodyId);
        CHECK(log.Count(LogLevel::Error, c.field) == 1);
        CHECK(log.Count(LogLevel::Error, c.what) == 1); // names the object
        // With one error in total, the two counts above must have matched the same line, so the
        // field and the object are named together.
        CHECK(log.CountAtLeast(LogLevel::Error) == 1);
    }

    // NaN fails every ordered comparison, so a plain test for mass <= 0 would let it through; it
    // needs its own case.
    for (const float mass : {0.0f, -2.0f, nan})
    {
        log.Clear();
        auto go = MakePlaced("massless", qx::Vector3(0.0f, 0.0f, 0.0f));
        AddSphere(go, 1.0f);
        auto rb = AddBody(go);
        rb->mass = mass;
        w.scene->AddGameObject(go);
        CHECK(rb->GetBodyHandle() == RigidBody::kInvalidBodyId);
        CHECK(log.Count(LogLevel::Error, "'mass'") == 1);
        CHECK(log.Count(LogLevel::Error, "massless") == 1);
    }
    // A static body has no use for its mass.
    log.Clear();
    auto staticGo = MakePlaced("static massless", qx::Vector3(0.0f, 0.0f, 0.0f));
    AddSphere(staticGo, 1.0f);
    auto staticRb = AddBody(staticGo, true);
    staticRb->mass = 0.0f;
    w.scene->AddGameObject(staticGo);
    CHECK(staticRb->GetBodyHandle() != RigidBody::kInvalidBodyId);
    CHECK(log.CountAtLeast(LogLevel::Warning) == 0);

    // Non-finite poses, velocities and impulses never reach the body.
    auto go = MakePlaced("target", qx::Vector3(0.0f, 20.0f, 0.0f));
    AddSphere(go, 0.5f);
    auto rb = AddBody(go);
    w.scene->AddGameObject(go);
    log.Clear();
    // One bad component among good ones is enough, so each component has to be checked.
    const qx::Vector3 bad(nan, 0.0f, 0.0f);
    rb->SetPosition(bad);
    rb->SetLinearVelocity(bad);
    rb->SetAngularVelocity(qx::Vector3(0.0f, INFINITY, 0.0f));
    rb->ApplyLinearImpulse(bad);
    // The impulse itself is finite here, so the refusal must come from the second argument.
    rb->ApplyLinearImpulse(qx::Vector3(1.0f, 0.0f, 0.0f), bad);
    qx::Matrix4 badMatrix;
    badMatrix(0, 3) = nan;
    rb->SetTransform(badMatrix);
    // Six calls above, one warning each: position, linear velocity, angular velocity, two impulses
    // and the matrix.
    CHECK(log.Count(LogLevel::Warning, "not finite") == 6);
    // A NaN that had reached the velocity or the pose would spread into the position as soon as
    // the body is stepped.
    w.Tick(5);
    const qx::Vector3 p = rb->GetPosition();
    CHECK(std::isfinite(p.x));
    CHECK(std::isfinite(p.y));
    Physics::RaycastHit hit;
    // The ray ends at y = 10, far above the static sphere at the origin, so it can hit only the
    // ball near y = 20. This shows that the ball can still be found by queries.
    CHECK(w.world->Raycast(hit, Ray(qx::Vector3(0.0f, 30.0f, 0.0f), qx::Vector3(0.0f, -1.0f, 0.0f)), 20.0f, -1));
    CHECK_FALSE(w.world->Raycast(hit, Ray(bad, qx::Vector3(0.0f, -1.0f, 0.0f)), 20.0f, -1));
}

TEST_CASE("Worlds alive at once share one set of contact pools, and contacts go on past them", "[physics]")
{
    using qx::physics::AcquireContactPools;
    // Spheres resting on the ground of a scene: one manifold each with the ground.
    const auto fillScene = [](Scene& scene, int count) {
        AddGround(scene);
        std::vector<std::shared_ptr<RigidBody>> bodies;
        for (int i = 0; i < count; ++i)
        {
            // Rows of 30 balls stand 1 m apart. With a radius of 0.4 that leaves gaps of 0.2, so
            // balls touch only the ground, and 600 of them fill z from -15 to 4, inside the 40 m
            // box. They start 0.05 above their resting height.
            auto ball = MakePlaced("ball", qx::Vector3(-15.0f + float(i % 30), 0.45f, -15.0f + float(i / 30)));
            AddSphere(ball, 0.4f);
            bodies.push_back(AddBody(ball));
            scene.AddGameObject(ball);
        }
        return bodies;
    };
    // The size is tested first, so an empty contact list ends the condition before its first
    // element is read. A ball that had sunk through or been thrown off fails the height test.
    const auto allOnGround = [](const std::vector<std::shared_ptr<RigidBody>>& bodies) {
        return std::all_of(bodies.begin(), bodies.end(), [](const std::shared_ptr<RigidBody>& rb) {
            return rb->GetContactedObjects().size() == 1 && rb->GetContactedObjects()[0]->tag == "ground" &&
                   std::fabs(rb->gameObject()->transform()->GetPosition().y - 0.4f) < 0.05f;
        });
    };

    // A weak pointer does not keep the pools alive, and it is declared outside the block so that
    // it can still be asked once the worlds are gone.
    std::weak_ptr<qx::physics::ContactPools> firstPools;
    {
        PhysicsWorkspace w;
        // Declared after w, so this reference is released before w is destroyed, and w's world is
        // the last owner.
        const std::shared_ptr<qx::physics::ContactPools> pools = w.world->GetImpl()->contactPools;
        REQUIRE(pools != nullptr);
        firstPools = pools;

        // A bare scene instead of a second workspace, so both worlds run on the same clock and
        // physics system.
        auto second = std::make_shared<Scene>();
        second->Init(false);
        PhysicsWorld* secondWorld = second->GetSystem<PhysicsWorld>();
        REQUIRE(secondWorld != nullptr);
        CHECK(secondWorld->GetImpl()->contactPools == pools);
        // While a set is alive, acquiring returns that set and lays out no other. The temporary
        // reference ends with this statement.
        CHECK(AcquireContactPools() == pools);

        // 1,200 manifolds together: more than the pools hold, so some come from the heap.
        const auto firstBodies = fillScene(*w.scene, 600);
        const auto secondBodies = fillScene(*second, 600);
        // The worlds take turns, so the manifolds of both are live together and compete for the
        // shared pools.
        for (int i = 0; i < 20; ++i)
        {
            w.Tick();
            second->Update();
        }
        CHECK(allOnGround(firstBodies));
        CHECK(allOnGround(secondBodies));
        // No free slot is left, while the checks above found every ball in contact, so running out
        // of pool space costs no contacts.
        CHECK(pools->manifolds->getFreeCount() == 0);

        // The second world ends with its manifolds live; the first goes on with its own.
        second->Term();
        // The second list of bodies outlives its scene here and is not used again.
        second.reset();
        w.Tick(20);
        CHECK(allOnGround(firstBodies));
        // Ending one world must neither free nor replace the pools while another still holds them.
        CHECK(firstPools.lock() == pools);
    }
    // The last world took the pools with it; the next world lays out new ones.
    CHECK(firstPools.expired());
    // Built only after the old set has expired, so it cannot pick that one up. The ball dropped
    // below shows that the new pools work and do not merely exist.
    PhysicsWorkspace next;
    CHECK(next.world->GetImpl()->contactPools != nullptr);
    AddGround(*next.scene);
    auto ball = MakePlaced("ball", qx::Vector3(0.0f, 1.0f, 0.0f));
    AddSphere(ball, 0.5f);
    auto rb = AddBody(ball);
    next.scene->AddGameObject(ball);
    // Two seconds are ample for a drop of 0.5 m from the ball's underside to the ground.
    next.Tick(120);
    REQUIRE(rb->GetContactedObjects().size() == 1);
    CHECK(rb->GetContactedObjects()[0]->tag == "ground");
}
