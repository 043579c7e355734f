#pragma once
// ShaderParameters: the stored record of a set of named material parameters, named vectors
// and named textures. Materials hold one by value, and a shader keeps its defaults in one
// ("defaultParameters"). By convention the names are those of the shader's public uniforms:
// "uparam_" + name for vectors, "sparam_" + name for samplers. The lookups take the first
// entry of a name; resolving a set against a shader's uniforms is BakedShaderParameters' job.

#include "core/ReflectionMacros.h"
#include "math/Color.h"
#include "math/Vector4.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Texture;

/// One named vector parameter (YAML keys "name", "value").
struct MaterialProperty_Vector
{
    REFLECTED_STRUCT(MaterialProperty_Vector)

    std::string name;
    qx::Vector4 value;
};

/// One named texture parameter (YAML keys "name", "value").
struct MaterialProperty_Texture
{
    REFLECTED_STRUCT(MaterialProperty_Texture)

    std::string name;
    std::shared_ptr<Texture> value;
};

/// A set of material parameters; names compare byte for byte and may repeat.
struct ShaderParameters
{
    REFLECTED_STRUCT(ShaderParameters)

    /// The value of the first vector entry named name; defaultVector when there is none.
    qx::Vector4 GetVector4(std::string_view name, const qx::Vector4& defaultVector) const;
    /// The same lookup as a colour (x, y, z, w as r, g, b, a); defaultColor when there is none.
    Color GetColor(std::string_view name, const Color& defaultColor) const;
    /// The texture of the first texture entry named name that has a texture set (entries of
    /// that name without one are passed over); defaultTexture when none qualifies.
    const std::shared_ptr<Texture>& GetTexture(std::string_view name, const std::shared_ptr<Texture>& defaultTexture) const;

    /// "vectors".
    std::vector<MaterialProperty_Vector> vectors;
    /// "textures"; the textures are dependencies of the owning object.
    std::vector<MaterialProperty_Texture> textures;
    /// Not stored and not shown; copied with the set.
    bool isWireframe = false;
};
