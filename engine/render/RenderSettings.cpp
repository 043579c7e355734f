// The render settings' switches in effect, and the registration of the renderer's reflected
// types: the three enums, the settings, the default render assets and the debugging
// component. The field tables of the last two hold meshes and materials and are built with
// those types (mesh/RenderAssetTypes.cpp); only their registration is here, in this order.

#include "render/RenderSettings.h"

#include "render/DefaultRenderAssets.h"
#include "render/RenderDebugging.h"
#include "render/RenderPreset.h"

RenderSwitches RenderSettings::SwitchesInEffect(const RenderSettings& settings, const RenderPreset* preset)
{
    RenderSwitches switches;
    if (!preset)
    {
        switches.ssao = settings.ssao;
        switches.zPrepass = settings.zPrepass;
        switches.disablePostProcess = settings.disablePostProcess;
        switches.resolutionScale = settings.resolutionScale;
        switches.shaderQuality = settings.shaderQuality;
        switches.shadows = true;
        return switches;
    }
    switches.ssao = preset->hasSSAO;
    switches.zPrepass = preset->hasZPrepass;
    switches.disablePostProcess = preset->disablePostProcess;
    switches.resolutionScale = preset->resolutionScale;
    switches.shaderQuality = preset->shaderQuality;
    switches.shadows = preset->hasShadows;
    return switches;
}

RenderSwitches RenderSettings::GetSwitchesInEffect() const
{
    return SwitchesInEffect(*this, preset.get());
}

REGISTER_REFLECTED_TYPE(MsaaType)
REGISTER_REFLECTED_TYPE(BackBufferFormat)
REGISTER_REFLECTED_TYPE(RenderDebugDrawType)

REFLECT_BEGIN(RenderSettings)
REFLECT_FIELD(frustumCulling);
REFLECT_FIELD(msaa);
REFLECT_FIELD(backBufferFormat);
REFLECT_FIELD(vsync);
REFLECT_FIELD(fullResUI);
REFLECT_FIELD(bgfxDebugStats);
REFLECT_FIELD(maxAnisotropy);
REFLECT_FIELD(fixGameResolution);
REFLECT_FIELD(resolutionScale, RangeAttribute::Range(0.0f, 1.0f));
REFLECT_FIELD(fixedGameResolution);
REFLECT_FIELD(exposure);
REFLECT_FIELD(fxaa);
REFLECT_FIELD(zPrepass);
REFLECT_FIELD(ssao);
REFLECT_FIELD(ssaoDownsample, RangeAttribute::Min(0.0f));
REFLECT_FIELD(preset);
REFLECT_FIELD(shaderQuality);
REFLECT_FIELD(debugType);
REFLECT_FIELD(debugOverdrawAlpha);
REFLECT_FIELD(disablePostProcess);
REFLECT_FIELD(ssaoPower);
REFLECT_FIELD(ssaoMult);
REFLECT_FIELD(probeSampleResolution);
REFLECT_FIELD(lodTransitionDuration);
REFLECT_FIELD(dofFocusPoint);
REFLECT_FIELD(dofFocusScale);
REFLECT_FIELD(dofQuality, RangeAttribute::Range(0.0f, 1.0f));
REFLECT_FIELD(dofMaxBlurSize);
REFLECT_FIELD(dofRadiusScale);
REFLECT_END()

REGISTER_REFLECTED_TYPE(DefaultRenderAssets)
REGISTER_REFLECTED_TYPE(RenderDebugging)
