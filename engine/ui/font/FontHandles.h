#pragma once
// The small handles of the font library and the pool they come from. A TrueType file, a font
// made from it and a text buffer are each named by a 16-bit index into a fixed table of 64
// slots; 0xFFFF is the invalid handle, and every call that gets one does nothing.

#include <cstdint>

/// A TrueType file kept by the font manager.
struct TrueTypeHandle
{
    uint16_t idx = 0xFFFF;
};

/// A font of one pixel size, made from a TrueType file or scaled from another font.
struct FontHandle
{
    uint16_t idx = 0xFFFF;
};

/// A text buffer of the text buffer manager.
struct TextBufferHandle
{
    uint16_t idx = 0xFFFF;
};

inline bool isValid(TrueTypeHandle handle) { return handle.idx != 0xFFFF; }
inline bool isValid(FontHandle handle) { return handle.idx != 0xFFFF; }
inline bool isValid(TextBufferHandle handle) { return handle.idx != 0xFFFF; }

/// A pool of kCount handle indices. alloc hands out the lowest free index (0 first, a
/// released index again before any higher one) and 0xFFFF once all are taken.
template <uint16_t kCount>
class FontHandlePool
{
public:
    /// The lowest free index, now taken; 0xFFFF when none is free.
    uint16_t alloc()
    {
        for (uint16_t i = 0; i < kCount; ++i)
        {
            if (!m_used[i])
            {
                m_used[i] = true;
                ++m_numUsed;
                return i;
            }
        }
        return 0xFFFF;
    }
    /// Gives a taken index back; anything else is ignored.
    void free(uint16_t idx)
    {
        if (isValid(idx))
        {
            m_used[idx] = false;
            --m_numUsed;
        }
    }
    /// True when idx is a taken index of this pool.
    bool isValid(uint16_t idx) const { return idx < kCount && m_used[idx]; }
    /// Number of taken indices.
    uint16_t getNumHandles() const { return m_numUsed; }
    /// The capacity.
    static constexpr uint16_t getMaxHandles() { return kCount; }

private:
    bool m_used[kCount] = {};
    uint16_t m_numUsed = 0;
};
