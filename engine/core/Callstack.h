#pragma once
// Call stacks: the return addresses of the calling thread, resolved to function, source file
// and line from the debug information of the executable and its shared libraries. The log's
// call-stack dumps (LogCurrentCallstack) and the crash report are written with these. libdw,
// which reads the debug information, is opened when the first call stack is written.

#include <cstddef>
#include <string>

/// Most frames one capture keeps.
constexpr int kMaxCallstackFrames = 256;

/// Receives one line of a formatted call stack (size bytes, not NUL-terminated).
using CallstackWriter = void (*)(void* userData, const char* text, size_t size);

/// Stores up to maxFrames (at most kMaxCallstackFrames) return addresses of the calling
/// thread in outFrames, innermost first, leaving out this function's own frame and the skip
/// frames above it. Returns the number stored.
int CaptureCallstack(int skip, void** outFrames, int maxFrames);

/// Resolves the frames and hands the text to writer line by line, in order: a header line,
/// then one line "  #index 0xaddress Function (file:line)" per frame. When libdw cannot be
/// opened, a line after the header says why and every frame reads "  #index 0xaddress ??".
void WriteCallstack(void* const* frames, int count, CallstackWriter writer, void* userData);

/// The text of WriteCallstack as one string.
std::string FormatCallstack(void* const* frames, int count);
