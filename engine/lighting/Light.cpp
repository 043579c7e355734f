// The light components' places in their scene's light lists, and their type objects.

#include "lighting/Light.h"

#include "lighting/ShadowSettings.h"
#include "scene/AbstractClassAttribute.h"
#include "scene/GameObject.h"
#include "scene/RequireComponentAttribute.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

#include <algorithm>
#include <vector>

namespace
{
/// The scene of a component's game object, or null.
std::shared_ptr<Scene> SceneOf(const Component& component)
{
    const std::shared_ptr<GameObject> owner = component.gameObject();
    return owner ? owner->GetScene() : nullptr;
}

// Appends the light unless it is listed already, so a repeated OnEnable cannot make PrepareLights
// handle it twice.
template <class T>
void Join(std::vector<T*>& list, T* light)
{
    if (std::find(list.begin(), list.end(), light) == list.end())
        list.push_back(light);
}

// Removes the light and keeps the order of the others; an unlisted light changes nothing. Order
// matters for directional lights, where the last usable one sets the view's colour and direction.
template <class T>
void Leave(std::vector<T*>& list, T* light)
{
    list.erase(std::remove(list.begin(), list.end(), light), list.end());
}
} // namespace

// Without a game object or scene there is no list to join, and the light stays unlisted until a
// later OnEnable finds one.
void DirLight::OnEnable()
{
    if (const std::shared_ptr<Scene> scene = SceneOf(*this))
        Join(scene->dirLights, this);
}

// The list holds a raw pointer, so this has to run while the game object still leads to its scene.
void DirLight::OnDisable()
{
    if (const std::shared_ptr<Scene> scene = SceneOf(*this))
        Leave(scene->dirLights, this);
}

void PointLight::OnEnable()
{
    if (const std::shared_ptr<Scene> scene = SceneOf(*this))
        Join(scene->pointLights, this);
}

void PointLight::OnDisable()
{
    if (const std::shared_ptr<Scene> scene = SceneOf(*this))
        Leave(scene->pointLights, this);
}

void SpotLight::OnEnable()
{
    if (const std::shared_ptr<Scene> scene = SceneOf(*this))
        Join(scene->spotLights, this);
}

void SpotLight::OnDisable()
{
    if (const std::shared_ptr<Scene> scene = SceneOf(*this))
        Leave(scene->spotLights, this);
}

REGISTER_REFLECTED_TYPE(ShadowDrawingMode)

REFLECT_BEGIN(Light)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
// PrepareLights takes position and direction from the Transform and skips a light without one.
REFLECT_CLASS_ATTRIBUTE(RequireComponentAttribute(Transform::TypeOf()));
REFLECT_CLASS_ATTRIBUTE(AbstractClassAttribute());
REFLECT_FIELD(color);
REFLECT_FIELD(shadowSettings);
REFLECT_FIELD(intensity);
REFLECT_FIELD(shadowDrawingMode);
REFLECT_END()

REFLECT_BEGIN(DirLight)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()

REFLECT_BEGIN(PointLight)
REFLECT_COMPONENT_ATTRIBUTE();
// PrepareLights leaves out a light whose radius is zero or less.
REFLECT_FIELD(radius);
REFLECT_FIELD(innerRadius);
REFLECT_END()

REFLECT_BEGIN(SpotLight)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(radius);
REFLECT_FIELD(innerRadius);
REFLECT_FIELD(innerAngle);
// A full cone angle: PrepareLights halves it, so 30 degrees becomes about 0.262 radians from the
// axis.
REFLECT_FIELD(outerAngle);
REFLECT_END()
