// The built-in case "test/Invoke": the reflection's type-erased calling form (the function,
// a result slot, an array of argument pointers) on free functions and on member functions of
// the fixture Foo, for every kind of parameter and result the engine binds. It starts no
// engine and prints a trace of every call to standard output.

#include "builtin/BuiltInTests.h"
#include "core/TinyProfiler.h"
#include "reflection/Reflection.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"

#include <catch2/catch.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace
{
/// The fixture of the member-function calls: one int that the functions read and change.
class Foo : public Object
{
    REFLECTED_CLASS(Foo, Object)

public:
    // Has to be spelled out, because declaring the copy constructor below suppresses the implicit
    // default one.
    Foo() = default;
    Foo(const Foo&) = default;
    // Copies only i and leaves the Object base as it was. The case relies on this to set fooObj
    // back to 0 by assigning a fresh Foo.
    Foo& operator=(const Foo& other)
    {
        i = other.i;
        return *this;
    }
    // Runs for temporaries too, so each reset of the form fooObj = Foo() adds one such line to the
    // trace.
    ~Foo() override { std::printf("Foo no more\n"); }

    /// Changes nothing.
    void VoidConstFunc() const { std::printf("VoidConstFunc is called, Foo::i == %d\n", i); }

    /// Adds 1 to i, which must be 0 before.
    void VoidFunc()
    {
        // A failed CHECK is recorded and the function goes on, unlike REQUIRE, which would throw
        // out through the invoker.
        CHECK(i == 0);
        const int old = i;
        ++i;
        CHECK(i == 1);
        std::printf("VoidFunc is called, changing Foo::i from %d to %d\n", old, i);
    }

    /// Adds 1 to i and to the parameter; returns 420 plus the new i.
    int FuncReturningIntWithRefIntParam(int& param)
    {
        const int oldI = i;
        const int oldParam = param;
        ++i;
        ++param;
        // Uses i after the increment: starting from 0, i becomes 1 and the result is 421.
        const int result = 420 + i;
        std::printf("IntFunc is called, changing Foo::i from %d to %d, changing param from %d to %d and returning %d\n",
                    oldI, i, oldParam, param, result);
        return result;
    }

    /// Adds 1 to the parameter; returns 420 plus i.
    int ConstFuncReturningIntWithRefIntParam(int& param) const
    {
        const int oldParam = param;
        ++param;
        // Here i is unchanged, so a fresh Foo gives exactly 420; only the caller's parameter
        // moves.
        const int result = 420 + i;
        std::printf("IntFunc is called, Foo::i == %d, changing param from %d to %d and returning %d\n", i, oldParam,
                    param, result);
        return result;
    }

    int32_t i = 0;
};

REFLECT_BEGIN_UNREGISTERED(Foo)
REFLECT_END()

void NoParamsNoReturnFunc()
{
    std::printf("NoParamsNoReturnFunc\n");
}

bool NoParamsBoolReturnFunc()
{
    // The value survives between calls and flips at each one: the first call returns true, the
    // second false. Two calls bring it back to where it began.
    static bool value = false;
    value = !value;
    std::printf("NoParamsBoolReturnFunc returning %s\n", value ? "true" : "false");
    return value;
}

int& NoParamsIntRefReturnFunc()
{
    // Static so that the returned reference stays valid after the call. It starts at 41 and is
    // raised before returning, so the first two calls in the process give 42 and 43, the numbers
    // the case expects.
    static int value = 41;
    ++value;
    std::printf("NoParamsIntRefReturnFunc returning %d\n", value);
    return value;
}

void IntParamNoReturnFunc(int i)
{
    CHECK(i == 42);
    std::printf("IntParamNoReturnFunc got %d\n", i);
}

void ConstIntParamNoReturnFunc(const int i)
{
    CHECK(i == 42);
    std::printf("ConstIntParamNoReturnFunc got %d\n", i);
}

void ConstIntPtrParamNoReturnFunc(const int* i)
{
    // Dereferenced without a null check, so the argument slot must lead to a pointer to a live
    // int.
    CHECK(*i == 42);
    std::printf("ConstIntPtrParamNoReturnFunc got %d\n", *i);
}

void ConstIntRefParamNoReturnFunc(const int& i)
{
    CHECK(i == 42);
    std::printf("ConstIntRefParamNoReturnFunc got %d\n", i);
}

void IntRefParamNoReturnFunc(int& i)
{
    CHECK(i == 42);
    const int old = i;
    ++i;
    CHECK(i == 43);
    std::printf("IntRefParamNoReturnFunc got %d then set to %d\n", old, i);
}

void IntRefAndFloatRefParamsNoReturnFunc(int& i, float& f)
{
    CHECK(i == 42);
    CHECK(f == 666.f);
    const int oldI = i;
    const float oldF = f;
    ++i;
    ++f;
    CHECK(i == 43);
    // Comparing floats with == is exact here, since 666 and 667 are both representable in a float.
    CHECK(f == 667.f);
    std::printf("IntRefAndFloatRefParamsNoReturnFunc got int %d then set it to %d and got float %f then set it to %f\n",
                oldI, i, static_cast<double>(oldF), static_cast<double>(f));
}

/// The calling form of a bound method, used directly: the function's bytes go to the
/// invoker generated for its exact signature, as in every bound method record.
template <class F>
void InvokeWith(F function, void* object, void* result, void** args)
{
    // Big enough for a plain function pointer and for a member function pointer, which may take
    // more room; the assertion below stops the build if F does not fit. Bytes that F does not fill
    // stay zero.
    alignas(8) uint8_t raw[16] = {};
    static_assert(sizeof(F) <= sizeof(raw));
    // Copying the bytes avoids a cast between unrelated pointer types. The signature is not lost,
    // because F is also the template argument of InvokeBound.
    std::memcpy(raw, &function, sizeof(F));
    qx::reflection::detail::InvokeBound<F>(raw, object, result, args);
}

/// Free-function form.
template <class F>
    requires std::is_function_v<F>
void Invoke(F* function, void* result, void** args)
{
    // F is deduced as the bare function type, so InvokeWith receives the pointer type F*. A free
    // function has no object, hence the null.
    InvokeWith(function, nullptr, result, args);
}

/// Member form: the member function, the object it runs on.
template <class F, class C>
    requires std::is_member_function_pointer_v<F>
void Invoke(F function, C& object, void* result, void** args)
{
    // The address loses its type when it becomes a void pointer, and nothing here compares C with
    // the class F belongs to, so the caller must pass an object of that class.
    InvokeWith(function, &object, result, args);
}
} // namespace

// Foo joins the type registry just before the case that uses it.
QX_BUILTIN_STEP(235, [] { GameLibraryStaticStorage::Get().AddRegisteredType(Foo::TypeOf()); })

QX_BUILTIN_TEST(240, "test/Invoke", "[headless]")
{
    TinyProfilerPause();
    std::printf("-----------------function invoke test-----------------\n\n");

    int intArg = 0;
    int* intArgPtr = &intArg;
    float floatArg = 0.f;
    const int intArgDefault = 42;
    const float floatArgDefault = 666.f;
    Foo fooObj;
    int prevFooObjI = 0;
    // One slot serves all calls and is read back as the type the called function returns. Eight
    // aligned bytes cover the bool and int results used here.
    alignas(8) uint8_t resultStorage[8] = {};
    void* result = resultStorage;
    // Each entry holds the address of an argument, not its value. Two entries are enough, as no
    // function called here takes more than two parameters.
    void* args[2] = {nullptr, nullptr};

    Invoke(NoParamsNoReturnFunc, result, args);
    std::printf("\n");

    Invoke(NoParamsBoolReturnFunc, result, args);
    std::printf("result = %s \n", *(bool*)(result) ? "true" : "false");
    CHECK(*(bool*)(result));
    Invoke(NoParamsBoolReturnFunc, result, args);
    std::printf("result = %s \n", *(bool*)(result) ? "true" : "false");
    CHECK(!*(bool*)(result));
    std::printf("\n");

    Invoke(NoParamsIntRefReturnFunc, result, args);
    std::printf("result = %d \n", *(int*)(result));
    // For a function returning int& the slot is read as a plain int: it holds the value referred
    // to, 42, and not an address.
    CHECK(*(int*)(result) == 42);
    Invoke(NoParamsIntRefReturnFunc, result, args);
    std::printf("result = %d \n", *(int*)(result));
    CHECK(*(int*)(result) == 43);
    std::printf("\n");

    // Set again before every call, because the functions taking a reference change the variable
    // itself.
    intArg = intArgDefault;
    args[0] = &intArg;
    Invoke(IntParamNoReturnFunc, result, args);
    std::printf("arg = %d \n", intArg);
    std::printf("\n");

    intArg = intArgDefault;
    args[0] = &intArg;
    Invoke(ConstIntParamNoReturnFunc, result, args);
    std::printf("arg = %d \n", intArg);
    std::printf("\n");

    intArg = intArgDefault;
    args[0] = &intArg;
    Invoke(ConstIntRefParamNoReturnFunc, result, args);
    std::printf("arg = %d \n", intArg);
    std::printf("\n");

    // The argument is the pointer itself, handed over by pointing at it.
    intArg = intArgDefault;
    args[0] = &intArgPtr;
    Invoke(ConstIntPtrParamNoReturnFunc, result, args);
    std::printf("arg = %d \n", intArg);
    std::printf("\n");

    intArg = intArgDefault;
    CHECK(intArg == 42);
    args[0] = &intArg;
    Invoke(IntRefParamNoReturnFunc, result, args);
    // The reference parameter is bound to the variable whose address is in args, so the function's
    // increment from 42 to 43 shows up here.
    CHECK(intArg == 43);
    std::printf("arg was = %d and now is %d \n", intArgDefault, intArg);
    std::printf("\n");

    intArg = intArgDefault;
    floatArg = floatArgDefault;
    CHECK(intArg == 42);
    CHECK(floatArg == 666.f);
    args[0] = &intArg;
    // Entries follow the order of the parameters: the int first, then the float. The array carries
    // no types, so a swap would not be caught at compile time.
    args[1] = &floatArg;
    Invoke(IntRefAndFloatRefParamsNoReturnFunc, result, args);
    CHECK(intArg == 43);
    CHECK(floatArg == 667.f);
    std::printf("int arg was = %d and now is %d / float arg was = %f and now is %f\n", intArgDefault, intArg,
                static_cast<double>(floatArgDefault), static_cast<double>(floatArg));
    std::printf("\n");

    // Puts i back to 0, so that each member call starts from a known state whatever the previous
    // one did.
    fooObj = Foo();
    prevFooObjI = fooObj.i;
    CHECK(fooObj.i == 0);
    Invoke(&Foo::VoidConstFunc, fooObj, result, args);
    CHECK(fooObj.i == 0);
    std::printf("fooObj.i was %d and now it is %d \n", prevFooObjI, fooObj.i);
    std::printf("\n");

    fooObj = Foo();
    prevFooObjI = fooObj.i;
    CHECK(fooObj.i == 0);
    Invoke(&Foo::VoidFunc, fooObj, result, args);
    CHECK(fooObj.i == 1);
    std::printf("fooObj.i was %d and now it is %d \n", prevFooObjI, fooObj.i);
    std::printf("\n");

    intArg = intArgDefault;
    fooObj = Foo();
    prevFooObjI = fooObj.i;
    *(int*)(result) = -1;
    CHECK(fooObj.i == 0);
    // The slot is preset to -1, a value the function cannot return from this state, so the 421
    // checked after the call cannot be left over from an earlier one.
    CHECK(*(int*)(result) == -1);
    CHECK(intArg == 42);
    args[0] = &intArg;
    Invoke(&Foo::FuncReturningIntWithRefIntParam, fooObj, result, args);
    CHECK(fooObj.i == 1);
    // The fresh object's i goes from 0 to 1 before the sum, so 420 + 1 = 421, while the argument
    // goes from 42 to 43.
    CHECK(*(int*)(result) == 421);
    CHECK(intArg == 43);
    std::printf("fooObj.i was %d and now it is %d intParam was %d and now it is %d\n", prevFooObjI, fooObj.i,
                intArgDefault, intArg);
    std::printf("result = %d \n", *(int*)(result));
    std::printf("\n");

    intArg = intArgDefault;
    fooObj = Foo();
    prevFooObjI = fooObj.i;
    *(int*)(result) = -1;
    CHECK(intArg == 42);
    CHECK(*(int*)(result) == -1);
    args[0] = &intArg;
    Invoke(&Foo::ConstFuncReturningIntWithRefIntParam, fooObj, result, args);
    CHECK(intArg == 43);
    // 420 + 0, as the const function leaves i alone. The 421 of the previous call was overwritten
    // by the -1 above, so this result is its own.
    CHECK(*(int*)(result) == 420);
    std::printf("fooObj.i was %d and now it is %d intParam was %d and now it is %d\n", prevFooObjI, fooObj.i,
                intArgDefault, intArg);
    std::printf("result = %d \n", *(int*)(result));
    std::printf("\n");

    std::printf("\n");
    // Not quite the last line of the trace: fooObj is destroyed when the case returns, which
    // prints one more "Foo no more" after this.
    std::printf("-----------------function invoke test ended-----------------\n");
}
