#pragma once
// Decals: a picture (albedo and PBR textures) projected onto the geometry inside the unit cube
// of a game object. DecalParameters is the shared look, Decal the component placing one decal
// in a scene, DecalAmountLimiter the component that fades out spawned decals once more than
// fifty of one kind live, with its per-scene DecalAmountLimiterSystem.
//
// A Decal registers the parameters it names at OnEnable with its scene's DecalSystem and
// releases exactly those at OnDisable, whatever its `parameters` field holds by then.

#include "render/Texture.h"
#include "scene/Component.h"
#include "core/System.h"

#include <memory>
#include <string>
#include <vector>

#include <tsl/robin_map.h>

/// The look of a decal: two pictures and two multipliers on the PBR picture's channels.
class DecalParameters : public Object, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(DecalParameters, Object)

public:
    const std::shared_ptr<Texture>& GetTextureAlbedo() const { return textureAlbedo; }
    const std::shared_ptr<Texture>& GetTexturePbr() const { return texturePbr; }
    float GetMetalicMultiplier() const { return metalicMultiplier; }
    float GetRoughnessMultiplier() const { return roughnessMultiplier; }

    /// Tells the decal system of every running scene that the pictures must be packed again.
    void OnAfterDeserializeCallback() override;

    std::shared_ptr<Texture> textureAlbedo;
    std::shared_ptr<Texture> texturePbr;
    float metalicMultiplier = 1.0f;
    float roughnessMultiplier = 1.0f;
};

/// One decal placed in a scene.
class Decal : public Component
{
    REFLECTED_CLASS(Decal, Component)

public:
    /// Registers the parameters with the scene's decal system and joins the scene's decals.
    void OnEnable() override;
    /// Releases the parameters registered at OnEnable and leaves the scene's decals.
    void OnDisable() override;

    std::shared_ptr<DecalParameters> parameters;
    uint32_t decalMask = 0xFFFFFFFFu;
    float alpha = 1.0f;

    /// The parameters counted at the last OnEnable (released at OnDisable).
    std::shared_ptr<DecalParameters> registeredParameters;
};

/// Fades out a spawned decal object once fifty newer ones of its kind live.
class DecalAmountLimiter : public Component
{
    REFLECTED_CLASS(DecalAmountLimiter, Component)

public:
    /// Fixed tick while fading: scales the decals' alpha and removes the object at the end.
    void Update() override;
    /// Joins the kind's list (unless re-enabled by StartDestruction); may start an older one's fade.
    void OnEnable() override;
    /// Leaves the kind's list (unless disabled by StartDestruction).
    void OnDisable() override;
    /// Starts the fade; nothing when it has started already.
    void StartDestruction();

    float fadeDuration = 5.0f;
    float timeSpent = 0.0f;
    bool insideStartDestruction = false;
    bool destructionActivated = false;
    std::string decalTypeName;
    float originalAlpha = 1.0f;
};

/// Keeps, per kind, the enabled limiters in the order they were enabled, oldest first.
class DecalAmountLimiterSystem : public SceneSystem<DecalAmountLimiterSystem>
{
    REFLECTED_CLASS(DecalAmountLimiterSystem)

public:
    /// The most limiters of one kind left untouched.
    static constexpr size_t maxPerKind = 50;

    tsl::robin_map<std::string, std::vector<DecalAmountLimiter*>> limiters;
};
