// The game's post-processing pass: its subscription, its material copy and its blit.

#include "PostProcessingEffect.h"

#include "app/Engine.h"
#include "mesh/Material.h"
#include "render/Graphics.h"
#include "render/Render.h"
#include "render/RenderEvents.h"

// Subscribes a draw callback to the game view event for as long as the component is enabled, and
// draws through a private material copy. OnDisable undoes both, and Draw checks its conditions
// afresh on each event.
void PostProcessingEffect::OnEnable()
{
    if (RenderEvents* events = RenderEvents::Get())
        handle = events->onGameViewRendered.Subscribe([this](Render& render) { Draw(render); });
    materialInstance = material ? Object::Instantiate(material) : nullptr;
}

void PostProcessingEffect::OnDisable()
{
    // An id of -1 counts as not subscribed. The callback captures this, so it must not outlive the
    // component.
    if (RenderEvents* events = RenderEvents::Get(); events && handle.id != -1)
        events->onGameViewRendered.Unsubscribe(handle);
    handle = GameEventHandle{};
    materialInstance.reset();
}

void PostProcessingEffect::Draw(Render& render)
{
    if (!materialInstance || !enabled)
        return;
    // In the editor both flags must be set; enabledInEditMode alone draws nothing.
    if (Engine::IsEditorMode() && !enabledInEditMode)
        return;
    if (!render.ShouldDoPostProcessing())
        return;
    // Whatever the shader calls its first vector, it gets the driven values.
    if (!materialInstance->params.vectors.empty())
    {
        // The two intensities add up unclamped: 0.25 from a hit plus 0.5 gives x = 0.75.
        materialInstance->params.vectors.front().value = qx::Vector4(intensityFromLastHit + intensity, f1, winScreenFade, f2);
        materialInstance->MarkParametersChanged();
    }
    Graphics::BlitGameView(materialInstance);
}

REFLECT_BEGIN(PostProcessingEffect)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_FIELD(enabled);
REFLECT_FIELD(enabledInEditMode);
REFLECT_FIELD(material);
REFLECT_FIELD(f1);
REFLECT_FIELD(f2);
REFLECT_END()
