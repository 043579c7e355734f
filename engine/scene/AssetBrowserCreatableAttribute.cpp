// The type object of AssetBrowserCreatableAttribute.

#include "scene/AssetBrowserCreatableAttribute.h"

#include "reflection/Reflection.h"

REFLECT_BEGIN(AssetBrowserCreatableAttribute)
REFLECT_END()
