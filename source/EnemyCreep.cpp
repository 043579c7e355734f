// The zombie: steering of its body, its clips, attack timing, step sounds and the corpse phases.

#include "EnemyCreep.h"

#include "CorpseRemoveSystem.h"
#include "DuskwarrenGame.h"
#include "Health.h"

#include "audio/AudioClip.h"
#include "audio/AudioSourceComponent.h"
#include "core/Logging.h"
#include "math/Mathf.h"
#include "math/Random.h"
#include "math/Ray.h"
#include "mesh/Animator.h"
#include "mesh/Material.h"
#include "mesh/MeshAnimation.h"
#include "mesh/MeshRenderer.h"
#include "physics/Collider.h"
#include "physics/PhysicsSystem.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "render/Texture.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <algorithm>

namespace
{
/// Beyond this turn difference (rad/s) the body turns at full angular acceleration.
constexpr float kMaxAngularSpeedDistance = 0.5f;
/// Beyond this velocity difference (m/s), and this distance to the target, the full acceleration and speed apply.
constexpr float kMaxSpeedDistance = 3.0f;
/// An up axis whose height is below this lies on its side (tilted about 84° or more).
constexpr float kRollUpHeight = 0.1f;
/// Seconds after the last rolling update before walking and attacking again.
constexpr float kRollRecovery = 1.0f;

/// Logs that the zombie lacks a companion of the named type.
void WarnMissing(const GameObject& go, const char* typeName, const char* consequence)
{
    LOG_WARNING("EnemyCreepController on '%s': no %s, %s", go.GetDbgName().c_str(), typeName, consequence);
}
} // namespace

float EnemyCreepController::SceneNow() const
{
    const SceneTime* clock = SceneSystem<SceneTime>::Get(this);
    return clock ? static_cast<float>(clock->time()) : 0.0f;
}

void EnemyCreepController::OnEnable()
{
    const std::shared_ptr<GameObject> go = gameObject();
    if (!go)
        return;
    rb = go->GetComponent<RigidBody>();
    animator = go->GetComponent<Animator>();
    health = go->GetComponent<Health>();
    transform = go->transform();
    // A prefab missing a companion still works as far as it can.
    if (!rb)
        WarnMissing(*go, "RigidBody", "it does not move");
    if (!animator)
        WarnMissing(*go, "Animator", "it plays no clips");
    if (!go->GetComponent<SphereCollider>())
        WarnMissing(*go, "SphereCollider", "it becomes no corpse body");

    target = nullptr;
    targetTransform = nullptr;
    if (const std::shared_ptr<Scene> scene = go->GetScene(); scene && !targetTag.empty())
        target = scene->FindGameObjectByTag(targetTag);
    if (target)
        targetTransform = target->transform();
    if (transform)
        lastStepPos = transform->GetPosition();

    if (randomTextures.empty())
        return;
    const std::shared_ptr<MeshRenderer> renderer = go->GetComponent<MeshRenderer>();
    if (!renderer)
        return WarnMissing(*go, "MeshRenderer", "it keeps its look");
    const std::shared_ptr<Material> own = Object::Instantiate(renderer->material);
    if (!own)
        return;
    own->SetTexture("sparam_albedoTexture", randomTextures[static_cast<size_t>(Random::Range(0, static_cast<int>(randomTextures.size())))]);
    renderer->SetMaterial(own);
}

void EnemyCreepController::Update()
{
    UpdatePhysics();

    const float dt = static_cast<float>(Time::deltaTime());
    // An attack started before death still lands.
    if (attackTimeLeft > 0.0f)
    {
        attackTimeLeft -= dt;
        if (attackTimeLeft <= kAttackHitTimeLeft && !didDamageFromAttack)
        {
            didDamageFromAttack = true;
            if (target)
                if (const std::shared_ptr<Health> targetHealth = target->GetComponent<Health>())
                    targetHealth->DoDamage(damage);
        }
    }

    const std::shared_ptr<GameObject> go = gameObject();
    if (!go || !transform)
        return;
    const qx::Vector3 position = transform->GetPosition();
    if (qx::Vector3::DistanceSquared(position, lastStepPos) > 0.1f)
    {
        lastStepPos = position;
        if (const std::shared_ptr<AudioSourceComponent> source = go->GetComponent<AudioSourceComponent>(); source && !randomSteps.empty())
            source->PlayOneShot(randomSteps[static_cast<size_t>(Random::Range(0, static_cast<int>(randomSteps.size())))], 1.0f, 1.0f, false);
    }

    if (!health || health->amount > 0)
        return;
    if (!wasDead)
    {
        wasDead = true;
        deadTimer = 3.0f;
        HandleDeath();
    }
    HoldDeadClipAtEnd();
    if (!wasSomeTimeAfterDead)
    {
        const float before = deadTimer;
        deadTimer -= dt;
        if (before >= 2.0f && deadTimer < 2.0f)
            PlaceBloodDecal();
        if (deadTimer <= 0.0f)
        {
            deadTimer = 6.0f;
            wasSomeTimeAfterDead = true;
            HandleSomeTimeAfterDeath();
        }
    }
    else if (deadTimer > 0.0f)
    {
        deadTimer -= dt;
        if (deadTimer >= 3.0f)
            posAtDeath = transform->GetPosition(); // still settling
        else
        {
            transform->SetPosition(posAtDeath - qx::Vector3(0.0f, 0.2f * (3.0f - deadTimer) / 3.0f, 0.0f));
            if (rb)
                rb->SetEnabled(false);
        }
    }
}

void EnemyCreepController::UpdatePhysics()
{
    if (wasDead || targetTag.empty() || !target || !targetTransform || !rb || !transform)
        return;
    const float dt = static_cast<float>(Time::deltaTime());
    rb->Activate();

    const qx::Vector3 targetPos = targetTransform->GetPosition();
    const qx::Vector3 currentPos = transform->GetPosition();
    if (currentPos.y < clipPlaneY && health)
        health->DoDamage(health->amount); // fell out of the level

    const qx::Vector3 desiredLookDir = (targetPos - currentPos).Normalized();
    const qx::Vector3 lookDir = transform->GetForward().Normalized();
    const qx::Vector3 cross = qx::Vector3::CrossProduct(lookDir, desiredLookDir) * angularSpeed;
    const float facing = qx::Vector3::DotProduct(lookDir, desiredLookDir);
    // A target behind turns the zombie at the full rate, unless it is exactly behind.
    const qx::Vector3 desiredAngularVelocity =
        facing < 0.0f && cross.LengthSquared() > 1e-4f ? cross.Normalized() * angularSpeed : cross;
    isReadyToAttack = facing > 0.6f;

    const qx::Vector3 currentAngularVelocity = rb->GetAngularVelocity();
    const float upHeight = transform->GetUp().y;
    // An upright zombie stands still while its attack plays; one that fell over stops attacking.
    if (attackTimeLeft > 0.0f && upHeight >= kRollUpHeight)
        return;
    const bool shouldRoll = upHeight < kRollUpHeight;
    attackTimeLeft = 0.0f;

    float rollFactor = 1.0f;
    const float now = SceneNow();
    if (shouldRoll)
    {
        if (animator)
            animator->SetAnimation(rollAnimation);
        lastRollTime = now;
        rollFactor = 0.1f;
    }
    else if (now - lastRollTime > kRollRecovery && animator)
        animator->SetAnimation(walkAnimation);

    rb->SetAngularVelocity(currentAngularVelocity + Mathf::ClampLength(desiredAngularVelocity - currentAngularVelocity, kMaxAngularSpeedDistance) /
                                                        kMaxAngularSpeedDistance * angularAcc * dt);

    // Facing away, the zombie pushes along its own facing and walks an arc while it turns.
    const float speedFactorFromAngle = Mathf::Max(facing, 0.8f);
    const float moveForwardFactor = (1.0f - speedFactorFromAngle) * 40.0f * rollFactor;
    rb->SetLinearDamping(shouldRoll ? 0.1f : 0.0f);
    rb->SetAngularDamping(shouldRoll ? 0.4f : 0.1f);

    const qx::Vector3 desiredVelocity = Mathf::ClampLength(
        Mathf::ClampLength(targetPos - currentPos, kMaxSpeedDistance) / kMaxSpeedDistance * speed + lookDir * moveForwardFactor, speed);
    const qx::Vector3 currentVelocity = rb->GetLinearVelocity();
    const qx::Vector3 newVelocity = currentVelocity + Mathf::ClampLength(desiredVelocity - currentVelocity, kMaxSpeedDistance) /
                                                          kMaxSpeedDistance * acc * dt * speedFactorFromAngle;
    if (animator)
        animator->speed = Mathf::Max(1.0f, currentVelocity.Length() * velocityToAnimatorSpeed);
    rb->SetLinearVelocity(newVelocity);
}

void EnemyCreepController::Attack()
{
    if (attackTimeLeft > 0.0f || SceneNow() - lastRollTime < kRollRecovery || !isReadyToAttack || wasDead)
        return;
    if (animator)
    {
        animator->SetAnimation(attackAnimation);
        animator->currentTime = 0.0f;
        animator->speed = 1.0f;
    }
    attackTimeLeft = kAttackDuration;
    didDamageFromAttack = false;
}

void EnemyCreepController::HandleDeath()
{
    const std::shared_ptr<GameObject> go = gameObject();
    if (!go)
        return;
    // The fall plays once from its start and then stays down (see HoldDeadClipAtEnd).
    if (animator)
    {
        animator->SetAnimation(deadAnimation);
        animator->ResetTime();
    }
    if (CorpseRemoveSystem* remover = SceneSystem<CorpseRemoveSystem>::Get(this))
        remover->Add(go);

    // The corpse is a new body on its own layer with a smaller sphere; it keeps the zombie's momentum.
    if (rb)
    {
        const qx::Vector3 angularVelocity = rb->GetAngularVelocity();
        const qx::Vector3 linearVelocity = rb->GetLinearVelocity();
        if (const std::shared_ptr<SphereCollider> collider = go->GetComponent<SphereCollider>())
        {
            rb->SetEnabled(false);
            collider->SetEnabled(false);
            rb->SetLayer("enemyCorpse");
            collider->center = collider->center * 0.9f;
            collider->radius *= 0.9f;
            rb->SetFriction(0.7f);
            rb->SetCenterOfMassOffset(qx::Vector3(0.0f, 0.0f, 1.0f));
            collider->SetEnabled(true);
            rb->SetEnabled(true);
        }
        rb->SetLinearDamping(0.5f);
        rb->SetAngularDamping(0.8f);
        rb->SetLinearVelocity(linearVelocity);
        rb->SetAngularVelocity(angularVelocity);
    }

    if (GameEvents* events = GameSystem<GameEvents>::Get())
        events->creepDeath.Invoke(this);

    if (const std::shared_ptr<AudioSourceComponent> source = go->GetComponent<AudioSourceComponent>())
    {
        const float gain = Random::Range(0.8f, 1.0f);
        const float pitch = Random::Range(0.8f, 1.2f);
        source->PlayOneShot(deathSound, gain, pitch, false);
    }
}

void EnemyCreepController::HandleSomeTimeAfterDeath()
{
    if (transform)
        posAtDeath = transform->GetPosition();
}

void EnemyCreepController::PlaceBloodDecal()
{
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    PhysicsWorld* world = SceneSystem<PhysicsWorld>::Get(this);
    if (!bloodDecal || !scene || !world || !transform)
        return;
    const qx::Vector3 origin = transform->GetPosition() + transform->GetUp() * (transform->GetScale().x * 0.5f);
    Physics::RaycastHit hit;
    if (!world->Raycast(hit, Ray(origin, qx::Vector3(0.0f, -1.0f, 0.0f)), 5.0f, Physics::GetLayerAsMask("staticGeom")))
        return;
    // The prefab's own rotation stays: it projects the decal downward.
    const std::shared_ptr<GameObject> decal = Object::Instantiate(bloodDecal);
    if (!decal)
        return;
    if (const std::shared_ptr<Transform> decalTransform = decal->transform())
        decalTransform->SetPosition(hit.point);
    scene->AddGameObject(decal);
}

void EnemyCreepController::HoldDeadClipAtEnd()
{
    // The clip's sampling starts over at its length: stop a little short of it, two steps
    // ahead, so that the animator never samples past the end whichever of the two runs first.
    if (!animator || !deadAnimation || animator->currentAnimation != deadAnimation)
        return;
    const float duration = deadAnimation->GetDuration();
    const float hold = std::max(0.0f, duration - 1e-3f);
    const float step = static_cast<float>(Time::deltaTime()) * std::max(animator->speed, 0.0f);
    if (animator->currentTime + 2.0f * step >= hold)
    {
        animator->currentTime = hold;
        animator->speed = 0.0f;
    }
}

REFLECT_BEGIN(EnemyCreepController)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(targetTag);
REFLECT_FIELD(speed);
REFLECT_FIELD(acc);
REFLECT_FIELD(angularAcc);
REFLECT_FIELD(angularSpeed);
REFLECT_FIELD(walkAnimation);
REFLECT_FIELD(attackAnimation);
REFLECT_FIELD(rollAnimation);
REFLECT_FIELD(deadAnimation);
REFLECT_FIELD(velocityToAnimatorSpeed);
REFLECT_FIELD(damage);
REFLECT_FIELD(randomSteps);
REFLECT_FIELD(bloodDecal);
REFLECT_FIELD(randomTextures);
REFLECT_FIELD(deathSound);
REFLECT_END()
