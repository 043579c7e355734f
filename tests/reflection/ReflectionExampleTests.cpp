/*
 * Registers a small set of component classes and a value type with the reflection macros, then
 * checks the resulting type objects. The first test follows Zombie from its registration to its
 * parent, attribute, fields and methods, and finally calls a method through reflection. The second
 * checks that a custom value type keeps the four functions it was given along with its reflected
 * fields.
 */
#include <catch2/catch.hpp>

#include "serialization/EditorButtonAttribute.h"
#include "reflection/Reflection.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The registration example of Reflection.h, written out with stand-ins for the engine
// classes it names, so the documented form is known to compile and to mean what it says.
namespace reflection_example
{
class ExecuteInEditModeAttribute : public ClassAttribute
{
    REFLECTED_CLASS(ExecuteInEditModeAttribute)

public:
    ExecuteInEditModeAttribute()
        : ClassAttribute(true)
    {
    }
};

class Component
{
    REFLECTED_CLASS(Component)

public:
    virtual ~Component() = default;
};

class GameObject : public Component
{
    REFLECTED_CLASS(GameObject, Component)
};

enum class Gait : int32_t
{
    Walk,
    Run,
    Sneak
};
// The string becomes the type name, which the field list later shows as "gait:Gait".
REFLECT_ENUM(Gait, "Gait", Walk, Run, Sneak)

class Zombie : public Component
{
    REFLECTED_CLASS(Zombie, Component)
public:
    float speed = 2.0f;
    Gait gait = Gait::Walk;
    std::vector<std::shared_ptr<GameObject>> minions;
    // Truncates loudness before multiplying, so 3.0 and 2 add 6 to growls, the value the test
    // looks for after the reflected call.
    void Growl(float loudness, int32_t times) { growls += static_cast<int32_t>(loudness) * times; }
    virtual void Respawn() { speed = 2.0f; }
    int32_t growls = 0;
};

REFLECT_BEGIN_UNREGISTERED(ExecuteInEditModeAttribute)
REFLECT_END()
REFLECT_BEGIN_UNREGISTERED(Component)
REFLECT_END()
REFLECT_BEGIN_UNREGISTERED(GameObject)
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(Zombie)
    REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
    REFLECT_FIELD(speed, RangeAttribute::Range(0.0f, 10.0f, true));
    REFLECT_FIELD(gait);
    REFLECT_FIELD(minions, OwnedObjectFieldAttribute());
    // The names follow parameter order; ToString prints them after the types.
    REFLECT_METHOD(Growl, "loudness", "times");
    REFLECT_METHOD(Respawn).AddAttribute<EditorButtonAttribute>("Respawn now");
REFLECT_END()

// A value type with forms of its own and reflected fields for the inspector.
struct RtPair
{
    REFLECTED_STRUCT(RtPair)
    float a = 1.0f;
    float b = 2.0f;
};
// This and the three functions below only report success. The test compares their addresses and
// does not call them.
bool WritePair(TextSerializer&, const RtPair&)
{
    return true;
}
bool ReadPair(const TextSerializer&, RtPair&)
{
    return true;
}
bool WritePairBinary(BinarySerializer&, const RtPair&)
{
    return true;
}
bool ReadPairBinary(const BinarySerializer&, RtPair&)
{
    return true;
}
// The order is text write, text read, binary write, binary read; they end up in sf, df, sbf and
// dbf.
REFLECT_CUSTOM_BEGIN(RtPair, &WritePair, &ReadPair, &WritePairBinary, &ReadPairBinary)
    REFLECT_FIELD(a);
    REFLECT_FIELD(b);
REFLECT_END()
} // namespace reflection_example

TEST_CASE("The documented registration example builds the type it describes", "[reflection]")
{
    using namespace reflection_example;
    ReflectedTypeBase* type = Zombie::TypeOf();
    CHECK(std::string(type->GetName()) == "Zombie");
    CHECK(type->GetParentType() == Component::TypeOf());
    CHECK(type->FindAttribute(ExecuteInEditModeAttribute::TypeOf()) != nullptr);

    std::vector<std::string> fields;
    // Fields come back in the order they were registered, each paired with its type's name.
    for (const ReflectedField& field : type->fields)
        fields.push_back(field.name + ":" + field.type->GetName());
    CHECK(fields == std::vector<std::string>{"speed:float", "gait:Gait", "minions:vector<shared_ptr<GameObject>>"});
    // minions is the third field; its flag was set when OwnedObjectFieldAttribute was attached.
    CHECK(std::next(type->fields.begin(), 2)->isOwningObject);

    REQUIRE(type->GetMethods().size() == 2);
    CHECK(type->GetMethods()[0].ToString() == "void Zombie::Growl (floatloudness, int32_ttimes)");
    CHECK(type->GetMethods()[1].attributes.size() == 1);
    Zombie zombie;
    float loudness = 3.0f;
    int32_t times = 2;
    // One pointer per argument, in parameter order. Invoke sees only void pointers, so each
    // variable must have exactly the parameter's type.
    void* args[] = {&loudness, &times};
    // The null stands in the place of a result, since Growl returns nothing.
    type->GetMethods()[0].Invoke(&zombie, nullptr, args);
    CHECK(zombie.growls == 6);
}

TEST_CASE("A custom value type keeps its own forms and its reflected fields", "[reflection]")
{
    using namespace reflection_example;
    // The downcast is valid because RtPair was registered through the custom macro; it gives
    // access to the function pointers.
    auto* type = static_cast<ReflectedTypeCustom<RtPair>*>(RtPair::TypeOf());
    CHECK(std::string(type->GetName()) == "RtPair");
    CHECK(type->sf == &WritePair);
    CHECK(type->df == &ReadPair);
    CHECK(type->sbf == &WritePairBinary);
    CHECK(type->dbf == &ReadPairBinary);
    CHECK(type->fields.size() == 2);
    // The static accessor, the template lookup and an instance must all lead to one type object,
    // since types are compared by address.
    CHECK(GetReflectedType<RtPair>() == type);
    CHECK(RtPair().GetType() == type);

    RtPair source;
    source.a = 5.0f;
    RtPair target;
    type->CopyAssign(&target, &source);
    CHECK(target.a == 5.0f);
    const auto& registered = GameLibraryStaticStorage::Get().registeredTypes;
    CHECK(std::count(registered.begin(), registered.end(), type) == 1);
}
