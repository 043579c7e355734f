// Rigid bodies in motion and as built: the material rules (restitution only above 1 m/s and
// the larger of the two, friction the geometric mean), continuous collision of fast bodies,
// gravity per world and per body, the fields that apply only at the next build, scale and
// centres, a sleeping body's pose against a Transform moved by code, the class attributes,
// and handlers that change the scene while events are delivered.

#include <catch2/catch.hpp>

#include "PhysicsTestSupport.h"
#include "TestLogCapture.h"

#include "scene/RequireComponentAttribute.h"

#include <cmath>

using namespace physics_tests;

namespace
{
// Checks how rigid bodies behave by building small scenes, ticking them at 60 ticks a second and
// comparing positions, speeds and heard events with values worked out by hand. The tests set a
// body's fields before its object joins the scene, since the body is built then, and use setters
// for changes to a live body. Near compares with an absolute tolerance, which has to be wide
// enough for stepping error yet narrow enough to rule out the competing formula or behaviour.
bool Near(float a, float b, float tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

/// Drops a restitution-1 ball of radius 0.5 whose bottom starts gap above the ground and
/// returns the highest upward speed it has after first touching it.
float ReboundSpeed(float gap)
{
    PhysicsWorkspace w;
    auto ground = AddGround(*w.scene);
    auto go = MakePlaced("ball", qx::Vector3(0.0f, 0.5f + gap, 0.0f));
    AddSphere(go, 0.5f);
    auto ball = AddBody(go);
    ball->restitution = 1.0f; // the ground keeps 0: the larger of the two counts
    w.scene->AddGameObject(go);
    bool touched = false;
    // The handler writes to a local by reference, which holds as the ticks all run inside this
    // function.
    ball->onCollisionEnter.Subscribe([&touched](const OnCollisionEvent&) { touched = true; });
    float rebound = 0.0f;
    // 180 ticks are 3 s. The longest drop used, 2.5 m, takes about 0.71 s, so the landing and the
    // whole rise after it fit in.
    for (int tick = 0; tick < 180; ++tick)
    {
        w.Tick();
        // Speeds count only after the first touch, and the maximum starts at 0, so a ball that
        // stays down returns 0 and never a negative speed.
        if (touched)
            rebound = std::max(rebound, ball->GetLinearVelocity().y);
    }
    // Without this a ball that never landed would return 0 and pass as one that did not bounce.
    REQUIRE(touched);
    return rebound;
}
} // namespace

TEST_CASE("Materials: restitution above 1 m/s only, the larger of the pair; friction the geometric mean", "[physics]")
{
    SECTION("a ball landing at about 0.75 m/s does not bounce")
    {
        // The landing speed is sqrt(2 × 9.8 × 0.03) = 0.77 m/s, under the 1 m/s from which
        // restitution counts.
        CHECK(ReboundSpeed(0.03f) < 0.1f);
    }
    SECTION("a ball landing at 7 m/s comes back up at nearly that speed")
    {
        // Here it is sqrt(2 × 9.8 × 2.5) = 7 m/s. The bound of 5 leaves room for stepping losses
        // but fails if the two restitutions were averaged, which would give about 3.5.
        CHECK(ReboundSpeed(2.5f) > 5.0f);
    }
    SECTION("a box sliding on the ground slows by the mean of the two frictions times g")
    {
        PhysicsWorkspace w;
        auto ground = AddGround(*w.scene);
        ground->SetFriction(0.25f);
        auto go = MakePlaced("slider", qx::Vector3(0.0f, 0.5f, 0.0f));
        AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
        auto box = AddBody(go);
        box->friction = 1.0f;
        w.scene->AddGameObject(go);
        // Lets the box settle into contact first, so that friction acts from the first tick of the
        // slide.
        w.Tick(10);
        box->SetLinearVelocity(qx::Vector3(5.0f, 0.0f, 0.0f));
        w.Tick(30);
        // sqrt(0.25 × 1) = 0.5: 5 − 0.5 × 9.8 × 0.5 s = 2.55 m/s (the product 0.25 would leave 3.78).
        CHECK(Near(box->GetLinearVelocity().x, 2.55f, 0.25f));
    }
}

// The wall spans x = 4.95 to 5.05. At 2 m a tick a sphere of radius 0.1 stands at x = 4 and then
// at x = 6, touching the wall at neither, so a test of overlaps alone misses it and only a sweep
// between the two positions can stop it.
TEST_CASE("Continuous collision: a fast small sphere stops at a thin wall only with linear-cast quality", "[physics]")
{
    PhysicsLayer solid;
    solid.name = "solid";
    // solid names only itself, so a ghost body and the wall do not collide.
    solid.collideWith = {"solid"};
    PhysicsLayer ghost;
    ghost.name = "ghost";
    PhysicsWorkspace w({solid, ghost});
    auto wall = MakePlaced("wall", qx::Vector3(5.0f, 0.0f, 0.0f));
    AddBox(wall, qx::Vector3(0.1f, 4.0f, 4.0f));
    AddBody(wall, true, "solid");
    w.scene->AddGameObject(wall);

    struct Case
    {
        const char* what;
        bool linearCast;
        const char* layer;
        bool stops;
        // One sphere on the object's origin unless a case lists others; each centre adds one
        // collider to the same body.
        std::vector<qx::Vector3> centers = {qx::Vector3(0.0f, 0.0f, 0.0f)};
    };
    const Case cases[] = {
        {"discrete: tunnels through", false, "solid", false},
        {"linear cast: stopped", true, "solid", true},
        {"linear cast on a layer the wall does not collide with: passes", true, "ghost", false},
        {"linear cast, the collider off the object's origin: stopped", true, "solid", true, {qx::Vector3(0.0f, 0.5f, 0.0f)}},
        {"discrete, two colliders: tunnels through", false, "solid", false,
         {qx::Vector3(0.0f, 0.15f, 0.0f), qx::Vector3(0.0f, -0.15f, 0.0f)}},
        {"linear cast, two colliders: stopped", true, "solid", true,
         {qx::Vector3(0.0f, 0.15f, 0.0f), qx::Vector3(0.0f, -0.15f, 0.0f)}},
        {"linear cast, two colliders, on a layer the wall does not collide with: passes", true, "ghost", false,
         {qx::Vector3(0.0f, 0.15f, 0.0f), qx::Vector3(0.0f, -0.15f, 0.0f)}},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        auto go = MakePlaced("bullet", qx::Vector3(0.0f, 0.0f, 0.0f));
        for (const qx::Vector3& center : c.centers)
            AddSphere(go, 0.1f, center);
        auto rb = AddBody(go, false, c.layer);
        rb->useLinearCastQuality = c.linearCast;
        // Without gravity the flight stays level; in 10 ticks it would otherwise drop about 0.14
        // m.
        rb->gravityFactor = 0.0f;
        w.scene->AddGameObject(go);
        rb->SetLinearVelocity(qx::Vector3(120.0f, 0.0f, 0.0f)); // 2 m a tick, the wall 0.1 thick
        w.Tick(10);
        // Unhindered, 10 ticks carry the body to about x = 20, so being short of the wall's centre
        // at x = 5 tells stopped from passed. The comparison with c.stops checks both outcomes in
        // one line.
        CHECK((go->transform()->GetPosition().x < 5.0f) == c.stops);
        // The next case starts from the same place, so this body has to be gone first.
        w.scene->RemoveGameObject(go);
    }
}

TEST_CASE("Gravity: the world's, times each body's factor", "[physics]")
{
    PhysicsWorkspace w;
    qxtest::LogCapture log;
    CHECK(w.world->GetGravity().y == Approx(-9.8f));
    auto go = MakePlaced("faller", qx::Vector3(0.0f, 10.0f, 0.0f));
    AddSphere(go, 0.5f);
    auto rb = AddBody(go);
    rb->gravityFactor = 2.0f;
    w.scene->AddGameObject(go);

    // A new gravity reaches bodies already in the world, each by its own factor.
    w.world->SetGravity(qx::Vector3(5.0f, 0.0f, 0.0f));
    w.Tick(30);
    // 5 m/s² times the factor 2 over 0.5 s gives 5 m/s. The tolerance is tight enough to notice
    // damping: 0.1 per second would already take off about 0.12 m/s.
    CHECK(Near(rb->GetLinearVelocity().x, 10.0f * 0.5f, 0.01f));
    // Exactly 0, as no tick ran under the old downward gravity and the new one has no y part.
    CHECK(rb->GetLinearVelocity().y == 0.0f);
    rb->SetGravityFactor(-1.0f);
    w.Tick(30);
    // The factor -1 turns the pull around on the live body: 5 - 5 × 0.5 = 2.5 m/s.
    CHECK(Near(rb->GetLinearVelocity().x, 5.0f - 5.0f * 0.5f, 0.01f));

    w.world->SetGravity(qx::Vector3(0.0f, NAN, 0.0f));
    // A gravity that is not finite is refused whole, with one warning, and the earlier vector
    // stays in force.
    CHECK(log.Count(LogLevel::Warning, "gravity") == 1);
    CHECK(w.world->GetGravity().x == 5.0f);
    // Without a current scene the facade answers nothing and changes nothing.
    CHECK(Physics::GetGravity() == qx::Vector3(0.0f, 0.0f, 0.0f));
    Physics::SetGravity(qx::Vector3(1.0f, 1.0f, 1.0f));
    CHECK(w.world->GetGravity().x == 5.0f);
}

// Catch2 runs the test case from the top for each section, so each one gets a fresh world with
// these layers and nothing left over from another.
TEST_CASE("Bodies: what is fixed at the build, scale and centres, the colliders' own bounds", "[physics]")
{
    PhysicsLayer solid;
    solid.name = "solid";
    solid.collideWith = {"all"};
    PhysicsLayer other;
    other.name = "other";
    other.collideWith = {"all"};
    PhysicsWorkspace w({solid, other});
    const Ray down(qx::Vector3(0.0f, 10.0f, 0.0f), qx::Vector3(0.0f, -1.0f, 0.0f));

    SECTION("isKinematic still gives a dynamic body")
    {
        auto go = MakePlaced("kinematic", qx::Vector3(0.0f, 5.0f, 0.0f));
        AddSphere(go, 0.5f);
        auto rb = AddBody(go);
        rb->isKinematic = true;
        w.scene->AddGameObject(go);
        // In 20 ticks, a third of a second, free fall covers about 0.5 × 9.8 × 0.111 = 0.54 m,
        // enough to pass below 4.5. A body that ignored gravity would still be at 5.
        w.Tick(20);
        CHECK(go->transform()->GetPosition().y < 4.5f);
    }
    SECTION("SetLayer on a live body applies when the body is built again")
    {
        auto go = MakePlaced("relayered", qx::Vector3(0.0f, 0.0f, 0.0f));
        AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
        auto rb = AddBody(go, true, "solid");
        w.scene->AddGameObject(go);
        Physics::RaycastHit hit;
        rb->SetLayer("other");
        // The live body is still found under its old layer and not under the new one.
        CHECK(w.world->Raycast(hit, down, 20.0f, Physics::GetLayerAsMask("solid")));
        CHECK_FALSE(w.world->Raycast(hit, down, 20.0f, Physics::GetLayerAsMask("other")));
        // Disabling drops the body and enabling builds a new one, which is when the new layer is
        // read.
        rb->SetEnabled(false);
        rb->SetEnabled(true);
        CHECK_FALSE(w.world->Raycast(hit, down, 20.0f, Physics::GetLayerAsMask("solid")));
        CHECK(w.world->Raycast(hit, down, 20.0f, Physics::GetLayerAsMask("other")));
    }
    SECTION("scale (2, 1, 1) stretches a box and moves its centre (1, 0, 0) to (2, 0, 0)")
    {
        auto go = MakePlaced("stretched", qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(2.0f, 1.0f, 1.0f));
        AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f), qx::Vector3(1.0f, 0.0f, 0.0f));
        auto rb = AddBody(go, true);
        w.scene->AddGameObject(go);
        const AABB bounds = w.world->GetBodyBounds(rb->GetBodyHandle());
        // The half width is 0.5 × 2 = 1 around the scaled centre x = 2, hence 1 to 3. The y and z
        // extents keep their half size of 0.5.
        CHECK(Near(bounds.min.x, 1.0f, 1e-3f));
        CHECK(Near(bounds.max.x, 3.0f, 1e-3f));
        CHECK(Near(bounds.min.y, -0.5f, 1e-3f));
        CHECK(Near(bounds.max.z, 0.5f, 1e-3f));
        // The body's position is that of its object, not of the collider's centre at x = 2.
        CHECK(Near(rb->GetPosition().x, 0.0f, 1e-5f));
    }
    SECTION("a default sphere collider is a sphere of radius 1 on its object")
    {
        auto go = MakePlaced("ball", qx::Vector3(0.0f, 0.0f, 0.0f));
        // The collider's fields are left at their defaults, so the ray from y = 10 should meet the
        // top of the sphere at y = 1, with the normal straight up.
        go->AddComponent(std::make_shared<SphereCollider>());
        AddBody(go, true);
        w.scene->AddGameObject(go);
        Physics::RaycastHit hit;
        REQUIRE(w.world->Raycast(hit, down, 20.0f, -1));
        CHECK(Near(hit.GetPoint().y, 1.0f, 1e-4f));
        CHECK(Near(hit.GetNormal().y, 1.0f, 1e-4f));
    }
    SECTION("a box collider's bounds before the object's transform")
    {
        BoxCollider box;
        box.size = qx::Vector3(2.0f, 4.0f, 6.0f);
        box.center = qx::Vector3(0.0f, 1.0f, 0.0f);
        const AABB bounds = box.GetAABBWithoutTransform();
        // size is the full edge length, so the bounds are centre ± size / 2: in y, 1 - 2 = -1 and
        // 1 + 2 = 3. No object is needed for this.
        CHECK(bounds.min == qx::Vector3(-1.0f, -1.0f, -3.0f));
        CHECK(bounds.max == qx::Vector3(1.0f, 3.0f, 3.0f));
    }
    SECTION("the facade's masks of a name no layer has are 0, with a warning each")
    {
        qxtest::LogCapture log;
        CHECK(Physics::GetLayerAsMask("nobody") == 0);
        CHECK(Physics::GetLayerCollisionMask("nobody") == 0);
        CHECK(log.Count(LogLevel::Warning, "Unknown physics layer 'nobody'") == 2);
        // solid collides with "all", which sets three bits: the two layers given here and one more
        // that the world has besides them.
        CHECK(Physics::GetLayerCollisionMask("solid") == 0b111);
    }
}

TEST_CASE("Bodies: a static body keeps its updates in edit mode", "[physics]")
{
    // The second argument runs the workspace in edit mode.
    PhysicsWorkspace w(DefaultLayers(), true);
    auto ground = AddGround(*w.scene);
    REQUIRE(ground->GetBodyHandle() != RigidBody::kInvalidBodyId);
    // Neither flag may be set, or the component would be skipped by the scene's updates in the
    // editor.
    CHECK_FALSE(ground->HasFlag(Component::Flags::IgnoreUpdate));
    CHECK_FALSE(ground->HasFlag(Component::Flags::IgnoreRenderUpdate));
    w.Tick(3);
    CHECK(ground->GetPosition().y == -1.0f);
}

TEST_CASE("Bodies: a sleeping body puts back a Transform that code moved, in the next tick", "[physics]")
{
    PhysicsWorkspace w;
    AddGround(*w.scene);
    struct Case
    {
        const char* name;
        bool fallsAsleep; ///< Lands and falls asleep on the ground, else is added asleep in the air.
        bool moveParent;  ///< Code moves the parent instead of the body's own object.
    };
    const Case cases[] = {{"added asleep, own Transform moved", false, false},
                          {"added asleep, parent moved", false, true},
                          {"fallen asleep on the ground, own Transform moved", true, false}};
    for (const Case& c : cases)
    {
        INFO(c.name);
        auto parent = MakePlaced("parent", qx::Vector3(0.0f, 0.0f, 0.0f));
        // From 0.6 the box has its bottom 0.1 above the ground and soon comes to rest; from 3 it
        // hangs in the air and must not fall.
        auto go = MakePlaced("box", qx::Vector3(2.0f, c.fallsAsleep ? 0.6f : 3.0f, 0.0f));
        AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
        auto rb = AddBody(go);
        // With false the body is added asleep, so gravity leaves it alone until something wakes
        // it.
        rb->activateOnCreation = c.fallsAsleep;
        w.scene->AddGameObject(parent);
        // The box is not added to the scene itself; it comes in as a child of the parent, which is
        // already there.
        go->SetParent(parent);
        const std::shared_ptr<Transform> transform = go->transform();
        bool asleep = false;
        // At most 10 s of ticks, ending with the first one after which the body sleeps, so the
        // pose read below is its resting one.
        for (int tick = 0; tick < 600 && !asleep; ++tick)
        {
            w.Tick();
            asleep = w.world->IsBodySleeping(rb->GetBodyHandle());
        }
        REQUIRE(asleep);
        const qx::Vector3 rest = rb->GetPosition();
        // Before anything is moved, the Transform has to agree with the body; otherwise the check
        // after the move would prove little.
        CHECK(transform->GetPosition().x == Approx(rest.x).margin(1e-5));
        CHECK(transform->GetPosition().y == Approx(rest.y).margin(1e-5));

        if (c.moveParent)
            parent->transform()->SetPosition(qx::Vector3(0.0f, 4.0f, 1.0f));
        else
            transform->SetPosition(qx::Vector3(-3.0f, 7.0f, 1.0f));
        w.Tick();
        // The body stayed where it slept, and the Transform shows it there again.
        CHECK(w.world->IsBodySleeping(rb->GetBodyHandle()));
        // Compared exactly, since a sleeping body is not integrated. The Transform gets a margin,
        // as its world position is worked out through the parent.
        CHECK(rb->GetPosition() == rest);
        const qx::Vector3 shown = transform->GetPosition();
        CHECK(shown.x == Approx(rest.x).margin(1e-5));
        CHECK(shown.y == Approx(rest.y).margin(1e-5));
        CHECK(shown.z == Approx(rest.z).margin(1e-5));
        w.scene->RemoveGameObject(parent);
    }
}

TEST_CASE("Bodies: the class needs a Transform, runs in edit mode and updates at 100", "[physics]")
{
    const ReflectedTypeBase* type = RigidBody::TypeOf();
    // The cast gives null if the attribute is absent, and the REQUIRE then ends the test before
    // the pointer is used.
    const auto* require = dynamic_cast<const RequireComponentAttribute*>(type->FindAttribute(RequireComponentAttribute::TypeOf()));
    REQUIRE(require);
    CHECK(require->requiredComponentType == Transform::TypeOf());
    CHECK(type->FindAttribute(ExecuteInEditModeAttribute::TypeOf()) != nullptr);
    CHECK(RigidBody::updateOrder == 100);
}

// The ball falls 0.5 m in about 0.32 s. The ground's handler then disables it and adds a second
// ball, while the first ball's own collision event is still to be delivered and has to arrive even
// so.
TEST_CASE("Events: handlers may remove and add bodies while events are delivered", "[physics]")
{
    PhysicsWorkspace w;
    auto ground = AddGround(*w.scene);
    auto go = MakePlaced("ball", qx::Vector3(0.0f, 1.0f, 0.0f));
    AddSphere(go, 0.5f);
    auto ball = AddBody(go);
    w.scene->AddGameObject(go);

    std::vector<std::string> heard;
    std::shared_ptr<GameObject> added;
    ground->onCollisionEnter.Subscribe([&](const OnCollisionEvent& e) {
        heard.push_back("ground enter");
        // The second ball's landing calls this handler again; without the return it would add a
        // third.
        if (added)
            return;
        // The other body goes at once, and a new one comes in its place.
        e.bodyB->SetEnabled(false);
        added = MakePlaced("second", qx::Vector3(3.0f, 1.0f, 0.0f));
        AddSphere(added, 0.5f);
        AddBody(added);
        w.scene->AddGameObject(added);
    });
    ball->onCollisionEnter.Subscribe([&](const OnCollisionEvent&) { heard.push_back("ball enter"); });
    ball->onCollision.Subscribe([&](const OnCollisionEvent& e) {
        // The queued event keeps both components alive though the body is gone.
        heard.push_back(e.bodyA->GetBodyHandle() == RigidBody::kInvalidBodyId ? "ball collision, no body" : "ball collision");
    });

    int tick = 0;
    // Stops after the tick in which the first event is heard, so the checks below see what that
    // single tick delivered. The limit of 120 ticks keeps a missed landing from looping forever.
    while (heard.empty() && tick++ < 120)
        w.Tick();
    REQUIRE_FALSE(heard.empty());
    CHECK(std::count(heard.begin(), heard.end(), "ground enter") == 1);
    CHECK(std::count(heard.begin(), heard.end(), "ball collision, no body") == 1);
    // Emptied so that the later comparison covers the second landing alone.
    heard.clear();
    CHECK(ball->GetBodyHandle() == RigidBody::kInvalidBodyId);
    // Removing the body has to clear the contact on both sides, or the ground would go on listing
    // a body that no longer exists.
    CHECK(ball->bodiesInContact.empty());
    CHECK(ground->bodiesInContact.empty());

    // The body added from the handler lands like any other.
    REQUIRE(added != nullptr);
    const std::shared_ptr<RigidBody> second = added->GetComponent<RigidBody>();
    REQUIRE(second->GetBodyHandle() != RigidBody::kInvalidBodyId);
    w.Tick(60);
    CHECK(Near(added->transform()->GetPosition().y, 0.5f, 0.02f));
    // One entry only: the second ball has no handlers of its own, and the first, without a body,
    // raises no more events.
    CHECK(heard == std::vector<std::string>{"ground enter"});
    REQUIRE(ground->GetContactedObjects().size() == 1);
    CHECK(ground->GetContactedObjects()[0] == added);
}

// A swept body can be stopped just short of the surface, where a contact might be lost and found
// again. That would show up as a second enter or as a tick without a contact.
TEST_CASE("Continuous collision: a fast body landing hears one enter and keeps its contact", "[physics]")
{
    PhysicsWorkspace w;
    auto ground = AddGround(*w.scene);
    auto go = MakePlaced("pellet", qx::Vector3(0.0f, 6.0f, 0.0f));
    AddSphere(go, 0.1f);
    auto pellet = AddBody(go);
    pellet->useLinearCastQuality = true;
    w.scene->AddGameObject(go);
    int enters = 0;
    pellet->onCollisionEnter.Subscribe([&enters](const OnCollisionEvent&) { ++enters; });
    pellet->SetLinearVelocity(qx::Vector3(0.0f, -90.0f, 0.0f)); // 1.5 m a tick
    bool stayedInContact = true;
    for (int tick = 0; tick < 120; ++tick)
    {
        w.Tick();
        if (enters > 0)
            stayedInContact = stayedInContact && pellet->bodiesInContact.size() == 1;
    }
    CHECK(go->transform()->GetPosition().y > 0.0f); // did not go through the ground
    CHECK(enters == 1);
    CHECK(stayedInContact);
    REQUIRE(pellet->bodiesInContact.size() == 1);
    CHECK(pellet->bodiesInContact[0].mBodyID == ground->GetBodyHandle());
    // The ground is listed once and with a count of 1, so the repeated ticks in contact have not
    // added to it.
    CHECK(pellet->bodiesInContact[0].mCount == 1);
}

TEST_CASE("Continuous collision: a fast body of two parts lands, then slides along the ground unhindered", "[physics]")
{
    PhysicsWorkspace w;
    AddGround(*w.scene);
    auto go = MakePlaced("pair", qx::Vector3(0.0f, 6.0f, 0.0f));
    AddSphere(go, 0.1f, qx::Vector3(-0.15f, 0.0f, 0.0f));
    AddSphere(go, 0.1f, qx::Vector3(0.15f, 0.0f, 0.0f));
    auto pair = AddBody(go);
    pair->useLinearCastQuality = true;
    // Only the three translations are free. With rotation locked the pair cannot tip or roll, both
    // spheres stay level, and the resting height is simply their radius, 0.1.
    pair->allowedDOFs = static_cast<AllowedDOFs>(static_cast<uint8_t>(AllowedDOFs::TranslationX) |
                                                 static_cast<uint8_t>(AllowedDOFs::TranslationY) |
                                                 static_cast<uint8_t>(AllowedDOFs::TranslationZ));
    w.scene->AddGameObject(go);
    pair->SetLinearVelocity(qx::Vector3(0.0f, -90.0f, 0.0f));
    w.Tick(60);
    CHECK(go->transform()->GetPosition().y == Approx(0.1f).margin(0.02f));
    // Along the ground the sweep meets nothing it moves into.
    pair->SetLinearVelocity(qx::Vector3(60.0f, 0.0f, 0.0f));
    w.Tick(10);
    // 60 m/s for 10 ticks is 10 m; the bound of 8 allows for friction. A sweep that took the
    // ground underneath for an obstacle would hold the body near x = 0.
    CHECK(go->transform()->GetPosition().x > 8.0f);
    // The height must not change either: the slide neither lifts the pair nor presses it into the
    // ground.
    CHECK(go->transform()->GetPosition().y == Approx(0.1f).margin(0.02f));
}
