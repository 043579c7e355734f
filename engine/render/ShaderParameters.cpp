// Looking material parameters up by name, and resolving them once against a shader's uniforms
// for drawing (BakedShaderParameters).

#include "render/ShaderParameters.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "render/BakedShaderParameters.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "render/Shader.h"
#include "render/Texture.h"

#include <cstring>
#include <string_view>
#include <vector>

// Names are looked up by linear scan, and each miss returns the caller's default, so nested
// lookups form a chain of precedence that ends in a fixed value. BakeFrom settles whether the
// material wants alpha, then has BakePass fill one list for the main pass and one for the
// depth-only pass. BakePass picks a variant, walks its compiled uniforms and stores a value or
// texture handle for each public one. ApplyToBgfx replays a finished list without any lookup, so
// later changes to the material show only after another bake.
qx::Vector4 ShaderParameters::GetVector4(std::string_view name, const qx::Vector4& defaultVector) const
{
    for (const MaterialProperty_Vector& entry : vectors)
        if (entry.name == name)
            return entry.value;
    return defaultVector;
}

Color ShaderParameters::GetColor(std::string_view name, const Color& defaultColor) const
{
    for (const MaterialProperty_Vector& entry : vectors)
        if (entry.name == name)
            return Color(entry.value.x, entry.value.y, entry.value.z, entry.value.w);
    return defaultColor;
}

// Returns a reference either into this set or to the caller's default, so both must outlive its
// use. An entry without a texture does not hide a later one of the same name, nor the default.
const std::shared_ptr<Texture>& ShaderParameters::GetTexture(std::string_view name, const std::shared_ptr<Texture>& defaultTexture) const
{
    for (const MaterialProperty_Texture& entry : textures)
        if (entry.value && entry.name == name)
            return entry.value;
    return defaultTexture;
}

namespace
{
constexpr std::string_view kAlbedoTexture = "sparam_albedoTexture";
constexpr std::string_view kAlbedoTint = "uparam_albedoTint";
constexpr std::string_view kNormalTexture = "sparam_normalTexture";
constexpr std::string_view kMetallicRoughnessMult = "uparam_metallicRoughnessMult";

// A range test on the enum values, which relies on the ASTC formats standing together from ASTC4x4
// to ASTC12x12.
bool IsAstc(TextureFormat format)
{
    return uint32_t(format) >= uint32_t(TextureFormat::ASTC4x4) && uint32_t(format) <= uint32_t(TextureFormat::ASTC12x12);
}

/// The index of the first variant with the highest score (Default 1, HasAlpha alphaScore).
int ChooseVariant(const Shader& shader, int alphaScore)
{
    // Starting at -1 lets a variant that scores 0 still win when nothing better exists, and an
    // empty list gives index 0. For variants Default and HasAlpha, alphaScore 10 gives scores 1
    // and 10, so index 1; alphaScore 0 gives 1 and 0, so index 0.
    int best = 0, bestScore = -1;
    for (size_t i = 0; i < shader.variants.size(); ++i)
    {
        const ShaderVariant::Condition condition = shader.variants[i].condition;
        const int score = condition == ShaderVariant::Condition::Default ? 1 : condition == ShaderVariant::Condition::HasAlpha ? alphaScore : 0;
        if (score > bestScore)
        {
            best = int(i);
            bestScore = score;
        }
    }
    return best;
}

// Holds references only, so it must not outlive the BakeFrom call that builds it.
struct PassInput
{
    const ShaderParameters& material;
    const Shader& shaderOriginal;
    const std::shared_ptr<Texture>& fallbackTexture;
    int alphaScore;
};

/// Resolves one pass's list against passShader. handles is the scratch array of the bake.
int BakePass(const PassInput& in, const Shader* passShader, BakedShaderParameter* list, int& count, std::vector<gfx::UniformHandle>& handles,
             const char* passName)
{
    // Cleared before the early returns, so a pass without a shader or without both compiled stages
    // ends with an empty list.
    count = 0;
    if (!passShader)
        return 0;
    const int variant = ChooseVariant(*passShader, in.alphaScore);
    const ShaderVariantCompiled compiled = passShader->GetCompiledVariant(variant);
    if (!gfx::isValid(compiled.vsHandle) || !gfx::isValid(compiled.fsHandle))
        return variant;

    // Fragment uniforms first, then the vertex ones.
    handles.clear();
    // The order fixes the sampler stages, which are numbered as the uniforms are met. The first
    // query gives the count to make room for, the second fills the handles, and the last resize
    // trims to the number written.
    for (gfx::ShaderHandle stage : {compiled.fsHandle, compiled.vsHandle})
    {
        const uint16_t num = gfx::getShaderUniforms(stage);
        const size_t start = handles.size();
        handles.resize(start + num);
        handles.resize(start + gfx::getShaderUniforms(stage, handles.data() + start, num));
    }

    // Without device caps the limit is 0, so no sampler is listed, while vectors still are.
    const uint32_t maxSamplers = gfx::getCaps() ? gfx::getCaps()->limits.maxTextureSamplers : 0;
    int stage = 0;
    bool alphaHint = false;
    TextureFormat normalFormat = TextureFormat::Unknown;
    int metallicRoughnessIndex = -1;
    bool overflowLogged = false;
    gfx::UniformInfo info;
    for (const gfx::UniformHandle handle : handles)
    {
        gfx::getUniformInfo(handle, info);
        const bool isSampler = info.type == gfx::UniformType::Sampler;
        // The length is bounded by the array, so a name that fills it without a terminator is not
        // read past its end.
        const std::string_view name(info.name, strnlen(info.name, sizeof(info.name)));
        if (!Shader::IsPublicShaderUniformName(name))
        {
            // A sampler that is not public still takes up a stage number: if one comes first, the
            // public sampler after it is bound at stage 1, not 0.
            stage += isSampler ? 1 : 0;
            continue;
        }
        bool duplicate = false;
        for (int i = 0; i < count && !duplicate; ++i)
            duplicate = list[i].uniformHandle.idx == handle.idx;
        // A uniform used by both stages shows up twice with the same handle. The second sighting
        // is dropped before the stage counter moves, so later samplers keep their numbers.
        if (duplicate)
            continue;
        const bool isVector = info.type == gfx::UniformType::Vec4;
        // Only uniforms that would get an entry count as overflow. The warning appears once per
        // pass, and the stage still advances below.
        if ((isVector || (isSampler && uint32_t(stage) < maxSamplers)) && count >= BakedShaderParameters::MaxParamsCount)
        {
            if (!overflowLogged)
                LOG_WARNING("Shader '%s': more than %d public uniforms in its %s pass, the rest are not set",
                            in.shaderOriginal.GetDbgName().c_str(), BakedShaderParameters::MaxParamsCount, passName);
            overflowLogged = true;
        }
        else if (isVector)
        {
            // Each result becomes the default of the next lookup, so the material beats the
            // original shader, which beats the pass shader, and zero is left when none has the
            // name.
            qx::Vector4 value = passShader->defaultParameters.GetVector4(name, qx::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
            value = in.shaderOriginal.defaultParameters.GetVector4(name, value);
            value = in.material.GetVector4(name, value);
            BakedShaderParameter& entry = list[count++];
            entry = BakedShaderParameter{};
            entry.uniformHandle = handle;
            entry.value.vec = value;
            // Only the index is kept, because the z and w of this entry depend on uniforms that
            // may come later in the loop.
            if (name == kMetallicRoughnessMult)
                metallicRoughnessIndex = count - 1;
            else if (name == kAlbedoTint && value.w < 1.0f)
                alphaHint = true;
        }
        else if (isSampler && uint32_t(stage) < maxSamplers)
        {
            const std::shared_ptr<Texture>& texture =
                in.material.GetTexture(name, passShader->defaultParameters.GetTexture(name, in.fallbackTexture));
            BakedShaderParameter& entry = list[count++];
            entry = BakedShaderParameter{};
            entry.uniformHandle = handle;
            entry.isTexture = true;
            // Only the device handle is copied, which does not keep the texture alive; its owner
            // must do so while the list is in use.
            entry.value.texture.texture = texture ? texture->handle : gfx::TextureHandle{};
            entry.value.texture.stage = stage;
            if (name == kAlbedoTexture && texture && texture->hasAlpha)
                alphaHint = true;
            else if (name == kNormalTexture && texture)
                normalFormat = texture->format;
        }
        stage += isSampler ? 1 : 0;
    }
    if (metallicRoughnessIndex >= 0)
    {
        // Overwrites whatever the material stored in z and w. With an alpha hint and an ASTC
        // normal map they become 0.5 and 1; with neither, both are 0.
        qx::Vector4& value = list[metallicRoughnessIndex].value.vec;
        value.z = alphaHint ? 0.5f : 0.0f;
        value.w = IsAstc(normalFormat) ? 1.0f : 0.0f;
    }
    return variant;
}
} // namespace

void BakedShaderParameters::BakeFrom(const ShaderParameters& originalParameters, const Shader* shaderOriginal, bool forceHasAlpha)
{
    QX_PROFILE_SCOPE("BakedShaderParameters::BakeFrom");
    // Set before the null check, so baking without a shader still counts as baked, with both lists
    // empty and both variants 0.
    isBaked = true;
    paramsCount = 0;
    depthOnlyParamsCount = 0;
    shaderVariantDefault = 0;
    shaderVariantDepthOnly = 0;
    if (!shaderOriginal)
        return;

    const Render* render = Render::Get();
    const DefaultRenderAssets* defaults = render ? render->GetDefaultAssets().get() : nullptr;
    // The shader's own companion comes first, then the default one. If neither exists, BakePass
    // receives null and leaves the depth-only list empty.
    const Shader* depthOnlyShader = shaderOriginal->depthOnlyShader ? shaderOriginal->depthOnlyShader.get()
                                    : defaults                      ? defaults->depthOnlyShaderDefault.get()
                                                                    : nullptr;
    // A static empty pointer gives the reference below something lasting to bind to when there are
    // no default assets.
    static const std::shared_ptr<Texture> kNoTexture;
    const std::shared_ptr<Texture>& fallbackTexture = defaults ? defaults->blackTexture : kNoTexture;

    // The alpha decision, made once for both passes.
    const std::shared_ptr<Texture>& albedo =
        originalParameters.GetTexture(kAlbedoTexture, shaderOriginal->defaultParameters.GetTexture(kAlbedoTexture, fallbackTexture));
    // The default is opaque white, so a missing tint does not ask for alpha here.
    const qx::Vector4 tint =
        originalParameters.GetVector4(kAlbedoTint, shaderOriginal->defaultParameters.GetVector4(kAlbedoTint, qx::Vector4(1.0f, 1.0f, 1.0f, 1.0f)));
    const bool wantsAlpha = forceHasAlpha || tint.w < 1.0f || (albedo && albedo->hasAlpha);

    std::vector<gfx::UniformHandle> handles;
    // A HasAlpha variant scores 10 against 1 for Default when alpha is wanted, and 0 otherwise, so
    // it then wins only where no Default variant exists.
    const PassInput input{originalParameters, *shaderOriginal, fallbackTexture, wantsAlpha ? 10 : 0};
    shaderVariantDefault = BakePass(input, shaderOriginal, params, paramsCount, handles, "main");
    shaderVariantDepthOnly = BakePass(input, depthOnlyShader, depthOnlyParams, depthOnlyParamsCount, handles, "depth-only");
}

void BakedShaderParameters::ApplyToBgfx(bool isDepthOnly) const
{
    const BakedShaderParameter* list = isDepthOnly ? depthOnlyParams : params;
    const int count = isDepthOnly ? depthOnlyParamsCount : paramsCount;
    for (int i = 0; i < count; ++i)
    {
        const BakedShaderParameter& entry = list[i];
        if (entry.isTexture)
            gfx::setTexture(uint8_t(entry.value.texture.stage), entry.uniformHandle, entry.value.texture.texture,
                            gfx::GFX_SAMPLER_INTERNAL_DEFAULT);
        else
            gfx::setUniform(entry.uniformHandle, &entry.value.vec, 1);
    }
}
