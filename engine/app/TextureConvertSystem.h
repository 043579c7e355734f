#pragma once
// TextureConvertSystem: offers the command-line command "convert_texture", which converts one
// image file into a DDS or PNG file with the texture converter, outside the asset database:
//     VarnholtEngineExe --convert_texture in/wall_normal.png out/wall_normal.dds formatEnum BC5 hasMips true
// The arguments after the two paths are pairs of a TextureMeta field name and its value as YAML.

#include "app/Cmd.h"
#include "core/System.h"

#include <string_view>
#include <vector>

class TextureMeta;

class TextureConvertSystem : public System<TextureConvertSystem>
{
    REFLECTED_CLASS(TextureConvertSystem)

public:
    /// The handler of "convert_texture".
    class Handler : public Cmd::Handler
    {
    public:
        /// Reads the settings pairs and converts args[0] into args[1].
        bool Handle(std::string_view command, const std::vector<std::string_view>& args) override;
        /// Converts inFile into outFile (".dds", else a PNG); true when the output was written.
        bool Convert(std::string_view inFile, std::string_view outFile, const TextureMeta& meta);
    };

    /// Registers the handler under "convert_texture".
    bool Init() override;
};
