// The text arena of a YAML tree: blocks of bytes filled front to back. A block is never
// reallocated, so every view handed out stays valid until Clear() or Release(). The last
// block is the one being filled; strings too big for it get a block of their own, placed
// before it so it keeps its free space.
#include "qx/yaml/Yaml.h"

#include <algorithm>
#include <cstring>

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
    m_blocks.push_back(std::move(block));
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
