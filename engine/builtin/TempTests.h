#pragma once
// The fixture types of the built-in serialization and object tests: reflected types with one
// field of every kind the reflection system knows (scalars, strings, an enum, a flag enum, a
// nested plain structure, references by a generic and a typed shared pointer, an owned child
// object, arrays of scalars, strings, structures and references), the fixed test values a
// TestClassWithAllFields is filled with, and the field-by-field comparison that decides
// whether a value survived a round trip:
//
//     TestClassWithAllFields filled(true);            // loads two objects of the test assets
//     object->childStructField.RequireCompare(true, filled);
//
// The types stay out of the static registry; the built-in test run adds them to it
// (RegisterTempTestTypes) before its first case.

#include "builtin/BoolArray.h"
#include "reflection/Reflection.h"
#include "serialization/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TestEnum : int32_t
{
    ValA = 0,
    ValB = 1,
    ValC = 2,
    Count = 3,
};
REFLECT_ENUM(TestEnum, "TestEnum", ValA, ValB, ValC)

enum class TestEnumFlags : int32_t
{
    FlagValA = 1,
    FlagValB = 2,
    FlagValC = 4,
    FlagValD = 8,
    FlagValE = 16,
    FlagValF = 32,
};
REFLECT_FLAGS_ENUM(TestEnumFlags, "TestEnumFlags", FlagValA, FlagValB, FlagValC, FlagValD, FlagValE, FlagValF)

inline TestEnumFlags operator|(TestEnumFlags a, TestEnumFlags b)
{
    return static_cast<TestEnumFlags>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

class TestObject;

/// A plain structure of scalars and strings. boolField2 has no field record: it is never
/// written or read and keeps what the value was constructed with.
class TestClassWithSomeFields
{
    REFLECTED_STRUCT(TestClassWithSomeFields)

public:
    bool boolField = false;
    bool boolField2 = false;
    int32_t intField = 0;
    float floatField = 0.0f;
    std::string stringField;
    std::string stringField2;
};

/// One item a comparison of two TestClassWithAllFields looked at: the expression text its
/// check records and whether the two values agree on it. A size item guards the elements
/// of an array: when it does not hold, nothing of that array or after it is compared.
struct FieldCompareItem
{
    const char* expression = "";
    bool holds = true;
    bool isSize = false;
};

/// What a comparison found, in comparison order.
struct FieldComparison
{
    std::vector<FieldCompareItem> items;
    /// False when an item did not hold.
    bool allEqual = true;
};

/// Every kind of field. Every shared pointer in it is a plain reference (not owning).
class TestClassWithAllFields : public TestClassWithSomeFields
{
    REFLECTED_STRUCT(TestClassWithAllFields, TestClassWithSomeFields)

public:
    TestClassWithAllFields() = default;
    /// With true, the fixed test values; loads "test_object.asset$TestObject2" and
    /// "test_object.asset$TestObject3" from the resources and requires both (inside a test
    /// case, in an engine whose mounted assets hold them).
    explicit TestClassWithAllFields(bool fillInFields);

    /// Compares with other item by item (booleans, ints, enums by value, floats exactly,
    /// strings by content, pointers by identity; never boolField2 or genericObjectPtrField2).
    /// With stopAtFirstDifference it ends after the first item that does not hold; it always
    /// ends after an array size that does not hold.
    FieldComparison CompareFields(const TestClassWithAllFields& other, bool stopAtFirstDifference) const;
    /// Records the comparison as checks of the running test case. With equals true every
    /// item is a continuing check and every array size a requirement; with equals false
    /// nothing is recorded when an item differs, else a failed requirement "!allFieldsAreEqual".
    void RequireCompare(bool equals, const TestClassWithAllFields& other) const;

    TestEnum enumField = TestEnum::ValA;
    TestEnumFlags enumFlagsField = TestEnumFlags(0);
    std::shared_ptr<Object> genericObjectPtrField;
    std::shared_ptr<TestObject> typedObjectPtrField;
    std::shared_ptr<TestObject> genericObjectPtrField2;
    TestClassWithSomeFields nestedObjectField;
    BoolArray boolVectorField;
    std::vector<int32_t> intVectorField;
    std::vector<float> floatVectorField;
    std::vector<std::string> stringVectorField;
    std::vector<TestClassWithSomeFields> childStructVectorField;
    std::vector<std::shared_ptr<TestObject>> typedObjectPtrVectorField;
};

/// A reflected object holding two of the structures and an owned child object.
class TestObject : public Object
{
    REFLECTED_CLASS(TestObject, Object)

public:
    int32_t intField = 0;
    int32_t intField2 = 0;
    TestClassWithAllFields childStructField;
    TestClassWithAllFields defaultedStructField;
    std::shared_ptr<Object> childObject;
};

/// Adds TestEnum, TestEnumFlags, TestObject, TestClassWithSomeFields and
/// TestClassWithAllFields, in this order, to the process-wide type registry.
void RegisterTempTestTypes();

/// Drops, when it goes out of scope (also through a failed requirement), the references by
/// which objects of "test_object.asset" name themselves: the asset holds objects whose nested
/// typedObjectPtrField names the object itself, a cycle of shared pointers that would keep
/// both objects alive after the asset database has unloaded the file. Needs a running engine.
class SelfReferenceBreaker
{
public:
    SelfReferenceBreaker() = default;
    SelfReferenceBreaker(const SelfReferenceBreaker&) = delete;
    SelfReferenceBreaker& operator=(const SelfReferenceBreaker&) = delete;
    ~SelfReferenceBreaker();
};
