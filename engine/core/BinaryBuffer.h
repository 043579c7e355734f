#pragma once
// BinaryBuffer: an owned, growable block of bytes with a read position, the simple byte
// container that compression and texture conversion pass around. Writes append; reads go
// through the shared bounds-checked reader (BinaryReader.h) starting at currentReadOffset.

#include "core/BinaryReader.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct BinaryBuffer
{
    std::vector<uint8_t> buffer;
    uint64_t currentReadOffset = 0;

    /// Appends size bytes; when the capacity is short, first reserves one and a half times
    /// the new size.
    void Write(const void* data, size_t size)
    {
        if (size == 0)
            return;
        const size_t newSize = buffer.size() + size;
        if (newSize > buffer.capacity())
            buffer.reserve(newSize + newSize / 2);
        const auto* bytes = static_cast<const uint8_t*>(data);
        buffer.insert(buffer.end(), bytes, bytes + size);
    }
    /// Appends a u32 length, then the bytes (texts longer than 2 GiB are cut to that).
    void WriteString(std::string_view text)
    {
        const size_t size = text.size() < static_cast<size_t>(std::numeric_limits<int32_t>::max())
                                ? text.size()
                                : static_cast<size_t>(std::numeric_limits<int32_t>::max());
        const auto length = static_cast<uint32_t>(size);
        Write(&length, sizeof(length));
        Write(text.data(), size);
    }

    /// A bounds-checked reader over the bytes, at currentReadOffset; store its Position()
    /// back into currentReadOffset to keep what was read.
    qx::BinaryReader GetReader(const char* what = "binary data") const
    {
        qx::BinaryReader reader(buffer.data(), buffer.size(), what);
        reader.Seek(currentReadOffset <= buffer.size() ? static_cast<size_t>(currentReadOffset) : buffer.size());
        return reader;
    }
    /// Bytes between the read position and the end.
    size_t GetSizeToReadLeft() const
    {
        return currentReadOffset < buffer.size() ? buffer.size() - static_cast<size_t>(currentReadOffset) : 0;
    }

    /// The bytes.
    const uint8_t* GetData() const { return buffer.data(); }
    /// The bytes.
    uint8_t* GetData() { return buffer.data(); }
    /// Number of bytes.
    size_t GetSize() const { return buffer.size(); }
    /// Hands the bytes to the caller; the buffer is left empty with its read position at 0.
    std::vector<uint8_t> ReleaseData()
    {
        currentReadOffset = 0;
        return std::exchange(buffer, {});
    }
};
