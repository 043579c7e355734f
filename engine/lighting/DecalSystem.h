#pragma once
// DecalSystem: the per-scene system that knows which decal parameters are in use and how many
// enabled decals use each, and packs their pictures into two atlases of 1024² texels (albedo
// in sRGB, PBR linear). It has its own reflected type, so a scene without one hands back null
// and never some other system.
//
// Each parameters asset gets one rectangle, sized by its albedo picture, at the same place in
// both atlases: both packers always see the same additions and removals. Parameters without a
// PBR picture get a white one tinted by their multipliers in its place; parameters without an
// albedo picture are not packed (their decals get the empty rectangle). Packing happens in
// OnBeforeRender, once per frame, for the parameters that still have users then.

#include "core/System.h"
#include "math/Vector4.h"
#include "render/RenderDebugging.h"
#include "render/TexturePacker.h"

#include <memory>

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

class DecalParameters;
class Scene;
class Texture;

class DecalSystem : public SceneSystem<DecalSystem>
{
    REFLECTED_CLASS(DecalSystem, SystemBase)

public:
    /// One more enabled decal uses parameters (nothing for null).
    virtual void AddUsed(const std::shared_ptr<DecalParameters>& parameters) = 0;
    /// One enabled decal fewer uses parameters; unknown parameters change nothing.
    virtual void RemoveUsed(const std::shared_ptr<DecalParameters>& parameters) = 0;
    /// Packs the pending parameters' pictures.
    virtual void OnBeforeRender() = 0;
    /// UV offset and size of the parameters' rectangle, (0.5/1024, 0.5/1024, 0, 0) when none.
    virtual qx::Vector4 GetOffsetAndSize(const std::shared_ptr<DecalParameters>& parameters) = 0;
    virtual std::shared_ptr<Texture> GetDecalsTextureAlbedo() = 0;
    virtual std::shared_ptr<Texture> GetDecalsTexturePbr() = 0;
    /// The parameters were re-read: pack them again before the next draw (unknown: nothing).
    virtual void OnChanged(const DecalParameters* parameters) = 0;

    /// The atlases of scene's decal system as the mesh passes bind them at stages 12 and 13
    /// ("s_texDecalsAlbedo", "s_texDecalsPbr"); invalid handles when it has none.
    static void GetAtlasHandles(Scene& scene, gfx::TextureHandle& outAlbedo, gfx::TextureHandle& outPbr);
};

/// The system itself; filed under DecalSystem's type (it has none of its own).
class DecalSystemImpl : public DecalSystem, public IDecalAtlasDebugSource
{
public:
    /// The atlas edge in texels.
    static constexpr int atlasSize = 1024;

    struct RuntimeDecalInfo
    {
        int32_t useCount = 0;
        int32_t albedoIndex = -1;
        int32_t pbrIndex = -1;
    };

    bool Init() override;
    void Term() override;
    void AddUsed(const std::shared_ptr<DecalParameters>& parameters) override;
    void RemoveUsed(const std::shared_ptr<DecalParameters>& parameters) override;
    void OnBeforeRender() override;
    qx::Vector4 GetOffsetAndSize(const std::shared_ptr<DecalParameters>& parameters) override;
    std::shared_ptr<Texture> GetDecalsTextureAlbedo() override;
    std::shared_ptr<Texture> GetDecalsTexturePbr() override;
    void OnChanged(const DecalParameters* parameters) override;

    /// The atlases as they are (null until first used), for the render debugging view.
    std::shared_ptr<Texture> GetDecalsTextureAlbedo() const override { return texturePackerAlbedo.texture; }
    std::shared_ptr<Texture> GetDecalsTexturePbr() const override { return texturePackerPbr.texture; }

    /// The entry of parameters, or null.
    const RuntimeDecalInfo* FindInfo(const DecalParameters* parameters) const;
    /// True while parameters wait for packing.
    bool IsPending(const DecalParameters* parameters) const;

    TexturePacker texturePackerAlbedo{atlasSize, TextureFormat::RGBA8, true};
    TexturePacker texturePackerPbr{atlasSize, TextureFormat::RGBA8, false};
    tsl::robin_map<const DecalParameters*, std::pair<std::shared_ptr<DecalParameters>, RuntimeDecalInfo>> decalInfos;
    tsl::robin_set<std::shared_ptr<DecalParameters>> issuedNewDecals;

private:
    /// Packs parameters' pictures into both atlases at one place; leaves -1 when it cannot.
    void Pack(const DecalParameters& parameters, RuntimeDecalInfo& info);
    /// Gives info's rectangle back to both atlases.
    void Free(RuntimeDecalInfo& info);
};
