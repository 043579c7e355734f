/*
 * Tests the binary object form from single values to whole documents, including damaged ones and
 * loads on behalf of the asset database. Most cases write a small graph through a context, then
 * read the bytes back with a ReadingContext or with the same context, and compare objects, ids and
 * reference texts. A document is a tables offset, the records, an id table and a reference table;
 * pointers in a record are indices into the last of these. Layouts built by hand with Bytes keep
 * the expected form independent of the writer. Graphs with cycles are handed to a CycleBreaker,
 * because shared pointers alone would not free them.
 */
#include <catch2/catch.hpp>

#include "math/Color.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "serialization/BinarySerializer.h"
#include "serialization/BinaryTestSupport.h"
#include "serialization/Object.h"
#include "TestLogCapture.h"

#include <memory>
#include <string>
#include <vector>

using namespace binary_tests;

namespace
{
// The bytes are copied out before the context goes. The database matters only for objects outside
// the document: without one, an object of a loaded asset is written with an empty reference text.
std::vector<uint8_t> WriteDocument(const std::shared_ptr<Object>& root, AssetDatabase* database = nullptr)
{
    BinarySerializerContext context;
    context.database = database;
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &root, context);
    return BufferBytes(context);
}

/// The binary form of one value alone, as it appears inside a body.
template <class T>
std::vector<uint8_t> WriteValue(const T& value)
{
    // Calling the type's own Serialize skips the document around the value, so neither the tables
    // offset nor the tables appear in the result.
    BinarySerializerContext context;
    BinarySerializer serializer(&context);
    GetReflectedType<T>()->Serialize(serializer, &value);
    return BufferBytes(context);
}

/// root (7, "r") owns a (1, "") and b (2, "b"); root links b, b links root.
std::shared_ptr<BnItem> MakeSmallGraph()
{
    // Root and b end up holding each other, so their counts cannot reach zero when the caller lets
    // go. Whoever calls this has to add the graph to a CycleBreaker.
    auto root = MakeItem(7, "r");
    auto a = MakeItem(1, "");
    auto b = MakeItem(2, "b");
    root->owned = {a, b};
    root->link = b;
    b->link = root;
    return root;
}

/// Reads MakeSmallGraph's document back through the context that wrote it: the objects are
/// linked by id, the shared target and the cycle included.
void CheckSmallGraphReadsBack(BinarySerializerContext& context, CycleBreaker& cycles)
{
    std::vector<BinaryDocumentObject> objects;
    REQUIRE(BinarySerializer::ReadDocument(context, objects));
    REQUIRE(objects.size() == 3);
    // Added before the checks that follow: a failed REQUIRE throws out of the function, and the
    // graph just read contains the same cycle as the written one.
    cycles.Add(objects[0].object);
    auto root = std::dynamic_pointer_cast<BnItem>(objects[0].object);
    REQUIRE(root);
    CHECK(root->owned == std::vector<std::shared_ptr<BnItem>>{std::dynamic_pointer_cast<BnItem>(objects[1].object),
                                                              std::dynamic_pointer_cast<BnItem>(objects[2].object)});
    CHECK(root->link == objects[2].object);
    CHECK(root->owned[1]->link == root);
}

/// A root (1, "") that links an object of a loaded asset ("items/stock.asset$4") and owns a
/// child (2, "") linking an object without any address; the fake database stands in for the
/// process-wide one while the fixture lives.
struct OutsideReferences
{
    // The default member initializers below have run by the time this body does, so material,
    // stranger and root already exist. The stranger is deliberately not added to the fake
    // database, which is what leaves it without an address.
    OutsideReferences()
    {
        fake.AddLoaded("items/stock.asset", "4", material);
        root->link = material;
        auto child = MakeItem(2, "");
        child->link = stranger;
        root->owned = {child};
    }

    // Declared first, so it is destroyed last, after the objects that were entered in it.
    FakeDatabase fake;
    std::shared_ptr<BnItem> material = std::make_shared<BnItem>();
    std::shared_ptr<BnItem> stranger = MakeItem(3, "no address");
    std::shared_ptr<BnItem> root = MakeItem(1, "");
};

/// The byte image MakeSmallGraph must write, built independently of the writer.
std::vector<uint8_t> SmallGraphBytes()
{
    Bytes bytes;
    // The leading number is where the tables start: 4 bytes for itself plus records of 51, 34 and
    // 35 bytes make 124.
    bytes.U32(124);
    // root at 4: link -> b is pointer 1; owned [a, b] -> pointers 2, 1.
    bytes.Str("BnItem").I32(7).Str("r").U64(1).U64(2).U64(2).U64(1);
    REQUIRE(bytes.Size() == 55);
    // a at 55: no link, nothing owned.
    bytes.Str("BnItem").I32(1).Str("").U64(0).U64(0);
    REQUIRE(bytes.Size() == 89);
    // b at 89: link -> root is pointer 3.
    bytes.Str("BnItem").I32(2).Str("b").U64(3).U64(0);
    REQUIRE(bytes.Size() == 124);
    // The id table gives each record's offset and id. Records follow the order of owning, so a
    // comes before b although root's link meets b first.
    bytes.U32(3).U32(4).Str("0").U32(55).Str("1").U32(89).Str("2");
    // Pointer indices start at 1, with 0 for null, and are given in the order targets are first
    // met while writing. Root's link meets b, so index 1 is "$2"; its owned list then meets a,
    // index 2, "$1"; b's link meets root, index 3, "$0".
    bytes.U32(3).Str("$2").Str("$1").Str("$0");
    return bytes.data;
}
} // namespace

TEST_CASE("Binary form: a small document is byte-exact: header, records, id and reference tables", "[serialization]")
{
    CycleBreaker cycles;
    const std::shared_ptr<BnItem> graph = MakeSmallGraph();
    cycles.Add(graph);
    const std::vector<uint8_t> written = WriteDocument(graph);
    const std::vector<uint8_t> expected = SmallGraphBytes();
    CHECK(written.size() == expected.size());
    CHECK(written == expected);
}

TEST_CASE("Binary form: a graph with shared and cross references reads back as a new graph", "[serialization]")
{
    CycleBreaker cycles;
    const std::shared_ptr<BnItem> original = MakeSmallGraph();
    cycles.Add(original);
    ReadingContext reading(WriteDocument(original));
    std::vector<BinaryDocumentObject> objects;
    REQUIRE(BinarySerializer::ReadDocument(reading.context, objects));
    REQUIRE(objects.size() == 3);
    cycles.Add(objects[0].object);
    CHECK(objects[0].id == "0");
    CHECK(objects[1].id == "1");
    CHECK(objects[2].id == "2");

    auto root = std::dynamic_pointer_cast<BnItem>(objects[0].object);
    REQUIRE(root);
    // Reading must build new objects. The original is still alive here, so a reader that handed it
    // back would otherwise pass the value checks below.
    CHECK(root != original);
    CHECK(root->value == 7);
    CHECK(root->label == "r");
    REQUIRE(root->owned.size() == 2);
    CHECK(root->owned[0] == objects[1].object);
    CHECK(root->owned[1] == objects[2].object);
    // The shared target: the link and the second owned entry are one object.
    CHECK(root->link == root->owned[1]);
    // The cycle back to the root.
    CHECK(root->owned[1]->link == root);
    CHECK(root->owned[0]->link == nullptr);
    CHECK(root->owned[1]->label == "b");
    CHECK(root->owned[0]->label.empty());
}

TEST_CASE("Binary form: a document read back by the context that wrote it links its objects by id", "[serialization]")
{
    CycleBreaker cycles;
    const std::shared_ptr<BnItem> original = MakeSmallGraph();
    cycles.Add(original);
    BinarySerializerContext context;
    context.types = &FixtureTypes();
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &original, context);
    // Pins the layout before the sections use fixed byte positions in it.
    REQUIRE(BufferBytes(context) == SmallGraphBytes());

    SECTION("as written")
    {
        CheckSmallGraphReadsBack(context, cycles);
    }
    SECTION("with two ids swapped in place afterwards: the references follow the ids in the bytes")
    {
        // The id table starts at 124: count, then offset, length and text per record; the
        // texts "1" and "2" are the bytes at 145 and 154.
        REQUIRE(context.buffer.begin[145] == '1');
        REQUIRE(context.buffer.begin[154] == '2');
        // Both texts are one byte long, so the swap leaves every offset and length valid and
        // changes only which record each id names. A reader that linked by what the context
        // remembers from writing would still give the old graph.
        std::swap(context.buffer.begin[145], context.buffer.begin[154]);
        std::vector<BinaryDocumentObject> objects;
        REQUIRE(BinarySerializer::ReadDocument(context, objects));
        REQUIRE(objects.size() == 3);
        cycles.Add(objects[0].object);
        CHECK(objects[1].id == "2");
        CHECK(objects[2].id == "1");
        auto root = std::dynamic_pointer_cast<BnItem>(objects[0].object);
        REQUIRE(root);
        // "$2" (the link, and the second owned entry) now names the second record, "$1" the third.
        CHECK(root->link == objects[1].object);
        // The owned list holds pointers 2 and 1, that is "$1" and "$2", so after the swap it names
        // the third record and then the second.
        CHECK(root->owned == std::vector<std::shared_ptr<BnItem>>{std::dynamic_pointer_cast<BnItem>(objects[2].object),
                                                                  std::dynamic_pointer_cast<BnItem>(objects[1].object)});
    }
}

TEST_CASE("Binary form: a recycled context writes and reads as a new one and keeps nothing of its last use",
          "[serialization]")
{
    CycleBreaker cycles;
    OutsideReferences outside;
    FakeDatabase& fake = outside.fake;
    const std::shared_ptr<BnItem>& stranger = outside.stranger;
    const std::shared_ptr<BnItem>& first = outside.root;
    // Taken before the context sees the objects. The counts must return to these numbers after
    // Recycle, or the context still holds a reference to something it wrote.
    const long firstCount = first.use_count();
    const long strangerCount = stranger.use_count();

    // A first use with everything set: a database, a fixed text, a read back of the copy.
    BinarySerializerContext context;
    context.database = &fake.database;
    context.types = &FixtureTypes();
    // Set away from its default so that the check after Recycle can see it restored.
    context.profileSteps = false;
    context.AddMockObjectId(stranger, "mock/stranger.asset$2");
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &first, context);
    const std::shared_ptr<Object> copy = BinarySerializer::ReadMainObject(context);
    REQUIRE(copy != nullptr);
    // Recycle returns true when the context was emptied for another use, and false when it was
    // left as it is.
    REQUIRE(context.Recycle());

    // It holds none of the objects it wrote or read.
    CHECK(first.use_count() == firstCount);
    CHECK(stranger.use_count() == strangerCount);
    // The copy is held by this variable alone, so the context has also let go of what it read.
    CHECK(copy.use_count() == 1);
    CHECK(context.database == nullptr);
    CHECK(context.profileSteps);

    // The second use, as a new context would make it: byte for byte, and read back by id.
    const std::shared_ptr<BnItem> graph = MakeSmallGraph();
    cycles.Add(graph);
    context.types = &FixtureTypes();
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &graph, context);
    CHECK(BufferBytes(context) == SmallGraphBytes());
    CheckSmallGraphReadsBack(context, cycles);

    // The fixed text of the first use is gone: the stranger has no name again.
    REQUIRE(context.Recycle());
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &first, context);
    std::vector<BinaryDocumentObject> objects;
    REQUIRE(BinarySerializer::ReadDocument(context, objects));
    // The three entries are the root's link to the material, its owned child and the child's link
    // to the stranger. Only the child lies inside the document, so it is the only one that still
    // has a name.
    REQUIRE(context.idToDescriptor.size() == 3);
    CHECK(context.idToDescriptor[0].empty()); // no database now either
    CHECK(context.idToDescriptor[2].empty());

    SECTION("a view of foreign bytes, or a block grown past 64 KiB, is not kept")
    {
        ReadingContext reading(SmallGraphBytes());
        // A refused context keeps its contents, as the size checks after both refusals show. A
        // caller that gets false must therefore take a new context instead of writing into this
        // one.
        CHECK_FALSE(reading.context.Recycle());
        CHECK(reading.context.buffer.TotalSize() == SmallGraphBytes().size());

        // The label alone is 100,000 bytes, which forces the block past 65,536.
        auto big = MakeItem(5, std::string(100000, 'q'));
        BinarySerializerContext large;
        BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &big, large);
        const size_t written = large.buffer.TotalSize();
        CHECK_FALSE(large.Recycle());
        CHECK(large.buffer.TotalSize() == written);
    }
}

TEST_CASE("Binary form: ids are unique as final texts", "[serialization]")
{
    struct Case
    {
        const char* what;
        std::vector<const char*> childTags;
        std::vector<std::string> ids;
    };
    // One counter serves unnamed objects and repeated tags, and it passes over numbers whose final
    // text is taken. In the second case the root gets 0 and the first unnamed child 1; the next
    // skips 2, already a tag, and gets 3, then 4 follows. The repeated "2" takes 5 and becomes
    // "25". After 6 and 7, the number 8 is taken by a tag, so the last child gets 9.
    const std::vector<Case> cases = {
        // The second "Player" must not become "Player1", the first child's own tag.
        {"tags with numbers", {"Player1", "Player", "Player", "", ""}, {"0", "Player1", "Player", "Player2", "3", "4"}},
        // Tags made of digits take the numbers the counter gives unnamed objects; "007" is no number.
        {"tags of digits",
         {"2", "", "", "007", "", "2", "8", "", "", ""},
         {"0", "2", "1", "3", "007", "4", "25", "8", "6", "7", "9"}},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        auto root = std::make_shared<BnTagged>();
        for (const char* tag : c.childTags)
        {
            auto child = std::make_shared<BnTagged>();
            child->tag = tag;
            root->owned.push_back(child);
        }
        BinarySerializerContext context;
        context.types = &FixtureTypes();
        Object::SerializeToContext(std::static_pointer_cast<Object>(root), context);
        std::vector<BinaryDocumentObject> objects;
        REQUIRE(BinarySerializer::ReadDocument(context, objects));

        // Ids come back in record order, the root first and then its children as owned, so the
        // list can be compared position by position with the tags.
        std::vector<std::string> ids;
        for (const BinaryDocumentObject& object : objects)
            ids.emplace_back(object.id);
        CHECK(ids == c.ids);
    }
}

TEST_CASE("Binary form: value encodings", "[serialization]")
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> written;
        std::vector<uint8_t> expected;
    };
    // Values carry no type or field name. Array counts and pointer indices take eight bytes and
    // string lengths four, so the array holding "ab" is 8 + 4 + 2 = 14 bytes. An enum is written
    // in its own width, and vectors, quaternions and colours as bare floats.
    const std::vector<Case> cases = {
        {"null pointer", WriteValue(std::shared_ptr<BnItem>()), Bytes().U64(0).data},
        {"empty string", WriteValue(std::string()), Bytes().U32(0).data},
        {"empty array", WriteValue(std::vector<int32_t>()), Bytes().U64(0).data},
        {"array of numbers", WriteValue(std::vector<int32_t>{5, -1}), Bytes().U64(2).I32(5).I32(-1).data},
        {"array of strings", WriteValue(std::vector<std::string>{"ab"}), Bytes().U64(1).Str("ab").data},
        {"enum of width 1", WriteValue(BnSmall::B), Bytes().Add(uint8_t(1)).data},
        {"bool", WriteValue(true), Bytes().Add(uint8_t(1)).data},
        {"double", WriteValue(0.5), Bytes().Add(0.5).data},
        {"vector3", WriteValue(qx::Vector3(1.0f, 2.0f, 3.0f)), Bytes().Add(1.0f).Add(2.0f).Add(3.0f).data},
        {"quaternion", WriteValue(qx::Quaternion(0.0f, 0.0f, 0.0f, 1.0f)),
         Bytes().Add(0.0f).Add(0.0f).Add(0.0f).Add(1.0f).data},
        {"colour", WriteValue(Color(1.0f, 0.5f, 0.0f, 1.0f)), Bytes().Add(1.0f).Add(0.5f).Add(0.0f).Add(1.0f).data},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        CHECK(c.written == c.expected);
    }
}

TEST_CASE("Binary form: two fields pointing at one object share an index; the table counts distinct objects",
          "[serialization]")
{
    auto root = MakeItem(0, "");
    auto target = MakeItem(5, "t");
    root->link = target;
    root->owned = {target, target};
    const std::vector<uint8_t> bytes = WriteDocument(root);

    // root, then target once although it is owned twice.
    ReadingContext reading(bytes);
    std::vector<BinaryDocumentObject> objects;
    REQUIRE(BinarySerializer::ReadDocument(reading.context, objects));
    REQUIRE(objects.size() == 2);
    // Three pointers were written, the link and two owned entries, but all carry index 1, so the
    // reference table has a single text.
    CHECK(reading.context.idToDescriptor.size() == 1);
    auto copy = std::dynamic_pointer_cast<BnItem>(objects[0].object);
    REQUIRE(copy->owned.size() == 2);
    CHECK(copy->owned[0] == copy->link);
    CHECK(copy->owned[1] == copy->link);
}

TEST_CASE("Binary form: references outside the document", "[serialization]")
{
    OutsideReferences outside;
    FakeDatabase& fake = outside.fake;
    const std::shared_ptr<BnItem>& material = outside.material;
    const std::shared_ptr<BnItem>& stranger = outside.stranger;
    const std::shared_ptr<BnItem>& root = outside.root;

    BinarySerializerContext context;
    // The database is used twice: while writing, to find the address of the material, and while
    // reading, to turn that address back into an object.
    context.database = &fake.database;
    context.types = &FixtureTypes();
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &root, context);

    SECTION("an object of a loaded asset is named by its address, one without any address by an empty text")
    {
        std::vector<BinaryDocumentObject> objects;
        REQUIRE(BinarySerializer::ReadDocument(context, objects));
        // Pointers in the order met: the root's link, its owned child, the child's link.
        REQUIRE(context.idToDescriptor.size() == 3);
        CHECK(context.idToDescriptor[0] == "items/stock.asset$4");
        CHECK(context.idToDescriptor[1] == "$1");
        CHECK(context.idToDescriptor[2].empty());
        auto copy = std::dynamic_pointer_cast<BnItem>(objects[0].object);
        // The link is the loaded object itself and not a copy, since the document stores only its
        // address.
        CHECK(copy->link == material);
        // An empty reference text reads as null, so the link to the stranger is lost in the round
        // trip.
        CHECK(copy->owned[0]->link == nullptr);
    }

    SECTION("a fixed reference text stands for an object without an address")
    {
        BinarySerializerContext mocked;
        mocked.AddMockObjectId(stranger, "mock/other.asset$9");
        mocked.AddMockObjectId(stranger, "mock/stranger.asset$2");
        BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &root, mocked);
        // The mocked context is only used for writing. A separate context reads the bytes, so the
        // texts checked below come from the reference table and not from the mock entries.
        ReadingContext reading(BufferBytes(mocked));
        std::vector<BinaryDocumentObject> objects;
        REQUIRE(BinarySerializer::ReadDocument(reading.context, objects));
        REQUIRE(reading.context.idToDescriptor.size() == 3);
        // Without a database the loaded object has no name; the mock replaced the earlier text.
        CHECK(reading.context.idToDescriptor[0].empty());
        CHECK(reading.context.idToDescriptor[2] == "mock/stranger.asset$2");
    }
}

TEST_CASE("Binary form: a pointer to an object of the wrong class reads as null", "[serialization]")
{
    // A damaged or hand-made document may point a BnItem field at a BnMaterial record.
    Bytes bytes;
    // Sizes by field: type name, value, empty label, link and owned count make 34 bytes; type name
    // and one float make 18. The second record therefore starts at 4 + 34 = 38 and the tables at
    // 56, which are the offsets written below.
    const size_t itemRecord = 10 + 4 + 4 + 8 + 8;
    const size_t materialRecord = 14 + 4;
    bytes.U32(static_cast<uint32_t>(4 + itemRecord + materialRecord));
    bytes.Str("BnItem").I32(1).Str("").U64(1).U64(0);
    bytes.Str("BnMaterial").Add(0.25f);
    bytes.U32(2).U32(4).Str("0").U32(static_cast<uint32_t>(4 + itemRecord)).Str("1");
    bytes.U32(1).Str("$1");

    qxtest::LogCapture log;
    ReadingContext reading(bytes.data);
    std::vector<BinaryDocumentObject> objects;
    // A mismatched pointer is no reason to reject the document: the read succeeds, both records
    // become objects, and only the field is left null with a warning.
    REQUIRE(BinarySerializer::ReadDocument(reading.context, objects));
    REQUIRE(objects.size() == 2);
    auto item = std::dynamic_pointer_cast<BnItem>(objects[0].object);
    REQUIRE(item);
    CHECK(item->link == nullptr);
    CHECK(log.Count(LogLevel::Warning, "not a 'BnItem'") == 1);
}

TEST_CASE("Binary form: an unknown type stops the read with its log line", "[serialization]")
{
    // A record of a class the reading registry does not know, followed by another record.
    std::vector<uint8_t> bytes;
    {
        BinarySerializerContext context;
        // Queued by hand, as these three objects do not own one another and no single root would
        // bring them all into one document.
        context.objectsRequestedToSerialize = {std::make_shared<BnItem>(), std::make_shared<BnUnknown>(),
                                               std::make_shared<BnMaterial>()};
        context.FlushRequiestedToSerialize();
        bytes = BufferBytes(context);
    }
    qxtest::LogCapture log;
    ReadingContext reading(bytes);
    std::vector<BinaryDocumentObject> objects;
    // The call still returns true. The result is the objects before the unknown record; the
    // BnMaterial after it is not read, so callers cannot take true to mean that every record
    // arrived.
    CHECK(BinarySerializer::ReadDocument(reading.context, objects));
    REQUIRE(objects.size() == 1);
    CHECK(dynamic_cast<BnItem*>(objects[0].object.get()));
    CHECK(log.Count(LogLevel::Error, "Unknown type BnUnknown") == 1);
}

TEST_CASE("Binary form: every truncation and many corruptions of a small file fail without a crash",
          "[serialization]")
{
    CycleBreaker cycles;
    auto root = std::make_shared<BnHolder>();
    cycles.Add(root);
    root->owned = {MakeItem(4, "four"), MakeItem(5, "")};
    // The holder points at itself, so it never frees itself; that is why both it and the copy read
    // below go to the CycleBreaker.
    root->self = root;
    root->owned[0]->link = root->owned[1];
    const std::vector<uint8_t> whole = WriteDocument(root);
    {
        // Shows that the whole file reads, so the failures below come from the missing bytes and
        // not from the data.
        ReadingContext reading(whole);
        const std::shared_ptr<Object> copy = BinarySerializer::ReadMainObject(reading.context);
        REQUIRE(copy);
        cycles.Add(copy);
    }

    qxtest::LogCapture log;
    SECTION("every prefix is rejected with one line")
    {
        for (size_t size = 0; size < whole.size(); ++size)
        {
            INFO("prefix of " << size << " of " << whole.size() << " bytes");
            // The log collects lines over the whole loop, so each prefix is measured against the
            // count before it. Exactly one line more means that a failure is reported once,
            // however many reads fail after it.
            const size_t linesBefore = log.Size();
            ReadingContext reading(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size)));
            std::vector<BinaryDocumentObject> objects;
            CHECK_FALSE(BinarySerializer::ReadDocument(reading.context, objects));
            CHECK(objects.empty());
            CHECK(log.Size() == linesBefore + 1);
        }
    }

    SECTION("damaged bytes never read outside the data")
    {
        // Every byte is replaced in turn by all bits set, all but the top bit, none, and the top
        // bit alone. This drives lengths, counts, offsets and indices to negative, huge and zero
        // values.
        for (size_t at = 0; at < whole.size(); ++at)
            for (const uint8_t damage : {uint8_t(0xFF), uint8_t(0x7F), uint8_t(0x00), uint8_t(0x80)})
            {
                std::vector<uint8_t> damaged = whole;
                damaged[at] = damage;
                ReadingContext reading(damaged);
                std::vector<BinaryDocumentObject> objects;
                // The result is ignored on purpose: damage to a plain value such as an item's
                // number leaves a document that still reads.
                BinarySerializer::ReadDocument(reading.context, objects);
                // A changed pointer index can link objects into a cycle the original did not have,
                // so every object read is registered, not just the first.
                for (const BinaryDocumentObject& object : objects)
                    cycles.Add(object.object);
            }
        SUCCEED("no crash and no out-of-bounds read (checked under ASan)");
    }

    SECTION("a huge element count fails before anything is allocated")
    {
        Bytes bytes;
        // The offset is the header plus one record: 4 + 34 = 38. Both tables are valid, so the
        // owned count in the record, 2^63 - 1, is the only thing wrong.
        bytes.U32(4 + 10 + 4 + 4 + 8 + 8);
        bytes.Str("BnItem").I32(1).Str("").U64(0).U64(0x7FFFFFFFFFFFFFFFull);
        bytes.U32(1).U32(4).Str("0").U32(0);
        ReadingContext reading(bytes.data);
        std::vector<BinaryDocumentObject> objects;
        CHECK_FALSE(BinarySerializer::ReadDocument(reading.context, objects));
        CHECK(log.Count(LogLevel::Error, "element count larger than the data left") == 1);
    }
}

TEST_CASE("Binary form: DeserializeFromContext copies into a value or stores the pointer", "[serialization]")
{
    BinarySerializerContext context;
    context.types = &FixtureTypes();
    const std::shared_ptr<BnItem> original = MakeItem(11, "eleven");
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &original, context);
    const std::vector<uint8_t> bytes = BufferBytes(context);

    SECTION("into a value of the class")
    {
        ReadingContext reading(bytes);
        BnItem value;
        // The type passed decides what the target is: a class type fills the object in place,
        // while a shared pointer type, as in the next section, receives the newly read object.
        REQUIRE(BinarySerializer::DeserializeFromContext(BnItem::TypeOf(), &value, reading.context));
        CHECK(value.value == 11);
        CHECK(value.label == "eleven");
    }
    SECTION("into a shared pointer")
    {
        ReadingContext reading(bytes);
        std::shared_ptr<BnItem> pointer;
        REQUIRE(BinarySerializer::DeserializeFromContext(GetReflectedType<std::shared_ptr<BnItem>>(), &pointer,
                                                         reading.context));
        REQUIRE(pointer);
        CHECK(pointer != original);
        CHECK(pointer->label == "eleven");
    }
    SECTION("a value of another class is left as it was")
    {
        ReadingContext reading(bytes);
        BnMaterial material;
        material.shininess = 3.0f;
        // The document's main object is a BnItem, so the class does not match. The call must fail
        // before it touches the target, which the value set above makes visible.
        CHECK_FALSE(BinarySerializer::DeserializeFromContext(BnMaterial::TypeOf(), &material, reading.context));
        CHECK(material.shininess == 3.0f);
    }
}

TEST_CASE("Binary form: a load by the asset database queues pointers and re-homes owned objects", "[serialization]")
{
    FakeDatabase fake;
    auto root = MakeItem(1, "root");
    auto child = MakeItem(2, "child");
    root->owned = {child};
    auto elsewhere = std::make_shared<BnItem>();
    fake.AddLoaded("levels/other.asset", "5", elsewhere);
    child->link = elsewhere;
    // Written with the database, so the child's link is stored as "levels/other.asset$5". The
    // reference to the child itself stays local, "$1".
    const std::vector<uint8_t> bytes = WriteDocument(root, &fake.database);
    // The address is already in the bytes as text, so the read starts with objectPaths emptied.
    fake.database.objectPaths.clear();

    ReadingContext reading(bytes);
    // With a database handle in the context, pointers are not resolved during the read but left as
    // requests in the database.
    AssetDatabase_BinaryImporterHandle handle(&fake.database, "levels/a.bin");
    reading.context.database = &fake.database;
    reading.context.databaseHandle = &handle;
    reading.context.assetFilePath = "levels/a.bin";
    reading.context.alternativeEmptyPath = "levels/a.bin";
    // These two settings give the owned child a new address: local id "1" with the prefix, in the
    // replacement file. The request itself still names the child by the path being loaded,
    // "levels/a.bin$1".
    reading.context.emptyPathAssetFilePathReplacement = "levels/scene.asset";
    reading.context.emptyPathLIDPrefix = "copy_";
    std::vector<BinaryDocumentObject> objects;
    REQUIRE(BinarySerializer::ReadDocument(reading.context, objects));
    REQUIRE(objects.size() == 2);

    // Pointers wait for the database: nothing is set by the reader itself.
    auto readRoot = std::dynamic_pointer_cast<BnItem>(objects[0].object);
    auto readChild = std::dynamic_pointer_cast<BnItem>(objects[1].object);
    CHECK(readRoot->owned[0] == nullptr);
    CHECK(readChild->link == nullptr);
    std::vector<AssetDatabase::SetPointerRequest>& requests = fake.database.setPointerRequests;
    // One request for root's owned entry and one for the child's link. Root's own link is null and
    // makes none.
    REQUIRE(requests.size() == 2);
    CHECK(requests[0].descriptor.GetFullPath() == "levels/a.bin$1");
    // The request keeps the address of the element inside the owned vector, so the vector must not
    // be resized until the pointer has been set.
    CHECK(requests[0].target == reinterpret_cast<std::shared_ptr<Object>*>(&readRoot->owned[0]));
    CHECK(requests[0].requester == objects[0].object);
    CHECK(requests[0].targetType == BnItem::TypeOf());
    CHECK(requests[1].descriptor.GetFullPath() == "levels/other.asset$5");
    CHECK(requests[1].requester == objects[1].object);

    // The owned child is re-homed into the replacement file under the prefixed id.
    REQUIRE(fake.database.loadingQueueOwned.size() == 1);
    CHECK(fake.database.loadingQueueOwned[0].GetFullPath() == "levels/scene.asset$copy_1");
    // The redirection is stored per requesting object and leads from the address in the request to
    // the new one, which connects the two names of the child.
    CHECK(fake.database.objectPointerRedirections[objects[0].object.get()]["levels/a.bin$1"] ==
          "levels/scene.asset$copy_1");
    bool queuedOther = false;
    for (const AssetDatabase::LoadingRequest& request : fake.database.loadingQueue)
        queuedOther = queuedOther || request.assetPath == "levels/other.asset";
    CHECK(queuedOther);
    CHECK(fake.database.currentlyDeserializedObject == nullptr);
    // The targets point into readRoot and readChild. Those are destroyed before the fake database,
    // so the requests are dropped while their targets still exist.
    requests.clear();
}

TEST_CASE("Binary form: element counts are checked against what the elements can occupy", "[serialization]")
{
    qxtest::LogCapture log;
    SECTION("an array of values without bytes reads back whole")
    {
        auto arrays = std::make_shared<BnArrays>();
        // These 300 elements add nothing to the data but their count, so a check that asks for at
        // least one byte per element could refuse a valid array.
        arrays->empties.resize(300);
        arrays->bulky.resize(2);
        arrays->bulky[1].value = 12;
        arrays->after = 77;
        ReadingContext reading(WriteDocument(arrays));
        const auto copy = std::dynamic_pointer_cast<BnArrays>(BinarySerializer::ReadMainObject(reading.context));
        REQUIRE(copy);
        CHECK(copy->empties.size() == 300);
        CHECK(copy->bulky.size() == 2);
        CHECK(copy->bulky[1].value == 12);
        // The field behind the arrays has the right value only if reading them consumed exactly
        // the bytes that were written.
        CHECK(copy->after == 77);
        CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
    }
    SECTION("a count the data cannot hold allocates no more than the data read")
    {
        // 1000 elements claimed, 250 there: the read fails at the end of the data.
        Bytes bytes;
        bytes.U64(1000);
        // The 250 numbers fill 1000 bytes, so a claim of 1000 elements would pass a check that
        // counts one byte for each. Only reading them shows that the data ends early.
        for (int32_t i = 0; i < 250; ++i)
            bytes.I32(i);
        BinarySerializerContext context;
        // The buffer is a view of bytes, which must outlive the context. It holds a bare array
        // without a document around it, hence the direct call to Deserialize.
        context.buffer = RawBinaryBuffer(bytes.data.data(), bytes.data.size());
        std::vector<BnBulky> read;
        BinarySerializer serializer(&context);
        CHECK_FALSE(GetReflectedType<std::vector<BnBulky>>()->Deserialize(serializer, &read));
        // Leaves room for a vector that doubles as it grows from the 250 elements present, 516 in
        // all, but not for a reserve of the claimed 1000.
        CHECK(read.capacity() <= 2 * 250 + 16);
        CHECK(log.Count(LogLevel::Error, "") >= 1);
    }
    SECTION("a count of byteless values beyond any real document is refused")
    {
        Bytes bytes;
        // Elements without bytes cannot be limited by the data left, so a count of 268,435,456 has
        // to be refused by a limit of its own. The capacity of 0 below shows that nothing was
        // reserved first.
        bytes.U64(0x10000000ull);
        BinarySerializerContext context;
        context.buffer = RawBinaryBuffer(bytes.data.data(), bytes.data.size());
        std::vector<BnEmpty> read;
        BinarySerializer serializer(&context);
        CHECK_FALSE(GetReflectedType<std::vector<BnEmpty>>()->Deserialize(serializer, &read));
        CHECK(read.capacity() == 0);
        CHECK(log.Count(LogLevel::Error, "element count larger than the data left") == 1);
    }
}

TEST_CASE("A bare '$' reference reads as null with a warning in the text and binary forms", "[serialization]")
{
    // Object::Instantiate is given no context here, so the fixture classes have to be known
    // globally.
    RegisterFixtureTypesGlobally();
    qxtest::LogCapture log;
    SECTION("text, through Object::Instantiate")
    {
        const auto item = std::dynamic_pointer_cast<BnItem>(
            Object::Instantiate(std::string_view("BnItem$1:\n  value: 3\n  link: $\n  owned: [$]\nBnItem$2:\n  value: 4\n")));
        REQUIRE(item);
        CHECK(item->value == 3);
        CHECK(item->link == nullptr);
        // The bad entry keeps its place in the list as a null, so the size stays 1. The link and
        // this entry each cause a warning, which makes two.
        REQUIRE(item->owned.size() == 1);
        CHECK(item->owned[0] == nullptr);
        CHECK(log.Count(LogLevel::Warning, "Reference '$' names no object") == 2);
    }
    SECTION("binary: a reference-table entry without an id is not the document's first object")
    {
        Bytes bytes;
        bytes.U32(39);
        bytes.Str("BnItem").I32(7).Str("r").U64(1).U64(0);
        REQUIRE(bytes.Size() == 39);
        bytes.U32(1).U32(4).Str("0");
        // The link holds index 1, which leads to this entry. Its id part is empty, while the
        // document's one record has the id "0", so the link must not fall back to that record and
        // point the item at itself.
        bytes.U32(1).Str("$");
        ReadingContext reading(bytes.data);
        const auto item = std::dynamic_pointer_cast<BnItem>(BinarySerializer::ReadMainObject(reading.context));
        REQUIRE(item);
        CHECK(item->value == 7);
        CHECK(item->link == nullptr);
        CHECK(log.Count(LogLevel::Warning, "Reference '$' names no object") == 1);
    }
}
