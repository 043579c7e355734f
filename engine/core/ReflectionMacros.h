#pragma once
// The declaring half of the reflection macros: REFLECTED_CLASS and REFLECTED_STRUCT, written
// first inside a class definition, declare the class's type object without building it. They
// need nothing of the reflection system but a forward declaration, so value types below it
// (vectors, quaternions, colours) declare themselves here; the registration in a .cpp
// (REFLECT_BEGIN … REFLECT_END of reflection/Reflection.h) builds the type object.

class ReflectedTypeBase;

namespace qx::reflection
{
template <class... Parent>
struct ParentOf
{
    using Type = void;
};
template <class Parent>
struct ParentOf<Parent>
{
    using Type = Parent;
};
/// The reflected parent named in REFLECTED_CLASS, or void.
template <class... Parent>
using ParentOrVoid = typename ParentOf<Parent...>::Type;
} // namespace qx::reflection

#define QX_REFLECTED_COMMON(ClassName, ...)                                                                          \
public:                                                                                                              \
    using ReflectedSelf = ClassName;                                                                                 \
    using ReflectedParent = ::qx::reflection::ParentOrVoid<__VA_ARGS__>;                                            \
    /** The type object of this class, built on the first call. */                                                  \
    static ReflectedTypeBase* TypeOf()                                                                               \
    {                                                                                                                \
        if (staticType) [[likely]]                                                                                   \
            return staticType;                                                                                       \
        return QxBuildReflectedType();                                                                               \
    }                                                                                                                \
                                                                                                                     \
private:                                                                                                             \
    static ReflectedTypeBase* QxBuildReflectedType();                                                                \
    static inline ReflectedTypeBase* staticType = nullptr;                                                           \
                                                                                                                     \
public:

/// Declares a polymorphic reflected class, optionally with its reflected parent.
#define REFLECTED_CLASS(ClassName, ...)                                                                              \
    QX_REFLECTED_COMMON(ClassName __VA_OPT__(, ) __VA_ARGS__)                                                        \
    /** The type object of the object's dynamic class. */                                                           \
    virtual ReflectedTypeBase* GetType() const __VA_OPT__(override) { return TypeOf(); }

/// Declares a reflected value type (no virtual functions needed), optionally with a parent.
#define REFLECTED_STRUCT(ClassName, ...)                                                                             \
    QX_REFLECTED_COMMON(ClassName __VA_OPT__(, ) __VA_ARGS__)                                                        \
    /** The type object of this type. */                                                                            \
    ReflectedTypeBase* GetType() const { return TypeOf(); }
