#pragma once
// Bound methods: a function published on a reflected type so that Lua and the editor can
// call it by name without knowing its static type. Each record carries the published name,
// the result, object and argument types, the bound function in 16 raw bytes and an invoker
// generated for its exact signature (see ReflectedMethodBinding.h for how records are made).
// Callers provide the storage of the arguments and of the result; invoking allocates nothing.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class ReflectedTypeBase;
class FunctionAttribute;

namespace qx::reflection
{
void KeepForever(const void* object);
}

/// One argument of a bound method.
struct ReflectedMethodArgument
{
    /// The name given at binding, or "" when none was given.
    const char* name = "";
    ReflectedTypeBase* type = nullptr;
};

/// One method published on a reflected type.
class ReflectedMethod
{
public:
    /// The generated caller: (bound function bytes, object, result storage, argument pointers).
    using Invoker = void (*)(const uint8_t* originalFunctionRaw, void* object, void* result, void* const* args);

    /// Calls the bound function on object with the values args point to; a result is
    /// assigned to the live value at result (which may be null when there is no result).
    void Invoke(void* object, void* result, void* const* args) const;
    /// The signature as one line, e.g. "void Component::SetEnabled (bool)".
    std::string ToString() const;

    /// Attaches a new method attribute A built from the arguments and returns it.
    template <class A, class... Args>
    A* AddAttribute(Args&&... args)
    {
        static_assert(std::is_base_of_v<FunctionAttribute, A>, "method attributes derive from FunctionAttribute");
        A* attribute = new A(std::forward<Args>(args)...);
        qx::reflection::KeepForever(attribute);
        attributes.push_back(attribute);
        return attribute;
    }

    const char* name = "";
    /// Type of the result; null when the function returns nothing.
    ReflectedTypeBase* returnType = nullptr;
    /// The class of a bound member function; the type "void" for a free function.
    ReflectedTypeBase* objectType = nullptr;
    /// argsCount entries, shared by every copy of the record.
    ReflectedMethodArgument* args = nullptr;
    int32_t argsCount = 0;
    /// A const member function: calling it leaves its object as it is.
    bool isConst = false;
    alignas(8) uint8_t originalFunctionRaw[16] = {};
    Invoker func = nullptr;
    std::vector<const FunctionAttribute*> attributes;
};
