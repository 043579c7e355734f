#pragma once
// The game's global systems. GameSystem<T> is the game's own singleton base: unlike the
// engine's System<T>, where the first instance wins, every new instance takes the slot over, and
// the slot of each game system lives in this file's .cpp, so it belongs to the game's code.
// GameEvents carries the game's events (one: a zombie died); DuskwarrenGame answers game-wide
// questions (god mode). Both are created and destroyed with every engine run.
//
//     GameSystem<GameEvents>::Get()->creepDeath.Invoke(this);

#include "core/GameEvent.h"
#include "core/System.h"

class EnemyCreepController;

/// The base of the game's global system T: the newest instance is the one Get() returns.
template <class T>
class GameSystem : public SystemBase
{
public:
    // Seen from this constructor the object is not a T yet; it is one as soon as the derived
    // constructor has run, which is before anybody can reach it through Get().
    __attribute__((no_sanitize("vptr"))) GameSystem() { GetInternal() = static_cast<T*>(this); }
    ~GameSystem() override { GetInternal() = nullptr; }
    GameSystem(const GameSystem&) = delete;
    GameSystem& operator=(const GameSystem&) = delete;

    /// The running instance; null before the systems manager creates it and after it is deleted.
    static T* Get() { return GetInternal(); }
    /// The instance slot itself (defined for each game system in DuskwarrenGame.cpp).
    static T*& GetInternal();
};

/// The game's events.
class GameEvents : public GameSystem<GameEvents>
{
public:
    bool Init() override { return true; }

    /// Raised once for every zombie that dies, with its controller.
    GameEvent<EnemyCreepController*> creepDeath;
};

/// The game's own system.
class DuskwarrenGame : public GameSystem<DuskwarrenGame>
{
public:
    /// True unless the configuration key "playerCanDie" is present and true; read on every call.
    bool IsGodMode() const;
};

template <>
GameEvents*& GameSystem<GameEvents>::GetInternal();
template <>
DuskwarrenGame*& GameSystem<DuskwarrenGame>::GetInternal();
