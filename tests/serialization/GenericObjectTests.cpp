/*
 * Exercises GenericObject, a value whose fields are described at run time by a
 * ReflectedGenericObject, in memory and through the text and binary forms. The tests add fields to
 * a type, construct a value over it and reach the fields by name as untyped pointers, which they
 * cast to the type each field was added with. A read gives the value a type built from the names
 * in the data and new storage, so field pointers taken earlier no longer hold. That is why several
 * cases follow the pointer requests queued during a read, in a fake database for text and in the
 * reading context for binary. Text reads look types up by name, so those cases call
 * RegisterFixtureTypesGlobally first.
 */
#include <catch2/catch.hpp>

#include "serialization/BinaryTestSupport.h"
#include "serialization/GenericObject.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"
#include "TestLogCapture.h"

#include <qx/yaml/Yaml.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace binary_tests;

namespace
{
/// A run-time type with speed (float) and target (shared pointer to BnItem).
std::shared_ptr<ReflectedGenericObject> SpeedTargetType()
{
    // Each call builds a separate type object. The order of the AddField calls decides the layout
    // that the storage test checks.
    auto type = std::make_shared<ReflectedGenericObject>();
    type->AddField("speed", GetReflectedType<float>());
    type->AddField("target", GetReflectedType<std::shared_ptr<BnItem>>());
    return type;
}

float& Speed(const GenericObject& value)
{
    // The cast is unchecked: the value must have a field "speed" that was added as float. The
    // reference points into the value's storage and ends with it, for instance when the value is
    // assigned or read again.
    return *static_cast<float*>(value.GetFieldPtr("speed"));
}

std::vector<std::string> FieldNames(const GenericObject& value)
{
    std::vector<std::string> names;
    // An empty value has no type, which gives an empty list here.
    if (value.type)
        for (const ReflectedField& field : value.type->fields)
            names.push_back(field.name);
    return names;
}

std::vector<std::string> FieldTypes(const GenericObject& value)
{
    // Gives the names that the serialised forms store, so types from two separate reads can be
    // compared by content.
    std::vector<std::string> names;
    if (value.type)
        for (const ReflectedField& field : value.type->fields)
            names.push_back(field.type->GetName());
    return names;
}

/// The YAML text of value written as a generic object at the root.
std::string WriteText(const GenericObject& value)
{
    TextSerializerContext context;
    // The context starts without a tree, and the root serializer below works on the one set here.
    context.yamlTree = std::make_shared<qx::yaml::Tree>();
    TextSerializer root = context.GetRoot();
    // The object passes as an untyped pointer, so it has to match the type whose Serialize is
    // called.
    GenericObject::TypeOf()->Serialize(root, &value);
    return root.ToYamlString();
}

/// Reads text (a generic object at the root) into value.
void ReadText(std::string_view text, GenericObject& value)
{
    TextSerializerContext context;
    context.yamlTree = std::make_shared<qx::yaml::Tree>();
    // Text that is not YAML ends the test here, before the value is touched.
    REQUIRE(qx::yaml::Parse(*context.yamlTree, text));
    // No database handle is set, so this helper serves texts without references to assets. The
    // value may already have fields; the read replaces them.
    GenericObject::TypeOf()->Deserialize(context.GetRoot(), &value);
}

std::vector<uint8_t> WriteBinary(const ReflectedTypeBase* type, const void* value)
{
    // Each call has its own context, so the result holds the bytes of this one value from the
    // start of the buffer. The type must be that of the object behind value.
    BinarySerializerContext context;
    BinarySerializer serializer(&context);
    type->Serialize(serializer, value);
    return BufferBytes(context);
}
} // namespace

TEST_CASE("Generic objects: storage, copies and moves", "[serialization]")
{
    GenericObject value(SpeedTargetType());
    REQUIRE(value.data);
    Speed(value) = 2.5f;
    auto item = std::make_shared<BnItem>();
    *static_cast<std::shared_ptr<BnItem>*>(value.GetFieldPtr("target")) = item;

    // Fields lie in order, each at its alignment.
    CHECK(value.type->FindField("speed")->offset == 0);
    // The 4 bytes of speed are followed by padding, target starts at 16, and the whole takes 32. A
    // change in the layout rule shows up here first.
    CHECK(value.type->FindField("target")->offset == 16);
    CHECK(value.type->SizeOf() == 32);

    GenericObject copy(value);
    // The copy has storage of its own, and its fields are copied by their own types. The count of
    // 3 below is item, the field in value and the field in copy.
    CHECK(copy.data != value.data);
    CHECK(Speed(copy) == 2.5f);
    CHECK(item.use_count() == 3);

    GenericObject moved(std::move(copy));
    // Looking at the moved-from object is intended: a move must leave it empty with no storage, so
    // that only one object releases the fields.
    CHECK(copy.IsEmpty());
    CHECK(copy.data == nullptr);
    CHECK(Speed(moved) == 2.5f);

    // Copy-assigning an empty value leaves an empty value and releases the fields.
    moved = GenericObject();
    CHECK(moved.IsEmpty());
    CHECK(moved.data == nullptr);
    // Back from 3 to 2, as the field in moved was destroyed along with its storage; item and value
    // still hold the object.
    CHECK(item.use_count() == 2);
    // Without fields to describe, GetType falls back to the general type; with them it gives the
    // value's own run-time type.
    CHECK(moved.GetType() == GenericObject::TypeOf());
    CHECK(value.GetType() == value.type.get());
    CHECK(std::string(GenericObject::TypeOf()->GetName()) == "GenericObject");
}

TEST_CASE("Generic objects: text form", "[serialization]")
{
    RegisterFixtureTypesGlobally();

    SECTION("an empty value writes nothing and reads back empty")
    {
        CHECK(WriteText(GenericObject()).find("data") == std::string::npos);
        // Starts with fields, so that the read has to clear them; an object that was empty before
        // would prove nothing.
        GenericObject value(SpeedTargetType());
        ReadText("{}", value);
        CHECK(value.IsEmpty());
    }

    SECTION("data and type are written, and read back into a new type with the same fields")
    {
        GenericObject value(SpeedTargetType());
        // target stays a null pointer. It is still listed under "type", so the field itself is not
        // lost.
        Speed(value) = 4.0f;
        const std::string text = WriteText(value);
        qx::yaml::Tree tree;
        REQUIRE(qx::yaml::Parse(tree, text));
        // A whole number is written without a fraction, so 4.0f becomes "4" and reads back as the
        // same float.
        CHECK(tree.Root()["data"]["speed"].Val() == "4");
        CHECK(tree.Root()["type"]["speed"].Val() == "float");
        CHECK(tree.Root()["type"]["target"].Val() == "shared_ptr<BnItem>");

        GenericObject read;
        ReadText(text, read);
        CHECK(FieldNames(read) == std::vector<std::string>{"speed", "target"});
        CHECK(FieldTypes(read) == std::vector<std::string>{"float", "shared_ptr<BnItem>"});
        // The read builds its own type object. Two types with equal fields are therefore not equal
        // as pointers, and the names are compared instead.
        CHECK(read.type != value.type);
        CHECK(Speed(read) == 4.0f);
    }

    SECTION("a field of an unregistered type is dropped; the others keep their values")
    {
        qxtest::LogCapture log;
        GenericObject read;
        // The unknown field stands between two known ones. count still gets 7 because data is
        // matched to fields by name and not by position.
        ReadText("data: {speed: 1.5, ghost: 3, count: 7}\ntype: {speed: float, ghost: BnNoSuchType, count: int32_t}\n",
                 read);
        CHECK(FieldNames(read) == std::vector<std::string>{"speed", "count"});
        CHECK(Speed(read) == 1.5f);
        CHECK(*static_cast<int32_t*>(read.GetFieldPtr("count")) == 7);
        CHECK(log.Count(LogLevel::Warning, "ghost") == 1);
    }
}

TEST_CASE("Generic objects: references queued for a value read twice follow the surviving fields",
          "[serialization]")
{
    RegisterFixtureTypesGlobally();
    FakeDatabase fake;
    AssetDatabase_BinaryImporterHandle handle(&fake.database, "levels/a.asset");
    handle.alternativeEmptyPath = "levels/a.asset";

    // Does what ReadText does but also sets the database handle, so that references to assets are
    // queued in the fake database.
    const auto read = [&](std::string_view text, GenericObject& value) {
        TextSerializerContext context;
        context.yamlTree = std::make_shared<qx::yaml::Tree>();
        REQUIRE(qx::yaml::Parse(*context.yamlTree, text));
        context.databaseHandle = &handle;
        GenericObject::TypeOf()->Deserialize(context.GetRoot(), &value);
    };

    GenericObject value;
    // The reference is not resolved during the read. A request is queued that holds the address of
    // the field to fill later, and that address lies inside the storage of value.
    read("data: {speed: 1, target: $3}\ntype: {speed: float, target: shared_ptr<BnItem>}\n", value);
    REQUIRE(fake.database.setPointerRequests.size() == 1);
    CHECK(fake.database.setPointerRequests[0].target == value.GetFieldPtr("target"));

    // Catch runs the test from the top for each section, so each one begins with the first read
    // and its single request.
    SECTION("a field that moves keeps its request")
    {
        // The second read has the field in another place (its own data names no target).
        read("data: {speed: 2}\ntype: {extra: int32_t, speed: float, target: shared_ptr<BnItem>}\n", value);
        REQUIRE(fake.database.setPointerRequests.size() == 1);
        CHECK(value.type->FindField("target")->offset != 0);
        // The request has to follow the field into the new storage; with the old address a later
        // load would write into freed memory.
        CHECK(fake.database.setPointerRequests[0].target == value.GetFieldPtr("target"));
        CHECK(Speed(value) == 2.0f);
    }
    SECTION("a field that is dropped loses its request")
    {
        read("data: {speed: 2}\ntype: {speed: float}\n", value);
        REQUIRE(fake.database.setPointerRequests.size() == 1);
        // The request stays in the list with a null target instead of being removed, which is why
        // the size is still 1.
        CHECK(fake.database.setPointerRequests[0].target == nullptr);
    }
    SECTION("a field whose type changes loses its request")
    {
        // Same name, other pointee type. Filling the field from the old request would put a BnItem
        // into a pointer to BnMaterial, so the name alone is not enough to keep the request.
        read("data: {speed: 2}\ntype: {speed: float, target: shared_ptr<BnMaterial>}\n", value);
        CHECK(fake.database.setPointerRequests[0].target == nullptr);
    }
    // The requests may point into value, which is destroyed before the fake database, so they are
    // dropped while it is still alive.
    fake.database.setPointerRequests.clear();
    fake.database.loadingQueue.clear();
}

TEST_CASE("Generic objects: binary form", "[serialization]")
{
    SECTION("an empty value is the four bytes of the count 0 and reads back as a type without fields")
    {
        const GenericObject empty;
        const std::vector<uint8_t> bytes = WriteBinary(GenericObject::TypeOf(), &empty);
        // Without a type there are no fields to list, so the count is all that is written.
        CHECK(bytes == Bytes().U32(0).data);
        ReadingContext reading(bytes);
        GenericObject read(SpeedTargetType());
        REQUIRE(GenericObject::TypeOf()->Deserialize(BinarySerializer(&reading.context), &read));
        // Here the two forms differ: text reads back as an empty value, binary as a value that has
        // a type with no fields.
        REQUIRE(read.type);
        CHECK(read.type->fields.size() == 0);
    }

    SECTION("fields with their type names and lengths")
    {
        auto type = std::make_shared<ReflectedGenericObject>();
        type->AddField("speed", GetReflectedType<float>());
        type->AddField("name", GetReflectedType<std::string>());
        GenericObject value(type);
        Speed(value) = 3.0f;
        *static_cast<std::string*>(value.GetFieldPtr("name")) = "zed";
        const std::vector<uint8_t> bytes = WriteBinary(GenericObject::TypeOf(), &value);
        // The count comes first, then a type name and a field name for each field, then a byte
        // length and the data for each field. The string takes 7 bytes: 4 for its own length and 3
        // for "zed".
        const std::vector<uint8_t> expected =
            Bytes().U32(2).Str("float").Str("speed").Str("string").Str("name").U32(4).Add(3.0f).U32(7).Str("zed").data;
        CHECK(bytes == expected);

        ReadingContext reading(bytes);
        GenericObject read;
        REQUIRE(GenericObject::TypeOf()->Deserialize(BinarySerializer(&reading.context), &read));
        CHECK(FieldNames(read) == std::vector<std::string>{"speed", "name"});
        CHECK(Speed(read) == 3.0f);
        CHECK(*static_cast<std::string*>(read.GetFieldPtr("name")) == "zed");
    }

    SECTION("a field of an unregistered type is skipped and the rest of the read stays aligned")
    {
        // The numbers on both sides of the generic object show where the reading position ends up:
        // after reads as 22 only if exactly the bytes of the object were consumed.
        BnGenericHost host;
        host.before = 11;
        host.after = 22;
        auto type = std::make_shared<ReflectedGenericObject>();
        type->AddField("speed", GetReflectedType<float>());
        // Given directly by its type object, so it can be written, but its name is not found when
        // the bytes are read.
        type->AddField("secret", BnUnknown::TypeOf());
        type->AddField("count", GetReflectedType<int32_t>());
        host.generic = GenericObject(type);
        Speed(host.generic) = 6.0f;
        static_cast<BnUnknown*>(host.generic.GetFieldPtr("secret"))->secret = 1234;
        *static_cast<int32_t*>(host.generic.GetFieldPtr("count")) = 5;
        const std::vector<uint8_t> bytes = WriteBinary(BnGenericHost::TypeOf(), &host);

        qxtest::LogCapture log;
        ReadingContext reading(bytes);
        BnGenericHost read;
        REQUIRE(BnGenericHost::TypeOf()->Deserialize(BinarySerializer(&reading.context), &read));
        CHECK(read.before == 11);
        CHECK(read.after == 22);
        // The stored length lets the reader step over the data of secret without knowing its type,
        // so count behind it still reads as 5.
        CHECK(FieldNames(read.generic) == std::vector<std::string>{"speed", "count"});
        CHECK(Speed(read.generic) == 6.0f);
        CHECK(*static_cast<int32_t*>(read.generic.GetFieldPtr("count")) == 5);
        CHECK(log.Count(LogLevel::Warning, "'secret' has the unknown type 'BnUnknown'") == 1);
        // Nothing is left over, so the skipped field was stepped over by its full length.
        CHECK(reading.context.buffer.GetSizeToReadLeft() == 0);
    }

    SECTION("reading into a value again drops the pointers queued for its old storage")
    {
        // One field whose data is 8 bytes long and holds the number 1, not an address.
        const std::vector<uint8_t> one = Bytes().U32(1).Str("shared_ptr<BnItem>").Str("target").U32(8).U64(1).data;
        std::vector<uint8_t> twice = one;
        // The same object twice in a row, so the second read goes on in the same context where the
        // first one stopped.
        twice.insert(twice.end(), one.begin(), one.end());
        ReadingContext reading(twice);
        reading.context.idToDescriptor = {"$0"};
        GenericObject read;
        const BinarySerializer serializer(&reading.context);
        REQUIRE(GenericObject::TypeOf()->Deserialize(serializer, &read));
        REQUIRE(reading.context.pendingPointers.size() == 1);
        CHECK(reading.context.pendingPointers[0].target == read.GetFieldPtr("target"));
        REQUIRE(GenericObject::TypeOf()->Deserialize(serializer, &read));
        REQUIRE(reading.context.pendingPointers.size() == 2);
        // The first read's storage was replaced by the second, so its entry is kept but its target
        // is cleared; only the new entry points into the value.
        CHECK(reading.context.pendingPointers[0].target == nullptr);
        CHECK(reading.context.pendingPointers[1].target == read.GetFieldPtr("target"));
    }

    SECTION("a damaged field length fails the read")
    {
        // The length says 8 for a float of 4 bytes, and 8 bytes really follow. The read therefore
        // fails on the length itself and not because the data runs out.
        const std::vector<uint8_t> bytes = Bytes().U32(1).Str("float").Str("speed").U32(8).Add(1.0f).Add(2.0f).data;
        qxtest::LogCapture log;
        ReadingContext reading(bytes);
        GenericObject read;
        CHECK_FALSE(GenericObject::TypeOf()->Deserialize(BinarySerializer(&reading.context), &read));
        CHECK(log.Count(LogLevel::Error, "generic object field of the wrong length") == 1);
    }
}

TEST_CASE("Generic objects: a field absent from the data starts at zero", "[serialization]")
{
    RegisterFixtureTypesGlobally();
    // The allocator need not hand back the block that was just freed, so several rounds make it
    // more likely that a value lands on the filled memory.
    for (int round = 0; round < 16; ++round)
    {
        // Storage of the size the value takes, filled and freed just before: without
        // value-initialisation the absent fields would read it.
        for (size_t size : {24, 32, 40})
        {
            auto* junk = static_cast<uint8_t*>(::operator new(size, std::align_val_t{16}));
            // No byte of the pattern is zero, so a field left uninitialised in such a block would
            // not compare equal to zero.
            std::memset(junk, 0xAB, size);
            ::operator delete(junk, std::align_val_t{16});
        }
        GenericObject read;
        // Only count has data; the other three fields are known from the type alone.
        ReadText("data: {count: 3}\ntype: {count: int32_t, ratio: float, flag: bool, tally: int32_t}\n", read);
        REQUIRE(FieldNames(read) == std::vector<std::string>{"count", "ratio", "flag", "tally"});
        CHECK(*static_cast<int32_t*>(read.GetFieldPtr("count")) == 3);
        CHECK(*static_cast<float*>(read.GetFieldPtr("ratio")) == 0.0f);
        // Read as a byte because a bool holding 0xAB would not be a valid bool, and the check
        // could not be relied on to notice it.
        CHECK(*static_cast<uint8_t*>(read.GetFieldPtr("flag")) == 0);
        CHECK(*static_cast<int32_t*>(read.GetFieldPtr("tally")) == 0);
    }
}
