#pragma once
// ShaderParameters: the stored record of a set of named material parameters, named vectors
// and named textures. Materials hold one by value, and a shader keeps its defaults in one
// ("defaultParameters"). By convention the names are those of the shader's public uniforms:
// "uparam_" + name for vectors, "sparam_" + name for samplers. Only the record lives here;
// looking values up and resolving them against a shader's uniforms belong to the drawing code.

#include "core/ReflectionMacros.h"
#include "math/Vector4.h"

#include <memory>
#include <string>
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

    /// "vectors".
    std::vector<MaterialProperty_Vector> vectors;
    /// "textures"; the textures are dependencies of the owning object.
    std::vector<MaterialProperty_Texture> textures;
    /// Not stored and not shown; copied with the set.
    bool isWireframe = false;
};
