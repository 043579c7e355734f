#pragma once
// BinaryBuffer: an owned, growable block of bytes with a read position, the unit that binary
// serialization reads and writes and that compression turns into its compressed form.

#include <cstdint>
#include <vector>

struct BinaryBuffer
{
    std::vector<uint8_t> buffer;
    uint64_t currentReadOffset = 0;
};
