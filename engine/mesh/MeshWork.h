#pragma once
// Helpers the mesh import and load paths share to spread independent work over threads: a
// loop cut into slices, each on a thread of its own and all joined before the call returns,
// and the atomic minimum and maximum the slices report their findings through.

#include <algorithm>
#include <atomic>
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

/// Lowers target to value when value is smaller (slices report their findings this way).
template <class T>
void StoreMin(std::atomic<T>& target, T value)
{
    for (T seen = target.load(); value < seen && !target.compare_exchange_weak(seen, value);)
    {
    }
}

/// Raises target to value when value is larger.
template <class T>
void StoreMax(std::atomic<T>& target, T value)
{
    for (T seen = target.load(); seen < value && !target.compare_exchange_weak(seen, value);)
    {
    }
}
} // namespace mesh_work
