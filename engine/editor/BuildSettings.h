#pragma once
// BuildSettings: the description of one build: which scenes go in, the platform and renderers
// the assets are converted for, how they are packed and which executables are copied. It is
// an object of a YAML asset in the resources folder's "editor_only/" subfolder:
// "editor_only/buildSettings.asset" (the default one) or "editor_only/buildSettings/<name>.asset".
// The inspector shows its MakeBuild method as a button.

#include "render/RenderBackend.h"
#include "serialization/Object.h"
#include "serialization/PlatformEnum.h"

#include <cstdint>
#include <string>
#include <vector>

class BuildSettings : public Object
{
    REFLECTED_CLASS(BuildSettings, Object)

public:
    /// Makes a build from these settings.
    void MakeBuild();

    /// The build ships the editor: "editor_only/" resources are included and the editor
    /// executable may be copied.
    bool shipEditor = false;
    /// Copy the game executable into the build as "Game".
    bool packGameExecutable = true;
    /// Copy the running executable into the build as "Editor" (only together with shipEditor).
    bool packEditorExecutable = false;
    /// Build every scene the editor's asset database knows instead of scenes.
    bool includeAllScenes = false;
    /// The scenes of the build, as asset addresses or asset file paths.
    std::vector<std::string> scenes;
    /// The build's folder name below "GameBuilds"; empty builds as "unknown".
    std::string name;
    /// The platform the assets are converted for.
    Platform platform = Platform::Windows;
    /// The renderers shaders are compiled for.
    std::vector<gfx::RendererType::Enum> targetRendererTypes;
    /// Size cap of compressed textures for Web and Android; 0 or less sets none.
    int32_t maxCompressedImageSize = -1;
    /// Pack asset files into zip archives; otherwise copy them as a folder "assets".
    bool archiveAssets = true;
    /// Deflate archive entries at level 9; otherwise store them.
    bool compressArchives = true;
    /// Put Lua sources into the build; otherwise each is an empty file.
    bool includeLuaSourceFiles = false;
    /// Put assets used by exactly one scene into that scene's own archive.
    bool bundlePerScene = false;
};
