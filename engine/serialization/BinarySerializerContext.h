#pragma once
// BinarySerializerContext: the document behind a set of BinarySerializer cursors. It holds
// the bytes being written or read (RawBinaryBuffer) and the bookkeeping of the binary object
// form: the queue of objects to write as records, the pointer numbering of the writer, the
// reference table of the reader and how objects outside the document are named.
//
// A context serves one write (flushed once) or one read. For a read by the asset database
// the database points the buffer at the file's bytes and sets databaseHandle: pointers are
// then queued with the database, which sets them once every object of the load exists.
// Without a handle the context keeps the pointer requests itself and ReadDocument
// (BinarySerializer.h) resolves them when all records are read: references into the
// document to its own objects, others through the asset database when one is set.

#include "core/AddressHash.h"
#include "core/DenseHashSet.h"
#include "core/TextBlocks.h"
#include "serialization/ObjectDatabase.h"
#include "serialization/RawBinaryBuffer.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Object;
class ReflectedTypeBase;
class SerializationInfoStorage;
struct BinaryDocumentObject;
struct BinaryLocalId;

class BinarySerializerContext
{
public:
    /// The asset name of a document read without an asset file path.
    static constexpr std::string_view temporaryAssetPath = "***temp_asset***.bin";

    /// An owned buffer of 1024 bytes, empty lists, pointer index 1, no database.
    BinarySerializerContext();
    ~BinarySerializerContext();
    BinarySerializerContext(const BinarySerializerContext&) = delete;
    BinarySerializerContext& operator=(const BinarySerializerContext&) = delete;

    /// Writes the document of the queued objects into the buffer: every object queued, and
    /// every object they own, becomes a record; then the id and reference tables.
    void FlushRequiestedToSerialize();
    /// Fixes the reference text of an object that has no address (an interned copy of id).
    void AddMockObjectId(std::shared_ptr<Object> object, std::string_view id);
    /// Makes the context as a new one for the next write or read, keeping the storage of its
    /// block, lists and table, so that a copy made again and again allocates nothing for them.
    /// It keeps no object, database or text of its last use. False, the context left as it was,
    /// when it is not worth keeping: its buffer is a view, or a block of more than 64 KiB.
    bool Recycle();

    /// Hashes a shared pointer by the object's address.
    struct AddressHash
    {
        size_t operator()(const std::shared_ptr<Object>& object) const { return qx::AddressHash()(object); }
    };
    /// Compares shared pointers by the object's address.
    struct AddressEqual
    {
        bool operator()(const std::shared_ptr<Object>& a, const std::shared_ptr<Object>& b) const
        {
            return a.get() == b.get();
        }
    };

    /// A pointer read without a database handle, set when the read is resolved.
    struct PendingPointer
    {
        /// The pointer index: its reference text is idToDescriptor[index - 1], "$" + id for
        /// this document, else an address.
        uint64_t index = 0;
        std::shared_ptr<Object>* target = nullptr;
        const ReflectedTypeBase* elementType = nullptr;
    };

    /// The bytes being written, or the bytes being read.
    RawBinaryBuffer buffer;
    /// The objects to write as records, root first; a flush writes each of them and every
    /// object it owns, which the queue does not take in.
    std::vector<std::shared_ptr<Object>> objectsRequestedToSerialize;
    /// What the writer noted of an object: its pointer index and its record. The object is the
    /// key; the notes change in place.
    /// Sixteen bytes, four to a cache line: the table is looked up once per pointer written.
    struct WrittenObject
    {
        const Object* object = nullptr;
        /// The pointer index; 0 while no pointer to the object is written.
        mutable uint32_t index = 0;
        /// 1 + the record's number among all records this context wrote; 0 for none.
        mutable uint32_t record = 0;
    };
    struct WrittenObjectHash
    {
        size_t operator()(const WrittenObject& written) const { return qx::AddressHash()(written.object); }
    };
    struct WrittenObjectEqual
    {
        bool operator()(const WrittenObject& a, const WrittenObject& b) const { return a.object == b.object; }
    };
    /// Every object pointed to or written as a record: its pointer index and record, so that
    /// each object written is found by one lookup. A table of our own, so that the slot of an
    /// object about to be written can be fetched ahead (see WrittenObjectFor).
    qx::DenseHashSet<WrittenObject, WrittenObjectHash, WrittenObjectEqual> objectsRequestedToSerializeIds{WrittenObject()};
    /// The notes of object (not null), made empty when it has none yet. Valid until the next call.
    const WrittenObject& WrittenObjectFor(const Object* object)
    {
        return *objectsRequestedToSerializeIds.Insert(WrittenObject{object});
    }
    /// Asks the processor to fetch the slot the notes of object are looked up in.
    void PrefetchWrittenObject(const Object* object) const
    {
        objectsRequestedToSerializeIds.Prefetch(WrittenObjectHash()(WrittenObject{object}));
    }
    /// The pointed-to objects in pointer-index order (entry k-1 for index k).
    std::vector<std::shared_ptr<Object>> objectsRequestedToSerializeIds2;
    /// Per pointer index (entry k-1), the record of the object as in objectsRequestedToSerializeIds,
    /// so that the reference table is written without looking each object up again.
    std::vector<uint64_t> objectsRequestedToSerializeRecords;
    /// The next pointer index; 0 stands for null.
    uint64_t nextObjectRequesetedToSerializeId = 1;
    /// Records written by earlier flushes; a record number up to it is not of the flush at hand.
    uint64_t recordsWritten = 0;
    /// For the document the last flush wrote from the start of the buffer: per pointer index
    /// (entry k-1), 1 + the position of the record its reference names, 0 for none. Reading
    /// those same bytes back (a deep copy), the references are matched to the records without
    /// looking their ids up.
    std::vector<uint32_t> writtenReferenceRecords;
    /// The buffer's block and size right after that flush; null and 0 when there is none.
    const uint8_t* writtenDocumentBytes = nullptr;
    size_t writtenDocumentSize = 0;
    /// Names objects that are not written in this buffer; resolves references to them.
    ObjectDatabase* database = nullptr;
    /// The asset file these bytes belong to; references without a path resolve against it.
    std::string assetFilePath;
    /// The reference table read from the bytes (entry k-1 for pointer index k).
    std::vector<std::string_view> idToDescriptor;
    /// Owned references are re-homed into this asset file (see DeserializePointer).
    std::string_view emptyPathAssetFilePathReplacement;
    /// Prefix of a re-homed object's id; empty: owned references are not re-homed.
    std::string_view emptyPathLIDPrefix;
    /// The asset file meant by a reference without a path when re-homing.
    std::string_view alternativeEmptyPath;
    /// Fixed reference texts of objects that have no address.
    tsl::robin_map<std::shared_ptr<Object>, std::string_view, AddressHash, AddressEqual> mockObjectsUids;

    /// When set (a load by the asset database), pointers read are queued with it.
    PointerRequestHandle* databaseHandle = nullptr;
    /// The registry record type names are looked up in; null: the process-wide one.
    SerializationInfoStorage* types = nullptr;
    /// Pointers read without a handle, resolved by BinarySerializer::ReadDocument.
    std::vector<PendingPointer> pendingPointers;
    /// An object's record offset and id text, noted while writing.
    struct RecordEntry
    {
        uint32_t offset = 0;
        /// A view of the id text, which FlushRequiestedToSerialize keeps for the whole write.
        std::string_view id;
    };
    /// Storage of one flush or read, kept here so that a recycled context reuses it: the
    /// records written, the objects left to write, the id texts and the numbers given out as
    /// ids; the id table read and the objects of ReadMainObject's document. Each use starts
    /// by emptying what it takes.
    std::vector<RecordEntry> scratchRecords;
    std::vector<const Object*> scratchObjects;
    qx::TextBlocks scratchIdTexts{1024};
    std::vector<uint64_t> scratchIdNumbers;
    std::vector<BinaryLocalId> scratchIds;
    std::vector<BinaryDocumentObject> scratchDocument;

    /// Whether the steps of a write or read open profiler scopes of their own. A deep copy
    /// (Object::Instantiate), made many times a frame, is timed by its caller's one scope.
    bool profileSteps = true;

    /// The asset path references without a path resolve against.
    std::string_view GetDocumentPath() const;
};
