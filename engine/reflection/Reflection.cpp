// The fixed type objects (scalars, strings, "void", the type of type objects) and the
// start-up registration of the reflection unit: "Test", "TestInh", then the scalar types.

#include "reflection/Reflection.h"

#include "reflection/ReflectionFixtureTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qx::reflection::detail
{
// Builds one shared type object per fixed type and adds a known set of types to the registry while
// the program starts. Each object is a function-local static, constructed on the first call, so a
// static initialiser in another source file can ask for it before this file's own statics have
// run. The accessors return the address of that one object, which callers must not delete. The
// registrars below run in the order they are written.
#define QX_SCALAR_TYPE(ValueType, nameLiteral)                                                                       \
    template <>                                                                                                      \
    ReflectedTypeBase* ScalarType<ValueType>()                                                                       \
    {                                                                                                                \
        static ReflectedTypeSimple<ValueType> type(nameLiteral);                                                     \
        return &type;                                                                                                \
    }

QX_SCALAR_TYPE(bool, "bool")
QX_SCALAR_TYPE(int8_t, "int8_t")
QX_SCALAR_TYPE(int16_t, "int16_t")
QX_SCALAR_TYPE(int32_t, "int32_t")
QX_SCALAR_TYPE(int64_t, "int64_t")
QX_SCALAR_TYPE(uint8_t, "uint8_t")
QX_SCALAR_TYPE(uint16_t, "uint16_t")
QX_SCALAR_TYPE(uint32_t, "uint32_t")
QX_SCALAR_TYPE(uint64_t, "uint64_t")
QX_SCALAR_TYPE(float, "float")
QX_SCALAR_TYPE(double, "double")
QX_SCALAR_TYPE(std::string, "string")
QX_SCALAR_TYPE(std::string_view, "string_view")
#undef QX_SCALAR_TYPE

ReflectedTypeBase* VoidType()
{
    static ReflectedTypeVoid type;
    return &type;
}
} // namespace qx::reflection::detail

ReflectedTypeBase* GetReflectedTypeOfReflectedTypeBase()
{
    static ReflectedTypeOfReflectedTypeBase type;
    return &type;
}

namespace qx::fixtures
{
// Empty bodies still matter: REFLECT_BEGIN defines the class's QxBuildReflectedType, so it has to
// stand in the namespace of the class. Building TestInh asks for the type object of Test first,
// through ClassBuilder.
REFLECT_BEGIN(Test)
REFLECT_END()

REFLECT_BEGIN(TestInh)
REFLECT_END()
} // namespace qx::fixtures

// Each line makes a static registrar whose name gets a fresh __COUNTER__ value, so many can share
// one scope.
REGISTER_REFLECTED_TYPE(void)
REGISTER_REFLECTED_TYPE(uint8_t)
REGISTER_REFLECTED_TYPE(uint16_t)
REGISTER_REFLECTED_TYPE(uint32_t)
REGISTER_REFLECTED_TYPE(uint64_t)
REGISTER_REFLECTED_TYPE(int8_t)
REGISTER_REFLECTED_TYPE(int16_t)
REGISTER_REFLECTED_TYPE(int32_t)
REGISTER_REFLECTED_TYPE(int64_t)
REGISTER_REFLECTED_TYPE(float)
REGISTER_REFLECTED_TYPE(double)
REGISTER_REFLECTED_TYPE(bool)
REGISTER_REFLECTED_TYPE(std::string)
REGISTER_REFLECTED_TYPE(std::string_view)
