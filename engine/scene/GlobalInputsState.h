#pragma once
// GlobalInputsState: the scene system through which a scene's run exchanges the outside values
// it reads during a fixed tick (the input snapshot, the game view's rectangle) with an input
// recording: while recording, each value passed to ReadOrWrite is written into the current
// frame; while replaying, it is replaced by the recorded one.
//
//     if (GlobalInputsState* inputs = scene->GetSystem<GlobalInputsState>())
//         inputs->ReadOrWrite("windowRect", &rect, GetReflectedType<RectInt>());
//
// This is the interface scenes, the scene manager and the renderer's per-scene data use. The
// recorder itself (its file "temp/inputs.yaml", its frames, its registration as the scene
// system "GlobalInputsState") comes with the input system, which fills these operations in;
// this base never reads nor records anything.

#include "core/System.h"
#include "reflection/Reflection.h"

#include <string_view>

class GlobalInputsState : public SceneSystem<GlobalInputsState>
{
    REFLECTED_CLASS(GlobalInputsState)

public:
    /// Records or replays after the scene input (-100) and before the systems of order 0.
    static constexpr int32_t updateOrder = -1;

    /// True while a recording is being replayed.
    virtual bool IsReading() const { return isReading; }
    /// True when recording or replay is switched on for this scene (this base: never).
    virtual bool IsEnabled() const { return false; }
    /// True once the recording file is open, so that ReadOrWrite exchanges values.
    virtual bool IsOpen() const { return false; }
    /// Switches the scene to replaying (the scene manager, right after a scene's Init).
    virtual void SetAsReading() { isReading = true; }
    /// Exchanges one value of the reflected type with the current frame: written while
    /// recording, replaced by the recorded value while replaying (when the frame holds the
    /// key), untouched without an open recording. This base has none.
    virtual void ReadOrWrite(std::string_view key, void* value, ReflectedTypeBase* type)
    {
        (void)key;
        (void)value;
        (void)type;
    }

    bool isReading = false;
};
