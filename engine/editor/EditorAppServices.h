#pragma once
// EditorAppServices: what the editor needs of the application that runs it: quitting,
// restarting the engine, delayed calls and the game libraries loaded from files (a build
// copies them). The application comes after the editor in the build, so it installs its
// answers when an engine run starts and removes them when the run ends; without them (an
// editor made by a test) each service does nothing and says so.

#include <functional>
#include <string>
#include <vector>

class EditorAppServices
{
public:
    virtual ~EditorAppServices() = default;

    /// Asks the running engine to quit after the current frame.
    virtual void Quit() = 0;
    /// Asks the running engine to quit and the process to start a fresh one.
    virtual void Restart() = 0;
    /// Runs call in the fixed update once frames more fixed updates have run.
    virtual void CallDelayed(int frames, std::function<void()> call) = 0;
    /// A game library loaded from a shared object: its configured name and the file.
    struct GameLibraryFile
    {
        std::string name;
        std::string path;
    };
    /// The game libraries loaded from shared objects, in load order.
    virtual std::vector<GameLibraryFile> GetGameLibraryFiles() const = 0;

    /// Installs the application's services (null removes them).
    static void Install(EditorAppServices* services);
    /// The installed services, or null.
    static EditorAppServices* Get();
};
