#pragma once
// Making method records: GenerateMethodBinding takes a published name, a member function
// (const or not, virtual or not), a static member or free function, and optional argument
// names, and returns a ReflectedMethod with the result, object and argument types and an
// invoker generated for that exact signature. Arguments taken by value receive a copy of the
// caller's value, arguments taken by reference refer to it; a result is copy-assigned to the
// caller's live result value.

#include "core/Logging.h"
#include "reflection/GetReflectedType.h"
#include "reflection/ReflectedMethod.h"

#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qx::reflection::detail
{
template <class F>
struct FunctionTraits;

template <class R, class... A>
struct FunctionTraits<R (*)(A...)>
{
    using Result = R;
    using Class = void;
    using ObjectPtr = void*;
    using Args = std::tuple<A...>;
    static constexpr bool isMember = false;
    static constexpr size_t arity = sizeof...(A);
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)>
{
};

template <class R, class C, class ObjectPointer, class... A>
struct MemberFunctionTraits
{
    using Result = R;
    using Class = C;
    using ObjectPtr = ObjectPointer;
    using Args = std::tuple<A...>;
    static constexpr bool isMember = true;
    static constexpr size_t arity = sizeof...(A);
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...)> : MemberFunctionTraits<R, C, C*, A...>
{
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const> : MemberFunctionTraits<R, C, const C*, A...>
{
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) noexcept> : MemberFunctionTraits<R, C, C*, A...>
{
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const noexcept> : MemberFunctionTraits<R, C, const C*, A...>
{
};

/// The value an argument pointer stands for, as the parameter type A takes it: an lvalue
/// (copied by by-value parameters, bound by reference parameters), moved only into an
/// rvalue-reference parameter.
template <class A>
decltype(auto) ArgumentFrom(void* pointer)
{
    using Value = std::remove_cvref_t<A>;
    if constexpr (std::is_rvalue_reference_v<A>)
        return std::move(*static_cast<Value*>(pointer));
    else
        return (*static_cast<Value*>(pointer));
}

/// The invoker of a bound function of type F.
template <class F>
void InvokeBound(const uint8_t* raw, [[maybe_unused]] void* object, [[maybe_unused]] void* result,
                 [[maybe_unused]] void* const* args)
{
    using Traits = FunctionTraits<F>;
    using R = typename Traits::Result;
    if constexpr (Traits::isMember)
    {
        if (!object)
        {
            LOG_ERROR("A member function was invoked without an object");
            return;
        }
    }
    F function;
    std::memcpy(&function, raw, sizeof(F));
    [&]<size_t... I>(std::index_sequence<I...>) {
        auto call = [&]() -> decltype(auto) {
            if constexpr (Traits::isMember)
                return (static_cast<typename Traits::ObjectPtr>(object)->*function)(
                    ArgumentFrom<std::tuple_element_t<I, typename Traits::Args>>(args[I])...);
            else
                return function(ArgumentFrom<std::tuple_element_t<I, typename Traits::Args>>(args[I])...);
        };
        if constexpr (std::is_void_v<R>)
            call();
        else if (result)
            *static_cast<std::remove_cvref_t<R>*>(result) = call();
        else
            call();
    }(std::make_index_sequence<Traits::arity>{});
}

/// A new permanent argument array of count entries.
ReflectedMethodArgument* NewArgumentArray(size_t count);
} // namespace qx::reflection::detail

/// A method record without the function: names and types from the signature F (a member or
/// free function pointer type); the caller stores originalFunctionRaw and func itself.
template <class F, class... Names>
ReflectedMethod GenerateMethodBindingNoFunc(const char* name, Names... argNames)
{
    using Traits = qx::reflection::detail::FunctionTraits<F>;
    using R = typename Traits::Result;
    static_assert(sizeof...(Names) <= Traits::arity, "more argument names than arguments");
    static_assert((std::is_convertible_v<Names, const char*> && ...), "argument names are texts");

    ReflectedMethod method;
    method.name = name ? name : "";
    if constexpr (!std::is_void_v<R>)
        method.returnType = GetReflectedType<std::remove_cvref_t<R>>();
    if constexpr (Traits::isMember)
    {
        method.objectType = GetReflectedType<typename Traits::Class>();
        method.isConst = std::is_const_v<std::remove_pointer_t<typename Traits::ObjectPtr>>;
    }
    else
        method.objectType = GetReflectedType<void>();
    method.argsCount = static_cast<int32_t>(Traits::arity);
    if constexpr (Traits::arity > 0)
    {
        ReflectedMethodArgument* arguments = qx::reflection::detail::NewArgumentArray(Traits::arity);
        const char* names[Traits::arity] = {static_cast<const char*>(argNames)...};
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((arguments[I].name = names[I] ? names[I] : "",
              arguments[I].type = GetReflectedType<std::remove_cvref_t<std::tuple_element_t<I, typename Traits::Args>>>()),
             ...);
        }(std::make_index_sequence<Traits::arity>{});
        method.args = arguments;
    }
    return method;
}

/// A complete method record for function, published as name.
template <class F, class... Names>
ReflectedMethod GenerateMethodBinding(const char* name, F function, Names... argNames)
{
    ReflectedMethod method = GenerateMethodBindingNoFunc<F>(name, argNames...);
    static_assert(sizeof(F) <= sizeof(method.originalFunctionRaw), "function pointer does not fit the record");
    static_assert(std::is_trivially_copyable_v<F>);
    std::memcpy(method.originalFunctionRaw, &function, sizeof(F));
    method.func = &qx::reflection::detail::InvokeBound<F>;
    return method;
}
