// The root object class: its type object "Object" and its log names.

#include "Object.h"

std::string Object::GetDbgName() const
{
    return GetType()->GetName();
}

std::string Object::GetDbgName(const std::shared_ptr<Object>& object, const ReflectedTypeBase* expectedType)
{
    if (object)
        return object->GetDbgName();
    if (expectedType)
        return std::string("nullptr (") + expectedType->GetName() + ")";
    return "nullptr";
}

REFLECT_BEGIN(Object)
REFLECT_END()
