#pragma once
// BinaryReader: the one bounds-checked cursor through which every binary form of the engine
// is read (the binary object form, the mesh form and the physics data it carries). Every
// length, count, offset and table position is checked against the bytes left before it is
// used; the first short or damaged read logs one line, and from then on the reader stays
// failed, so a caller may read a whole block and test Failed() once at its end.
//
//     qx::BinaryReader reader(bytes.data(), bytes.size(), "mesh");
//     uint32_t count = 0;
//     reader.Read(count);
//     if (!reader.CheckCount(count, sizeof(Vertex))) return false;
//
// All data is little-endian with fixed widths; the reader copies raw bytes, which is the
// native order of the only platform the engine builds for.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "the binary forms are little-endian");

namespace qx
{
class BinaryReader
{
public:
    BinaryReader() = default;
    /// A reader over size bytes at data, positioned at their start; what names the form in
    /// the failure line ("binary object form", "mesh").
    BinaryReader(const void* data, size_t size, const char* what = "binary data");

    /// Copies the next size bytes to out and advances; false (failed) when fewer are left.
    bool Read(void* out, size_t size)
    {
        // Values are read a few bytes at a time: the common case stays inline.
        if (m_failed || size > m_size - m_position || size == 0)
            return ReadChecked(out, size);
        std::memcpy(out, m_data + m_position, size);
        m_position += size;
        return true;
    }
    /// Reads one value of a trivially copyable type as its raw bytes.
    template <class T>
    bool Read(T& out)
    {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool>, "read bools with ReadBool");
        return Read(&out, sizeof(T));
    }
    /// Reads one byte as a bool (any non-zero byte is true).
    bool ReadBool(bool& out);
    /// Reads a u32 length and that many bytes into out.
    bool ReadString(std::string& out);
    /// Reads a u32 length and gives a view of that many bytes inside the data (no copy).
    bool ReadStringView(std::string_view& out);
    /// Skips the next size bytes; false (failed) when fewer are left.
    bool Skip(size_t size);
    /// Moves to the absolute offset; false (failed) when it lies past the end.
    bool Seek(size_t offset);
    /// True when count elements of at least minElementSize bytes each (1 when 0 is given)
    /// can still be read; otherwise the reader fails.
    bool CheckCount(uint64_t count, size_t minElementSize);

    /// Marks the reader failed and logs the reason once, with the position and size.
    void Fail(const char* reason);

    /// The reader met short or damaged input.
    bool Failed() const { return m_failed; }
    /// Offset of the next byte to read.
    size_t Position() const { return m_position; }
    /// Bytes the reader views.
    size_t Size() const { return m_size; }
    /// Bytes between the position and the end.
    size_t Left() const { return m_size - m_position; }
    /// The viewed bytes.
    const uint8_t* Data() const { return m_data; }

    /// Views size bytes at data, keeping the position when it still lies inside them (else
    /// the end); the failure state stays.
    void Rebind(const void* data, size_t size)
    {
        m_data = static_cast<const uint8_t*>(data);
        m_size = data ? size : 0;
        if (m_position > m_size)
            m_position = m_size;
    }

private:
    /// Read for a failed reader, a short input or an empty read.
    bool ReadChecked(void* out, size_t size);

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    const char* m_what = "binary data";
    bool m_failed = false;
};
} // namespace qx
