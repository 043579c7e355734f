// The allocation counter of the tests: a replacement of the plain operator new that counts on
// the calling thread while a scope is open.

#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local uint64_t t_allocations = 0;
thread_local int t_scopes = 0;
} // namespace

#if !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t size)
{
    if (t_scopes > 0)
        ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace qxtest
{
bool AllocationsCounted()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}

AllocationScope::AllocationScope()
{
    ++t_scopes;
    start = t_allocations;
}

AllocationScope::~AllocationScope()
{
    --t_scopes;
}

uint64_t AllocationScope::Count() const
{
    return t_allocations - start;
}
} // namespace qxtest
