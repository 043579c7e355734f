// The "compress" and "decompress" commands.

#include "app/CompressionSystem.h"
#include "reflection/Reflection.h"

#include "core/Compression.h"
#include "core/Logging.h"

// Init gives Cmd one shared handler under both names, and when the command line is processed
// Handle passes the name it was called under, with the arguments, to Compression::RunFileCommand.
static SystemRegistrator<CompressionSystem> compressionSystemRegistrator("CompressionSystem");

REFLECT_BEGIN(CompressionSystem)
REFLECT_END()

bool CompressionSystem::Handler::Handle(std::string_view name, const std::vector<std::string_view>& args)
{
    return Compression::RunFileCommand(name, args);
}

bool CompressionSystem::Init()
{
    Cmd* cmd = Cmd::Get();
    if (!cmd)
    {
        LOG_ERROR("No command system: 'compress' and 'decompress' are not available");
        // Reports success all the same: without a command system the two commands are only logged
        // as missing.
        return true;
    }
    const auto handler = std::make_shared<Handler>();
    cmd->AddHandler("decompress", handler);
    cmd->AddHandler("compress", handler);
    return true;
}
