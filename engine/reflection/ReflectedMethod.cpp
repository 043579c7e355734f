// Method records: invocation, the one-line signature text and the "size" method of arrays.

#include "reflection/ReflectedMethod.h"

#include "core/Logging.h"
#include "reflection/GetReflectedType.h"
#include "reflection/ReflectedMethodBinding.h"
#include "reflection/ReflectedTypeBase.h"

void ReflectedMethod::Invoke(void* object, void* result, void* const* args) const
{
    if (!func)
    {
        LOG_ERROR("Method '%s' has no bound function", name);
        return;
    }
    func(originalFunctionRaw, object, result, args);
}

std::string ReflectedMethod::ToString() const
{
    std::string text = returnType ? returnType->GetName() : "void";
    text += ' ';
    text += objectType ? objectType->GetName() : "void";
    text += "::";
    text += name;
    text += " (";
    for (int32_t i = 0; i < argsCount; ++i)
    {
        if (i > 0)
            text += ", ";
        text += args[i].type ? args[i].type->GetName() : "void";
        text += args[i].name;
    }
    text += ')';
    return text;
}

namespace qx::reflection::detail
{
ReflectedMethodArgument* NewArgumentArray(size_t count)
{
    ReflectedMethodArgument* arguments = new ReflectedMethodArgument[count];
    KeepForever(arguments);
    return arguments;
}

void BindVectorSizeMethod(ReflectedTypeStdVectorBase& vectorType, ReflectedMethod::Invoker invoker)
{
    ReflectedMethod method;
    method.name = "size";
    method.returnType = GetReflectedType<int32_t>();
    method.objectType = &vectorType;
    method.func = invoker;
    vectorType.methods.push_back(method);
}
} // namespace qx::reflection::detail
