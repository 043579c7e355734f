// The fixture types of the built-in object tests: the item list of their comparison (what
// RequireCompare records), the one-byte-per-element bool array "vector<bool>", the inspector
// test component, and the filled test values through the text and binary object forms in an
// engine that mounts the built-in test assets.

#include "BuiltInTestSupport.h"

#include "builtin/BoolArray.h"
#include "builtin/TempTests.h"
#include "builtin/TestInEngine.h"
#include "builtin/TestInspectorComponent.h"
#include "mesh/Mesh.h"
#include "scene/GameObject.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/SerializationInfoStorage.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <catch2/catch.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace builtin_tests;

namespace
{
/// A value with every compared item set, without loading anything.
TestClassWithAllFields MakeLocalValue()
{
    // The array lengths chosen here (2 bools, 2 ints, 1 float, 2 strings, 1 pointer, 2 structures)
    // decide the item counts and positions that the comparison tests expect, so changing one means
    // changing those numbers too.
    TestClassWithAllFields value;
    value.boolField = true;
    value.intField = 42;
    value.floatField = 42.42f;
    value.stringField = " 4 2 ";
    value.enumField = TestEnum::ValB;
    value.genericObjectPtrField = std::make_shared<TestObject>();
    value.nestedObjectField.stringField2 = "43";
    value.boolVectorField = {true, false};
    value.intVectorField = {4, 2};
    value.floatVectorField = {4.2f};
    value.stringVectorField = {"a", "b"};
    // One null element: it adds an element item to the comparison although there is no object
    // behind it.
    value.typedObjectPtrVectorField = {nullptr};
    // Element 0 keeps its default values and element 1 gets a string, so the two structures differ
    // from each other.
    value.childStructVectorField.resize(2);
    value.childStructVectorField[1].stringField = "null";
    return value;
}

// Keeps the order of the comparison, since the tests look texts up by position.
std::vector<std::string> Expressions(const FieldComparison& comparison)
{
    std::vector<std::string> texts;
    for (const FieldCompareItem& item : comparison.items)
        texts.push_back(item.expression);
    return texts;
}

/// The fixture types in the type registry, once per process (the built-in runner does the same).
void EnsureFixtureTypesRegistered()
{
    // A local static is initialised once, on the first call, even if several threads arrive
    // together. Catch2 runs a test body again for each section, so without it the types would be
    // registered repeatedly. The lambda returns true only to give the static a value.
    static const bool registered = [] {
        RegisterTempTestTypes();
        return true;
    }();
    // Marks the variable as used, since only its initialisation matters.
    static_cast<void>(registered);
}
} // namespace

TEST_CASE("The fixture comparison lists every item with its expression text, in order", "[testrunner]")
{
    const TestClassWithAllFields value = MakeLocalValue();

    SECTION("a value compared with itself: every item holds")
    {
        // The second argument chooses how differences are handled: with false the comparison goes
        // on after a differing value, with true it stops at the first one.
        const FieldComparison comparison = value.CompareFields(value, false);
        CHECK(comparison.allEqual);
        // 14 scalar items, 6 sizes, 2 + 2 + 1 + 2 + 1 elements and 2 x 5 structure items.
        CHECK(comparison.items.size() == 14 + 6 + 8 + 10);
        for (const FieldCompareItem& item : comparison.items)
            CHECK(item.holds);
        // Positions 0 to 13 are the scalar items. Each array then adds its size item followed by
        // its elements: the bool array has its size at 14 and its elements at 15 and 16, and the
        // int array's size follows at 17.
        const std::vector<std::string> texts = Expressions(comparison);
        CHECK(texts.front() == "boolField == other.boolField");
        CHECK(texts[13] == "nestedObjectField.stringField2 == other.nestedObjectField.stringField2");
        CHECK(texts[14] == "boolVectorField.size() == other.boolVectorField.size()");
        CHECK(comparison.items[14].isSize);
        // The text holds the literal index name i and not a number, so the elements of one array
        // share the same text.
        CHECK(texts[15] == "boolVectorField[i] == other.boolVectorField[i]");
        CHECK_FALSE(comparison.items[15].isSize);
        // The structure array comes last, with 2 x 5 = 10 element items. Its size item is thus the
        // 11th from the end, position 38 - 11 = 27.
        CHECK(texts[texts.size() - 11] == "childStructVectorField.size() == other.childStructVectorField.size()");
        CHECK(texts.back() == "childStructVectorField[i].stringField2 == other.childStructVectorField[i].stringField2");
    }
    SECTION("boolField2 and genericObjectPtrField2 are not compared")
    {
        TestClassWithAllFields other = value;
        // The uncompared fields are changed at three depths: in the value itself, in the nested
        // object and in an array element.
        other.boolField2 = true;
        other.nestedObjectField.boolField2 = true;
        other.childStructVectorField[0].boolField2 = true;
        other.genericObjectPtrField2 = std::make_shared<TestObject>();
        CHECK(value.CompareFields(other, false).allEqual);
        // So "different" finds nothing different, which RequireCompare records as "!allFieldsAreEqual".
        CHECK(value.CompareFields(other, true).allEqual);
    }
    SECTION("pointers compare by identity, floats exactly")
    {
        TestClassWithAllFields other = value;
        // The new object has the same contents but another address, so only a comparison by
        // identity reports it. The plain copy of the value above shares its pointers and would
        // compare equal.
        other.genericObjectPtrField = std::make_shared<TestObject>(*std::static_pointer_cast<TestObject>(value.genericObjectPtrField));
        // Moves 4.2 to the next float towards 5, the smallest change possible. A comparison with
        // any tolerance would miss it.
        other.floatVectorField[0] = std::nextafter(4.2f, 5.0f);
        const FieldComparison comparison = value.CompareFields(other, false);
        CHECK_FALSE(comparison.allEqual);
        std::vector<std::string> failed;
        for (const FieldCompareItem& item : comparison.items)
            if (!item.holds)
                failed.push_back(item.expression);
        // The pointer comes first because scalar items are listed before arrays, although both
        // changes are independent.
        CHECK(failed == std::vector<std::string>{"genericObjectPtrField == other.genericObjectPtrField",
                                                 "floatVectorField[i] == other.floatVectorField[i]"});
        // Every other item was still compared.
        CHECK(comparison.items.size() == value.CompareFields(value, false).items.size());
    }
    SECTION("stopping at the first difference: a first item that differs is the only item")
    {
        TestClassWithAllFields other = value;
        other.boolField = !value.boolField;
        other.intField = 0;
        const FieldComparison comparison = value.CompareFields(other, true);
        CHECK_FALSE(comparison.allEqual);
        // intField differs too, but the comparison stopped at boolField and did not reach it.
        REQUIRE(comparison.items.size() == 1);
        CHECK(std::string(comparison.items[0].expression) == "boolField == other.boolField");
        // Without stopping, both differences are listed.
        CHECK(value.CompareFields(other, false).items.size() == value.CompareFields(value, false).items.size());
    }
    SECTION("a size mismatch ends the comparison at its size item; no element is indexed")
    {
        TestClassWithAllFields other = value;
        // The sizes are now 2 and 3, so an index that is valid in one array can be past the end of
        // the other. That is why the comparison ends here even with false as the second argument.
        other.intVectorField.push_back(7);
        other.stringField2 = "differs, and is listed before the sizes";
        const FieldComparison comparison = value.CompareFields(other, false);
        CHECK_FALSE(comparison.allEqual);
        REQUIRE_FALSE(comparison.items.empty());
        const FieldCompareItem& last = comparison.items.back();
        CHECK(std::string(last.expression) == "intVectorField.size() == other.intVectorField.size()");
        CHECK(last.isSize);
        CHECK_FALSE(last.holds);
        // The two bool elements before it were compared, nothing after it.
        CHECK(comparison.items.size() == 14 + 1 + 2 + 1);
        // Position 4 is stringField2, the other changed field. It failed without ending the
        // comparison, unlike the size.
        CHECK_FALSE(comparison.items[4].holds);
    }
    SECTION("a size mismatch of the structure array lists no element of it")
    {
        TestClassWithAllFields other = value;
        other.childStructVectorField.pop_back();
        const FieldComparison comparison = value.CompareFields(other, false);
        CHECK(std::string(comparison.items.back().expression) ==
              "childStructVectorField.size() == other.childStructVectorField.size()");
        // 28 items: the mismatch is in the last array, so the six sizes and the 8 elements of the
        // other arrays are there and only the 10 structure items are missing.
        CHECK(comparison.items.size() == 14 + 6 + 8);
    }
}

TEST_CASE("vector<bool> is one type object of bool elements, shared by both fixtures", "[testrunner]")
{
    ReflectedTypeBase* type = BoolArray::TypeOf();
    CHECK(std::string(type->GetName()) == "vector<bool>");
    CHECK(type->IsQxVector());
    // The cast relies on the type being an array type, which the check before it confirms.
    const auto* arrayType = static_cast<const ReflectedTypeStdVectorBase*>(type);
    CHECK(arrayType->GetElementType() == GetReflectedType<bool>());
    CHECK(GetReflectedType<BoolArray>() == type);

    // Gives null for a name the type does not have, so a missing field fails the comparison below
    // instead of being dereferenced.
    auto fieldType = [](ReflectedTypeBase* owner, const char* name) -> ReflectedTypeBase* {
        for (const ReflectedField& field : owner->fields)
            if (field.name == name)
                return field.type;
        return nullptr;
    };
    // Compares addresses: both fixtures must refer to the very same type object, not to two types
    // with equal names.
    CHECK(fieldType(TestInspectorComponent::TypeOf(), "boolVectorField") == type);
    CHECK(fieldType(TestClassWithAllFields::TypeOf(), "boolVectorField") == type);

    BoolArray values;
    arrayType->Resize(&values, 3);
    CHECK(values == BoolArray{false, false, false});
    values[0] = true;
    // Element 2 is set so that the storage holds a true beyond the new end after the array shrinks
    // to 1. If growing back to 3 did not reset it, the old true would reappear.
    values[2] = true;
    arrayType->Resize(&values, 1);
    CHECK(values == BoolArray{true});
    // Growing again sets the new elements to false, not to what the storage held before.
    arrayType->Resize(&values, 3);
    CHECK(values == BoolArray{true, false, false});
    arrayType->Resize(&values, 1);

    REQUIRE(type->GetMethods().size() == 1);
    const ReflectedMethod& size = type->GetMethods()[0];
    CHECK(std::string(size.name) == "size");
    // Starts at -1, a value no size can have, so a call that writes no result is noticed.
    int32_t result = -1;
    // The result is written through the second pointer. The arguments are null because size takes
    // none.
    size.Invoke(&values, &result, nullptr);
    CHECK(result == 1);

    // The text form is a sequence of true/false items, read back element by element.
    const BoolArray written = {true, false, false, true};
    TextSerializerContext context;
    const std::string text = TextSerializer::SerializeToString(type, &written, &context);
    INFO(text);
    // The expected text starts at the first dash, so the indentation before the first item is left
    // open, while the later items must be indented by two spaces.
    CHECK(text.find("- true\n  - false\n  - false\n  - true") != std::string::npos);
    // The target already holds one element, so reading has to replace the contents: appending
    // would give five elements instead of four.
    BoolArray read = {false};
    REQUIRE(TextSerializer::DeserializeFromString(type, &read, text));
    CHECK(read == written);
}

TEST_CASE("A new TestInspectorComponent is empty, and both of its types are found by name", "[testrunner]")
{
    const TestInspectorComponent component;
    CHECK_FALSE(component.boolField);
    CHECK(component.intField == 0);
    CHECK(component.floatField == 0.0f);
    CHECK(component.stringField.empty());
    CHECK(component.vector3Field == qx::Vector3(0.0f, 0.0f, 0.0f));
    CHECK(component.boolVectorField.empty());
    CHECK_FALSE(component.classField.childBool);
    CHECK(component.assetPointerField == nullptr);
    CHECK(component.sameGameObjectPointerField == nullptr);

    std::vector<std::string> names;
    for (const ReflectedField& field : TestInspectorComponent::TypeOf()->fields)
        names.push_back(field.name);
    // Only the first nine names and their order are compared, so fields that follow them do not
    // affect this check.
    CHECK(std::vector<std::string>(names.begin(), names.begin() + 9) ==
          std::vector<std::string>{"boolField", "intField", "floatField", "stringField", "vector3Field",
                                   "boolVectorField", "classField", "assetPointerField", "sameGameObjectPointerField"});
    CHECK(TestInspectorComponent::TypeOf()->GetParentType() == Component::TypeOf());
    CHECK(TestInspectorComponent_ChildClass::TypeOf()->GetParentType() == nullptr);

    // The folder has to be in place before the engine starts, because the engine is run from the
    // working folder. Locals are destroyed in reverse order, so the executable path is restored
    // before the folder scope ends.
    HarnessFolder folder("inspector_component");
    ExePathScope exePath("quorvex_tests");
    // Starts as false, so the final check also fails if the engine run never calls the function.
    bool found = false;
    TestInEngine(EngineTestArgs::None, [&] {
        SerializationInfoStorage& types = GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
        // Compares addresses, so a lookup by name must return the same type objects that TypeOf
        // gives.
        found = types.GetTypeByName("TestInspectorComponent") == TestInspectorComponent::TypeOf() &&
                types.GetTypeByName("TestInspectorComponent_ChildClass") == TestInspectorComponent_ChildClass::TypeOf();
    });
    CHECK(found);
}

TEST_CASE("The filled test values survive the text and binary object forms exactly", "[testrunner]")
{
    EnsureFixtureTypesRegistered();
    HarnessFolder folder("fixture_round_trip");
    // HarnessFolder quiets only the configuration without assets. This test runs with assets, so
    // the same line is added to the other configuration file.
    std::ofstream(folder.Path() / "config_assets.yaml", std::ios::app) << "onlyLuaConsoleLogs: true\n";
    ExePathScope exePath("quorvex_tests");

    TestInEngine(EngineTestArgs::WithAssets, [] {
        // Declared first and therefore destroyed last, after the filled value, the holder and the
        // copies read in the sections.
        const SelfReferenceBreaker breakCyclesAtEnd;
        const TestClassWithAllFields filled(true);
        // A null here would let the round trip pass without testing a real reference, so the test
        // stops if the pointer was not filled.
        REQUIRE(filled.typedObjectPtrField != nullptr);
        // The fixture value is put into an object because the serialization calls below work on
        // objects.
        auto holder = std::make_shared<TestObject>();
        holder->childStructField = filled;

        SECTION("text")
        {
            const std::string text = Object::SerializeToString(holder);
            INFO(text);
            const auto read = std::dynamic_pointer_cast<TestObject>(Object::Instantiate(std::string_view(text)));
            REQUIRE(read != nullptr);
            // Pointers compare by identity, so the references read back must lead to the same
            // objects as in the filled value. Equal copies of them would not do.
            const FieldComparison comparison = read->childStructField.CompareFields(filled, false);
            for (const FieldCompareItem& item : comparison.items)
            {
                // Names the differing item in the failure message, which allEqual alone could not
                // do.
                INFO(item.expression);
                CHECK(item.holds);
            }
            CHECK(comparison.allEqual);
            // The spaces at both ends must survive: an unquoted YAML scalar would lose them.
            CHECK(read->childStructField.stringField == " 4 2 ");
            CHECK(read->childStructField.nestedObjectField.stringField == " 4 3 ");
            // The string "null" and a null pointer are both in the value. The text form must keep
            // them apart, so that this one comes back as a string and the pointer below as
            // nullptr.
            CHECK(read->childStructField.childStructVectorField[0].stringField == "null");
            CHECK(read->childStructField.typedObjectPtrVectorField[0] == nullptr);
            // 34 is 32 + 2, so two bits are set. The text form writes them as two names joined by
            // a bar, as checked below.
            CHECK(static_cast<int32_t>(read->childStructField.enumFlagsField) == 34);
            CHECK(static_cast<int32_t>(read->childStructField.enumField) == 1);
            CHECK(text.find("ValB") != std::string::npos);
            CHECK(text.find("FlagValB|FlagValF") != std::string::npos);
            // The fields that nothing writes keep the reader's defaults.
            CHECK_FALSE(read->childStructField.nestedObjectField.boolField2);
        }
        SECTION("binary")
        {
            const std::shared_ptr<TestObject> read = Object::Instantiate(holder);
            REQUIRE(read != nullptr);
            // Without this check an Instantiate that handed back its argument would pass the
            // comparison, since a value equals itself.
            REQUIRE(read != holder);
            const FieldComparison comparison = read->childStructField.CompareFields(filled, false);
            for (const FieldCompareItem& item : comparison.items)
            {
                INFO(item.expression);
                CHECK(item.holds);
            }
            CHECK(comparison.allEqual);
            std::uint32_t bits = 0;
            // Copies the float's bytes into an integer, a well-defined way to read its bit
            // pattern, so the value is checked bit for bit and not by float equality.
            std::memcpy(&bits, &read->childStructField.floatField, sizeof(bits));
            const float expected = 42.42f;
            std::uint32_t expectedBits = 0;
            std::memcpy(&expectedBits, &expected, sizeof(expectedBits));
            CHECK(bits == expectedBits);
        }
    });
}
