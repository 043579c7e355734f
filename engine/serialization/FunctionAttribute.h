#pragma once
// FunctionAttribute: the base of the attributes attached to a bound method
// (ReflectedMethod::AddAttribute), such as the inspector's EditorButtonAttribute. An Object
// like the field attributes; its type "FunctionAttribute" has the parent "Object".
// (serialization/Object.h includes this header.)

#include "serialization/Object.h"

class FunctionAttribute : public Object
{
    REFLECTED_CLASS(FunctionAttribute, Object)
};
