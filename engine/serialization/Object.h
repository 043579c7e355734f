#pragma once
// Object: the root class of every reflected object the engine holds by shared pointer and
// that the object forms store as an object of its own (game objects, components, scenes,
// materials, settings, every asset class). It gives each object its dynamic type, the id
// stem under which the object forms name it, and a name for log lines.
//
// Instantiate makes new objects: the deep copy of an object with everything it owns (through
// the binary object form), or the objects of a YAML object-graph text. In a copy, pointers to
// the copied object and what it owns point at the new copies, pointers to objects of loaded
// assets stay shared, and pointers to any other object come out null.
//
//     std::shared_ptr<GameObject> enemy = Object::Instantiate(prefab);

#include "core/AddressHash.h"
#include "reflection/Reflection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class BinarySerializer;
class BinarySerializerContext;
class TextSerializer;
class TextSerializerContext;

/// The name an object gives itself in the object forms: a text stem and a number that
/// tells apart objects with equal stems.
struct ObjectId
{
    std::string_view staticName;
    uint64_t id = 0;

    bool operator==(const ObjectId& other) const { return staticName == other.staticName && id == other.id; }
    bool operator!=(const ObjectId& other) const { return !(*this == other); }

    /// The id as the object forms write it: the stem alone when the number is 0 and the stem
    /// is not empty, else the stem followed by the number's decimal digits ("0" by default).
    std::string ToString() const;
    /// The same text written into outText, whose storage is reused.
    void ToString(std::string& outText) const;
};

class Object : public std::enable_shared_from_this<Object>
{
    REFLECTED_CLASS(Object)

public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object() = default;

    /// The stem and number of this object's id in the object forms (empty stem, 0 by default).
    virtual ObjectId GetName() const { return {}; }
    /// The object's name for log lines: its asset file name without the extension when it
    /// belongs to a loaded asset, else the name of its dynamic type.
    virtual std::string GetDbgName() const;

    /// The name of a possibly null object for log lines: "nullptr (Type)" or "nullptr" for null.
    static std::string GetDbgName(const std::shared_ptr<Object>& object, const ReflectedTypeBase* expectedType);
    /// The same with T as the expected type.
    template <class T>
    static std::string GetDbgName(const std::shared_ptr<T>& object)
    {
        return GetDbgName(std::static_pointer_cast<Object>(object), T::TypeOf());
    }

    /// A deep copy of object and everything it owns; null for null.
    static std::shared_ptr<Object> Instantiate(const std::shared_ptr<Object>& object);
    /// The deep copy as a T (the copy has the dynamic type of the object copied).
    template <class T>
    static std::shared_ptr<T> Instantiate(const std::shared_ptr<T>& object)
    {
        return std::static_pointer_cast<T>(Instantiate(std::static_pointer_cast<Object>(object)));
    }
    /// New objects from a YAML object-graph text: its first entry, or null when it yields none.
    static std::shared_ptr<Object> Instantiate(std::string_view yamlText);
    /// New objects from the YAML object-graph node under the serializer.
    static std::shared_ptr<Object> Instantiate(const TextSerializer& serializer);
    /// New objects from the binary document in the serializer's context: its first record.
    static std::shared_ptr<Object> Instantiate(const BinarySerializer& serializer);

    /// Writes object and what it owns into a fresh text document in context.
    static void SerializeToContext(const std::shared_ptr<Object>& object, TextSerializerContext& context);
    /// Writes object and what it owns as a binary document into context.
    static void SerializeToContext(const std::shared_ptr<Object>& object, BinarySerializerContext& context);
    /// The YAML object-graph text of object and what it owns.
    static std::string SerializeToString(const std::shared_ptr<Object>& object);
};

/// The name of an object for log lines, valid for the rest of the run: its asset address
/// when a loaded asset holds it, else its GetDbgName() (interned).
const char* NameForLog(const Object* object);

namespace qx
{
/// Hashes a shared pointer by the address of the object it holds.
struct ObjectAddressHash
{
    size_t operator()(const std::shared_ptr<Object>& object) const { return NeighbourAddressHash()(object); }
};
/// Compares shared pointers by the address of the object they hold.
struct ObjectAddressEqual
{
    bool operator()(const std::shared_ptr<Object>& a, const std::shared_ptr<Object>& b) const { return a.get() == b.get(); }
};
} // namespace qx

// The field and method attributes are objects too; whatever declares reflected fields with
// them (REFLECT_FIELD(children, OwnedObjectFieldAttribute())) finds them here.
#include "serialization/FieldAttributes.h"
#include "serialization/FunctionAttribute.h"
