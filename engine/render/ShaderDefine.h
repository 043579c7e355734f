#pragma once
// ShaderDefine: one preprocessor define handed to the shader compiler, a name and an integer
// value. Shaders, their variants and the global list carry them; the compiler receives them
// as "NAME=VALUE" joined by ";". A reflected record, written field by field.

#include "core/ReflectionMacros.h"

#include <cstdint>
#include <string>

struct ShaderDefine
{
    REFLECTED_STRUCT(ShaderDefine)

    std::string name;
    int32_t intValue = 0;

    /// Equal when the names (byte for byte) and the values are equal.
    bool operator==(const ShaderDefine& other) const { return name == other.name && intValue == other.intValue; }
};
