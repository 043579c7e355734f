// Dumps of a world's simulation state and their restore.
//
// The file: u32 magic "QXPW", u32 version, u32 body count, then per body in ascending id:
// u32 id, i32 shape type, f32 inverse mass, 9 f32 basis (rows), 3 f32 origin, 3 f32 linear
// and 3 f32 angular velocity, i32 activation state, f32 deactivation time.

#include "core/BinaryReader.h"
#include "core/FileUtils.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "physics/BulletInternals.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// The value is stored as raw bytes in machine order. On a little-endian machine 0x57505851 is
// written as 51 58 50 57, which reads "QXPW" at the start of the file.
constexpr uint32_t kDumpMagic = 0x57505851u; // "QXPW"
constexpr uint32_t kDumpVersion = 1;

// One body's record, filled in the same field order by DumpWorldState and LoadWorldState. Adding,
// removing or reordering a field changes the file layout, so both functions and kDumpVersion have
// to change together.
struct BodyState
{
    uint32_t id = 0;
    // Is -1 for a body without a collision shape.
    int32_t shapeType = 0;
    // Is 0 for a body of infinite mass, such as a static one. It is compared on restore and never
    // written back to the body.
    float inverseMass = 0.0f;
    float basis[9] = {};
    float origin[3] = {};
    float linear[3] = {};
    float angular[3] = {};
    int32_t activation = 0;
    float deactivationTime = 0.0f;
};

// Copies the object's bytes as they lie in memory, so T must be trivially copyable. memcpy is used
// because the write position need not be aligned for T.
template <class T>
void Append(std::vector<uint8_t>& out, const T& value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

void Store(const btVector3& v, float* out)
{
    out[0] = static_cast<float>(v.x());
    out[1] = static_cast<float>(v.y());
    out[2] = static_cast<float>(v.z());
}

/// True when the nine floats (rows) are a rotation within float round-off: orthonormal rows
/// and determinant 1. A dump holds what the world wrote, and the world's bases are rotations; a
/// scaled or sheared basis would be integrated into NaN within a few steps.
bool IsRotation(const float* m)
{
    // Applies to squared lengths as well: a uniform scale of 1.001 gives a row dot product of
    // 1.002001 and is refused, while 1.0004 gives about 1.0008 and passes.
    constexpr double kTolerance = 1e-3;
    // The dot product is symmetric, so b starts at a: three row lengths and three row pairs cover
    // all nine combinations.
    for (int a = 0; a < 3; ++a)
        for (int b = a; b < 3; ++b)
        {
            const double dot = double(m[a * 3]) * m[b * 3] + double(m[a * 3 + 1]) * m[b * 3 + 1] + double(m[a * 3 + 2]) * m[b * 3 + 2];
            if (std::fabs(dot - (a == b ? 1.0 : 0.0)) > kTolerance)
                return false;
        }
    // Orthonormal rows alone would let a mirror through: diag(1, 1, -1) passes the loop but has
    // determinant -1. A NaN element also slips past the loop's comparisons, but makes this final
    // test false.
    const double det = double(m[0]) * (double(m[4]) * m[8] - double(m[5]) * m[7]) - double(m[1]) * (double(m[3]) * m[8] - double(m[5]) * m[6]) +
                       double(m[2]) * (double(m[3]) * m[7] - double(m[4]) * m[6]);
    return std::fabs(det - 1.0) <= kTolerance;
}

btVector3 Load(const float* v)
{
    return btVector3(v[0], v[1], v[2]);
}

// Sorted explicitly, so neither the file nor the restore depends on the iteration order of the
// body map.
std::vector<uint32_t> SortedIds(const PhysicsWorld::Impl& impl)
{
    std::vector<uint32_t> ids;
    ids.reserve(impl.bodies.size());
    for (const auto& [id, body] : impl.bodies)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}
} // namespace

bool PhysicsWorld::DumpWorldState(std::string_view filename) const
{
    QX_PROFILE_SCOPE("PhysicsWorld::DumpWorldState");
    const std::string name(filename);
    if (!impl)
    {
        LOG_ERROR("Physics world dump '%s': the world is not running", name.c_str());
        return false;
    }
    const std::vector<uint32_t> ids = SortedIds(*impl);
    std::vector<uint8_t> out;
    // 12 bytes are the three header words. The struct consists of 4-byte fields without padding,
    // 92 bytes in all, so two bodies need 12 + 2 × 92 = 196 bytes.
    out.reserve(12 + ids.size() * sizeof(BodyState));
    Append(out, kDumpMagic);
    Append(out, kDumpVersion);
    Append(out, static_cast<uint32_t>(ids.size()));
    for (const uint32_t id : ids)
    {
        const btRigidBody* body = impl->bodies.at(id);
        BodyState s;
        s.id = id;
        s.shapeType = body->getCollisionShape() ? body->getCollisionShape()->getShapeType() : -1;
        s.inverseMass = static_cast<float>(body->getInvMass());
        const btTransform& pose = body->getWorldTransform();
        // Row r goes to elements r * 3 to r * 3 + 2, the order in which setValue takes them back
        // on restore.
        for (int r = 0; r < 3; ++r)
            Store(pose.getBasis()[r], s.basis + r * 3);
        Store(pose.getOrigin(), s.origin);
        Store(body->getLinearVelocity(), s.linear);
        Store(body->getAngularVelocity(), s.angular);
        s.activation = body->getActivationState();
        s.deactivationTime = static_cast<float>(body->getDeactivationTime());
        Append(out, s.id);
        Append(out, s.shapeType);
        Append(out, s.inverseMass);
        for (const float v : s.basis)
            Append(out, v);
        for (const float v : s.origin)
            Append(out, v);
        for (const float v : s.linear)
            Append(out, v);
        for (const float v : s.angular)
            Append(out, v);
        Append(out, s.activation);
        Append(out, s.deactivationTime);
    }
    if (!qx::file_utils::WriteFileReplacing(filename, std::span<const uint8_t>(out.data(), out.size())))
    {
        LOG_ERROR("Physics world dump '%s': the file cannot be written", name.c_str());
        return false;
    }
    return true;
}

bool PhysicsWorld::LoadWorldState(std::string_view filename)
{
    QX_PROFILE_SCOPE("PhysicsWorld::LoadWorldState");
    const std::string name(filename);
    if (!impl)
    {
        LOG_ERROR("Physics world restore '%s': the world is not running", name.c_str());
        return false;
    }
    std::ifstream file(name, std::ios::binary);
    if (!file)
    {
        LOG_ERROR("Physics world restore '%s': the file cannot be opened", name.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    // Read and check everything before the world changes.
    const std::string what = "physics world dump '" + name + "'";
    // The reader is given a pointer into what, so that string has to stay alive and unchanged as
    // long as the reader is used.
    qx::BinaryReader reader(bytes.data(), bytes.size(), what.c_str());
    uint32_t magic = 0, version = 0, count = 0;
    reader.Read(magic);
    reader.Read(version);
    reader.Read(count);
    if (reader.Failed())
        return false;
    if (magic != kDumpMagic || version != kDumpVersion)
    {
        reader.Fail("not a physics world dump of this version");
        return false;
    }
    const std::vector<uint32_t> ids = SortedIds(*impl);
    // Checked before the records are allocated, so a damaged count cannot ask for more of them
    // than the world has bodies.
    if (count != ids.size())
    {
        reader.Fail("dump of another world (body count differs)");
        return false;
    }
    std::vector<BodyState> states(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        BodyState& s = states[i];
        reader.Read(s.id);
        reader.Read(s.shapeType);
        reader.Read(s.inverseMass);
        reader.Read(s.basis, sizeof(s.basis));
        reader.Read(s.origin, sizeof(s.origin));
        reader.Read(s.linear, sizeof(s.linear));
        reader.Read(s.angular, sizeof(s.angular));
        reader.Read(s.activation);
        reader.Read(s.deactivationTime);
        if (reader.Failed())
            return false;
        const btRigidBody* body = impl->FindBody(s.id);
        // Both lists are ascending and without duplicates, so comparing by position is enough.
        // With world ids 2 and 5, a dump holding 2 and 2 fails at the second record.
        if (s.id != ids[i] || !body)
        {
            reader.Fail("dump of another world (body ids differ)");
            return false;
        }
        const int shapeType = body->getCollisionShape() ? body->getCollisionShape()->getShapeType() : -1;
        // Exact float comparison works here because both sides went through the same cast of the
        // body's inverse mass.
        if (shapeType != s.shapeType || static_cast<float>(body->getInvMass()) != s.inverseMass)
        {
            reader.Fail("dump of another world (a body's shape or mass differs)");
            return false;
        }
        bool finite = std::isfinite(s.deactivationTime);
        for (const float v : s.basis)
            finite = finite && std::isfinite(v);
        for (const float* v : {s.origin, s.linear, s.angular})
            finite = finite && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
        if (!finite || !IsRotation(s.basis) || s.activation < ACTIVE_TAG || s.activation > DISABLE_SIMULATION)
        {
            reader.Fail("damaged body state");
            return false;
        }
    }
    // An empty world's dump is the 12 header bytes alone; the loop is skipped and nothing may be
    // left.
    if (reader.Left() != 0)
    {
        reader.Fail("bytes after the last body");
        return false;
    }

    // Out with every body: their manifolds end (and with them the bodies' contact lists), and
    // the broadphase starts afresh so that pairs are found again in one order.
    for (const uint32_t id : ids)
        impl->world->removeRigidBody(impl->bodies.at(id));
    // Contact events noted before the restore belong to the old state and must not reach the
    // bodies after the next step.
    impl->queued.clear();
    impl->queuedByManifold.clear();
    impl->startedManifolds.clear();
    auto broadphase = std::make_unique<btDbvtBroadphase>();
    // The world is switched to the new broadphase before the assignment below destroys the old
    // one. The bodies had to be removed earlier still, because their proxies belong to the old
    // one.
    impl->world->setBroadphase(broadphase.get());
    impl->broadphase = std::move(broadphase);
    // The new broadphase brings its own pair cache, which has no filter callback until it is set
    // here.
    impl->world->getPairCache()->setOverlapFilterCallback(&impl->pairFilter);
    impl->solver->reset();
    impl->solver->setRandSeed(0);

    // The checks above matched the records to the sorted ids, so this loop adds the bodies in
    // ascending id order.
    for (const BodyState& s : states)
    {
        btRigidBody* body = impl->bodies.at(s.id);
        btTransform pose;
        pose.getBasis().setValue(s.basis[0], s.basis[1], s.basis[2], s.basis[3], s.basis[4], s.basis[5], s.basis[6],
                                 s.basis[7], s.basis[8]);
        pose.setOrigin(Load(s.origin));
        // Also turns the world inertia tensor to the restored pose.
        body->setCenterOfMassTransform(pose);
        body->setLinearVelocity(Load(s.linear));
        body->setAngularVelocity(Load(s.angular));
        // setCenterOfMassTransform copied the velocities from before the restore into the
        // interpolation velocities, so these are overwritten as well.
        body->setInterpolationLinearVelocity(Load(s.linear));
        body->setInterpolationAngularVelocity(Load(s.angular));
        // Forces are not part of a dump; those gathered before the restore would otherwise act in
        // the next step.
        body->clearForces();
        body->setHitFraction(1);
        impl->world->addRigidBody(body);
        // Must follow addRigidBody, which puts static bodies to sleep itself. The forced variant
        // is needed because setActivationState leaves a body in DISABLE_DEACTIVATION or
        // DISABLE_SIMULATION unchanged.
        body->forceActivationState(s.activation);
        body->setDeactivationTime(s.deactivationTime);
        // A body without a RigidBody behind it, or whose RigidBody has no Bullet state, still gets
        // its simulation state back; only this bookkeeping is skipped.
        if (auto* rb = static_cast<RigidBody*>(body->getUserPointer()); rb && rb->GetBulletState())
        {
            rb->bodiesInContact.clear();
            rb->GetBulletState()->poseChanged = true;
        }
    }
    return true;
}
