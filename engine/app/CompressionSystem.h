#pragma once
// CompressionSystem: offers the command-line commands "compress" and "decompress", which
// convert a whole file to or from the compressed buffer form of Compression.h:
//     VarnholtEngineExe --compress in.bin out.lz4 --decompress out.lz4 back.bin

#include "app/Cmd.h"
#include "core/System.h"

class CompressionSystem : public System<CompressionSystem>
{
    REFLECTED_CLASS(CompressionSystem)

public:
    /// The handler of both commands; decompresses exactly for "decompress".
    class Handler : public Cmd::Handler
    {
    public:
        bool Handle(std::string_view name, const std::vector<std::string_view>& args) override;
    };

    /// Registers the handler under "decompress" and "compress".
    bool Init() override;
};
