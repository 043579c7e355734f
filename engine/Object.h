#pragma once
// Object: the root class of every reflected object the engine holds by shared pointer and
// that the object forms store as an object of its own (game objects, components, scenes,
// materials, settings, every asset class). It gives each object its dynamic type, the id
// stem under which the object forms name it, and a name for log lines.

#include "Reflection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

/// The name an object gives itself in the object forms: a text stem and a number that
/// tells apart objects with equal stems.
struct ObjectId
{
    std::string_view staticName;
    uint64_t id = 0;

    bool operator==(const ObjectId& other) const { return staticName == other.staticName && id == other.id; }
    bool operator!=(const ObjectId& other) const { return !(*this == other); }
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
    /// The object's name for log lines: the name of its dynamic type.
    virtual std::string GetDbgName() const;

    /// The name of a possibly null object for log lines: "nullptr (Type)" or "nullptr" for null.
    static std::string GetDbgName(const std::shared_ptr<Object>& object, const ReflectedTypeBase* expectedType);
    /// The same with T as the expected type.
    template <class T>
    static std::string GetDbgName(const std::shared_ptr<T>& object)
    {
        return GetDbgName(std::static_pointer_cast<Object>(object), T::TypeOf());
    }
};
