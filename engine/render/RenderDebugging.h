#pragma once
// RenderDebugging: a component that shows, in the inspector, what the scene's decal and
// particle systems draw with: the two decal atlas textures and the combined particle
// materials. It refreshes them every fixed tick, in edit mode too, and so keeps them alive
// while it exists.
//
// The decal and particle systems are defined after the renderer. They offer what this view
// reads through the two small interfaces below, which those scene systems implement; a
// scene without such a system leaves the matching fields empty. The field table refers to
// materials and is built with them (mesh/RenderAssetTypes.cpp).

#include "scene/Component.h"

#include <memory>
#include <vector>

class Material;
class Texture;

/// What a scene system holding the decal atlases offers the render debugging view.
class IDecalAtlasDebugSource
{
public:
    virtual ~IDecalAtlasDebugSource() = default;
    /// The albedo atlas texture (may be null).
    virtual std::shared_ptr<Texture> GetDecalsTextureAlbedo() const = 0;
    /// The PBR atlas texture (may be null).
    virtual std::shared_ptr<Texture> GetDecalsTexturePbr() const = 0;
};

/// What a scene system holding combined particle materials offers the render debugging view.
class IParticleMaterialsDebugSource
{
public:
    virtual ~IParticleMaterialsDebugSource() = default;
    /// Appends the material of every entry of the combined-materials table, in table order.
    virtual void AppendCombinedMaterials(std::vector<std::shared_ptr<Material>>& outMaterials) const = 0;
};

class RenderDebugging : public Component
{
    REFLECTED_CLASS(RenderDebugging, Component)

public:
    /// Refreshes the fields from the scene's decal and particle systems.
    void Update() override;

    std::shared_ptr<Texture> decalsAlbedo;
    std::shared_ptr<Texture> decalsPbr;
    std::vector<std::shared_ptr<Material>> particlesCombinedMaterials;
};
