/*
 * Checks that the id and address hashes serve two opposite needs: consecutive keys should land
 * side by side in a hash table, while keys a large power of two apart must not crowd into a few
 * buckets. The first is tested on exact hash differences, the second by counting distinct starting
 * buckets.
 */
#include "core/AddressHash.h"
#include "core/TextHash.h"

#include <catch2/catch.hpp>

#include <tsl/robin_map.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// The share of keys that start at a bucket of their own in a power-of-two table twice their
// number: about 0.79 for well spread hashes, a few hundredths when keys pile up.
double ShareOfOwnHomes(const std::vector<size_t>& hashes)
{
    // Works as a bucket mask only when the number of hashes is a power of two: 8,192 hashes give
    // 16,383. The list must not be empty.
    const size_t mask = hashes.size() * 2 - 1;
    std::unordered_set<size_t> homes;
    for (const size_t hash : hashes)
        homes.insert(hash & mask);
    return static_cast<double>(homes.size()) / static_cast<double>(hashes.size());
}
} // namespace

TEST_CASE("Id and address hashes keep neighbours together and spread strided keys", "[core]")
{
    constexpr size_t kKeys = 8192;
    SECTION("numbered ids counted one after another take neighbouring buckets in runs of eight")
    {
        const qx::LocalIdHash hash;
        // A run starts at a multiple of eight: 16 to 23 are consecutive, and 24 begins a new run
        // elsewhere.
        CHECK(hash("17") == hash("16") + 1);
        CHECK(hash("23") == hash("16") + 7);
        CHECK(hash("24") != hash("23") + 1);
        // Anything but a plain number is hashed as text.
        for (const char* text : {"door", "12a", "-3", "1234567890123456789", ""})
            CHECK(hash(text) == qx::TextKeyHash()(text));
    }
    SECTION("ids with equal numbers stay apart in a map")
    {
        tsl::robin_map<std::string, int, qx::LocalIdHash, std::equal_to<>> map;
        // Three ids have the number 7 but different texts. The map compares the texts, so even
        // equal hashes must not merge them.
        const std::vector<std::string> ids = {"7", "07", "007", "8", "x7"};
        for (size_t i = 0; i < ids.size(); ++i)
            map[ids[i]] = static_cast<int>(i);
        REQUIRE(map.size() == ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            CHECK(map.at(ids[i]) == static_cast<int>(i));
    }
    SECTION("objects one after another in memory take neighbouring buckets")
    {
        // The base is a multiple of 1,024, so a run of sixteen 64-byte steps starts here: 960 is
        // step 15, and 1,024 opens the next run.
        const uintptr_t base = uintptr_t(0x7f3a12340000);
        CHECK(qx::NeighbourAddressHash::Mix(base + 64) == qx::NeighbourAddressHash::Mix(base) + 1);
        CHECK(qx::NeighbourAddressHash::Mix(base + 960) == qx::NeighbourAddressHash::Mix(base) + 15);
        CHECK(qx::NeighbourAddressHash::Mix(base + 1024) != qx::NeighbourAddressHash::Mix(base) + 16);
    }
    SECTION("strided keys do not pile up in a few buckets")
    {
        struct Case
        {
            const char* what;
            uint64_t stride;
            bool addresses;
        };
        // Used directly as hashes, keys 65,536 apart would all share one bucket, since the mask
        // keeps only the low 14 bits.
        const Case cases[] = {
            {"ids counted by one", 1, false},       {"ids counted by eight", 8, false},
            {"ids counted by 1,024", 1024, false},  {"ids counted by 65,536", 65536, false},
            {"objects 64 bytes apart", 64, true},   {"objects 4 KiB apart", 4096, true},
            {"objects 64 KiB apart", 65536, true},  {"objects 1 MiB apart", uint64_t(1) << 20, true},
        };
        for (const Case& c : cases)
        {
            std::vector<size_t> hashes;
            for (uint64_t i = 0; i < kKeys; ++i)
            {
                const uint64_t key = (c.addresses ? uint64_t(0x7f3a00000000) : 1) + i * c.stride;
                // Ids are hashed as decimal text, such as "1025" for the second key at stride
                // 1,024, and addresses as numbers.
                hashes.push_back(c.addresses ? qx::NeighbourAddressHash::Mix(static_cast<uintptr_t>(key))
                                             : qx::LocalIdHash()(std::to_string(key)));
            }
            INFO(c.what);
            CHECK(ShareOfOwnHomes(hashes) > 0.6);
        }
    }
}
