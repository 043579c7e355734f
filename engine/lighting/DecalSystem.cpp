// The decal system: use counts of the parameters in use and the set waiting for packing.

#include "lighting/DecalSystem.h"

#include "lighting/Decal.h"

static SceneSystemRegistrator<DecalSystem, DecalSystemImpl> decalSystemRegistrator("DecalSystem");

bool DecalSystemImpl::Init()
{
    OnBeforeRender();
    return true;
}

void DecalSystemImpl::Term()
{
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
    if (--it.value().second.useCount > 0)
        return;
    // Last user gone: its rectangles go with the entry, and a packing still pending for it
    // would only take atlas space nobody uses.
    issuedNewDecals.erase(parameters);
    decalInfos.erase(it);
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
    // The pictures of the rest are packed once the texture packer is available; until then
    // they stay pending and their rectangles stay empty.
}

qx::Vector4 DecalSystemImpl::GetOffsetAndSize(const std::shared_ptr<DecalParameters>& parameters)
{
    // No rectangle exists without an atlas: every lookup gets the empty one, and looking up
    // adds no entry (an entry nobody counts would never be freed).
    (void)parameters;
    const float half = 0.5f / static_cast<float>(atlasSize);
    return {half, half, 0.0f, 0.0f};
}

std::shared_ptr<Texture> DecalSystemImpl::GetDecalsTextureAlbedo()
{
    return nullptr;
}

std::shared_ptr<Texture> DecalSystemImpl::GetDecalsTexturePbr()
{
    return nullptr;
}

void DecalSystemImpl::OnChanged(const DecalParameters* parameters)
{
    const auto it = decalInfos.find(parameters);
    if (it != decalInfos.end())
        issuedNewDecals.insert(it->second.first);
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
