#pragma once
// BinarySerializer: the cursor through which every reflected type appends and reads its
// binary form. Where the YAML form is for people and version control, the binary object
// form stores a graph of objects compactly and reads it back without parsing text: binary
// asset files, the converted data of importers, and the deep copies of Object::Instantiate.
//
// The form of a document (all little-endian, fixed widths, no magic, no padding):
//
//     u32 tablesOffset | records... | u32 N, N x (u32 recordOffset, u32 idLength, id)
//                                  | u32 R, R x (u32 textLength, referenceText)
//
// A record is the type name (u32 length, bytes) followed by the object's body, its type's
// binary Serialize (a reflected class: its fields in field-list order). A pointer inside a
// body is a u64 index into the reference table: 0 for null, k for the k-th text, which is
// "$" + id for an object written in the same document, the asset address of an object the
// asset database knows ("path$id"), or empty.
//
//     BinarySerializerContext context;
//     BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &root, context);
//     std::shared_ptr<Object> copy = BinarySerializer::ReadMainObject(context);
//
// Reading is bounds-checked throughout (BinaryReader.h): a truncated or damaged document fails
// the read with one log line instead of reading past its end.

#include "serialization/BinarySerializerContext.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class Object;
class ReflectedTypeBase;

/// One object read from a binary document, with the id it has there.
struct BinaryDocumentObject
{
    std::string_view id;
    std::shared_ptr<Object> object;
};

/// One entry of a document's id table: where the object's record starts, and its id (interned).
struct BinaryLocalId
{
    uint32_t offset = 0;
    std::string_view id;
};

/// A cursor on a binary context. Copied freely; owns nothing.
class BinarySerializer
{
public:
    BinarySerializer() = default;
    /// A cursor on context; isOwning marks the value at hand as an owning reference.
    explicit BinarySerializer(BinarySerializerContext* inContext, bool isOwning = false)
        : context(inContext)
        , isOwningField(isOwning)
    {
    }

    /// Appends size raw bytes.
    bool Write(const void* data, size_t size) const;
    /// Appends the raw bytes of one value.
    template <class T>
    bool Write(const T& value) const
    {
        static_assert(std::is_trivially_copyable_v<T>, "only raw values are written as bytes");
        return Write(&value, sizeof(T));
    }
    /// Appends a u32 length and the text's bytes.
    bool WriteString(std::string_view text) const;

    /// Reads size raw bytes; false (the read failed, logged once) on short input.
    bool Read(void* data, size_t size) const;
    /// Reads one raw value (bools as one byte, any non-zero byte true).
    template <class T>
    bool Read(T& value) const
    {
        if (!context)
            return false;
        return context->buffer.Read(value);
    }
    /// Reads a u32 length and that many bytes.
    bool ReadString(std::string& text) const;
    /// Reads a u32 length and views that many bytes inside the buffer.
    bool ReadStringView(std::string_view& text) const;
    /// The shared reader of the context's buffer (for forms that read blocks of their own).
    qx::BinaryReader* GetReader() const { return context ? &context->buffer.reader : nullptr; }
    /// True once a read met short or damaged input.
    bool Failed() const { return !context || context->buffer.reader.Failed(); }

    /// Writes value through type into the context: the whole document when type is a
    /// shared pointer to an object (the object, everything it owns and the tables), else the
    /// value's binary form alone.
    static void SerializeToContext(const ReflectedTypeBase* type, const void* value, BinarySerializerContext& context);
    /// Reads the context's buffer as a document and stores its main object into value: a copy
    /// of it when type accepts the object's type, the pointer when type is a shared pointer
    /// whose class accepts it. False (value unchanged) otherwise.
    static bool DeserializeFromContext(const ReflectedTypeBase* type, void* value, BinarySerializerContext& context);

    /// Reads the context's buffer as a document, resolves its references and runs the
    /// after-load callbacks; the objects in record order. False, with one log line, when the
    /// data is short or damaged (no objects then); an unknown type name stops the read and
    /// keeps the objects before it. Read for the asset database (through a loading handle),
    /// the ids and the reference table are interned texts; read without one (a copy), they
    /// are views into the context's buffer, valid while the context lives and its buffer is
    /// not written to.
    static bool ReadDocument(BinarySerializerContext& context, std::vector<BinaryDocumentObject>& outObjects);
    /// Replaces outIds by the id table that starts at tablesOffset, in document order. False,
    /// with the reader's one failure line, when the table reaches past the data or a record
    /// offset lies outside the records (before tablesOffset, after the leading u32). The ids
    /// are interned texts, or views into the reader's bytes when internIds is false.
    static bool ReadLocalIdTable(qx::BinaryReader& reader, uint32_t tablesOffset, std::vector<BinaryLocalId>& outIds,
                                 bool internIds = true);
    /// ReadDocument and the first object read (the copy of the root), or null.
    static std::shared_ptr<Object> ReadMainObject(BinarySerializerContext& context);

    /// Appends the u64 pointer index of object (0 for null), numbering new objects in order.
    void SerializePointer(const std::shared_ptr<Object>& pointer) const;
    /// Reads a u64 pointer index and queues the pointer to be set to the object it names once
    /// all objects of the read exist; 0 sets null, an index without a text keeps the value.
    bool DeserializePointer(std::shared_ptr<Object>& pointer) const;
    /// The same for a pointer to objects of elementType: an object of another type sets null.
    bool DeserializePointer(std::shared_ptr<Object>& pointer, const ReflectedTypeBase* elementType) const;

    /// Drops the targets of pointers queued by this read that lie in [from, from + size), for
    /// storage that is about to be freed.
    void IgnoreRequestedPointers(void* from, size_t size) const;
    /// Retargets pointers queued by this read that lie in [from, from + size) to the same
    /// offset from to, for storage that moved.
    void MoveRequestedPointers(void* from, size_t size, void* to) const;

    BinarySerializerContext* context = nullptr;
    /// The value at hand is an owning reference (set per field by the field walk).
    bool isOwningField = false;
};

/// Forwarders for reflection templates that see only a declaration of BinarySerializer.
void SerializePointer(BinarySerializer& serializer, const std::shared_ptr<Object>& pointer);
bool DeserializePointer(const BinarySerializer& serializer, std::shared_ptr<Object>& pointer);
