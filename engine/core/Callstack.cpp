#include "core/Callstack.h"

#include "core/Logging.h"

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

// libdwfl keeps a pointer to its callbacks for the session's lifetime; they hold no state.
const Dwfl_Callbacks kDwflCallbacks = {
    .find_elf = dwfl_linux_proc_find_elf,
    .find_debuginfo = dwfl_standard_find_debuginfo,
    .section_address = dwfl_offline_section_address,
    .debuginfo_path = nullptr,
};

// The modules mapped into this process, read afresh for every dump so that libraries
// loaded or unloaded since the last one are seen correctly.
class ProcessSymbols
{
public:
    ProcessSymbols()
    {
        m_dwfl = dwfl_begin(&kDwflCallbacks);
        if (!m_dwfl)
            return;
        dwfl_report_begin(m_dwfl);
        const int reported = dwfl_linux_proc_report(m_dwfl, getpid());
        dwfl_report_end(m_dwfl, nullptr, nullptr);
        if (reported != 0)
        {
            dwfl_end(m_dwfl);
            m_dwfl = nullptr;
        }
    }
    ~ProcessSymbols()
    {
        if (m_dwfl)
            dwfl_end(m_dwfl);
    }
    ProcessSymbols(const ProcessSymbols&) = delete;
    ProcessSymbols& operator=(const ProcessSymbols&) = delete;

    // Appends "Function (file:line)" for the code at address, with "??" for what is unknown.
    void AppendDescription(uintptr_t address, std::string& out) const
    {
        Dwfl_Module* module = m_dwfl ? dwfl_addrmodule(m_dwfl, address) : nullptr;
        const char* symbol = module ? dwfl_module_addrname(module, address) : nullptr;

        int status = -1;
        char* demangled = symbol ? abi::__cxa_demangle(symbol, nullptr, nullptr, &status) : nullptr;
        out += status == 0 && demangled ? demangled : (symbol ? symbol : "??");
        std::free(demangled);

        Dwfl_Line* line = module ? dwfl_module_getsrc(module, address) : nullptr;
        int lineNumber = 0;
        const char* file = line ? dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr) : nullptr;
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
            module ? dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) : nullptr;
        if (moduleName)
        {
            const char* slash = std::strrchr(moduleName, '/');
            out += " (";
            out += slash ? slash + 1 : moduleName;
            out += ')';
        }
    }

private:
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

    const ProcessSymbols symbols;
    std::string line;
    line.reserve(256);

    char header[48];
    const int headerLength = std::snprintf(header, sizeof(header), "Call stack (%d frames):\n", count);
    writer(userData, header, static_cast<size_t>(headerLength));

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
