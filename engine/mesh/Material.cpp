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
    // Names must match exactly, including case. With duplicate names the first entry wins, so a
    // setter changes only that one.
    for (Entry& entry : entries)
        if (entry.name.size() == name.size() && entry.name == name)
            return &entry;
    return nullptr;
}
} // namespace

void Material::MarkParametersChanged()
{
    // Both caches are built from the same params, so dropping just one would leave old values in
    // the other kind of draw.
    backedParams.isBaked = false;
    backedParamsLodTransition.isBaked = false;
}

void Material::SetColor(std::string_view uniformName, const Color& color)
{
    MarkParametersChanged();
    const qx::Vector4 value(color.r, color.g, color.b, color.a);
    // An unknown name is added, not rejected, so the entry exists even if the shader has no such
    // uniform.
    if (MaterialProperty_Vector* entry = FindByName(params.vectors, uniformName))
        entry->value = value;
    else
        params.vectors.push_back(MaterialProperty_Vector{std::string(uniformName), value});
}

void Material::SetVector4(std::string_view uniformName, const qx::Vector4& vector)
{
    // Colours and vectors share one list: setting either under a name overwrites the other.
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
    // Loading fills params without going through the setters, so the caches have to be dropped
    // here.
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
        // The interface takes lodTransition first while this call passes depthOnly first; both are
        // bools, so a mix-up would compile.
        Render::ApplyMaterialProperties(&material, depthOnly, lodTransition);
    }
};
} // namespace

IRenderMaterials& material_render::Access()
{
    static MaterialRenderAccess access; // stateless
    return access;
}

// Neither shaderVariantIndex nor the caches are listed, so they are not stored with the material.
REFLECT_BEGIN(Material)
REFLECT_FIELD(params);
REFLECT_FIELD(shader, DependOnObjectFieldAttribute());
REFLECT_END()
