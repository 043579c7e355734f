#pragma once
// TextBlocks: storage for many small texts copied one after another into large blocks that
// never move, so a stored text stays where it is until Clear and costs a copy instead of an
// allocation of its own. A text larger than a quarter block gets a block of its own, placed
// before the block being filled, which stays the last.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace qx
{
class TextBlocks
{
public:
    explicit TextBlocks(size_t blockSize)
        : m_blockSize(blockSize)
    {
    }

    /// Room for size bytes that stays valid until Clear or Rewind.
    char* Allocate(size_t size)
    {
        if (size > m_blockSize / 4)
        {
            std::unique_ptr<char[]> own(new char[size]);
            char* const room = own.get();
            m_blocks.insert(m_blocks.empty() ? m_blocks.end() : m_blocks.end() - 1, std::move(own));
            if (m_blocks.size() == 1)
                m_used = m_blockSize; // no block being filled yet
            return room;
        }
        if (m_blocks.empty() || m_blockSize - m_used < size)
        {
            m_blocks.push_back(std::unique_ptr<char[]>(new char[m_blockSize]));
            m_used = 0;
        }
        char* const room = m_blocks.back().get() + m_used;
        m_used += size;
        return room;
    }

    /// A copy of text; with zeroTerminated a zero byte follows it.
    std::string_view Store(std::string_view text, bool zeroTerminated = false)
    {
        if (text.empty() && !zeroTerminated)
            return {};
        char* const copy = Allocate(text.size() + (zeroTerminated ? 1 : 0));
        if (!text.empty())
            std::memcpy(copy, text.data(), text.size());
        if (zeroTerminated)
            copy[text.size()] = 0;
        return {copy, text.size()};
    }

    /// Gives back every block; earlier texts are gone.
    void Clear()
    {
        m_blocks.clear();
        m_used = 0;
    }

    /// Forgets every text. A lone block being filled is kept, and new texts fill it from its
    /// start; every other block is given back.
    void Rewind()
    {
        // A lone block that is full may be the own block of one long text, which is smaller.
        if (m_blocks.size() != 1 || m_used >= m_blockSize)
            m_blocks.clear();
        m_used = 0;
    }

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockSize = 0;
    size_t m_used = 0;
};
} // namespace qx
