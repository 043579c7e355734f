#pragma once
// BulletSystem: every projectile of a scene, kept as plain records rather than game objects. The
// guns' bullets and two kinds of particles, sparks (a hit on something without health) and
// blood (a hit on something with health), are aged, moved and, for colliding kinds, swept through
// the scene's physics world in each fixed tick. A hit damages and pushes its target and spawns
// particles, a bullet-hole copy on hard surfaces and a sound. Each kind is drawn with one
// instanced renderer refilled whenever the scene is drawn, and may carry a light object per
// projectile, taken from a pool. The kinds come from "resources/bulletSystemSettings.asset".
//
//     scene->GetSystem<BulletSystem>()->CreateBullet(muzzle, direction * speed, color);

#include "core/System.h"
#include "math/Color.h"
#include "math/Vector3.h"
#include "physics/PhysicsSystem.h"
#include "serialization/Object.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class AudioClip;
class BinarySerializerContext;
class BulletDecalsSystem;
class GameObject;
class InstancedMeshRenderer;
class MeshRenderer;
class Scene;
class Transform;
namespace qx
{
struct Quaternion;
}

/// One kind of projectile.
class BulletSettings : public Object
{
    REFLECTED_CLASS(BulletSettings, Object)

public:
    /// Prefab renderer whose mesh and material draw the kind; none: not drawn.
    std::shared_ptr<MeshRenderer> renderer;
    /// Optional prefab, carrying a Light, that follows every live projectile of the kind.
    std::shared_ptr<GameObject> light;
    float impulse = 1.0f;
    float radius = 0.04f;
    int32_t damage = 1;
    float lifeTime = 5.0f;
    bool hasColision = true;
    bool lifeTimeToScale = false;
    bool applyGravity = false;
};

/// The kinds and the hit effects of the scenes' bullet systems.
class BulletSystemSettings : public Object
{
    REFLECTED_CLASS(BulletSystemSettings, Object)

public:
    std::shared_ptr<BulletSettings> bulletSettings;
    std::shared_ptr<BulletSettings> bulletDamageParticleSettings;
    std::shared_ptr<BulletSettings> bloodParticle;
    std::shared_ptr<GameObject> bulletHole;
    std::shared_ptr<AudioClip> bulletHitSound;
    std::shared_ptr<AudioClip> bulletEnemyHitSound;
};

class BulletSystem : public SceneSystem<BulletSystem>
{
    REFLECTED_CLASS(BulletSystem)

public:
    /// The kinds, by index.
    static constexpr int kSparks = 0;
    static constexpr int kBlood = 1;
    static constexpr int kBullets = 2;

    /// One projectile.
    struct Bullet
    {
        qx::Vector3 prevPos;
        qx::Vector3 pos;
        qx::Vector3 dir;
        Color color;
        float speed = 0.0f;
        float timeLeft = 0.0f;
    };

    /// Everything of one kind; with a light prefab, lights[i] follows bullets[i].
    struct BulletsVector
    {
        std::shared_ptr<BulletSettings> settings;
        std::vector<Bullet> bullets;
        std::vector<std::shared_ptr<GameObject>> lights;
        std::vector<std::shared_ptr<GameObject>> lightsPool;
        std::shared_ptr<InstancedMeshRenderer> renderer;
    };

    BulletSystem();
    ~BulletSystem() override;

    /// Loads the settings and makes the three kinds; without them warns and keeps none.
    bool Init() override;
    /// Ages, moves and sweeps every kind: sparks, blood, then bullets.
    void Update() override;
    /// Refills every drawn kind's renderer for the view being drawn.
    void Draw(const SystemDrawParams& params) override;
    /// Takes the kinds' renderers out of the scene.
    void Term() override;

    /// Spawns one of the guns' bullets.
    void CreateBullet(const qx::Vector3& pos, const qx::Vector3& velocity, const Color& color);
    /// Spawns one projectile of kind idx; nothing for a zero or non-finite velocity.
    void CreateBullet(int idx, const qx::Vector3& pos, const qx::Vector3& velocity, const Color& color);
    /// The blood of a hit on a creature: 3 to 9 drops and the enemy-hit sound.
    void CreateBloodParticle(const qx::Vector3& pos, const qx::Vector3& velocity);
    /// The sparks of a hit on a hard surface: 3 to 9 sparks, a bullet hole and the hit sound.
    void CreateDamageParticle(const qx::Vector3& pos, const qx::Vector3& velocity);

    /// One fixed tick of one kind.
    void UpdateBullets(BulletsVector& kind);
    /// Refills one kind's renderer.
    void DrawBullets(BulletsVector& kind);

    std::vector<BulletsVector> bullets;
    std::shared_ptr<BulletSystemSettings> settings;

private:
    /// Damage, push and effects of projectile i of kind meeting what hit names, in owner.
    void HandleHit(BulletsVector& kind, size_t i, const Physics::RaycastHit& hit, Scene& owner);
    /// CreateDamageParticle with the system's scene at hand (null: no hole).
    void CreateDamageParticle(Scene* owner, const qx::Vector3& pos, const qx::Vector3& velocity);
    /// Puts a bullet hole at pos, turned by rotation, into owner: the scene's oldest hole moved
    /// there when it stands for a new copy (see TakeOldestHole), else a new copy of the prefab.
    void PlaceHole(Scene& owner, const qx::Vector3& pos, const qx::Quaternion& rotation);
    /// A hole this system copied: its link, and the object and transform it had when made.
    struct KeptHole
    {
        std::weak_ptr<GameObject> link;
        GameObject* object = nullptr;
        Transform* transform = nullptr;
    };
    /// The oldest hole of a full list, made the newest, when it is one of ours that keeps its
    /// parts; else null, and the new copy pushes the oldest out as usual.
    const KeptHole* TakeOldestHole(Scene& owner);
    /// Writes the prefab and compares it with what our holes were copied from: when it changed,
    /// they no longer stand for a new copy. Also decides whether the prefab's holes can be moved.
    void CheckHolePrefab();

    /// The holes copied from the prefab as it was last written, oldest first: past the limit
    /// the oldest of them is moved to the next hit. A moved hole stands for a new copy: the prefab
    /// is unchanged, the hole keeps its parts (no parent or children, every component there and
    /// enabled), and none of its components acts on being enabled beyond joining its scene (a
    /// transform, mesh renderers, decals, the hole marker).
    std::deque<KeptHole> m_holes;
    /// The prefab's binary form the holes of m_holes were copied from, and the context it is
    /// written with (kept, so that the write of each tick allocates nothing).
    std::vector<uint8_t> m_holeDocument;
    std::unique_ptr<BinarySerializerContext> m_holeWriter;
    /// The prefab's component count, and whether its copies may be moved.
    size_t m_holeComponentCount = 0;
    bool m_holesMovable = false;
    /// Whether the prefab has been compared in the running tick: once a tick, as nothing a tick
    /// runs between two hits changes it. The scene's hole list is looked up with it.
    bool m_holePrefabChecked = false;
    BulletDecalsSystem* m_holeDecals = nullptr;
    /// True while Update runs.
    bool m_inTick = false;
};
