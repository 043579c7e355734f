// The material's setters and reflected type.

#include "mesh/Material.h"

#include "serialization/FieldAttributes.h"
#include "render/Render.h"
#include "render/RenderInterfaces.h"
#include "render/Shader.h"
#include "render/Texture.h"

namespace
{
/// The first entry named name, or null.
template <class Entry>
Entry* FindByName(std::vector<Entry>& entries, std::string_view name)
{
    for (Entry& entry : entries)
        if (entry.name.size() == name.size() && entry.name == name)
            return &entry;
    return nullptr;
}
} // namespace

void Material::MarkParametersChanged()
{
    backedParams.isBaked = false;
    backedParamsLodTransition.isBaked = false;
}

void Material::SetColor(std::string_view uniformName, const Color& color)
{
    MarkParametersChanged();
    const qx::Vector4 value(color.r, color.g, color.b, color.a);
    if (MaterialProperty_Vector* entry = FindByName(params.vectors, uniformName))
        entry->value = value;
    else
        params.vectors.push_back(MaterialProperty_Vector{std::string(uniformName), value});
}

void Material::SetVector4(std::string_view uniformName, const qx::Vector4& vector)
{
    SetColor(uniformName, Color(vector.x, vector.y, vector.z, vector.w));
}

void Material::SetTexture(std::string_view uniformName, const std::shared_ptr<Texture>& texture)
{
    MarkParametersChanged();
    if (MaterialProperty_Texture* entry = FindByName(params.textures, uniformName))
        entry->value = texture;
    else
        params.textures.push_back(MaterialProperty_Texture{std::string(uniformName), texture});
}

void Material::OnAfterDeserializeCallback()
{
    MarkParametersChanged();
}

gfx::ProgramHandle Material::GetProgram() const
{
    return shader ? shader->GetProgram(shaderVariantIndex) : gfx::ProgramHandle{};
}

namespace
{
class MaterialRenderAccess final : public IRenderMaterials
{
public:
    const Shader* GetShader(const Material& material) const override { return material.shader.get(); }
    int GetShaderVariantIndex(const Material& material) const override { return material.shaderVariantIndex; }
    gfx::ProgramHandle GetProgram(const Material& material) const override { return material.GetProgram(); }
    void ApplyMaterialProperties(const Material& material, bool lodTransition, bool depthOnly) const override
    {
        BakedShaderParameters& baked = lodTransition ? material.backedParamsLodTransition : material.backedParams;
        if (!baked.isBaked)
            material_render::Bake(material, baked);
        const size_t vectors = depthOnly ? baked.depthOnlyVectorCount : baked.vectors.size();
        const size_t textures = depthOnly ? baked.depthOnlyTextureCount : baked.textures.size();
        for (size_t i = 0; i < vectors && i < baked.vectors.size(); ++i)
            gfx::setUniform(baked.vectors[i].uniform, &baked.vectors[i].value);
        for (size_t i = 0; i < textures && i < baked.textures.size(); ++i)
            gfx::setTexture(baked.textures[i].stage, baked.textures[i].sampler, baked.textures[i].texture);
    }
};
} // namespace

IRenderMaterials& material_render::Access()
{
    static MaterialRenderAccess access; // stateless
    return access;
}

void material_render::Bake(const Material& material, BakedShaderParameters& baked)
{
    Render* render = Render::Get();
    if (!render)
        return;
    baked.vectors.clear();
    baked.textures.clear();
    const auto addVector = [&](const MaterialProperty_Vector& v) {
        for (const BakedShaderParameters::Vector& existing : baked.vectors)
            if (existing.uniform.idx == render->GetOrCreateVectorUniform(v.name).idx)
                return;
        const gfx::UniformHandle uniform = render->GetOrCreateVectorUniform(v.name);
        if (gfx::isValid(uniform))
            baked.vectors.push_back({uniform, v.value});
    };
    const auto addTexture = [&](const MaterialProperty_Texture& t) {
        if (!t.value || !gfx::isValid(t.value->handle))
            return;
        const gfx::UniformHandle sampler = render->GetOrCreateTextureUniform(t.name);
        for (const BakedShaderParameters::TextureBinding& existing : baked.textures)
            if (existing.sampler.idx == sampler.idx)
                return;
        if (gfx::isValid(sampler))
            baked.textures.push_back({sampler, t.value->handle, uint8_t(baked.textures.size())});
    };
    for (const MaterialProperty_Vector& v : material.params.vectors)
        addVector(v);
    for (const MaterialProperty_Texture& t : material.params.textures)
        addTexture(t);
    if (material.shader)
    {
        for (const MaterialProperty_Vector& v : material.shader->defaultParameters.vectors)
            addVector(v);
        for (const MaterialProperty_Texture& t : material.shader->defaultParameters.textures)
            addTexture(t);
    }
    // The depth-only pass sees the same parameters (alpha-tested materials need their textures).
    baked.depthOnlyVectorCount = uint32_t(baked.vectors.size());
    baked.depthOnlyTextureCount = uint32_t(baked.textures.size());
    baked.isBaked = true;
}

REFLECT_BEGIN(Material)
REFLECT_FIELD(params);
REFLECT_FIELD(shader, DependOnObjectFieldAttribute());
REFLECT_END()
