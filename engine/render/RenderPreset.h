#pragma once
// RenderPreset: an asset that, while it is the render settings' active preset, overrides some
// of their switches (shadows, SSAO, the depth pre-pass, post-processing, the resolution scale
// and the shader quality) and replaces the main mesh and particle shaders. The renderer's
// debug views draw through the default assets' debug preset. RenderSettings::SwitchesInEffect
// (RenderSettings.h) says which switch wins.

#include "render/Shader.h"
#include "serialization/Object.h"

#include <memory>

class RenderPreset : public Object
{
    REFLECTED_CLASS(RenderPreset, Object)

public:
    /// Drawn in place of the default assets' main shader, when set.
    std::shared_ptr<Shader> mainReplacementShader;
    /// Drawn in place of the default assets' main particle shader, when set.
    std::shared_ptr<Shader> particlesReplacementShader;
    /// Shadow maps are prepared only when true.
    bool hasShadows = true;
    /// Replaces the settings' ssao.
    bool hasSSAO = true;
    /// Replaces the settings' zPrepass.
    bool hasZPrepass = true;
    /// Replaces the settings' disablePostProcess.
    bool disablePostProcess = false;
    /// Replaces the settings' resolutionScale.
    float resolutionScale = 1.0f;
    /// Replaces the settings' shaderQuality. Not stored: a preset keeps the highest quality
    /// unless code lowers it, so activating a preset never drops every shader to the lowest.
    ShaderQuality shaderQuality = ShaderQuality::Highest;
};
