#pragma once
// ReserveMore: room for `more` further elements in a vector or a hash map, made only when the
// container would otherwise grow, and then at least doubling it. A plain reserve(size + more)
// made once per file reallocates a vector to the exact size every time, and rebuilds a
// tsl::robin_map's whole table on every call even when it has room, so a run of files would
// pay for everything registered before each one.

#include <algorithm>
#include <cstddef>

namespace qx
{
/// Makes room for more further elements of a std::vector (anything with size, capacity and
/// reserve); reallocates only when size() + more exceeds the capacity.
template <class Vector>
void ReserveMore(Vector& vector, size_t more)
{
    const size_t wanted = vector.size() + more;
    if (wanted > vector.capacity())
        vector.reserve(std::max(wanted, 2 * vector.capacity()));
}

/// Makes room for more further entries of a hash map with bucket_count, max_load_factor and
/// reserve (tsl::robin_map, std::unordered_map); rebuilds the table only when the entries
/// would not fit under its load factor.
template <class Map>
void ReserveMoreEntries(Map& map, size_t more)
{
    const size_t wanted = map.size() + more;
    const double fits = static_cast<double>(map.bucket_count()) * static_cast<double>(map.max_load_factor());
    if (static_cast<double>(wanted) > fits)
        map.reserve(std::max(wanted, 2 * map.size()));
}
} // namespace qx
