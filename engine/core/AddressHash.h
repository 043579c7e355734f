#pragma once
// AddressHash: the hash of addresses (object pointers, field addresses) in the engine's maps
// and sets. The maps grow by powers of two and take a hash's low bits as the bucket, while
// heap addresses share their low bits (aligned to 8 or 16, spaced by the size of what was
// allocated); the address is mixed first, so that neighbouring objects land in buckets far apart.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qx
{
/// The 64-bit finaliser of MurmurHash3 over an address.
struct AddressHash
{
    static size_t Mix(uint64_t value)
    {
        value ^= value >> 33;
        value *= 0xff51afd7ed558ccdULL;
        value ^= value >> 33;
        return static_cast<size_t>(value);
    }
    size_t operator()(uintptr_t address) const { return Mix(address); }
    size_t operator()(const void* pointer) const { return Mix(reinterpret_cast<uintptr_t>(pointer)); }
    template <class T>
    size_t operator()(const std::shared_ptr<T>& pointer) const
    {
        return Mix(reinterpret_cast<uintptr_t>(static_cast<const void*>(pointer.get())));
    }
};

/// The hash of object addresses in maps that objects join as they are made: addresses within
/// one KiB keep their order in a run of sixteen buckets (one per 64 bytes) from a mixed start,
/// so that objects allocated one after another are registered in neighbouring buckets, which
/// memory delivers together, while the runs of different KiB are spread like AddressHash's.
struct NeighbourAddressHash
{
    static size_t Mix(uintptr_t address) { return AddressHash::Mix(address >> 10) + ((address >> 6) & 15); }
    size_t operator()(const void* pointer) const { return Mix(reinterpret_cast<uintptr_t>(pointer)); }
    template <class T>
    size_t operator()(const std::shared_ptr<T>& pointer) const
    {
        return Mix(reinterpret_cast<uintptr_t>(static_cast<const void*>(pointer.get())));
    }
};
} // namespace qx
