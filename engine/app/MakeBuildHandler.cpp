// The "make_data" command: the build settings it names, the build, the process return code.

#include "app/MakeBuildHandler.h"

#include "app/Engine.h"
#include "core/Logging.h"
#include "editor/BuildSettings.h"
#include "editor/Editor.h"

std::string MakeBuildHandler::SettingsPath(const std::vector<std::string_view>& args)
{
    if (args.empty())
        return "editor_only/buildSettings.asset";
    return "editor_only/buildSettings/" + std::string(args.front()) + ".asset";
}

bool MakeBuildHandler::Handle(std::string_view, const std::vector<std::string_view>& args)
{
    const std::string path = SettingsPath(args);
    const std::shared_ptr<BuildSettings> settings = Editor::LoadBuildSettings(path);
    // A script reads the exit code: settings that are not there are a failed build too. The
    // command itself reports success, so that Cmd does not replace the code with 1.
    if (!settings)
    {
        LOG_ERROR("Failed to find build settings at path %s", path.c_str());
        Engine::SetReturnCode(-1);
        return true;
    }
    if (!Editor::MakeBuild(settings.get()))
        Engine::SetReturnCode(-1);
    return true;
}
