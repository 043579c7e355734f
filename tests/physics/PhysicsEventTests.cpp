// Contact and trigger events: what each side of a pair receives and when, bodies of two
// colliders, sensors, separation and new contact, rebuilt bodies, and the contact lists.

#include <catch2/catch.hpp>

#include "PhysicsTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

using namespace physics_tests;

namespace
{
/// Records every event a body receives as "kind:self>other".
struct EventLog
{
    // The callbacks hold a pointer to this log, so it must stay where it is for as long as the
    // body can raise events. Triggers carry no impulse; an empty one is stored to keep both lists
    // the same length.
    void Listen(const std::shared_ptr<RigidBody>& rb)
    {
        rb->onCollisionEnter.Subscribe([this](const OnCollisionEvent& e) { Add("enter", e.bodyA, e.bodyB, e.impulseA); });
        rb->onCollision.Subscribe([this](const OnCollisionEvent& e) { Add("collision", e.bodyA, e.bodyB, e.impulseA); });
        rb->onTriggerEnter.Subscribe([this](const OnTriggerEnterEvent& e) { Add("trigger", e.bodyA, e.bodyB, {}); });
    }
    // Both lists grow together, so lines[i] and impulses[i] describe the same event. Clearing only
    // the lines breaks that match, so read the impulses first.
    void Add(const char* kind, const std::shared_ptr<RigidBody>& a, const std::shared_ptr<RigidBody>& b, const qx::Vector3& impulse)
    {
        lines.push_back(std::string(kind) + ":" + a->gameObject()->tag + ">" + b->gameObject()->tag);
        impulses.push_back(impulse);
    }
    size_t Count(const std::string& line) const { return static_cast<size_t>(std::count(lines.begin(), lines.end(), line)); }

    std::vector<std::string> lines;
    std::vector<qx::Vector3> impulses;
};

// Zero means that the other body has no entry, so the same call checks both a number of touching
// parts and the absence of contact.
int CountFor(const RigidBody& rb, uint32_t other)
{
    for (const RigidBody::BodyAndCount& entry : rb.bodiesInContact)
        if (entry.mBodyID == other)
            return entry.mCount;
    return 0;
}
} // namespace

TEST_CASE("Events: two bodies meeting and coming to rest", "[physics]")
{
    PhysicsWorkspace w;
    auto ground = AddGround(*w.scene);
    auto go = MakePlaced("box", qx::Vector3(0.0f, 1.0f, 0.0f));
    AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
    auto box = AddBody(go);
    w.scene->AddGameObject(go);
    EventLog log;
    log.Listen(ground);
    log.Listen(box);

    int tick = 0;
    // Stops at the first tick that raises anything, so the log holds the events of that tick
    // alone. The limit of 120 ends the loop if the bodies never meet, and the REQUIRE then reports
    // it.
    while (log.lines.empty() && tick < 120)
    {
        w.Tick();
        ++tick;
    }
    REQUIRE_FALSE(log.lines.empty());
    // The tick they meet: each side one enter and one collision, enters first; each side
    // finds itself in bodyA, and the second side's impulse is exactly the first one's negation.
    REQUIRE(log.lines.size() == 4);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    CHECK(log.lines[0].rfind("enter:", 0) == 0);
    CHECK(log.lines[1].rfind("enter:", 0) == 0);
    CHECK(log.lines[2].rfind("collision:", 0) == 0);
    CHECK(log.lines[3].rfind("collision:", 0) == 0);
    CHECK(log.Count("enter:box>ground") == 1);
    CHECK(log.Count("enter:ground>box") == 1);
    // No tolerance is used: the two sides must report one impulse with its sign turned, not two
    // values computed separately.
    CHECK(log.impulses[2].x == -log.impulses[3].x);
    CHECK(log.impulses[2].y == -log.impulses[3].y);
    CHECK(log.impulses[2].z == -log.impulses[3].z);
    // The ground pushes the box up.
    const size_t boxSide = log.lines[2] == "collision:box>ground" ? 2 : 3;
    // Which side is told first is not fixed, so the box's entry is looked up by its text before
    // the direction is checked.
    CHECK(log.impulses[boxSide].y > 0.0f);

    CHECK(CountFor(*box, ground->GetBodyHandle()) == 1);
    CHECK(CountFor(*ground, box->GetBodyHandle()) == 1);
    log.lines.clear();
    // Contact that merely continues is silent: 120 ticks at rest must add no line.
    w.Tick(120);
    CHECK(log.lines.empty());
}

TEST_CASE("Events: a body of two colliders lands with both", "[physics]")
{
    PhysicsWorkspace w;
    auto ground = AddGround(*w.scene);
    auto go = MakePlaced("pair", qx::Vector3(0.0f, 0.6f, 0.0f));
    AddBox(go, qx::Vector3(0.5f, 0.5f, 0.5f), qx::Vector3(-1.0f, 0.0f, 0.0f));
    AddBox(go, qx::Vector3(0.5f, 0.5f, 0.5f), qx::Vector3(1.0f, 0.0f, 0.0f));
    auto pair = AddBody(go);
    w.scene->AddGameObject(go);
    EventLog log;
    log.Listen(pair);
    w.Tick(60);
    CHECK(log.Count("enter:pair>ground") == 1);
    // Enter is raised once for the pair of bodies, but collision once for each collider that
    // lands, here two. The contact lists follow the same split: one entry for the other body, with
    // a count of 2.
    CHECK(log.Count("collision:pair>ground") == 2);
    CHECK(pair->bodiesInContact.size() == 1);
    CHECK(CountFor(*pair, ground->GetBodyHandle()) == 2);
    CHECK(CountFor(*ground, pair->GetBodyHandle()) == 2);
    REQUIRE(pair->GetContactedObjects().size() == 1);

    // Tilting it about the outer bottom edge of one collider lifts the other one off: that
    // part's contact ends, the pair stays in contact, and nothing is raised.
    log.lines.clear();
    // The pivot is the left box's outer bottom edge, at (-1.25, -0.25) from the body's centre. The
    // offset from pivot to centre, (1.25, 0.25), is rotated by the angle and added to the pivot.
    // For 0.024 the centre moves by about -0.006 in x and +0.030 in y, while the right box's
    // bottom corners, 2.0 and 2.5 from the pivot, rise by about 0.048 and 0.060.
    const qx::Vector3 rest = pair->GetPosition();
    const float angle = 0.024f; // lifts the far box's bottom by 0.05 to 0.06
    const qx::Vector3 lifted(rest.x - 1.25f + 1.25f * std::cos(angle) - 0.25f * std::sin(angle),
                             rest.y - 0.25f + 1.25f * std::sin(angle) + 0.25f * std::cos(angle), rest.z);
    // With no gravity and both velocities cleared the body keeps the tilted pose during the tick;
    // otherwise the raised box could sink back and touch again.
    pair->SetGravityFactor(0.0f);
    pair->SetTransform(qx::Matrix4::Transform(
        lifted, qx::Quaternion::FromAngleAxis(angle, qx::Vector3(0.0f, 0.0f, 1.0f)).ToMatrix(), qx::Vector3(1.0f, 1.0f, 1.0f)));
    pair->SetLinearVelocity(qx::Vector3(0.0f, 0.0f, 0.0f));
    pair->SetAngularVelocity(qx::Vector3(0.0f, 0.0f, 0.0f));
    w.Tick(1);
    // The count drops from 2 to 1 and the entry stays, so the bodies never separated and no second
    // enter is due.
    CHECK(CountFor(*pair, ground->GetBodyHandle()) == 1);
    CHECK(log.Count("enter:pair>ground") == 0);
}

TEST_CASE("Events: a body passing through a sensor", "[physics]")
{
    PhysicsWorkspace w;
    auto zone = MakePlaced("zone", qx::Vector3(0.0f, 0.0f, 0.0f));
    AddBox(zone, qx::Vector3(4.0f, 4.0f, 4.0f));
    auto sensor = AddBody(zone, true);
    // Set before the object joins the scene, so the body is a sensor from its first tick.
    sensor->isTrigger = true;
    w.scene->AddGameObject(zone);
    auto go = MakePlaced("ball", qx::Vector3(0.0f, 5.0f, 0.0f));
    AddSphere(go, 0.5f);
    auto ball = AddBody(go);
    w.scene->AddGameObject(go);
    EventLog log;
    log.Listen(sensor);
    log.Listen(ball);
    ball->SetLinearVelocity(qx::Vector3(0.0f, -10.0f, 0.0f));
    w.Tick(90);
    // The zone ends at y = -2 and the ball's radius is 0.5, so below -3 it has left the zone
    // completely.
    CHECK(go->transform()->GetPosition().y < -3.0f); // went through
    CHECK(log.Count("trigger:ball>zone") == 1);
    CHECK(log.Count("trigger:zone>ball") == 1);
    // A sensor pair gets a trigger and a collision on each side but no enter, and the loop below
    // checks that those collisions carry a zero impulse.
    CHECK(log.Count("collision:ball>zone") == 1);
    CHECK(log.Count("collision:zone>ball") == 1);
    CHECK(log.Count("enter:ball>zone") == 0);
    for (size_t i = 0; i < log.lines.size(); ++i)
        if (log.lines[i].rfind("collision:", 0) == 0)
            CHECK(log.impulses[i].Length() == 0.0f);
}

TEST_CASE("Events: separating and touching again, and a rebuilt body", "[physics]")
{
    PhysicsWorkspace w;
    auto ground = AddGround(*w.scene);
    auto go = MakePlaced("box", qx::Vector3(0.0f, 0.5f, 0.0f));
    AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
    auto box = AddBody(go);
    w.scene->AddGameObject(go);
    EventLog log;
    log.Listen(box);
    // The box starts at its resting height, so the first enter comes early and each section begins
    // with exactly one in the log.
    w.Tick(30);
    REQUIRE(log.Count("enter:box>ground") == 1);

    SECTION("bodies that separate and touch again get a new enter")
    {
        box->SetPosition(qx::Vector3(0.0f, 3.0f, 0.0f));
        box->SetLinearVelocity(qx::Vector3(0.0f, 0.0f, 0.0f));
        // Two ticks are enough for the contact to be dropped but far too few to fall back from y =
        // 3; the 90 ticks afterwards cover the fall.
        w.Tick(2);
        CHECK(box->bodiesInContact.empty());
        CHECK(CountFor(*ground, box->GetBodyHandle()) == 0);
        w.Tick(90);
        CHECK(log.Count("enter:box>ground") == 2);
    }
    SECTION("a body disabled and enabled again: a new id, no stale entries, a new enter")
    {
        // The id has to be kept now, because the handle turns invalid as soon as the body is
        // disabled.
        const uint32_t oldId = box->GetBodyHandle();
        box->SetEnabled(false);
        CHECK(box->GetBodyHandle() == RigidBody::kInvalidBodyId);
        CHECK(box->bodiesInContact.empty());
        CHECK(CountFor(*ground, oldId) == 0);
        // No tick has run since the body was disabled: removing it must also clean the other
        // side's list at once.
        CHECK(ground->bodiesInContact.empty());
        box->SetEnabled(true);
        const uint32_t newId = box->GetBodyHandle();
        REQUIRE(newId != RigidBody::kInvalidBodyId);
        // The ids must differ, or the checks below could not tell an old entry on the ground from
        // a new one.
        CHECK(newId != oldId);
        w.Tick(10);
        CHECK(log.Count("enter:box>ground") == 2);
        CHECK(CountFor(*ground, newId) == 1);
        CHECK(CountFor(*ground, oldId) == 0);
        REQUIRE(ground->GetContactedObjects().size() == 1);
        CHECK(ground->GetContactedObjects()[0] == go);
    }
    SECTION("a body read again after an edit is rebuilt and touches again")
    {
        box->mass = 2.0f;
        // Calling the callback by hand stands for an edit that was read back in. It rebuilds the
        // body and empties its contacts at once, so the next touch counts as new and the total
        // goes from 1 to 2.
        box->OnAfterDeserializeCallback();
        CHECK(box->bodiesInContact.empty());
        w.Tick(10);
        CHECK(log.Count("enter:box>ground") == 2);
    }
}
