#pragma once
// Helpers the mesh import and load paths share to spread independent work over threads: a
// loop cut into slices, each on a thread of its own and all joined before the call returns,
// and faulting in the pages of a fresh array before its first use (a fresh array of
// megabytes otherwise costs more in page faults, one per 4 KB, than the work done on it).

#include <algorithm>
#include <cstddef>
#include <thread>

namespace mesh_work
{
/// Threads a large loop is cut into (the calling thread runs one slice).
constexpr size_t kSlices = 4;

/// Calls work(begin, end) over [0, count): in kSlices slices side by side when count is at
/// least minCount, else once on this thread. Slices must not depend on each other.
template <class Work>
void ForSlices(size_t count, size_t minCount, Work&& work)
{
    if (count < minCount || count < kSlices)
    {
        work(size_t(0), count);
        return;
    }
    const size_t slice = (count + kSlices - 1) / kSlices;
    std::thread others[kSlices - 1];
    for (size_t k = 1; k < kSlices; ++k)
        others[k - 1] = std::thread([&work, k, slice, count] { work(k * slice, std::min(count, (k + 1) * slice)); });
    work(size_t(0), slice);
    for (std::thread& other : others)
        other.join();
}

/// Faults in the whole pages of [at, at + size) with one system call per slice, the slices
/// side by side for a large range. Only advice: where the kernel lacks it, the pages fault
/// in one by one on first use as before.
void Prefault(void* at, size_t size);
} // namespace mesh_work
