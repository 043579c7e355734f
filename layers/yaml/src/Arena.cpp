// The text arena of a YAML tree: blocks of bytes filled front to back. A block is never
// reallocated, so every view handed out stays valid until Clear() or Release(). The last
// block is the one being filled; strings too big for it get a block of their own, placed
// before it so it keeps its free space.
#include "Internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qx::yaml::detail
{
namespace
{
constexpr size_t kFirstBlockSize = 4096;
constexpr size_t kMaxBlockSize = size_t(1) << 20;
// A node keeps the length of its texts in 32 bits.
constexpr size_t kMaxTextSize = 0xFFFFFFFFu;
} // namespace

std::string_view TextArena::Copy(std::string_view text)
{
    if (text.empty())
        return {};
    const size_t size = text.size();
    if (size > kMaxTextSize)
    {
        ParseError error;
        error.message = "a text of 4 GiB or more does not fit a node; it is left empty";
        ReportError(error);
        return {};
    }
    if (!m_blocks.empty())
    {
        Block& current = m_blocks.back();
        if (current.size - current.used >= size)
        {
            char* out = current.data.get() + current.used;
            std::memcpy(out, text.data(), size);
            current.used += size;
            return {out, size};
        }
    }

    Block block;
    if (size > m_nextBlockSize / 2)
    {
        block.size = size;
        block.used = size;
        block.data.reset(new char[size]);
        std::memcpy(block.data.get(), text.data(), size);
        const char* out = block.data.get();
        const ptrdiff_t at = m_blocks.empty() ? 0 : ptrdiff_t(m_blocks.size() - 1);
        m_blocks.insert(m_blocks.begin() + at, std::move(block));
        return {out, size};
    }

    block.size = m_nextBlockSize;
    block.used = size;
    block.data.reset(new char[block.size]);
    m_nextBlockSize = std::min(m_nextBlockSize * 2, kMaxBlockSize);
    std::memcpy(block.data.get(), text.data(), size);
    const char* out = block.data.get();
    m_blocks.push_back(std::move(block));
    return {out, size};
}

void TextArena::Reserve(size_t bytes)
{
    if (!m_blocks.empty() && m_blocks.back().size - m_blocks.back().used >= bytes)
        return;
    Block block;
    block.size = std::max(bytes, kFirstBlockSize);
    block.data.reset(new char[block.size]);
    AdviseHugePages(block.data.get(), block.size);
    m_blocks.push_back(std::move(block));
}

void AdviseHugePages(void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (bytes < 2 * kHugePage)
        return;
    // The whole huge pages inside the range.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void TextArena::Clear()
{
    if (m_blocks.empty())
        return;
    size_t largest = 0;
    for (size_t i = 1; i < m_blocks.size(); ++i)
        if (m_blocks[i].size > m_blocks[largest].size)
            largest = i;
    Block keep = std::move(m_blocks[largest]);
    keep.used = 0;
    m_blocks.clear();
    m_blocks.push_back(std::move(keep));
    m_nextBlockSize = kFirstBlockSize;
}

void TextArena::Release()
{
    m_blocks.clear();
    m_nextBlockSize = kFirstBlockSize;
}
} // namespace qx::yaml::detail
