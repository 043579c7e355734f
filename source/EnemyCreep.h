#pragma once
// EnemyCreepController: makes a zombie of a game object with a dynamic RigidBody, a
// SphereCollider, a Health, an Animator and a MeshRenderer. Every fixed tick it turns and
// pushes its body toward the object tagged targetTag, plays the walk, roll and attack clips,
// plays a step sound every few decimetres, and lands an attack 0.4 s after Attack started one.
// When its health runs out it rebuilds its body as a corpse on the layer "enemyCorpse", hands
// its object to the scene's CorpseRemoveSystem, raises GameEvents::creepDeath, drops a blood
// decal a second later and finally sinks 0.2 units into the ground.
//
//     zombie->Attack(); // the player asks every zombie near it; ignored unless it faces its target

#include "math/Vector3.h"
#include "scene/Component.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Animator;
class AudioClip;
class GameObject;
class Health;
class MeshAnimation;
class RigidBody;
class Texture;
class Transform;

class EnemyCreepController : public Component
{
    REFLECTED_CLASS(EnemyCreepController, Component)

public:
    /// Seconds from the start of an attack to the end of its clip.
    static constexpr float kAttackDuration = 0.7f;
    /// The attack's damage lands when this much of the attack is left.
    static constexpr float kAttackHitTimeLeft = 0.3f;

    ~EnemyCreepController() override = default;

    /// Finds the companions and the target; gives the zombie its own material with a random texture.
    void OnEnable() override;
    /// Steering, the attack timer, step sounds and the phases of death.
    void Update() override;

    /// Starts an attack unless one plays, the zombie rolled within the last second, does not
    /// face its target or is dead.
    void Attack();

    std::string targetTag;
    float speed = 1.0f;
    float acc = 1.0f;
    float angularAcc = 1.0f;
    float angularSpeed = 1.0f;
    std::shared_ptr<MeshAnimation> walkAnimation;
    std::shared_ptr<MeshAnimation> attackAnimation;
    std::shared_ptr<MeshAnimation> rollAnimation;
    std::shared_ptr<MeshAnimation> deadAnimation;
    float velocityToAnimatorSpeed = 1.0f;
    int32_t damage = 1;
    std::vector<std::shared_ptr<AudioClip>> randomSteps;
    std::shared_ptr<GameObject> bloodDecal;
    std::vector<std::shared_ptr<Texture>> randomTextures;
    std::shared_ptr<AudioClip> deathSound;

    std::shared_ptr<RigidBody> rb;
    std::shared_ptr<Animator> animator;
    std::shared_ptr<Health> health;
    std::shared_ptr<Transform> transform;
    std::shared_ptr<GameObject> target;
    std::shared_ptr<Transform> targetTransform;
    bool wasDead = false;
    bool wasSomeTimeAfterDead = false;
    float lastRollTime = 0.0f;
    float attackTimeLeft = 0.0f;
    bool isReadyToAttack = false;
    bool didDamageFromAttack = false;
    float deadTimer = 0.0f;
    qx::Vector3 posAtDeath = qx::Vector3(0.0f, 0.0f, 0.0f);
    float clipPlaneY = -10.0f;
    qx::Vector3 lastStepPos = qx::Vector3(0.0f, 0.0f, 0.0f);

private:
    /// Turns and pushes the body toward the target.
    void UpdatePhysics();
    /// Makes a corpse of the zombie.
    void HandleDeath();
    /// The corpse starts its second phase where it lies.
    void HandleSomeTimeAfterDeath();
    /// A copy of the blood decal where a ray down from the corpse meets static geometry.
    void PlaceBloodDecal();
    /// Keeps the death clip on its last pose instead of letting it start over.
    void HoldDeadClipAtEnd();
    /// The scene's clock in seconds, 0 outside a scene.
    float SceneNow() const;
};
