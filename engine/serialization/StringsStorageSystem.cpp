// The termination rule of the interned texts.

#include "serialization/StringsStorageSystem.h"

#include "core/StringsStorage.h"
#include "serialization/Config.h"

static SystemRegistrator<StringsStorageSystem> stringsStorageSystemRegistrator("StringsStorageSystem");

namespace
{
// Set by Term, consumed by ReleaseIfRequested in the same engine termination.
bool g_releaseRequested = false;
} // namespace

void StringsStorageSystem::Term()
{
    g_releaseRequested = !CfgGet("persistentStringsStorage", true);
}

void StringsStorageSystem::ReleaseIfRequested()
{
    if (!g_releaseRequested)
        return;
    g_releaseRequested = false;
    StringsStorage::ReleaseAll();
}

bool StringsStorageSystem::IsReleaseRequested()
{
    return g_releaseRequested;
}
