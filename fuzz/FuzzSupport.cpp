// The engine's built-in test cases are compiled into it and need Catch2's implementation,
// which a harness (with libFuzzer's main) provides here; no session is ever run.
#define CATCH_CONFIG_RUNNER
#include <catch2/catch.hpp>

#include "FuzzSupport.h"

#include "core/Logging.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <cstdio>
#include <cstdlib>

namespace qx_fuzz
{
namespace
{
class StderrLog final : public LogHandler
{
public:
    void Log(LogLevel, const char* text) override { std::fputs(text, stderr); }
};
} // namespace

void InitTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (std::getenv("QX_FUZZ_LOG"))
    {
        static StderrLog log;
        RegisterLogHandler(&log);
    }
    GameLibraryStaticStorage::Get().Init();
}
} // namespace qx_fuzz
