// The bullet system: spawning, ageing, motion and sweeps of the projectile records, the effects
// of a hit, the pooled lights and the instanced drawing of every kind.

#include "BulletSystem.h"

#include "BulletDecal.h"
#include "Health.h"

#include "assets/Resources.h"
#include "audio/AudioClip.h"
#include "audio/AudioSystem.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "lighting/Decal.h"
#include "lighting/Light.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Random.h"
#include "math/Ray.h"
#include "mesh/InstancedMeshRenderer.h"
#include "mesh/MeshRenderer.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "serialization/BinarySerializerContext.h"

#include <algorithm>
#include <cmath>

namespace
{
bool IsFinite(const qx::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// The up of a rotation along the unit forward: (0, 1, 0), except along a nearly vertical
/// forward, which gives it no right axis; (0, 0, 1) serves there.
qx::Vector3 UpFor(const qx::Vector3& forward)
{
    return std::fabs(forward.y) > 0.999f ? qx::Vector3(0.0f, 0.0f, 1.0f) : qx::Vector3(0.0f, 1.0f, 0.0f);
}

/// The rotation that turns +z along direction with +y as near up as it goes.
qx::Quaternion LookAlong(const qx::Vector3& direction)
{
    const qx::Vector3 forward = direction.Normalized();
    return qx::Quaternion::LookAt(forward, UpFor(forward));
}

/// The instance transform of LookAlong(direction) scaled by scale at position, built from the
/// rotation's axes (right = up × forward, then forward × right) without the quaternion. A zero
/// direction (a falling projectile at the top of its arc) draws along +z. A direction known to be
/// of unit length (a kind without gravity keeps the one of its spawn) is taken as it is.
qx::AffineTransform LookAlongTransform(const qx::Vector3& position, const qx::Vector3& direction, bool isUnit, const qx::Vector3& scale)
{
    qx::Vector3 f = direction;
    if (!isUnit)
    {
        const float lengthSquared = qx::Vector3::DotProduct(direction, direction);
        f = lengthSquared > 1e-12f ? direction * (1.0f / std::sqrt(lengthSquared)) : qx::Vector3(0.0f, 0.0f, 1.0f);
    }
    // up (0, 1, 0) gives right (f.z, 0, -f.x); up (0, 0, 1) gives (-f.y, f.x, 0).
    qx::Vector3 r = std::fabs(f.y) > 0.999f ? qx::Vector3(-f.y, f.x, 0.0f) : qx::Vector3(f.z, 0.0f, -f.x);
    r = r * (1.0f / std::sqrt(qx::Vector3::DotProduct(r, r)));
    const qx::Vector3 u = qx::Vector3::CrossProduct(f, r);
    qx::AffineTransform t;
    t.data_[0] = qx::Vector4(r.x * scale.x, u.x * scale.y, f.x * scale.z, position.x);
    t.data_[1] = qx::Vector4(r.y * scale.x, u.y * scale.y, f.y * scale.z, position.y);
    t.data_[2] = qx::Vector4(r.z * scale.x, u.z * scale.y, f.z * scale.z, position.z);
    return t;
}

/// Plays clip at pos; the pitch is drawn whether or not anything plays.
void PlayAt(const std::shared_ptr<AudioClip>& clip, const qx::Vector3& pos, float gain, float pitch)
{
    if (AudioSystem* audio = AudioSystem::Get())
        audio->PlayOneShot(clip, pos, gain, pitch);
}
} // namespace

static SceneSystemRegistrator<BulletSystem> bulletSystemRegistrator("BulletSystem");

BulletSystem::BulletSystem() = default;
BulletSystem::~BulletSystem() = default;

bool BulletSystem::Init()
{
    QX_PROFILE_FUNCTION();
    bullets.clear();
    Resources* resources = Resources::Get();
    settings = resources ? resources->Load<BulletSystemSettings>("bulletSystemSettings.asset") : nullptr;
    if (!settings || !settings->bulletSettings || !settings->bulletDamageParticleSettings || !settings->bloodParticle ||
        !settings->bulletHole)
    {
        LOG_WARNING("Failed to find assets required by bulletSystem");
        return true;
    }

    for (const std::shared_ptr<BulletSettings>& kindSettings :
         {settings->bulletDamageParticleSettings, settings->bloodParticle, settings->bulletSettings})
    {
        BulletsVector& kind = bullets.emplace_back();
        kind.settings = kindSettings;
        if (const std::shared_ptr<MeshRenderer>& prefab = kindSettings->renderer)
            kind.renderer = std::make_shared<InstancedMeshRenderer>(prefab->material, prefab->mesh);
    }
    const std::shared_ptr<Scene> owner = GetScene();
    for (BulletsVector& kind : bullets)
        if (kind.renderer)
        {
            kind.renderer->hasColor = true;
            kind.renderer->Init(owner);
        }
    return true;
}

void BulletSystem::Term()
{
    for (BulletsVector& kind : bullets)
        if (kind.renderer)
            kind.renderer->Term();
}

void BulletSystem::CreateBullet(const qx::Vector3& pos, const qx::Vector3& velocity, const Color& color)
{
    CreateBullet(kBullets, pos, velocity, color);
}

void BulletSystem::CreateBullet(int idx, const qx::Vector3& pos, const qx::Vector3& velocity, const Color& color)
{
    if (idx < 0 || static_cast<size_t>(idx) >= bullets.size())
        return;
    // A projectile without a direction (or a position) would move, sweep and draw as NaN.
    const float speed = velocity.Length();
    if (!(speed > 0.0f) || !std::isfinite(speed) || !IsFinite(pos))
        return;
    BulletsVector& kind = bullets[static_cast<size_t>(idx)];
    Bullet& bullet = kind.bullets.emplace_back();
    bullet.prevPos = pos;
    bullet.pos = pos;
    bullet.dir = velocity / speed;
    bullet.color = color;
    bullet.speed = speed;
    bullet.timeLeft = kind.settings->lifeTime;

    if (!kind.settings->light)
        return;
    std::shared_ptr<GameObject> light;
    if (!kind.lightsPool.empty())
    {
        light = std::move(kind.lightsPool.back());
        kind.lightsPool.pop_back();
    }
    else
        light = Object::Instantiate(kind.settings->light);
    if (light)
    {
        if (const std::shared_ptr<Transform> transform = light->transform())
        {
            // Not interpolated from where it was parked.
            transform->SetTeleportedFlag();
            transform->SetPosition(pos);
        }
        if (const std::shared_ptr<Light> lightComponent = light->GetComponent<Light>())
            lightComponent->color = Color::Lerp(color, Color(0.0f, 0.0f, 0.0f, 1.0f), 0.2f);
        if (const std::shared_ptr<Scene> owner = GetScene())
            owner->AddGameObject(light);
    }
    kind.lights.push_back(std::move(light));
}

void BulletSystem::CreateBloodParticle(const qx::Vector3& pos, const qx::Vector3& velocity)
{
    if (bullets.empty())
        return;
    const int count = Random::Range(3, 10);
    const float spreadLength = velocity.Length() * 0.5f;
    for (int i = 0; i < count; ++i)
    {
        const float r = Random::Range(0.4f, 0.5f);
        const float g = Random::Range(0.0f, 0.1f);
        const float b = Random::Range(0.0f, 0.1f);
        const qx::Vector3 v = (velocity + Random::InsideUnitSphere() * spreadLength) * 0.4f;
        CreateBullet(kBlood, pos, v, Color(r, g, b, 1.0f));
    }
    const float pitch = Random::Range(0.9f, 1.1f);
    PlayAt(settings->bulletEnemyHitSound, pos, 0.25f, pitch);
}

void BulletSystem::CreateDamageParticle(const qx::Vector3& pos, const qx::Vector3& velocity)
{
    const std::shared_ptr<Scene> owner = GetScene();
    CreateDamageParticle(owner.get(), pos, velocity);
}

void BulletSystem::CreateDamageParticle(Scene* owner, const qx::Vector3& pos, const qx::Vector3& velocity)
{
    if (bullets.empty())
        return;
    const int count = Random::Range(3, 10);
    const float spreadLength = velocity.Length();
    for (int i = 0; i < count; ++i)
    {
        const float r = Random::Range(0.3f, 0.5f);
        const float g = Random::Range(0.3f, 0.4f);
        const float b = Random::Range(0.3f, 0.4f);
        const qx::Vector3 v = velocity + Random::InsideUnitSphere() * spreadLength;
        CreateBullet(kSparks, pos, v, Color(r, g, b, 1.0f));
    }

    if (owner)
        PlaceHole(*owner, pos, LookAlong(velocity));
    const float pitch = Random::Range(0.8f, 1.2f);
    PlayAt(settings->bulletHitSound, pos, 1.0f, pitch);
}

void BulletSystem::PlaceHole(Scene& owner, const qx::Vector3& pos, const qx::Quaternion& rotation)
{
    // Settings edited while the scene runs may have lost the prefab: no hole then.
    if (!settings->bulletHole)
        return;
    // Within a tick once; a hole made outside one compares again.
    if (!m_inTick || !m_holePrefabChecked)
    {
        CheckHolePrefab();
        m_holeDecals = owner.GetSystem<BulletDecalsSystem>();
        m_holePrefabChecked = true;
    }
    if (const KeptHole* kept = TakeOldestHole(owner))
    {
        // Not drawn sliding over from its old place.
        kept->transform->SetTeleportedFlag();
        kept->transform->SetPositionAndRotation(pos, rotation);
        return;
    }
    const std::shared_ptr<GameObject> hole = Object::Instantiate(settings->bulletHole);
    if (!hole)
        return;
    const std::shared_ptr<Transform> transform = hole->transform();
    if (transform)
        transform->SetPositionAndRotation(pos, rotation);
    owner.AddGameObject(hole);
    if (!m_holesMovable || !transform)
        return;
    while (!m_holes.empty() && m_holes.front().link.expired())
        m_holes.pop_front();
    m_holes.push_back(KeptHole{hole, hole.get(), transform.get()});
}

const BulletSystem::KeptHole* BulletSystem::TakeOldestHole(Scene& owner)
{
    BulletDecalsSystem* decals = m_holesMovable ? m_holeDecals : nullptr;
    if (!decals || decals->decalObjects.size() < BulletDecal::maxDecals)
        return nullptr;
    // Ours that left the list go; one that is still listed behind an older hole of someone
    // else's waits for that hole to be pushed out.
    while (!m_holes.empty() && !decals->IsOldest(m_holes.front().link))
    {
        const std::shared_ptr<GameObject> hole = m_holes.front().link.lock();
        const std::shared_ptr<BulletDecal> marker = hole ? hole->GetComponent<BulletDecal>() : nullptr;
        if (marker && marker->IsEnabled() && hole->IsActiveInHierarchy() && hole->GetScene().get() == &owner)
            return nullptr;
        m_holes.pop_front();
    }
    // The list names only holes in the scene, which holds them: the addresses are good while
    // the link is.
    if (m_holes.empty() || m_holes.front().link.expired())
        return nullptr;
    const KeptHole& oldest = m_holes.front();
    const GameObject& hole = *oldest.object;
    if (hole.GetParent() || !hole.GetDirectChildren().empty())
        return nullptr;
    const std::vector<std::shared_ptr<Component>>& components = hole.GetComponents();
    if (components.size() != m_holeComponentCount)
        return nullptr;
    bool hasTransform = false;
    for (const std::shared_ptr<Component>& component : components)
    {
        if (!component || !component->IsEnabled())
            return nullptr;
        // The address alone could be a later component's.
        hasTransform = hasTransform || (component.get() == oldest.transform && component->GetType() == Transform::TypeOf());
    }
    if (!hasTransform)
        return nullptr;
    decals->MoveOldestToNewest();
    m_holes.push_back(std::move(m_holes.front()));
    m_holes.pop_front();
    return &m_holes.back();
}

void BulletSystem::CheckHolePrefab()
{
    const std::shared_ptr<GameObject>& prefab = settings->bulletHole;
    if (!m_holeWriter)
        m_holeWriter = std::make_unique<BinarySerializerContext>();
    BinarySerializerContext& context = *m_holeWriter;
    context.profileSteps = false;
    Object::SerializeToContext(prefab, context);
    const uint8_t* bytes = context.writtenDocumentBytes;
    const size_t size = bytes ? context.writtenDocumentSize : 0;
    const bool unchanged = size == m_holeDocument.size() && std::equal(bytes, bytes + size, m_holeDocument.begin());
    if (!unchanged)
        m_holeDocument.assign(bytes, bytes + size);
    // A context not worth keeping (a huge prefab) is made anew next time.
    if (!context.Recycle())
        m_holeWriter.reset();
    if (unchanged)
        return;
    // Holes copied from another form of the prefab go as any other hole.
    m_holes.clear();
    m_holeComponentCount = prefab->GetComponents().size();
    m_holesMovable = size != 0 && prefab->GetDirectChildren().empty();
    for (const std::shared_ptr<Component>& component : prefab->GetComponents())
    {
        const ReflectedTypeBase* type = component ? component->GetType() : nullptr;
        const bool passive = type == Transform::TypeOf() || type == MeshRenderer::TypeOf() || type == Decal::TypeOf() ||
                             type == BulletDecal::TypeOf();
        m_holesMovable = m_holesMovable && passive;
    }
}

void BulletSystem::Update()
{
    QX_PROFILE_FUNCTION();
    // The hole prefab is compared once in a tick, at its first hole.
    m_holePrefabChecked = false;
    m_inTick = true;
    for (BulletsVector& kind : bullets)
        UpdateBullets(kind);
    m_inTick = false;
}

void BulletSystem::UpdateBullets(BulletsVector& kind)
{
    const BulletSettings& kindSettings = *kind.settings;
    std::vector<Bullet>& list = kind.bullets;
    const float dt = static_cast<float>(Time::deltaTime());
    const bool lit = kindSettings.light != nullptr;
    const std::shared_ptr<Scene> owner = lit || kindSettings.hasColision ? GetScene() : nullptr;

    // Expiry, from the back: the last projectile (and its light) takes the place of one that ends.
    for (size_t i = list.size(); i-- > 0;)
    {
        list[i].timeLeft -= dt;
        if (list[i].timeLeft > 0.0f)
            continue;
        list[i] = list.back();
        list.pop_back();
        if (!lit)
            continue;
        std::shared_ptr<GameObject>& light = kind.lights[i];
        if (light)
        {
            if (owner)
                owner->RemoveGameObject(light);
            kind.lightsPool.push_back(light);
        }
        light = std::move(kind.lights.back());
        kind.lights.pop_back();
    }

    if (kindSettings.applyGravity)
        for (Bullet& bullet : list)
            bullet.dir.y -= 10.0f * dt / bullet.speed;

    // Hits may append to this very kind (a colliding particle kind): the pass covers the
    // projectiles it started with, and new ones first move in the next tick.
    const size_t count = list.size();
    PhysicsWorld* world = kindSettings.hasColision && owner ? owner->GetSystem<PhysicsWorld>() : nullptr;
    const int layerMask = world ? Physics::GetLayerCollisionMask("playerBullet") : 0;
    const float radius = kindSettings.radius;
    for (size_t i = 0; i < count; ++i)
    {
        Bullet& bullet = list[i];
        bullet.prevPos = bullet.pos;
        const float step = bullet.speed * dt;
        bullet.pos += bullet.dir * step;
        if (!world)
            continue;
        // The sphere starts one radius behind the old position and ends one radius past the
        // new one. The world casts no sphere of radius 0: such a kind casts the thin ray.
        Physics::RaycastHit hit;
        const bool hasHit = radius > 0.0f
                                ? world->SphereCast(hit, Ray(bullet.prevPos - bullet.dir * radius, bullet.dir), radius, step + 2.0f * radius, layerMask)
                                : world->Raycast(hit, Ray(bullet.prevPos, bullet.dir), step, layerMask);
        if (hasHit)
            HandleHit(kind, i, hit, *owner);
    }

    if (lit)
        for (size_t i = 0; i < kind.lights.size(); ++i)
            if (kind.lights[i])
                if (const std::shared_ptr<Transform> transform = kind.lights[i]->transform())
                    transform->SetPosition(list[i].pos);
}

void BulletSystem::HandleHit(BulletsVector& kind, size_t i, const Physics::RaycastHit& hit, Scene& owner)
{
    Bullet& bullet = kind.bullets[i];
    // Ends at the start of the next tick; until then drawn only up to the point of impact.
    bullet.timeLeft = static_cast<float>(static_cast<double>(hit.fraction) * Time::deltaTime());
    const qx::Vector3 dir = bullet.dir;
    const qx::Vector3 pos = bullet.pos;
    const float speed = bullet.speed;

    bool hasHealth = false;
    if (RigidBody* body = hit.rigidBody)
    {
        bool wasAlive = true;
        if (const std::shared_ptr<GameObject> target = body->gameObject())
            if (const std::shared_ptr<Health> health = target->GetComponent<Health>())
            {
                hasHealth = true;
                wasAlive = health->GetAmount() > 0;
                health->DoDamage(kind.settings->damage);
            }
        // A corpse is not pushed.
        if (wasAlive)
            body->ApplyLinearImpulse(dir * kind.settings->impulse, pos);
    }

    // Both spawns may grow the projectile arrays: bullet is not used past this point.
    if (hasHealth)
    {
        CreateBloodParticle(hit.point, dir * speed);
        return;
    }
    const qx::Vector3& n = hit.normal;
    const float d = qx::Vector3::DotProduct(dir, n);
    CreateDamageParticle(&owner, hit.point, ((dir - n * d - n) * 0.5f + n) * speed * 0.7f);
}

void BulletSystem::Draw(const SystemDrawParams& params)
{
    (void)params;
    QX_PROFILE_FUNCTION();
    for (BulletsVector& kind : bullets)
        DrawBullets(kind);
}

void BulletSystem::DrawBullets(BulletsVector& kind)
{
    if (!kind.renderer)
        return;
    InstancedMeshRenderer& renderer = *kind.renderer;
    renderer.Clear();
    const BulletSettings& kindSettings = *kind.settings;
    const double f = Time::getRenderInterpolationFactor();
    const float t = std::clamp(static_cast<float>(f), 0.0f, 1.0f);
    // A projectile whose life (or flight to its hit) ends inside this tick hides from then on.
    const float hiddenBelow = static_cast<float>(Time::deltaTime() * f);
    const float width = 2.0f * kindSettings.radius;
    const bool scaleByLife = kindSettings.lifeTimeToScale;
    const bool unitDirections = !kindSettings.applyGravity;
    const float lifeTime = kindSettings.lifeTime;
    for (const Bullet& bullet : kind.bullets)
    {
        if (bullet.timeLeft < hiddenBelow)
            continue;
        const float w = scaleByLife ? width * (bullet.timeLeft / lifeTime) : width;
        const qx::Vector3 position = bullet.prevPos + (bullet.pos - bullet.prevPos) * t;
        // Fast projectiles are stretched along their direction.
        const qx::Vector3 scale(w, w, std::max(1.0f, bullet.speed * (1.0f / 7.0f)) * w);
        int32_t handle = 0;
        renderer.EmplaceBackOutIndex(handle, InstancedMeshRenderer::InstanceInfo(LookAlongTransform(position, bullet.dir, unitDirections, scale), bullet.color));
    }
}

REFLECT_BEGIN(BulletSystem)
REFLECT_END()

REFLECT_BEGIN(BulletSettings)
REFLECT_FIELD(renderer);
REFLECT_FIELD(light);
REFLECT_FIELD(radius);
REFLECT_FIELD(damage);
REFLECT_FIELD(impulse);
REFLECT_FIELD(hasColision);
REFLECT_FIELD(lifeTime);
REFLECT_FIELD(lifeTimeToScale);
REFLECT_FIELD(applyGravity);
REFLECT_END()

REFLECT_BEGIN(BulletSystemSettings)
REFLECT_FIELD(bulletSettings);
REFLECT_FIELD(bulletDamageParticleSettings);
REFLECT_FIELD(bloodParticle);
REFLECT_FIELD(bulletHole);
REFLECT_FIELD(bulletHitSound);
REFLECT_FIELD(bulletEnemyHitSound);
REFLECT_END()
