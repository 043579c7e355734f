// The binary object form: the writer of documents with their id and reference tables, the
// pointer encoding, and the reader that rebuilds the objects of a document.

#include "core/TextHash.h"
#include "serialization/BinarySerializer.h"

#include "core/Logging.h"
#include "core/Prefetch.h"
#include "core/StringsStorage.h"
#include "core/TextBlocks.h"
#include "core/TinyProfiler.h"
#include "reflection/ReflectedTypeBase.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "reflection/ReflectUtils.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"

#include <tsl/robin_set.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace
{
/// A scope named name (null: the function's) for a step of a context's write or read, opened
/// only when the context times its steps.
#define QX_SERIALIZER_STEP(context, name) QX_PROFILE_SCOPE_IF(name, (context).profileSteps)

// The maps with an entry per object written are only probed, never walked: filled to 80 %
// before they grow, they take half the memory of half-full tables and move half as much
// when they grow.
constexpr float kPerObjectMapLoadFactor = 0.8f;

using RecordEntry = BinarySerializerContext::RecordEntry;

/// The object held by a value made by a type's MakeShared (reflected classes put their
/// Object part at the start, as everywhere the engine goes from storage to object).
std::shared_ptr<Object> AsObject(const std::shared_ptr<void>& value)
{
    return std::shared_ptr<Object>(value, static_cast<Object*>(value.get()));
}

/// The same, taking value's count over instead of adding one.
std::shared_ptr<Object> AsObject(std::shared_ptr<void>&& value)
{
    Object* const object = static_cast<Object*>(value.get());
    return std::shared_ptr<Object>(std::move(value), object);
}

/// The id texts given out by one write. Ids are unique as final texts: a stem with a number
/// could otherwise equal another object's plain stem ("Player" + 1 against a tag "Player1").
/// A text that is a number as the counter writes it (decimal digits without a leading zero,
/// below kBitNumbers), which every unnamed object's id is, is kept as a bit; any other text in
/// a hash set. Where a text is kept depends on the text alone, so it is found exactly when it
/// was given out, and an unnamed object is checked without its text being built or hashed.
class UsedIdTexts
{
public:
    /// Keeps the numbers given out in numbers' storage, emptied first.
    explicit UsedIdTexts(std::vector<uint64_t>& numbers)
        : m_numbers(numbers)
    {
        m_numbers.clear();
        m_texts.max_load_factor(kPerObjectMapLoadFactor);
    }

    /// True when the text of id is given out; the text goes to text when it is built.
    bool Contains(const ObjectId& id, std::string& text) const
    {
        if (id.staticName.empty() && id.id < kBitNumbers)
            return ContainsNumber(id.id);
        id.ToString(text);
        uint64_t number = 0;
        return AsNumber(text, number) ? ContainsNumber(number) : m_texts.contains(text);
    }
    /// Notes stored, the text of id, as given out; it has to stay valid for the whole write.
    void Insert(const ObjectId& id, std::string_view stored)
    {
        uint64_t number = id.id;
        if ((id.staticName.empty() && id.id < kBitNumbers) || AsNumber(stored, number))
        {
            const size_t word = static_cast<size_t>(number / 64);
            if (word >= m_numbers.size())
                m_numbers.resize(std::max(word + 1, 2 * m_numbers.size()));
            m_numbers[word] |= uint64_t(1) << (number % 64);
            return;
        }
        m_texts.insert(stored);
    }

private:
    static constexpr uint64_t kBitNumbers = 1000000;

    bool ContainsNumber(uint64_t number) const
    {
        const size_t word = static_cast<size_t>(number / 64);
        return word < m_numbers.size() && (m_numbers[word] >> (number % 64) & 1) != 0;
    }
    /// The number text is when it is one as the counter writes it and below kBitNumbers.
    static bool AsNumber(std::string_view text, uint64_t& number)
    {
        if (text.empty() || text.size() > 6 || (text.size() > 1 && text[0] == '0'))
            return false;
        uint64_t value = 0;
        for (const char c : text)
        {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        number = value;
        return true;
    }

    /// One bit per number given out.
    std::vector<uint64_t>& m_numbers;
    tsl::robin_set<std::string_view, qx::TextKeyHash, std::equal_to<std::string_view>, std::allocator<std::string_view>,
                   true>
        m_texts;
};

/// The objects of a document lie far apart in memory and are written in queue order: the
/// object this many places on, and the slot of its notes, are fetched while one is written.
constexpr size_t kWriteAhead = 4;

/// Appends the object a shared pointer found by a walk holds.
void AppendObjectAddress(void* list, const void* sharedPtrValue)
{
    static_cast<std::vector<const Object*>*>(list)->push_back(
        static_cast<const std::shared_ptr<Object>*>(sharedPtrValue)->get());
}

bool WriteU32(RawBinaryBuffer& buffer, size_t value, const char* what)
{
    if (value > std::numeric_limits<uint32_t>::max())
    {
        LOG_ERROR("BinarySerializer: %s %zu does not fit the binary object form", what, value);
        return false;
    }
    return buffer.Write(static_cast<uint32_t>(value));
}
} // namespace

// ---------------------------------------------------------------------------------------
// Context

BinarySerializerContext::BinarySerializerContext() = default;
BinarySerializerContext::~BinarySerializerContext() = default;

bool BinarySerializerContext::Recycle()
{
    // Every member is set back below by name. A member added to the context changes its size
    // and stops the build here until it is reset too (and the size brought up to date).
    static_assert(sizeof(BinarySerializerContext) == 648, "reset the context's new member in Recycle");
    constexpr size_t kKeptBlock = 64 * 1024;
    if (!buffer.IsOwned() || buffer.totalCapacity > kKeptBlock)
        return false;
    buffer.Rewind();
    objectsRequestedToSerialize.clear();
    // A table grown by a large document is not kept at its size.
    if (objectsRequestedToSerializeIds.Capacity() > 1024)
        objectsRequestedToSerializeIds.Clear(16);
    else
        objectsRequestedToSerializeIds.ClearKeepingSlots();
    objectsRequestedToSerializeIds2.clear();
    objectsRequestedToSerializeRecords.clear();
    nextObjectRequesetedToSerializeId = 1;
    recordsWritten = 0;
    writtenReferenceRecords.clear();
    writtenDocumentBytes = nullptr;
    writtenDocumentSize = 0;
    database = nullptr;
    assetFilePath.clear();
    idToDescriptor.clear();
    emptyPathAssetFilePathReplacement = {};
    emptyPathLIDPrefix = {};
    alternativeEmptyPath = {};
    mockObjectsUids.clear();
    databaseHandle = nullptr;
    types = nullptr;
    pendingPointers.clear();
    scratchRecords.clear();
    scratchObjects.clear();
    scratchIdTexts.Rewind();
    scratchIds.clear();
    scratchDocument.clear();
    scratchIdNumbers.clear();
    profileSteps = true;
    return true;
}

std::string_view BinarySerializerContext::GetDocumentPath() const
{
    if (!assetFilePath.empty())
        return assetFilePath;
    if (database && !database->currentlyLoadingBinaryAssetPath.empty())
        return database->currentlyLoadingBinaryAssetPath;
    return temporaryAssetPath;
}

void BinarySerializerContext::AddMockObjectId(std::shared_ptr<Object> object, std::string_view id)
{
    if (!object)
        return;
    mockObjectsUids[std::move(object)] = StringsStorage::GetView(id);
}

void BinarySerializerContext::FlushRequiestedToSerialize()
{
    QX_SERIALIZER_STEP(*this, nullptr);
    const size_t start = buffer.TotalSize();
    buffer.Write(uint32_t(0));
    writtenReferenceRecords.clear();
    writtenDocumentBytes = nullptr;
    writtenDocumentSize = 0;

    std::vector<RecordEntry>& records = scratchRecords;
    records.clear();
    records.reserve(std::max<size_t>(8, objectsRequestedToSerialize.size()));
    // Every id text once, in blocks that never move; the records and the used set hold views of
    // it. Blocks of 1 KiB: a small document (a copy of a prefab) takes one, and a large one
    // takes a block per some fifty ids.
    qx::TextBlocks& idTexts = scratchIdTexts;
    idTexts.Rewind();
    // Record numbers up to this one belong to earlier flushes of this context.
    const uint64_t firstRecord = recordsWritten;
    {
        QX_SERIALIZER_STEP(*this, "serialize objects");
        UsedIdTexts usedIds(scratchIdNumbers);
        uint64_t counter = 0;
        std::string text;
        const ReflectedTypeBase* const objectPointerType = GetReflectedType<std::shared_ptr<Object>>();
        // The objects queued, then every object they own as the walk finds them. The queue holds
        // the first, their owners the others, and writing changes no owner: the walk keeps plain
        // pointers, without a count taken (and dropped) on every object of the document.
        std::vector<const Object*>& toWrite = scratchObjects;
        toWrite.clear();
        toWrite.reserve(std::max<size_t>(8, objectsRequestedToSerialize.size()));
        for (const std::shared_ptr<Object>& queued : objectsRequestedToSerialize)
            toWrite.push_back(queued.get());
        for (size_t index = 0; index < toWrite.size(); ++index)
        {
            const Object* const object = toWrite[index];
            if (index + kWriteAhead < toWrite.size())
            {
                // Its first cache lines, where the fields its writer reads lie.
                qx::PrefetchLines(toWrite[index + kWriteAhead], 4);
                PrefetchWrittenObject(toWrite[index + kWriteAhead]);
            }
            if (!object)
                continue;
            // One lookup per object: its pointer index (when pointed to) and its record.
            const WrittenObject& written = WrittenObjectFor(object);
            if (written.record > firstRecord)
                continue;
            ObjectId id = object->GetName();
            while (usedIds.Contains(id, text))
                id.id = counter++;
            std::string_view stored;
            if (id.staticName.empty())
            {
                // An unnamed object's id is the number alone.
                char digits[24];
                const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), id.id);
                stored = idTexts.Store(std::string_view(digits, static_cast<size_t>(end.ptr - digits)));
            }
            else
            {
                id.ToString(text);
                stored = idTexts.Store(text);
            }
            usedIds.Insert(id, stored);
            const size_t offset = buffer.TotalSize() - start;
            if (offset > std::numeric_limits<uint32_t>::max() ||
                firstRecord + records.size() >= std::numeric_limits<uint32_t>::max())
            {
                LOG_ERROR("BinarySerializer: the document grew past 4 GiB; '%s' and later objects are left out",
                          NameForLog(object));
                break;
            }
            records.push_back({static_cast<uint32_t>(offset), stored});
            written.record = static_cast<uint32_t>(firstRecord + records.size());
            if (written.index != 0)
                objectsRequestedToSerializeRecords[written.index - 1] = written.record;

            const ReflectedTypeBase* type = object->GetType();
            const void* const value = dynamic_cast<const void*>(object);
            buffer.Write(std::string_view(type->GetName()));
            BinarySerializer serializer(this, false);
            if (!type->Serialize(serializer, value))
                LOG_ERROR("BinarySerializer: '%s' was written incompletely", NameForLog(object));
            // The objects it owns join the list (ReflectUtils::GetChildObjects with the type and
            // the address already at hand).
            ReflectUtils::detail::CollectObjects(value, type, objectPointerType, false, &AppendObjectAddress, &toWrite);
        }
    }

    const size_t tablesOffset = buffer.TotalSize() - start;
    if (tablesOffset <= std::numeric_limits<uint32_t>::max())
    {
        const auto offsetValue = static_cast<uint32_t>(tablesOffset);
        buffer.Patch(start, &offsetValue, sizeof(offsetValue));
    }

    {
        QX_SERIALIZER_STEP(*this, "writing object ids");
        WriteU32(buffer, records.size(), "record count");
        for (const RecordEntry& record : records)
        {
            buffer.Write(record.offset);
            buffer.Write(record.id);
        }
    }

    {
        QX_SERIALIZER_STEP(*this, "writing reference table");
        WriteU32(buffer, nextObjectRequesetedToSerializeId - 1, "reference count");
        writtenReferenceRecords.reserve(objectsRequestedToSerializeIds2.size());
        std::string text;
        for (size_t i = 0; i < objectsRequestedToSerializeIds2.size(); ++i)
        {
            const std::shared_ptr<Object>& object = objectsRequestedToSerializeIds2[i];
            const uint64_t written = objectsRequestedToSerializeRecords[i];
            uint32_t record = 0;
            if (written > firstRecord)
            {
                record = static_cast<uint32_t>(written - firstRecord);
                text.assign(1, '$').append(records[record - 1].id);
            }
            else
            {
                text.clear();
                if (database)
                    text = database->GetAssetUID(object);
                if (text.empty())
                    if (const auto mock = mockObjectsUids.find(object); mock != mockObjectsUids.end())
                        text = mock->second;
            }
            buffer.Write(std::string_view(text));
            writtenReferenceRecords.push_back(record);
        }
    }
    recordsWritten += records.size();
    if (start == 0)
    {
        writtenDocumentBytes = buffer.begin;
        writtenDocumentSize = buffer.TotalSize();
    }
}

// ---------------------------------------------------------------------------------------
// Cursor

bool BinarySerializer::Write(const void* data, size_t size) const
{
    return context && context->buffer.Write(data, size);
}

bool BinarySerializer::WriteString(std::string_view text) const
{
    return context && context->buffer.Write(text);
}

bool BinarySerializer::Read(void* data, size_t size) const
{
    return context && context->buffer.Read(data, size);
}

bool BinarySerializer::ReadString(std::string& text) const
{
    return context && context->buffer.Read(text);
}

bool BinarySerializer::ReadStringView(std::string_view& text) const
{
    return context && context->buffer.Read(text);
}

void BinarySerializer::SerializeToContext(const ReflectedTypeBase* type, const void* value,
                                          BinarySerializerContext& context)
{
    QX_SERIALIZER_STEP(context, nullptr);
    if (!type || !value)
    {
        LOG_ERROR("BinarySerializer: nothing to serialize");
        return;
    }
    if (type->IsSharedPtr())
    {
        const auto* pointerType = static_cast<const ReflectedTypeSharedPtrBase*>(type);
        const std::shared_ptr<void>& untyped = ReflectedTypeSharedPtrBase::AsUntyped(value);
        if (untyped && !ReflectedTypeBase::IsAssignable(Object::TypeOf(), pointerType->GetElementType()))
        {
            LOG_ERROR("BinarySerializer: '%s' does not point to an Object", type->GetName());
            return;
        }
        context.objectsRequestedToSerialize.push_back(AsObject(untyped));
        context.FlushRequiestedToSerialize();
        return;
    }
    BinarySerializer serializer(&context, false);
    type->Serialize(serializer, value);
}

bool BinarySerializer::DeserializeFromContext(const ReflectedTypeBase* type, void* value,
                                              BinarySerializerContext& context)
{
    QX_SERIALIZER_STEP(context, nullptr);
    if (!type || !value)
        return false;
    const std::shared_ptr<Object> object = ReadMainObject(context);
    if (!object)
        return false;
    const ReflectedTypeBase* objectType = object->GetType();
    if (ReflectedTypeBase::IsAssignable(type, objectType))
    {
        type->CopyAssign(value, dynamic_cast<const void*>(object.get()));
        return true;
    }
    if (type->IsSharedPtr() &&
        ReflectedTypeBase::IsAssignable(static_cast<const ReflectedTypeSharedPtrBase*>(type)->GetElementType(), objectType))
    {
        const std::shared_ptr<void> untyped(object, dynamic_cast<void*>(object.get()));
        type->CopyAssign(value, &untyped);
        return true;
    }
    LOG_WARNING("BinarySerializer: the document holds '%s', which is not a '%s'", objectType->GetName(), type->GetName());
    return false;
}

// ---------------------------------------------------------------------------------------
// Pointers

void BinarySerializer::SerializePointer(const std::shared_ptr<Object>& pointer) const
{
    if (!context)
        return;
    uint64_t index = 0;
    if (pointer)
    {
        const BinarySerializerContext::WrittenObject& written = context->WrittenObjectFor(pointer.get());
        if (written.index == 0)
        {
            if (context->nextObjectRequesetedToSerializeId >= std::numeric_limits<uint32_t>::max())
            {
                LOG_ERROR("BinarySerializer: more than 4 G objects pointed to; '%s' is written as null",
                          NameForLog(pointer.get()));
                context->buffer.Write(uint64_t(0));
                return;
            }
            written.index = static_cast<uint32_t>(context->nextObjectRequesetedToSerializeId++);
            context->objectsRequestedToSerializeIds2.push_back(pointer);
            context->objectsRequestedToSerializeRecords.push_back(written.record);
        }
        index = written.index;
    }
    context->buffer.Write(index);
}

bool BinarySerializer::DeserializePointer(std::shared_ptr<Object>& pointer) const
{
    return DeserializePointer(pointer, Object::TypeOf());
}

bool BinarySerializer::DeserializePointer(std::shared_ptr<Object>& pointer, const ReflectedTypeBase* elementType) const
{
    uint64_t index = 0;
    if (!Read(index))
        return false;
    if (index == 0)
    {
        pointer.reset();
        return true;
    }
    if (index > context->idToDescriptor.size() || context->idToDescriptor[index - 1].empty())
        return true;

    const std::string_view reference = context->idToDescriptor[index - 1];
    PointerRequestHandle* handle = context->databaseHandle;
    if (!handle)
    {
        // Resolved once every record is read (no address is built for references into the document).
        context->pendingPointers.push_back({index, &pointer, elementType ? elementType : Object::TypeOf()});
        return true;
    }

    if (reference == "$")
    {
        // No id: not the document's first object, nothing.
        LOG_WARNING("Reference '$' names no object: read as null");
        handle->RequestObjectPtr(&pointer, const_cast<ReflectedTypeBase*>(elementType), {});
        return true;
    }
    AssetPathDescriptor address(reference);
    if (address.GetAssetPath().empty())
        address.SetAssetPath(context->GetDocumentPath());

    handle->RequestObjectPtr(&pointer, const_cast<ReflectedTypeBase*>(elementType), address.GetFullPath());
    if (isOwningField && !context->emptyPathLIDPrefix.empty())
    {
        QX_PROFILE_SCOPE("MarkObjectAsOwned");
        handle->emptyPathAssetFilePathReplacement = context->emptyPathAssetFilePathReplacement;
        handle->emptyPathLIDPrefix = context->emptyPathLIDPrefix;
        handle->alternativeEmptyPath = context->alternativeEmptyPath;
        handle->MarkObjectAsOwned(address.GetFullPath());
    }
    return true;
}

void BinarySerializer::IgnoreRequestedPointers(void* from, size_t size) const
{
    if (!context || !from)
        return;
    if (context->databaseHandle)
    {
        context->databaseHandle->IgnoreRequestedPointers(from, size);
        return;
    }
    const auto begin = reinterpret_cast<uintptr_t>(from);
    for (BinarySerializerContext::PendingPointer& request : context->pendingPointers)
    {
        const auto target = reinterpret_cast<uintptr_t>(request.target);
        if (request.target && target >= begin && target - begin < size)
            request.target = nullptr;
    }
}

void BinarySerializer::MoveRequestedPointers(void* from, size_t size, void* to) const
{
    if (!context || !from || !to)
        return;
    if (context->databaseHandle)
    {
        context->databaseHandle->MoveRequestedPointers(from, size, to);
        return;
    }
    const auto begin = reinterpret_cast<uintptr_t>(from);
    for (BinarySerializerContext::PendingPointer& request : context->pendingPointers)
    {
        const auto target = reinterpret_cast<uintptr_t>(request.target);
        if (request.target && target >= begin && target - begin < size)
            request.target = reinterpret_cast<std::shared_ptr<Object>*>(reinterpret_cast<uintptr_t>(to) + (target - begin));
    }
}

void SerializePointer(BinarySerializer& serializer, const std::shared_ptr<Object>& pointer)
{
    serializer.SerializePointer(pointer);
}

bool DeserializePointer(const BinarySerializer& serializer, std::shared_ptr<Object>& pointer)
{
    return serializer.DeserializePointer(pointer);
}

// ---------------------------------------------------------------------------------------
// Reading a document

namespace
{
bool ReadTables(BinarySerializerContext& context, uint32_t tablesOffset, std::vector<BinaryLocalId>& outIds)
{
    qx::BinaryReader& reader = context.buffer.reader;
    // Texts handed to the asset database outlive the read; a copy's are used only while its
    // context lives, and are left in the buffer.
    const bool intern = context.databaseHandle != nullptr;
    {
        QX_SERIALIZER_STEP(context, "read local ids");
        if (!BinarySerializer::ReadLocalIdTable(reader, tablesOffset, outIds, intern))
            return false;
    }
    {
        QX_SERIALIZER_STEP(context, "read refTable");
        uint32_t count = 0;
        if (!reader.Read(count) || !reader.CheckCount(count, sizeof(uint32_t)))
            return false;
        context.idToDescriptor.clear();
        context.idToDescriptor.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            std::string_view text;
            if (!reader.ReadStringView(text))
                return false;
            context.idToDescriptor.push_back(intern ? StringsStorage::GetView(text) : text);
        }
    }
    return true;
}

/// Finds the objects of a document that its reference entries name by id, each entry once.
/// For the bytes this context wrote itself the writer noted which record each reference
/// names; the record's id is compared, and only references without such a note are looked up.
class DocumentObjects
{
public:
    DocumentObjects(const BinarySerializerContext& context, const std::vector<BinaryDocumentObject>& objects)
        : m_objects(objects)
        , m_entryCount(context.idToDescriptor.size())
    {
        if (context.writtenDocumentSize != 0 && context.writtenDocumentBytes == context.buffer.begin &&
            context.writtenDocumentSize == context.buffer.TotalSize() &&
            context.writtenReferenceRecords.size() == context.idToDescriptor.size())
            m_written = &context.writtenReferenceRecords;
    }

    /// The object with the given id, which reference entry index (from 1) names; null for none.
    const std::shared_ptr<Object>* Find(uint64_t index, std::string_view id)
    {
        if (m_written)
        {
            const uint32_t record = (*m_written)[index - 1];
            if (record != 0 && record <= m_objects.size() && m_objects[record - 1].id == id)
                return &m_objects[record - 1].object;
        }
        if (m_entries.empty())
        {
            // Per entry: 1 + the object's position, kNone for none, 0 while not looked up.
            m_entries.assign(m_entryCount, 0);
            m_byId.reserve(m_objects.size());
            for (size_t i = 0; i < m_objects.size(); ++i)
                m_byId.emplace(m_objects[i].id, static_cast<uint32_t>(i + 1));
        }
        uint32_t& entry = m_entries[index - 1];
        if (entry == 0)
        {
            const auto it = m_byId.find(id);
            entry = it != m_byId.end() ? it->second : kNone;
        }
        return entry == kNone ? nullptr : &m_objects[entry - 1].object;
    }

private:
    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

    const std::vector<BinaryDocumentObject>& m_objects;
    const size_t m_entryCount;
    const std::vector<uint32_t>* m_written = nullptr;
    std::vector<uint32_t> m_entries;
    tsl::robin_map<std::string_view, uint32_t, qx::TextKeyHash> m_byId;
};

/// Sets every pointer the read queued: references to this document's objects by id, other
/// addresses through the asset database (loading the file when needed), else null.
void ResolvePendingPointers(BinarySerializerContext& context, const std::vector<BinaryDocumentObject>& objects)
{
    const std::string_view documentPath = context.GetDocumentPath();
    DocumentObjects documentObjects(context, objects);

    std::vector<BinarySerializerContext::PendingPointer> pending;
    pending.swap(context.pendingPointers);
    for (const BinarySerializerContext::PendingPointer& request : pending)
    {
        if (!request.target)
            continue;
        // A text is split at its first "$": the file path (empty for this document) and the id.
        const std::string_view reference = context.idToDescriptor[request.index - 1];
        const size_t dollar = reference.find('$');
        const std::string_view path = reference.substr(0, dollar);
        const std::string_view id = dollar == std::string_view::npos ? std::string_view() : reference.substr(dollar + 1);
        std::shared_ptr<Object> found;
        if (reference == "$")
            LOG_WARNING("Reference '$' names no object: read as null");
        else if (path.empty() || path == documentPath)
        {
            if (const std::shared_ptr<Object>* object = documentObjects.Find(request.index, id))
                found = *object;
        }
        else if (context.database)
            found = context.database->Load(reference, const_cast<ReflectedTypeBase*>(request.elementType));
        if (found && !ReflectedTypeBase::IsAssignable(request.elementType, found->GetType()))
        {
            LOG_WARNING("BinarySerializer: '%.*s' is a '%s', not a '%s'; the pointer is left null",
                        static_cast<int>(reference.size()), reference.data(), found->GetType()->GetName(),
                        request.elementType->GetName());
            found.reset();
        }
        *request.target = std::move(found);
    }
    // The list's storage goes back to the context for its next read.
    if (context.pendingPointers.empty())
    {
        pending.clear();
        context.pendingPointers.swap(pending);
    }
}
} // namespace

bool BinarySerializer::ReadLocalIdTable(qx::BinaryReader& reader, uint32_t tablesOffset, std::vector<BinaryLocalId>& outIds,
                                        bool internIds)
{
    if (!reader.Seek(tablesOffset))
        return false;
    uint32_t count = 0;
    if (!reader.Read(count) || !reader.CheckCount(count, 2 * sizeof(uint32_t)))
        return false;
    outIds.clear();
    outIds.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t offset = 0;
        std::string_view id;
        if (!reader.Read(offset) || !reader.ReadStringView(id))
            return false;
        if (offset < sizeof(uint32_t) || offset >= tablesOffset)
        {
            reader.Fail("record offset outside the records");
            return false;
        }
        outIds.push_back({offset, internIds ? StringsStorage::GetView(id) : id});
    }
    return true;
}

bool BinarySerializer::ReadDocument(BinarySerializerContext& context, std::vector<BinaryDocumentObject>& outObjects)
{
    QX_SERIALIZER_STEP(context, nullptr);
    outObjects.clear();
    context.pendingPointers.clear();
    RawBinaryBuffer& buffer = context.buffer;
    qx::BinaryReader& reader = buffer.reader;
    reader.Rebind(buffer.begin, buffer.TotalSize());
    reader.Seek(0);

    uint32_t tablesOffset = 0;
    std::vector<BinaryLocalId>& ids = context.scratchIds;
    {
        QX_SERIALIZER_STEP(context, "load refTable");
        if (!reader.Read(tablesOffset))
            return false;
        if (tablesOffset < sizeof(uint32_t) || tablesOffset > buffer.TotalSize())
        {
            reader.Fail("tables offset outside the data");
            return false;
        }
        if (!ReadTables(context, tablesOffset, ids))
            return false;
    }

    // One object per id; without a handle, about one queued pointer per reference (an owned
    // object is pointed to once). Reserved up front, they are not copied while they fill.
    outObjects.reserve(ids.size());
    if (!context.databaseHandle)
        context.pendingPointers.reserve(context.idToDescriptor.size());
    SerializationInfoStorage& types =
        context.types ? *context.types : GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
    {
        QX_SERIALIZER_STEP(context, "deserializing");
        // A document holds a few types many times over: the object types found last are
        // compared by name before the registry is asked.
        struct RecentType
        {
            std::string_view name;
            ReflectedTypeBase* type = nullptr;
        };
        std::array<RecentType, 4> recentTypes{};
        size_t nextRecentType = 0;
        // Bodies may not run into the tables: the records end at the tables offset.
        reader.Rebind(buffer.begin, tablesOffset);
        reader.Seek(sizeof(uint32_t));
        while (!reader.Failed() && reader.Position() < tablesOffset)
        {
            if (outObjects.size() >= ids.size())
            {
                reader.Fail("more records than ids");
                break;
            }
            std::string_view typeName;
            if (!reader.ReadStringView(typeName))
                break;
            ReflectedTypeBase* type = nullptr;
            for (const RecentType& recent : recentTypes)
                if (recent.type && recent.name == typeName)
                    type = recent.type;
            if (!type)
            {
                type = types.GetTypeByName(typeName);
                if (!type)
                {
                    LOG_ERROR("Unknown type %.*s", static_cast<int>(typeName.size()), typeName.data());
                    break;
                }
                if (type->IsSharedPtr() || !ReflectedTypeBase::IsAssignable(Object::TypeOf(), type))
                {
                    LOG_ERROR("BinarySerializer: record type '%s' is not an object type", type->GetName());
                    break;
                }
                recentTypes[nextRecentType] = {typeName, type};
                nextRecentType = (nextRecentType + 1) % recentTypes.size();
            }
            std::shared_ptr<void> value = type->MakeShared();
            if (!value)
                break;
            // The object takes the value's count over (no count taken and dropped per record).
            void* const storage = value.get();
            std::shared_ptr<Object> object = AsObject(std::move(value));
            ObjectDatabase* database = context.database;
            if (database && context.databaseHandle)
            {
                database->currentlyDeserializedObject = object;
                database->currentlyDeserializedObjectUID =
                    AssetPathDescriptor(context.GetDocumentPath(), ids[outObjects.size()].id);
            }
            {
                QX_SERIALIZER_STEP(context, "type->Deserialize");
                const BinarySerializer serializer(&context, false);
                if (!type->Deserialize(serializer, storage) && !reader.Failed())
                    reader.Fail("a value did not read");
            }
            if (database && context.databaseHandle)
                database->currentlyDeserializedObject.reset();
            if (reader.Failed())
                break;
            outObjects.push_back({ids[outObjects.size()].id, std::move(object)});
        }
    }
    reader.Rebind(buffer.begin, buffer.TotalSize());

    if (reader.Failed())
    {
        // A short or damaged document yields nothing: no half-read object escapes.
        outObjects.clear();
        context.pendingPointers.clear();
        return false;
    }
    if (!context.databaseHandle)
    {
        ResolvePendingPointers(context, outObjects);
        for (const BinaryDocumentObject& entry : outObjects)
            entry.object->GetType()->CallOnAfterDeserializeCallback(dynamic_cast<void*>(entry.object.get()));
    }
    return true;
}

std::shared_ptr<Object> BinarySerializer::ReadMainObject(BinarySerializerContext& context)
{
    // The context's list: a recycled context reads into the same storage. It keeps no object.
    std::vector<BinaryDocumentObject>& objects = context.scratchDocument;
    std::shared_ptr<Object> main;
    if (ReadDocument(context, objects) && !objects.empty())
        main = std::move(objects.front().object);
    objects.clear();
    return main;
}
