#pragma once
// StringsStorageSystem: decides at engine termination whether the interned texts of
// StringsStorage are released. With "persistentStringsStorage" true (the default) they stay
// valid until the process ends; with it false they are freed, but only once nothing that
// keys on them remains: the engine releases them after the game libraries have been
// terminated and their registries unmerged, the last step that still reads type names.

#include "core/System.h"

class StringsStorageSystem : public System<StringsStorageSystem>
{
public:
    static constexpr int32_t updateOrder = -2000;

    /// Reads "persistentStringsStorage"; when it is false, asks for the release at the end of termination.
    void Term() override;

    /// Frees every interned text when the last termination asked for it. Called by the engine
    /// after the game libraries are terminated.
    static void ReleaseIfRequested();
    /// True while a release is waiting.
    static bool IsReleaseRequested();
};
