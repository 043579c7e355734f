// The game-view rectangle of a scene and its exchange with the input recording.

#include "render/GameplayRenderData.h"

#include "core/TinyProfiler.h"
#include "render/Render.h"
#include "scene/GlobalInputsState.h"
#include "scene/Scene.h"

namespace
{
constexpr const char* kWindowRectKey = "windowRect";
} // namespace

void GameplayRenderData::Update()
{
    QX_PROFILE_FUNCTION();
    const std::shared_ptr<Scene> owner = GetScene();
    GlobalInputsState* inputs = owner ? owner->GetSystem<GlobalInputsState>() : nullptr;
    if (inputs && inputs->IsReading())
    {
        inputs->ReadOrWrite(kWindowRectKey, &data->windowRect, GetReflectedType<RectInt>());
        return;
    }

    const RectInt previous = data->windowRect;
    // Without a renderer there is no game view.
    const Render* render = Render::Get();
    data->windowRect = render ? RectInt(render->gameViewMin, render->gameViewMax) : RectInt({0, 0}, {0, 0});
    if (inputs && data->windowRect != previous)
        inputs->ReadOrWrite(kWindowRectKey, &data->windowRect, GetReflectedType<RectInt>());
}

REFLECT_BEGIN(GameplayRenderData)
REFLECT_END()

static SceneSystemRegistrator<GameplayRenderData> gameplayRenderDataRegistrator("GameplayRenderData");
