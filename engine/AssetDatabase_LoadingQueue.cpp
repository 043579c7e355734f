// The loading pass of the asset database. Reading asset files (YAML, binary and imported
// sources) is not part of the engine yet: a pass reports every queued file as not loadable
// and drops its request, so a load finds nothing and says so.

#include "AssetDatabase.h"

#include "Logging.h"
#include "TinyProfiler.h"

#include <string>

void AssetDatabase::ProcessLoadingQueue()
{
    QX_PROFILE_FUNCTION();
    if (isInsideLoadingQueue)
        return;
    for (const LoadingRequest& request : loadingQueue)
        LOG_ERROR("Loading asset files is not available yet: '%s'", std::string(request.assetPath).c_str());
    loadingQueue.clear();
}
