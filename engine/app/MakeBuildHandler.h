#pragma once
// MakeBuildHandler: the command "make_data [name]" makes a build from the command line with
// the build settings "editor_only/buildSettings.asset" below "resources/", or with a name from
// "editor_only/buildSettings/<name>.asset". Settings that cannot be found, and a build that
// stops, make the process end with -1; the engine runs on until something quits it.

#include "app/Cmd.h"

#include <string>

class MakeBuildHandler final : public Cmd::Handler
{
public:
    bool Handle(std::string_view name, const std::vector<std::string_view>& args) override;
    /// The resource path of the build settings the arguments name.
    static std::string SettingsPath(const std::vector<std::string_view>& args);
};
