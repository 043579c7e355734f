// Hinges and physics groups: when the joint exists, where its pivot and axis are, limits, the
// limit spring and friction; which pairs a group's filter lets collide, disableCollision in
// either enable order and on a touching pair, and groups larger than their first table.

#include <catch2/catch.hpp>

#include "PhysicsTestSupport.h"
#include "TestLogCapture.h"

#include "physics/BulletInternals.h"
#include "physics/HingeConstraint.h"
#include "physics/PhysicsGroupRoot.h"
#include "render/RenderTypesTestSupport.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/SerializationInfoStorage.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>

using namespace physics_tests;

namespace
{
// The new layer goes on the end of a copy of the defaults, so the layers already in the list keep
// their indices.
std::vector<PhysicsLayer> Layers()
{
    std::vector<PhysicsLayer> layers = DefaultLayers();
    PhysicsLayer ghost; // collides with nothing: joints alone act on these bodies
    ghost.name = "ghost";
    layers.push_back(ghost);
    return layers;
}

/// An object with a Transform only, placed and turned, that a hinge can use as attachment.
std::shared_ptr<Transform> AddAttachment(PhysicsWorkspace& w, const qx::Vector3& at, const qx::Quaternion& rotation,
                                         const std::shared_ptr<GameObject>& parent = nullptr)
{
    auto go = MakePlaced("attachment", at);
    // The rotation is set before any parenting. The one parent used in this file is unrotated, so
    // the attachment's turn is the same in its parent's frame and in the world.
    go->transform()->SetRotation(rotation);
    // An attachment under a parent is not added to the scene itself; it belongs to the scene
    // through the parent. Without a parent it has to be added here.
    if (parent)
        go->SetParent(parent);
    else
        w.scene->AddGameObject(go);
    return go->transform();
}

/// Y (the hinge axis) turned onto world Z.
qx::Quaternion AxisAlongZ()
{
    // A quarter turn (π/2) about X takes Y (0, 1, 0) to (0, cos 90°, sin 90°) = (0, 0, 1). With
    // the hinge axis along Z, gravity along -Y can swing the arm in the XY plane.
    return qx::Quaternion::FromAngleAxis(1.5707963f, qx::Vector3(1.0f, 0.0f, 0.0f));
}

/// The frame's point p of rb in world space.
qx::Vector3 WorldPoint(const RigidBody& rb, const qx::Vector3& p)
{
    // Points are given from the object's origin and not from the centre of mass, so a local point
    // names the same spot of the box whatever centerOfMass is set to.
    return rb.GetTransform() * p;
}

/// The angle of rb about world Z (from its X axis).
float AngleAboutZ(const RigidBody& rb)
{
    const qx::Matrix4 m = rb.GetTransform();
    // The first column of the matrix is where the body's X axis points. The result is 0 for the
    // arm as built and about -π/2 when it hangs straight down; it lies within ±π.
    return std::atan2(m(1, 0), m(0, 0));
}

// Keeps the two bodies and the hinge together so that a test can read the arm, look at the joint
// and switch the objects off when it is done with them.
struct Pendulum
{
    std::shared_ptr<RigidBody> anchor;
    std::shared_ptr<RigidBody> arm;
    std::shared_ptr<HingeConstraint> hinge;
};

/// A static anchor at the origin and a 1 m arm from (1, 0, 0) to (2, 0, 0) hinged at (1, 0, 0)
/// about world Z; the hinge's own object is added last.
Pendulum MakePendulum(PhysicsWorkspace& w, const qx::Vector3& armCentreOfMass = qx::Vector3(0.0f, 0.0f, 0.0f),
                      std::function<void(HingeConstraint&)> setUp = nullptr)
{
    Pendulum p;
    auto anchorGo = MakePlaced("anchor", qx::Vector3(0.0f, 0.0f, 0.0f));
    AddBox(anchorGo, qx::Vector3(0.2f, 0.2f, 0.2f));
    p.anchor = AddBody(anchorGo, true, "ghost");
    w.scene->AddGameObject(anchorGo);
    auto armGo = MakePlaced("arm", qx::Vector3(1.5f, 0.0f, 0.0f));
    AddBox(armGo, qx::Vector3(1.0f, 0.2f, 0.2f));
    p.arm = AddBody(armGo, false, "ghost");
    // Set before the object enters the scene, because the Bullet body is built at that point and
    // the joint frames have to account for the offset.
    p.arm->centerOfMass = armCentreOfMass;
    w.scene->AddGameObject(armGo);

    auto hingeGo = MakePlaced("hinge", qx::Vector3(0.0f, 0.0f, 0.0f));
    p.hinge = std::make_shared<HingeConstraint>();
    p.hinge->rigidBody1 = p.anchor;
    p.hinge->rigidBody2 = p.arm;
    // One transform serves both sides, so the two joint frames coincide in the world at the start
    // and the joint has nothing to pull together.
    p.hinge->attachment1 = AddAttachment(w, qx::Vector3(1.0f, 0.0f, 0.0f), AxisAlongZ());
    p.hinge->attachment2 = p.hinge->attachment1;
    // Runs after the defaults and before the hinge is enabled: a caller can replace the
    // attachments or set limits, and the joint is built with those values.
    if (setUp)
        setUp(*p.hinge);
    hingeGo->AddComponent(p.hinge);
    // Both bodies are already in the scene, so enabling the hinge here creates the joint at once.
    // Callers can read GetJoint() without a tick.
    w.scene->AddGameObject(hingeGo);
    return p;
}

/// A dynamic 1 m box without gravity at position, under parent when given.
std::shared_ptr<RigidBody> MakeFloatingBox(PhysicsWorkspace& w, const std::string& tag, const qx::Vector3& position,
                                           const std::shared_ptr<GameObject>& parent = nullptr)
{
    auto go = MakePlaced(tag, position);
    AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
    auto rb = AddBody(go);
    // Without gravity the boxes stay in their row, so a contact seen or missed in a test comes
    // from overlap and filtering and not from falling. It is set before the body is built.
    rb->gravityFactor = 0.0f;
    // With a parent, the box enters the world together with that parent, so the caller must add
    // the parent to the scene. GetBulletState() and contacts mean nothing before then.
    if (parent)
        go->SetParent(parent);
    else
        w.scene->AddGameObject(go);
    return rb;
}

// Looks only in a's contact list. A test that needs to know that both bodies dropped the contact
// has to ask twice, with the arguments swapped.
bool Touching(const RigidBody& a, const RigidBody& b)
{
    return std::any_of(a.bodiesInContact.begin(), a.bodiesInContact.end(),
                       [&b](const RigidBody::BodyAndCount& e) { return e.mBodyID == b.GetBodyHandle(); });
}

// Joins two bodies that are already placed. The pivot is the midpoint of their positions: boxes at
// x = 0 and x = 0.8 get it at x = 0.4. The hinge is enabled inside this call, so any warning about
// disableCollision is logged before it returns.
std::shared_ptr<HingeConstraint> Join(PhysicsWorkspace& w, const std::shared_ptr<RigidBody>& a, const std::shared_ptr<RigidBody>& b,
                                      bool disableCollision)
{
    auto go = MakePlaced("joint", qx::Vector3(0.0f, 0.0f, 0.0f));
    auto hinge = std::make_shared<HingeConstraint>();
    hinge->rigidBody1 = a;
    hinge->rigidBody2 = b;
    hinge->disableCollision = disableCollision;
    // The pivot where the two already are: the joint pulls nothing together.
    hinge->attachment1 = AddAttachment(w, (a->GetPosition() + b->GetPosition()) * 0.5f, qx::Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    hinge->attachment2 = hinge->attachment1;
    go->AddComponent(hinge);
    w.scene->AddGameObject(go);
    return hinge;
}
} // namespace

TEST_CASE("A hinge turns its arm about the attachment's Y axis through the attachment", "[physics]")
{
    PhysicsWorkspace w(Layers());
    // The second offset moves the centre of mass away from the box centre. Bullet measures joint
    // frames from the centre of mass, so this pass fails if the offset is left out of the frame.
    const qx::Vector3 offsets[] = {qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(0.3f, 0.1f, 0.0f)};
    for (const qx::Vector3& offset : offsets)
    {
        INFO("centre of mass offset x " << offset.x);
        Pendulum p = MakePendulum(w, offset);
        REQUIRE(p.hinge->GetJoint());
        float maxOffAxis = 0.0f, maxPivotDrift = 0.0f, lowestEnd = 0.0f;
        for (int i = 0; i < 60; ++i)
        {
            w.Tick();
            // A hinge about Z leaves angular velocity on Z only. The largest x or y part over the
            // whole swing shows whether the axis tilted at any moment, not just at the end.
            const qx::Vector3 omega = p.arm->GetAngularVelocity();
            maxOffAxis = std::max(maxOffAxis, std::max(std::fabs(omega.x), std::fabs(omega.y)));
            // The arm's centre starts at x = 1.5, so its local point (-0.5, 0, 0) lies at (1, 0,
            // 0), the attachment. Its distance from there is how far the pivot has slipped.
            maxPivotDrift = std::max(maxPivotDrift, (WorldPoint(*p.arm, qx::Vector3(-0.5f, 0.0f, 0.0f)) - qx::Vector3(1.0f, 0.0f, 0.0f)).Length());
            // The free end starts at (2, 0, 0), 1 m from the pivot, and is at y = -1 when the arm
            // hangs straight down. The lowest value is kept because the arm swings on past that
            // point.
            lowestEnd = std::min(lowestEnd, WorldPoint(*p.arm, qx::Vector3(0.5f, 0.0f, 0.0f)).y);
        }
        CHECK(lowestEnd < -0.9f); // it swung down
        CHECK(maxOffAxis < 0.01f);
        // The pivot stays at the attachment (not 0.3 m off with the centre of mass).
        CHECK(maxPivotDrift < 0.02f);
        // Both passes share one world. Switching the bodies off ends this pendulum's joint, so the
        // next pass simulates only its own.
        p.arm->gameObject()->SetActive(false);
        p.anchor->gameObject()->SetActive(false);
    }
}

TEST_CASE("Hinge frames: no attachment is the body origin; a scaled parent changes nothing", "[physics]")
{
    PhysicsWorkspace w(Layers());
    SECTION("without attachments the origins meet, also with an off-origin centre of mass")
    {
        auto anchorGo = MakePlaced("anchor", qx::Vector3(0.0f, 0.0f, 0.0f));
        AddBox(anchorGo, qx::Vector3(0.2f, 0.2f, 0.2f));
        auto anchor = AddBody(anchorGo, true, "ghost");
        w.scene->AddGameObject(anchorGo);
        // The arm starts 0.5 m above the anchor, so the joint has to move it. Had the origins met
        // from the start, the check would pass without any pull.
        auto armGo = MakePlaced("arm", qx::Vector3(0.0f, 0.5f, 0.0f));
        AddBox(armGo, qx::Vector3(0.2f, 0.2f, 0.2f));
        auto arm = AddBody(armGo, false, "ghost");
        // If the joint used the centre of mass as the arm's frame, the origin would settle 0.2 m
        // away from the anchor, far outside the 0.01 m allowed below.
        arm->centerOfMass = qx::Vector3(0.2f, 0.0f, 0.0f);
        arm->gravityFactor = 0.0f;
        w.scene->AddGameObject(armGo);
        auto hingeGo = MakePlaced("hinge", qx::Vector3(0.0f, 0.0f, 0.0f));
        auto hinge = std::make_shared<HingeConstraint>();
        hinge->rigidBody1 = anchor;
        hinge->rigidBody2 = arm;
        hingeGo->AddComponent(hinge);
        w.scene->AddGameObject(hingeGo);
        // 120 ticks are two seconds, which gives the joint time to draw the arm in. Gravity is off
        // for the arm, so nothing else moves it.
        w.Tick(120);
        CHECK(arm->GetPosition().Length() < 0.01f);
    }
    SECTION("an attachment under a scaled parent frames the joint like an unscaled one")
    {
        auto parent = MakePlaced("scaled", qx::Vector3(1.0f, 0.0f, 0.0f), qx::Vector3(3.0f, 3.0f, 3.0f));
        w.scene->AddGameObject(parent);
        auto scaled = AddAttachment(w, qx::Vector3(1.0f, 0.0f, 0.0f), AxisAlongZ(), parent);
        // Set again after parenting, so the attachment is at world (1, 0, 0) like the plain one.
        // Taken as a local position under this parent, the same numbers would mean x = 1 + 3 × 1 =
        // 4.
        scaled->SetPosition(qx::Vector3(1.0f, 0.0f, 0.0f));
        Pendulum plain = MakePendulum(w);
        Pendulum underScaled = MakePendulum(w, qx::Vector3(0.0f, 0.0f, 0.0f), [&scaled](HingeConstraint& h) {
            h.attachment1 = scaled;
            h.attachment2 = scaled;
        });
        // GetJoint() returns the base constraint type; the frame offsets are members of the 6-DoF
        // spring constraint. A null joint stays null through the cast, so the REQUIREs below still
        // catch it.
        auto* a = static_cast<btGeneric6DofSpring2Constraint*>(plain.hinge->GetJoint());
        auto* b = static_cast<btGeneric6DofSpring2Constraint*>(underScaled.hinge->GetJoint());
        REQUIRE(a);
        REQUIRE(b);
        // Side 0 compares the frames in the anchor, side 1 those in the arm. Rows of a pure
        // rotation have length 1; a parent scale of 3 left in the basis would change that length
        // and show up in the row differences.
        for (int side = 0; side < 2; ++side)
        {
            const btTransform& fa = side ? a->getFrameOffsetB() : a->getFrameOffsetA();
            const btTransform& fb = side ? b->getFrameOffsetB() : b->getFrameOffsetA();
            CHECK((fa.getOrigin() - fb.getOrigin()).length() < 1e-5f);
            for (int r = 0; r < 3; ++r)
                CHECK((fa.getBasis()[r] - fb.getBasis()[r]).length() < 1e-5f);
        }
    }
}

TEST_CASE("A hinge's joint exists while it and both bodies are enabled", "[physics]")
{
    PhysicsWorkspace w(Layers());
    auto hingeGo = MakePlaced("hinge", qx::Vector3(0.0f, 0.0f, 0.0f));
    auto hinge = std::make_shared<HingeConstraint>();
    // Both bodies overlap at the origin. On the ghost layer that has no effect, so the test is
    // about the joint's lifetime alone.
    auto aGo = MakePlaced("a", qx::Vector3(0.0f, 0.0f, 0.0f));
    AddBox(aGo, qx::Vector3(1.0f, 1.0f, 1.0f));
    auto a = AddBody(aGo, true, "ghost");
    auto bGo = MakePlaced("b", qx::Vector3(0.0f, 0.0f, 0.0f));
    AddBox(bGo, qx::Vector3(1.0f, 1.0f, 1.0f));
    auto b = AddBody(bGo, false, "ghost");
    hinge->rigidBody1 = a;
    hinge->rigidBody2 = b;
    hingeGo->AddComponent(hinge);

    // The hinge is enabled first, while neither body is in the world. It has to wait and be
    // completed by the second body, which is why the joint is checked after each object is added.
    w.scene->AddGameObject(hingeGo);
    CHECK_FALSE(hinge->GetJoint());
    w.scene->AddGameObject(aGo);
    CHECK_FALSE(hinge->GetJoint());
    w.scene->AddGameObject(bGo);
    btTypedConstraint* joint = hinge->GetJoint();
    REQUIRE(joint);
    hinge->TryToCreateConstraint();
    CHECK(hinge->GetJoint() == joint); // never replaced while it exists

    // Disabling one body must remove the joint, since a Bullet constraint refers to both of its
    // rigid bodies. The hinge itself stays enabled, and so the joint returns with the body.
    b->SetEnabled(false);
    CHECK_FALSE(hinge->GetJoint());
    b->SetEnabled(true);
    REQUIRE(hinge->GetJoint());
    // After a full off and on cycle the hinge must be listed once in the body and the world must
    // hold one constraint. A second registration or a joint left behind would raise these counts.
    CHECK(std::count(b->constraints.begin(), b->constraints.end(), hinge.get()) == 1);
    CHECK(w.world->GetImpl()->world->getNumConstraints() == 1);

    SECTION("disabling the hinge removes its joint and its registrations")
    {
        hinge->SetEnabled(false);
        CHECK_FALSE(hinge->GetJoint());
        CHECK(a->constraints.empty());
        CHECK(b->constraints.empty());
        CHECK(w.world->GetImpl()->world->getNumConstraints() == 0);
    }
    SECTION("a world that ends with the joint in it takes the joint out first")
    {
        // Term() runs while the hinge and both bodies are still enabled. Afterwards neither the
        // joint nor the Bullet state may remain, and disabling the hinge later must still clear
        // its registration without a world.
        w.world->Term();
        CHECK_FALSE(hinge->GetJoint());
        CHECK_FALSE(a->GetBulletState());
        hinge->SetEnabled(false);
        CHECK(b->constraints.empty());
    }
}

TEST_CASE("Hinge limits hold; the limit spring softens them; friction brakes the turn", "[physics]")
{
    PhysicsWorkspace w(Layers());
    // Builds a fresh pendulum with the given settings, lets it swing for 90 ticks (1.5 s) and
    // returns the most negative angle it reached. The arm is switched off at the end so that the
    // next call starts without it.
    auto lowest = [&](std::function<void(HingeConstraint&)> setUp) {
        Pendulum p = MakePendulum(w, qx::Vector3(0.0f, 0.0f, 0.0f), setUp);
        float low = 0.0f;
        for (int i = 0; i < 90; ++i)
        {
            w.Tick();
            low = std::min(low, AngleAboutZ(*p.arm));
        }
        p.arm->gameObject()->SetActive(false);
        return low;
    };
    const float free = lowest(nullptr);
    // Half a radian to each side. Gravity drives the arm towards negative angles, so limitsMin is
    // the one that stops it. The spring frequency stays at its default of 0, which gives a hard
    // stop.
    const float hard = lowest([](HingeConstraint& h) {
        h.limitsMin = -0.5f;
        h.limitsMax = 0.5f;
    });
    const float soft = lowest([](HingeConstraint& h) {
        h.limitsMin = -0.5f;
        h.limitsMax = 0.5f;
        // The arm meets the limit with the speed of its fall, so it goes further than the resting
        // deflection of about 4.9 / 55 = 0.09 rad. That is why the lower bound checked below is as
        // wide as -0.9.
        h.limitsSpringSettings.mFrequency = 4.0f;
        h.limitsSpringSettings.mDamping = 0.5f;
    });
    CHECK(free < -1.5f);
    CHECK(hard > -0.55f);
    // Past the limit the spring gives: gravity's 4.9 N m against 0.087 kg m² × (8π)² per rad.
    CHECK(soft < hard - 0.05f);
    CHECK(soft > -0.9f);

    SECTION("friction")
    {
        // An arm hinged through its own centre: gravity gives no torque, a spin slows by T / I.
        auto spin = [&](float friction) {
            Pendulum p = MakePendulum(w, qx::Vector3(0.0f, 0.0f, 0.0f), [&w, friction](HingeConstraint& h) {
                // Replaces both default attachments with one at the arm's own centre, x = 1.5. The
                // lambda captures the workspace because setUp is handed only the hinge.
                h.attachment2 = AddAttachment(w, qx::Vector3(1.5f, 0.0f, 0.0f), AxisAlongZ());
                h.attachment1 = h.attachment2;
                h.maxFrictionTorque = friction;
            });
            p.arm->SetGravityFactor(0.0f);
            // Set after the body exists, because a velocity belongs to the built body. The spin is
            // about Z, the free axis, so the joint itself does not oppose it.
            p.arm->SetAngularVelocity(qx::Vector3(0.0f, 0.0f, 5.0f));
            w.Tick(60);
            const float omega = p.arm->GetAngularVelocity().z;
            p.arm->gameObject()->SetActive(false);
            return omega;
        };
        // Moment of inertia of a 1 kg box about Z, m (w² + h²) / 12 with sides 1 and 0.2: 0.0867
        // kg m².
        const float inertia = (1.0f + 0.04f) / 12.0f;
        CHECK(spin(0.0f) == Approx(5.0f).margin(0.05));
        // Over 60 ticks, one second, 0.1 N m takes off 0.1 / 0.0867 = 1.15 rad/s, which leaves
        // about 3.85.
        CHECK(spin(0.1f) == Approx(5.0f - 0.1f / inertia).margin(0.15));
        // 10 N m would stop the spin in about 0.04 s. For the rest of the second the friction must
        // hold the arm still and not drive it backwards, so the expected speed is 0.
        CHECK(spin(10.0f) == Approx(0.0f).margin(0.01));
    }
}

TEST_CASE("disableCollision needs one group root; the pair stops colliding at once", "[physics]")
{
    PhysicsWorkspace w;
    SECTION("bodies under no group root keep colliding, with a warning")
    {
        auto a = MakeFloatingBox(w, "a", qx::Vector3(0.0f, 0.0f, 0.0f));
        // The boxes are 1 m wide and 0.8 m apart, so they overlap by 0.2 m and touch in the first
        // step unless something filters the pair.
        auto b = MakeFloatingBox(w, "b", qx::Vector3(0.8f, 0.0f, 0.0f));
        qxtest::LogCapture log;
        auto hinge = Join(w, a, b, true);
        // Only the filtering is refused. The joint is still made, and the bodies stay hinged while
        // they collide.
        CHECK(hinge->GetJoint());
        CHECK(log.Count(LogLevel::Warning, "Can't disable collision, no filter for bodyA") == 1);
        w.Tick();
        CHECK(Touching(*a, *b));
    }
    SECTION("the other two warnings")
    {
        auto rootGo = MakePlaced("root", qx::Vector3(0.0f, 0.0f, 0.0f));
        rootGo->AddComponent(std::make_shared<PhysicsGroupRoot>());
        auto otherRootGo = MakePlaced("otherRoot", qx::Vector3(0.0f, 0.0f, 0.0f));
        otherRootGo->AddComponent(std::make_shared<PhysicsGroupRoot>());
        auto a = MakeFloatingBox(w, "a", qx::Vector3(0.0f, 0.0f, 0.0f), rootGo);
        auto c = MakeFloatingBox(w, "c", qx::Vector3(0.0f, 3.0f, 0.0f), otherRootGo);
        w.scene->AddGameObject(rootGo);
        w.scene->AddGameObject(otherRootGo);
        auto b = MakeFloatingBox(w, "b", qx::Vector3(0.8f, 0.0f, 0.0f));
        qxtest::LogCapture log;
        // The joins are a with b, which has no group root, and a with c, which is under another
        // root. In both the first body has a filter, so the check gets past bodyA and each call
        // logs its own warning.
        Join(w, a, b, true);
        Join(w, a, c, true);
        CHECK(log.Count(LogLevel::Warning, "Can't disable collision, no filter for bodyB") == 1);
        CHECK(log.Count(LogLevel::Warning, "Can't disable collision, different filters for bodyA and bodyB") == 1);
        // Two warnings in total means that each join logged exactly one and did not go on to
        // report a second reason.
        CHECK(log.CountAtLeast(LogLevel::Warning) == 2);
    }
    SECTION("under one root the joined pair stops colliding, each still collides with the group")
    {
        // Catch2 runs this section once for each generated value, with a new workspace every time.
        // Both enable orders must end in the same state, so the checks at the end are shared.
        const bool hingeFirst = GENERATE(true, false);
        INFO((hingeFirst ? "hinge enabled before the bodies" : "hinge enabled after the bodies touch"));
        // Opened before any object is made, so the later check for zero warnings covers building
        // the group as well as making the joint.
        qxtest::LogCapture log;
        auto rootGo = MakePlaced("root", qx::Vector3(0.0f, 0.0f, 0.0f));
        auto root = std::make_shared<PhysicsGroupRoot>();
        rootGo->AddComponent(root);
        // The row is c, a, b, d at x = -0.8, 0, 0.8 and 1.6. Neighbours overlap by 0.2 m, and
        // boxes two places apart have a gap of 0.6 m. So a still has c, and b still has d, to
        // touch when the pair a and b is switched off.
        auto a = MakeFloatingBox(w, "a", qx::Vector3(0.0f, 0.0f, 0.0f), rootGo);
        auto b = MakeFloatingBox(w, "b", qx::Vector3(0.8f, 0.0f, 0.0f), rootGo);
        auto c = MakeFloatingBox(w, "c", qx::Vector3(-0.8f, 0.0f, 0.0f), rootGo);
        auto d = MakeFloatingBox(w, "d", qx::Vector3(1.6f, 0.0f, 0.0f), rootGo);
        std::shared_ptr<HingeConstraint> hinge;
        if (hingeFirst)
        {
            // The hinge registers with bodies that are not built yet; the last body's build makes it.
            hinge = std::make_shared<HingeConstraint>();
            hinge->rigidBody1 = a;
            hinge->rigidBody2 = b;
            hinge->disableCollision = true;
            auto attachment = MakePlaced("pivot", qx::Vector3(0.4f, 0.0f, 0.0f));
            attachment->SetParent(rootGo);
            hinge->attachment1 = attachment->transform();
            hinge->attachment2 = hinge->attachment1;
            rootGo->AddComponent(hinge);
            w.scene->AddGameObject(rootGo);
            REQUIRE(hinge->GetJoint());
            w.Tick();
        }
        else
        {
            w.scene->AddGameObject(rootGo);
            w.Tick();
            // The contact must exist before the hinge is made; otherwise its absence afterwards
            // would prove nothing.
            REQUIRE(Touching(*a, *b));
            hinge = Join(w, a, b, true);
            REQUIRE(hinge->GetJoint());
            // The pair's contact ends with the joint, before any step.
            CHECK_FALSE(Touching(*a, *b));
            // Asked from the other side too, because each body keeps its own contact list and both
            // must lose the entry.
            CHECK_FALSE(Touching(*b, *a));
        }
        CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
        w.Tick();
        CHECK_FALSE(Touching(*a, *b));
        CHECK(Touching(*a, *c));
        CHECK(Touching(*b, *d));
        // Four boxes are under the root, and each counts once. The hinge and its pivot object add
        // nothing to the count.
        CHECK(root->bodiesCount == 4);
    }
}

TEST_CASE("Group roots: ids, sub-groups, and a table that grows past 16 bodies", "[physics]")
{
    PhysicsWorkspace w;
    auto rootGo = MakePlaced("root", qx::Vector3(0.0f, 0.0f, 0.0f));
    auto root = std::make_shared<PhysicsGroupRoot>();
    rootGo->AddComponent(root);
    std::vector<std::shared_ptr<RigidBody>> bodies;
    // Boxes 1 m wide every 0.9 m, so each overlaps its neighbours by 0.1 m. Seventeen bodies get
    // sub-group ids 0 to 16, one more than a table for 16 can hold.
    for (int i = 0; i < 17; ++i)
        bodies.push_back(MakeFloatingBox(w, "b" + std::to_string(i), qx::Vector3(0.9f * float(i), 0.0f, 0.0f), rootGo));
    auto secondGo = MakePlaced("second", qx::Vector3(0.0f, 5.0f, 0.0f));
    auto second = std::make_shared<PhysicsGroupRoot>();
    secondGo->AddComponent(second);
    MakeFloatingBox(w, "other", qx::Vector3(0.0f, 5.0f, 0.0f), secondGo);
    w.scene->AddGameObject(rootGo);
    w.scene->AddGameObject(secondGo);

    CHECK(root->groupId == 1); // the first root of a physics run
    CHECK(second->groupId == 2);
    // Ids follow the order in which the bodies were put under the root. The filter calls below
    // depend on this when they use an index of the vector as a sub-group id.
    for (size_t i = 0; i < bodies.size(); ++i)
        CHECK(bodies[i]->GetBulletState()->subGroupId == i);
    // A lower bound and not an exact size, since a table may grow by more than one entry at a
    // time.
    CHECK(root->group_filter->GetSubGroupCount() >= 17);

    // The 17th body's pairs collide, and its pair with its neighbour can be switched off.
    w.Tick();
    CHECK(Touching(*bodies[16], *bodies[15]));
    auto hinge = Join(w, bodies[15], bodies[16], true);
    w.Tick();
    CHECK_FALSE(Touching(*bodies[16], *bodies[15]));
    CHECK(Touching(*bodies[15], *bodies[14]));
    CHECK_FALSE(root->group_filter->IsCollisionEnabled(15, 16));
    // Asked with the larger id first, so the lookup must work in either order. The answer is about
    // the filter and not about contact: these two boxes are 1.8 m apart. A body paired with
    // itself, as in the next check, is never enabled.
    CHECK(root->group_filter->IsCollisionEnabled(16, 14));
    CHECK_FALSE(root->group_filter->IsCollisionEnabled(3, 3));
}

TEST_CASE("The hinge's settings types keep their scene-file names and defaults", "[physics]")
{
    scene_tests::RegistryScope registry;
    SerializationInfoStorage& types = GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
    // Types are looked up by the names scene files carry, which differ from the C++ names for
    // these three. Renaming a C++ type is harmless as long as the registered string stays.
    CHECK(types.GetTypeByName("JPH::SpringSettings") == GetReflectedType<SpringSettings>());
    CHECK(types.GetTypeByName("JPH::MotorSettings") == GetReflectedType<MotorSettings>());
    CHECK(types.GetTypeByName("JPH::ESpringMode") == GetReflectedType<SpringMode>());
    CHECK(types.GetTypeByName("HingeConstraint") == HingeConstraint::TypeOf());
    CHECK(types.GetTypeByName("PhysicsGroupRoot") == PhysicsGroupRoot::TypeOf());

    const HingeConstraint hinge;
    // ±π covers a whole turn, so a hinge with default limits is free. The comparison is exact
    // because both sides are the same float literal.
    CHECK(hinge.limitsMin == -3.1415927f);
    CHECK(hinge.limitsMax == 3.1415927f);
    CHECK(hinge.maxFrictionTorque == 0.0f);
    CHECK(hinge.limitsSpringSettings.mMode == SpringMode::FrequencyAndDamping);
    // A limit frequency of 0 means no spring, the hard stop of the limits test. The motor's own
    // spring defaults to 2, so the two SpringSettings members of a hinge start out with different
    // values.
    CHECK(hinge.limitsSpringSettings.mFrequency == 0.0f);
    CHECK(hinge.motorSettings.mSpringSettings.mFrequency == 2.0f);
    CHECK(hinge.motorSettings.mSpringSettings.mDamping == 1.0f);
    CHECK(hinge.motorSettings.mMinTorqueLimit == -FLT_MAX);
    CHECK(hinge.motorSettings.mMaxForceLimit == FLT_MAX);
    CHECK_FALSE(hinge.disableCollision);
}

TEST_CASE("A hinge's fields in YAML, the spring mode by name", "[physics]")
{
    scene_tests::RegistryScope registry;
    HingeConstraint hinge;
    // The three values set here differ from the defaults, so a field that was not read back would
    // show. 50 and -0.25 are exact in binary, which lets the checks after reading use ==.
    hinge.limitsSpringSettings.mMode = SpringMode::StiffnessAndDamping;
    hinge.limitsSpringSettings.mFrequency = 50.0f;
    hinge.limitsMin = -0.25f;
    const std::string yaml = render_tests::WriteYaml(HingeConstraint::TypeOf(), &hinge);
    const std::vector<std::string> keys = render_tests::TopLevelKeys(yaml);
    // The reflection writes a class's own fields before those it inherits.
    const std::vector<std::string> expected = {"limitsSpringSettings", "motorSettings", "limitsMin", "limitsMax",
                                               "maxFrictionTorque", "attachment1", "attachment2", "rigidBody1",
                                               "rigidBody2", "disableCollision"};
    // Needed before the subtraction below: with fewer keys than expected, keys.end() minus ten
    // would point before the start of the vector.
    REQUIRE(keys.size() >= expected.size());
    // Only the last ten keys are compared. Keys written ahead of them are not part of this check.
    CHECK(std::vector<std::string>(keys.end() - static_cast<std::ptrdiff_t>(expected.size()), keys.end()) == expected);
    CHECK(yaml.find("mMode: StiffnessAndDamping") != std::string::npos);

    HingeConstraint read;
    render_tests::ReadYaml(HingeConstraint::TypeOf(), yaml, &read);
    CHECK(read.limitsSpringSettings.mMode == SpringMode::StiffnessAndDamping);
    CHECK(read.limitsSpringSettings.mFrequency == 50.0f);
    CHECK(read.limitsMin == -0.25f);
    // A field that was left alone must come back as its default, so reading may not clear what the
    // test did not change.
    CHECK(read.motorSettings.mSpringSettings.mFrequency == 2.0f);
}
