#pragma once
// GetReflectedType<T>(): the type object of any value type a field, a method argument or a
// result can have, resolved at compile time. Reflected classes give their TypeOf(); scalars,
// strings and "void" have one fixed object each; std::vector<T>, std::shared_ptr<C> and
// enums get theirs made on first use. A type without a type object does not compile: there
// is no run-time lookup.

#include "reflection/ReflectedTypeEnum.h"
#include "reflection/ReflectedTypes.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "reflection/ReflectedTypeStdVector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

template <class T>
ReflectedTypeBase* GetReflectedType();

namespace ReflectUtils
{
std::string MakeVectorTypeName(const ReflectedTypeBase* elementType);
std::string MakeSharedPointerTypeName(const ReflectedTypeBase* elementType);
void EnsureInited(ReflectedTypeBase* type);
} // namespace ReflectUtils

namespace qx::reflection::detail
{
template <class T>
struct StdVectorTraits : std::false_type
{
};
template <class T>
struct StdVectorTraits<std::vector<T>> : std::true_type
{
    using Element = T;
};

template <class T>
struct SharedPtrTraits : std::false_type
{
};
template <class T>
struct SharedPtrTraits<std::shared_ptr<T>> : std::true_type
{
    using Element = T;
};

template <class T>
concept HasTypeOf = requires {
    { T::TypeOf() } -> std::convertible_to<ReflectedTypeBase*>;
};

template <class E>
concept HasEnumRegistration = requires { QxReflectedEnumType(static_cast<E*>(nullptr)); };

template <class T>
inline constexpr bool isScalar = std::is_same_v<T, bool> || std::is_same_v<T, int8_t> || std::is_same_v<T, int16_t> ||
                                 std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> || std::is_same_v<T, uint8_t> ||
                                 std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t> ||
                                 std::is_same_v<T, uint64_t> || std::is_same_v<T, float> || std::is_same_v<T, double> ||
                                 std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>;

/// The fixed type object of a scalar or string type (defined for the isScalar types only).
template <class T>
ReflectedTypeBase* ScalarType();
template <>
ReflectedTypeBase* ScalarType<bool>();
template <>
ReflectedTypeBase* ScalarType<int8_t>();
template <>
ReflectedTypeBase* ScalarType<int16_t>();
template <>
ReflectedTypeBase* ScalarType<int32_t>();
template <>
ReflectedTypeBase* ScalarType<int64_t>();
template <>
ReflectedTypeBase* ScalarType<uint8_t>();
template <>
ReflectedTypeBase* ScalarType<uint16_t>();
template <>
ReflectedTypeBase* ScalarType<uint32_t>();
template <>
ReflectedTypeBase* ScalarType<uint64_t>();
template <>
ReflectedTypeBase* ScalarType<float>();
template <>
ReflectedTypeBase* ScalarType<double>();
template <>
ReflectedTypeBase* ScalarType<std::string>();
template <>
ReflectedTypeBase* ScalarType<std::string_view>();

/// The type "void".
ReflectedTypeBase* VoidType();

/// The "size" method of every array type: the element count truncated to 32 bits.
template <class T>
void VectorSizeInvoker(const uint8_t*, void* object, void* result, void* const*)
{
    if (object && result)
        *static_cast<int32_t*>(result) = static_cast<int32_t>(static_cast<const std::vector<T>*>(object)->size());
}

/// Binds "size" on an array type object (defined with the method records).
void BindVectorSizeMethod(ReflectedTypeStdVectorBase& vectorType, ReflectedMethod::Invoker invoker);

template <class T>
ReflectedTypeBase* StdVectorType()
{
    static_assert(!std::is_same_v<T, bool>, "vector<bool> cannot be reflected");
    static ReflectedTypeStdVector<T> type;
    static bool isInited = false;
    if (isInited)
        return &type;
    isInited = true;
    type.m_elementType = GetReflectedType<T>();
    static const std::string typeName = ReflectUtils::MakeVectorTypeName(type.m_elementType);
    type.__name__ = typeName.c_str();
    BindVectorSizeMethod(type, &VectorSizeInvoker<T>);
    ReflectUtils::EnsureInited(&type);
    return &type;
}

template <class C>
ReflectedTypeBase* SharedPtrType()
{
    static_assert(HasTypeOf<C>, "shared pointers are reflected only to reflected classes");
    static ReflectedTypeSharedPtrBase type("", sizeof(std::shared_ptr<C>), alignof(std::shared_ptr<C>));
    static bool isInited = false;
    if (isInited)
        return &type;
    isInited = true;
    type.m_elementType = GetReflectedType<C>();
    static const std::string typeName = ReflectUtils::MakeSharedPointerTypeName(type.m_elementType);
    type.__name__ = typeName.c_str();
    return &type;
}
} // namespace qx::reflection::detail

template <class T>
ReflectedTypeBase* GetReflectedType()
{
    using U = std::remove_cv_t<T>;
    namespace detail = qx::reflection::detail;
    if constexpr (std::is_void_v<U>)
        return detail::VoidType();
    else if constexpr (std::is_same_v<U, ReflectedTypeBase>)
        return GetReflectedTypeOfReflectedTypeBase();
    else if constexpr (std::is_enum_v<U>)
    {
        static_assert(detail::HasEnumRegistration<U>, "enum has no type object: declare it with REFLECT_ENUM");
        return QxReflectedEnumType(static_cast<U*>(nullptr));
    }
    else if constexpr (detail::StdVectorTraits<U>::value)
        return detail::StdVectorType<typename detail::StdVectorTraits<U>::Element>();
    else if constexpr (detail::SharedPtrTraits<U>::value)
        return detail::SharedPtrType<typename detail::SharedPtrTraits<U>::Element>();
    else if constexpr (detail::isScalar<U>)
        return detail::ScalarType<U>();
    else if constexpr (detail::HasTypeOf<U>)
    {
        static_assert(std::is_same_v<typename U::ReflectedSelf, U>,
                      "class derives from a reflected class without being reflected itself: add REFLECTED_CLASS");
        return U::TypeOf();
    }
    else
    {
        static_assert(detail::HasTypeOf<U>, "type has no type object");
        return nullptr;
    }
}

/// Reads value from the serializer's node through the text form of T's type object.
template <class T>
bool Deserialize(const TextSerializer& serializer, T& value)
{
    return GetReflectedType<T>()->Deserialize(serializer, &value);
}
