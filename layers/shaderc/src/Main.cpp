// Entry of the shader compiler tool: everything it has to say goes to standard output.

#include "shaderc/ShaderCompiler.h"

#include <cstdio>

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::string messages;
    const int status = shadercompiler::Run(args, messages);
    std::fwrite(messages.data(), 1, messages.size(), stdout);
    std::fflush(stdout);
    return status;
}
