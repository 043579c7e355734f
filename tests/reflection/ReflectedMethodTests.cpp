/*
 * Checks method records: how they print, how Invoke passes arguments and results through untyped
 * pointers, and what a derived type takes over from its parent. The fixture classes offer one
 * function for each way of passing or returning a value, and the REFLECT blocks bind them by name.
 * The cases look records up through Method and call Invoke with an object, a place for the result
 * and an array of pointers to the arguments. Further cases follow shared-pointer counts, the size
 * method of vectors, and a record that starts without a function.
 */
#include <catch2/catch.hpp>

#include "serialization/EditorButtonAttribute.h"
#include "reflection/Reflection.h"
#include "TestLogCapture.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace reflection_tests
{
struct Point
{
    REFLECTED_STRUCT(Point)
    float x = 0.0f;
    float y = 0.0f;
};

class Component
{
    REFLECTED_CLASS(Component)

public:
    virtual ~Component() = default;

    void SetEnabled(bool inEnabled) { enabled = inEnabled; }
    virtual int32_t Kind() const { return 1; }
    int32_t Add(int32_t a, int32_t b) const { return a + b; }
    float Scale(float f, int32_t times) { return f * static_cast<float>(times); }
    void Bump(int32_t& ioValue) { ioValue += 10; }
    std::string Greet(const std::string& who) const { return "hello " + who; }
    const std::string& GetLabel() const { return label; }
    float Length(const Point& p) const { return p.x + p.y; }
    std::shared_ptr<Component> GetSelf() { return self.lock(); }
    // The parameter is itself an owner, so the count includes it: a caller holding the only
    // reference sees 2.
    int64_t CountByValue(std::shared_ptr<Component> p) { return p.use_count(); }
    // Binds to the caller's pointer, so no owner is added and the same caller sees 1.
    int64_t CountByRef(std::shared_ptr<Component>& p) { return p.use_count(); }
    void Reset() { enabled = false; }
    static int32_t Twice(int32_t v) { return 2 * v; }

    bool enabled = false;
    std::string label = "a label long enough to live on the heap, not in the string itself";
    // Weak, because a shared pointer to itself would keep the object alive for good. Until a case
    // sets it, GetSelf returns null.
    std::weak_ptr<Component> self;
};

class Derived : public Component
{
    REFLECTED_CLASS(Derived, Component)

public:
    // Derived binds no method of its own, so this override is reached through the record made for
    // Component::Kind.
    int32_t Kind() const override { return 2; }
};

bool GetButtonDown(std::string_view buttonName)
{
    return buttonName == "Fire";
}

struct Input
{
    // Has no members of its own; it serves as the type under which a free function is listed.
    REFLECTED_STRUCT(Input)
};

REFLECT_BEGIN_UNREGISTERED(Point)
    REFLECT_FIELD(x);
    REFLECT_FIELD(y);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(Component)
    REFLECT_METHOD(SetEnabled);
    REFLECT_METHOD(Kind);
    // Argument names are optional: Add supplies both, while Scale has two arguments and names
    // neither.
    REFLECT_METHOD(Add, "a", "b");
    REFLECT_METHOD(Scale);
    REFLECT_METHOD(Bump, "ioValue");
    REFLECT_METHOD(Greet, "who");
    REFLECT_METHOD(GetLabel);
    REFLECT_METHOD(Length, "p");
    REFLECT_METHOD(GetSelf);
    REFLECT_METHOD(CountByValue);
    REFLECT_METHOD(CountByRef);
    REFLECT_METHOD(Reset).AddAttribute<EditorButtonAttribute>("Reset now");
    // A static function is bound with the same macro as the members, but its record has void as
    // object type and needs no object.
    REFLECT_METHOD(Twice);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(Derived)
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(Input)
    REFLECT_FUNCTION("GetButtonDown", &GetButtonDown, "buttonName");
REFLECT_END()

const ReflectedMethod& Method(const ReflectedTypeBase* type, std::string_view name)
{
    // Returns the first record with that name, so overloads could not be told apart here.
    for (const ReflectedMethod& method : type->GetMethods())
        if (name == method.name)
            return method;
    // FAIL ends the case by throwing; the empty record below only gives the function something to
    // return.
    FAIL("no method " << name << " on " << type->GetName());
    static ReflectedMethod none;
    return none;
}
} // namespace reflection_tests

using namespace reflection_tests;

TEST_CASE("Method signatures print as result, object type, name and arguments", "[reflection]")
{
    // Holds the address of a record, which works because Method returns a reference into the
    // type's own list and not a copy.
    struct Row
    {
        const ReflectedMethod* method;
        const char* text;
    };
    // The argument name follows its type without a space, so Add prints "int32_ta". References and
    // const are not shown: CountByRef prints the bare shared_ptr and Length prints Point. Static
    // and free functions print void as their object type.
    const Row rows[] = {
        {&Method(Component::TypeOf(), "SetEnabled"), "void Component::SetEnabled (bool)"},
        {&Method(Input::TypeOf(), "GetButtonDown"), "bool void::GetButtonDown (string_viewbuttonName)"},
        {&Method(GetReflectedType<std::vector<int32_t>>(), "size"), "int32_t vector<int32_t>::size ()"},
        {&Method(Component::TypeOf(), "Kind"), "int32_t Component::Kind ()"},
        {&Method(Component::TypeOf(), "Scale"), "float Component::Scale (float, int32_t)"},
        {&Method(Component::TypeOf(), "Add"), "int32_t Component::Add (int32_ta, int32_tb)"},
        {&Method(Component::TypeOf(), "Length"), "float Component::Length (Pointp)"},
        {&Method(Component::TypeOf(), "CountByRef"), "int64_t Component::CountByRef (shared_ptr<Component>)"},
        {&Method(Component::TypeOf(), "GetLabel"), "string Component::GetLabel ()"},
        {&Method(Component::TypeOf(), "Twice"), "int32_t void::Twice (int32_t)"},
    };
    for (const Row& row : rows)
        CHECK(row.method->ToString() == row.text);

    const ReflectedMethod& setEnabled = Method(Component::TypeOf(), "SetEnabled");
    // A void result is recorded as a null type even though it prints as "void". The missing object
    // type of a free function is different: it is the type object of void, as the last check here
    // shows.
    CHECK(setEnabled.returnType == nullptr);
    CHECK(setEnabled.objectType == Component::TypeOf());
    REQUIRE(setEnabled.argsCount == 1);
    CHECK(std::string(setEnabled.args[0].name).empty());
    CHECK(Method(Input::TypeOf(), "GetButtonDown").objectType == GetReflectedType<void>());
}

TEST_CASE("Bound methods convert arguments and results", "[reflection]")
{
    // Catch2 runs the case from the top for each section, so every section starts with a fresh
    // component.
    Component component;
    const ReflectedTypeBase* type = Component::TypeOf();

    SECTION("no result: result may be null")
    {
        bool on = true;
        // Each element points to a variable of the argument's own type, in declaration order;
        // Invoke gets no types or count along with it.
        void* args[] = {&on};
        Method(type, "SetEnabled").Invoke(&component, nullptr, args);
        CHECK(component.enabled);
    }
    SECTION("values in, value out")
    {
        // The result starts at -1, so a call that wrote nothing could not pass for 42.
        int32_t a = 2, b = 40, sum = -1;
        void* args[] = {&a, &b};
        Method(type, "Add").Invoke(&component, &sum, args);
        CHECK(sum == 42);
        float f = 1.5f;
        int32_t times = 4;
        float scaled = 0.0f;
        void* scaleArgs[] = {&f, &times};
        Method(type, "Scale").Invoke(&component, &scaled, scaleArgs);
        CHECK(scaled == 6.0f);
    }
    SECTION("a non-const reference argument changes the caller's value")
    {
        int32_t value = 5;
        // The reference binds to the variable behind this pointer, which is how 5 becomes 15 in
        // the caller.
        void* args[] = {&value};
        Method(type, "Bump").Invoke(&component, nullptr, args);
        CHECK(value == 15);
    }
    SECTION("a string result replaces the previous content; a reference result is copied")
    {
        std::string who = "world";
        std::string result = "previous content that is long enough to be on the heap";
        void* args[] = {&who};
        Method(type, "Greet").Invoke(&component, &result, args);
        CHECK(result == "hello world");
        std::string label;
        Method(type, "GetLabel").Invoke(&component, &label, nullptr);
        CHECK(label == component.label);
        // Equal text in a different buffer: the caller owns its string, although GetLabel returns
        // a reference to the component's.
        CHECK(label.data() != component.label.data());
    }
    SECTION("a reflected value type by const reference")
    {
        Point p{};
        p.x = 1.0f;
        p.y = 2.5f;
        float length = 0.0f;
        void* args[] = {&p};
        Method(type, "Length").Invoke(&component, &length, args);
        CHECK(length == 3.5f);
        // The argument's type is recorded as Point itself, without the const reference of the
        // signature.
        CHECK(Method(type, "Length").args[0].type == Point::TypeOf());
    }
    SECTION("static and free functions ignore the object")
    {
        int32_t v = 21, doubled = 0;
        void* args[] = {&v};
        Method(type, "Twice").Invoke(nullptr, &doubled, args);
        CHECK(doubled == 42);
        // The variable must be a string_view, as in the signature; a pointer to plain characters
        // would be read as the wrong type.
        std::string_view fire = "Fire";
        bool down = false;
        void* buttonArgs[] = {&fire};
        Method(Input::TypeOf(), "GetButtonDown").Invoke(nullptr, &down, buttonArgs);
        CHECK(down);
    }
    SECTION("a member function without an object is refused")
    {
        qxtest::LogCapture log;
        int32_t kind = 0;
        Method(type, "Kind").Invoke(nullptr, &kind, nullptr);
        // Component::Kind would have written 1, so 0 shows that the call was not made.
        CHECK(kind == 0);
        CHECK(log.Count(LogLevel::Error, "without an object") == 1);
    }
}

TEST_CASE("Virtual and inherited methods run on the object's dynamic class", "[reflection]")
{
    Derived derived;
    Component base;
    int32_t kind = 0;
    const ReflectedMethod& kindOfBase = Method(Component::TypeOf(), "Kind");
    // The record belongs to Component, yet the object decides: Derived gives 2, and the plain
    // Component below gives 1.
    kindOfBase.Invoke(&derived, &kind, nullptr);
    CHECK(kind == 2);
    kindOfBase.Invoke(&base, &kind, nullptr);
    CHECK(kind == 1);

    // The child lists copies of its parent's methods, which keep the parent as object type.
    const ReflectedTypeBase* derivedType = Derived::TypeOf();
    // Derived adds no methods, so the inherited copies account for its whole list.
    CHECK(derivedType->GetMethods().size() == Component::TypeOf()->GetMethods().size());
    const ReflectedMethod& inherited = Method(derivedType, "SetEnabled");
    CHECK(inherited.objectType == Component::TypeOf());
    CHECK(inherited.args == Method(Component::TypeOf(), "SetEnabled").args);
    bool on = true;
    void* args[] = {&on};
    inherited.Invoke(&derived, nullptr, args);
    CHECK(derived.enabled);
    Method(derivedType, "Kind").Invoke(&derived, &kind, nullptr);
    CHECK(kind == 2);

    // Method attributes are shared by the copies.
    const ReflectedMethod& reset = Method(derivedType, "Reset");
    REQUIRE(reset.attributes.size() == 1);
    // Compares addresses, so both records refer to one attribute object and not to equal copies.
    CHECK(reset.attributes[0] == Method(Component::TypeOf(), "Reset").attributes[0]);
    CHECK(static_cast<const EditorButtonAttribute*>(reset.attributes[0])->name == "Reset now");
    CHECK(reset.attributes[0]->GetType() == EditorButtonAttribute::TypeOf());
}

TEST_CASE("Shared-pointer arguments and results keep reference counts right", "[reflection]")
{
    auto component = std::make_shared<Component>();
    // Needed for GetSelf below; being weak, it leaves the use count at 1.
    component->self = component;
    const ReflectedTypeBase* type = Component::TypeOf();
    auto argument = std::make_shared<Component>();
    // Fixes the starting count, so the 2 seen during the call can only come from the parameter.
    REQUIRE(argument.use_count() == 1);

    int64_t seen = 0;
    void* args[] = {&argument};
    Method(type, "CountByValue").Invoke(component.get(), &seen, args);
    CHECK(seen == 2); // one more reference for the duration of the call
    CHECK(argument.use_count() == 1);
    Method(type, "CountByRef").Invoke(component.get(), &seen, args);
    // No temporary shared pointer is made on the way to a reference parameter, or this would be 2.
    CHECK(seen == 1);
    CHECK(argument.use_count() == 1);
    CHECK(Method(type, "CountByRef").args[0].type == GetReflectedType<std::shared_ptr<Component>>());

    // A shared-pointer result replaces what the result held.
    std::shared_ptr<Component> result = std::make_shared<Component>();
    // Watches the object that only result owns, so it expires when the call replaces that pointer.
    std::weak_ptr<Component> previous = result;
    Method(type, "GetSelf").Invoke(component.get(), &result, nullptr);
    CHECK(previous.expired());
    CHECK(result == component);
    // One owner is component and the other is result; a reference left behind by the call would
    // make it 3.
    CHECK(component.use_count() == 2);
}

TEST_CASE("Every array type has a size method", "[reflection]")
{
    // Nothing here binds a method for this vector type; size comes with the array type itself.
    std::vector<std::string> values = {"a", "b", "c"};
    const ReflectedTypeBase* type = GetReflectedType<std::vector<std::string>>();
    const ReflectedMethod& size = Method(type, "size");
    CHECK(size.objectType == type);
    CHECK(size.returnType == GetReflectedType<int32_t>());
    CHECK(size.argsCount == 0);
    // The result is int32_t, as the return type shows, and not size_t, so the variable must have
    // that width.
    int32_t count = -1;
    size.Invoke(&values, &count, nullptr);
    CHECK(count == 3);
}

TEST_CASE("A record made without a function is completed by its caller", "[reflection]")
{
    using Signature = int32_t (Component::*)(int32_t, int32_t) const;
    // Built from the signature alone. One name for two arguments labels the first and leaves the
    // second unnamed, as the printed text shows.
    ReflectedMethod method = GenerateMethodBindingNoFunc<Signature>("Sum", "left");
    CHECK(method.ToString() == "int32_t Component::Sum (int32_tleft, int32_t)");
    CHECK(method.func == nullptr);

    qxtest::LogCapture log;
    int32_t result = 0;
    // With no function bound, the call logs an error and returns, even though the object and the
    // arguments are null as well.
    method.Invoke(nullptr, &result, nullptr);
    CHECK(log.Count(LogLevel::Error, "no bound function") == 1);

    Signature function = &Component::Add;
    // The bytes are copied because a pointer to a member function cannot be converted to void*;
    // the raw buffer must be at least as large as that pointer.
    std::memcpy(method.originalFunctionRaw, &function, sizeof(function));
    // The caller takes func from a binding with the same signature, so it agrees with the argument
    // and result types already in the record. Then 3 and 4 give 7.
    method.func = GenerateMethodBinding("Sum", function).func;
    Component component;
    int32_t a = 3, b = 4;
    void* args[] = {&a, &b};
    method.Invoke(&component, &result, args);
    CHECK(result == 7);
}
