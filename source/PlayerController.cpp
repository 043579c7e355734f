// The player's equipment (gun copies keyed by the asset they were made from, grenades, the win),
// its movement, look, shooting with the muzzle light, grenades, ammunition displays,
// regeneration, death, overlays and footsteps.

#include "PlayerController.h"

#include "Grenade.h"
#include "Gun.h"
#include "PostProcessingEffect.h"

#include "DuskwarrenGame.h"
#include "EnemyCreep.h"
#include "Health.h"

#include "audio/AudioClip.h"
#include "audio/AudioSourceComponent.h"
#include "lighting/Light.h"
#include "math/Random.h"
#include "core/Logging.h"
#include "input/SceneInput.h"
#include "render/Camera.h"
#include "render/Dbg.h"
#include "physics/Collider.h"
#include "physics/PhysicsSystem.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "ui/UIComponents.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Answers true when no DuskwarrenGame is registered, so a scene run without one gets the
// invulnerable, jumping, fast player.
bool IsGodMode()
{
    const DuskwarrenGame* game = GameSystem<DuskwarrenGame>::Get();
    return !game || game->IsGodMode();
}

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

/// One entry of list, drawn uniformly at random; null for an empty list.
std::shared_ptr<AudioClip> PickClip(const std::vector<std::shared_ptr<AudioClip>>& list)
{
    // An empty vector has no entry to index, so the draw is made only after this check.
    if (list.empty())
        return nullptr;
    return list[static_cast<size_t>(Random::Range(0, static_cast<int>(list.size())))];
}

/// The PointLight of go, null without go or light.
std::shared_ptr<PointLight> PointLightOf(const std::shared_ptr<GameObject>& go)
{
    return go ? go->GetComponent<PointLight>() : nullptr;
}

/// The main camera of the scene of go, null without one.
std::shared_ptr<Camera> MainCameraOf(const std::shared_ptr<GameObject>& go)
{
    return go ? Camera::GetMain(go->GetScene()) : nullptr;
}
} // namespace

// Caches the sibling components the other methods use, makes the private muzzle light, and hands
// out the start gun. Missing parts are only logged: the methods that need them test for null and
// skip their work.
void PlayerController::OnEnable()
{
    const std::shared_ptr<GameObject> go = gameObject();
    if (!go)
        return;
    rigidBody = go->GetComponent<RigidBody>();
    health = go->GetComponent<Health>();
    if (!rigidBody)
        LOG_WARNING("PlayerController on '%s': no RigidBody, it does not fall when it dies", go->GetDbgName().c_str());
    if (!health)
        LOG_WARNING("PlayerController on '%s': no Health, it neither heals nor dies", go->GetDbgName().c_str());
    audioSource = go->GetComponent<AudioSourceComponent>();
    if (!go->GetComponent<SphereCollider>())
        LOG_WARNING("PlayerController on '%s': no SphereCollider, it does not fall over when it dies", go->GetDbgName().c_str());
    if (!audioSource && (!shootingSounds.empty() || !footstepSounds.empty()))
        LOG_WARNING("PlayerController on '%s': no AudioSourceComponent, its shots and footsteps are silent", go->GetDbgName().c_str());
    if (!MainCameraOf(go))
        LOG_WARNING("PlayerController on '%s': no main camera, it neither walks, aims nor throws", go->GetDbgName().c_str());
    // The light is this player's own copy. SetRandomShootingLight overwrites the colour and radius
    // of the copy and reads the base values from the prefab, which therefore has to stay
    // unchanged.
    if (shootingLightPrefab)
        if (const std::shared_ptr<Scene> scene = go->GetScene())
        {
            shootingLight = Object::Instantiate(shootingLightPrefab);
            if (shootingLight)
                scene->AddGameObject(shootingLight);
        }
    if (health && IsGodMode())
        health->SetInvinsible(true);
    // Kept as the base for UpdateGodMode, which computes the boosted speed from it each tick;
    // multiplying speed itself would triple it again and again.
    defaultSpeed = speed;
    // Guns already collected survive a disable and enable; only an empty list receives the start
    // gun.
    if (guns.empty())
        AddGun(startGun);
    // Emptied first, so that enabling a second time does not list the same displays twice.
    buttetsOutputTexts.clear();
    if (const std::shared_ptr<Scene> scene = go->GetScene())
        for (const std::shared_ptr<GameObject>& display : scene->FindAllGameObjectByTag("PlayerBulletsUIText"))
        {
            // A tagged object without a text is no display.
            if (std::shared_ptr<UIText> text = display->GetComponent<UIText>())
                buttetsOutputTexts.push_back(std::move(text));
            else
                LOG_WARNING("PlayerController: '%s' is tagged PlayerBulletsUIText but has no UIText", display->GetDbgName().c_str());
        }
}

// Takes the muzzle light out of the scene and drops it, since OnEnable makes a new one each time
// and the old one would otherwise stay behind.
void PlayerController::OnDisable()
{
    if (!shootingLight)
        return;
    if (const std::shared_ptr<Scene> scene = shootingLight->GetScene())
        scene->RemoveGameObject(shootingLight);
    shootingLight.reset();
}

// Runs one tick: movement and aim come before shooting, so the shot is computed after this tick's
// turn, and ammunition texts follow the shot they have to count. Health comes after the actions,
// and only there is isDead set, so the controls stop from the next tick on.
void PlayerController::Update()
{
    const SceneInput* input = SceneSystem<SceneInput>::Get(this);
    if (!isDead)
    {
        UpdateZombiesAttacking();
        UpdateMovement();
        UpdateLook();
        // Applied on every living tick. UpdateLook still turns the player about the vertical,
        // because it writes the transform directly. OnDeath lifts the limit so that the body can
        // topple.
        if (rigidBody)
            rigidBody->SetAllowedDOFs(static_cast<AllowedDOFs>(39)); // translation and the turn about z
    }
    if (!isDead)
    {
        UpdateShooting();
        UpdateGrenading();
        if (input && input->GetKeyDown(SDL_SCANCODE_SPACE) && CanJump())
            Jump();
        UpdateAmmoDisplays();
        if (grenadesCount > 0)
        {
            char line[48];
            std::snprintf(line, sizeof(line), "Grenades: %d", grenadesCount);
            Dbg::Text(line);
        }
        Dbg::Text("MOUSE LEFT - Shoot");
        if (grenadesCount > 0)
            Dbg::Text("MOUSE RIGHT - Throw grenade");
    }
    else
        Dbg::Text("SPACE - Restart");
    UpdateGodMode();
    UpdateHealth();
    // Space or the shoot button reloads the current scene; isRestarting keeps further presses from
    // requesting the load again.
    if (isDead && !isRestarting && input && (input->GetKeyDown(SDL_SCANCODE_SPACE) || input->GetButtonDown("Shoot")))
    {
        isRestarting = true;
        if (SceneManager* manager = SceneManager::Get())
            manager->LoadScene(manager->GetCurrentScenePath());
    }
    UpdateFootsteps();
}

// Cast to float like the stamp in Health, so the two can be subtracted directly. Without a clock
// the time stands still at 0.
float PlayerController::SceneNow() const
{
    const SceneTime* clock = SceneSystem<SceneTime>::Get(this);
    return clock ? static_cast<float>(clock->time()) : 0.0f;
}

float PlayerController::SceneDelta() const
{
    const SceneTime* clock = SceneSystem<SceneTime>::Get(this);
    return static_cast<float>(clock ? clock->deltaTime() : Time::deltaTime());
}

// Calls Attack on every tick for the zombies whose bodies overlap a sphere of radius 1.5 around
// the player; the player's side keeps no delay between the calls.
void PlayerController::UpdateZombiesAttacking()
{
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    PhysicsWorld* world = scene ? scene->GetSystem<PhysicsWorld>() : nullptr;
    if (!world || !go->transform())
        return;
    const std::vector<RigidBody*> bodies =
        world->OverlapSphere(go->transform()->GetPosition(), 1.5f, Physics::GetLayerAsMask("enemy"));
    for (RigidBody* body : bodies)
    {
        const std::shared_ptr<GameObject> other = body ? body->gameObject() : nullptr; // the query may list empty entries
        if (const std::shared_ptr<EnemyCreepController> zombie = other ? other->GetComponent<EnemyCreepController>() : nullptr)
            zombie->Attack();
    }
}

// Steers by writing the velocity outright, not by forces, so the player starts and stops at once.
// Input is read relative to the camera's heading.
void PlayerController::UpdateMovement()
{
    const SceneInput* input = SceneSystem<SceneInput>::Get(this);
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Camera> camera = go ? Camera::GetMain(go->GetScene()) : nullptr;
    const std::shared_ptr<Transform> cameraTransform = camera ? camera->gameObject()->transform() : nullptr;
    if (!rigidBody || !input || !cameraTransform)
        return;
    // A physics engine may put a resting body to sleep, so it is woken before it gets a new
    // velocity.
    rigidBody->Activate();
    qx::Vector3 move(input->GetAxis("MoveX"), 0.0f, input->GetAxis("MoveY"));
    // Only longer input is shortened: two full axes (1, 1) have length 1.41 and become (0.71,
    // 0.71), so diagonals are no faster, while a stick held at 0.5 still walks at half speed.
    if (move.Length() > 1.0f)
        move = move * (1.0f / move.Length());
    move = move * speed;
    // Only the turn about the vertical is used; the camera's downward tilt would otherwise point
    // part of the movement into the ground.
    const float heading = cameraTransform->GetEulerAngles().y;
    move = qx::Quaternion::FromEulerAngles(qx::Vector3(0.0f, heading, 0.0f)) * move;
    // The vertical part is kept, so that falling and the velocity set by Jump are not cancelled.
    qx::Vector3 velocity = rigidBody->GetLinearVelocity();
    velocity.x = move.x;
    velocity.z = move.z;
    rigidBody->SetLinearVelocity(velocity);
    // Clears any spin picked up from collisions; the facing is decided by UpdateLook alone.
    rigidBody->SetAngularVelocity(qx::Vector3(0.0f, 0.0f, 0.0f));
}

// Turns the body towards a direction in the horizontal plane through its position, taken from the
// cursor or from the stick. Every early return leaves the previous facing in place.
void PlayerController::UpdateLook()
{
    const SceneInput* input = SceneSystem<SceneInput>::Get(this);
    const std::shared_ptr<Camera> camera = MainCameraOf(gameObject());
    if (!rigidBody || !input || !camera)
        return;
    const qx::Matrix4 bodyMatrix = rigidBody->GetTransform();
    const qx::Vector3 position = bodyMatrix.GetColumn(3).xyz();
    const qx::Vector3 normal(0.0f, 1.0f, 0.0f);

    const qx::Vector2 look(input->GetAxis("LookX"), input->GetAxis("LookY"));
    const bool mouseMoved = input->GetMouseDeltaPosition().Length() > 0.0f;
    const bool stickIdle = look.Length() <= 0.1f;
    // Remembers the device used last. A stick pushed past 0.1 takes over even while the mouse
    // moves; once it is released, the facing stays until the mouse moves again.
    lookAtMouse = stickIdle && (lookAtMouse || mouseMoved);

    qx::Vector3 direction(0.0f, 0.0f, 0.0f);
    if (lookAtMouse)
    {
        const Ray ray = camera->FixedScreenPointToRay(input->GetMousePosition());
        const float along = qx::Vector3::DotProduct(normal, ray.dir);
        // Distance along the ray to the player's plane. With the camera 10 above it and a ray
        // direction of (0, -0.8, 0.6), t is -10 / -0.8 = 12.5, a point 7.5 further along z. A ray
        // parallel to the plane gets 0 and is refused below, like a plane behind the camera.
        const float t = along != 0.0f ? qx::Vector3::DotProduct(normal, position - ray.origin) / along : 0.0f;
        if (!(t > 0.0f))
            return;
        direction = ray.origin + ray.dir * t - position;
        if (direction.Length() < 0.1f)
            return; // a cursor on the player has no direction
    }
    else
    {
        if (stickIdle)
            return;
        const qx::Matrix4& cameraMatrix = camera->gameObject()->transform()->GetMatrix();
        // Stick up follows the camera's own up axis and stick right its right axis. The vertical
        // part is then removed, which for a camera looking down leaves the directions as they
        // appear on screen.
        direction = cameraMatrix.GetColumn(1).xyz() * look.y + cameraMatrix.GetColumn(0).xyz() * look.x;
        direction = direction - normal * qx::Vector3::DotProduct(direction, normal);
        if (direction.Length() < 1e-6f)
            return;
    }
    const qx::Quaternion rotation = qx::Quaternion::LookAt(direction, normal);
    // Only the rotation is replaced; position and scale are written back as they were read.
    rigidBody->SetTransform(qx::Matrix4::Transform(position, rotation.ToMatrix(), bodyMatrix.ScaleVector3D()));
}

// Passes the trigger state to the current gun and plays the sound and light of a shot that went
// off.
void PlayerController::UpdateShooting()
{
    const SceneInput* input = SceneSystem<SceneInput>::Get(this);
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Gun> gun = GetCurrentGun();
    bool fired = false;
    if (gun && go && input)
    {
        const std::shared_ptr<Transform> transform = go->transform();
        // The muzzle sits straight above the player's origin, whatever way the player faces; only
        // the rotation gives the bullets their direction.
        const qx::Vector3 muzzle = transform->GetPosition() + qx::Vector3(0.0f, bulletSpawnOffset, 0.0f);
        const qx::Matrix4 muzzleMatrix = qx::Matrix4::Transform(muzzle, transform->GetRotation().ToMatrix(), qx::Vector3(1.0f, 1.0f, 1.0f));
        if (input->GetButton("Shoot"))
            gun->PullTrigger();
        else
            gun->ReleaseTrigger();
        // Called with the trigger released too, because the gun's cool-down and reload timers
        // advance only in its Update and it detects a fresh pull by comparing with the previous
        // call. Guns that are not current do not advance.
        fired = gun->Update(muzzleMatrix, go->GetScene());
    }
    if (!fired)
    {
        FadeAwayShootingLight();
        return;
    }
    if (const std::shared_ptr<AudioClip> clip = PickClip(shootingSounds); clip && audioSource)
    {
        const float gain = Random::Range(0.8f, 1.0f);
        const float pitch = Random::Range(0.8f, 1.2f);
        audioSource->PlayOneShot(clip, gain, pitch, false);
    }
    SetRandomShootingLight();
}

// Starts from the prefab's values for each shot, since the light's own colour may be partly faded
// and reusing it would make the flashes drift.
void PlayerController::SetRandomShootingLight()
{
    const std::shared_ptr<PointLight> light = PointLightOf(shootingLight);
    const std::shared_ptr<PointLight> prefabLight = PointLightOf(shootingLightPrefab);
    const std::shared_ptr<GameObject> go = gameObject();
    if (!light || !prefabLight || !go)
        return;
    const std::shared_ptr<Transform> lightTransform = shootingLight->transform();
    // The offset is in the player's frame, so the light turns with the player.
    lightTransform->SetPosition(go->transform()->GetMatrix() * shootingLightOffset);
    lightTransform->SetTeleportedFlag();
    Color color = prefabLight->color;
    if (const std::shared_ptr<Gun> gun = GetCurrentGun())
        color = Color::Lerp(color, gun->GetBulletColor(), 0.5f);
    // One factor for all three channels changes the brightness and keeps the hue.
    const float flicker = Random::Range(0.7f, 1.3f);
    color.r *= flicker;
    color.g *= flicker;
    color.b *= flicker;
    light->color = color;
    light->radius = prefabLight->radius * Random::Range(0.7f, 1.2f);
}

void PlayerController::FadeAwayShootingLight()
{
    const std::shared_ptr<PointLight> light = PointLightOf(shootingLight);
    if (!light)
        return;
    // The blend depends on the frame time: a step of 1/60 s gives 1 and the light is black at
    // once, a step of 1/120 s gives 0.5 and half the colour remains.
    light->color = Color::Lerp(light->color, Color(0.0f, 0.0f, 0.0f, 1.0f), SceneDelta() * 60.0f);
    // Repeated blending only approaches black, so a tiny remainder is cut off and the radius is
    // zeroed with it.
    if (light->color.r < 0.00001f && light->color.g < 0.00001f && light->color.b < 0.00001f)
        DisableShootingLight();
}

void PlayerController::DisableShootingLight()
{
    if (const std::shared_ptr<PointLight> light = PointLightOf(shootingLight))
    {
        light->color = Color(0.0f, 0.0f, 0.0f, 1.0f);
        light->radius = 0.0f;
    }
}

// Throws a grenade at the point under the cursor. Everything that can fail is tried first, so a
// grenade is counted off only once its copy exists.
void PlayerController::UpdateGrenading()
{
    const SceneInput* input = SceneSystem<SceneInput>::Get(this);
    if (!input || grenadesCount <= 0 || !grenadePrefab)
        return;
    if (!input->GetKey(SDL_SCANCODE_G) && !input->GetMouseButtonDown(static_cast<int>(MouseButton::Right)))
        return;
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Camera> camera = MainCameraOf(go);
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    PhysicsWorld* world = scene ? scene->GetSystem<PhysicsWorld>() : nullptr;
    if (!camera || !world)
        return;
    Physics::RaycastHit hit;
    // The mask -1 has all bits set, so no layer is left out; the ray reaches 100 units.
    if (!world->Raycast(hit, camera->FixedScreenPointToRay(input->GetMousePosition()), 100.0f, -1))
        return; // nothing under the cursor: the grenade stays in the pocket
    const std::shared_ptr<GameObject> grenade = Object::Instantiate(grenadePrefab);
    if (!grenade)
        return;
    --grenadesCount;
    // Placed and aimed before it is added to the scene, so it enters at the muzzle height with its
    // target already given.
    grenade->transform()->SetPosition(go->transform()->GetPosition() + qx::Vector3(0.0f, bulletSpawnOffset, 0.0f));
    if (const std::shared_ptr<Grenade> thrown = grenade->GetComponent<Grenade>())
        thrown->ThrowAt(hit.GetPoint());
    scene->AddGameObject(grenade);
}

void PlayerController::UpdateFootsteps()
{
    const std::shared_ptr<GameObject> go = gameObject();
    if (!go)
        return;
    const qx::Vector3 position = go->transform()->GetPosition();
    // Measures the straight line from the last step, height included, not the path walked: at 5
    // units a second a straight walk sounds about every 0.4 s, and circling within 2 units stays
    // silent.
    if ((position - prevFootstepPos).Length() <= 2.0f)
        return;
    prevFootstepPos = position;
    // The clip drawn is the one heard: it plays unchanged, with no further draws.
    if (const std::shared_ptr<AudioClip> clip = PickClip(footstepSounds); clip && audioSource)
        audioSource->PlayOneShot(clip, 1.0f, 1.0f, false);
}

// Jumping belongs to god mode. There is no test for ground contact, so jumpDelay alone spaces the
// jumps, in the air as well.
bool PlayerController::CanJump() const
{
    return IsGodMode() && SceneNow() - lastJumpTime >= jumpDelay;
}

void PlayerController::Jump()
{
    if (!rigidBody || !CanJump())
        return;
    lastJumpTime = SceneNow();
    qx::Vector3 velocity = rigidBody->GetLinearVelocity();
    // Replaces the vertical speed instead of adding to it, so a jump rises equally fast from a
    // fall and from rest.
    velocity.y = jumpVelocity;
    rigidBody->SetLinearVelocity(velocity);
}

void PlayerController::UpdateGodMode()
{
    if (!IsGodMode())
        return;
    const SceneInput* input = SceneSystem<SceneInput>::Get(this);
    const bool shift = input && input->GetKey(SDL_SCANCODE_LSHIFT);
    // Rewritten on every god mode tick, so a speed set elsewhere does not last there.
    // UpdateMovement has already run by now and uses the value on the next tick.
    speed = shift ? defaultSpeed * 3.0f : defaultSpeed;
    // A true shift implies that input is not null, which makes the second access valid.
    if (!shift || !input->GetKeyDown(SDL_SCANCODE_K))
        return;
    const std::shared_ptr<GameObject> own = gameObject();
    const std::shared_ptr<Scene> scene = own ? own->GetScene() : nullptr;
    if (!scene)
        return;
    // A copy: a dying creature may change the scene's object list.
    const std::vector<std::shared_ptr<GameObject>> objects = scene->GetAllGameObjects();
    // Damage equal to the current amount lands exactly on 0. The player is left out, and an
    // invulnerable creature ignores the hit.
    for (const std::shared_ptr<GameObject>& go : objects)
        if (go && go != own)
            if (const std::shared_ptr<Health> other = go->GetComponent<Health>())
                other->DoDamage(other->GetAmount());
}

// Builds the text from the rounds in the magazine and the rest: 12 and 38 give "12 / 38", 12 with
// an infinite rest gives "12". An infinite first number, from a gun with neither magazine nor
// limit, gives an empty text.
std::string PlayerController::AmmoText(int32_t m, int32_t r)
{
    if (m == Gun::kInfiniteAmmo)
        return {};
    // Large enough for the longest case: two numbers of 11 characters, the 3 between them and the
    // terminator take 26.
    char text[32];
    if (r == Gun::kInfiniteAmmo)
        std::snprintf(text, sizeof(text), "%d", m);
    else
        std::snprintf(text, sizeof(text), "%d / %d", m, r);
    return text;
}

void PlayerController::UpdateAmmoDisplays()
{
    const std::shared_ptr<Gun> gun = GetCurrentGun();
    if (!gun)
        return; // the displays keep their last text
    const std::string text = AmmoText(gun->GetCurrentAmmoInMagazine(), gun->GetCurrentAmmoNotInMagazine());
    for (const std::shared_ptr<UIText>& display : buttetsOutputTexts)
        display->text = text;
    // The reload key is handled here, beside the display. Reload only starts the timer, so the
    // number shown changes when the gun's Update has finished counting it down.
    const SceneInput* input = SceneSystem<SceneInput>::Get(this);
    if (input && input->GetKeyDown(SDL_SCANCODE_R))
        gun->Reload();
}

// Heals, then detects death, then sets the overlays from the result, so the screen shows this
// tick's state.
void PlayerController::UpdateHealth()
{
    if (!health)
        return;
    const float now = SceneNow();
    // Gives back single points: at 4 per second, one whenever more than 0.25 s have passed since
    // the last, and at most one per tick. Healing runs before the death test, but a fresh fatal
    // hit is more recent than a positive healDelay and so is not healed away.
    if (now - health->GetLastDamageTime() > healDelay && !isDead && now - prevHealTime > 1.0f / healPerSecond)
    {
        prevHealTime = now;
        health->DoHeal(1);
    }
    // isDead is set once and not cleared in this class, so OnDeath runs a single time.
    if (!isDead && health->IsDead())
    {
        isDead = true;
        OnDeath();
    }
    if (postprocessingEffect)
    {
        if (isDead)
        {
            postprocessingEffect->intensityFromLastHit = 1.0f;
            postprocessingEffect->intensity = 1.0f;
        }
        else
        {
            // At least 1, so that a maximum of 0 does not divide by zero. With 30 of 100 points
            // left the intensity is 0.7.
            const float maxAmount = static_cast<float>(std::max(health->GetMaxAmount(), 1));
            postprocessingEffect->intensity = std::max(0.0f, 1.0f - static_cast<float>(health->GetAmount()) / maxAmount);
            // Fades out over half a second: 0.25 s after a hit it is 1 - 2 * 0.25 = 0.5.
            postprocessingEffect->intensityFromLastHit = std::max(0.0f, 1.0f - Clamp01(2.0f * (now - health->GetLastDamageTime())));
        }
        // Rises from 0 to 1 in the first second after the win.
        postprocessingEffect->winScreenFade = won ? Clamp01(now - winTime) : 0.0f;
    }
}

// Turns the upright, steered body into a loose one that falls over and comes to rest.
void PlayerController::OnDeath()
{
    // UpdateShooting no longer runs for a dead player, so a flash still fading would stay lit.
    DisableShootingLight();
    const std::shared_ptr<GameObject> go = gameObject();
    if (!rigidBody || !go)
        return;
    // Body and collider are both off while the shape changes, and the collider comes back first,
    // so the body is enabled with the new shape in place.
    rigidBody->SetEnabled(false);
    if (const std::shared_ptr<SphereCollider> collider = go->GetComponent<SphereCollider>())
    {
        collider->SetEnabled(false);
        collider->center = collider->center + qx::Vector3(0.0f, 0.35f, 0.0f);
        collider->radius *= 0.7f;
        collider->SetEnabled(true);
        // Uses the radius already reduced: 0.5 has become 0.35, which puts the centre of mass
        // 0.175 below the sphere's centre.
        rigidBody->SetCenterOfMassOffset(collider->center - qx::Vector3(0.0f, collider->radius * 0.5f, 0.0f));
    }
    rigidBody->SetEnabled(true);
    rigidBody->SetFriction(0.5f);
    rigidBody->SetAllowedDOFs(AllowedDOFs::All);
    rigidBody->SetAngularDamping(0.6f);
    rigidBody->SetLinearDamping(0.6f);
    rigidBody->Activate();
}

// Adds a private copy of a gun asset, or only ammunition when that asset was added before. The map
// and the list share the same copy, so a refill reaches the gun being fired.
void PlayerController::AddGun(std::shared_ptr<Gun> gun)
{
    if (!gun)
        return;
    // The nested call passes startGun itself, so it cannot nest again; with no start gun it
    // returns at once.
    if (guns.empty() && gun != startGun)
        AddGun(startGun); // the start gun always comes first
    const auto found = gunTemplateToAvailableGun.find(gun);
    if (found != gunTemplateToAvailableGun.end())
    {
        // The key is the asset, not the copy: a second pickup of an asset with 30 rounds adds 30
        // to whatever its copy has left.
        found->second->AddAmmo(gun->GetInitialAmmo());
        return;
    }
    std::shared_ptr<Gun> copy = Object::Instantiate<Gun>(gun);
    if (!copy)
        return;
    gunTemplateToAvailableGun.emplace(gun, copy);
    // Appended in order of pickup, which GetCurrentGun relies on to prefer the newest.
    guns.push_back(std::move(copy));
}

void PlayerController::AddGrenades(int32_t count)
{
    grenadesCount += count;
}

void PlayerController::SetWon()
{
    // Later calls are ignored, because a new winTime would start the fade again.
    if (won)
        return;
    won = true;
    winTime = SceneNow();
}

// Picks the newest gun that still has ammunition. With start gun, shotgun and rifle, an empty
// rifle yields the shotgun, and ammunition added to the rifle brings it back. Null when all are
// empty.
std::shared_ptr<Gun> PlayerController::GetCurrentGun() const
{
    for (auto it = guns.rbegin(); it != guns.rend(); ++it)
        if (*it && (*it)->HasAmmo())
            return *it;
    return nullptr;
}

// Registers the tuning values and asset references; live state such as guns, grenadesCount and
// isDead is not among them.
REFLECT_BEGIN(PlayerController)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(speed);
REFLECT_FIELD(jumpVelocity);
REFLECT_FIELD(jumpPushImpulse);
REFLECT_FIELD(jumpPushRadius);
REFLECT_FIELD(bulletSpeed);
REFLECT_FIELD(bulletSpawnOffset);
REFLECT_FIELD(shootingLightPrefab);
REFLECT_FIELD(shootingLightOffset);
REFLECT_FIELD(healPerSecond);
REFLECT_FIELD(healDelay);
REFLECT_FIELD(startGun);
REFLECT_FIELD(grenadePrefab);
REFLECT_FIELD(shootingSounds);
REFLECT_FIELD(footstepSounds);
REFLECT_FIELD(postprocessingEffect);
REFLECT_METHOD(AddGun, "gun");
REFLECT_METHOD(AddGrenades, "grenadesCount");
REFLECT_END()
