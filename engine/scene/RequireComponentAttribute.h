#pragma once
// RequireComponentAttribute: a component class that only makes sense beside another one (a UI
// text needs a UI transform) names it here; the editor adds the required component when the
// class is added to an object. Plain data: the scene itself does not act on it.

#include "reflection/ClassAttribute.h"
#include "core/ReflectionMacros.h"

class ReflectedTypeBase;

class RequireComponentAttribute : public ClassAttribute
{
    REFLECTED_CLASS(RequireComponentAttribute)

public:
    explicit RequireComponentAttribute(ReflectedTypeBase* inRequired = nullptr)
        : ClassAttribute(true)
        , required(inRequired)
    {
    }

    /// The component type the class needs on the same object.
    ReflectedTypeBase* required = nullptr;
};
