#pragma once
// Interned texts. StringsStorage keeps one zero-terminated copy of every distinct text
// and hands out pointers and views to it, so equal texts share one address and holders
// never free them. The set exists from program start; copies stay valid until the process
// ends, or until engine termination when "persistentStringsStorage" is false.
// Not thread-safe: intern on the main thread only.

#include <cstddef>
#include <string>
#include <string_view>

class StringsStorage
{
public:
    /// The interned copy of a zero-terminated text; null for null, a static "" for "".
    static const char* Get(const char* text);
    /// The interned copy of the string's zero-terminated contents.
    static const char* Get(const std::string& text);
    /// The interned copy of a view (only up to an embedded zero byte); an empty view is
    /// returned unchanged.
    static std::string_view GetView(std::string_view text);

    /// Frees every interned copy and starts again with an empty set of the initial capacity.
    /// Every pointer handed out before is invalid afterwards. Called at engine termination
    /// when "persistentStringsStorage" is false.
    static void ReleaseAll();

    /// Number of interned texts and slots of the set (for tests and the debug UI).
    static size_t GetCount();
    static size_t GetCapacity();
};
