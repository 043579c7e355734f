// Start-up registration of the "FunctionAttribute" type.

#include "serialization/FunctionAttribute.h"

REFLECT_BEGIN(FunctionAttribute)
REFLECT_END()
