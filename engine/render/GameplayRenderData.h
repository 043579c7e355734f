#pragma once
// GameplayRenderData: the scene system that gives gameplay code one stable view of where the
// game is drawn in the window, the game-view rectangle in window pixels. Game code, the UI,
// editor tools and the cameras' screen conversions read it here rather than from the
// renderer, so that it is part of the scene's recorded input: while inputs are recorded each
// change is written under "windowRect", and while a recording is replayed the recorded
// rectangle replaces the live one.
//
//     if (const GameplayRenderData* data = SceneSystem<GameplayRenderData>::Get(component))
//         const RectInt rect = data->GetWindowRect();

#include "core/System.h"
#include "math/RectInt.h"
#include "reflection/Reflection.h"

#include <memory>

/// The data the system keeps for its scene.
struct GameplayRenderDataData
{
    /// The game view in window pixels; zero until the first update.
    RectInt windowRect = RectInt({0, 0}, {0, 0});
};

class GameplayRenderData : public SceneSystem<GameplayRenderData>
{
    REFLECTED_CLASS(GameplayRenderData)

public:
    /// Follows the renderer's game view, or the recording while one is replayed.
    void Update() override;

    /// The current game-view rectangle.
    RectInt GetWindowRect() const { return data->windowRect; }

    std::unique_ptr<GameplayRenderDataData> data = std::make_unique<GameplayRenderDataData>();
};
