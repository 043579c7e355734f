#pragma once
// RawBinaryBuffer: the byte block behind the binary serializer. Either an owned block that
// grows by doubling as values are appended (writing a document, a deep copy; a large block
// given up is kept for the next large buffer of the thread, see ReleaseSpareBlock), or a
// read-only view of foreign bytes (a file read by the asset database). Reads go through the
// shared bounds-checked reader (BinaryReader.h), so a short or damaged block fails the read
// with one log line instead of reading past its end.

#include "core/BinaryReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

class RawBinaryBuffer
{
public:
    /// An owned block of 1024 bytes; reads and writes start at its beginning.
    RawBinaryBuffer();
    /// A view of size bytes at data: reads start at data, nothing can be written or freed.
    RawBinaryBuffer(const void* data, size_t size);
    ~RawBinaryBuffer();
    RawBinaryBuffer(const RawBinaryBuffer&) = delete;
    RawBinaryBuffer& operator=(const RawBinaryBuffer&) = delete;
    RawBinaryBuffer(RawBinaryBuffer&& other) noexcept;
    RawBinaryBuffer& operator=(RawBinaryBuffer&& other) noexcept;

    /// Appends size bytes, growing the block first when needed; false for a view.
    bool Write(const void* data, size_t size)
    {
        // Values are written a few bytes at a time: the common case stays inline.
        if (!writeBegin || capacityLeft < size || size == 0)
            return WriteGrowing(data, size);
        std::memcpy(writeBegin, data, size);
        writeBegin += size;
        capacityLeft -= size;
        reader.Rebind(begin, static_cast<size_t>(writeBegin - begin));
        return true;
    }
    /// Appends the raw bytes of one value.
    template <class T>
    bool Write(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "only raw values are written as bytes");
        return Write(&value, sizeof(T));
    }
    /// Appends a u32 length, then the bytes.
    bool Write(const std::string& text) { return Write(std::string_view(text)); }
    /// Appends a u32 length, then the bytes.
    bool Write(const std::string_view& text)
    {
        // Ids, type names and short texts: the common case stays inline.
        const size_t size = text.size();
        if (!writeBegin || size > kMaxTextSize || capacityLeft < sizeof(uint32_t) + size)
            return WriteTextGrowing(text);
        const auto length = static_cast<uint32_t>(size);
        std::memcpy(writeBegin, &length, sizeof(length));
        if (size != 0)
            std::memcpy(writeBegin + sizeof(length), text.data(), size);
        writeBegin += sizeof(length) + size;
        capacityLeft -= sizeof(length) + size;
        reader.Rebind(begin, static_cast<size_t>(writeBegin - begin));
        return true;
    }
    /// Overwrites size bytes at offset of the bytes already written (a length or offset
    /// written ahead of what it describes); false when they are not all written yet.
    bool Patch(size_t offset, const void* data, size_t size);

    /// Copies the next size bytes out and advances; false on short input.
    bool Read(void* data, size_t size) { return reader.Read(data, size); }
    /// Reads one raw value.
    template <class T>
    bool Read(T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
            return reader.ReadBool(value);
        else
            return reader.Read(value);
    }
    /// Reads an i32 length, then that many bytes.
    bool Read(std::string& text) { return reader.ReadString(text); }
    /// Reads an i32 length and views that many bytes inside the block (valid while it lives).
    bool Read(std::string_view& text) { return reader.ReadStringView(text); }
    /// Skips the next size bytes; false on short input.
    bool SkipRead(size_t size) { return reader.Skip(size); }

    /// Bytes held: those written, or the viewed ones.
    size_t TotalSize() const;
    /// Bytes between the read position and the end of the held bytes.
    size_t GetSizeToReadLeft() const { return reader.Left(); }
    /// Offset of the next byte to read.
    size_t GetReadOffset() const { return reader.Position(); }
    /// True when the block is owned (and written to).
    bool IsOwned() const { return writeBegin != nullptr; }
    /// Forgets the bytes written, keeping an owned block for new ones; the reader starts over
    /// at the beginning, without a failure. False (and nothing changed) for a view.
    bool Rewind();

    /// Frees the block this thread keeps for reuse. An owned block of 64 KiB to 64 MiB that is
    /// given up is kept (the largest one only) and taken by the next buffer of the thread that
    /// grows to 64 KiB or more and fits in it, so that a large deep copy made again and again
    /// reuses one block; engine termination frees it.
    static void ReleaseSpareBlock();

    /// Start of the block.
    uint8_t* begin = nullptr;
    /// Where the next write goes; null for a view.
    uint8_t* writeBegin = nullptr;
    /// Bytes still free after writeBegin.
    uint64_t capacityLeft = 0;
    /// Size of the block (of the viewed bytes for a view).
    uint64_t totalCapacity = 0;
    /// The read side: position, bounds and failure state over the held bytes.
    qx::BinaryReader reader;

private:
    bool Grow(size_t needed);
    /// Write for a view, an empty write, or one that does not fit the block.
    bool WriteGrowing(const void* data, size_t size);
    /// The longest text the binary form holds (its length is read back as signed).
    static constexpr size_t kMaxTextSize = 0x7fffffff;
    /// Write of a text for a view, a text that does not fit the block, or one too long.
    bool WriteTextGrowing(const std::string_view& text);
    void Release();
};
