#pragma once
// RenderSettings: the renderer's settings object (quality switches, post-processing
// parameters, debug views, the active preset), loaded through the settings manager and read
// by the renderer every frame, so edits apply on the next frame. Its enums MsaaType,
// BackBufferFormat and RenderDebugDrawType are written by enumerator name; a name that is
// not an enumerator leaves the field as it was.
//
// Several switches can be overridden by the active preset. Every pass asks
// GetSwitchesInEffect() (or SwitchesInEffect with the preset it draws with, such as the
// debug preset of a debug view) instead of reading the fields, so the rule lives in one place:
//
//     const RenderSwitches switches = settings->GetSwitchesInEffect();
//     if (switches.ssao) { ... }

#include "assets/SettingsManager.h"
#include "math/Vector2Int.h"
#include "reflection/Reflection.h"
#include "render/Shader.h"

#include <cstdint>
#include <memory>

class RenderPreset;

/// Multisampling of the back buffer and the render targets.
enum class MsaaType : int32_t
{
    None = 0,
    x2 = 1,
    x4 = 2,
    x8 = 3,
    x16 = 4,
    Count = 5
};
REFLECT_ENUM(MsaaType, "MsaaType", None, x2, x4, x8, x16)

/// Colour format of the render targets.
enum class BackBufferFormat : int32_t
{
    Rgb8 = 0,
    Rgba8 = 1,
    Rg11b10f = 2,
    Rgba16f = 3,
    Rgba32f = 4,
    Count = 5
};
REFLECT_ENUM(BackBufferFormat, "BackBufferFormat", Rgb8, Rgba8, Rg11b10f, Rgba16f, Rgba32f)

/// The debug view drawn instead of the lit image (None: the lit image).
enum class RenderDebugDrawType : int32_t
{
    None = 0,
    Albedo = 1,
    Normal = 2,
    Metalic = 3,
    Roughness = 4,
    AmbientOcclusion = 5,
    Shadows = 6,
    Overdraw = 7,
    DirLightShadowCoord = 8,
    UNUSED = 9,
    Lightprobes = 10,
    GI = 11,
    MeshNormal = 12,
    Temp = 13,
    Count = 14
};
REFLECT_ENUM(RenderDebugDrawType, "RenderDebugDrawType", None, Albedo, Normal, Metalic, Roughness, AmbientOcclusion, Shadows,
             Overdraw, DirLightShadowCoord, UNUSED, Lightprobes, GI, MeshNormal, Temp)

/// The switches a frame is drawn with once the active preset has had its say.
struct RenderSwitches
{
    bool ssao = false;
    bool zPrepass = false;
    bool disablePostProcess = false;
    float resolutionScale = 1.0f;
    ShaderQuality shaderQuality = ShaderQuality::Highest;
    /// Shadow maps are prepared (always without a preset).
    bool shadows = true;
};

class RenderSettings : public SettingsBase
{
    REFLECTED_CLASS(RenderSettings, SettingsBase)

public:
    /// The switches in effect with preset (null: the settings' own): a preset replaces ssao,
    /// zPrepass, disablePostProcess, resolutionScale and shaderQuality, and decides shadows.
    static RenderSwitches SwitchesInEffect(const RenderSettings& settings, const RenderPreset* preset);
    /// The switches in effect with the settings' active preset.
    RenderSwitches GetSwitchesInEffect() const;

    bool frustumCulling = true;
    MsaaType msaa = MsaaType::None;
    BackBufferFormat backBufferFormat = BackBufferFormat::Rgba8;
    bool vsync = false;
    bool fullResUI = true;
    bool bgfxDebugStats = false;
    bool maxAnisotropy = true;
    bool fixGameResolution = false;
    /// Scale of the game view's render size (0 to 1).
    float resolutionScale = 1.0f;
    qx::Vector2Int fixedGameResolution = {1920, 1080};
    float exposure = 1.0f;
    bool fxaa = true;
    bool zPrepass = false;
    bool ssao = false;
    /// The SSAO targets are the render size shifted right by this many bits.
    int32_t ssaoDownsample = 0;
    std::shared_ptr<RenderPreset> preset;
    ShaderQuality shaderQuality = ShaderQuality::Highest;
    /// Post-processing runs only while this is None.
    RenderDebugDrawType debugType = RenderDebugDrawType::None;
    float debugOverdrawAlpha = 0.1f;
    bool disablePostProcess = false;
    float ssaoPower = 1.0f;
    float ssaoMult = 1.0f;
    int32_t probeSampleResolution = 32;
    /// Length of a LOD cross-fade in seconds of render time.
    float lodTransitionDuration = 1.0f;
    float dofFocusPoint = 10.0f;
    float dofFocusScale = 0.0f;
    /// Depth-of-field quality (0 to 1).
    float dofQuality = 1.0f;
    float dofMaxBlurSize = 10.0f;
    float dofRadiusScale = 2.0f;
};
