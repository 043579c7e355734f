#pragma once
// Shaders: ShaderQuality, the quality levels a shader is compiled at and the renderer picks
// from (render settings and presets choose one), and Shader, the shader asset that pairs a
// vertex and a fragment stage. Only the shader's reflected type exists so far, so render
// settings, presets and the default render assets can refer to shaders; compilation and
// the device programs come with the shader asset.

#include "reflection/Reflection.h"
#include "serialization/Object.h"

#include <cstdint>

/// The quality levels of shader variants, lowest first.
enum class ShaderQuality : int32_t
{
    Lowest = 0,
    Low = 1,
    Medium = 2,
    High = 3,
    Highest = 4,
    Count = 5
};
REFLECT_ENUM(ShaderQuality, "ShaderQuality", Lowest, Low, Medium, High, Highest)

/// A shader asset (vertex and fragment stage with their variants).
class Shader : public Object
{
    REFLECTED_CLASS(Shader, Object)
};
