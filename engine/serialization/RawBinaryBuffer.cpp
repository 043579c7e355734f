// The owned or viewed byte block of the binary serializer.

#include "serialization/RawBinaryBuffer.h"

#include "core/Logging.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
constexpr size_t kInitialCapacity = 1024;

/// The largest owned block given up lately on this thread is kept for the next buffer that
/// grows to kMinSpareCapacity or more: a deep copy of a scene writes and frees a block of the
/// same size every time, and taking the kept one spares it the chain of doublings and the
/// first touch of fresh pages. Smaller blocks are cheap to make and are not kept, and blocks
/// above kMaxSpareCapacity are given back to the system rather than held for good.
constexpr size_t kMinSpareCapacity = size_t(64) << 10;
constexpr size_t kMaxSpareCapacity = size_t(64) << 20;

class SpareBlock
{
public:
    ~SpareBlock()
    {
        // Buffers that outlive the thread's own objects free their blocks directly.
        Release();
        m_closed = true;
    }

    /// Keeps block when it is larger than the one kept (which is freed), else frees it.
    void GiveBack(uint8_t* block, size_t capacity)
    {
        if (m_closed || capacity < kMinSpareCapacity || capacity > kMaxSpareCapacity || capacity <= m_capacity)
        {
            std::free(block);
            return;
        }
        std::free(m_block);
        m_block = block;
        m_capacity = capacity;
    }

    /// The kept block when it holds at least capacity bytes (the caller owns it then); else null.
    uint8_t* Take(size_t capacity, size_t& outCapacity)
    {
        if (!m_block || m_capacity < capacity)
            return nullptr;
        outCapacity = m_capacity;
        m_capacity = 0;
        return std::exchange(m_block, nullptr);
    }

    /// Frees the kept block.
    void Release()
    {
        std::free(std::exchange(m_block, nullptr));
        m_capacity = 0;
    }

private:
    uint8_t* m_block = nullptr;
    size_t m_capacity = 0;
    bool m_closed = false;
};

thread_local SpareBlock t_spareBlock;
} // namespace

RawBinaryBuffer::RawBinaryBuffer()
    : reader(nullptr, 0, "binary object form")
{
    begin = static_cast<uint8_t*>(std::malloc(kInitialCapacity));
    if (!begin)
    {
        LOG_ERROR("RawBinaryBuffer: out of memory");
        return;
    }
    writeBegin = begin;
    capacityLeft = kInitialCapacity;
    totalCapacity = kInitialCapacity;
    reader.Rebind(begin, 0);
}

RawBinaryBuffer::RawBinaryBuffer(const void* data, size_t size)
    : begin(static_cast<uint8_t*>(const_cast<void*>(data)))
    , totalCapacity(data ? size : 0)
    , reader(data, size, "binary object form")
{
}

RawBinaryBuffer::~RawBinaryBuffer()
{
    Release();
}

RawBinaryBuffer::RawBinaryBuffer(RawBinaryBuffer&& other) noexcept
{
    *this = std::move(other);
}

RawBinaryBuffer& RawBinaryBuffer::operator=(RawBinaryBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    begin = std::exchange(other.begin, nullptr);
    writeBegin = std::exchange(other.writeBegin, nullptr);
    capacityLeft = std::exchange(other.capacityLeft, 0);
    totalCapacity = std::exchange(other.totalCapacity, 0);
    reader = std::exchange(other.reader, qx::BinaryReader());
    return *this;
}

void RawBinaryBuffer::Release()
{
    if (writeBegin)
        t_spareBlock.GiveBack(begin, static_cast<size_t>(totalCapacity));
    begin = nullptr;
    writeBegin = nullptr;
    capacityLeft = 0;
    totalCapacity = 0;
}

bool RawBinaryBuffer::Rewind()
{
    if (!writeBegin)
        return false;
    writeBegin = begin;
    capacityLeft = totalCapacity;
    reader = qx::BinaryReader(begin, 0, "binary object form");
    return true;
}

void RawBinaryBuffer::ReleaseSpareBlock()
{
    t_spareBlock.Release();
}

size_t RawBinaryBuffer::TotalSize() const
{
    if (writeBegin)
        return static_cast<size_t>(writeBegin - begin);
    return static_cast<size_t>(totalCapacity);
}

bool RawBinaryBuffer::Grow(size_t needed)
{
    uint64_t capacity = totalCapacity > 0 ? totalCapacity : kInitialCapacity;
    const uint64_t written = TotalSize();
    while (capacity - written < needed)
    {
        if (capacity > std::numeric_limits<uint64_t>::max() / 2)
            return false;
        capacity *= 2;
    }
    size_t spareCapacity = 0;
    uint8_t* block = capacity >= kMinSpareCapacity ? t_spareBlock.Take(static_cast<size_t>(capacity), spareCapacity)
                                                   : nullptr;
    if (block)
    {
        if (written > 0)
            std::memcpy(block, begin, static_cast<size_t>(written));
        std::free(begin);
        capacity = spareCapacity;
    }
    else
    {
        block = static_cast<uint8_t*>(std::realloc(begin, capacity));
        if (!block)
            return false;
    }
    begin = block;
    writeBegin = block + written;
    capacityLeft = capacity - written;
    totalCapacity = capacity;
    return true;
}

bool RawBinaryBuffer::WriteGrowing(const void* data, size_t size)
{
    if (!writeBegin)
    {
        LOG_ERROR("RawBinaryBuffer: cannot write into a view of foreign bytes");
        return false;
    }
    if (capacityLeft < size && !Grow(size))
    {
        LOG_ERROR("RawBinaryBuffer: out of memory growing to %zu bytes", TotalSize() + size);
        return false;
    }
    if (size > 0)
        std::memcpy(writeBegin, data, size);
    writeBegin += size;
    capacityLeft -= size;
    reader.Rebind(begin, TotalSize());
    return true;
}

bool RawBinaryBuffer::WriteTextGrowing(const std::string_view& text)
{
    if (text.size() > kMaxTextSize)
    {
        LOG_ERROR("RawBinaryBuffer: a text of %zu bytes is too long for the binary form", text.size());
        return false;
    }
    const auto length = static_cast<uint32_t>(text.size());
    if (!Write(length))
        return false;
    return text.empty() || Write(text.data(), text.size());
}

bool RawBinaryBuffer::Patch(size_t offset, const void* data, size_t size)
{
    if (!writeBegin || offset > TotalSize() || size > TotalSize() - offset)
    {
        LOG_ERROR("RawBinaryBuffer: patch of %zu bytes at %zu lies outside the written bytes", size, offset);
        return false;
    }
    std::memcpy(begin + offset, data, size);
    return true;
}
