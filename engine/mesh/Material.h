#pragma once
// Material: a shader with its parameters, drawn by mesh renderers, blits and particles. So far
// only its reflected type exists, so references to materials are written and read.

#include "reflection/Reflection.h"
#include "serialization/Object.h"

class Material : public Object
{
    REFLECTED_CLASS(Material, Object)
};
