#include "core/Callstack.h"

#include "core/Logging.h"
#include "core/SharedLibrary.h"

#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>

namespace
{
// Frames above the caller that a capture may leave out.
constexpr int kMaxSkippedFrames = 64;

// The part of libdwfl the symboliser calls. libdw is opened when the first call stack is
// written, not at start-up: most runs never write one.
struct DwflLibrary
{
    DwflLibrary()
        : library(QX_LIBDW_SONAME)
    {
        ok = library.Open() && library.Bind("dwfl_begin", begin) && library.Bind("dwfl_end", end) &&
             library.Bind("dwfl_report_begin", reportBegin) && library.Bind("dwfl_report_end", reportEnd) &&
             library.Bind("dwfl_linux_proc_report", linuxProcReport) && library.Bind("dwfl_addrmodule", addrModule) &&
             library.Bind("dwfl_module_addrname", moduleAddrName) && library.Bind("dwfl_module_getsrc", moduleGetSrc) &&
             library.Bind("dwfl_lineinfo", lineInfo) && library.Bind("dwfl_module_info", moduleInfo) &&
             library.Bind("dwfl_linux_proc_find_elf", callbacks.find_elf) &&
             library.Bind("dwfl_standard_find_debuginfo", callbacks.find_debuginfo) &&
             library.Bind("dwfl_offline_section_address", callbacks.section_address);
    }

    SharedLibrary library;
    bool ok = false;
    decltype(&dwfl_begin) begin = nullptr;
    decltype(&dwfl_end) end = nullptr;
    decltype(&dwfl_report_begin) reportBegin = nullptr;
    decltype(&dwfl_report_end) reportEnd = nullptr;
    decltype(&dwfl_linux_proc_report) linuxProcReport = nullptr;
    decltype(&dwfl_addrmodule) addrModule = nullptr;
    decltype(&dwfl_module_addrname) moduleAddrName = nullptr;
    decltype(&dwfl_module_getsrc) moduleGetSrc = nullptr;
    decltype(&dwfl_lineinfo) lineInfo = nullptr;
    decltype(&dwfl_module_info) moduleInfo = nullptr;
    // libdwfl keeps a pointer to its callbacks for a session's lifetime; they hold no state.
    Dwfl_Callbacks callbacks = {};
};

// The modules mapped into this process, read afresh for every dump so that libraries
// loaded or unloaded since the last one are seen correctly. Without libdw every frame is "??".
class ProcessSymbols
{
public:
    explicit ProcessSymbols(const DwflLibrary* library)
        : m_api(library)
    {
        if (!m_api)
            return;
        m_dwfl = m_api->begin(&m_api->callbacks);
        if (!m_dwfl)
            return;
        m_api->reportBegin(m_dwfl);
        const int reported = m_api->linuxProcReport(m_dwfl, getpid());
        m_api->reportEnd(m_dwfl, nullptr, nullptr);
        if (reported != 0)
        {
            m_api->end(m_dwfl);
            m_dwfl = nullptr;
        }
    }
    ~ProcessSymbols()
    {
        if (m_dwfl)
            m_api->end(m_dwfl);
    }
    ProcessSymbols(const ProcessSymbols&) = delete;
    ProcessSymbols& operator=(const ProcessSymbols&) = delete;

    // Appends "Function (file:line)" for the code at address, with "??" for what is unknown.
    void AppendDescription(uintptr_t address, std::string& out) const
    {
        Dwfl_Module* module = m_dwfl ? m_api->addrModule(m_dwfl, address) : nullptr;
        const char* symbol = module ? m_api->moduleAddrName(module, address) : nullptr;

        int status = -1;
        char* demangled = symbol ? abi::__cxa_demangle(symbol, nullptr, nullptr, &status) : nullptr;
        out += status == 0 && demangled ? demangled : (symbol ? symbol : "??");
        std::free(demangled);

        Dwfl_Line* line = module ? m_api->moduleGetSrc(module, address) : nullptr;
        int lineNumber = 0;
        const char* file = line ? m_api->lineInfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr) : nullptr;
        if (file)
        {
            char number[16];
            std::snprintf(number, sizeof(number), ":%d)", lineNumber);
            out += " (";
            out += file;
            out += number;
            return;
        }

        const char* moduleName =
            module ? m_api->moduleInfo(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) : nullptr;
        if (moduleName)
        {
            const char* slash = std::strrchr(moduleName, '/');
            out += " (";
            out += slash ? slash + 1 : moduleName;
            out += ')';
        }
    }

private:
    const DwflLibrary* m_api = nullptr;
    Dwfl* m_dwfl = nullptr;
};

void AppendToString(void* userData, const char* text, size_t size)
{
    static_cast<std::string*>(userData)->append(text, size);
}

void WriteToLog(void*, const char* text, size_t size)
{
    LOG_NO_LINE_BREAK("%.*s", static_cast<int>(size), text);
}
} // namespace

__attribute__((noinline)) int CaptureCallstack(int skip, void** outFrames, int maxFrames)
{
    if (!outFrames || maxFrames <= 0)
        return 0;
    skip = std::clamp(skip, 0, kMaxSkippedFrames);
    maxFrames = std::min(maxFrames, kMaxCallstackFrames);

    // The caller's frame is found by its return address: tools such as sanitizers wrap
    // backtrace and add frames of their own before this function's.
    constexpr int kMaxWrapperFrames = 4;
    void* raw[kMaxCallstackFrames + kMaxSkippedFrames + kMaxWrapperFrames + 1];
    const int captured = backtrace(raw, maxFrames + skip + kMaxWrapperFrames + 1);
    void* const returnAddress = __builtin_return_address(0);
    int callerIndex = 1;
    for (int i = 0; i < std::min(captured, kMaxWrapperFrames + 1); ++i)
    {
        if (raw[i] == returnAddress)
        {
            callerIndex = i;
            break;
        }
    }
    const int first = callerIndex + skip;
    const int count = std::clamp(captured - first, 0, maxFrames);
    std::copy(raw + first, raw + first + count, outFrames);
    return count;
}

void WriteCallstack(void* const* frames, int count, CallstackWriter writer, void* userData)
{
    if (!writer)
        return;
    if (!frames || count < 0)
        count = 0;

    std::string unavailable;
    const ProcessSymbols symbols(GetLibraryApi<DwflLibrary>(unavailable));
    std::string line;
    line.reserve(256);

    char header[48];
    const int headerLength = std::snprintf(header, sizeof(header), "Call stack (%d frames):\n", count);
    writer(userData, header, static_cast<size_t>(headerLength));
    if (!unavailable.empty())
    {
        line = "  (no function names or source lines: " + unavailable + ")\n";
        writer(userData, line.data(), line.size());
    }

    for (int i = 0; i < count; ++i)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
        char prefix[48];
        std::snprintf(prefix, sizeof(prefix), "  #%d 0x%016" PRIxPTR " ", i, address);
        line.assign(prefix);
        // A return address points after its call; the call itself is one byte before.
        symbols.AppendDescription(address > 0 ? address - 1 : 0, line);
        line += '\n';
        writer(userData, line.data(), line.size());
    }
}

std::string FormatCallstack(void* const* frames, int count)
{
    std::string text;
    WriteCallstack(frames, count, AppendToString, &text);
    return text;
}

__attribute__((noinline)) void LogCurrentCallstack(int skip)
{
    void* frames[kMaxCallstackFrames];
    // One more, so that this function's own frame is left out as well.
    const int count = CaptureCallstack(std::clamp(skip, 0, kMaxSkippedFrames - 1) + 1, frames, kMaxCallstackFrames);
    WriteCallstack(frames, count, WriteToLog, nullptr);
}
