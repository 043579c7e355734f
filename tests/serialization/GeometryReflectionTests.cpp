// The reflected geometry and random types: AABB and RectInt as fields of a reflected class in
// the text and binary forms, and the static functions Mathf and Random publish.

#include <catch2/catch.hpp>

#include "math/AABB.h"
#include "math/Mathf.h"
#include "math/Random.h"
#include "math/RectInt.h"
#include "reflection/Reflection.h"
#include "serialization/BinarySerializer.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"
#include "TestLogCapture.h"

#include <qx/yaml/Yaml.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace geometry_reflection_tests
{
// Holds the geometry types both as plain fields and as vector elements, so one round trip covers a
// box, a rectangle and an array of rectangles.
class GrBounded : public Object
{
    REFLECTED_CLASS(GrBounded, Object)

public:
    AABB bounds;
    RectInt rect;
    std::vector<RectInt> cells;
    // Registered last, behind the variable-length cells: a binary reader that consumed too many or
    // too few bytes for the geometry would not find 42 here.
    int32_t after = 0;
};

REFLECT_BEGIN_UNREGISTERED(GrBounded)
REFLECT_FIELD(bounds);
REFLECT_FIELD(rect);
REFLECT_FIELD(cells);
REFLECT_FIELD(after);
REFLECT_END()

namespace
{
// Bounds gets six distinct numbers and rect four, so swapped corners or axes show up in a
// comparison. The floats, such as -1.5 and 4.25, are exact in binary, which lets the round trips
// be compared with ==.
std::shared_ptr<GrBounded> MakeBounded()
{
    auto object = std::make_shared<GrBounded>();
    object->bounds = AABB({-1.5f, 0.0f, 2.0f}, {3.0f, 4.25f, 8.0f});
    object->rect = RectInt({2, -3}, {40, 17});
    object->cells = {RectInt({0, 0}, {1, 1}), RectInt({-7, 5}, {9, 6})};
    object->after = 42;
    return object;
}

void CheckSame(const GrBounded& copy, const GrBounded& original)
{
    CHECK(copy.bounds.min == original.bounds.min);
    CHECK(copy.bounds.max == original.bounds.max);
    CHECK(copy.rect == original.rect);
    // Has to end the test on a mismatch: the loop below indexes original.cells with positions
    // taken from copy.cells and would run past the end if the copy had more elements.
    REQUIRE(copy.cells.size() == original.cells.size());
    for (size_t i = 0; i < copy.cells.size(); ++i)
        CHECK(copy.cells[i] == original.cells[i]);
    CHECK(copy.after == original.after);
}

// Searches linearly by name alone, so of two overloads the one listed first is returned. The
// result is null when nothing matches, which callers have to rule out before using it.
const ReflectedMethod* FindMethod(const ReflectedTypeBase* type, std::string_view name)
{
    for (const ReflectedMethod& method : type->GetMethods())
        if (name == method.name)
            return &method;
    return nullptr;
}
} // namespace

TEST_CASE("Geometry reflection: AABB and RectInt are reflected classes with the fields min and max", "[reflection]")
{
    struct Case
    {
        ReflectedTypeBase* type;
        const char* name;
        ReflectedTypeBase* fieldType;
    };
    const Case cases[] = {
        {GetReflectedType<AABB>(), "AABB", GetReflectedType<qx::Vector3>()},
        {GetReflectedType<RectInt>(), "RectInt", GetReflectedType<qx::Vector2Int>()},
    };
    for (const Case& c : cases)
    {
        INFO(c.name);
        REQUIRE(c.type != nullptr);
        // The string_view makes this compare characters; two bare const char pointers would be
        // compared by address.
        CHECK(std::string_view(c.type->GetName()) == c.name);
        std::vector<std::string> fields;
        for (const ReflectedField& field : c.type->fields)
        {
            fields.push_back(field.name);
            CHECK(field.type == c.fieldType);
        }
        // The names were gathered in list order, so a third field, or max listed before min, fails
        // here just as a wrong name does.
        CHECK(fields == std::vector<std::string>{"min", "max"});
    }
    // Listed in the static registry, so that stored files and Lua find them by name.
    const std::vector<ReflectedTypeBase*>& registered = GameLibraryStaticStorage::Get().registeredTypes;
    for (ReflectedTypeBase* type : {AABB::TypeOf(), RectInt::TypeOf(), Mathf::TypeOf(), Random::TypeOf()})
    {
        INFO(type->GetName());
        // Types are matched by address, and a count of exactly one rejects a type registered twice
        // as well as a missing one.
        CHECK(std::count(registered.begin(), registered.end(), type) == 1);
    }
    CHECK(std::string_view(Mathf::TypeOf()->GetName()) == "Mathf");
    CHECK(std::string_view(Random::TypeOf()->GetName()) == "Random");
}

TEST_CASE("Geometry reflection: a class holding boxes and rectangles round-trips through the text form",
          "[reflection][serialization]")
{
    // Opened before anything is serialized, so the check at the end covers warnings from both the
    // writing and the reading.
    qxtest::LogCapture log;
    const auto original = MakeBounded();
    qx::yaml::Tree tree;
    TextSerializerContext context;
    TextSerializer out(&context, tree.Root().AppendChild("v"));
    REQUIRE(GrBounded::TypeOf()->Serialize(out, original.get()));
    const std::string text = qx::yaml::EmitToString(tree.Root());
    INFO(text);
    // Written field by field: the box and the rectangle are maps of their two corners.
    CHECK(text.find("bounds:") != std::string::npos);
    // These two searches only show that the names occur somewhere, since rect and cells use them
    // too. CheckSame below is what ties the numbers to their fields.
    CHECK(text.find("min:") != std::string::npos);
    CHECK(text.find("max:") != std::string::npos);

    // The text is parsed into a second tree and read with a second context, so nothing remembered
    // from the writing can help the reading.
    qx::yaml::Tree reread;
    REQUIRE(qx::yaml::Parse(reread, text));
    GrBounded copy;
    TextSerializerContext readContext;
    REQUIRE(GrBounded::TypeOf()->Deserialize(TextSerializer(&readContext, reread.Root()["v"]), &copy));
    CheckSame(copy, *original);
    CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("Geometry reflection: a default box keeps its empty extent through the text form", "[reflection][serialization]")
{
    qx::yaml::Tree tree;
    TextSerializerContext context;
    // The corners of a default box are compared exactly after the trip, so the text has to carry
    // them without loss.
    const AABB empty;
    TextSerializer out(&context, tree.Root().AppendChild("v"));
    REQUIRE(GetReflectedType<AABB>()->Serialize(out, &empty));
    // Starts as a point at the origin, not as a default box. If Deserialize left it alone,
    // expanding to (1, 2, 3) would keep min at (0, 0, 0) and the last checks would fail.
    AABB copy({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    REQUIRE(GetReflectedType<AABB>()->Deserialize(TextSerializer(&context, tree.Root()["v"]), &copy));
    CHECK(copy.min == empty.min);
    CHECK(copy.max == empty.max);
    // Still the box that the first Expand turns into the point.
    copy.Expand({1.0f, 2.0f, 3.0f});
    CHECK(copy.min == qx::Vector3(1.0f, 2.0f, 3.0f));
    CHECK(copy.max == qx::Vector3(1.0f, 2.0f, 3.0f));
}

TEST_CASE("Geometry reflection: a class holding boxes and rectangles round-trips through the binary form",
          "[reflection][serialization]")
{
    qxtest::LogCapture log;
    const auto original = MakeBounded();
    // The serializer gets an untyped address plus a reflected type, so the variable behind &root
    // has to be exactly a shared_ptr<Object>; the address of original would not match.
    const std::shared_ptr<Object> root = original;
    BinarySerializerContext writing;
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &root, writing);
    // Copies the written range into a vector, which then backs the reading buffer and can be cut
    // short in the section below.
    std::vector<uint8_t> bytes(writing.buffer.begin, writing.buffer.begin + writing.buffer.TotalSize());

    SerializationInfoStorage types;
    // The class is reflected without registration, so the reader can only learn of it through this
    // storage.
    types.Register(GrBounded::TypeOf());
    BinarySerializerContext reading;
    reading.buffer = RawBinaryBuffer(bytes.data(), bytes.size());
    reading.types = &types;
    // The cast gives null both for a failed read and for an object of another class, so the
    // REQUIRE below covers the two cases.
    const auto copy = std::dynamic_pointer_cast<GrBounded>(BinarySerializer::ReadMainObject(reading));
    REQUIRE(copy);
    CheckSame(*copy, *original);
    CHECK(log.CountAtLeast(LogLevel::Warning) == 0);

    // Each box is its six floats, each rectangle its four integers: a record cut inside the
    // rectangles fails the read instead of leaving half a value.
    SECTION("a truncated record fails the read")
    {
        qxtest::LogCapture truncatedLog;
        // Integer division rounds an odd size down, so the cut record is shorter than the whole
        // one.
        const size_t cut = bytes.size() / 2;
        std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        BinarySerializerContext damaged;
        damaged.buffer = RawBinaryBuffer(truncated.data(), truncated.size());
        // The same types as in the successful read, which leaves the missing bytes as the only
        // difference between the two.
        damaged.types = &types;
        CHECK_FALSE(BinarySerializer::ReadMainObject(damaged));
        CHECK(truncatedLog.CountAtLeast(LogLevel::Error) >= 1);
    }
}

TEST_CASE("Geometry reflection: Mathf and Random publish their static functions with argument names", "[reflection]")
{
    struct Case
    {
        ReflectedTypeBase* type;
        const char* method;
        // Expected argument names in declaration order; an empty list stands for a function
        // without arguments.
        std::vector<const char*> args;
    };
    const std::vector<Case> cases = {
        {Random::TypeOf(), "Range", {"minInclusive", "maxExclusive"}},
        {Random::TypeOf(), "InsideUnitSphere", {}},
        {Mathf::TypeOf(), "SetRot", {"m", "q"}},
        {Mathf::TypeOf(), "GetRot", {"m"}},
        {Mathf::TypeOf(), "SetPos", {"m", "p"}},
        {Mathf::TypeOf(), "GetPos", {"m"}},
        {Mathf::TypeOf(), "SetScale", {"m", "s"}},
        {Mathf::TypeOf(), "GetScale", {"m"}},
        {Mathf::TypeOf(), "InverseLerp", {"a", "b", "value"}},
        {Mathf::TypeOf(), "Lerp", {"a", "b", "t"}},
        {Mathf::TypeOf(), "Abs", {"x"}},
    };
    for (const Case& c : cases)
    {
        INFO(c.method);
        const ReflectedMethod* method = FindMethod(c.type, c.method);
        REQUIRE(method != nullptr);
        // Checked before the loop, which indexes method->args up to the expected count.
        REQUIRE(method->argsCount == static_cast<int32_t>(c.args.size()));
        for (size_t i = 0; i < c.args.size(); ++i)
            CHECK(std::string_view(method->args[i].name) == c.args[i]);
    }
    // The totals close the table above, with its two Random rows and nine Mathf rows: a function
    // published without a row here changes a total and fails.
    CHECK(Random::TypeOf()->GetMethods().size() == 2);
    CHECK(Mathf::TypeOf()->GetMethods().size() == 9);
}

TEST_CASE("Geometry reflection: the published functions call the engine's own", "[reflection]")
{
    SECTION("Random.Range is the float overload and draws from the process generator")
    {
        const ReflectedMethod* range = FindMethod(Random::TypeOf(), "Range");
        REQUIRE(range);
        CHECK(range->returnType == GetReflectedType<float>());
        // The generator is seeded with the same number before the direct call and before the
        // reflected one. Both draws start from one state, so equal results show that they go
        // through the same function.
        Random::SetSeed(1234);
        const float expected = Random::Range(2.0f, 5.0f);
        Random::SetSeed(1234);
        float minInclusive = 2.0f;
        float maxExclusive = 5.0f;
        // Invoke takes the address of each argument, in declaration order. The null passed before
        // the result slot is the instance, which a static function does not need.
        void* args[] = {&minInclusive, &maxExclusive};
        // Lies outside the range from 2 to 5, so a call that left the slot untouched could not
        // match expected.
        float result = -1.0f;
        range->Invoke(nullptr, &result, args);
        CHECK(result == expected);
        CHECK(Random::GetSeed() != 1234);
        // The generator is shared by the whole process; this leaves it at a fixed seed instead of
        // wherever the draw above put it.
        Random::SetSeed(0);
    }
    SECTION("Mathf.Lerp is the clamping float overload; Mathf.SetPos writes the matrix it is given")
    {
        const ReflectedMethod* lerp = FindMethod(Mathf::TypeOf(), "Lerp");
        REQUIRE(lerp);
        float a = 1.0f;
        float b = 3.0f;
        // Beyond the end on purpose: without clamping the result would be 1 + (3 - 1) * 2 = 5,
        // while t clamped to 1 gives 3.
        float t = 2.0f;
        void* lerpArgs[] = {&a, &b, &t};
        float result = 0.0f;
        lerp->Invoke(nullptr, &result, lerpArgs);
        CHECK(result == 3.0f);

        const ReflectedMethod* setPos = FindMethod(Mathf::TypeOf(), "SetPos");
        REQUIRE(setPos);
        qx::Matrix4 m = qx::Matrix4::Identity();
        qx::Vector3 p(4.0f, 5.0f, 6.0f);
        // The first slot is the address of m itself, so the call changes this matrix and not a
        // copy. An identity matrix has no translation, so reading (4, 5, 6) back proves the write.
        void* posArgs[] = {&m, &p};
        setPos->Invoke(nullptr, nullptr, posArgs);
        CHECK(Mathf::GetPos(m) == p);
    }
}
} // namespace geometry_reflection_tests
