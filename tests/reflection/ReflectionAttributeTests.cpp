/*
 * Checks how attributes attached during registration end up on reflected types, fields and
 * methods. The small classes at the top form a three-level hierarchy whose registrations attach
 * inheritable and local class attributes; the tests read the type objects back and compare
 * attribute pointers, which tells sharing apart from copying. Later cases cover the ownership
 * flags, the bounds that RangeAttribute derives, the start-up registry, and the type operations
 * that construct, copy and destroy attributes.
 */
#include <catch2/catch.hpp>

#include "serialization/EditorButtonAttribute.h"
#include "reflection/Reflection.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace reflection_tests
{
// Passing true to ClassAttribute is what lets an instance reach derived types. The tag tells
// instances apart, so a test can see which class of the hierarchy a found attribute was attached
// to.
class RtInheritedAttribute : public ClassAttribute
{
    REFLECTED_CLASS(RtInheritedAttribute)

public:
    explicit RtInheritedAttribute(int inTag)
        : ClassAttribute(true)
        , tag(inTag)
    {
    }
    int tag;
};

// Carries the fixed tag 99, distinct from the 1 and 3 attached elsewhere, so a lookup for
// RtInheritedAttribute that also accepted subclasses would show up as 99.
class RtDerivedAttribute : public RtInheritedAttribute
{
    REFLECTED_CLASS(RtDerivedAttribute, RtInheritedAttribute)

public:
    RtDerivedAttribute()
        : RtInheritedAttribute(99)
    {
    }
};

// With false the attribute stays on the class that registers it: RtBase has one, and RtMiddle must
// not see it.
class RtLocalAttribute : public ClassAttribute
{
    REFLECTED_CLASS(RtLocalAttribute)

public:
    RtLocalAttribute()
        : ClassAttribute(false)
    {
    }
};

class RtBase
{
    REFLECTED_CLASS(RtBase)

public:
    virtual ~RtBase() = default;
    float speed = 0.0f;
};

// Registers no attribute or field itself, so whatever its type object holds was passed down from
// RtBase.
class RtMiddle : public RtBase
{
    REFLECTED_CLASS(RtMiddle, RtBase)
};

class RtLeaf : public RtMiddle
{
    REFLECTED_CLASS(RtLeaf, RtMiddle)

public:
    int32_t count = 0;
};

REFLECT_BEGIN_UNREGISTERED(RtInheritedAttribute)
REFLECT_END()
REFLECT_BEGIN_UNREGISTERED(RtDerivedAttribute)
REFLECT_END()
REFLECT_BEGIN_UNREGISTERED(RtLocalAttribute)
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtBase)
    REFLECT_CLASS_ATTRIBUTE(RtInheritedAttribute(1));
    // Attachment order fixes the indices the tests use: tag 1 lands in attributes[0] of RtBase and
    // this local one in attributes[1].
    REFLECT_CLASS_ATTRIBUTE(RtLocalAttribute());
    REFLECT_FIELD(speed, RangeAttribute(0.0f, 5.0f), DisplayFormatAttribute("%.2f m/s"));
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtMiddle)
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtLeaf)
    REFLECT_CLASS_ATTRIBUTE(RtDerivedAttribute());
    // Builds the attributes from constructor arguments and chains the calls. After the macro line
    // above, the leaf's list reads tag 99, tag 3, local, with the inherited tag 1 last.
    type.AddEditorAttribute<RtInheritedAttribute>(3).AddEditorAttribute<RtLocalAttribute>();
    REFLECT_FIELD(count, RangeAttribute::Range(0, 10, true));
REFLECT_END()

int TagOf(const ClassAttribute* attribute)
{
    // The cast is unchecked, so pass only an RtInheritedAttribute or a class derived from it. Null
    // gives -1, a tag no attribute here has, so a failed lookup fails the comparison instead of
    // crashing.
    return attribute ? static_cast<const RtInheritedAttribute*>(attribute)->tag : -1;
}
} // namespace reflection_tests

using namespace reflection_tests;

TEST_CASE("Inheritable class attributes pass down three generations, others stay", "[reflection]")
{
    ReflectedTypeBase* base = RtBase::TypeOf();
    ReflectedTypeBase* middle = RtMiddle::TypeOf();
    ReflectedTypeBase* leaf = RtLeaf::TypeOf();
    ReflectedTypeBase* inherited = RtInheritedAttribute::TypeOf();
    ReflectedTypeBase* local = RtLocalAttribute::TypeOf();

    // The sizes use REQUIRE because the checks below index into these vectors; a short list must
    // end the test before that.
    REQUIRE(base->attributes.size() == 2);
    REQUIRE(middle->attributes.size() == 1);
    CHECK(middle->attributes[0] == base->attributes[0]); // the same object, shared
    CHECK(TagOf(middle->FindAttribute(inherited)) == 1);
    CHECK(middle->FindAttribute(local) == nullptr);
    CHECK(base->FindAttribute(local) == base->attributes[1]);

    // The leaf: own attributes in attachment order, then the inherited one.
    REQUIRE(leaf->attributes.size() == 4);
    CHECK(leaf->attributes[3] == base->attributes[0]);
    CHECK(TagOf(leaf->FindAttribute(inherited)) == 3); // own before inherited
    CHECK(leaf->FindAttribute(local) == leaf->attributes[2]); // the leaf's own, not the base's
    // Only the exact attribute class matches.
    CHECK(TagOf(leaf->FindAttribute(RtDerivedAttribute::TypeOf())) == 99);
    // RtDerivedAttribute sits at index 0, ahead of tag 3 at index 1, yet the lookup for its parent
    // class passes over it.
    CHECK(leaf->FindAttribute(RtDerivedAttribute::TypeOf()) != leaf->FindAttribute(inherited));
    CHECK(middle->FindAttribute(RtDerivedAttribute::TypeOf()) == nullptr);
    CHECK(leaf->FindAttribute(nullptr) == nullptr);
    // The wider type is the first argument. The leaf's first attribute is an RtDerivedAttribute,
    // so the class relation does exist; FindAttribute just does not follow it.
    CHECK(ReflectedTypeBase::IsAssignable(inherited, leaf->attributes[0]->GetType()));
}

TEST_CASE("Field attributes stay with the field and its inherited copies", "[reflection]")
{
    const ReflectedField& own = *RtBase::TypeOf()->fields.begin();
    REQUIRE(own.attributes.size() == 2);
    CHECK(own.attributes[0]->GetType() == RangeAttribute::TypeOf());
    CHECK(static_cast<const RangeAttribute*>(own.attributes[0])->max == 5.0f);
    CHECK(std::string(static_cast<const DisplayFormatAttribute*>(own.attributes[1])->format) == "%.2f m/s");

    std::vector<const ReflectedField*> leafFields;
    // Pointers are gathered so the fields can be indexed. A type's own fields come before its
    // parent's: count, then speed.
    for (const ReflectedField& field : RtLeaf::TypeOf()->fields)
        leafFields.push_back(&field);
    REQUIRE(leafFields.size() == 2);
    CHECK(leafFields[0]->name == "count");
    CHECK(static_cast<const RangeAttribute*>(leafFields[0]->attributes[0])->GetUseSlider());
    CHECK(leafFields[1]->name == "speed");
    // Compares vectors of pointers, so the inherited field must refer to the very same attribute
    // objects, not to equal copies.
    CHECK(leafFields[1]->attributes == own.attributes);
}

TEST_CASE("The ownership attributes set their field flags as they are attached", "[reflection]")
{
    ReflectedField field(GetReflectedType<int32_t>(), "plain", 0);
    field.AddAttribute<OwnedObjectFieldAttribute>();
    CHECK(field.isOwningObject);
    CHECK_FALSE(field.isDependOnObject);
    // Attaching the same kind twice is not merged: the flag stays set and the list grows to 2.
    field.AddAttribute<OwnedObjectFieldAttribute>();
    CHECK(field.isOwningObject);
    CHECK(field.attributes.size() == 2);
    // AddAttribute can be chained, and the two additions bring the list to 4. RangeAttribute
    // touches neither flag.
    field.AddAttribute<DependOnObjectFieldAttribute>().AddAttribute<RangeAttribute>(1.0f, 2.0f);
    CHECK(field.isDependOnObject);
    CHECK(field.attributes.size() == 4);

    // A copied field takes over the attribute pointers and the flags already set, without
    // attaching anything again.
    ReflectedField copy = field;
    CHECK(copy.attributes == field.attributes);
    CHECK(copy.isOwningObject);
}

TEST_CASE("RangeAttribute factories give their bounds", "[reflection]")
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr int32_t intMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t intMax = std::numeric_limits<int32_t>::max();
    struct Row
    {
        const char* what;
        RangeAttribute range;
        float min, max;
        int32_t minInt, maxInt;
        bool slider;
    };
    // Integer bounds are the float bounds cut toward zero and held within int32_t: 2.7 gives 2,
    // -2.7 gives -2, and 1e10 or infinity gives the type's limit. A slider that was asked for is
    // still refused when a bound is infinite, as in the row from 0 to inf.
    const Row rows[] = {
        {"default", RangeAttribute(), -inf, inf, intMin, intMax, false},
        {"Unclamped", RangeAttribute::Unclamped(), -inf, inf, intMin, intMax, false},
        {"Min(2.7)", RangeAttribute::Min(2.7f), 2.7f, inf, 2, intMax, false},
        {"Max(-2.7)", RangeAttribute::Max(-2.7f), -inf, -2.7f, intMin, -2, false},
        {"Range(0, inf, slider)", RangeAttribute::Range(0.0f, inf, true), 0.0f, inf, 0, intMax, false},
        {"Range(0.5, 9.9, slider)", RangeAttribute::Range(0.5f, 9.9f, true), 0.5f, 9.9f, 0, 9, true},
        {"Range(-1e10, 1e10)", RangeAttribute::Range(-1e10f, 1e10f), -1e10f, 1e10f, intMin, intMax, false},
        {"Range(int 0, 10, slider)", RangeAttribute::Range(0, 10, true), 0.0f, 10.0f, 0, 10, true},
        {"two floats", RangeAttribute(-3.5f, 3.5f), -3.5f, 3.5f, -3, 3, false},
        {"all five", RangeAttribute(1.0f, 2.0f, 3, 4, true), 1.0f, 2.0f, 3, 4, true},
        {"Min(+inf)", RangeAttribute::Min(inf), inf, inf, intMax, intMax, false},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        // Exact comparison is right here: the float bounds are stored unrounded, and infinity
        // equals itself.
        CHECK(row.range.min == row.min);
        CHECK(row.range.max == row.max);
        CHECK(row.range.minInt == row.minInt);
        CHECK(row.range.maxInt == row.maxInt);
        CHECK(row.range.GetUseSlider() == row.slider);
    }
    // NaN has no integer value and converting it directly is undefined in C++, so the factory must
    // settle on 0.
    CHECK(RangeAttribute::Range(std::nanf(""), 1.0f).minInt == 0);

    const FloatCurveRangeAttribute curve(RangeAttribute::Range(0.0f, 1.0f), RangeAttribute::Min(-1.0f));
    CHECK(curve.keyRange.max == 1.0f);
    CHECK(curve.valueRange.min == -1.0f);
    CHECK(FloatCurveRangeAttribute().valueRange.max == inf);
    CHECK(std::string(DisplayFormatAttribute().format).empty());
    // A null format has to read back as an empty string, because building a std::string from a
    // null pointer is undefined.
    CHECK(std::string(DisplayFormatAttribute(nullptr).format).empty());
}

TEST_CASE("Attribute classes are reflected types registered at start-up", "[reflection]")
{
    const std::vector<ReflectedTypeBase*>& registered = GameLibraryStaticStorage::Get().registeredTypes;
    const auto range = std::find(registered.begin(), registered.end(), RangeAttribute::TypeOf());
    // Also covers a missing RangeAttribute: find would return end, the distance would be 0, and
    // the test stops before range + 5 runs past the list.
    REQUIRE(std::distance(range, registered.end()) >= 5);
    std::vector<std::string> names;
    for (auto it = range; it != range + 5; ++it)
        names.push_back((*it)->GetName());
    CHECK(names == std::vector<std::string>{"RangeAttribute", "OwnedObjectFieldAttribute", "DependOnObjectFieldAttribute",
                                            "FloatCurveRangeAttribute", "DisplayFormatAttribute"});
    // A count of exactly 1 catches both a class that was not registered and one registered twice.
    CHECK(std::count(registered.begin(), registered.end(), FunctionAttribute::TypeOf()) == 1);
    CHECK(std::count(registered.begin(), registered.end(), EditorButtonAttribute::TypeOf()) == 1);
    CHECK(EditorButtonAttribute::TypeOf()->GetParentType() == FunctionAttribute::TypeOf());
    CHECK(std::string(FunctionAttribute::TypeOf()->GetName()) == "FunctionAttribute");
    CHECK(RangeAttribute::TypeOf()->fields.empty());

    // Their type objects construct defaults and copy every member.
    alignas(RangeAttribute) unsigned char storage[sizeof(RangeAttribute)];
    // Construct builds the object in raw, suitably aligned memory. The array will not run a
    // destructor, so Destruct must follow once the last check is done.
    RangeAttribute::TypeOf()->Construct(storage);
    auto* constructed = reinterpret_cast<RangeAttribute*>(storage);
    CHECK(constructed->maxInt == std::numeric_limits<int32_t>::max());
    const RangeAttribute source = RangeAttribute::Range(1, 2, true);
    // The destination comes first and must already be constructed, as it is here by the call
    // above.
    RangeAttribute::TypeOf()->CopyAssign(storage, &source);
    CHECK(constructed->minInt == 1);
    CHECK(constructed->useSlider);
    CHECK(constructed->GetType() == RangeAttribute::TypeOf());
    RangeAttribute::TypeOf()->Destruct(storage);

    EditorButtonAttribute button("Press");
    EditorButtonAttribute target;
    // name is compared as text, so this copy has to go through real member assignment rather than
    // leave the target's default.
    EditorButtonAttribute::TypeOf()->CopyAssign(&target, &button);
    CHECK(target.name == "Press");
    auto made = EditorButtonAttribute::TypeOf()->MakeShared();
    REQUIRE(made);
    CHECK(static_cast<EditorButtonAttribute*>(made.get())->name.empty());
}

namespace
{
class RtButtons
{
    REFLECTED_CLASS(RtButtons)

public:
    virtual ~RtButtons() = default;
    void Press() {}
};
} // namespace

// The macros stand outside the unnamed namespace, whose members are still visible by plain name in
// the rest of this source file.
REFLECT_BEGIN_UNREGISTERED(RtButtons)
REFLECT_METHOD(Press).AddAttribute<EditorButtonAttribute>("Go");
REFLECT_END()

TEST_CASE("Field and method attributes are objects whose types have the parent Object", "[reflection]")
{
    struct Case
    {
        ReflectedTypeBase* type;
        ReflectedTypeBase* parent;
    };
    const Case cases[] = {
        {RangeAttribute::TypeOf(), Object::TypeOf()},
        {OwnedObjectFieldAttribute::TypeOf(), Object::TypeOf()},
        {DependOnObjectFieldAttribute::TypeOf(), Object::TypeOf()},
        {FloatCurveRangeAttribute::TypeOf(), Object::TypeOf()},
        {DisplayFormatAttribute::TypeOf(), Object::TypeOf()},
        {FunctionAttribute::TypeOf(), Object::TypeOf()},
        {EditorButtonAttribute::TypeOf(), FunctionAttribute::TypeOf()},
    };
    for (const Case& c : cases)
    {
        INFO(c.type->GetName());
        CHECK(c.type->GetParentType() == c.parent);
        // Holds across more than one step: EditorButtonAttribute reaches Object only through
        // FunctionAttribute.
        CHECK(ReflectedTypeBase::IsAssignable(Object::TypeOf(), c.type));
        // An attribute held as an object writes nothing of its own: no reflected fields.
        CHECK(c.type->fields.empty());
    }

    // The attributes a field carries are objects a walk can take as such.
    const ReflectedField& own = *RtBase::TypeOf()->fields.begin();
    // Without this the loop below would pass without checking anything if the list were empty.
    REQUIRE_FALSE(own.attributes.empty());
    for (const FieldAttribute* attribute : own.attributes)
    {
        // The conversion needs no cast, so the build itself proves that FieldAttribute derives
        // from Object.
        const Object* object = attribute;
        CHECK(object->GetType() == attribute->GetType());
        CHECK(ReflectedTypeBase::IsAssignable(Object::TypeOf(), object->GetType()));
    }
    // Stays null unless some method carries an attribute; Press is the only one registered with
    // one, so the loop can find nothing else.
    const ReflectedMethod* pressed = nullptr;
    for (const ReflectedMethod& method : RtButtons::TypeOf()->GetMethods())
        if (!method.attributes.empty())
            pressed = &method;
    REQUIRE(pressed);
    const Object* button = pressed->attributes.front();
    CHECK(button->GetType() == EditorButtonAttribute::TypeOf());
}
