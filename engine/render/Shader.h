#pragma once
// Shaders: ShaderQuality, the quality levels a shader is compiled at and the renderer picks
// from (render settings and presets choose one), and Shader, the shader asset that pairs a
// vertex and a fragment stage. Only the shader's reflected type exists so far, so render
// settings, presets and the default render assets can refer to shaders; compilation and
// the device programs come with the shader asset.

#include "reflection/Reflection.h"
#include "render/ShaderDefine.h"
#include "serialization/Object.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <memory>
#include <vector>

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

public:
    /// The program of a variant at the renderer's current quality; invalid while nothing is compiled.
    gfx::ProgramHandle GetProgram(int variantIndex) const;
    /// Sets the value of the first global define of that name, or appends the define.
    static void AddGlobalDefine(const ShaderDefine& define);

    /// The shader drawn instead in depth-only passes; null for the renderer's default.
    std::shared_ptr<Shader> depthOnlyShader;
};

/// The process-wide defines added to every shader compilation, empty at start-up.
extern std::vector<ShaderDefine> g_globalShaderDefines;
