#pragma once
// BakedShaderParameters: a material's parameters resolved against its shader for drawing:
// the uniform handles with their values and the texture bindings with their stages. Only the
// data lives here; the render system bakes it on the first draw that finds isBaked false and
// applies it to the device.

#include "math/Vector4.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <vector>

struct BakedShaderParameters
{
    /// One vector uniform with its value.
    struct Vector
    {
        gfx::UniformHandle uniform;
        qx::Vector4 value;
    };
    /// One texture bound at a stage through its sampler.
    struct TextureBinding
    {
        gfx::UniformHandle sampler;
        gfx::TextureHandle texture;
        uint8_t stage = 0;
    };

    std::vector<Vector> vectors;
    std::vector<TextureBinding> textures;
    /// How many entries of vectors and textures the depth-only pass applies (they come first).
    uint32_t depthOnlyVectorCount = 0;
    uint32_t depthOnlyTextureCount = 0;
    /// False: bake again before the next use.
    bool isBaked = false;
};
