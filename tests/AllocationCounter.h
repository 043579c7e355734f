#pragma once
// Counts the heap allocations (operator new) the current thread makes while a scope is open,
// for tests of paths that must not allocate once warmed up. Builds with AddressSanitizer keep
// its own allocator and count nothing (Counting() is false there).

#include <cstdint>

namespace qxtest
{
/// True when this build counts allocations.
bool AllocationsCounted();

class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
    /// Allocations of this thread since the scope opened.
    uint64_t Count() const;

private:
    uint64_t start = 0;
};
} // namespace qxtest
