// Decal parameters, the decal component and the decal amount limiter.

#include "lighting/Decal.h"

#include "lighting/DecalSystem.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Time.h"
#include "serialization/FieldAttributes.h"

#include <algorithm>

// Enabling a decal counts its parameters in the scene's DecalSystem and lists the decal in the
// scene; disabling undoes both. A limiter queues itself under its decalTypeName, and an arrival
// that takes the queue past maxPerKind calls StartDestruction on an older entry. That call toggles
// the older limiter so that its Update starts running, and Update lowers the alpha of the object's
// decals until it removes the object. Both lists hold raw pointers, so a component has to leave
// them in OnDisable before it dies.
static SceneSystemRegistrator<DecalAmountLimiterSystem> decalAmountLimiterSystemRegistrator("DecalAmountLimiterSystem");

namespace
{
std::shared_ptr<Scene> SceneOf(const Component& component)
{
    const std::shared_ptr<GameObject> owner = component.gameObject();
    return owner ? owner->GetScene() : nullptr;
}

/// Calls f with the first Decal of go and of each descendant, depth first.
template <class F>
void ForEachDecal(const std::shared_ptr<GameObject>& go, F&& f)
{
    if (!go)
        return;
    if (const std::shared_ptr<Decal> decal = go->GetComponent<Decal>())
        f(*decal);
    for (const std::shared_ptr<GameObject>& child : go->GetDirectChildren())
        ForEachDecal(child, f);
}
} // namespace

void DecalParameters::OnAfterDeserializeCallback()
{
    SceneManager* manager = SceneManager::Get();
    if (!manager)
        return;
    // Scenes can share one parameters object, so each is told; a system that does not count these
    // parameters ignores the call.
    for (const std::shared_ptr<Scene>& scene : manager->GetAllInitedScenes())
        if (DecalSystem* system = SceneSystem<DecalSystem>::Get(scene))
            system->OnChanged(this);
}

void Decal::OnEnable()
{
    if (DecalSystem* system = SceneSystem<DecalSystem>::Get(this))
    {
        system->AddUsed(parameters);
        registeredParameters = parameters;
    }
    if (const std::shared_ptr<Scene> scene = SceneOf(*this))
        if (std::find(scene->decals.begin(), scene->decals.end(), this) == scene->decals.end())
            scene->decals.push_back(this);
}

void Decal::OnDisable()
{
    if (registeredParameters)
    {
        if (DecalSystem* system = SceneSystem<DecalSystem>::Get(this))
            system->RemoveUsed(registeredParameters);
        // Cleared even when the system is gone, so a repeated OnDisable cannot release the same
        // use twice.
        registeredParameters.reset();
    }
    if (const std::shared_ptr<Scene> scene = SceneOf(*this))
    {
        const auto it = std::find(scene->decals.begin(), scene->decals.end(), this);
        if (it != scene->decals.end())
            scene->decals.erase(it);
    }
}

// --- Limiter ---------------------------------------------------------------------------

void DecalAmountLimiter::OnEnable()
{
    // Updates stay off until the fade starts. StartDestruction sets destructionActivated before
    // toggling the component, so this line then turns them on.
    SetFlag(Flags::IgnoreUpdate, !destructionActivated);
    if (insideStartDestruction)
        return;
    DecalAmountLimiterSystem* system = SceneSystem<DecalAmountLimiterSystem>::Get(this);
    if (!system)
        return;
    std::vector<DecalAmountLimiter*>& list = system->limiters[decalTypeName];
    list.push_back(this);
    // The 51st arrival picks index 0. If that one is still fading when the 52nd arrives, index 1
    // is picked, because fading limiters keep their place until they are disabled.
    if (list.size() > DecalAmountLimiterSystem::maxPerKind)
        list[list.size() - DecalAmountLimiterSystem::maxPerKind - 1]->StartDestruction();
}

void DecalAmountLimiter::OnDisable()
{
    // Leaving and rejoining during the toggle would move this limiter to the newest end and alter
    // the list that another limiter's OnEnable is working on.
    if (insideStartDestruction)
        return;
    DecalAmountLimiterSystem* system = SceneSystem<DecalAmountLimiterSystem>::Get(this);
    if (!system)
        return;
    const auto found = system->limiters.find(decalTypeName);
    if (found == system->limiters.end())
        return;
    std::vector<DecalAmountLimiter*>& list = found.value();
    const auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end())
        list.erase(it);
}

void DecalAmountLimiter::StartDestruction()
{
    if (destructionActivated)
        return;
    insideStartDestruction = true;
    destructionActivated = true;
    // The faintest decal sets the common starting alpha, capped by the initial 1: decals at 0.9
    // and 0.6 both fade from 0.6.
    ForEachDecal(gameObject(), [this](Decal& decal) { originalAlpha = std::min(originalAlpha, decal.alpha); });
    SetEnabled(false);
    SetEnabled(true);
    insideStartDestruction = false;
}

void DecalAmountLimiter::Update()
{
    const SceneTime* clock = SceneSystem<SceneTime>::Get(this);
    timeSpent = static_cast<float>(static_cast<double>(timeSpent) + (clock ? clock->deltaTime() : 0.0));
    // With fadeDuration 5 and originalAlpha 0.8, one second gives 0.64. Past the end the value
    // drops below zero, which PrepareLights does not draw.
    const float alpha = (1.0f - timeSpent / fadeDuration) * originalAlpha;
    const std::shared_ptr<GameObject> go = gameObject();
    ForEachDecal(go, [alpha](Decal& decal) { decal.alpha = alpha; });
    // Not `timeSpent > fadeDuration` alone: a zero duration gives NaN or infinities above,
    // and the object must still go in its first update.
    if (timeSpent > fadeDuration || fadeDuration <= 0.0f)
        if (const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr)
            scene->RemoveGameObject(go);
}

REFLECT_BEGIN(DecalParameters)
REFLECT_FIELD(textureAlbedo);
REFLECT_FIELD(texturePbr);
REFLECT_FIELD(metalicMultiplier, RangeAttribute::Range(0.0f, 1.0f));
REFLECT_FIELD(roughnessMultiplier, RangeAttribute::Range(0.0f, 1.0f));
REFLECT_END()

REFLECT_BEGIN(Decal)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_FIELD(parameters);
REFLECT_FIELD(decalMask);
REFLECT_FIELD(alpha, RangeAttribute::Range(0.0f, 1.0f));
REFLECT_END()

REFLECT_BEGIN(DecalAmountLimiterSystem)
REFLECT_END()

REFLECT_BEGIN(DecalAmountLimiter)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(fadeDuration);
REFLECT_FIELD(decalTypeName);
REFLECT_END()
