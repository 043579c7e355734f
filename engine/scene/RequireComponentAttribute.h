#pragma once
// RequireComponentAttribute: a component class that only makes sense beside another one (a UI
// text needs a UI transform) names it here; the editor adds the required component when the
// class is added to an object, and refuses to remove the required one while the class is
// there. Plain data: the scene itself does not act on it.

#include "reflection/ClassAttribute.h"
#include "core/ReflectionMacros.h"

class ReflectedTypeBase;

class RequireComponentAttribute : public ClassAttribute
{
    REFLECTED_CLASS(RequireComponentAttribute)

public:
    explicit RequireComponentAttribute(ReflectedTypeBase* inRequiredComponentType = nullptr)
        : ClassAttribute(true)
        , requiredComponentType(inRequiredComponentType)
    {
    }

    /// The component type the class needs on the same object.
    ReflectedTypeBase* requiredComponentType = nullptr;
};
