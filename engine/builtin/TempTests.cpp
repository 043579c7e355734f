// The fixture types of the built-in serialization and object tests, their test values and
// their comparison.

#include "builtin/TempTests.h"

#include "assets/Resources.h"
#include "builtin/BuiltInTests.h"
#include "core/System.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <catch2/catch.hpp>

#include <string_view>

namespace
{
/// Resources::Load of path as T through the running engine's resources; null without one.
template <class T>
std::shared_ptr<T> LoadResource(std::string_view path)
{
    Resources* resources = System<Resources>::GetInternal();
    return resources ? resources->Load<T>(path) : nullptr;
}

/// Collects the items of one comparison; stops taking items once the comparison has ended.
class ItemList
{
public:
    // Keeps a reference to the result, which must outlive the list; CompareFields declares the
    // result first for that.
    ItemList(FieldComparison& result, bool stopAtFirstDifference)
        : m_result(result)
        , m_stopAtFirstDifference(stopAtFirstDifference)
    {
    }

    /// False once nothing more is to be compared.
    bool Open() const { return !m_ended; }

    void Add(const char* expression, bool holds, bool isSize = false)
    {
        // Lets the caller write its comparisons as one flat sequence. Only the recording stops:
        // the arguments are evaluated before the call, so code that indexes an array must ask
        // Open() first.
        if (m_ended)
            return;
        // The failing item is stored before the list closes, so it is the last one recorded. Only
        // the pointer to the expression text is kept, which suits the string literals the macros
        // pass.
        m_result.items.push_back({expression, holds, isSize});
        if (!holds)
        {
            m_result.allEqual = false;
            // An unequal size closes the list in either mode; an unequal element closes it only
            // when stopAtFirstDifference is set.
            if (isSize || m_stopAtFirstDifference)
                m_ended = true;
        }
    }

private:
    FieldComparison& m_result;
    bool m_stopAtFirstDifference = false;
    bool m_ended = false;
};

/// Records one check of the running test case under the given expression text.
void RecordCheck(const char* macroName, const char* expression, bool holds, Catch::ResultDisposition::Flags disposition)
{
    // Uses Catch2's handler directly because the expression text is a run-time value, whereas
    // REQUIRE would print its own argument. Failures therefore carry this source position, and the
    // text is what identifies the field.
    Catch::AssertionHandler handler(Catch::StringRef(macroName), CATCH_INTERNAL_LINEINFO, Catch::StringRef(expression),
                                    disposition);
    handler.handleExpr(Catch::ExprLhs<bool>(holds));
    // Throws when a check with the Normal disposition has failed, which ends the test case; with
    // ContinueOnFailure it returns and later checks still run.
    handler.complete();
}

// Variadic so that an expression containing commas stays whole. The text is taken from the source
// as written, so a failed element shows "[i]" and not the index.
#define QX_COMPARE_ITEM(list, ...) list.Add(#__VA_ARGS__, static_cast<bool>(__VA_ARGS__))
#define QX_COMPARE_SIZE(list, ...) list.Add(#__VA_ARGS__, static_cast<bool>(__VA_ARGS__), true)
} // namespace

TestClassWithAllFields::TestClassWithAllFields(bool fillInFields)
{
    if (!fillInFields)
        return;
    boolField = true;
    boolField2 = false;
    intField = 42;
    floatField = 42.42f;
    // The outer spaces must survive a round trip, and the digits in stringField2 must come back as
    // text, not as a number.
    stringField = " 4 2 ";
    stringField2 = "42";

    enumField = TestEnum::ValB;
    // Two flags combined, 2 | 32 = 34, a value that no single enumerator has.
    enumFlagsField = TestEnumFlags::FlagValB | TestEnumFlags::FlagValF;

    genericObjectPtrField = LoadResource<Object>("test_object.asset$TestObject2");
    REQUIRE(genericObjectPtrField != nullptr);
    typedObjectPtrField = LoadResource<TestObject>("test_object.asset$TestObject3");
    REQUIRE(typedObjectPtrField != nullptr);

    nestedObjectField.boolField = false;
    // Differs from the default, but boolField2 has no field record and CompareFields skips it, so
    // a loaded value may hold false here and still compare equal.
    nestedObjectField.boolField2 = true;
    nestedObjectField.intField = 43;
    nestedObjectField.floatField = 43.43f;
    nestedObjectField.stringField = " 4 3 ";
    nestedObjectField.stringField2 = "43";

    boolVectorField = {true, false, false, true};
    intVectorField = {4, 2};
    floatVectorField = {4.2f, 2.4f};
    stringVectorField = {"4 8 15 16 23 42", "hello there", "general kenobi!"};
    // Needs typedObjectPtrField loaded above. The null entry and the repeated object check that
    // array positions and shared identity are both kept.
    typedObjectPtrVectorField = {nullptr, typedObjectPtrField, typedObjectPtrField};

    childStructVectorField.emplace_back();
    // The word null as a string, which must not come back as an empty or missing value.
    childStructVectorField.back().stringField = "null";
    childStructVectorField.emplace_back();
    childStructVectorField.back().stringField = "test";
    childStructVectorField.emplace_back();
    childStructVectorField.back().intField = 481516;
    childStructVectorField.back().stringField = "wow";
}

// Runs every comparison through one ItemList in a fixed order. Two filled values give 14 single
// items, 6 sizes and 4 + 2 + 2 + 3 + 3 + 3 * 5 = 29 element items, 49 in all; two default values
// give only the first 20.
FieldComparison TestClassWithAllFields::CompareFields(const TestClassWithAllFields& other, bool stopAtFirstDifference) const
{
    FieldComparison result;
    ItemList list(result, stopAtFirstDifference);
    QX_COMPARE_ITEM(list, boolField == other.boolField);
    QX_COMPARE_ITEM(list, intField == other.intField);
    QX_COMPARE_ITEM(list, floatField == other.floatField);
    QX_COMPARE_ITEM(list, stringField == other.stringField);
    QX_COMPARE_ITEM(list, stringField2 == other.stringField2);
    QX_COMPARE_ITEM(list, enumField == other.enumField);
    QX_COMPARE_ITEM(list, enumFlagsField == other.enumFlagsField);
    QX_COMPARE_ITEM(list, genericObjectPtrField == other.genericObjectPtrField);
    QX_COMPARE_ITEM(list, typedObjectPtrField == other.typedObjectPtrField);
    QX_COMPARE_ITEM(list, nestedObjectField.boolField == other.nestedObjectField.boolField);
    QX_COMPARE_ITEM(list, nestedObjectField.intField == other.nestedObjectField.intField);
    QX_COMPARE_ITEM(list, nestedObjectField.floatField == other.nestedObjectField.floatField);
    QX_COMPARE_ITEM(list, nestedObjectField.stringField == other.nestedObjectField.stringField);
    QX_COMPARE_ITEM(list, nestedObjectField.stringField2 == other.nestedObjectField.stringField2);

    QX_COMPARE_SIZE(list, boolVectorField.size() == other.boolVectorField.size());
    // Open() keeps the loop from reading past the shorter array: with sizes 4 and 3 the size item
    // fails, the list closes and no element is touched. A new array field needs the same pair of
    // size item and guarded loop.
    for (size_t i = 0; list.Open() && i < boolVectorField.size(); ++i)
        QX_COMPARE_ITEM(list, boolVectorField[i] == other.boolVectorField[i]);
    QX_COMPARE_SIZE(list, intVectorField.size() == other.intVectorField.size());
    for (size_t i = 0; list.Open() && i < intVectorField.size(); ++i)
        QX_COMPARE_ITEM(list, intVectorField[i] == other.intVectorField[i]);
    QX_COMPARE_SIZE(list, floatVectorField.size() == other.floatVectorField.size());
    for (size_t i = 0; list.Open() && i < floatVectorField.size(); ++i)
        QX_COMPARE_ITEM(list, floatVectorField[i] == other.floatVectorField[i]);
    QX_COMPARE_SIZE(list, stringVectorField.size() == other.stringVectorField.size());
    for (size_t i = 0; list.Open() && i < stringVectorField.size(); ++i)
        QX_COMPARE_ITEM(list, stringVectorField[i] == other.stringVectorField[i]);
    QX_COMPARE_SIZE(list, typedObjectPtrVectorField.size() == other.typedObjectPtrVectorField.size());
    for (size_t i = 0; list.Open() && i < typedObjectPtrVectorField.size(); ++i)
        QX_COMPARE_ITEM(list, typedObjectPtrVectorField[i] == other.typedObjectPtrVectorField[i]);
    QX_COMPARE_SIZE(list, childStructVectorField.size() == other.childStructVectorField.size());
    // Structures are compared member by member, without boolField2. The guard is tested once per
    // element, so after a difference that closes the list the rest of that element is still
    // evaluated but not recorded.
    for (size_t i = 0; list.Open() && i < childStructVectorField.size(); ++i)
    {
        QX_COMPARE_ITEM(list, childStructVectorField[i].boolField == other.childStructVectorField[i].boolField);
        QX_COMPARE_ITEM(list, childStructVectorField[i].intField == other.childStructVectorField[i].intField);
        QX_COMPARE_ITEM(list, childStructVectorField[i].floatField == other.childStructVectorField[i].floatField);
        QX_COMPARE_ITEM(list, childStructVectorField[i].stringField == other.childStructVectorField[i].stringField);
        QX_COMPARE_ITEM(list, childStructVectorField[i].stringField2 == other.childStructVectorField[i].stringField2);
    }
    return result;
}

void TestClassWithAllFields::RequireCompare(bool equals, const TestClassWithAllFields& other) const
{
    if (!equals)
    {
        // One difference settles the matter, so the comparison stops early: a filled value against
        // a default one already differs at boolField, and no check is recorded.
        if (CompareFields(other, true).allEqual)
            RecordCheck("REQUIRE", "!allFieldsAreEqual", false, Catch::ResultDisposition::Normal);
        return;
    }
    // The loop's reference to the items member keeps the whole temporary result alive until the
    // loop ends.
    for (const FieldCompareItem& item : CompareFields(other, false).items)
    {
        // Fields and elements are continuing checks, so one run can report several differences. A
        // size that does not hold is the last item, and its requirement ends the test case.
        if (item.isSize)
            RecordCheck("REQUIRE", item.expression, item.holds, Catch::ResultDisposition::Normal);
        else
            RecordCheck("CHECK", item.expression, item.holds, Catch::ResultDisposition::ContinueOnFailure);
    }
}

REFLECT_BEGIN_UNREGISTERED(TestClassWithSomeFields)
REFLECT_FIELD(intField);
REFLECT_FIELD(boolField);
REFLECT_FIELD(floatField);
REFLECT_FIELD(stringField);
REFLECT_FIELD(stringField2);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(TestClassWithAllFields)
REFLECT_FIELD(enumField);
REFLECT_FIELD(enumFlagsField);
REFLECT_FIELD(nestedObjectField);
REFLECT_FIELD(genericObjectPtrField);
// Reflected but not compared by CompareFields, so a test that cares about this field has to check
// it itself.
REFLECT_FIELD(genericObjectPtrField2);
REFLECT_FIELD(typedObjectPtrField);
REFLECT_FIELD(boolVectorField);
REFLECT_FIELD(intVectorField);
REFLECT_FIELD(floatVectorField);
REFLECT_FIELD(stringVectorField);
REFLECT_FIELD(childStructVectorField);
REFLECT_FIELD(typedObjectPtrVectorField);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(TestObject)
REFLECT_FIELD(intField);
REFLECT_FIELD(intField2);
REFLECT_FIELD(childStructField);
REFLECT_FIELD(defaultedStructField);
// The attribute marks this reference as owning; typedObjectPtrField may point to the same object
// without it.
REFLECT_FIELD(childObject, OwnedObjectFieldAttribute());
REFLECT_END()

void RegisterTempTestTypes()
{
    GameLibraryStaticStorage& storage = GameLibraryStaticStorage::Get();
    // Enums have no TypeOf member, so their types come from GetReflectedType.
    storage.AddRegisteredType(GetReflectedType<TestEnum>());
    storage.AddRegisteredType(GetReflectedType<TestEnumFlags>());
    storage.AddRegisteredType(TestObject::TypeOf());
    storage.AddRegisteredType(TestClassWithSomeFields::TypeOf());
    storage.AddRegisteredType(TestClassWithAllFields::TypeOf());
}

// Before the first case: test assets name these types.
QX_BUILTIN_STEP(5, &RegisterTempTestTypes)

namespace
{
// Clears the places in both structures where the object refers to itself. The caller must hold its
// own shared pointer during the call, or the first reset could destroy the object while it is
// being walked; both calls below pass one that is not a member of the object.
void BreakSelfReferences(const std::shared_ptr<TestObject>& object)
{
    if (!object)
        return;
    for (TestClassWithAllFields* value : {&object->childStructField, &object->defaultedStructField})
    {
        // Only references to the object itself are dropped; those to other objects stay.
        if (value->typedObjectPtrField == object)
            value->typedObjectPtrField.reset();
        // Matching elements become null but are not erased, so the array keeps its length and
        // positions.
        for (std::shared_ptr<TestObject>& element : value->typedObjectPtrVectorField)
            if (element == object)
                element.reset();
    }
}
} // namespace

// Alters the loaded objects themselves, so checks that follow a self-reference must come before
// this runs. Without a resources system it does nothing.
SelfReferenceBreaker::~SelfReferenceBreaker()
{
    Resources* resources = System<Resources>::GetInternal();
    if (!resources)
        return;
    for (const std::shared_ptr<Object>& loaded : resources->LoadAll("test_object.asset"))
    {
        // The file may hold objects of other types; the cast gives null for those and they are
        // skipped.
        const auto object = std::dynamic_pointer_cast<TestObject>(loaded);
        if (!object)
            continue;
        BreakSelfReferences(object);
        // The owned child can refer to itself as well, so it gets the same treatment. A missing
        // child, or one of another type, arrives as null and is ignored.
        BreakSelfReferences(std::dynamic_pointer_cast<TestObject>(object->childObject));
    }
}
