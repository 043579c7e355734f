#pragma once
// BakedShaderParameters: a set of material parameters resolved once against a shader for
// drawing. For the compiled variant that fits the material, every public uniform of the
// shader's fragment and vertex programs becomes a device uniform handle with its value (a
// vector, or a texture with its sampler stage), once for the main pass and once for the
// depth-only pass. A draw then applies the fixed lists without any name lookup.
//
//     if (!baked.isBaked)
//         baked.BakeFrom(material.params, material.shader.get(), false);
//     baked.ApplyToBgfx(isDepthOnly);

#include "math/Vector4.h"

#include <gfx/gfx.h>

#include <cstdint>

class Shader;
struct ShaderParameters;

/// One resolved uniform: a vector value, or a texture bound at a sampler stage.
struct BakedShaderParameter
{
    struct TextureValue
    {
        gfx::TextureHandle texture;
        int stage = 0;
    };
    /// Both parts side by side; isTexture selects the one in use.
    struct Value
    {
        qx::Vector4 vec;
        TextureValue texture;
    };

    gfx::UniformHandle uniformHandle;
    bool isTexture = false;
    Value value;
};

struct BakedShaderParameters
{
    /// The capacity of each list.
    static constexpr int MaxParamsCount = 16;

    /// Resolves originalParameters against shaderOriginal (which must be set) for both passes:
    /// picks each pass's variant by the alpha decision, then lists the public uniforms of the
    /// variant's fragment and vertex programs with their values. Sets isBaked whatever it finds.
    /// A pass with more than MaxParamsCount public uniforms keeps the first ones and logs one
    /// warning naming the shader.
    void BakeFrom(const ShaderParameters& originalParameters, const Shader* shaderOriginal, bool forceHasAlpha);
    /// Sets every entry of the depth-only list (isDepthOnly) or of the main list for the next
    /// submit, in list order: textures with their own sampler flags, vectors as one vector.
    void ApplyToBgfx(bool isDepthOnly) const;

    /// False: bake again before the next use.
    bool isBaked = false;
    int shaderVariantDefault = 0;
    int shaderVariantDepthOnly = 0;
    int paramsCount = 0;
    BakedShaderParameter params[MaxParamsCount];
    int depthOnlyParamsCount = 0;
    BakedShaderParameter depthOnlyParams[MaxParamsCount];
};
