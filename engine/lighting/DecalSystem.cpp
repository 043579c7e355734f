// The decal system: use counts of the parameters in use, the set waiting for packing and the
// two atlases the pictures are packed into.

#include "lighting/DecalSystem.h"

#include "lighting/Decal.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "scene/Scene.h"

static SceneSystemRegistrator<DecalSystem, DecalSystemImpl> decalSystemRegistrator("DecalSystem");

namespace
{
bool HasPicture(const std::shared_ptr<Texture>& texture)
{
    return texture && texture->size.x > 0 && texture->size.y > 0;
}

/// The white picture that stands in for a missing PBR one; null without a running renderer.
std::shared_ptr<Texture> NeutralPbrPicture()
{
    const Render* render = Render::Get();
    const std::shared_ptr<DefaultRenderAssets>& assets = render ? render->GetDefaultAssets() : nullptr;
    return assets && HasPicture(assets->whiteTexture) ? assets->whiteTexture : nullptr;
}

qx::Vector4 EmptyRect()
{
    const float half = 0.5f / static_cast<float>(DecalSystemImpl::atlasSize);
    return {half, half, 0.0f, 0.0f};
}
} // namespace

bool DecalSystemImpl::Init()
{
    OnBeforeRender();
    return true;
}

void DecalSystemImpl::Term()
{
    texturePackerAlbedo = TexturePacker();
    texturePackerPbr = TexturePacker();
    decalInfos.clear();
    issuedNewDecals.clear();
}

void DecalSystemImpl::AddUsed(const std::shared_ptr<DecalParameters>& parameters)
{
    if (!parameters)
        return;
    auto [it, inserted] = decalInfos.try_emplace(parameters.get(), parameters, RuntimeDecalInfo{});
    RuntimeDecalInfo& info = it.value().second;
    if (info.useCount++ == 0)
        issuedNewDecals.insert(parameters);
}

void DecalSystemImpl::RemoveUsed(const std::shared_ptr<DecalParameters>& parameters)
{
    if (!parameters)
        return;
    // Parameters never counted here (or released already) change nothing: counting them
    // would drive the count below zero and keep the entry for good.
    const auto it = decalInfos.find(parameters.get());
    if (it == decalInfos.end())
        return;
    RuntimeDecalInfo& info = it.value().second;
    if (--info.useCount > 0)
        return;
    // Last user gone: its rectangles go with the entry, and a packing still pending for it
    // would only take atlas space nobody uses.
    Free(info);
    issuedNewDecals.erase(parameters);
    decalInfos.erase(it);
}

void DecalSystemImpl::Free(RuntimeDecalInfo& info)
{
    if (info.albedoIndex != -1)
        texturePackerAlbedo.RemoveTexture(info.albedoIndex);
    if (info.pbrIndex != -1)
        texturePackerPbr.RemoveTexture(info.pbrIndex);
    info.albedoIndex = -1;
    info.pbrIndex = -1;
}

void DecalSystemImpl::Pack(const DecalParameters& parameters, RuntimeDecalInfo& info)
{
    const std::shared_ptr<Texture>& albedo = parameters.GetTextureAlbedo();
    if (!HasPicture(albedo))
        return; // nothing to size the rectangle by: not drawn
    std::shared_ptr<Texture> pbr = parameters.GetTexturePbr();
    if (!HasPicture(pbr))
        pbr = NeutralPbrPicture();
    if (!pbr)
        return; // the PBR atlas would fall out of step

    const int albedoIndex = texturePackerAlbedo.AddTexture(albedo, Color(1.0f, 1.0f, 1.0f, 1.0f), {0, 0});
    if (albedoIndex == -1)
        return;
    const Color tint(1.0f, parameters.GetMetalicMultiplier(), parameters.GetRoughnessMultiplier(), 1.0f);
    const int pbrIndex = texturePackerPbr.AddTexture(pbr, tint, albedo->size);
    // Both packers see the same requests, so the rectangles coincide; should they not, the
    // parameters are left out rather than shown with another decal's picture.
    if (pbrIndex == -1 ||
        texturePackerPbr.rectPacker.GetRectOffsetSize(pbrIndex) != texturePackerAlbedo.rectPacker.GetRectOffsetSize(albedoIndex))
    {
        texturePackerAlbedo.RemoveTexture(albedoIndex);
        if (pbrIndex != -1)
            texturePackerPbr.RemoveTexture(pbrIndex);
        return;
    }
    info.albedoIndex = albedoIndex;
    info.pbrIndex = pbrIndex;
}

void DecalSystemImpl::OnBeforeRender()
{
    // Parameters that lost their last user before this packing take no room.
    for (auto it = issuedNewDecals.begin(); it != issuedNewDecals.end();)
    {
        const auto info = decalInfos.find(it->get());
        if (info == decalInfos.end() || info->second.second.useCount <= 0)
            it = issuedNewDecals.erase(it);
        else
            ++it;
    }
    if (issuedNewDecals.empty() || !gfx::isInitialized() || texturePackerAlbedo.rectPacker.fullRectSize.x <= 0)
        return; // without a device (or after Term) the rest waits

    for (const std::shared_ptr<DecalParameters>& parameters : issuedNewDecals)
    {
        RuntimeDecalInfo& info = decalInfos.find(parameters.get()).value().second;
        Free(info);
        Pack(*parameters, info);
    }
    issuedNewDecals.clear();
}

qx::Vector4 DecalSystemImpl::GetOffsetAndSize(const std::shared_ptr<DecalParameters>& parameters)
{
    // A lookup adds no entry: one that nobody counts would never be freed.
    const auto it = parameters ? decalInfos.find(parameters.get()) : decalInfos.end();
    if (it == decalInfos.end() || it->second.second.albedoIndex == -1)
        return EmptyRect();
    return texturePackerAlbedo.rectPacker.GetRectUVOffsetSize(it->second.second.albedoIndex);
}

namespace
{
// A terminated system's packers have no size; asking them would make a device-sized atlas.
std::shared_ptr<Texture> AtlasOf(TexturePacker& packer)
{
    return gfx::isInitialized() && packer.rectPacker.fullRectSize.x > 0 ? packer.GetTexture() : nullptr;
}
} // namespace

std::shared_ptr<Texture> DecalSystemImpl::GetDecalsTextureAlbedo()
{
    return AtlasOf(texturePackerAlbedo);
}

std::shared_ptr<Texture> DecalSystemImpl::GetDecalsTexturePbr()
{
    return AtlasOf(texturePackerPbr);
}

void DecalSystemImpl::OnChanged(const DecalParameters* parameters)
{
    const auto it = decalInfos.find(parameters);
    if (it != decalInfos.end())
        issuedNewDecals.insert(it->second.first);
}

void DecalSystem::GetAtlasHandles(Scene& scene, gfx::TextureHandle& outAlbedo, gfx::TextureHandle& outPbr)
{
    outAlbedo = gfx::TextureHandle{};
    outPbr = gfx::TextureHandle{};
    DecalSystem* system = scene.GetSystem<DecalSystem>();
    if (!system)
        return;
    if (const std::shared_ptr<Texture> albedo = system->GetDecalsTextureAlbedo())
        outAlbedo = albedo->handle;
    if (const std::shared_ptr<Texture> pbr = system->GetDecalsTexturePbr())
        outPbr = pbr->handle;
}

const DecalSystemImpl::RuntimeDecalInfo* DecalSystemImpl::FindInfo(const DecalParameters* parameters) const
{
    const auto it = decalInfos.find(parameters);
    return it == decalInfos.end() ? nullptr : &it->second.second;
}

bool DecalSystemImpl::IsPending(const DecalParameters* parameters) const
{
    for (const std::shared_ptr<DecalParameters>& p : issuedNewDecals)
        if (p.get() == parameters)
            return true;
    return false;
}

REFLECT_BEGIN(DecalSystem)
REFLECT_END()
