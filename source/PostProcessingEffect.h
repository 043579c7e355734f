#pragma once
// PostProcessingEffect: one full-screen material pass over the game view, after the engine's own
// post-processing: the flash when the player is hit, the low-health look and the fade of the win
// screen are all this pass, driven by three numbers the player controller writes every tick.
// While enabled it holds a private copy of its material and, each time the game view has been
// drawn, writes (intensityFromLastHit + intensity, f1, winScreenFade, f2) into the copy's first
// vector parameter and blits the game view through it. The material asset itself never changes.

#include "core/GameEvent.h"
#include "scene/Component.h"

#include <memory>

class Material;
class Render;

class PostProcessingEffect : public Component
{
    REFLECTED_CLASS(PostProcessingEffect, Component)

public:
    /// Subscribes to the game view's rendering and makes the material's private copy.
    void OnEnable() override;
    /// Unsubscribes and releases the copy.
    void OnDisable() override;
    /// The pass: writes the driven values into the copy and blits the game view through it.
    void Draw(Render& render);

    float winScreenFade = 0.0f;
    float intensityFromLastHit = 0.0f;
    float intensity = 0.0f;
    bool enabledInEditMode = false;
    bool enabled = false;
    float f1 = 0.0f;
    float f2 = 0.0f;
    GameEventHandle handle;
    std::shared_ptr<Material> material;
    std::shared_ptr<Material> materialInstance;
};
