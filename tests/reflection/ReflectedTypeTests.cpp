/*
 * Checks the reflection type objects against small hierarchies whose fields, names and object
 * graphs are known in advance. The types declare themselves with the REFLECTED_ macros and list
 * their members in REFLECT_BEGIN_UNREGISTERED blocks; the tests then get a type object from TypeOf
 * or GetReflectedType and use it on plain memory through void pointers. A type object is shared by
 * its users, so the tests compare type objects by address. The later tests let ReflectUtils walk
 * real objects and compare what it collects with what was stored. Registration order is part of
 * the expected results, so moving a REFLECT_FIELD line changes them.
 */
#include <catch2/catch.hpp>

#include "reflection/Reflection.h"
#include "serialization/FieldAttributes.h"
#include "TestLogCapture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace reflection_tests
{
// A small hierarchy standing in for Object and its descendants.
class RtRoot : public std::enable_shared_from_this<RtRoot>
{
    // The root passes no parent; the derived classes name theirs as the second argument, and
    // GetParentType is expected to return that type.
    REFLECTED_CLASS(RtRoot)

public:
    virtual ~RtRoot() = default;
    // The non-zero default lets a test tell a constructed object from zeroed memory.
    int32_t rootValue = 1;
};

class RtGrand : public RtRoot
{
    REFLECTED_CLASS(RtGrand, RtRoot)

public:
    float g1 = 2.5f;
    // A string member makes copying and destroying matter: copying its bytes instead of assigning
    // it would leave two objects sharing one heap block.
    std::string g2 = "grand";
};

class RtParent : public RtGrand
{
    REFLECTED_CLASS(RtParent, RtGrand)

public:
    double p1 = 4.0;
};

// The bottom of a four-level chain. Its list has seven fields: three of its own, one from
// RtParent, two from RtGrand and one from RtRoot.
class RtChild : public RtParent
{
    REFLECTED_CLASS(RtChild, RtParent)

public:
    bool c1 = true;
    int64_t c2 = 7;

private:
    // Private on purpose: the registration block must still be able to reach it, and the field
    // must give its correct address.
    uint8_t hidden = 3;
    friend struct HiddenAccess;
};

// Gives the tests the address of the private member, which they need as the expected value for the
// field "hidden".
struct HiddenAccess
{
    static uint8_t* Of(RtChild& child) { return &child.hidden; }
};

// A class whose fields point to its own class.
class RtNode : public RtRoot
{
    REFLECTED_CLASS(RtNode, RtRoot)

public:
    // Building the type of this field needs the type of RtNode, which is itself still being built
    // at that moment.
    std::shared_ptr<RtNode> next;
    std::vector<std::shared_ptr<RtNode>> children;
    int32_t value = 0;
};

// A parent with a field pointing to its own child class, and more fields after it.
class RtOwnerChild;
class RtOwner : public RtRoot
{
    REFLECTED_CLASS(RtOwner, RtRoot)

public:
    int32_t first = 0;
    // RtOwnerChild is only forward-declared here, which a shared_ptr member allows. The position
    // between "first" and "later" matters: the child type is met when just one of the parent's own
    // fields is registered.
    std::shared_ptr<RtOwnerChild> child;
    int32_t later = 0;
};

class RtOwnerChild : public RtOwner
{
    REFLECTED_CLASS(RtOwnerChild, RtOwner)

public:
    int32_t x = 0;
};

// The smallest case: no parent and no fields, so there is nothing to list and nothing to copy from
// an ancestor.
struct RtEmpty
{
    REFLECTED_STRUCT(RtEmpty)
};

// The pure virtual method means no object of this class can exist, so its type object has to
// refuse construction at run time.
class RtAbstract : public RtRoot
{
    REFLECTED_CLASS(RtAbstract, RtRoot)

public:
    virtual void Run() = 0;
};

// Each block names just the class's own members; inherited ones come from the parent type. The
// blocks follow all the classes above, so RtOwnerChild is complete by the time RtOwner's field of
// that pointer type is registered.
REFLECT_BEGIN_UNREGISTERED(RtRoot)
    REFLECT_FIELD(rootValue);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtGrand)
    REFLECT_FIELD(g1);
    REFLECT_FIELD(g2);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtParent)
    REFLECT_FIELD(p1);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtChild)
    REFLECT_FIELD(c1);
    REFLECT_FIELD(c2);
    REFLECT_FIELD(hidden);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtNode)
    REFLECT_FIELD(next);
    REFLECT_FIELD(children);
    REFLECT_FIELD(value);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtOwner)
    REFLECT_FIELD(first);
    REFLECT_FIELD(child);
    REFLECT_FIELD(later);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtOwnerChild)
    REFLECT_FIELD(x);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtEmpty)
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtAbstract)
REFLECT_END()

enum class RtMood : int32_t
{
    Calm,
    Angry,
};
REFLECT_ENUM(RtMood, "RtMood", Calm, Angry)

enum class RtOtherMood : int32_t
{
    Calm,
};
// Shares the enumerator name Calm, the value 0 and the underlying type with RtMood, so the
// assignability test can show that two enums stay distinct even then.
REFLECT_ENUM(RtOtherMood, "RtOtherMood", Calm)

std::vector<std::string> FieldNames(const ReflectedTypeBase* type)
{
    // Keeps the order of iteration, so comparing the result checks order as well as content, and a
    // missing or repeated field shows up too.
    std::vector<std::string> names;
    for (const ReflectedField& field : type->fields)
        names.push_back(field.name);
    return names;
}
} // namespace reflection_tests

using namespace reflection_tests;

TEST_CASE("A class lists its own fields, then its parent's, then its grandparent's", "[reflection]")
{
    ReflectedTypeBase* type = RtChild::TypeOf();
    // REQUIRE rather than CHECK, because the loop below indexes two seven-entry tables by field
    // position; a longer list would read past their ends.
    REQUIRE(FieldNames(type) == std::vector<std::string>{"c1", "c2", "hidden", "p1", "g1", "g2", "rootValue"});
    CHECK(FieldNames(RtParent::TypeOf()) == std::vector<std::string>{"p1", "g1", "g2", "rootValue"});
    CHECK(type->fields.size() == 7);
    CHECK(type->GetParentType() == RtParent::TypeOf());
    CHECK(RtParent::TypeOf()->GetParentType() == RtGrand::TypeOf());

    // Walking backwards must give the exact mirror, across the borders between own and inherited
    // fields as well.
    std::vector<std::string> reversed;
    for (auto it = type->fields.rbegin(); it != type->fields.rend(); ++it)
        reversed.push_back(it->name);
    CHECK(reversed == std::vector<std::string>{"rootValue", "g2", "g1", "p1", "hidden", "c2", "c1"});

    // Every field, own or inherited, addresses the member of a child object.
    RtChild child;
    // Addresses in field order, so that entry i belongs to field i. Index 3, for example, is p1,
    // the first inherited field.
    std::vector<const void*> expected = {&child.c1, &child.c2, HiddenAccess::Of(child), &child.p1,
                                         &child.g1, &child.g2, &child.rootValue};
    // Runs parallel to the address table: three own types, then double for p1, float and string
    // for RtGrand, and int32_t for rootValue.
    std::vector<const ReflectedTypeBase*> expectedTypes = {
        GetReflectedType<bool>(),   GetReflectedType<int64_t>(),     GetReflectedType<uint8_t>(), GetReflectedType<double>(),
        GetReflectedType<float>(), GetReflectedType<std::string>(), GetReflectedType<int32_t>()};
    size_t i = 0;
    for (const ReflectedField& field : type->fields)
    {
        // The pointer passed is that of the whole RtChild, for inherited fields too; the caller
        // does not first convert to the class that declares the field.
        CHECK(field.GetPtr(static_cast<void*>(&child)) == expected[i]);
        CHECK(field.type == expectedTypes[i]);
        ++i;
    }
    // The copies of inherited fields live in one block per type.
    CHECK(type->parentDataBlob != nullptr);
    // The root has no parent, so it has no inherited fields to copy and no block.
    CHECK(RtRoot::TypeOf()->parentDataBlob == nullptr);
}

TEST_CASE("TypeOf builds a type once and GetType reports the dynamic class", "[reflection]")
{
    ReflectedTypeBase* first = RtChild::TypeOf();
    CHECK(RtChild::TypeOf() == first);
    CHECK(first->IsInitialized());
    CHECK(std::string(first->GetName()) == "RtChild");
    CHECK(first->SizeOf() == sizeof(RtChild));
    CHECK_FALSE(first->IsTriviallyDestructable());
    CHECK(GetReflectedType<RtChild>() == first);

    RtChild child;
    const RtRoot& asRoot = child;
    // The static type is RtRoot, yet the answer must be RtChild's type object. The object walks
    // rely on this, as they receive their objects through root pointers.
    CHECK(asRoot.GetType() == first);

    ReflectedTypeBase* empty = RtEmpty::TypeOf();
    CHECK(empty->fields.empty());
    CHECK(empty->parentDataBlob == nullptr);
    CHECK(empty->GetParentType() == nullptr);
    CHECK(RtEmpty().GetType() == empty);
}

TEST_CASE("A field pointing to its own class resolves to the type being built", "[reflection]")
{
    ReflectedTypeBase* node = RtNode::TypeOf();
    REQUIRE(FieldNames(node) == std::vector<std::string>{"next", "children", "value", "rootValue"});
    auto it = node->fields.begin();
    // The cast comes before the check, but only the base method IsSharedPtr is called until
    // REQUIRE has confirmed the kind; GetElementType is used after that.
    const auto* next = static_cast<const ReflectedTypeSharedPtrBase*>(it->type);
    REQUIRE(next->IsSharedPtr());
    CHECK(next->GetElementType() == node);
    CHECK(std::string(next->GetName()) == "shared_ptr<RtNode>");
    ++it;
    const auto* children = static_cast<const ReflectedTypeStdVectorBase*>(it->type);
    REQUIRE(children->IsQxVector());
    // The array's elements and the field "next" have the same C++ type, so they must share one
    // type object rather than get a copy each.
    CHECK(children->GetElementType() == next);
    CHECK(std::string(children->GetName()) == "vector<shared_ptr<RtNode>>");
}

TEST_CASE("A child type met during its parent's registration still gets every parent field", "[reflection]")
{
    // RtOwner's registration reaches RtOwnerChild (through the type of its field "child")
    // before it has registered "later"; the child must not be completed with a partial list.
    ReflectedTypeBase* owner = RtOwner::TypeOf();
    // Asked for second, so that the build starts at the parent and meets the child halfway. No
    // other test case here uses these two types.
    ReflectedTypeBase* ownerChild = RtOwnerChild::TypeOf();
    CHECK(FieldNames(owner) == std::vector<std::string>{"first", "child", "later", "rootValue"});
    // A child completed too early would lack "later", and possibly "rootValue", after its own "x".
    CHECK(FieldNames(ownerChild) == std::vector<std::string>{"x", "first", "child", "later", "rootValue"});
    CHECK(owner->IsInitialized());
    CHECK(ownerChild->IsInitialized());
    CHECK(ownerChild->GetParentType() == owner);
}

TEST_CASE("IsAssignable accepts a class and its ancestors, shared pointers alike, and nothing else", "[reflection]")
{
    ReflectedTypeBase* root = GetReflectedType<RtRoot>();
    ReflectedTypeBase* child = GetReflectedType<RtChild>();
    ReflectedTypeBase* rootPtr = GetReflectedType<std::shared_ptr<RtRoot>>();
    ReflectedTypeBase* childPtr = GetReflectedType<std::shared_ptr<RtChild>>();
    ReflectedTypeBase* int32 = GetReflectedType<int32_t>();
    // The text goes into INFO, so a failing row is named in the report. "to" is the target of the
    // assignment and "from" the source, in the same order as the arguments of IsAssignable.
    struct Row
    {
        const char* what;
        const ReflectedTypeBase* to;
        const ReflectedTypeBase* from;
        bool expected;
    };
    // Upcasts are accepted for classes and for shared pointers, but not through arrays: a vector
    // of child pointers is a different C++ type from a vector of root pointers and cannot be
    // copy-assigned to it. Numbers do not convert either, not even float from double, and a null
    // source is refused.
    const Row rows[] = {
        {"pointer to root from pointer to child", rootPtr, childPtr, true},
        {"pointer to child from pointer to root", childPtr, rootPtr, false},
        {"pointer to root from the root class", rootPtr, root, false},
        {"pointer to root from null", rootPtr, nullptr, false},
        {"root class from null", root, nullptr, false},
        {"root from child", root, child, true},
        {"root from grandchild's parent", root, GetReflectedType<RtParent>(), true},
        {"child from root", child, root, false},
        {"root from itself", root, root, true},
        {"root class from pointer to root", root, rootPtr, false},
        {"int32 from int32", int32, int32, true},
        {"int32 from int64", int32, GetReflectedType<int64_t>(), false},
        {"float from double", GetReflectedType<float>(), GetReflectedType<double>(), false},
        {"vector<int32> from itself", GetReflectedType<std::vector<int32_t>>(), GetReflectedType<std::vector<int32_t>>(), true},
        {"vector of root pointers from vector of child pointers", GetReflectedType<std::vector<std::shared_ptr<RtRoot>>>(),
         GetReflectedType<std::vector<std::shared_ptr<RtChild>>>(), false},
        {"enum from itself", GetReflectedType<RtMood>(), GetReflectedType<RtMood>(), true},
        {"enum from another enum", GetReflectedType<RtMood>(), GetReflectedType<RtOtherMood>(), false},
        {"int32 from enum", int32, GetReflectedType<RtMood>(), false},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        CHECK(ReflectedTypeBase::IsAssignable(row.to, row.from) == row.expected);
    }
}

TEST_CASE("Scalar, string and void types have their fixed names, sizes and flags", "[reflection]")
{
    struct Row
    {
        ReflectedTypeBase* type;
        const char* name;
        size_t size;
        bool trivial;
    };
    // The last column is the flag as the type objects report it, not the standard trait: the
    // numeric rows expect false and void alone expects true. Void also has size 0. The string
    // sizes use sizeof because they differ between standard libraries.
    const Row rows[] = {
        {GetReflectedType<bool>(), "bool", 1, false},
        {GetReflectedType<int8_t>(), "int8_t", 1, false},
        {GetReflectedType<int16_t>(), "int16_t", 2, false},
        {GetReflectedType<int32_t>(), "int32_t", 4, false},
        {GetReflectedType<int64_t>(), "int64_t", 8, false},
        {GetReflectedType<uint8_t>(), "uint8_t", 1, false},
        {GetReflectedType<uint16_t>(), "uint16_t", 2, false},
        {GetReflectedType<uint32_t>(), "uint32_t", 4, false},
        {GetReflectedType<uint64_t>(), "uint64_t", 8, false},
        {GetReflectedType<float>(), "float", 4, false},
        {GetReflectedType<double>(), "double", 8, false},
        {GetReflectedType<std::string>(), "string", sizeof(std::string), false},
        {GetReflectedType<std::string_view>(), "string_view", sizeof(std::string_view), false},
        {GetReflectedType<void>(), "void", 0, true},
        {GetReflectedType<ReflectedTypeBase>(), "ReflectedTypeBase", sizeof(ReflectedTypeBase), false},
    };
    for (const Row& row : rows)
    {
        INFO(row.name);
        CHECK(std::string(row.type->GetName()) == row.name);
        CHECK(row.type->SizeOf() == row.size);
        CHECK(row.type->IsTriviallyDestructable() == row.trivial);
        CHECK_FALSE(row.type->IsEnum());
        CHECK_FALSE(row.type->IsQxVector());
        CHECK_FALSE(row.type->IsSharedPtr());
        CHECK(row.type->fields.empty());
    }
    // Constness is dropped in the lookup, so a const type does not get a type object of its own.
    CHECK(GetReflectedType<const int32_t>() == GetReflectedType<int32_t>());
    CHECK(GetReflectedType<ReflectedTypeBase>()->MakeShared() == nullptr);
}

TEST_CASE("Type objects construct, copy, destroy and make values of their type", "[reflection]")
{
    // Catch2 runs the test case again from the top for each section, so the sections share no
    // state.
    SECTION("a class: member defaults, copy assignment, make-shared with its self link")
    {
        ReflectedTypeBase* type = RtChild::TypeOf();
        // Raw bytes with the size and alignment of RtChild. No object lives there until Construct
        // builds one in place, and the caller keeps ownership of the memory.
        alignas(RtChild) unsigned char a[sizeof(RtChild)];
        alignas(RtChild) unsigned char b[sizeof(RtChild)];
        type->Construct(a);
        type->Construct(b);
        auto* first = reinterpret_cast<RtChild*>(a);
        auto* second = reinterpret_cast<RtChild*>(b);
        CHECK(first->c2 == 7);
        CHECK(first->g2 == "grand");
        CHECK(first->GetType() == type);
        // Long enough to need a heap block. If CopyAssign copied bytes, both strings would own
        // that block and the two Destruct calls would free it twice.
        first->g2 = "a long text that does not fit the small-string buffer";
        first->p1 = -1.0;
        // Destination first, source second. Both must already be constructed, since this assigns
        // to a live object.
        type->CopyAssign(b, a);
        CHECK(second->g2 == first->g2);
        CHECK(second->p1 == -1.0);
        // The buffers are plain byte arrays, so no destructor runs at the end of the scope;
        // without these calls the strings' heap blocks would leak.
        type->Destruct(a);
        type->Destruct(b);

        std::shared_ptr<void> made = type->MakeShared();
        REQUIRE(made);
        auto* object = static_cast<RtChild*>(made.get());
        CHECK(object->rootValue == 1);
        // This works only if the shared_ptr was created from the concrete class, because that is
        // what fills the weak link in enable_shared_from_this. Without the link, shared_from_this
        // throws std::bad_weak_ptr.
        CHECK(object->shared_from_this().get() == object);
    }
    SECTION("a string through the generic make-shared")
    {
        ReflectedTypeBase* type = GetReflectedType<std::string>();
        std::shared_ptr<void> made = type->MakeShared();
        REQUIRE(made);
        auto* text = static_cast<std::string*>(made.get());
        CHECK(text->empty());
        *text = "a long text that needs its own heap block to be stored";
        std::string copy;
        type->CopyAssign(&copy, text);
        CHECK(copy == *text);
    }
    SECTION("an abstract class cannot be made, and says so")
    {
        // Must exist before the calls it observes. Two errors naming the class are expected: one
        // from MakeShared, one from Construct.
        qxtest::LogCapture log;
        CHECK(RtAbstract::TypeOf()->MakeShared() == nullptr);
        alignas(std::max_align_t) unsigned char storage[sizeof(void*) * 4] = {};
        // Nothing is built in the storage, so there is no matching Destruct.
        RtAbstract::TypeOf()->Construct(storage);
        CHECK(log.Count(LogLevel::Error, "RtAbstract") == 2);
    }
}

TEST_CASE("Array and shared-pointer type names are built from their element types", "[reflection]")
{
    struct Row
    {
        ReflectedTypeBase* type;
        const char* name;
    };
    // Names nest by wrapping the element's name, with no space between closing brackets: RtMood
    // gives vector<RtMood>, then vector<vector<RtMood>>.
    const Row rows[] = {
        {GetReflectedType<std::vector<int32_t>>(), "vector<int32_t>"},
        {GetReflectedType<std::vector<std::string>>(), "vector<string>"},
        {GetReflectedType<std::shared_ptr<RtChild>>(), "shared_ptr<RtChild>"},
        {GetReflectedType<std::vector<std::shared_ptr<RtRoot>>>(), "vector<shared_ptr<RtRoot>>"},
        {GetReflectedType<std::vector<std::vector<RtMood>>>(), "vector<vector<RtMood>>"},
        {GetReflectedType<std::vector<std::vector<std::shared_ptr<RtNode>>>>(), "vector<vector<shared_ptr<RtNode>>>"},
    };
    for (const Row& row : rows)
        CHECK(std::string(row.type->GetName()) == row.name);

    auto* nested = static_cast<ReflectedTypeStdVectorBase*>(GetReflectedType<std::vector<std::vector<RtMood>>>());
    CHECK(nested->GetElementType() == GetReflectedType<std::vector<RtMood>>());
    CHECK(nested == GetReflectedType<std::vector<std::vector<RtMood>>>());
    CHECK(nested->IsInitialized());
    // The element type differs from the one measured, which works because a vector object holds
    // just its bookkeeping, whose size does not depend on the element.
    CHECK(nested->SizeOf() == sizeof(std::vector<int>));
    auto* pointer = static_cast<ReflectedTypeSharedPtrBase*>(GetReflectedType<std::shared_ptr<RtChild>>());
    CHECK(pointer->GetElementType() == RtChild::TypeOf());
    CHECK(pointer->SizeOf() == sizeof(std::shared_ptr<RtChild>));
    CHECK(pointer->GetMethods().empty());
}

TEST_CASE("Array type objects resize, index and copy any array", "[reflection]")
{
    // Through this base class an array is handled by void pointer and index, so the calls below
    // need no knowledge of the element type.
    auto* type = static_cast<ReflectedTypeStdVectorBase*>(GetReflectedType<std::vector<std::string>>());
    std::vector<std::string> values = {"a", "b", "c", "d", "e"};
    CHECK(type->GetSize(&values) == 5);
    type->Resize(&values, 3);
    CHECK(values == std::vector<std::string>{"a", "b", "c"});
    // Growing from 3 to 4 adds a default-constructed element; the old "d" does not come back.
    type->Resize(&values, 4);
    CHECK(values.back().empty());
    CHECK(*static_cast<std::string*>(type->GetElement(&values, 1)) == "b");
    const std::string replacement = "replaced";
    type->SetElement(&values, 2, &replacement);
    CHECK(values[2] == "replaced");

    std::vector<std::string> copy = {"old"};
    type->CopyAssign(&copy, &values);
    CHECK(copy == values);

    auto* ints = static_cast<ReflectedTypeStdVectorBase*>(GetReflectedType<std::vector<int32_t>>());
    std::vector<int32_t> numbers = {9};
    ints->Resize(&numbers, 3);
    // New numbers must be zero, not leftover memory.
    CHECK(numbers == std::vector<int32_t>{9, 0, 0});

    // An index past the end is refused rather than read.
    qxtest::LogCapture log;
    // After the resizes the array has four elements, so 4 is the first invalid index. With the
    // SetElement call at 7 this makes the two expected errors.
    CHECK(type->GetElement(&values, 4) == nullptr);
    type->SetElement(&values, 7, &replacement);
    CHECK(log.Count(LogLevel::Error, "out of range") == 2);

    // Construct and Destruct through the type object.
    alignas(std::vector<std::string>) unsigned char storage[sizeof(std::vector<std::string>)];
    type->Construct(storage);
    CHECK(type->GetSize(storage) == 0);
    type->CopyAssign(storage, &values);
    CHECK(type->GetSize(storage) == 4);
    type->Destruct(storage);
}

TEST_CASE("Shared-pointer type objects share and release references", "[reflection]")
{
    ReflectedTypeBase* type = GetReflectedType<std::shared_ptr<RtChild>>();
    auto object = std::make_shared<RtChild>();
    std::shared_ptr<RtChild> other = std::make_shared<RtChild>();
    // Watches the object without keeping it alive, so its expiry shows the moment the last shared
    // reference goes.
    std::weak_ptr<RtChild> otherWatch = other;

    alignas(std::shared_ptr<RtChild>) unsigned char storage[sizeof(std::shared_ptr<RtChild>)];
    type->Construct(storage);
    CHECK(*reinterpret_cast<std::shared_ptr<RtChild>*>(storage) == nullptr);
    // The arguments are addresses of the shared_ptr variables, not of the objects they point to.
    type->CopyAssign(storage, &other);
    // From here the pointer in the storage is the only owner, which is why the object must still
    // be alive.
    other.reset();
    CHECK_FALSE(otherWatch.expired());
    // Overwriting has to release the old object as well as take a reference to the new one: the
    // first expires, and the second counts two owners, the local variable and the storage.
    type->CopyAssign(storage, &object);
    CHECK(otherWatch.expired());
    CHECK(object.use_count() == 2);
    CHECK(reinterpret_cast<std::shared_ptr<RtChild>*>(storage)->get() == object.get());
    type->Destruct(storage);
    CHECK(object.use_count() == 1);
}

namespace reflection_tests
{
// One field for each case of the walks: a set pointer, a null one, nested arrays, an unflagged
// pointer, and flagged fields that hold no objects.
class RtHolder : public RtRoot
{
    REFLECTED_CLASS(RtHolder, RtRoot)

public:
    std::shared_ptr<RtChild> owned;
    std::shared_ptr<RtRoot> ownedNull;
    std::vector<std::vector<std::shared_ptr<RtRoot>>> grid;
    std::shared_ptr<RtRoot> notFlagged;
    int32_t ownedNumber = 0;
    std::vector<int32_t> ownedNumbers;
    std::shared_ptr<RtRoot> dependency;
    std::vector<std::shared_ptr<RtChild>> dependencies;
};

// The attributes here, not the member names, decide which walk picks up a field; notFlagged has
// none and must appear in neither result.
REFLECT_BEGIN_UNREGISTERED(RtHolder)
    REFLECT_FIELD(owned, OwnedObjectFieldAttribute());
    REFLECT_FIELD(ownedNull, OwnedObjectFieldAttribute());
    REFLECT_FIELD(grid, OwnedObjectFieldAttribute());
    REFLECT_FIELD(notFlagged);
    REFLECT_FIELD(ownedNumber, OwnedObjectFieldAttribute());
    REFLECT_FIELD(ownedNumbers, OwnedObjectFieldAttribute());
    REFLECT_FIELD(dependency, DependOnObjectFieldAttribute());
    REFLECT_FIELD(dependencies, DependOnObjectFieldAttribute());
REFLECT_END()
} // namespace reflection_tests

TEST_CASE("The owned and depend-on walks collect flagged object pointers in field order", "[reflection]")
{
    auto holder = std::make_shared<RtHolder>();
    holder->owned = std::make_shared<RtChild>();
    auto a = std::make_shared<RtRoot>();
    auto b = std::make_shared<RtChild>();
    auto c = std::make_shared<RtRoot>();
    // Covers a null beside an object, an empty row and a row with two objects. Only a, b and c
    // count, row by row.
    holder->grid = {{a, nullptr}, {}, {b, c}};
    holder->notFlagged = std::make_shared<RtRoot>();
    holder->ownedNumbers = {1, 2};
    holder->dependency = std::make_shared<RtRoot>();
    auto d = std::make_shared<RtChild>();
    holder->dependencies = {nullptr, d};

    qxtest::LogCapture log;
    std::vector<std::shared_ptr<RtRoot>> children;
    // The walk gets a root pointer, so it has to find RtHolder's fields through the object's
    // dynamic type.
    RtRoot* asRoot = holder.get();
    ReflectUtils::GetChildObjects<RtRoot>(asRoot, children);
    // One from "owned", none from "ownedNull" and three from the grid make four. REQUIRE protects
    // the indexing that follows.
    REQUIRE(children.size() == 4);
    CHECK(children[0] == holder->owned);
    CHECK(children[1] == a);
    CHECK(children[2] == b);
    CHECK(children[3] == c);
    // The number field and the array of numbers are reported, once each, and skipped.
    CHECK(log.Count(LogLevel::Error, "Unknown type") == 2);

    std::vector<std::shared_ptr<RtRoot>> dependsOn;
    ReflectUtils::GetDependOnObjects<RtRoot>(holder, dependsOn);
    // The single dependency plus d; the null at the front of the array is skipped.
    REQUIRE(dependsOn.size() == 2);
    CHECK(dependsOn[0] == holder->dependency);
    CHECK(dependsOn[1] == d);

    // Null objects contribute nothing.
    std::vector<std::shared_ptr<RtRoot>> none;
    ReflectUtils::GetChildObjects<RtRoot>(nullptr, none);
    ReflectUtils::GetDependOnObjects<RtRoot>(std::shared_ptr<RtRoot>(), none);
    CHECK(none.empty());
    // The walk does not descend into what it found and keeps references counted.
    CHECK(a.use_count() == 3);
}

namespace reflection_tests
{
/// One named object, as a material names its textures.
struct RtNamedObject
{
    REFLECTED_STRUCT(RtNamedObject)

    std::string name;
    int32_t slot = 0;
    // Registered without an attribute: the flag on the list that holds the record is what makes
    // this pointer a dependency.
    std::shared_ptr<RtRoot> value;
};

/// A set of named objects held by value, with its list flagged as dependencies.
struct RtNamedSet
{
    REFLECTED_STRUCT(RtNamedSet)

    std::vector<RtNamedObject> named;
    // Same record type as "named" but no flag, so its object must stay out of the result.
    std::vector<RtNamedObject> notFlagged;
};

class RtSetHolder : public RtRoot
{
    REFLECTED_CLASS(RtSetHolder, RtRoot)

public:
    // Registered without an attribute, yet the walk has to look inside it and obey the flags on
    // the record's own fields.
    RtNamedSet set;
    std::shared_ptr<RtRoot> dependency;
};

REFLECT_BEGIN_UNREGISTERED(RtNamedObject)
    REFLECT_FIELD(name);
    REFLECT_FIELD(slot);
    REFLECT_FIELD(value);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtNamedSet)
    REFLECT_FIELD(named, DependOnObjectFieldAttribute());
    REFLECT_FIELD(notFlagged);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(RtSetHolder)
    REFLECT_FIELD(set);
    REFLECT_FIELD(dependency, DependOnObjectFieldAttribute());
REFLECT_END()
} // namespace reflection_tests

TEST_CASE("The depend-on walk finds the objects of a flagged list of records inside a record held by value", "[reflection]")
{
    auto holder = std::make_shared<RtSetHolder>();
    auto a = std::make_shared<RtRoot>();
    auto b = std::make_shared<RtChild>();
    // The middle record has a null value and must be passed over without ending the walk, so b is
    // still found after a.
    holder->set.named = {{"first", 1, a}, {"empty", 2, nullptr}, {"second", 3, b}};
    holder->set.notFlagged = {{"other", 4, std::make_shared<RtRoot>()}};
    holder->dependency = std::make_shared<RtRoot>();

    qxtest::LogCapture log;
    std::vector<std::shared_ptr<RtRoot>> dependsOn;
    ReflectUtils::GetDependOnObjects<RtRoot>(holder, dependsOn);
    // Two from the list and one from the holder's own field. The record comes first because "set"
    // is registered before "dependency".
    REQUIRE(dependsOn.size() == 3);
    CHECK(dependsOn[0] == a);
    CHECK(dependsOn[1] == b);
    CHECK(dependsOn[2] == holder->dependency);
    // The names and numbers beside the objects are no error.
    CHECK(log.Count(LogLevel::Error) == 0);

    // Nothing of it is owned.
    std::vector<std::shared_ptr<RtRoot>> children;
    RtRoot* asRoot = holder.get();
    // No field of the holder or its records carries the owned attribute, so the other walk must
    // return nothing for the same object.
    ReflectUtils::GetChildObjects<RtRoot>(asRoot, children);
    CHECK(children.empty());
}
