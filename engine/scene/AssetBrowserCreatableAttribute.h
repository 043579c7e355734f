#pragma once
// AssetBrowserCreatableAttribute: marks a reflected class whose objects the asset browser
// offers to create as new assets (a scene, a prefab's game object). Inherited by derived
// classes. Plain data: the asset browser finds it on the registered types.

#include "core/ReflectionMacros.h"
#include "reflection/ClassAttribute.h"

class AssetBrowserCreatableAttribute : public ClassAttribute
{
    REFLECTED_CLASS(AssetBrowserCreatableAttribute)

public:
    AssetBrowserCreatableAttribute()
        : ClassAttribute(true)
    {
    }
};
