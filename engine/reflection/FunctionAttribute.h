#pragma once
// FunctionAttribute: the base of the attributes attached to a bound method
// (ReflectedMethod::AddAttribute), such as the inspector's EditorButtonAttribute.

#include "reflection/Reflection.h"

class FunctionAttribute
{
    REFLECTED_CLASS(FunctionAttribute)

public:
    virtual ~FunctionAttribute() = default;
};
