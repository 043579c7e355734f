// The application's services for the editor: the running engine, the restart flag of the
// entry's loop, the scheduler and the game libraries manager.

#include "app/EditorAppServicesImpl.h"

#include "app/Engine.h"
#include "app/EngineMain.h"
#include "app/GameLibrariesManager.h"
#include "app/GlobalScheduler.h"
#include "core/Logging.h"
#include "editor/EditorAppServices.h"

#include <utility>

namespace
{
// Forwards the editor's requests to the engine, scheduler and libraries manager that exist at the
// moment of each call, and holds no state of its own. One static object serves every engine run,
// installed once the libraries are loaded and removed after the systems have terminated.
class AppServices final : public EditorAppServices
{
public:
    void Quit() override
    {
        if (Engine* engine = Engine::Get())
            engine->Quit();
    }
    void Restart() override
    {
        // The flag outlives the Engine: EngineMain tests it after MainLoop and Terminate have
        // returned, then builds a fresh Engine.
        needToStartEngine = true;
        Quit();
    }
    void CallDelayed(int frames, std::function<void()> call) override
    {
        if (GlobalScheduler* scheduler = GlobalScheduler::Get())
            scheduler->CallDelayed(frames, std::move(call));
        else
            LOG_ERROR("No scheduler: a delayed call is dropped");
    }
    std::vector<GameLibraryFile> GetGameLibraryFiles() const override
    {
        std::vector<GameLibraryFile> files;
        if (const GameLibrariesManager* manager = GameLibrariesManager::Get())
        {
            for (const LibraryHandle& library : manager->libraries)
            {
                // The engine's own entry and libraries linked into the executable have an empty
                // path and are left out.
                if (!library.libraryPath.empty())
                    files.push_back({library.name, library.libraryPath});
            }
        }
        return files;
    }
};

AppServices s_appServices;
} // namespace

void InstallEditorAppServices()
{
    EditorAppServices::Install(&s_appServices);
}

void RemoveEditorAppServices()
{
    // Services that someone else installed in the meantime stay in place.
    if (EditorAppServices::Get() == &s_appServices)
        EditorAppServices::Install(nullptr);
}
