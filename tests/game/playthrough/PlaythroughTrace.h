#pragma once
// The play-through's trace: every 600 fixed ticks one YAML line of the level's state (the tick,
// the bits of the player's position, its health, the living zombies, the kills, the steps
// done and whether the player has won), written by the bot and compared by the replays.

#include "EnemyCreep.h"
#include "GameplaySceneScenario.h"
#include "Health.h"
#include "PlayerController.h"
#include "game/GameTestSupport.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace playthrough
{
inline constexpr int kTraceEvery = 600;

/// The bits of a float, for comparing positions exactly.
inline uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/// The trace line of the level's state at tick.
inline std::string TraceLine(int tick, Scene& scene)
{
    const std::shared_ptr<GameObject> player = scene.FindGameObjectByTag("Player");
    const std::shared_ptr<GameObject> scenarioObject = scene.FindGameObjectByTag("scenario");
    REQUIRE(player != nullptr);
    REQUIRE(scenarioObject != nullptr);
    const std::shared_ptr<GameplaySceneScenario> scenario = game_tests::ComponentOf<GameplaySceneScenario>(scenarioObject);
    int living = 0;
    for (const std::shared_ptr<GameObject>& go : scene.GetAllGameObjects())
        if (go->GetComponent<EnemyCreepController>())
            if (const std::shared_ptr<Health> health = go->GetComponent<Health>(); health && !health->IsDead())
                ++living;
    const qx::Vector3 at = player->transform()->GetPosition();
    char line[256];
    std::snprintf(line, sizeof line,
                  "- {tick: %d, x: 0x%08x, y: 0x%08x, z: 0x%08x, health: %d, living: %d, kills: %d, steps: %zu, won: %d}", tick,
                  Bits(at.x), Bits(at.y), Bits(at.z), game_tests::ComponentOf<Health>(player)->GetAmount(), living,
                  GameplaySceneScenario::GetDeadCount(), scenario->GetTriggeredEvents().size(),
                  game_tests::ComponentOf<PlayerController>(player)->IsWon() ? 1 : 0);
    return line;
}
} // namespace playthrough
