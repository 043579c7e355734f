#pragma once
// Prefetch hints: memory about to be read is asked for ahead, so that the processor fetches it
// while other work runs. A hint never faults and changes nothing, which is why a call whose
// only effect is a prefetch counts as free of side effects: the compiler may drop it as unused
// before inlining it. The empty volatile statement keeps every hint in place.

#include <cstddef>

namespace qx
{
/// Asks for the cache line holding address.
inline void Prefetch(const void* address)
{
    __builtin_prefetch(address);
    asm volatile("");
}

/// Asks for the cache line holding address, about to be written.
inline void PrefetchForWrite(const void* address)
{
    __builtin_prefetch(address, 1);
    asm volatile("");
}

/// Asks for the first lines cache lines from address (the leading fields of an object); nothing
/// for null.
inline void PrefetchLines(const void* address, size_t lines)
{
    if (!address)
        return;
    const char* const start = static_cast<const char*>(address);
    for (size_t line = 0; line < lines; ++line)
        __builtin_prefetch(start + 64 * line);
    asm volatile("");
}
} // namespace qx
