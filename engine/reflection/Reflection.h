#pragma once
// Reflection: how a class, struct or enum describes itself to the engine. Everything that is
// saved, edited in the inspector, copied or reached from Lua goes through the type objects
// these macros build (ReflectedTypeBase.h). A class declares itself inside its definition;
// its .cpp lists, once, its class attributes, fields and bound methods; that .cpp's static
// initialiser also adds the type to GameLibraryStaticStorage, so nothing is found by scanning.
//
// Example. In the header:
//
//     enum class Gait : int32_t { Walk, Run, Sneak };
//     REFLECT_ENUM(Gait, "Gait", Walk, Run, Sneak)       // namespace scope, after the enum
//
//     class Zombie : public Component
//     {
//         REFLECTED_CLASS(Zombie, Component)             // first line; leaves access public
//     public:
//         float speed = 2.0f;
//         Gait gait = Gait::Walk;
//         std::vector<std::shared_ptr<GameObject>> minions;
//         void Growl(float loudness, int32_t times);
//         virtual void Respawn();
//     };
//
// In Zombie.cpp (in the class's namespace):
//
//     REFLECT_BEGIN(Zombie)
//         REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
//         REFLECT_FIELD(speed, RangeAttribute::Range(0.0f, 10.0f, true));
//         REFLECT_FIELD(gait);
//         REFLECT_FIELD(minions, OwnedObjectFieldAttribute());
//         REFLECT_METHOD(Growl, "loudness", "times");
//         REFLECT_METHOD(Respawn).AddAttribute<EditorButtonAttribute>("Respawn now");
//     REFLECT_END()
//     REGISTER_REFLECTED_TYPE(Gait)
//
// The pieces:
// - REFLECTED_CLASS(Class) / REFLECTED_CLASS(Class, Parent): polymorphic classes; adds
//   static TypeOf() and a virtual GetType(). Parent is the reflected parent (a base of Class).
//   REFLECTED_STRUCT(Class[, Parent]): the same for plain value types, with a non-virtual
//   GetType(). Reflected classes use single inheritance.
// - REFLECT_BEGIN(Class) ... REFLECT_END(): the body of the one-time registration, run by the
//   first TypeOf(). Statements run in the order written and end in ";". Inside, `type` is
//   the type object being built (e.g. `type.AddAttributeInternal<ComponentAttribute>()`) and
//   `ThisClass` is the class. REFLECT_CUSTOM_BEGIN(Class, textWrite, textRead, binaryWrite,
//   binaryRead) builds a value type with forms of its own; REFLECT_BEGIN_UNREGISTERED(Class)
//   builds one that stays out of the static registry (test fixtures).
// - REFLECT_FIELD(field, attributes...): a data member, with field attribute objects given
//   as expressions (use parentheses, not braces). Fields list own ones first, then the
//   parent's, then the grandparent's.
// - REFLECT_CLASS_ATTRIBUTE(attribute): a class attribute object.
// - REFLECT_METHOD(Method, "argName"...): a member or static member function under its own
//   name; the result is the ReflectedMethod, for method attributes. REFLECT_FUNCTION("name",
//   function, "argName"...) binds any function pointer (a free function, a cast overload).
// - REFLECT_ENUM(Enum, "Name", enumerators...), REFLECT_FLAGS_ENUM (bit flags) and
//   REFLECT_ENUM_EX(Enum, "Name", isFlags, serializeAsNumber, enumerators...): at namespace
//   scope in the enum's namespace (after the outermost class for a nested enum). The
//   enumerator list is explicit. REGISTER_REFLECTED_TYPE(Type) in one .cpp adds any type
//   (enums, custom types declared elsewhere) to the static registry.

#include "core/ReflectionMacros.h"
#include "reflection/GetReflectedType.h"
#include "reflection/ReflectedMethodBinding.h"
#include "reflection/ReflectedTypeBase.h"
#include "reflection/ReflectedTypeEnum.h"
#include "reflection/ReflectedTypes.h"
#include "reflection/ReflectUtils.h"

#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace qx::reflection
{
/// A static object that adds a type to GameLibraryStaticStorage when it is constructed.
struct TypeRegistrar
{
    explicit TypeRegistrar(ReflectedTypeBase* (*typeOf)());
};

/// Byte offset of a data member (a data member pointer holds its offset).
template <class M, class K>
size_t MemberOffset(M K::*member)
{
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t));
    std::ptrdiff_t offset = 0;
    std::memcpy(&offset, &member, sizeof(offset));
    return static_cast<size_t>(offset);
}

/// What REFLECT_BEGIN ... REFLECT_END drive: the steps of a class's registration.
template <class C>
class ClassBuilder
{
public:
    /// Marks the registration as running and links the parent type (completed first).
    explicit ClassBuilder(ReflectedTypeBase& type)
        : m_type(type)
    {
        type.registrationRunning = true;
        using Parent = typename C::ReflectedParent;
        if constexpr (!std::is_void_v<Parent>)
        {
            static_assert(std::is_base_of_v<Parent, C>, "the reflected parent must be a base class");
            type.__parentType__ = GetReflectedType<Parent>();
        }
    }

    /// Registers a data member with its attributes.
    template <class M, class K, class... Attributes>
    ReflectedField& AddField(FieldNode& node, const char* name, M K::*member, Attributes&&... attributes)
    {
        static_assert(!std::is_function_v<M>, "REFLECT_FIELD names a data member");
        static_assert(std::is_base_of_v<K, C>);
        ReflectedField& field = ReflectUtils::AddField(node, &m_type, GetReflectedType<M>(), name, MemberOffset(member));
        (field.AddAttribute<std::decay_t<Attributes>>(std::forward<Attributes>(attributes)), ...);
        return field;
    }

    /// Attaches a class attribute.
    template <class A>
    ReflectedTypeBase& AddClassAttribute(A&& attribute)
    {
        return m_type.AddEditorAttribute<std::decay_t<A>>(std::forward<A>(attribute));
    }

    /// Binds a function under name.
    template <class F, class... Names>
    ReflectedMethod& AddMethod(const char* name, F function, Names... argNames)
    {
        m_type.methods.push_back(GenerateMethodBinding(name, function, argNames...));
        return m_type.methods.back();
    }

    /// Ends the registration: completes the type and any type that waited for it.
    ReflectedTypeBase* Finish()
    {
        m_type.registrationRunning = false;
        ReflectUtils::EnsureInited(&m_type);
        ReflectUtils::CompleteDeferredTypes();
        return &m_type;
    }

private:
    ReflectedTypeBase& m_type;
};
} // namespace qx::reflection

#define QX_REFLECT_CONCAT_INNER(a, b) a##b
#define QX_REFLECT_CONCAT(a, b) QX_REFLECT_CONCAT_INNER(a, b)

// One macro applied to each of up to 256 arguments, with one fixed argument.
#define QX_REFLECT_PARENS ()
#define QX_REFLECT_EXPAND(...) QX_REFLECT_EXPAND4(QX_REFLECT_EXPAND4(QX_REFLECT_EXPAND4(QX_REFLECT_EXPAND4(__VA_ARGS__))))
#define QX_REFLECT_EXPAND4(...) QX_REFLECT_EXPAND3(QX_REFLECT_EXPAND3(QX_REFLECT_EXPAND3(QX_REFLECT_EXPAND3(__VA_ARGS__))))
#define QX_REFLECT_EXPAND3(...) QX_REFLECT_EXPAND2(QX_REFLECT_EXPAND2(QX_REFLECT_EXPAND2(QX_REFLECT_EXPAND2(__VA_ARGS__))))
#define QX_REFLECT_EXPAND2(...) QX_REFLECT_EXPAND1(QX_REFLECT_EXPAND1(QX_REFLECT_EXPAND1(QX_REFLECT_EXPAND1(__VA_ARGS__))))
#define QX_REFLECT_EXPAND1(...) __VA_ARGS__
#define QX_REFLECT_FOR_EACH(macro, fixed, ...) __VA_OPT__(QX_REFLECT_EXPAND(QX_REFLECT_FOR_EACH_STEP(macro, fixed, __VA_ARGS__)))
#define QX_REFLECT_FOR_EACH_STEP(macro, fixed, first, ...)                                                          \
    macro(fixed, first) __VA_OPT__(QX_REFLECT_FOR_EACH_AGAIN QX_REFLECT_PARENS(macro, fixed, __VA_ARGS__))
#define QX_REFLECT_FOR_EACH_AGAIN() QX_REFLECT_FOR_EACH_STEP

#define QX_REFLECT_BODY(ClassName, TypeObjectClass, ...)                                                             \
    ReflectedTypeBase* ClassName::QxBuildReflectedType()                                                             \
    {                                                                                                                \
        using ThisClass = ClassName;                                                                                 \
        static TypeObjectClass _staticType(__VA_ARGS__);                                                             \
        staticType = &_staticType;                                                                                   \
        ::qx::reflection::ClassBuilder<ThisClass> reflect(_staticType);                                              \
        [[maybe_unused]] TypeObjectClass& type = _staticType;

#define QX_REFLECT_REGISTRAR(...)                                                                                    \
    static const ::qx::reflection::TypeRegistrar QX_REFLECT_CONCAT(qxTypeRegistrar, __COUNTER__)(__VA_ARGS__);

/// Opens the registration of a reflected class and adds the class to the static registry.
#define REFLECT_BEGIN(ClassName)                                                                                     \
    QX_REFLECT_REGISTRAR(&ClassName::TypeOf)                                                                         \
    QX_REFLECT_BODY(ClassName, ::ReflectedType<ClassName>, #ClassName)

/// Opens the registration of a value type with text and binary forms of its own.
#define REFLECT_CUSTOM_BEGIN(ClassName, textWriter, textReader, binaryWriter, binaryReader)                          \
    QX_REFLECT_REGISTRAR(&ClassName::TypeOf)                                                                         \
    QX_REFLECT_BODY(ClassName, ::ReflectedTypeCustom<ClassName>, #ClassName, textWriter, textReader, binaryWriter,   \
                    binaryReader)

/// Opens the registration of a reflected class that stays out of the static registry.
#define REFLECT_BEGIN_UNREGISTERED(ClassName) QX_REFLECT_BODY(ClassName, ::ReflectedType<ClassName>, #ClassName)

/// Closes a registration.
#define REFLECT_END()                                                                                                \
    return reflect.Finish();                                                                                         \
    }

/// Registers a data member, with optional field attribute objects.
#define REFLECT_FIELD(fieldName, ...)                                                                                \
    reflect.AddField([]() -> ::qx::reflection::FieldNode& {                                                          \
        static ::qx::reflection::FieldNode node;                                                                     \
        return node;                                                                                                 \
    }(),                                                                                                             \
                     #fieldName, &ThisClass::fieldName __VA_OPT__(, ) __VA_ARGS__)

/// Attaches a class attribute object.
#define REFLECT_CLASS_ATTRIBUTE(...) reflect.AddClassAttribute(__VA_ARGS__)

/// Binds a member or static member function under its own name, with optional argument names.
#define REFLECT_METHOD(methodName, ...) reflect.AddMethod(#methodName, &ThisClass::methodName __VA_OPT__(, ) __VA_ARGS__)

/// Binds any function pointer under a published name, with optional argument names.
#define REFLECT_FUNCTION(publishedName, function, ...) reflect.AddMethod(publishedName, function __VA_OPT__(, ) __VA_ARGS__)

/// Adds the type object of a type to the static registry (in a .cpp, at namespace scope).
#define REGISTER_REFLECTED_TYPE(...) QX_REFLECT_REGISTRAR(&::GetReflectedType<__VA_ARGS__>)

#define QX_REFLECT_ENUM_ENTRY(EnumType, entry) ::EnumEntry{::qx::reflection::EnumToU64(EnumType::entry), #entry},

/// Declares the type object of an enum: its registered name, its two switches and the
/// enumerators it names.
#define REFLECT_ENUM_EX(EnumType, nameLiteral, flagsEnum, numberEnum, ...)                                          \
    inline ::ReflectedTypeEnumBase* QxReflectedEnumType(EnumType*)                                                   \
    {                                                                                                                \
        static ::ReflectedTypeEnum<EnumType, flagsEnum, numberEnum> type(                                           \
            nameLiteral, []() -> ::std::span<const ::EnumEntry> {                                                    \
                static const ::std::vector<::EnumEntry> entries = ::qx::reflection::SortEnumEntries(                \
                    {QX_REFLECT_FOR_EACH(QX_REFLECT_ENUM_ENTRY, EnumType, __VA_ARGS__)});                            \
                return entries;                                                                                      \
            });                                                                                                      \
        return &type;                                                                                                \
    }

/// Declares a plain enum whose text form is the entry name.
#define REFLECT_ENUM(EnumType, nameLiteral, ...) REFLECT_ENUM_EX(EnumType, nameLiteral, false, false, __VA_ARGS__)

/// Declares an enum of bit flags whose text form joins entry names with "|".
#define REFLECT_FLAGS_ENUM(EnumType, nameLiteral, ...) REFLECT_ENUM_EX(EnumType, nameLiteral, true, false, __VA_ARGS__)

#include "reflection/ClassAttribute.h"
