#pragma once
// PhysicsSystem: the process-wide half of physics. It prepares the physics library once per
// engine run (the contact callbacks every scene's world shares, the friction and restitution
// rules, the sleep time), owns the PhysicsSettings object and answers questions about the
// layer table built from it. Each scene simulates in its own PhysicsWorld; game code reaches
// the current scene's world and the layer masks through the static Physics facade:
//
//     int mask = Physics::GetLayerCollisionMask("playerBullet");
//     world->Raycast(hit, ray, 100.0f, mask);

#include "core/System.h"
#include "math/Vector3.h"
#include "mesh/MeshPhysics.h"
#include "physics/PhysicsSettings.h"

#include <memory>
#include <string_view>

class IRenderPhysicsDebug;
class Mesh;
class PhysicsDebugRenderer;
class RigidBody;

class PhysicsSystem : public System<PhysicsSystem>, public IMeshPhysics
{
public:
    static constexpr int32_t updateOrder = -250;

    /// The layer the engine appends after the user layers for its own queries.
    static constexpr std::string_view reservedLayerName = "engineReservedLayerName";

    /// Speeds below which a body counts as resting (m/s, rad/s), and how long it must rest
    /// before it sleeps (s). Bullet's own defaults (0.8 m/s, 1 rad/s, 2 s) freeze visibly
    /// moving bodies: a crate sliding to a stop or a barrel rolling at half a metre per second
    /// would stop dead. 0.15 m/s and 0.3 rad/s let such slow motion finish, yet stay above what
    /// Bullet's solver leaves in resting piles (the stacks of the physics benchmark, 2,000 boxes,
    /// are all asleep well within 600 ticks); half a second of rest is the wait Jolt uses.
    static constexpr float kLinearSleepThreshold = 0.15f;
    static constexpr float kAngularSleepThreshold = 0.3f;
    static constexpr float kTimeBeforeSleep = 0.5f;

    PhysicsSystem();
    ~PhysicsSystem() override;

    /// Installs the shared contact and material callbacks and loads the settings; never fails.
    bool Init() override;
    /// Opens a profiler scope only: worlds step in their scenes.
    void Update() override;
    /// Removes the shared callbacks and restores the library's globals.
    void Term() override;

    /// The index of the named layer (0 with a warning when unknown).
    int GetLayerIndex(std::string_view layerName) const;
    /// The group and mask of the named layer (0, 0 with a warning when unknown).
    void GetGroupAndMask(std::string_view groupName, int& outGroup, int& outMask) const;
    /// Whether layer B's bit is in layer A's mask; false with a warning for an index out of the table.
    bool IsLayerColisionEnabled(int layerIndexA, int layerIndexB) const;
    /// Whether the layer is static; false with a warning for an index out of the table.
    bool IsStaticLayer(int layerIndex) const;

    /// Builds and stores the mesh's triangle collision shape (null physics data when it gives none).
    void CalcMeshPhysicsDataFromBuffer(Mesh& mesh) override;
    /// The same for a shared mesh (nothing for null).
    void CalcMeshPhysicsDataFromBuffer(const std::shared_ptr<Mesh>& mesh);
    /// Appends the shape's payload; false for data without a shape (stored as absent).
    bool SerializeMeshPhysicsDataToBuffer(const MeshPhysicsData& data, std::vector<uint8_t>& out) override;
    /// Rebuilds a shape from exactly one payload; null when it is short or damaged.
    std::shared_ptr<MeshPhysicsData> DeserializeMeshPhysicsDataFromBuffer(const uint8_t* data, size_t size) override;

    /// The settings in use; a settings object with an unbuilt table is built here.
    void SetSettings(std::shared_ptr<PhysicsSettings> inSettings);

    std::shared_ptr<PhysicsSettings> settings;
    /// The debug drawing of bodies; exists between Init and Term.
    std::unique_ptr<PhysicsDebugRenderer> debugRenderer;

private:
    std::unique_ptr<IRenderPhysicsDebug> renderHook;
};

/// The static facade game code uses.
class Physics
{
public:
    /// The gravity of the current scene's world ((0, 0, 0) without one).
    static qx::Vector3 GetGravity();
    /// Sets the gravity of the current scene's world only.
    static void SetGravity(const qx::Vector3& gravity);
    /// The mask that finds everything the named layer collides with.
    static int GetLayerCollisionMask(std::string_view layer);
    /// The mask that finds only the named layer.
    static int GetLayerAsMask(std::string_view layer);

    /// The result of a ray or sphere cast.
    struct RaycastHit
    {
        qx::Vector3 point;         ///< origin + fraction × maxDistance × dir.
        qx::Vector3 normal;        ///< Unit surface normal of the hit part at point.
        RigidBody* rigidBody = nullptr;   ///< The hit body's component.
        float fraction = 0.0f;     ///< 0 to 1 of maxDistance.

        const qx::Vector3& GetPoint() const { return point; }
        const qx::Vector3& GetNormal() const { return normal; }
        RigidBody* GetRigidBody() const { return rigidBody; }
        float GetFraction() const { return fraction; }
    };
};
