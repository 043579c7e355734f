#pragma once
// AbstractClassAttribute: marks a reflected class that is never made by itself, only through
// one of its derived classes (the base light, the base collider). The editor leaves such classes
// out of its "add" menus. Plain data: the reflection itself does not act on it, and a class
// derived from an abstract one is not abstract unless it carries the attribute too.

#include "core/ReflectionMacros.h"
#include "reflection/ClassAttribute.h"

class AbstractClassAttribute : public ClassAttribute
{
    REFLECTED_CLASS(AbstractClassAttribute)

public:
    AbstractClassAttribute()
        : ClassAttribute(false)
    {
    }
};
