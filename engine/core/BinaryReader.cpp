// The bounds-checked binary cursor shared by every binary form.

#include "core/BinaryReader.h"

#include "core/Logging.h"

namespace qx
{
// Null data forces the size to 0, so every non-empty read fails the bounds check instead of
// touching the pointer.
BinaryReader::BinaryReader(const void* data, size_t size, const char* what)
    : m_data(static_cast<const uint8_t*>(data))
    , m_size(data ? size : 0)
    , m_what(what ? what : "binary data")
{
}

void BinaryReader::Fail(const char* reason)
{
    // Only the first failure is logged; what fails after it is usually just its consequence.
    if (m_failed)
        return;
    m_failed = true;
    LOG_ERROR("Corrupt %s: %s at byte %zu of %zu", m_what, reason, m_position, m_size);
}

bool BinaryReader::ReadChecked(void* out, size_t size)
{
    if (m_failed)
        return false;
    // Comparing with Left() avoids the overflow that m_position + size could have, and Left()
    // cannot wrap because m_position never exceeds m_size.
    if (size > Left())
    {
        Fail("read past the end");
        return false;
    }
    // An empty read may come with null pointers, which memcpy must not be given even for zero
    // bytes.
    if (size > 0)
        std::memcpy(out, m_data + m_position, size);
    m_position += size;
    return true;
}

bool BinaryReader::ReadBool(bool& out)
{
    uint8_t byte = 0;
    if (!Read(&byte, 1))
        return false;
    out = byte != 0;
    return true;
}

bool BinaryReader::ReadStringView(std::string_view& out)
{
    int32_t length = 0;
    if (!Read(length))
        return false;
    // Read as signed, so a stored length of 0x80000000 or more shows up as negative and is
    // refused.
    if (length < 0)
    {
        Fail("negative string length");
        return false;
    }
    if (static_cast<size_t>(length) > Left())
    {
        Fail("string longer than the data left");
        return false;
    }
    // The view points into the reader's bytes and is valid only while they live; ReadString copies
    // it out.
    out = std::string_view(reinterpret_cast<const char*>(m_data + m_position), static_cast<size_t>(length));
    m_position += static_cast<size_t>(length);
    return true;
}

bool BinaryReader::ReadString(std::string& out)
{
    std::string_view view;
    if (!ReadStringView(view))
        return false;
    out.assign(view);
    return true;
}

bool BinaryReader::Skip(size_t size)
{
    if (m_failed)
        return false;
    if (size > Left())
    {
        Fail("skip past the end");
        return false;
    }
    m_position += size;
    return true;
}

bool BinaryReader::Seek(size_t offset)
{
    if (m_failed)
        return false;
    // An offset equal to m_size is accepted: it is the end position, with nothing left to read.
    if (offset > m_size)
    {
        Fail("offset past the end");
        return false;
    }
    m_position = offset;
    return true;
}

bool BinaryReader::CheckCount(uint64_t count, size_t minElementSize)
{
    if (m_failed)
        return false;
    const uint64_t elementSize = minElementSize > 0 ? minElementSize : 1;
    // Dividing avoids an overflowing product: with 100 bytes left and 12-byte elements, 100 / 12 =
    // 8, so a count of 9 fails.
    if (count > Left() / elementSize)
    {
        Fail("element count larger than the data left");
        return false;
    }
    return true;
}

} // namespace qx
